/*
 * Runs training on one worker thread owned by CTrainingRunner, one TrainingCycle per hold of a
 * recursive mutex that every other caller takes through Lock. StartStop asks StartStopTraining
 * whether to start or stop; a start joins any ended thread and launches ThreadProc, and a stop
 * clears the running flag and joins. Between cycles the thread yields while m_waiting counts
 * callers queued for the lock, so a window request goes ahead of the next cycle. When its loop
 * ends, the thread wakes WaitForEnd through m_ended and calls onThreadEnd.
 */
#include "training/training_runner.h"

#include "model/project.h"
#include "training/run_monitor.h"
#include "training/training_cycle.h"

namespace ks {

void CTrainingRunner::Join() {
    // std::thread cannot join itself, so a call made on the training thread skips the join.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int CTrainingRunner::StartStop() {
    int r;
    {
        std::unique_lock lock = Lock();
        r = StartStopTraining(m_project);
        // The monitor is started under the lock and before the thread exists, so the first
        // AfterCycle sees it started.
        if (r > 0 && m_monitor) m_monitor->Start();
    }
    // Stop runs after the lock is released: the thread needs the mutex to finish its cycle, so
    // joining while holding it would never return.
    if (r < 0) {
        Stop();
    } else if (r > 0) {
        Join();  // a thread that ended by itself is still to be joined
        // Both flags are set before the thread is made, so the loop's first check of m_running
        // already reads true.
        m_runActive = true;
        m_running = true;
        m_thread = std::thread(&CTrainingRunner::ThreadProc, this);
    }
    return r;
}

void CTrainingRunner::Stop() {
    m_running = false;
    Join();
    m_runActive = false;
}

std::unique_lock<std::recursive_mutex> CTrainingRunner::Lock() {
    // The count rises before blocking on the mutex, so the training thread sees a waiter and does
    // not retake the lock as soon as it releases it.
    m_waiting.fetch_add(1);
    std::unique_lock lock(m_mutex);
    m_waiting.fetch_sub(1);
    return lock;
}

void CTrainingRunner::ThreadProc() {
    while (m_running.load()) {
        int more;
        // A mutex is not fair: released and taken again at once, it would
        // keep the window waiting for many cycles.
        while (m_waiting.load() > 0 && m_running.load()) std::this_thread::yield();
        {
            std::lock_guard lock(m_mutex);
            more = TrainingCycle(m_project);
            // AfterCycle is called after every cycle; only when the cycle would go on and the
            // monitor asks to end is the project's run stopped here.
            if (m_monitor && m_monitor->AfterCycle(more == 0) && more != 0) {
                StopTraining(m_project);
                more = 0;
            }
        }
        if (more == 0) {
            // The thread clears the flag itself, so IsRunning and WaitForEnd see the end;
            // m_runActive stays set until Stop or EndTraining.
            m_running = false;
            break;
        }
    }
    {
        // Notifying under m_endMutex keeps a waiter that has just found the flag set from missing
        // the wake-up.
        std::lock_guard lock(m_endMutex);
        m_ended.notify_all();
    }
    if (onThreadEnd) onThreadEnd();
}

bool CTrainingRunner::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_endMutex);
    // Returns at once when the thread is not running; at the timeout it returns the predicate's
    // value.
    return m_ended.wait_for(lock, timeout, [this] { return !m_running.load(); });
}

void CTrainingRunner::EndTraining() {
    // The thread is joined before the lock is taken, for the same reason as in StartStop.
    Stop();
    std::unique_lock lock = Lock();
    m_project.m_training.running = false;
    if (CScenarioMgr* sm = m_project.m_training.scenarios) {
        sm->m_bTrainingInProgress = false;
        sm->EvaluateAll();
    }
}

void CTrainingRunner::CopyFigures(TrainingSnapshot& out) {
    out.threadRunning = m_running.load();
    out.cycles = m_project.m_iCycleCounter;
    out.elapsedText = m_project.m_elapsedText;
    // clear keeps each vector's capacity, so repeated snapshots reuse their buffers.
    out.scores.clear();
    out.learnedFlags.clear();
    out.values.clear();
    out.weights.clear();
    const CScenarioMgr* sm = m_project.Scenarios();
    out.inProgress = sm && sm->m_bTrainingInProgress;
    out.learned = sm ? sm->m_iLearnedCount : 0;
    out.learnedPercent = sm ? sm->m_fLearnedPercent : 0.0f;
    // Without a scenario manager the counts read zero and both per-scenario lists stay empty.
    out.scenarioCount = sm ? sm->Count() : 0;
    if (sm) {
        auto take = [&](const CScenario* s) {
            out.scores.push_back(s->m_fScore);
            out.learnedFlags.push_back(s->m_bLearned ? 1 : 0);
        };
        for (const auto& s : sm->Scenarios()) take(s.get());
    }
    out.watched = m_monitor != nullptr;
    out.curve.clear();
    if (m_monitor) {
        // These figures are written only when a monitor is set.
        out.hasHeldOut = m_monitor->HasHeldOut();
        out.latest = m_monitor->Latest();
        out.best = m_monitor->Best();
        out.curve.assign(m_monitor->Curve().begin(), m_monitor->Curve().end());
        out.stopReason = m_monitor->Reason();
    }
    if (const CReceptorMgr* m = m_project.Model()) {
        for (const auto& r : m->m_receptors) out.values.push_back(r->m_dOutput);
        for (const auto& c : m->m_connections) out.weights.push_back(c->Weight());
    }
}

}  // namespace ks
