// Class weights and weight decay: what each adds to a resilient
// back-propagation epoch, in the packed epoch and the pass through the inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "model/project.h"
#include "support/network_fixture.h"
#include "training/recommendation.h"
#include "training/rprop.h"
#include "training/run_monitor.h"
#include "training/training_cycle.h"

namespace ks {
namespace {

// Twenty scenarios on three inputs, seventeen of the first decision and three
// of the second; bias receptors on every processor and action. Scenarios
// whose decision is not `keep` (0 or 1; -1: all) are held out.
void BuildRareProject(CProject& p, int keep = -1) {
    test::BuildProject(p, 3, 2, 5);
    AddBiasToKind(*p.Model(), kProcessor);
    AddBiasToKind(*p.Model(), kAction);
    for (int i = 0; i < 20; ++i) {
        for (int k = 0; k < 3; ++k) p.m_inputs.m_items[static_cast<std::size_t>(k)]->SetValue((i * (k + 3)) % 11);
        const int decision = i % 7 == 3 ? 1 : 0;
        CScenario* s = p.Scenarios()->CreateScenario(p.Model()->Actions()[static_cast<std::size_t>(decision)]);
        s->m_bHeldOut = keep >= 0 && decision != keep;
    }
    p.m_trainingSeed = 4;
    p.m_trainingMethod = TrainingMethod::Rprop;
}

// The first epoch's gradient, and the weights it started from (flat order).
struct Epoch {
    std::vector<double> gradient, start;
    int more = 0;
};
Epoch FirstEpoch(CProject& p, bool packed) {
    p.m_rprop = std::make_unique<RpropState>();
    p.m_rprop->usePacked = packed;
    Epoch e;
    for (const CConnection* c : p.Model()->Flat().connections) e.start.push_back(c->Weight());
    EXPECT_EQ(StartStopTraining(p), 1);
    e.more = TrainingCycle(p);
    e.gradient = p.m_rprop->gradient;
    return e;
}

TEST(Generalisation, BalancedWeightsAreTheInverseShareOfTheTrainingScenarios) {
    CProject p;
    BuildRareProject(p);
    const std::int32_t common = p.Model()->Actions()[0]->m_ID, rare = p.Model()->Actions()[1]->m_ID;
    EXPECT_TRUE(WeighClasses(*p.Scenarios(), ClassWeights::None).weights.empty());
    ClassWeightTable t = WeighClasses(*p.Scenarios(), ClassWeights::Balanced);
    EXPECT_DOUBLE_EQ(t.Of(common), 20.0 / (2 * 17));
    EXPECT_DOUBLE_EQ(t.Of(rare), 20.0 / (2 * 3));
    EXPECT_EQ(t.Of(12345), 1.0);
    // Held-out scenarios are not training scenarios.
    p.Scenarios()->Scenarios()[0]->m_bHeldOut = true;  // one of the common decision
    t = WeighClasses(*p.Scenarios(), ClassWeights::Balanced);
    EXPECT_DOUBLE_EQ(t.Of(common), 19.0 / (2 * 16));
    EXPECT_DOUBLE_EQ(t.Of(rare), 19.0 / (2 * 3));
}

// A balanced epoch's gradient is each decision's own gradient times its
// weight; weight decay adds decay × weight to every link but a bias
// receptor's. Both ways of working an epoch agree.
TEST(Generalisation, ClassWeightsAndDecayShapeTheGradient) {
    for (const bool packed : {true, false}) {
        SCOPED_TRACE(packed);
        Epoch own[2];
        for (int keep = 0; keep < 2; ++keep) {
            CProject p;
            BuildRareProject(p, keep);
            own[keep] = FirstEpoch(p, packed);
        }
        CProject p;
        BuildRareProject(p);
        p.m_classWeights = ClassWeights::Balanced;
        const Epoch balanced = FirstEpoch(p, packed);
        ASSERT_EQ(balanced.start, own[0].start);
        const double w0 = 20.0 / 34, w1 = 20.0 / 6;
        ASSERT_EQ(balanced.gradient.size(), own[0].gradient.size());
        for (std::size_t c = 0; c < balanced.gradient.size(); ++c) {
            const double expected = w0 * own[0].gradient[c] + w1 * own[1].gradient[c];
            EXPECT_NEAR(balanced.gradient[c], expected, 1e-12 * (1 + std::fabs(expected))) << c;
        }

        CProject plain, decayed;
        BuildRareProject(plain);
        BuildRareProject(decayed);
        decayed.m_weightDecay = 0.5;
        const Epoch a = FirstEpoch(plain, packed), b = FirstEpoch(decayed, packed);
        ASSERT_EQ(a.more, 1);  // not all learned: the epoch went on to its update
        ASSERT_EQ(b.more, 1);
        const auto& links = decayed.Model()->Flat().connections;
        int pulled = 0;
        for (std::size_t c = 0; c < links.size(); ++c) {
            const bool bias = links[c]->m_pSender->m_iKind == kBias;
            EXPECT_EQ(b.gradient[c], a.gradient[c] + (bias ? 0.0 : 0.5 * a.start[c])) << c;
            pulled += bias ? 0 : 1;
        }
        EXPECT_GT(pulled, 0);
    }
}

// Thirty points of a grid, decided by the side of a line they lie on.
void BuildLineProject(CProject& p) {
    test::BuildProject(p, 2, 2, 4);
    AddBiasToKind(*p.Model(), kProcessor);
    AddBiasToKind(*p.Model(), kAction);
    for (int i = 0; i < 30; ++i) {
        p.m_inputs.m_items[0]->SetValue(i % 6);
        p.m_inputs.m_items[1]->SetValue(i / 6);
        p.Scenarios()->CreateScenario(p.Model()->Actions()[i % 6 + i / 6 > 4 ? 1 : 0]);
    }
    p.m_trainingSeed = 4;
    p.m_trainingMethod = TrainingMethod::Rprop;
}

// Without weight decay a run ends at the first state that decides every
// training scenario; with it, the run goes on a fixed number of epochs past
// that (or past its last gain, when the penalty keeps a scenario from being
// learned) and keeps the state it ends in, whatever that decides.
TEST(Generalisation, WeightDecaySettlesAndKeepsTheStateItEndsIn) {
    struct Case {
        double decay;
        StopReason reason;
    };
    for (const Case c : {Case{0.0, StopReason::AllLearned}, Case{0.01, StopReason::Settled},
                         Case{40.0, StopReason::Settled}}) {
        CProject p;
        BuildLineProject(p);
        p.m_weightDecay = c.decay;
        CRunMonitor monitor(p, {20000, 0.0, 0, nullptr});
        EXPECT_EQ(TrainOnThisThread(p, monitor), c.reason) << c.decay;
        const std::vector<RunFigures>& curve = monitor.Curve();
        std::int32_t firstAll = -1, lastGain = 0, most = -1;
        for (const RunFigures& f : curve) {
            if (f.learned == f.trainingCases && firstAll < 0) firstAll = f.cycle;
            if (f.learned > most) most = f.learned, lastGain = f.cycle;
        }
        EXPECT_EQ(monitor.Best().cycle, p.m_iCycleCounter) << c.decay;
        if (c.decay == 0.0) {
            EXPECT_EQ(p.m_iCycleCounter, firstAll);
        } else {
            EXPECT_EQ(p.m_iCycleCounter, lastGain + 1 + RpropState::kSettleEpochs) << c.decay;
            if (c.decay < 1.0)
                EXPECT_EQ(lastGain, firstAll) << "every scenario learned, then settled";
            else
                EXPECT_EQ(firstAll, -1) << "the penalty gives up a scenario";
        }
        // What is kept is what the network decides now.
        EXPECT_EQ(p.Scenarios()->m_iLearnedCount, monitor.Best().learned) << c.decay;
    }
}

// The recommended decay grows with the inputs and shrinks with the decisions
// (a processor's links carry every action's error); none for a handful of
// cases. Rows: the shapes of public data sets it was measured on.
TEST(Generalisation, RecommendedDecayFollowsInputsAndDecisions) {
    struct Case {
        std::int64_t cases, inputs, decisions;
        double decay;
    };
    const Case table[] = {
        {135, 4, 3, 1.0},    // iris: under the floor
        {160, 13, 3, 2.2},   // wine: to a tenth
        {512, 30, 2, 6.0},   // breast cancer: at the ceiling
        {1617, 64, 10, 3.2}, // digits: ten decisions share the pull
        {300, 200, 2, 6.0},  // many inputs: still the ceiling
        {49, 30, 2, 0.0},    // too few cases to hold back from any
        {200, 8, 0, 4.0},    // no decision counted yet: as one
    };
    for (const Case& c : table)
        EXPECT_DOUBLE_EQ(RecommendedWeightDecay(c.cases, c.inputs, c.decisions), c.decay)
            << c.inputs << " inputs, " << c.decisions << " decisions";
}

}  // namespace
}  // namespace ks
