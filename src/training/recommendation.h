#pragma once
// What Kestrine recommends for a network imported from a data file: the
// settings under which such networks decide new cases best in measurement
// (ten-fold cross-validation of public data sets against peers), and a
// sentence that says so to the user.
#include <string>

#include "model/training_state.h"

namespace ks {

class CProject;

// Weight decay for data-sized projects: the strength of an L2 penalty on the
// summed error (so its weight against the data shrinks as the data grows).
inline constexpr double kRecommendedWeightDecay = 1.0;
// A decision with less than this share of the cases counts as rare.
inline constexpr double kRareShare = 0.10;

struct TrainingRecommendation {
    bool bias = true;  // a bias receptor for every processor and action
    TrainingMethod method = TrainingMethod::Rprop;
    double weightDecay = kRecommendedWeightDecay;
    ClassWeights classWeights = ClassWeights::None;  // Balanced where a decision is rare
    std::string rareDecision;                        // the rarest decision, when it is rare
    double rareShare = 0.0;
};

// For the imported project's scenarios.
TrainingRecommendation RecommendTraining(const CProject& project);
// "recommended: bias receptors, resilient back-propagation with weight decay 1 ..."
std::string RecommendationSentence(const TrainingRecommendation& r);

}  // namespace ks
