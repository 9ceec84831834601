#include "training/recommendation.h"

#include <map>

#include "model/project.h"
#include "model/text.h"

namespace ks {

TrainingRecommendation RecommendTraining(const CProject& project) {
    TrainingRecommendation r;
    const CScenarioMgr* sm = project.Scenarios();
    if (!sm) return r;
    std::map<std::int32_t, std::int32_t> cases;  // decision: its scenarios
    std::int32_t total = 0;
    for (const auto& s : sm->Scenarios())
        if (s->m_pTarget) {
            ++cases[s->m_iTargetID];
            ++total;
        }
    if (cases.size() < 2) return r;
    auto rarest = cases.begin();
    for (auto it = cases.begin(); it != cases.end(); ++it)
        if (it->second < rarest->second) rarest = it;
    const double share = static_cast<double>(rarest->second) / total;
    if (share >= kRareShare) return r;
    r.classWeights = ClassWeights::Balanced;
    r.rareShare = share;
    for (const auto& o : project.m_outputs.m_items)
        if (o->m_iActionReceptorID == rarest->first) r.rareDecision = o->m_name;
    return r;
}

std::string RecommendationSentence(const TrainingRecommendation& r) {
    std::string s = Format("recommended: bias receptors (--bias) and resilient back-propagation with weight decay %g "
                           "(train --method rprop --weight-decay %g)",
                           r.weightDecay, r.weightDecay);
    if (r.classWeights == ClassWeights::Balanced)
        s += Format("; \"%s\" decides only %.1f%% of the cases, so weigh the decisions alike (--class-weights "
                    "balanced) and judge by balanced accuracy",
                    r.rareDecision.c_str(), 100.0 * r.rareShare);
    return s;
}

}  // namespace ks
