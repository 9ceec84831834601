/*
 * Follows a training run cycle by cycle and decides when it ends. Start builds the scorer and the
 * training and held-out case lists, then takes the starting figures and weights as the first best.
 * After each cycle, AfterCycle feeds figures into Take, which adds a curve row, keeps the best
 * weights and counts held-out error rises. Under the winner rule those figures come from scoring
 * every m_every cycles. Under Rprop, an epoch's own counts are joined with held-out figures and
 * weights held back from the cycle before. Decide then picks a stop reason, and TrainOnThisThread
 * drives the loop and restores the best weights at the end.
 */
#include "training/run_monitor.h"

#include "model/project.h"
#include "model/text.h"
#include "training/run_support.h"
#include "training/training_cycle.h"

namespace ks {

namespace {

// The winner rule's figures are taken about once per this many cases'
// worth of cycles, so deciding every case costs a fraction of the run.
constexpr std::size_t kCasesPerStep = 256;

}  // namespace

// Reason None, and any value not listed, reads as "running".
const char* StopReasonName(StopReason r) {
    switch (r) {
    case StopReason::AllLearned: return "all learned";
    case StopReason::Settled: return "settled";
    case StopReason::CycleLimit: return "cycle limit";
    case StopReason::TimeLimit: return "time limit";
    case StopReason::Plateau: return "plateau";
    case StopReason::EarlyStopping: return "early stopping";
    case StopReason::Interrupted: return "interrupted";
    default: return "running";
    }
}

std::string StopSentence(StopReason reason, const RunFigures& best, std::int32_t lastCycle, const char* interrupted) {
    // A held-out part can keep an earlier state that had not learned every training case, so "all
    // learned" alone would not match the kept state's figures.
    if (reason == StopReason::AllLearned && best.learned < best.trainingCases)
        return Format("every training scenario learned at cycle %d; kept the state best on the held-out part, cycle %d",
                      lastCycle, best.cycle);
    // Only when the kept state is the last one does the settled wording apply; otherwise the
    // general sentence below names the kept cycle.
    if (reason == StopReason::Settled && best.cycle == lastCycle)
        return Format("settled under weight decay (%d cycles without more scenarios learned); kept the state it ended "
                      "in, cycle %d",
                      RpropState::kSettleEpochs, best.cycle);
    // An interrupted run uses the caller's wording, such as "by you"; every other reason uses its
    // StopReasonName text.
    return Format("%s; kept the best state, cycle %d",
                  reason == StopReason::Interrupted ? interrupted : StopReasonName(reason), best.cycle);
}

std::string CurveCsv(const std::vector<RunFigures>& curve, bool heldOut) {
    std::string text = heldOut ? "cycle,seconds,learned_percent,training_error,held_out_accuracy,held_out_error\n"
                               : "cycle,seconds,learned_percent,training_error\n";
    for (const RunFigures& f : curve) {
        // The learned column is a percentage from 0 to 100, while held-out accuracy on the next
        // line is a fraction from 0 to 1.
        text += Format("%d,%.3f,%.4f,%.6g", f.cycle, f.seconds, f.LearnedPercent(), f.trainingError);
        if (heldOut) text += Format(",%.6f,%.6g", f.HeldOutAccuracy(), f.heldOutError);
        text += "\n";
    }
    return text;
}

CRunMonitor::CRunMonitor(CProject& project, RunLimits limits)
    : m_project(project), m_limits(limits) {}

// Measured from m_startMs, which Start sets just before the first Measure, so the first row reads
// close to 0 seconds.
double CRunMonitor::Seconds() const { return (NowMilliseconds() - m_startMs) / 1000.0; }

// The scorer and both case lists must exist before Measure runs further down, because Measure
// scores those lists with that scorer.
void CRunMonitor::Start() {
    m_scorer.emplace(m_project);
    m_training = CScenarioCaseList(m_project, CaseSet::Training);
    m_heldOut = CScenarioCaseList(m_project, CaseSet::HeldOut);
    m_startMs = NowMilliseconds();
    m_curve.clear();
    m_reason = StopReason::None;
    m_rises = 0;
    m_curveEvery = 1;
    m_lastIsExtra = false;
    // Epoch figures are used only when the method is Rprop and its state exists; otherwise the
    // winner rule's own scoring applies.
    m_fromEpochs = m_project.m_trainingMethod == TrainingMethod::Rprop && m_project.m_rprop;
    m_pendingValid = false;
    // Example: 500 training and 100 held-out cases give 1 + 600 / 256 = 3, so figures are taken
    // every third cycle.
    m_every = static_cast<std::int32_t>(1 + (m_training.size() + m_heldOut.size()) / kCasesPerStep);
    // The starting state is the first curve row and the first best, so RestoreBest can always fall
    // back to it.
    m_latest = Measure();
    Record(m_latest);
    m_best = m_latest;
    m_lastBetterCycle = m_latest.cycle;
    CopyWeights(m_bestWeights);
}

// When there is no held-out part, the held-out fields keep their zero defaults.
RunFigures CRunMonitor::Measure() {
    RunFigures f;
    f.cycle = m_project.m_iCycleCounter;
    f.seconds = Seconds();
    const CCaseScorer::Score t = m_scorer->Run(m_training);
    f.learned = t.correct;
    f.trainingCases = t.cases;
    f.trainingError = t.error;
    if (!m_heldOut.empty()) {
        const CCaseScorer::Score h = m_scorer->Run(m_heldOut);
        f.heldOutCorrect = h.correct;
        f.heldOutCases = h.cases;
        f.heldOutError = h.error;
    }
    return f;
}

// The comparison is strict, so equal counts are not better; Take relies on this to give ties to
// the later state.
bool CRunMonitor::Better(const RunFigures& a, const RunFigures& b) const {
    return HasHeldOut() ? a.heldOutCorrect > b.heldOutCorrect : a.learned > b.learned;
}

void CRunMonitor::CopyWeights(std::vector<double>& out) const {
    const CReceptorMgr* m = m_project.Model();
    // Weights are copied in connection order; with no model the copy is empty.
    out.resize(m ? m->m_connections.size() : 0);
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = m->m_connections[c]->Weight();
}

void CRunMonitor::RestoreBest() {
    CReceptorMgr* m = m_project.Model();
    // Nothing changes when there is no model or the connection count differs from the copy, since
    // the weights would not line up.
    if (!m || m_bestWeights.size() != m->m_connections.size()) return;
    for (std::size_t c = 0; c < m_bestWeights.size(); ++c) m->m_connections[c]->SetWeight(m_bestWeights[c]);
}

// Rows whose cycle falls off the current step are kept only while they are last; the next row
// replaces them.
void CRunMonitor::Record(const RunFigures& f) {
    if (m_lastIsExtra) m_curve.pop_back();
    m_lastIsExtra = f.cycle % m_curveEvery != 0;
    m_curve.push_back(f);
    if (m_curve.size() < kMaxCurve) return;
    // Full: keep the rows on a step twice as long (the start is row 0).
    m_curveEvery *= 2;
    std::size_t kept = 0;
    for (const RunFigures& r : m_curve)
        if (r.cycle % m_curveEvery == 0) m_curve[kept++] = r;
    m_curve.resize(kept);
    m_lastIsExtra = f.cycle % m_curveEvery != 0;
    if (m_lastIsExtra) m_curve.push_back(f);
}

bool CRunMonitor::KeepsLatest() const {
    // Under weight decay where the run goes is the point: it keeps the state
    // it ends in (unless a held-out part judges).
    return m_fromEpochs && m_project.m_weightDecay > 0.0 && !HasHeldOut();
}

// The weights come from the caller when it kept them aside (the Rprop pending state); otherwise
// they are copied from the network now.
void CRunMonitor::Take(const RunFigures& f, const std::vector<double>* weights) {
    const bool latestIsBest = KeepsLatest();
    const RunFigures previous = m_latest;
    m_latest = f;
    Record(f);
    // m_lastBetterCycle moves only on a strict improvement, or on every state when the latest is
    // kept, so a plateau counts cycles since the last real gain.
    if (latestIsBest || Better(f, m_best)) m_lastBetterCycle = f.cycle;
    // Ties go to the later state.
    if (latestIsBest || !Better(m_best, f)) {
        m_best = f;
        if (weights)
            m_bestWeights = *weights;
        else
            CopyWeights(m_bestWeights);
    }
    // The count rises only on consecutive increases against the previous taken state, and any
    // non-rise resets it. Example: held-out errors 0.30, 0.32, 0.35 give 2.
    m_rises = HasHeldOut() && f.heldOutError > previous.heldOutError ? m_rises + 1 : 0;
}

// Checks run in a fixed order, and the first that applies wins: finish, interrupt, cycle limit,
// time limit, early stopping, plateau.
StopReason CRunMonitor::Decide(bool finished) const {
    const std::int32_t cycle = m_project.m_iCycleCounter;
    if (finished) return m_fromEpochs && m_project.m_weightDecay > 0.0 ? StopReason::Settled : StopReason::AllLearned;
    if (m_limits.interrupt && m_limits.interrupt->load()) return StopReason::Interrupted;
    if (m_limits.maxCycles > 0 && cycle >= m_limits.maxCycles) return StopReason::CycleLimit;
    if (m_limits.maxSeconds > 0.0 && Seconds() >= m_limits.maxSeconds) return StopReason::TimeLimit;
    // Early stopping applies only under Rprop with a held-out part; patience 0 turns both this and
    // plateau off.
    if (m_limits.patience > 0 && m_project.m_trainingMethod == TrainingMethod::Rprop && HasHeldOut() &&
        m_rises >= m_limits.patience)
        return StopReason::EarlyStopping;
    // The gap is measured between taken states. Example: patience 50, last gain at cycle 100,
    // latest at 150 gives Plateau.
    if (m_limits.patience > 0 && m_latest.cycle - m_lastBetterCycle >= m_limits.patience) return StopReason::Plateau;
    return StopReason::None;
}

bool CRunMonitor::AfterCycle(bool finished) {
    // The walk over the scenarios after the winner rule has learned them all
    // changes no weight: nothing to measure until it ends.
    if (!finished && m_project.m_training.correctionWalk) return false;
    const std::int32_t cycle = m_project.m_iCycleCounter;
    bool current = false;  // the network as it is now has been taken
    // An Rprop epoch judges the weights it starts from, which are the state left by the previous
    // cycle and held in m_pending. This epoch's counts therefore complete that earlier state.
    if (m_fromEpochs) {
        const RpropState& epoch = *m_project.m_rprop;
        // With nothing pending, as after Start, the figures build on m_latest and are taken only
        // if the run finished.
        RunFigures f = m_pendingValid ? m_pending : m_latest;
        f.learned = epoch.epochLearned;
        f.trainingCases = epoch.epochCases;
        f.trainingError = epoch.epochError;
        f.seconds = Seconds();
        if (m_pendingValid) {
            // A finishing epoch changes no weight: its state is the one it found.
            if (finished) f.cycle = cycle;
            Take(f, &m_pendingWeights);
            // After a finishing epoch the pending weights equal the network's, so the current
            // state counts as taken.
            current = finished;
        } else if (finished) {
            f.cycle = cycle;
            Take(f, nullptr);
            current = true;
        }
        m_pendingValid = false;
        // The weights now are the ones the next epoch will judge. Their held-out figures and a
        // copy are kept here until that epoch supplies the training figures.
        if (!finished) {
            m_pending = RunFigures{};
            m_pending.cycle = cycle;
            if (HasHeldOut()) {
                const CCaseScorer::Score h = m_scorer->Run(m_heldOut);
                m_pending.heldOutCorrect = h.correct;
                m_pending.heldOutCases = h.cases;
                m_pending.heldOutError = h.error;
            }
            CopyWeights(m_pendingWeights);
            m_pendingValid = true;
        }
    } else if (finished || cycle % m_every == 0) {
        Take(Measure(), nullptr);
        current = true;
    }
    m_reason = Decide(finished);
    // Ending between steps: the state the run ends in is taken as well.
    if (m_reason != StopReason::None && !current) {
        m_pendingValid = false;
        Take(Measure(), nullptr);
    }
    return m_reason != StopReason::None;
}

StopReason TrainOnThisThread(CProject& p, CRunMonitor& monitor) {
    // StartStopTraining returns 1 only when it started a run; if a run was already going it stops
    // it instead, and None is returned.
    if (StartStopTraining(p) != 1) return StopReason::None;
    monitor.Start();
    for (;;) {
        const int more = TrainingCycle(p);
        if (monitor.AfterCycle(more == 0) || more == 0) {
            if (more != 0) StopTraining(p);
            break;
        }
    }
    StopTraining(p);
    // The best weights go back only after training has stopped, and every scenario is then scored
    // with them.
    monitor.RestoreBest();
    if (CScenarioMgr* sm = p.Scenarios()) sm->EvaluateAll();
    return monitor.Reason();
}

}  // namespace ks
