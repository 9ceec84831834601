#include <gtest/gtest.h>

#include <functional>

#include "model/project.h"
#include "support/network_fixture.h"
#include "training/endpoints.h"
#include "training/training_cycle.h"
#include "support/recording_prompt.h"

namespace ks {
namespace {

using test::BuildProject;

// Two outputs whose action receptors are fed only by their own bias, with a
// linear output, so each action's value is exactly its bias weight.
class LearnStepTest : public testing::Test {
protected:
    void SetUp() override {
        rival = model.AddReceptor(kAction, -1, 0, 0);
        target = model.AddReceptor(kAction, -1, 0, 0);
        rival->AttachOutput(&outRival);
        target->AttachOutput(&outTarget);
        for (CReceptor* a : {rival, target}) {
            a->m_bLinearOutput = true;
            CReceptor* b = model.AddReceptor(kBias, 0, 0, 0);
            model.AddConnection(b, a, 0, 0.0);
        }
        scenario.m_iTargetID = target->m_ID;
        scenario.m_pTarget = target;
    }
    CConnection* BiasLink(CReceptor* a) { return a->m_inputLinks.front().connection; }
    void Set(double rivalValue, double targetValue) {
        BiasLink(rival)->SetWeight(rivalValue);
        BiasLink(target)->SetWeight(targetValue);
        model.Evaluate();
        rival->m_bTarget = false;
        rival->m_dTargetValue = 0.5;
        target->m_bTarget = true;
        target->m_dTargetValue = kTargetLevel;
    }
    CReceptorMgr model;
    COutput outRival, outTarget;
    CReceptor* rival = nullptr;
    CReceptor* target = nullptr;
    CScenario scenario;
};

TEST_F(LearnStepTest, WinningTargetChangesNothing) {
    Set(0.3, 0.7);
    LearnScenario(model, scenario);
    EXPECT_EQ(BiasLink(rival)->Pending(), 0.0);
    EXPECT_EQ(BiasLink(target)->Pending(), 0.0);
    EXPECT_EQ(target->m_dTargetValue, kTargetLevel);
}

TEST_F(LearnStepTest, SatisfiedTargetThatLosesHasItsLevelRaised) {
    struct Case { double level; double raised; };
    const Case cases[] = {{kTargetLevel, kTargetLevel + 0.005}, {0.9999, 1.0049}, {0.99995, 0.995}};
    for (const Case& c : cases) {
        Set(1.5, 0.825);
        target->m_dTargetValue = c.level;
        BiasLink(target)->SetWeight(c.level);  // within tolerance of its level
        model.Evaluate();
        LearnScenario(model, scenario);
        EXPECT_DOUBLE_EQ(target->m_dTargetValue, c.raised) << c.level;
        EXPECT_FALSE(target->m_bSatisfied);
        EXPECT_EQ(BiasLink(target)->Pending(), 0.0);  // raised instead of learned
    }
}

TEST_F(LearnStepTest, NonTargetBand) {
    // Above its level and below 0.825 - 2.5 * tol: satisfied, nothing learned.
    Set(0.6, 0.55);
    LearnScenario(model, scenario);
    EXPECT_TRUE(rival->m_bSatisfied);
    EXPECT_EQ(BiasLink(rival)->Pending(), 0.0);

    // Exactly at its level: not satisfied but the error is 0.
    Set(0.5, 0.45);
    rival->m_bSatisfied = false;
    LearnScenario(model, scenario);
    EXPECT_FALSE(rival->m_bSatisfied);
    EXPECT_EQ(rival->m_dError, 0.0);
    EXPECT_EQ(BiasLink(rival)->Pending(), 0.0);

    // Far above: pushed down by half a step.
    Set(0.9, 0.45);
    rival->m_bSatisfied = false;
    model.m_bAccumulateChanges = true;
    LearnScenario(model, scenario);
    const double diff = 0.5 - 0.9;
    const double error = 0.9 * (diff * diff);
    EXPECT_EQ(rival->m_dError, error);
    EXPECT_EQ(BiasLink(rival)->Pending(), 0.25 * error * 1.0 * -0.5);
    EXPECT_EQ(BiasLink(rival)->Weight(), 0.9);  // accumulated, not applied
    // The target below its level is pulled up by a full step.
    EXPECT_GT(BiasLink(target)->Pending(), 0.0);
}

// A scenario's class weight scales its error, so every change it causes.
TEST_F(LearnStepTest, ClassWeightScalesTheError) {
    for (const double weight : {1.0, 3.0, 0.25}) {
        Set(0.9, 0.45);
        rival->m_bSatisfied = false;
        BiasLink(rival)->SetPending(0.0);
        model.m_bAccumulateChanges = true;
        LearnScenario(model, scenario, weight);
        const double error = weight * (0.9 * ((0.5 - 0.9) * (0.5 - 0.9)));
        EXPECT_EQ(rival->m_dError, error) << weight;
        EXPECT_EQ(BiasLink(rival)->Pending(), 0.25 * error * 1.0 * -0.5) << weight;
    }
}

TEST(TrainingCycle, ElapsedTextMinutesAreNotLimited) {
    EXPECT_EQ(FormatElapsed(3725400), "62:05");
    EXPECT_EQ(FormatElapsed(0), "00:00");
    EXPECT_EQ(FormatElapsed(59999), "00:59");
}

TEST(TrainingCycle, MomentumAppliesAndClearsEveryChange) {
    CReceptorMgr m;
    CReceptor* s = m.AddReceptor(kSensor, -1, 0, 0);
    CReceptor* p = m.AddReceptor(kProcessor, 2, 0, 0);
    CConnection* a = m.AddConnection(s, p, 0, 1.0);
    CConnection* b = m.AddConnection(m.AddReceptor(kSensor, -1, 0, 0), p, 0, 2.0);
    m.m_dMomentum = 0.5;
    a->SetPending(0.25);
    a->m_dPreviousChange = 0.5;
    b->m_dPreviousChange = 1.0;
    ApplyPendingChangesWithMomentum(m);
    EXPECT_EQ(a->Weight(), 0.5 * 0.5 + 0.25 + 1.0);
    EXPECT_EQ(b->Weight(), 0.5 * 1.0 + 0.0 + 2.0);
    EXPECT_EQ(a->Pending(), 0.0);
    EXPECT_EQ(a->m_dPreviousChange, 0.0);
    EXPECT_EQ(b->m_dPreviousChange, 0.0);
}

TEST(TrainingCycle, WorkingSetSizesAtStart) {
    struct Case { int scenarios, size, active; };
    const Case cases[] = {{10, 10, 10}, {20, 14, 20}, {40, 14, 28}};
    for (const Case& c : cases) {
        CProject p;
        BuildProject(p, 2, 2);
        for (int i = 0; i < c.scenarios; ++i) {
            p.m_inputs.m_items[0]->SetValue(i);
            p.Scenarios()->CreateScenario(nullptr);
        }
        p.m_trainingSeed = 1;
        ASSERT_EQ(StartStopTraining(p), 1);
        const CScenarioMgr& sm = *p.Scenarios();
        EXPECT_EQ(sm.m_iWorkingSetSize, c.size) << c.scenarios;
        EXPECT_EQ(static_cast<int>(sm.m_active.size()), c.active) << c.scenarios;
        EXPECT_EQ(sm.m_iTrainingSetSize, c.active);
        EXPECT_TRUE(p.m_training.running);
        EXPECT_TRUE(p.Model()->m_bAccumulateChanges);
        EXPECT_EQ(StartStopTraining(p), -1);
        EXPECT_FALSE(p.m_training.running);
        EXPECT_FALSE(sm.m_bTrainingInProgress);
        EXPECT_FALSE(p.Model()->m_bAccumulateChanges);
    }
}

TEST(TrainingCycle, NoScenariosFinishesAtOnce) {
    CProject p;
    BuildProject(p, 1, 1);
    EXPECT_EQ(StartStopTraining(p), 1);
    EXPECT_EQ(TrainingCycle(p), 0);
    CProject closed;
    EXPECT_EQ(StartStopTraining(closed), 0);
    EXPECT_EQ(TrainingCycle(closed), 1);
}

// Runs cycles until the cycle reports finished or the limit is reached.
int TrainToEnd(CProject& p, int limit) {
    StartStopTraining(p);
    for (int i = 1; i <= limit; ++i)
        if (TrainingCycle(p) == 0) return i;
    return -1;
}

TEST(TrainingCycle, AlreadyLearnedFinishesAfterTheCorrectionWalk) {
    CProject p;
    BuildProject(p, 1, 2);
    CReceptor* a = p.Model()->Actions()[0];
    for (int i = 0; i < 3; ++i) p.Scenarios()->CreateScenario(a);
    for (const CLink& l : a->m_inputLinks) l.connection->SetWeight(3.0);
    p.m_trainingSeed = 2;
    // One cycle finds all learned, one walk step per scenario, one to finish.
    EXPECT_EQ(TrainToEnd(p, 100), 1 + 3 + 1);
    EXPECT_TRUE(p.Model()->m_bSavedWeightsValid);
    EXPECT_FALSE(p.m_training.running);
    EXPECT_EQ(a->m_displayColour, Rgb(255, 255, 0));
    EXPECT_EQ(a->m_valueText.rfind("Out: ", 0), 0u);
}

TEST(TrainingCycle, SilentTargetGetsFreshWeights) {
    CProject p;
    BuildProject(p, 1, 2);
    CReceptor* a = p.Model()->Actions()[1];
    p.Scenarios()->CreateScenario(a);
    for (const CLink& l : a->m_inputLinks) l.connection->SetWeight(-40.0);
    p.m_trainingSeed = 3;
    StartStopTraining(p);
    TrainingCycle(p);
    for (const CLink& l : a->m_inputLinks) {
        EXPECT_GE(l.connection->Weight(), -0.6);
        EXPECT_LE(l.connection->Weight(), 0.4);
    }
}

TEST(TrainingCycle, ScenarioWithoutTargetDoesNotBlockTheEnd) {
    CProject p;
    BuildProject(p, 1, 2);
    CReceptor* a = p.Model()->Actions()[0];
    p.Scenarios()->CreateScenario(a);
    CScenario* orphan = p.Scenarios()->CreateScenario(a);
    orphan->m_iTargetID = 0;
    orphan->m_pTarget = nullptr;
    for (const CLink& l : a->m_inputLinks) l.connection->SetWeight(3.0);
    p.m_trainingSeed = 4;
    EXPECT_GT(TrainToEnd(p, 100), 0);
    p.Scenarios()->EvaluateAll();
    EXPECT_FALSE(orphan->m_bLearned);
    EXPECT_EQ(orphan->m_fScore, 0.0f);
}

void SetTargets(CProject& p, const std::vector<int>& outputIndex) {
    auto& list = p.Scenarios()->Scenarios();
    for (std::size_t i = 0; i < list.size(); ++i) {
        CReceptor* a = p.Model()->Actions()[static_cast<std::size_t>(outputIndex[i])];
        list[i]->m_iTargetID = a->m_ID;
        list[i]->m_pTarget = a;
    }
}

std::vector<double> Weights(const CProject& p) {
    std::vector<double> w;
    for (const auto& c : p.Model()->m_connections) w.push_back(c->Weight());
    return w;
}

TEST(TrainingCycle, XorLearnsAndIsReproducible) {
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        CProject p;
        SeedRandom(21);
        p.NewProject(kProjectNew);
        for (int i = 0; i < 2; ++i) {
            VARIABLE_RECORD rec = test::RangedRecord(0, 1, 0, kBoolean);
            test::AddAssembledInput(p, rec, "b" + std::to_string(i));
        }
        test::AddAssembledOutput(p, "False");
        test::AddAssembledOutput(p, "True");
        // Processor Bias and Action Bias, as a user building XOR would add them.
        for (std::int32_t kind : {kProcessor, kAction}) {
            AddBiasToKind(*p.Model(), kind);
        }
        test::RecordingPrompt yes;
        yes.answers = {Answer::Yes};
        ASSERT_EQ(CreateEndpointScenarios(p, yes), 4);
        SetTargets(p, {0, 1, 1, 0});
        // The winner rule with its rescues finds XOR from this seed within a few
        // thousand cycles; many seeds need far longer.
        p.m_trainingSeed = 20;
        const int cycles = TrainToEnd(p, 20000);
        ASSERT_GT(cycles, 0) << "XOR did not train";
        p.Scenarios()->EvaluateAll();
        EXPECT_EQ(p.Scenarios()->m_iLearnedCount, 4);
        if (run == 0)
            first = Weights(p);
        else
            EXPECT_EQ(Weights(p), first);  // bit for bit
    }
}

TEST(TrainingCycle, ThreeClassRangedProblemLearns) {
    CProject p;
    BuildProject(p, 2, 3, 17);
    // Class by which third of the first input's range the point falls in.
    CScenarioMgr& sm = *p.Scenarios();
    for (int i = 0; i < 12; ++i) {
        p.m_inputs.m_items[0]->SetValue(i * 10.0 / 11.0);
        p.m_inputs.m_items[1]->SetValue((i * 7) % 11);
        const int cls = i < 4 ? 0 : i < 8 ? 1 : 2;
        sm.CreateScenario(p.Model()->Actions()[static_cast<std::size_t>(cls)]);
    }
    p.m_trainingSeed = 5;
    ASSERT_GT(TrainToEnd(p, 20000), 0);
    sm.EvaluateAll();
    EXPECT_EQ(sm.m_iLearnedCount, 12);
}

// The winner rule's learn pass skips scenarios the last evaluation pass found
// decided right with the same weights, and the evaluation pass those whose
// lead is wider than the weights' changes can have closed. Nothing may change
// for it: with and without skipping, every cycle ends with the same weights
// bit for bit and the same scenarios learned, through resets and fresh
// weights; where one scenario's evaluation depends on the one before, nothing
// is skipped, and where a value can jump (a step), no evaluation.
TEST(TrainingCycle, SkippingLearnedScenariosChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(CProject&)> build;
        bool learnsSkipped, evaluationsSkipped;
    };
    const Case cases[] = {
        {"three classes", [](CProject& p) { test::BuildThreeClassProject(p); }, true, true},
        {"a step processor (no bound on how far its value moves)",
         [](CProject& p) {
             test::BuildThreeClassProject(p);
             p.Model()->Processors()[1]->m_iActivation = kStep;
         },
         true, false},
        {"a scenario that leaves an input as it was",
         [](CProject& p) {
             test::BuildThreeClassProject(p);
             CScenarioValues& stored = p.Scenarios()->Scenarios()[5]->m_inputs;
             const std::size_t last = stored.size() - 1;
             stored.EraseIf([&, k = std::size_t{0}](const VARINFO&) mutable { return k++ == last; });
         },
         false, false},
        {"processor reading a processor",
         [](CProject& p) {
             test::BuildThreeClassProject(p);
             const auto& processors = p.Model()->Processors();
             p.Model()->AddConnection(processors[0], processors[1], 0, 0.5);
             p.UpdateNetwork();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One run after the other: fresh weights come from one generator, which both would share.
        CProject run[2];
        std::vector<std::vector<double>> weights[2];
        std::vector<int> results[2], learned[2];
        for (int skip = 0; skip < 2; ++skip) {
            c.build(run[skip]);
            run[skip].m_training.skipLearned = skip == 1;
            run[skip].m_trainingMethod = TrainingMethod::Winner;
            run[skip].m_trainingSeed = 8;
            run[skip].Model()->m_iResetLimit = 40;  // resets and fresh weights within the run
            StartTraining(run[skip]);
            for (int cycle = 0; cycle < 3000 && run[skip].m_training.running; ++cycle) {
                results[skip].push_back(TrainingCycle(run[skip]));
                weights[skip].push_back(Weights(run[skip]));
                learned[skip].push_back(run[skip].Scenarios()->m_iLearnedCount);
            }
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(learned[0], learned[1]);
        ASSERT_EQ(weights[0].size(), weights[1].size());
        for (std::size_t cycle = 0; cycle < weights[0].size(); ++cycle) ASSERT_EQ(weights[0][cycle], weights[1][cycle]) << "cycle " << cycle;
        EXPECT_EQ(run[0].m_training.learnsSkipped, 0u);
        EXPECT_EQ(run[0].m_training.evaluationsSkipped, 0u);
        EXPECT_EQ(run[1].m_training.learnsSkipped > 0, c.learnsSkipped) << run[1].m_training.learnsSkipped;
        EXPECT_EQ(run[1].m_training.evaluationsSkipped > 0, c.evaluationsSkipped) << run[1].m_training.evaluationsSkipped;
    }
}

}  // namespace
}  // namespace ks
