// The session's operations leave the project as true as it looks: every
// scenario's status is what the network decides, the rules of adding and
// deleting hold, and refusals say why.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/random.h"
#include "session/session.h"
#include "session/session_messages.h"
#include "support/network_fixture.h"
#include "support/recording_prompt.h"

namespace ks {
namespace {

// Whether the network, as it is now, decides each scenario's target.
std::vector<bool> Decided(CProject& p) {
    std::vector<bool> out;
    CScenarioMgr& sm = *p.Scenarios();
    for (const auto& s : sm.Scenarios()) {
        sm.ApplyScenario(s.get());
        p.Model()->Evaluate();
        out.push_back(s->m_pTarget && p.Model()->WinnerID() == s->m_iTargetID);
    }
    return out;
}

std::vector<bool> Shown(CProject& p) {
    std::vector<bool> out;
    for (const auto& s : p.Scenarios()->Scenarios()) out.push_back(s->m_bLearned);
    return out;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.onChanged = [this](unsigned c) { changes.push_back(c); };
        ASSERT_TRUE(session.Open(KESTRINE_EXAMPLES "/fruit_sorting.ksm").ok);
        ASSERT_EQ(project.Scenarios()->m_iLearnedCount, 12);  // the example is fully trained
    }

    test::RecordingPrompt prompt;
    CProject project;
    CSession session{project, prompt};
    std::vector<unsigned> changes;
};

// Every operation that changes the weights or the wiring scores the scenarios
// again, so the list never says "Learned" for a case the network gets wrong.
TEST_F(SessionTest, StatusesFollowTheNetworkAfterEveryStructuralChange) {
    struct Case {
        const char* name;
        std::function<void(CSession&, CProject&)> run;
    };
    const std::vector<Case> cases = {
        {"add processor", [](CSession& s, CProject&) { EXPECT_TRUE(s.AddProcessor()); }},
        {"less processors", [](CSession& s, CProject&) { s.RemoveProcessor(); }},
        {"processor bias", [](CSession& s, CProject&) { s.AddBiasToKind(kProcessor); }},
        {"remove biases", [](CSession& s, CProject&) { s.RemoveBiases(); }},
        {"erase knowledge", [](CSession& s, CProject&) { s.EraseKnowledge(); }},
        {"weight", [](CSession& s, CProject& p) { s.SetWeight(p.Model()->m_connections.front().get(), -40.0); }},
        {"processor dropped", [](CSession& s, CProject&) { s.DropReceptor(kTargetPaletteProcessor, {300, 200}, {316, 216}); }},
        {"retargeted", [](CSession& s, CProject& p) {
             p.Scenarios()->Select(p.Scenarios()->Scenarios().front().get());
             s.RetargetSelection(p.Model()->Actions().back()->m_ID);
         }},
    };
    SeedRandom(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(session, project);
        const std::vector<bool> shown = Shown(project);
        EXPECT_EQ(shown, Decided(project));
        std::int32_t learned = 0;
        for (bool b : shown) learned += b;
        EXPECT_EQ(session.Figures().learned, learned);
    }
    // Fresh weights undo what was learned: the statuses must have moved at least once.
    EXPECT_LT(session.Figures().learned, 12);
}

TEST_F(SessionTest, RescoringKeepsTheInputsTheUserSet) {
    CVariable* weight = project.m_inputs.m_items[1].get();
    weight->SetValue(weight->m_dMin + 0.25 * weight->m_dRange);
    const double set = weight->m_dValue;
    session.AddBiasToKind(kAction);
    EXPECT_EQ(weight->m_dValue, set);
}

TEST_F(SessionTest, NewInputIsStoredInEveryScenarioAtItsValue) {
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(session.ConfirmAddInput());
    EXPECT_EQ(prompt.asked.size(), 1u);
    InputSpec spec;
    spec.record = test::RangedRecord(0, 5, 2);
    spec.name = "Ripeness";
    CVariable* v = session.AddInput(spec);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_name, "Ripeness");
    for (const auto& s : project.Scenarios()->Scenarios()) {
        ASSERT_EQ(s->m_inputs.size(), 4u);
        EXPECT_EQ(s->m_inputs.back().variableID, v->m_ID);
        EXPECT_EQ(s->m_inputs.back().value, 2.0);
    }
    // One more input than outputs needs max(4, 5) + 1 processors.
    EXPECT_EQ(project.Model()->CountReceptors(kProcessor), 6);
    EXPECT_EQ(Shown(project), Decided(project));
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back() & kChangedElements);
    EXPECT_TRUE(changes.back() & kChangedScenarios);
}

TEST_F(SessionTest, DeletingAnswersNoKeepsEverything) {
    project.m_inputs.Select(project.m_inputs.m_items.front().get());
    prompt.answers = {Answer::No};
    EXPECT_FALSE(session.DeleteSelectedInputs());
    EXPECT_EQ(project.m_inputs.Count(), 3);
    prompt.answers = {Answer::Yes};
    EXPECT_TRUE(session.DeleteSelectedInputs());
    EXPECT_EQ(project.m_inputs.Count(), 2);
    EXPECT_EQ(Shown(project), Decided(project));
}

TEST_F(SessionTest, RefusedAttachmentsSayWhy) {
    CReceptorMgr& m = *project.Model();
    CReceptor* processor = m.Processors().front();
    CReceptor* sensor = m.Sensors().front();
    CReceptor* action = m.Actions().front();
    CVariable* input = project.m_inputs.m_items.front().get();
    COutput* output = project.m_outputs.m_items.front().get();
    EXPECT_FALSE(session.AttachInputTo(processor, input));
    EXPECT_FALSE(session.AttachInputTo(sensor, input));
    EXPECT_FALSE(session.AttachOutputTo(processor, output));
    EXPECT_FALSE(session.AttachOutputTo(action, output));
    const std::vector<std::string> expected = {msg::kInputsOnlyToSensors, msg::kSensorAlreadyAttached,
                                               msg::kOutputsOnlyToActions, msg::kActionAlreadyAttached};
    EXPECT_EQ(prompt.notices, expected);
}

TEST_F(SessionTest, BiasDroppedOntoAReceptorFeedsIt) {
    CReceptor* target = project.Model()->Processors().front();
    const KPoint centre{target->m_geo.body.left + target->m_iSize / 2, target->m_geo.body.top + target->m_iSize / 2};
    const std::size_t links = target->m_inputLinks.size();
    session.DropReceptor(kTargetPaletteBias, {centre.x - 16, centre.y - 16}, centre);
    ASSERT_EQ(target->m_inputLinks.size(), links + 1);
    EXPECT_EQ(target->m_inputLinks.back().connection->m_pSender->m_iKind, kBias);
    EXPECT_EQ(target->m_inputLinks.back().connection->Weight(), 1.0);
}

TEST_F(SessionTest, ClosingStopsTrainingAndEmptiesTheProject) {
    project.m_trainingSeed = 3;
    session.EraseKnowledge();
    ASSERT_EQ(session.StartStopTraining(), 1);
    session.CloseProject();
    EXPECT_FALSE(session.Runner().IsRunning());
    EXPECT_FALSE(project.m_bOpen);
    EXPECT_TRUE(changes.back() & kChangedProject);
    // The panels show nothing of the closed project.
    const PanelFigures f = session.Figures();
    EXPECT_EQ(project.m_name, "");
    EXPECT_EQ(f.elapsedText, "00:00");
    EXPECT_EQ(f.cycles, 0);
    EXPECT_EQ(f.simulationTicks, 0);
}

// "Sim Tick" counts simulation steps only, from 0 in every new project.
TEST_F(SessionTest, SimulationTicksAreNotTrainingCycles) {
    EXPECT_EQ(session.Figures().simulationTicks, 0);
    session.SimulationStep();
    session.SimulationStep();
    EXPECT_EQ(session.Figures().simulationTicks, 2);
    project.m_trainingSeed = 3;
    session.EraseKnowledge();
    ASSERT_EQ(session.StartStopTraining(), 1);
    session.Runner().WaitForEnd(std::chrono::milliseconds(200));
    session.Runner().Stop();
    session.EndTraining();
    EXPECT_GT(session.Figures().cycles, 0);
    EXPECT_EQ(session.Figures().simulationTicks, 2);
    // The highlighted output is the network's decision for the inputs on show.
    CReceptorMgr& m = *project.Model();
    m.Evaluate();
    const CReceptor* w = m.SelectWinner();
    ASSERT_TRUE(w && w->m_pOutput);
    ASSERT_EQ(project.m_outputs.m_selection.size(), 1u);
    EXPECT_EQ(project.m_outputs.m_selection[0].output, w->m_pOutput);
    session.SimulationReset();
    EXPECT_EQ(session.Figures().simulationTicks, 1);
    session.NewProject();
    EXPECT_EQ(session.Figures().simulationTicks, 0);
    EXPECT_EQ(session.Figures().cycles, 0);
}

// Undo gives back the project as it was before the edit, byte for byte, and
// Redo the edit; a training run starts the history afresh.
TEST_F(SessionTest, UndoAndRedoOfEdits) {
    EXPECT_EQ(session.UndoName(), "");
    EXPECT_FALSE(session.Undo());
    const auto before = session.Image();
    const std::size_t processors = project.Model()->Processors().size();
    ASSERT_TRUE(session.AddProcessor());
    const auto after = session.Image();
    EXPECT_EQ(session.UndoName(), "Add Processor");
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(session.Image(), before);
    EXPECT_EQ(project.Model()->Processors().size(), processors);
    EXPECT_EQ(Shown(project), Decided(project));  // the statuses are the restored network's
    EXPECT_EQ(project.Scenarios()->m_iLearnedCount, 12);
    EXPECT_EQ(session.RedoName(), "Add Processor");
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(session.Image(), after);

    session.EraseKnowledge();
    prompt.answers = {Answer::Yes};
    ASSERT_TRUE(session.DeleteAllScenarios());
    EXPECT_EQ(project.Scenarios()->Count(), 0);
    EXPECT_EQ(session.UndoName(), "Delete All Scenarios");
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(project.Scenarios()->Count(), 12);
    EXPECT_EQ(session.UndoName(), "Erase Knowledge");
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(session.Image(), after);
    EXPECT_EQ(project.m_name, "fruit_sorting.ksm");  // the project keeps its name

    project.m_trainingSeed = 3;
    ASSERT_TRUE(session.AddProcessor());
    ASSERT_EQ(session.StartStopTraining(), 1);
    EXPECT_EQ(session.UndoName(), "");
    session.Runner().Stop();
    session.EndTraining();
    EXPECT_FALSE(session.Undo());
}

// An edit that is refused, or that would change nothing, leaves the project,
// the history and the saved state as they were.
TEST_F(SessionTest, RefusedAndNoOpEditsLeaveNoUndoStep) {
    struct Case {
        const char* name;
        std::function<void(CSession&, CProject&)> run;
    };
    const std::vector<Case> cases = {
        {"sensor to sensor", [](CSession& s, CProject& p) {
             s.Connect(p.Model()->Sensors()[0], p.Model()->Sensors()[1]);
         }},
        {"input onto a processor", [](CSession& s, CProject& p) {
             s.AttachInputTo(p.Model()->Processors().front(), p.m_inputs.m_items.front().get());
         }},
        {"output onto an attached action", [](CSession& s, CProject& p) {
             s.AttachOutputTo(p.Model()->Actions().front(), p.m_outputs.m_items.back().get());
         }},
        {"unknown palette type", [](CSession& s, CProject&) { s.DropReceptor(0, {300, 200}, {316, 216}); }},
        {"delete inputs, none selected", [](CSession& s, CProject&) { s.DeleteSelectedInputs(); }},
        {"delete outputs, none selected", [](CSession& s, CProject&) { s.DeleteSelectedOutputs(); }},
        {"delete scenarios, none selected", [](CSession& s, CProject&) { s.DeleteSelectedScenarios(); }},
        {"retarget, none selected", [](CSession& s, CProject& p) {
             s.RetargetSelection(p.Model()->Actions().back()->m_ID);
         }},
        {"remove biases, none there", [](CSession& s, CProject&) { s.RemoveBiases(); }},
        {"weight as it is", [](CSession& s, CProject& p) {
             CConnection* c = p.Model()->m_connections.front().get();
             s.SetWeight(c, c->Weight());
         }},
        {"output as it is", [](CSession& s, CProject& p) {
             COutput* o = p.m_outputs.m_items.front().get();
             s.EditOutput(o, o->m_name, o->m_colour);
         }},
        {"stored value as it is", [](CSession& s, CProject& p) {
             CScenario* sc = p.Scenarios()->Scenarios().front().get();
             s.StoreValue(sc, 0, sc->m_inputs.front().value);
         }},
    };
    ASSERT_TRUE(session.AddProcessor());  // a step to stay on top
    session.MarkSaved();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = session.Image();
        c.run(session, project);
        EXPECT_EQ(session.UndoName(), "Add Processor");
        EXPECT_EQ(session.Image(), image);
        EXPECT_FALSE(session.Modified());
    }
    // Processor Bias on a project without inputs adds nothing.
    session.NewProject();
    session.AddBiasToKind(kProcessor);
    EXPECT_EQ(session.UndoName(), "");
}

// Unsaved changes are counted, not compared: an edit makes them, Undo back to
// the saved state takes them away, Redo makes them again.
TEST_F(SessionTest, ModifiedFollowsEditsUndoAndRedo) {
    // What the window's title is told last must be the state it ends in.
    bool told = false;
    session.onModified = [&] { told = session.Modified(); };
    session.MarkSaved();
    EXPECT_FALSE(session.Modified());
    ASSERT_TRUE(session.AddProcessor());
    EXPECT_TRUE(session.Modified());
    EXPECT_TRUE(told);
    ASSERT_TRUE(session.Undo());
    EXPECT_FALSE(session.Modified());
    EXPECT_FALSE(told);
    ASSERT_TRUE(session.Redo());
    EXPECT_TRUE(session.Modified());
    session.MarkSaved();
    ASSERT_TRUE(session.Undo());
    EXPECT_TRUE(session.Modified());
    session.MarkNeverSaved();
    ASSERT_TRUE(session.Redo());
    EXPECT_TRUE(session.Modified());
}

// A run owns the network and the scenarios until it has ended: every edit is
// refused and said, whichever operation asks, and the run may still erase.
TEST_F(SessionTest, EditsWaitForTheRunToEnd) {
    project.m_trainingSeed = 3;
    session.EraseKnowledge();
    ASSERT_EQ(session.StartStopTraining(), 1);
    ASSERT_TRUE(session.Training());  // until EndTraining, also once the thread has finished
    session.Locked([&] {
        project.m_inputs.Select(project.m_inputs.m_items.front().get());
        project.Scenarios()->SelectAll();
    });
    const std::size_t notices = prompt.notices.size();
    const std::vector<std::function<void()>> edits = {
        [&] { session.AddProcessor(); },
        [&] { session.RemoveProcessor(); },
        [&] { session.AddBiasToKind(kAction); },
        [&] { session.DeleteSelectedInputs(); },
        [&] { session.DeleteSelectedOutputs(); },
        [&] { session.DeleteSelectedScenarios(); },
        [&] { session.DeleteScenarioSelection(); },
        [&] { session.DeleteAllScenarios(); },
        [&] { session.DropReceptor(kTargetPaletteProcessor, {300, 200}, {316, 216}); },
        [&] { session.SetWeight(project.Model()->m_connections.front().get(), 3.0); },
        [&] { EXPECT_EQ(session.CreateScenario(nullptr), nullptr); },
    };
    const std::size_t receptors = project.Model()->m_receptors.size(), connections = project.Model()->m_connections.size();
    const int scenarios = project.Scenarios()->Count();
    for (const auto& edit : edits) edit();
    session.EraseKnowledge();  // allowed during a run
    session.EndTraining();
    EXPECT_FALSE(session.Training());
    EXPECT_EQ(prompt.notices.size(), notices + edits.size());
    EXPECT_EQ(prompt.notices.back(), msg::kStopTrainingFirst);
    EXPECT_TRUE(prompt.asked.empty());  // refused before any question
    EXPECT_EQ(project.m_inputs.Count(), 3);
    EXPECT_EQ(project.Model()->m_receptors.size(), receptors);
    EXPECT_EQ(project.Model()->m_connections.size(), connections);
    EXPECT_EQ(project.Scenarios()->Count(), scenarios);
    EXPECT_TRUE(session.AddProcessor());
}

// What the last run reached describes the network it ran on: an edit of the
// network or the scenarios forgets it, a new name for an output does not.
TEST_F(SessionTest, EditsOfTheNetworkForgetTheLastRun) {
    project.m_trainingSeed = 3;
    session.EraseKnowledge();
    ASSERT_EQ(session.StartStopTraining(), 1);
    session.Runner().WaitForEnd(std::chrono::milliseconds(2000));
    session.EndTraining();
    ASSERT_TRUE(session.LastRun().valid);
    COutput* o = project.m_outputs.m_items.front().get();
    session.EditOutput(o, "Renamed", o->m_colour);
    EXPECT_TRUE(session.LastRun().valid);
    ASSERT_TRUE(session.AddProcessor());
    EXPECT_FALSE(session.LastRun().valid);
    project.m_elapsedText = "00:36";
    session.EraseKnowledge();  // and no learning time stands behind fresh weights
    EXPECT_EQ(project.m_elapsedText, "00:00");
}

// Undo keeps what an edit changed: twenty structure edits on a project with
// many scenarios hold its scenarios once, not twenty times.
TEST_F(SessionTest, UndoStepsShareTheScenariosTheyDidNotChange) {
    CScenarioMgr& sm = *project.Scenarios();
    SeedRandom(4);
    for (int i = 0; i < 3000; ++i) sm.CreateScenario(project.Model()->Actions().front());
    sm.SortScenarios(0, kSortAscending);  // as a load leaves them
    const std::size_t image = session.Image().size();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(session.AddProcessor());
        session.RemoveProcessor();
    }
    EXPECT_EQ(session.UndoName(), "Less Processors");
    EXPECT_LT(session.UndoBytes(), image + image / 2);
    // A stored value changed in one scenario: one more chunk of scenarios, not all of them again.
    const std::size_t held = session.UndoBytes();
    CScenario* last = sm.Scenarios().back().get();
    session.StoreValue(last, 0, last->m_inputs.front().value + 1.0);
    EXPECT_EQ(session.UndoName(), "Change Stored Value");
    EXPECT_LT(session.UndoBytes(), held + image / 4);
    // And they still give back the project as it was.
    const auto now = session.Image();
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(session.Undo());
    ASSERT_TRUE(session.Redo());
    ASSERT_TRUE(session.Redo());
    EXPECT_EQ(session.Image(), now);
}

// The held-out part is marked as the next run will mark it whenever the
// project or the share changes, and a share of 0 clears every mark.
TEST(SessionHeldOut, MarksFollowTheShareAcrossReopenAndUndo) {
    MemorySettingsStore store;
    test::RecordingPrompt prompt;
    CProject project(&store);
    CSession session(project, prompt, &store);
    ASSERT_TRUE(session.Open(KESTRINE_EXAMPLES "/fruit_sorting.ksm").ok);
    auto marks = [&] {
        std::vector<bool> out;
        for (const auto& s : project.Scenarios()->Scenarios()) out.push_back(s->m_bHeldOut);
        return out;
    };
    const std::vector<bool> none(12, false);
    EXPECT_EQ(marks(), none);
    session.SetWatch({25, 3, 0, 0});
    const std::vector<bool> held = marks();
    EXPECT_NE(held, none);
    // Neither the marks nor the method are saved: the project is not "modified" by them.
    session.MarkSaved();  // as the window does once a file is open
    session.SetTrainingMethod(TrainingMethod::Rprop);
    session.SetWatch({0, 3, 0, 0});
    session.SetWatch({25, 3, 0, 0});
    EXPECT_EQ(marks(), held);
    EXPECT_FALSE(session.Modified());
    ASSERT_TRUE(session.AddProcessor());
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(marks(), held);
    ASSERT_TRUE(session.Open(KESTRINE_EXAMPLES "/fruit_sorting.ksm").ok);
    EXPECT_EQ(marks(), held);
    session.SetWatch({0, 3, 0, 0});
    EXPECT_EQ(marks(), none);
}

// One set of training parameters: with no project the stored defaults, with
// one its network's values and the watch's patience; giving them back changes
// nothing, and a fold without a patience of its own still ends.
TEST(SessionParameters, OneSetReadAndAppliedTheSameWay) {
    MemorySettingsStore store;
    store.WriteInt(kSettingsSection, kKeyLearnRate, 300);
    store.WriteInt(kSettingsSection, kKeyResetMax, 700);
    store.WriteInt(kSettingsSection, kKeyPatience, 40);
    test::RecordingPrompt prompt;
    CProject project(&store);
    CSession session(project, prompt, &store);
    const TrainingParameters none = session.Parameters();
    EXPECT_EQ(none.learnRate, static_cast<double>(0.3f));
    EXPECT_EQ(none.resetLimit, 700);
    EXPECT_EQ(none.momentum, TrainingDefaults{}.momentum);  // not a value of its own
    EXPECT_EQ(none.patience, 40);
    ASSERT_TRUE(session.Open(KESTRINE_EXAMPLES "/fruit_sorting.ksm").ok);
    session.SpinTrainingValue(TrainingValue::ResetLimit, SpinArrow::Up);
    const TrainingParameters t = session.Parameters();
    EXPECT_EQ(t.resetLimit, project.Model()->m_iResetLimit);
    EXPECT_EQ(t.learnRate, project.Model()->m_dLearnRate);
    EXPECT_EQ(t.batchSize, project.Scenarios()->m_iBatchSize);
    EXPECT_EQ(t.patience, 40);
    const auto image = session.Image();
    ApplyParameters(project, t);
    EXPECT_EQ(session.Image(), image);
    EXPECT_EQ(FoldPatience(0), kFoldPatience);
    EXPECT_EQ(FoldPatience(20), 20);

    // The Train page's weight decay and class weights are kept as set and
    // reach the run, and the parameters a fold is trained with.
    TrainingWatch w = session.Watch();
    w.weightDecay = 1.25;
    w.classWeights = ClassWeights::Balanced;
    session.SetWatch(w);
    EXPECT_EQ(session.Watch().weightDecay, 1.25);
    EXPECT_EQ(session.Parameters().classWeights, ClassWeights::Balanced);
    EXPECT_EQ(session.Parameters().weightDecay, 1.25);
    session.SetTrainingMethod(TrainingMethod::Rprop);
    ASSERT_EQ(session.StartStopTraining(), 1);
    session.EndTraining();
    EXPECT_EQ(project.m_weightDecay, 1.25);
    EXPECT_EQ(project.m_classWeights, ClassWeights::Balanced);
}

}  // namespace
}  // namespace ks
