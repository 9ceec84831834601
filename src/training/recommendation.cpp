/*
 * Builds a training recommendation from an imported project's scenarios. It counts the scenarios
 * per target ID and takes a weight decay from the case, input and decision counts. When the rarest
 * decision has under kRareShare of the cases, it also suggests balanced class weights and names
 * that decision. RecommendationSentence turns the result into text, and BuiltAsRecommended checks
 * for bias receptors on every processor and action.
 */
#include "training/recommendation.h"

#include <algorithm>
#include <map>

#include "model/project.h"
#include "model/text.h"

namespace ks {

bool BuiltAsRecommended(const CProject& project) {
    const CReceptorMgr* m = project.Model();
    // With no actions the network counts as not built as recommended, though no processors alone
    // would pass all_of.
    if (!m || m->Actions().empty()) return false;
    auto biased = [](const CReceptor* r) { return HasBias(*r); };
    return std::all_of(m->Processors().begin(), m->Processors().end(), biased) &&
           std::all_of(m->Actions().begin(), m->Actions().end(), biased);
}

bool RareDecision(const std::vector<std::int64_t>& casesPerDecision) {
    // One decision, or none, is never rare.
    if (casesPerDecision.size() < 2) return false;
    std::int64_t total = 0;
    for (const std::int64_t n : casesPerDecision) total += n;
    const std::int64_t rarest = *std::min_element(casesPerDecision.begin(), casesPerDecision.end());
    // Example: counts 45 and 5 give 0.10, which is not rare; counts 46 and 4 give 0.08, which is
    // rare.
    return total > 0 && static_cast<double>(rarest) / static_cast<double>(total) < kRareShare;
}

TrainingRecommendation RecommendTraining(const CProject& project) {
    TrainingRecommendation r;
    const CScenarioMgr* sm = project.Scenarios();
    if (!sm) return r;
    // Ordered by target ID, so when counts tie, min_element picks the lowest ID.
    std::map<std::int32_t, std::int32_t> cases;  // decision: its scenarios
    std::int32_t total = 0;
    for (const auto& s : sm->Scenarios())
        if (s->m_pTarget) {
            ++cases[s->m_iTargetID];
            ++total;
        }
    // Example: 200 cases, 12 inputs and 3 decisions give 12 / 6 = 2.0.
    r.weightDecay = RecommendedWeightDecay(total, project.m_inputs.Count(), static_cast<std::int64_t>(cases.size()));
    std::vector<std::int64_t> counts;
    for (const auto& [decision, n] : cases) counts.push_back(n);
    if (!RareDecision(counts)) return r;
    const auto rarest =
        std::min_element(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const double share = static_cast<double>(rarest->second) / total;
    r.classWeights = ClassWeights::Balanced;
    r.rareShare = share;
    for (const auto& o : project.m_outputs.m_items)
        if (o->m_iActionReceptorID == rarest->first) r.rareDecision = o->m_name;
    return r;
}

std::string RecommendationSentence(const TrainingRecommendation& r) {
    // A decay of 0, below kDecayFromCases cases, leaves the decay clause out.
    std::string s = r.weightDecay > 0.0
                        ? Format("recommended: bias receptors (--bias) and resilient back-propagation with weight "
                                 "decay %g (train --method rprop --weight-decay %g)",
                                 r.weightDecay, r.weightDecay)
                        : std::string("recommended: bias receptors (--bias) and resilient back-propagation (train "
                                      "--method rprop)");
    if (r.classWeights == ClassWeights::Balanced)
        s += Format("; \"%s\" decides only %.1f%% of the cases, so weigh the decisions alike (--class-weights "
                    "balanced) and judge by balanced accuracy",
                    r.rareDecision.c_str(), 100.0 * r.rareShare);
    return s;
}

}  // namespace ks
