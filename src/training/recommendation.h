#pragma once
// What Kestrine recommends for a network imported from a data file: the
// settings under which such networks decide new cases best in measurement
// (ten-fold cross-validation of public data sets against peers), and a
// sentence that says so to the user.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/training_state.h"

namespace ks {

class CProject;

// Weight decay for data-sized projects: the strength of an L2 penalty on the
// summed error (so its weight against the data shrinks as the data grows).
// Stronger with more inputs, which bring more links to every processor (and,
// as the import builds the network, more processors); weaker with more
// decisions, whose errors a processor's links carry summed, so the data pull
// on them grows with the actions: one per two inputs per decision, to a tenth,
// from 1 to 6 (measured on public data sets of 4 to 64 inputs and 2 to 10
// decisions). Below kDecayFromCases training cases none: a handful of examples
// is to be learned whole (the penalty would hold the network back from some).
inline constexpr double kMinRecommendedDecay = 1.0, kMaxRecommendedDecay = 6.0;
inline constexpr std::int32_t kDecayFromCases = 50;
inline double RecommendedWeightDecay(std::int64_t trainingCases, std::int64_t inputs, std::int64_t decisions) {
    if (trainingCases < kDecayFromCases) return 0.0;
    const double perDecision =
        static_cast<double>(inputs) / (2.0 * static_cast<double>(std::max<std::int64_t>(decisions, 1)));
    return std::clamp(std::round(perDecision * 10.0) / 10.0, kMinRecommendedDecay, kMaxRecommendedDecay);
}
// A decision with less than this share of the cases counts as rare.
inline constexpr double kRareShare = 0.10;

// Bias receptors for every processor and action, and:
struct TrainingRecommendation {
    TrainingMethod method = TrainingMethod::Rprop;
    double weightDecay = kMinRecommendedDecay;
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
