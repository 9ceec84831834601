/*
 * Tests CProject's project lifecycle, its readiness and hit queries, and the edits that grow and
 * shrink the receptor network behind the inputs and outputs. Projects are built either by
 * NewProject or by the shared fixture helpers, which attach sensors, processors and actions for
 * each input and output. The tests check how structure edits keep the scenario manager's stored
 * values and output counts in step, and how AlignNetwork lays out and wraps the sensor, processor
 * and action rows for a view size.
 */
#include <gtest/gtest.h>

#include "model/messages.h"
#include "model/project.h"
#include "support/network_fixture.h"

namespace ks {
namespace {

using test::AddAssembledInput;
using test::AddAssembledOutput;
using test::BuildProject;
using test::RangedRecord;

TEST(Project, NewTrainableProjectDefaults) {
    MemorySettingsStore store;
    // The store holds the integer 260; the learn-rate check below expects 0.26 as a float widened
    // to double, so the setting is read in thousandths through a float.
    store.WriteInt(kSettingsSection, kKeyLearnRate, 260);
    CProject p(&store);
    // NewProject returns the project type it was given, as the last check of ReadinessAndQueries
    // also shows with 9.
    EXPECT_EQ(p.NewProject(kProjectNew), 1);
    EXPECT_EQ(p.m_name, msg::kNewTrainableModel);
    EXPECT_EQ(p.Model()->m_name, msg::kNewTrainableModel);
    EXPECT_TRUE(p.m_bModelView);
    EXPECT_TRUE(p.m_bShowConnections);
    EXPECT_EQ(p.Model()->m_iModelType, 2);
    EXPECT_FALSE(p.Model()->m_bAccumulateChanges);
    // A fresh trainable model starts with exactly one processor and one receptor of kind 0, and no
    // inputs or scenarios.
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), 1);
    EXPECT_EQ(p.Model()->CountReceptors(0), 1);
    EXPECT_EQ(p.m_inputs.Count(), 0);
    EXPECT_EQ(p.Scenarios()->Count(), 0);
    EXPECT_EQ(p.Scenarios()->m_ID, 10);
    EXPECT_EQ(p.Scenarios()->m_iOwnerModelID, p.Model()->m_ID);
    EXPECT_EQ(p.Model()->m_pScenarioMgr, p.Scenarios());
    EXPECT_EQ(p.Model()->m_dLearnRate, static_cast<double>(0.26f));
    EXPECT_EQ(p.Model()->m_dMomentum, 0.75);  // absent: built-in default
    EXPECT_EQ(p.Scenarios()->m_iBatchSize, 4);
    EXPECT_EQ(p.m_training.model, p.Model());
}

TEST(Project, CloseKeepsOptionsAndNewResetsColours) {
    CProject p;
    BuildProject(p, 2, 1);
    p.m_inputs.Select(p.m_inputs.m_items[0].get());
    p.m_inputs.Select(p.m_inputs.m_items[1].get());
    p.m_bShowValues = false;
    p.m_bShowNames = false;
    // ClearProject keeps the colours and the assembly option; only NewProject resets the
    // background to white, on both the project and its model.
    p.m_colours[kSlotBackground] = 0x123456;
    p.m_bAutoAssembly = true;
    p.ClearProject();
    EXPECT_FALSE(p.m_bOpen);
    EXPECT_EQ(p.Model(), nullptr);
    EXPECT_EQ(p.m_colours[kSlotBackground], 0x123456u);
    EXPECT_TRUE(p.m_bAutoAssembly);

    p.NewProject(kProjectNew);
    EXPECT_TRUE(p.m_inputs.m_selection.empty());
    EXPECT_EQ(p.m_inputs.Count(), 0);
    EXPECT_EQ(p.m_colours[kSlotBackground], 0xFFFFFFu);
    EXPECT_EQ(p.Model()->m_colours[kSlotBackground], 0xFFFFFFu);
    EXPECT_FALSE(p.m_bShowValues);
    EXPECT_FALSE(p.m_bShowNames);
}

TEST(Project, ReadinessAndQueries) {
    CProject p;
    EXPECT_FALSE(p.IsReady());
    p.NewProject(kProjectNew);
    AddAssembledInput(p, RangedRecord(0, 1), "a");
    // IsReady needs at least one output as well as an input.
    EXPECT_FALSE(p.IsReady());  // inputs but no outputs
    EXPECT_EQ(p.ScenarioCount(), 0);
    COutput* o = AddAssembledOutput(p, "yes");
    EXPECT_TRUE(p.IsReady());
    EXPECT_EQ(p.ActionForOutput(o), p.Model()->Actions().front());

    CReceptor* r = p.Model()->Actions().front();
    // Hit testing adds the view offset, so the receptor at (x, y) is found at canvas point (x + 5,
    // y + 7).
    p.m_viewOffset = {5, 7};
    EXPECT_EQ(p.ReceptorAtCanvasPoint(r->m_pos.x + 5, r->m_pos.y + 7), r);
    EXPECT_EQ(p.NewProject(9), 9);
}

TEST(Project, UpdateNetworkCounts) {
    CProject p;
    p.NewProject(kProjectNew);
    CReceptorMgr& m = *p.Model();
    CReceptor* proc = m.Processors().front();
    // Three sensors each linked to the single processor give 3 connections, and the processor
    // linked to two actions gives 2 more: 5 connections over 1 + 3 + 2 = 6 receptors.
    for (int i = 0; i < 3; ++i) m.ConnectToProcessors(m.AddReceptor(kSensor, -1, 0, 0));
    m.AddReceptor(kAction, -1, 0, 0);
    m.AddReceptor(kAction, -1, 0, 0);
    m.ConnectToActions(proc);
    p.UpdateNetwork();
    EXPECT_EQ(p.m_iReceptorCount, 6);
    EXPECT_EQ(p.m_iConnectionCount, 5);
}

TEST(Structure, FirstInputGetsSensorAndSecondProcessor) {
    CProject p;
    // A fixed seed makes the first link weight 0.5 and the later re-randomised weights repeatable.
    SeedRandom(5);
    p.NewProject(kProjectNew);
    CVariable* v = p.AddInput(RangedRecord(0, 10), "Speed");
    p.m_bAutoAssembly = true;
    CReceptor* s = p.AttachNewInput(v, {0, 0});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->m_outputLinks.size(), 1u);
    EXPECT_DOUBLE_EQ(s->m_outputLinks[0].connection->Weight(), 0.5);
    EXPECT_EQ(p.EnsureProcessors(), 1);  // m = max(1, 0) + 1 = 2
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), 2);
    EXPECT_EQ(s->m_outputLinks.size(), 2u);
    for (const auto& c : p.Model()->m_connections) EXPECT_NE(c->Weight(), 0.5);  // re-randomised
    // With two processors, the minimum for one input is already met, so nothing is added.
    EXPECT_EQ(p.EnsureProcessors(), 0);
}

TEST(Structure, EnsureProcessorsKeepsOneMoreThanInputsOrOutputs) {
    CProject p;
    // Three inputs and two outputs give max(3, 2) + 1 = 4 processors.
    BuildProject(p, 3, 2);
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), 4);
    p.AddProcessors(2);
    // Six processors are above the minimum of four, so EnsureProcessors neither adds nor removes
    // any, and each processor is still linked to all 3 sensors and 2 actions.
    EXPECT_EQ(p.EnsureProcessors(), 0);
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), 6);
    for (CReceptor* proc : p.Model()->Processors()) {
        EXPECT_EQ(proc->m_inputLinks.size(), 3u);
        EXPECT_EQ(proc->m_outputLinks.size(), 2u);
    }
}

// With auto assembly on, an unattached sensor is reused instead of adding one; with it off, no
// sensor is attached at all.
TEST(Structure, FreeSensorIsReusedBeforeCreatingOne) {
    CProject p;
    p.NewProject(kProjectNew);
    CReceptor* spare = p.Model()->AddReceptor(kSensor, -1, 0, 0);
    CVariable* v = p.AddInput(RangedRecord(0, 1), "x");
    p.m_bAutoAssembly = true;
    EXPECT_EQ(p.AttachNewInput(v, {0, 0}), spare);
    EXPECT_EQ(p.Model()->CountReceptors(kSensor), 1);
    p.m_bAutoAssembly = false;
    EXPECT_EQ(p.AttachNewInput(v, {0, 0}), nullptr);
}

TEST(Structure, ProcessorBiasOnlyOnceAndRemoveLastProcessorTakesOwnBias) {
    CProject p;
    // One input and one output give max(1, 1) + 1 = 2 processors, so one bias each makes two.
    BuildProject(p, 1, 1);  // two processors
    CReceptorMgr& m = *p.Model();
    EXPECT_TRUE(AddBiasToKind(m, kProcessor));
    EXPECT_EQ(m.CountReceptors(kBias), 2);
    const CReceptor* firstBias = m.Biases().front();
    EXPECT_EQ(firstBias->m_pos.x, m.Processors().front()->m_pos.x + 40);
    EXPECT_EQ(firstBias->m_outputLinks[0].connection->m_colour, 0xC0C0C0u);
    // A second call finds the processors already biased and adds nothing.
    EXPECT_FALSE(AddBiasToKind(m, kProcessor));
    EXPECT_EQ(m.CountReceptors(kBias), 2);

    // A bias shared by the last processor and another survives; its own bias goes.
    CReceptor* last = m.Processors().back();
    CReceptor* sharedBias = m.Biases().front();
    m.AddConnection(sharedBias, last, 0, 0.1);
    // RemoveLastProcessor returns how many processors it removed, and it takes the bias linked
    // only to that processor while keeping the shared one.
    EXPECT_EQ(p.RemoveLastProcessor(), 1);
    EXPECT_EQ(m.CountReceptors(kProcessor), 1);
    ASSERT_EQ(m.CountReceptors(kBias), 1);
    EXPECT_EQ(m.Biases().front(), sharedBias);
    EXPECT_EQ(p.RemoveLastProcessor(), 0);  // never the only one
}

TEST(Structure, AlignNetworkCentresRows) {
    CProject p;
    BuildProject(p, 3, 1);
    p.m_viewOffset = {30, 40};
    // Three sensors 56 apart sit at x 232, 288 and 344; the middle one and the single action at
    // 288 are 24 wide, so their centre 300 is half the width of 600. The rows lie 148 apart, at y
    // 40, 188 and 336.
    p.AlignNetwork(400, 0, 0, 600);
    EXPECT_EQ(p.m_viewOffset, (KPoint{0, 0}));
    const auto& s = p.Model()->Sensors();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]->m_pos, (KPoint{232, 40}));
    EXPECT_EQ(s[1]->m_pos.x, 288);
    EXPECT_EQ(s[2]->m_pos.x, 344);
    EXPECT_EQ(p.Model()->Actions()[0]->m_pos, (KPoint{288, 336}));
    EXPECT_EQ(p.Model()->Processors()[0]->m_pos.y, 188);
    EXPECT_TRUE(p.Model()->Actions()[0]->m_bSelected);  // the action row stays selected
    // A view too low for three rows keeps them in order and apart.
    p.AlignNetwork(70, 60, 0, 600);
    EXPECT_EQ(s[0]->m_pos.y, 100);
    EXPECT_EQ(p.Model()->Processors()[0]->m_pos.y, 164);
    EXPECT_EQ(p.Model()->Actions()[0]->m_pos.y, 228);
    // Bias receptors go with their receivers, however far those move.
    AddBiasToKind(*p.Model(), kProcessor);
    AddBiasToKind(*p.Model(), kAction);
    // Each bias sits 40 to the right of and 40 above its receiver; one processor bias each plus
    // the action bias gives one more bias than there are processors.
    p.AlignNetwork(900, 0, 4000, 600);
    ASSERT_EQ(p.Model()->Biases().size(), p.Model()->Processors().size() + 1);
    for (CReceptor* bias : p.Model()->Biases()) {
        const KPoint receiver = bias->m_outputLinks.front().connection->m_pReceiver->m_pos;
        EXPECT_EQ(bias->m_pos, (KPoint{receiver.x + 40, receiver.y - 40}));
    }
}

// Dozens of inputs in one line would show a thin strip at a fifth of its
// size: the rows wrap into lines that fill the view, each kind below the one
// before, in the order of the rows, no receptor on another.
TEST(Structure, AlignNetworkWrapsRowsTooLongToRead) {
    CProject p;
    // 64 inputs and 10 outputs give 65 processors, too many for one line in a width of 900.
    BuildProject(p, 64, 10);
    const std::int32_t height = 600, width = 900;
    p.AlignNetwork(height, 60, 0, width);
    const CReceptorMgr& m = *p.Model();
    KRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    std::int32_t previousBottom = INT32_MIN;
    for (const auto* row : {&m.Sensors(), &m.Processors(), &m.Actions()}) {
        ASSERT_FALSE(row->empty());
        std::int32_t top = INT32_MAX, bottom = INT32_MIN;
        for (std::size_t i = 0; i < row->size(); ++i) {
            const KPoint at = (*row)[i]->m_pos;
            top = std::min(top, at.y);
            bottom = std::max(bottom, at.y);
            box = {std::min(box.left, at.x), std::min(box.top, at.y), std::max(box.right, at.x + 24),
                   std::max(box.bottom, at.y + 24)};
            if (i > 0) {  // reading order: along a line, then the next line down
                const KPoint before = (*row)[i - 1]->m_pos;
                // Within a line, each receptor must be at least the 56 spacing to the right of the
                // one before.
                EXPECT_TRUE(at.y > before.y || (at.y == before.y && at.x >= before.x + 56)) << i;
            }
        }
        EXPECT_GT(top, previousBottom);
        previousBottom = bottom;
    }
    EXPECT_LT(m.Sensors().back()->m_pos.y, m.Processors().front()->m_pos.y);
    // Shown whole at three quarters of its size or more (one line each: 0.25).
    EXPECT_GE(std::min((width - 16.0) / (box.right - box.left), (height - 24.0) / (box.bottom - box.top)), 0.75);
    EXPECT_NEAR(box.left + box.right, width, 60);  // centred
}

TEST(Structure, DeletingSelectedOutputTakesItsActionAndScenarios) {
    CProject p;
    BuildProject(p, 1, 2);
    COutput* doomed = p.m_outputs.m_items[0].get();
    CReceptor* doomedAction = p.ActionForOutput(doomed);
    CReceptor* keptAction = p.ActionForOutput(p.m_outputs.m_items[1].get());
    CScenarioMgr& sm = *p.Scenarios();
    sm.CreateScenario(doomedAction);
    CScenario* kept = sm.CreateScenario(keptAction);
    sm.CreateScenario(doomedAction);
    const auto processors = p.Model()->CountReceptors(kProcessor);
    p.m_outputs.ClearSelection();
    p.m_outputs.Select(doomed);
    // The two scenarios aimed at the removed output's action go with it; the processor count stays
    // unchanged.
    EXPECT_EQ(p.RemoveSelectedOutputs(), 1);
    ASSERT_EQ(sm.Count(), 1);
    EXPECT_EQ(sm.Scenarios().front().get(), kept);
    EXPECT_EQ(p.m_outputs.Count(), 1);
    EXPECT_EQ(p.Model()->Actions().size(), 1u);
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), processors);
    EXPECT_EQ(p.Model()->m_iOutputCount, 1);
}

TEST(Structure, DeletingSelectedInputRemovesSensorAndStoredValues) {
    CProject p;
    BuildProject(p, 3, 1);
    p.Scenarios()->CreateScenario(nullptr);
    CVariable* middle = p.m_inputs.m_items[1].get();
    const std::int32_t id = middle->m_ID;
    p.m_inputs.Select(middle);
    // Removing the middle input drops its sensor and its value from every scenario, keeping the
    // other values in input order.
    EXPECT_EQ(p.RemoveSelectedInputs(), 1);
    EXPECT_EQ(p.m_inputs.Count(), 2);
    EXPECT_EQ(p.Model()->CountReceptors(kSensor), 2);
    const auto& values = p.Scenarios()->Scenarios().front()->m_inputs;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].variableID, p.m_inputs.m_items[0]->m_ID);
    EXPECT_EQ(values[1].variableID, p.m_inputs.m_items[1]->m_ID);
    for (const VARINFO& vi : values) EXPECT_NE(vi.variableID, id);
}

TEST(Structure, RecountOutputScenarios) {
    CProject p;
    BuildProject(p, 1, 2);
    CReceptor* a = p.ActionForOutput(p.m_outputs.m_items[1].get());
    for (int i = 0; i < 3; ++i) p.Scenarios()->CreateScenario(a);
    // Each output's label shows how many scenarios target its action: 3 for the second output and
    // 0 for the first.
    p.RecountOutputScenarios();
    EXPECT_EQ(p.m_outputs.m_items[1]->m_countLabel, "(3)");
    EXPECT_EQ(p.m_outputs.m_items[0]->m_countLabel, "(0)");
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

TEST(Structure, CentredBarOffsets) {
    // The bars span 64, and 3 × 52 + 2 × 10 = 176; the offsets 329 and 273 are each one past half
    // the space left in 720 (328 and 272).
    EXPECT_EQ(CProject::CentredBarOffset(1, 64, 10, 720), 329);  // one input: 329..393
    EXPECT_EQ(CProject::CentredBarOffset(3, 52, 10, 720), 273);  // three outputs
}

}  // namespace
}  // namespace ks
