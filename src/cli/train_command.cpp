// kestrine-cli train: trains a project to an answer (all learned, a limit, a
// plateau or a signal), keeps the best state seen and says why it stopped.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/commands.h"
#include "files/safe_file.h"
#include "model/project.h"
#include "model/text.h"
#include "qt/qsettings_store.h"
#include "session/session.h"
#include "training/evaluation_report.h"
#include "training/holdout.h"
#include "training/recommendation.h"
#include "training/training_runner.h"

namespace ks::cli {

namespace {

// Written only by the signal handler and read through the reference StopSignals returns, which the
// run limits poll.
std::atomic<bool> g_stop{false};

// Only stores the flag, so nothing unsafe runs inside a signal handler; the training loop notices
// it and stops.
void OnStopSignal(int) { g_stop.store(true); }

// With stderr not a terminal, a line is logged at most once per this many seconds of run time, so
// a log file is not flooded.
constexpr double kLogEverySeconds = 5.0;

// Builds a line such as "cycle 120  learned 45/50  held-out 87.5%  3.2s"; the held-out part
// appears only with a held-out set.
std::string ProgressText(const RunFigures& f, bool heldOut) {
    std::string s = Format("cycle %d  learned %d/%d", f.cycle, f.learned, f.trainingCases);
    if (heldOut) s += Format("  held-out %.1f%%", 100.0 * f.HeldOutAccuracy());
    return s + Format("  %.1fs", f.seconds);
}

}  // namespace

// Installs the same handler for all three signals on each call and returns the flag. A run gets an
// interrupt request instead of dying, so the best state can still be saved.
const std::atomic<bool>& StopSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // A closed terminal (SIGHUP) ends a run as Ctrl+C and a kill do: saved, not lost.
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaction(stop, &sa, nullptr);
    return g_stop;
}

// The project's stored parameters are the base, and each option given overrides its field.
// useMomentum, errorCorrection and threads are always taken from the options, so absent flags set
// the first two false.
TrainingParameters TrainingParametersOf(const CProject& p, const TrainOptions& o) {
    TrainingParameters t = ReadParameters(p);
    if (o.learnRate) t.learnRate = *o.learnRate;
    if (o.momentum) t.momentum = *o.momentum;
    if (o.resetLimit) t.resetLimit = *o.resetLimit;
    if (o.batchSize) t.batchSize = *o.batchSize;
    t.useMomentum = o.useMomentum;
    t.errorCorrection = o.errorCorrection;
    t.threads = o.threads;
    // Any value other than "balanced", an empty one included, gives None here. An empty value can
    // still be replaced by the recommendation below.
    t.classWeights = o.classWeights == "balanced" ? ClassWeights::Balanced : ClassWeights::None;
    // Without --method: the method last chosen in the window; when none was
    // ever chosen, a network built as an import recommends is trained as it
    // recommends (resilient back-propagation with weight decay), any other
    // with the winner rule.
    std::string method = o.method;
    // Set true only when no method was given or stored and the network is built as an import
    // recommends. A stored choice leaves it false, so no advice is applied.
    bool recommended = false;
    if (method.empty()) {
        QSettingsStore store;
        // A stored 1 means rprop; any other stored number means winner.
        if (const auto stored = store.ReadInt(kSettingsSection, kKeyTrainingMethod))
            method = *stored == 1 ? "rprop" : "winner";
        else if ((recommended = BuiltAsRecommended(p)))
            method = "rprop";
        else
            method = "winner";
    }
    // Any name other than "rprop" trains with the winner rule.
    t.method = method == "rprop" ? TrainingMethod::Rprop : TrainingMethod::Winner;
    // Asked for only when it is used; otherwise the advice is default-built and never read.
    const TrainingRecommendation advice = recommended ? RecommendTraining(p) : TrainingRecommendation{};
    if (o.weightDecay)
        t.weightDecay = *o.weightDecay;
    else if (recommended)
        t.weightDecay = advice.weightDecay;
    // A typed --class-weights always wins; the advice fills in only when none was given.
    if (o.classWeights.empty() && recommended) t.classWeights = advice.classWeights;
    // Must come after the method is set, because DefaultRunPatience reads t. The help gives 500
    // for rprop and two and a half reset limits for winner.
    t.patience = o.patience < 0 ? DefaultRunPatience(t) : o.patience;
    return t;
}

void ApplyTrainOptions(CProject& p, const TrainOptions& o) {
    ApplyParameters(p, TrainingParametersOf(p, o));
    // The same default 1 is used for the holdout split in Train, so one seed fixes both the split
    // and the run.
    p.m_trainingSeed = o.seed.value_or(1);  // one default seed everywhere: a run repeats unless asked otherwise
}

// Returns false only when training does not start. The monitor is attached first, so it sees every
// cycle.
bool TrainToEnd(CSession& session, CRunMonitor& monitor, bool quiet) {
    CTrainingRunner& runner = session.Runner();
    runner.SetMonitor(&monitor);
    // On a terminal the progress line is redrawn in place; anything else gets whole lines at
    // intervals.
    const bool terminal = isatty(STDERR_FILENO);
    if (session.StartStopTraining() != 1) return false;
    double lastLog = 0.0;
    bool drew = false;
    // Waits in slices (200 ms on a terminal, 1 s otherwise) so progress can be shown between them.
    // With quiet set it just keeps waiting.
    while (!runner.WaitForEnd(std::chrono::milliseconds(terminal ? 200 : 1000))) {
        if (quiet) continue;
        // The monitor is read under the runner's lock, because training updates it from another
        // thread.
        const RunFigures f = runner.Locked([&] { return monitor.Latest(); });
        if (terminal) {
            // The \r returns to the start of the line, and the trailing spaces cover the tail of a
            // longer previous line.
            std::fprintf(stderr, "\r%s   ", ProgressText(f, monitor.HasHeldOut()).c_str());
            drew = true;
        } else if (f.seconds - lastLog >= kLogEverySeconds) {
            std::fprintf(stderr, "kestrine-cli: %s\n", ProgressText(f, monitor.HasHeldOut()).c_str());
            lastLog = f.seconds;
        }
        std::fflush(stderr);
    }
    // Ends the redrawn line so the result lines that follow start on a fresh line.
    if (drew) std::fprintf(stderr, "\n");
    session.EndTraining();  // restores the monitor's best state
    // Detached after EndTraining, so the runner holds no pointer to the monitor, which lives in
    // Train's frame.
    runner.SetMonitor(nullptr);
    return true;
}

// Empty on success, else the file layer's message; the file is written atomically, so a failure
// leaves no half-written CSV.
std::string WriteCurve(const std::string& path, const std::vector<RunFigures>& curve, bool heldOut) {
    const FileResult r = WriteFileAtomically(path, CurveCsv(curve, heldOut));
    return r.ok ? std::string() : r.message;
}

int Train(const TrainOptions& o) {
    // Repeats the parser's Fraction check, so Train refuses a bad fraction even when its options
    // come from elsewhere.
    if (o.holdout && !(*o.holdout > 0.0 && *o.holdout < 1.0)) {
        std::fprintf(stderr, "kestrine-cli: usage: --holdout: must be above 0 and below 1 (not %g)\n", *o.holdout);
        return kUsage;
    }
    // Outputs are checked before hours of training, not after.
    const std::string output = o.output.empty() ? o.file : o.output;
    // A named output is checked as a project file before anything loads. Training in place instead
    // needs the input file to be writable.
    if (!o.output.empty() && CheckOutput(o.output, OutputKind::Project, {}, o.force) != kOk) return kFailed;
    if (o.output.empty())
        if (const FileResult r = CheckWritable(o.file); !r.ok) return Report(r.message);  // trained in place
    // The curve is checked against the project it would overwrite too.
    if (!o.curve.empty() && CheckOutput(o.curve, OutputKind::Text, {o.file, output}, o.force) != kOk) return kFailed;
    CProject p;
    int code = kOk;
    if (!Load(o.file, p, code)) return code;
    CScenarioMgr& sm = *p.Scenarios();
    // Without scenarios there is nothing to train or hold out, so it stops before the options are
    // applied.
    if (sm.Count() == 0) return Fail("training " + o.file, "the project has no scenarios");
    ApplyTrainOptions(p, o);
    // The split happens after the options are applied and before the session starts, so the
    // held-out scenarios are never trained on.
    if (o.holdout)
        if (const std::string why = HoldOutScenarios(sm, *o.holdout, o.seed.value_or(1)); !why.empty())
            return Fail("training " + o.file, why);

    RunLimits limits;
    limits.maxCycles = o.maxCycles;
    limits.maxSeconds = o.maxSeconds;
    // Derived again from the same options, so the plateau limit matches the patience written into
    // the project.
    limits.patience = TrainingParametersOf(p, o).patience;
    limits.interrupt = &StopSignals();
    // The monitor enforces the cycle, time and plateau limits and the signal flag. It also records
    // the curve and the best state.
    CRunMonitor monitor(p, limits);
    ConsolePrompt prompt;
    CSession session(p, prompt);
    // The session is built after the monitor and trains through the runner TrainToEnd drives.
    if (!TrainToEnd(session, monitor, o.quiet)) return Fail("training " + o.file, "training could not start");

    // EndTraining has restored the best state, so these figures and the saved file both describe
    // that state, not the last cycle.
    const EvaluationReport training = EvaluateCases(p, CScenarioCaseList(p, CaseSet::Training));
    const EvaluationReport heldOut = EvaluateCases(p, CScenarioCaseList(p, CaseSet::HeldOut));
    // The save is attempted even if the curve will fail; its code is kept and reported after the
    // summary.
    const int saved = SaveProject(output, p);
    std::string curveError;
    if (!o.curve.empty()) curveError = WriteCurve(o.curve, monitor.Curve(), monitor.HasHeldOut());
    const RunFigures& best = monitor.Best();
    // Counts the learned flags of all scenarios, held-out ones included, which can differ from
    // training.correct.
    std::int32_t learned = 0;
    for (const auto& s : sm.Scenarios())
        if (s->m_bLearned) ++learned;
    // Held-out fields print as null when no holdout was asked for.
    if (o.json) {
        std::printf("{\"cycles\": %d, \"seconds\": %s, \"stopped\": %s, \"best_cycle\": %d, \"learned\": %d, "
                    "\"scenarios\": %d, \"training\": %s, \"training_error\": %s, \"held_out\": %s, "
                    "\"held_out_error\": %s, \"saved\": %s}\n",
                    p.m_iCycleCounter, JsonNumber(monitor.Latest().seconds).c_str(),
                    JsonString(StopReasonName(monitor.Reason())).c_str(), best.cycle, learned, sm.Count(),
                    ReportJson(training).c_str(), JsonNumber(best.trainingError).c_str(),
                    monitor.HasHeldOut() ? ReportJson(heldOut).c_str() : "null",
                    monitor.HasHeldOut() ? JsonNumber(best.heldOutError).c_str() : "null",
                    saved == kOk ? "true" : "false");
    } else {
        std::printf("cycles=%d learned=%d scenarios=%d elapsed=%s\n", p.m_iCycleCounter, learned, sm.Count(),
                    p.m_elapsedText.c_str());
        std::printf("training: correct=%d cases=%d accuracy=%.4f balanced=%.4f\n", training.correct, training.cases,
                    training.accuracy, training.balancedAccuracy);
        if (monitor.HasHeldOut())
            std::printf("held-out: correct=%d cases=%d accuracy=%.4f balanced=%.4f\n", heldOut.correct, heldOut.cases,
                        heldOut.accuracy, heldOut.balancedAccuracy);
        std::printf("stopped: %s\n", StopSentence(monitor.Reason(), best, monitor.Latest().cycle, "interrupted").c_str());
    }
    // Exit codes in order: a curve error, then a save error, then an interrupt, then settling.
    // Otherwise the training figures decide, e.g. 48 of 50 correct gives kStoppedByLimit and 50 of
    // 50 gives kOk.
    if (!curveError.empty()) return Fail("writing " + o.curve, curveError);
    if (saved != kOk) return saved;
    if (monitor.Reason() == StopReason::Interrupted) return kInterrupted;
    // Settling may give up a training scenario on purpose: not a limit.
    if (monitor.Reason() == StopReason::Settled) return kOk;
    return training.correct < training.cases ? kStoppedByLimit : kOk;
}

}  // namespace ks::cli
