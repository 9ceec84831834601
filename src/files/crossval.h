#pragma once
// K-fold cross-validation of a data table: each fold is imported from the
// other folds' rows alone, trained to its end as a training run would be,
// then tested on its own rows. What trains a fold is the caller's (the
// command line and the window each run their training their own way).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/explain.h"
#include "model/training_state.h"
#include "training/evaluation_report.h"
#include "training/run_monitor.h"

namespace ks {

class CDataImport;
class CProject;
class ISettingsStore;
struct DataTable;

struct FoldResult {
    std::int32_t cases = 0, correct = 0, leftOut = 0, unknownTargets = 0, cycles = 0;
    double accuracy = 0.0, balancedAccuracy = 0.0;
    StopReason reason = StopReason::None;
};

struct CrossvalResult {
    std::string error;                // set when a fold could not be built or tested
    bool cancelled = false;
    std::vector<FoldResult> folds;
    double mean = 0.0, sd = 0.0;      // of the accuracies of the folds with a case (sample standard deviation)
    double meanBalanced = 0.0;        // of the same folds' balanced accuracies
    std::int32_t emptyFolds = 0;      // folds with no case to count, left out of the mean
    std::int32_t leftOut = 0, unknownTargets = 0;
    EvaluationReport pooled;          // every fold's decisions together, outputs named by the data's decisions
    // With importance asked for: per input (in column order), the accuracy
    // each fold's network loses on its own rows when the input is shuffled,
    // mean and deviation over every fold and shuffle (folds with a case).
    Importance importance;
};

struct CrossvalSetup {
    std::int32_t folds = 10;
    std::uint32_t seed = 1;
    std::size_t firstInput = 0;       // 1 when the first column names the rows
    ISettingsStore* settings = nullptr;  // each fold's project reads its defaults from here, as any new project
    // Builds a project from rows (the import's settings are the caller's):
    // returns an empty text or why not.
    std::function<std::string(CProject&, const DataTable& rows)> build;
    // Trains a built project to its end; returns why it ended.
    std::function<StopReason(CProject&)> train;
    // After each fold (fold index from 0); the cancel flag is read between folds.
    std::function<void(std::int32_t fold, const FoldResult&)> progress;
    const std::atomic<bool>* cancel = nullptr;
    // Shuffles per input and fold for the importance (0: none); fold k shuffles with seed + k.
    int importanceRepeats = 0;
    std::uint64_t importanceSeed = 1;
};

// The project's scenarios as a data file would give them: a first column
// naming each, one column per input (a Descriptor List's item by its text),
// and the decision (the target output's name). Scenarios without a target
// output are left out.
DataTable ScenarioTable(const CProject& project);

// An empty text, or why the table cannot be split into that many folds.
std::string CheckFolds(const DataTable& table, std::int32_t folds, std::size_t firstInput);

CrossvalResult CrossValidate(const DataTable& table, const CrossvalSetup& setup);

// The importance of every input over several folds' importances, each of
// `repeats` shuffles: the mean and the deviation of all the shuffles together.
Importance PoolImportance(const std::vector<Importance>& folds, int repeats);

// Tuning: a network size and weight decay, and how they cross-validated.
struct TuneCell {
    std::int32_t processors = 0;
    double weightDecay = 0.0;
    double mean = 0.0, sd = 0.0, balanced = 0.0;  // mean accuracy, its deviation, mean balanced accuracy
};
// The processor counts tried when none are given: half, once and twice what
// an import of the table builds (one more than its inputs).
std::vector<std::int32_t> DefaultProcessorGrid(const DataTable& table, std::size_t firstInput);
// The weight decays tried when none are given: resilient back-propagation's
// 0, 0.3, 1, 3 and 6 (none, weak, and the range the import recommends); the
// winner rule has none.
std::vector<double> DefaultDecayGrid(TrainingMethod method);
// The best of the cells (not empty): the highest mean accuracy (mean
// balanced accuracy with `balanced`); of equals the smaller network, then
// the stronger decay, the simpler network either way.
const TuneCell& BestCell(const std::vector<TuneCell>& cells, bool balanced);
// Gives an imported fold's network `count` processors, connected as added
// ones are, each with a bias receptor when `bias`.
void SetProcessorCount(CProject& project, std::int32_t count, bool bias);

}  // namespace ks
