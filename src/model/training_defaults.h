#pragma once
// The four stored training defaults, read from and written to the per-user store.
#include <algorithm>
#include <cstdint>

#include "model/settings_store.h"
#include "model/training_state.h"

namespace ks {

class CProject;

struct TrainingDefaults {
    double learnRate = 0.25;
    double momentum = 0.75;
    std::int32_t batchSize = 4;
    std::int32_t resetLimit = 2000;
};

// Everything a run is trained with, as one set: the stored defaults give a
// new network its values, the Train page shows and spins them, the command
// line's options override them, and every cross-validation fold is trained
// with them. Read from a project and given to one by the two functions
// below, nowhere else by hand.
struct TrainingParameters {
    TrainingMethod method = TrainingMethod::Winner;
    double learnRate = TrainingDefaults{}.learnRate;
    double momentum = TrainingDefaults{}.momentum;
    std::int32_t batchSize = TrainingDefaults{}.batchSize;
    std::int32_t resetLimit = TrainingDefaults{}.resetLimit;
    bool useMomentum = false, errorCorrection = false;
    std::int32_t patience = 0;  // cycles without a better figure before stopping (0: none)
    std::int32_t threads = 0;   // resilient back-propagation's threads (0: one per core); never the result
    // Resilient back-propagation's L2 penalty: each weight's gradient (summed
    // over the scenarios) gains weightDecay × the weight; bias receptors' links
    // are not pulled. 0: none.
    double weightDecay = 0.0;
    ClassWeights classWeights = ClassWeights::None;

    // The stored defaults over the built-in ones (method, switches, patience and threads as they were).
    void Take(const TrainingDefaults& d) {
        learnRate = d.learnRate;
        momentum = d.momentum;
        batchSize = d.batchSize;
        resetLimit = d.resetLimit;
    }
};

// The Train page's four values with arrows, in their order on the page.
enum class TrainingValue { LearnRate, Momentum, BatchSize, ResetLimit };
// An arrow: up raises the value, down lowers it.
enum class SpinArrow { Up = -1, Down = 1 };

// What the project's network and scenario manager hold now, with its method
// and thread count (patience is the caller's).
TrainingParameters ReadParameters(const CProject& project);
// Gives the parameters to the project's network and scenario manager (those it has).
void ApplyParameters(CProject& project, const TrainingParameters& parameters);

// A cross-validation fold, and a command-line run, has to end even when it
// never learns every case: without a patience of its own it stops after this
// many cycles without a better figure.
inline constexpr std::int32_t kFoldPatience = 500;
inline std::int32_t FoldPatience(std::int32_t patience) { return patience > 0 ? patience : kFoldPatience; }
// A command-line run's patience when none is given: the winner rule gets
// fresh weights for a stalled target only after its reset limit, so it waits
// for that two and a half times over before calling it a plateau.
inline std::int32_t DefaultRunPatience(const TrainingParameters& t) {
    if (t.method != TrainingMethod::Winner) return kFoldPatience;
    const std::int64_t wait = std::int64_t{t.resetLimit} * 5 / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(wait, kFoldPatience, 2147483647));
}

// Reads the four values; an absent value keeps its built-in default, a present
// one (even 0 or negative) is used as stored.
TrainingDefaults ReadTrainingDefaults(ISettingsStore* store);
void ReadTrainingDefaults(CProject& project, ISettingsStore* store);
// Stores the four values in the project and the store, and applies them to
// the project's model and scenario manager.
void StoreTrainingDefaults(CProject& project, ISettingsStore* store, double learnRate, double momentum,
                           std::int32_t batchSize, std::int32_t resetLimit);

}  // namespace ks
