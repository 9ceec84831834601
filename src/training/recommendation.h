#pragma once
// What Kestrine recommends for a network imported from a data file: the
// settings under which such networks decide new cases best in measurement
// (ten-fold cross-validation of public data sets against peers), and a
// sentence that says so to the user.
#include <cstdint>
#include <string>
#include <vector>

#include "model/training_state.h"

namespace ks {

class CProject;

// Weight decay for data-sized projects: the strength of an L2 penalty on the
// summed error (so its weight against the data shrinks as the data grows).
// Below kDecayFromCases training cases none: a handful of examples is to be
// learned whole (a run there would otherwise hold the network back from
// some of them for ever).
inline constexpr double kRecommendedWeightDecay = 1.0;
inline constexpr std::int32_t kDecayFromCases = 50;
inline double RecommendedWeightDecay(std::int64_t trainingCases) {
    return trainingCases >= kDecayFromCases ? kRecommendedWeightDecay : 0.0;
}
// A decision with less than this share of the cases counts as rare.
inline constexpr double kRareShare = 0.10;

// Bias receptors for every processor and action, and:
struct TrainingRecommendation {
    TrainingMethod method = TrainingMethod::Rprop;
    double weightDecay = kRecommendedWeightDecay;
    ClassWeights classWeights = ClassWeights::None;  // Balanced where a decision is rare
    std::string rareDecision;                        // the rarest decision, when it is rare
    double rareShare = 0.0;
};

// Whether the network is built as recommended: a bias receptor feeding every
// processor and action (as an import with bias receptors builds it).
bool BuiltAsRecommended(const CProject& project);
// Whether the rarest of these decisions' case counts is rare (under kRareShare of all).
bool RareDecision(const std::vector<std::int64_t>& casesPerDecision);
// For the imported project's scenarios (those with a target are its training cases).
TrainingRecommendation RecommendTraining(const CProject& project);
// "recommended: bias receptors, resilient back-propagation with weight decay 1 ..."
std::string RecommendationSentence(const TrainingRecommendation& r);

}  // namespace ks
