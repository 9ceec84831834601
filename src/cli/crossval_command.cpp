// kestrine-cli crossval: K-fold cross-validation of a data file. Each fold is
// imported from its training rows alone and trained exactly as import and
// train would, then tested on the rows it never saw.
#include <cstdio>
#include <map>
#include <memory>

#include "cli/commands.h"
#include "files/crossval.h"
#include "files/data_import.h"
#include "files/data_table.h"
#include "model/project.h"
#include "model/random.h"
#include "model/text.h"
#include "qt/qsettings_store.h"
#include "session/session.h"
#include "training/recommendation.h"

namespace ks::cli {

// Checks the options, reads and parses the data file into table, and returns kOk or the exit code
// of the first refusal. Table may be partly filled when the code is not kOk. The folds are checked
// before the file is read, so a bad --folds costs no read.
int ReadCrossvalData(const CrossvalOptions& o, DataTable& table) {
    // K-fold needs at least two folds; with one, the single fold's training rows would be empty.
    if (o.folds < 2) return Usage(Format("--folds must be at least 2 (not %d)", o.folds));
    std::vector<std::uint8_t> bytes;
    if (const std::string why = ReadDataFile(o.data, bytes); !why.empty()) {
        std::fprintf(stderr, "kestrine-cli: %s\n", why.c_str());
        return kFailed;
    }
    table = ParseDataText(bytes.data(), bytes.size(), o.noHeader);
    if (!table.Ok()) return Fail(o.data, table.error);
    // The columns are an optional names column, then the inputs, then the decision last.
    const std::size_t firstInput = o.names ? 1 : 0;
    // At least one input column must remain. For example, with names, a table with only a name and
    // a decision column has size 2, and 1 + 1 >= 2 refuses it.
    if (firstInput + 1 >= table.names.size())
        return Fail(o.data, "there is no input column between the names and the decision");
    // Every fold needs at least one case to test. For example, 4 rows with --folds 5 are refused.
    if (table.rows.size() < static_cast<std::size_t>(o.folds))
        return Usage(Format("--folds %d is more than the %zu cases of %s", o.folds, table.rows.size(), o.data.c_str()));
    return kOk;
}

// Fills every training option left unset with what the import would choose for a fold. The figures
// come from the whole table, not from one fold.
TrainOptions FoldTrainOptions(const CrossvalOptions& o, const DataTable& table) {
    TrainOptions train = o.train;
    // Seed 1 unless one was given, the same fallback CrossvalWith uses.
    train.seed = o.train.seed.value_or(1);
    // What the import recommends for a fold's training rows, unless told otherwise.
    const TrainingRecommendation recommended;
    if (train.method.empty()) train.method = recommended.method == TrainingMethod::Rprop ? "rprop" : "winner";
    const auto rows = static_cast<std::int64_t>(table.rows.size());
    // All columns minus the decision, minus the names column when there is one.
    const auto inputs = static_cast<std::int64_t>(table.names.size()) - 1 - (o.names ? 1 : 0);
    // Decisions match letter case aside, as the import's do.
    std::map<std::string, std::int64_t> cases;
    for (const DataRow& row : table.rows)
        if (!row.cells.empty() && !row.cells.back().missing) ++cases[AsciiLower(row.cells.back().text)];
    if (!train.weightDecay)
        train.weightDecay =
            RecommendedWeightDecay(rows - rows / o.folds, inputs, static_cast<std::int64_t>(cases.size()));
    if (train.classWeights.empty()) {
        // A rare decision: weighed alike with the others.
        std::vector<std::int64_t> counts;
        // The counts follow the map's order, by lowercased decision; the decisions themselves are
        // dropped.
        for (const auto& [decision, n] : cases) counts.push_back(n);
        if (RareDecision(counts)) train.classWeights = "balanced";
    }
    return train;
}

// Puts the options into a CrossvalSetup and runs CrossValidate. The build, train and progress
// lambdas capture the store, the prompt, the stop flag and the options by reference. That is only
// valid while CrossValidate runs inside this call.
CrossvalResult CrossvalWith(const CrossvalOptions& o, const DataTable& table, const TrainOptions& train,
                            std::int32_t processors, bool progress) {
    const std::uint32_t seed = train.seed.value_or(1);
    QSettingsStore store;
    ConsolePrompt prompt;
    const std::atomic<bool>& stop = StopSignals();
    CrossvalSetup setup;
    setup.folds = o.folds;
    setup.seed = seed;
    setup.firstInput = o.names ? 1 : 0;
    // The same flag also interrupts each fold's training through limits.interrupt.
    setup.cancel = &stop;
    setup.settings = &store;
    // Zero repeats ask for no importance.
    setup.importanceRepeats = o.importance ? o.repeats : 0;
    setup.importanceSeed = seed;
    // Builds fold project p from that fold's training rows, handed over in place of the file's own
    // rows. Returns the import's error text, or an empty string on success.
    setup.build = [&](CProject& p, const DataTable& rows) {
        CDataImport import;
        import.Choose(o.data);
        import.m_bScenarioNames = o.names;
        import.m_bNoHeader = o.noHeader;
        import.m_missing = o.missing == "drop" ? MissingValues::Drop
                           : o.missing == "refuse" ? MissingValues::Refuse
                                                   : MissingValues::Keep;
        import.m_table = std::make_shared<const DataTable>(rows);
        // Reseeded before every fold, so each fold's first weights are drawn from the same
        // sequence.
        SeedRandom(seed);  // the weights, as the import command draws them
        CSession session(p, prompt, &store);
        session.ImportProject(import, o.bias);
        if (!import.m_report.ok) return import.m_report.error;
        // A count of zero or less leaves the import's processor count as it is.
        if (processors > 0) SetProcessorCount(p, processors, o.bias);
        p.AlignInView(720, 420);  // as the import command leaves it
        p.UpdateNetwork();
        return std::string();
    };
    // Applies the fold's training options, trains to the end under the limits, and returns why the
    // training stopped.
    setup.train = [&](CProject& p) {
        ApplyTrainOptions(p, train);
        RunLimits limits;
        limits.maxCycles = train.maxCycles;
        limits.maxSeconds = train.maxSeconds;
        limits.patience = FoldPatience(train.patience);
        limits.interrupt = &stop;
        CRunMonitor monitor(p, limits);
        CSession session(p, prompt, &store);
        TrainToEnd(session, monitor, true);
        return monitor.Reason();
    };
    // k counts from 0; it is shown counting from 1.
    setup.progress = [&](std::int32_t k, const FoldResult& f) {
        if (progress)
            std::fprintf(stderr, "kestrine-cli: fold %d of %d: %d of %d right (%s after %d cycles)\n", k + 1, o.folds,
                         f.correct, f.cases, StopReasonName(f.reason), f.cycles);
    };
    CrossvalResult result = CrossValidate(table, setup);
    // A stop signal marks the result cancelled even when every fold has finished.
    if (stop.load()) result.cancelled = true;
    return result;
}

// Reads the data, runs the folds, and prints the results on standard output, as one JSON object or
// as text. Fold progress goes to standard error only when neither --quiet nor --json is given.
int Crossval(const CrossvalOptions& o) {
    DataTable table;
    if (const int code = ReadCrossvalData(o, table); code != kOk) return code;
    const CrossvalResult result =
        CrossvalWith(o, table, FoldTrainOptions(o, table), o.processors, !o.train.quiet && !o.train.json);
    // An error wins over an interruption.
    if (!result.error.empty()) return Fail(o.data, result.error);
    // An interrupted run prints no figures, only how many folds finished.
    if (result.cancelled) {
        std::fprintf(stderr, "kestrine-cli: cross-validation interrupted after %zu of %d folds; nothing reported\n",
                     result.folds.size(), o.folds);
        return kInterrupted;
    }

    std::string importance;
    if (o.importance) {
        // The input names, without the names column or the decision. For example, [name, a, b,
        // decision] gives [a, b].
        const std::vector<std::string> names(table.names.begin() + (o.names ? 1 : 0), table.names.end() - 1);
        // Empty folds are left out of the fold count given for the spread.
        importance = ImportanceText(result.importance, names,
                                    Format("mean and sd over %d shuffles in each of %zu folds", o.repeats, result.folds.size() - static_cast<std::size_t>(result.emptyFolds)),
                                    o.train.json);
    }
    // The importance text begins with its own comma, so it is spliced into the object just before
    // the closing brace.
    if (o.train.json) {
        // The opening bracket is closed by the "]" that follows %s in the format below.
        std::string folds = "[";
        for (std::size_t i = 0; i < result.folds.size(); ++i) {
            const FoldResult& f = result.folds[i];
            folds += Format("%s{\"cases\": %d, \"correct\": %d, \"accuracy\": %s, \"balanced_accuracy\": %s, "
                            "\"cycles\": %d, \"stopped\": %s}",
                            i ? ", " : "", f.cases, f.correct, JsonNumber(f.accuracy).c_str(),
                            JsonNumber(f.balancedAccuracy).c_str(), f.cycles,
                            JsonString(StopReasonName(f.reason)).c_str());
        }
        std::printf("{\"folds\": %s], \"mean_accuracy\": %s, \"sd_accuracy\": %s, \"mean_balanced_accuracy\": %s, "
                    "\"empty_folds\": %d, "
                    "\"left_out\": %d, \"unknown_targets\": %d, \"pooled\": %s%s}\n",
                    folds.c_str(), JsonNumber(result.mean).c_str(), JsonNumber(result.sd).c_str(),
                    JsonNumber(result.meanBalanced).c_str(), result.emptyFolds,
                    result.leftOut, result.unknownTargets, ReportJson(result.pooled).c_str(), importance.c_str());
        return kOk;
    }
    for (std::size_t i = 0; i < result.folds.size(); ++i)
        std::printf("fold %zu: correct=%d cases=%d accuracy=%.4f balanced=%.4f\n", i + 1, result.folds[i].correct,
                    result.folds[i].cases, result.folds[i].accuracy, result.folds[i].balancedAccuracy);
    // Empty folds are left out of the fold count shown for the mean.
    std::printf("mean accuracy=%.4f sd=%.4f (%d folds)\n", result.mean, result.sd, o.folds - result.emptyFolds);
    std::printf("mean balanced accuracy=%.4f\n", result.meanBalanced);
    if (result.emptyFolds)
        std::printf("left out of the mean: %d folds with no case to count\n", result.emptyFolds);
    if (result.leftOut)
        std::printf("left out: %d cases with a missing value or a text their fold's training never had\n", result.leftOut);
    if (result.unknownTargets)
        std::printf("not counted: %d cases whose decision their fold's training never had\n", result.unknownTargets);
    std::printf("pooled over the folds:\n");
    PrintReport(result.pooled);
    std::printf("%s", importance.c_str());
    return kOk;
}

}  // namespace ks::cli
