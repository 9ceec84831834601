/*
 * Checks CreateEndpointScenarios, which builds one scenario for each combination of every input's
 * low and high ends. Each test assembles a fresh project through the shared fixture helpers, then
 * reads the resulting scenarios, prompts and weights back. The RecordingPrompt passed in answers
 * its confirmation and collects its notices. The returned count is the number of combinations, not
 * the number of scenarios actually added.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "model/project.h"
#include "support/network_fixture.h"
#include "support/recording_prompt.h"
#include "support/timing.h"
#include "training/endpoints.h"
#include "training/messages.h"

namespace ks {
namespace {

using test::AddAssembledInput;
using test::AddAssembledOutput;
using test::RangedRecord;
using test::RecordingPrompt;

// Each test starts from an empty new project; inputs and outputs are added per test so their types
// and ranges can vary.
class EndpointTest : public testing::Test {
protected:
    void SetUp() override {
        // Seeding first keeps the weights that NewProject and the assembly helpers draw the same
        // on every run.
        SeedRandom(9);
        p.NewProject(kProjectNew);
        // Three Yes answers are queued so a run is never stopped for want of an answer; every test
        // here asks at most one question.
        yes.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
    }
    void AddOutputs(int n) {
        for (int i = 0; i < n; ++i) AddAssembledOutput(p, "o" + std::to_string(i));
    }
    // Returns each scenario's stored input values in list order, so a test can compare generation
    // order and duplicate suppression in one expectation.
    std::vector<std::vector<double>> Values() const {
        std::vector<std::vector<double>> out;
        for (const auto& s : p.Scenarios()->Scenarios()) {
            std::vector<double> row;
            for (const VARINFO& vi : s->m_inputs) row.push_back(vi.value);
            out.push_back(row);
        }
        return out;
    }
    CProject p;
    RecordingPrompt yes;
};

TEST_F(EndpointTest, TwoBooleansGiveFourScenariosInOrder) {
    AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "a");
    AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "b");
    AddOutputs(2);
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 4);
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(yes.asked[0],
              "About to create 4 unique scenarios derived from min and max input values from the 2 input receptors "
              "to the New Trainable Model neural model. This will take a few minutes. Do you want to proceed?");
    // The last input varies fastest, like a binary count: (0,0), (0,1), (1,0), (1,1).
    EXPECT_EQ(Values(), (std::vector<std::vector<double>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    const auto& list = p.Scenarios()->Scenarios();
    CReceptor* first = p.Model()->Actions()[0];
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]->m_name, "Scenario: " + std::to_string(i + 1));
        EXPECT_EQ(list[i]->m_ID, static_cast<int>(i + 1));
        EXPECT_EQ(list[i]->m_pTarget, first);
        ASSERT_EQ(list[i]->m_outputs.size(), 2u);
        // Every scenario targets the first action, so its output level differs from the second
        // output's.
        EXPECT_EQ(list[i]->m_outputs[0].level, 0.82);
        EXPECT_EQ(list[i]->m_outputs[1].level, 0.5);
    }
    // The first action's input weights are preset positive and the other action's negative.
    for (const CLink& l : first->m_inputLinks) EXPECT_EQ(l.connection->Weight(), 0.5);
    for (const CLink& l : p.Model()->Actions()[1]->m_inputLinks) EXPECT_EQ(l.connection->Weight(), -0.5);
}

TEST_F(EndpointTest, LowAndHighValuesByType) {
    AddAssembledInput(p, RangedRecord(-2.7, 3.9), "ranged");
    VARIABLE_RECORD list;
    list.type = kDescriptorList;
    CVariable* d = AddAssembledInput(p, list, "list");
    for (int i = 0; i < 5; ++i) d->AddItem("i", i, i, false, 0);
    AddOutputs(1);
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 4);
    // A ranged input's ends are truncated toward zero (-2.7 to -2, 3.9 to 3). A list of five items
    // yields the indices 0 and 4.
    EXPECT_EQ(Values(), (std::vector<std::vector<double>>{{-2, 0}, {-2, 4}, {3, 0}, {3, 4}}));
    const VARINFO& vi = p.Scenarios()->Scenarios()[0]->m_inputs[0];
    // The scenario still keeps the input's untruncated range.
    EXPECT_EQ(vi.minimum, -2.7);
    EXPECT_EQ(vi.maximum, 3.9);
}

TEST_F(EndpointTest, DuplicatesAreSuppressedButTheCountIsStillReturned) {
    AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "a");
    AddAssembledInput(p, RangedRecord(-0.5, 0.9), "flat");  // low and high both truncate to 0
    AddOutputs(2);
    // An existing scenario with the inputs (1, 0) but another target.
    p.m_inputs.m_items[0]->SetValue(1);
    p.m_inputs.m_items[1]->SetValue(0);
    p.Scenarios()->CreateScenario(p.Model()->Actions()[1]);
    // The flat input gives 0 at both ends, so only (0,0) and (1,0) are distinct. (1,0) already
    // exists with another target and is not added again, yet 4 is still returned.
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 4);
    EXPECT_EQ(Values(), (std::vector<std::vector<double>>{{1, 0}, {0, 0}}));
    // A second run adds nothing and presets the weights again.
    p.Model()->Actions()[0]->m_inputLinks[0].connection->SetWeight(3.0);
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 4);
    EXPECT_EQ(p.Scenarios()->Count(), 2);
    EXPECT_EQ(p.Model()->Actions()[0]->m_inputLinks[0].connection->Weight(), 0.5);
}

// 0.1 truncates to 0, which is outside its range, so 0.1 is kept; 2.5 gives 2 and -3.5 gives -3.
// Both -0.25 and 0.3 truncate to 0, outside their ranges, so their ends are used as they stand.
TEST_F(EndpointTest, GeneratedValuesStayInTheirRange) {
    // Cut to whole numbers where that stays inside; the end itself where not.
    AddAssembledInput(p, RangedRecord(0.1, 2.5), "petal");
    AddAssembledInput(p, RangedRecord(-3.5, -0.25), "negative");
    AddAssembledInput(p, RangedRecord(0.3, 0.7), "narrow");
    AddOutputs(1);
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 8);
    for (const auto& row : Values()) {
        EXPECT_TRUE(row[0] == 0.1 || row[0] == 2) << row[0];
        EXPECT_TRUE(row[1] == -3 || row[1] == -0.25) << row[1];
        EXPECT_TRUE(row[2] == 0.3 || row[2] == 0.7) << row[2];
    }
}

TEST_F(EndpointTest, ANetworkThatLearnedKeepsItsWeights) {
    AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "a");
    AddOutputs(2);
    p.m_inputs.m_items[0]->SetValue(1);
    p.Scenarios()->CreateScenario(p.Model()->Actions()[1]);
    p.Scenarios()->Scenarios()[0]->m_bLearned = true;
    std::vector<double> before;
    for (CReceptor* a : p.Model()->Actions())
        for (const CLink& l : a->m_inputLinks) before.push_back(l.connection->Weight());
    // One boolean input gives two combinations, and one of them already exists. Since that
    // scenario is marked learned, the weight preset is skipped.
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 2);
    EXPECT_EQ(p.Scenarios()->Count(), 2);
    std::vector<double> after;
    for (CReceptor* a : p.Model()->Actions())
        for (const CLink& l : a->m_inputLinks) after.push_back(l.connection->Weight());
    EXPECT_EQ(after, before);
}

TEST_F(EndpointTest, RefusalsAndLimits) {
    AddOutputs(1);
    RecordingPrompt none;
    // With no inputs, the run stops with a notice and asks no question.
    EXPECT_EQ(CreateEndpointScenarios(p, none), 0);
    EXPECT_EQ(none.notices, std::vector<std::string>{
                                "The New Trainable Model neural model does not currently have inputs connected to it. "
                                "Initial scenarios cannot be made."});

    for (int i = 0; i < 10; ++i) AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "b" + std::to_string(i));
    RecordingPrompt no;
    no.answers = {Answer::No};
    EXPECT_EQ(CreateEndpointScenarios(p, no), 0);
    EXPECT_EQ(p.Scenarios()->Count(), 0);

    const auto start = std::chrono::steady_clock::now();
    // Ten booleans give 2^10 = 1024 scenarios, which must be built within the timing budget.
    EXPECT_EQ(CreateEndpointScenarios(p, yes), 1024);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::Budget(1000));
    EXPECT_EQ(p.Scenarios()->Count(), 1024);

    AddAssembledInput(p, RangedRecord(0, 1, 0, kBoolean), "eleventh");
    RecordingPrompt eleven;
    eleven.answers = {Answer::Yes};
    // An eleventh input makes 2048, which is over the limit: the question is still asked, but even
    // after Yes the run is refused with a notice and nothing is added.
    EXPECT_EQ(CreateEndpointScenarios(p, eleven), 0);
    ASSERT_EQ(eleven.asked.size(), 1u);
    EXPECT_NE(eleven.asked[0].find("create 2048 unique"), std::string::npos);
    EXPECT_EQ(eleven.notices, std::vector<std::string>{msg::kEndpointTooMany});
    EXPECT_EQ(p.Scenarios()->Count(), 1024);
}

}  // namespace
}  // namespace ks
