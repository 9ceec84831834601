/*
 * Turns user commands on the project (inputs, outputs, receptors, connections, training settings,
 * scenarios, view options) into project changes, nearly all made inside the runner's lock so a run
 * never sees a half-made edit. Most commands go through Edit, which refuses when no project is
 * open or a run is active, captures an undo step before applying, and keeps that step only when
 * the change reports nonzero change flags. Changed marks the project modified and hands those flag
 * bits to the onChanged callback, so listeners refresh only what the bits name. Adding a scenario
 * spans two calls: CreateScenario pushes the "Add Scenario" step and remembers the scenario in
 * m_adding, then EditScenarios applies inside that step, or DeleteScenario drops the step when the
 * scenario is not kept. Commands that only show, tune or simulate take the lock directly and leave
 * no undo step.
 */
#include "session/session.h"

#include <algorithm>

#include "model/numeric.h"
#include "model/prompt.h"
#include "model/settings_store.h"
#include "model/text.h"
#include "session/session_messages.h"
#include "training/endpoints.h"
#include "training/run_support.h"
#include "training/simulation.h"
#include "training/winner_skip.h"

namespace ks {

namespace {

// New elements are attached with the automatic-attachment switch set for the call only.
template <class F>
void WithAutoAssembly(CProject& project, F attach) {
    // The previous switch value is put back afterwards, so a user who turned automatic attachment
    // off finds it still off.
    const bool saved = project.m_bAutoAssembly;
    project.m_bAutoAssembly = true;
    attach();
    project.m_bAutoAssembly = saved;
}

// Clearing first makes the spec's items replace the variable's items rather than add to them; each
// item keeps the spec's index and value code.
void GiveItems(CVariable* v, const InputSpec& spec) {
    v->ClearItems();
    for (const VARIABLE_ITEM& it : spec.items) v->AddItem(it.text, it.valueCode, it.index, it.colourCoding, it.colour);
}

}  // namespace

// The runner works on the same project the session edits; settings may be null, which
// SetTrainingMethod and StoreTrainingDefaults receive as is.
CSession::CSession(CProject& project, IPrompt& prompt, ISettingsStore* settings)
    : m_project(project), m_prompt(&prompt), m_settings(settings), m_runner(project) {}

// Any run still going is stopped before the session goes away.
CSession::~CSession() { m_runner.Stop(); }

// Marks the project modified, then passes the change bits (kChangedNetwork, kChangedScenarios and
// the like) to onChanged when a listener is set.
void CSession::Changed(unsigned changes) {
    MarkChanged();
    if (onChanged) onChanged(changes);
}

// Returns true, after telling the user, when a run is active; callers then return without touching
// the project.
bool CSession::RefusedDuringRun() {
    if (!m_runner.RunActive()) return false;
    m_prompt->Notify(msg::kStopTrainingFirst);
    return true;
}

// apply returns the change bits it made, 0 meaning nothing changed. The undo step is captured
// before apply, so it holds the state to go back to. keepsLastRun true keeps m_lastRun for edits
// that leave network and scenarios as the run saw them. Returns true only when apply reported a
// change.
bool CSession::Edit(const char* name, const std::function<unsigned()>& apply, bool keepsLastRun) {
    if (!m_project.m_bOpen || RefusedDuringRun()) return false;
    UndoStep before = Capture(name);
    const unsigned changes = m_runner.Locked([&] {
        const unsigned made = apply();
        // New or removed scenarios move the held-out part as the next run will.
        if (made & kChangedScenarios) MarkHeldOutPart();
        return made;
    });
    // Nothing changed: the captured step is dropped, so undo never lands on a step that does
    // nothing.
    if (changes == 0) return false;
    m_history.Push(std::move(before));
    // What the last run reached describes the network and scenarios it ran on, not these.
    if (!keepsLastRun) m_lastRun = RunSummary{};
    Changed(changes);
    return true;
}

// The pass findings are forgotten in every case; scenarios are rescored only when a scenario
// manager exists and it is not training.
void CSession::Rescore() {
    ForgetPassFindings(m_project.m_training);
    CScenarioMgr* sm = m_project.Scenarios();
    if (!sm || sm->m_bTrainingInProgress) return;
    m_project.ScoreScenariosKeepingInputs();
}

// Does nothing when no layoutBars callback is set.
void CSession::LayoutBars() {
    if (layoutBars) layoutBars();
}

// ------------------------------------------------------------ inputs and outputs

bool CSession::ConfirmAddInput() {
    // With no scenarios no question is asked; with, say, 5 scenarios the user is asked with that
    // count, and only Yes confirms (No and Cancel both refuse).
    const int scenarios = m_project.ScenarioCount();
    return scenarios == 0 || m_prompt->Ask(Format(msg::kAddInputQuestion, scenarios), Buttons::YesNoCancel) == Answer::Yes;
}

// The input is added and the bars laid out before the sensor is attached, so the input's item
// already has its place. Descriptor items come after attaching, and SetValue after the items, so
// the current item is looked up in the new list. UpdateNetwork runs last so the network sees the
// finished input.
CVariable* CSession::AttachInput(const InputSpec& spec) {
    return m_runner.Locked([&] {
        CVariable* v = m_project.AddInput(spec.record, spec.name);
        LayoutBars();  // the new sensor is placed below the input's item
        WithAutoAssembly(m_project, [&] { m_project.AttachNewInput(v, {0, 0}); });
        v->m_colour = spec.colour;
        if (v->m_iType == kDescriptorList) {
            GiveItems(v, spec);
            v->SetValue(spec.currentIndex);
        }
        m_project.UpdateNetwork();
        return v;
    });
}

// Returns null when Edit refuses (no open project or a run active). All four change bits are
// reported, since bars, network and scenario table all gain a column or element.
CVariable* CSession::AddInput(const InputSpec& spec) {
    CVariable* v = nullptr;
    Edit("Add Input", [&] {
        v = AttachInput(spec);
        // Each existing scenario gets an entry for the new input holding its receptor, ID, range
        // and current value, so no scenario lacks a value for it.
        if (CScenarioMgr* sm = m_project.Scenarios())
            sm->AddInputValues({v->m_iAttachedReceptorID, 0, v->m_ID, v->m_dMin, v->m_dMax, v->m_dValue});
        m_project.EnsureProcessors();
        m_project.UpdateNetwork();
        if (m_project.Scenarios()) m_project.Scenarios()->EvaluateAll();
        return kChangedElements | kChangedLayout | kChangedNetwork | kChangedScenarios;
    });
    return v;
}

// oldCount is read before RestoreFromRecord, so it is the item count before this edit. The name is
// cut to 99 UTF-16 units, the same limit the descriptor texts keep.
void CSession::EditInput(CVariable* input, const InputSpec& spec) {
    Edit("Edit Input", [&] {
        const std::int32_t oldCount = input->ItemCount();
        input->RestoreFromRecord(spec.record);
        input->m_name = TruncateUtf16(spec.name, 99);
        input->m_colour = spec.colour;
        if (input->m_iType == kDescriptorList) {
            CScenarioMgr* sm = m_project.Scenarios();
            const auto newCount = static_cast<std::int32_t>(spec.items.size());
            // Only when the list shrinks and the model can train. Example: 4 items become 3;
            // oldCount - 1 is 3, so every scenario whose stored value for this input truncates to
            // 3 is selected and deleted.
            if (sm && newCount < oldCount && m_project.Model()->Trainable()) {
                // Scenarios holding the vanished last item go with it.
                sm->ClearSelection();
                for (const auto& s : sm->Scenarios())
                    for (const VARINFO& vi : s->m_inputs)
                        if (vi.variableID == input->m_ID && Trunc32(vi.value) == oldCount - 1) sm->Select(s.get());
                sm->DeleteSelected();
            }
            input->ClearItems();
            // The range follows the new item count: 3 items give 0..2.
            input->SetRange(0.0, newCount - 1);
            GiveItems(input, spec);
            input->SetValue(spec.currentIndex);
        } else {
            // Other types keep the restored value, but SetValue works out the current item and
            // value colour again for the restored type and range.
            input->SetValue(input->m_dValue);
        }
        m_project.UpdateNetwork();
        Rescore();
        return kChangedElements | kChangedNetwork | kChangedScenarios;
    });
}

// The raw pointer is taken before the move, because the output list owns the object once AddOutput
// has it. The bars are laid out before attaching, in the same order as AttachInput, and
// UpdateNetwork runs both after adding and after attaching.
COutput* CSession::AttachOutput(std::unique_ptr<COutput> output, COLORREF colour) {
    COutput* o = output.get();
    m_runner.Locked([&] {
        o->m_colour = colour;
        m_project.m_outputs.AddOutput(std::move(output));
        m_project.UpdateNetwork();
        LayoutBars();
        WithAutoAssembly(m_project, [&] { m_project.AttachNewOutput(o, {0, 0}); });
        m_project.UpdateNetwork();
    });
    return o;
}

COutput* CSession::AddOutput(std::unique_ptr<COutput> output, COLORREF colour) {
    COutput* o = nullptr;
    Edit("Add Output", [&] {
        o = AttachOutput(std::move(output), colour);
        // Layout changes when processors were added or this is the project's first output: a
        // project with no outputs gets Count() == 1 here and so kChangedLayout.
        const bool grew = m_project.EnsureProcessors() > 0 || m_project.m_outputs.Count() == 1;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedElements | kChangedNetwork | kChangedScenarios | (grew ? kChangedLayout : 0u);
    });
    return o;
}

// Unchanged name and colour return 0, so no undo step is pushed and the project is not marked
// modified.
void CSession::EditOutput(COutput* output, const std::string& name, COLORREF colour) {
    Edit("Edit Output", [&] {
        if (output->m_name == name && output->m_colour == colour) return 0u;
        output->m_name = name;
        output->m_colour = colour;
        return kChangedElements | kChangedScenarios;
    }, true);  // a name and a colour: what the run reached still holds
}

namespace {

// The question names what it is about: "Input: "a"" or "Outputs: "a", "b"".
std::string Naming(const char* kind, const std::vector<std::string>& names) {
    // Plural unless exactly one name: {"a"} gives Input: "a", while {"a","b"} gives Inputs: "a",
    // "b".
    std::string line = Format("\n\n%s%s:", kind, names.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < names.size(); ++i) {
        // At most ten names are listed: with 13 names the line ends after the tenth with " and 3
        // more".
        if (i == 10) return line + Format(" and %zu more", names.size() - i);
        line += (i ? ", \"" : " \"") + names[i] + "\"";
    }
    return line;
}

}  // namespace

// The question is asked only when there are scenarios and something is selected. Returns true once
// the question is answered Yes or is not needed, even when Edit then finds nothing to remove or
// refuses.
bool CSession::DeleteSelectedInputs() {
    if (RefusedDuringRun()) return false;
    const int scenarios = m_project.ScenarioCount();
    std::vector<std::string> names;
    for (const CVariable* v : m_project.m_inputs.m_selection) names.push_back(v->m_name);
    if (scenarios > 0 && !names.empty() &&
        m_prompt->Ask(Format(msg::kDeleteInputsQuestion, scenarios) + Naming("Input", names), Buttons::YesNo) != Answer::Yes)
        return false;
    Edit("Delete Inputs", [&] {
        if (m_project.RemoveSelectedInputs() == 0) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedElements | kChangedNetwork | kChangedScenarios;
    });
    return true;
}

// Unlike inputs, the count asked about is the number of scenarios targeting the selected outputs,
// and entries without an output add no name.
bool CSession::DeleteSelectedOutputs() {
    if (RefusedDuringRun()) return false;
    const int targeted = m_project.ScenariosForSelectedOutputs();
    std::vector<std::string> names;
    for (const OutputSelEntry& e : m_project.m_outputs.m_selection)
        if (e.output) names.push_back(e.output->m_name);
    if (targeted > 0 &&
        m_prompt->Ask(Format(msg::kDeleteOutputsQuestion, targeted) + Naming("Output", names), Buttons::YesNo) != Answer::Yes)
        return false;
    Edit("Delete Outputs", [&] {
        if (m_project.RemoveSelectedOutputs() == 0) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedElements | kChangedNetwork | kChangedScenarios;
    });
    return true;
}

// ------------------------------------------------------------------ the network

void CSession::EnsureProcessors() {
    m_runner.Locked([&] {
        m_project.EnsureProcessors();
        m_project.UpdateNetwork();
        Rescore();
    });
    Changed(kChangedNetwork | kChangedLayout | kChangedScenarios);
}

// Adding a processor draws fresh weights for the whole model, so the new processor starts on an
// equal footing; returns whether a step was made.
bool CSession::AddProcessor() {
    return Edit("Add Processor", [&] {
        if (m_project.AddProcessors(1) == 0) return 0u;
        if (m_project.Model()) {
            m_project.Model()->RandomizeAllWeights();
            m_project.UpdateNetwork();
            Rescore();  // fresh weights: what was learned is gone
        }
        return kChangedNetwork | kChangedLayout | kChangedScenarios;
    });
}

// RemoveLastProcessor returning 0 means nothing was removed, so no step is kept.
void CSession::RemoveProcessor() {
    Trace("1 deleteProcessor Called\n");
    Edit("Less Processors", [&] {
        if (m_project.RemoveLastProcessor() == 0) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedLayout | kChangedScenarios;
    });
}

// The undo step is named after the kind; ::ks:: picks the free function of the same name rather
// than this member.
void CSession::AddBiasToKind(std::int32_t kind) {
    Edit(kind == kProcessor ? "Processor Bias" : "Action Bias", [&] {
        if (!m_project.IsReady() || !::ks::AddBiasToKind(*m_project.Model(), kind)) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

// The model's selection is replaced by every bias receptor, so whatever the user had selected
// there is lost even when no bias exists.
void CSession::RemoveBiases() {
    Edit("Remove Bias", [&] {
        CReceptorMgr* m = m_project.Model();
        if (!m) return 0u;
        m->ClearSelection();
        m->SelectKind(kBias);
        if (m->DeleteSelectedReceptors() == 0) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

// The flag changes only with an open project, but Changed always runs, so the project is marked
// modified either way.
void CSession::SetModelView(bool on) {
    if (m_project.m_bOpen) m_runner.Locked([&] { m_project.m_bModelView = on; });
    Changed(kChangedNetwork | kChangedElements);
}

// The palette type picks the receptor kind; with automatic assembly on, the new receptor is wired
// to the layers next to it. An unknown palette type reports 0, so no step is kept; returns whether
// a step was made.
bool CSession::DropReceptor(std::int32_t paletteType, KPoint corner, KPoint at) {
    CReceptorMgr* model = m_project.Model();
    if (!model) return false;
    CReceptorMgr& m = *model;
    return Edit("Add Receptor", [&] {
        CReceptor* added = nullptr;
        switch (paletteType) {
        case kTargetPaletteSensor:
            added = m.AddReceptor(kSensor, -1, corner.x, corner.y);
            if (added && m_project.m_bAutoAssembly) m.ConnectToProcessors(added);
            break;
        case kTargetPaletteBias:
            // Dropped onto a receptor, the bias feeds it.
            if (CReceptor* under = m.ReceptorAt(at.x, at.y)) {
                // The bias goes at the drop point shifted by -48 and -64 rather than at corner,
                // and a connection of weight 1.0 links it to the receptor under the point.
                added = m.AddReceptor(kBias, -1, at.x - 48, at.y - 64);
                if (added) m.AddConnection(added, under, 0x0000FF, 1.0);
            } else {
                added = m.AddReceptor(kBias, -1, corner.x, corner.y);
            }
            break;
        case kTargetPaletteProcessor:
            added = m.AddReceptor(kProcessor, 2, corner.x, corner.y);
            if (added && m_project.m_bAutoAssembly) {
                m.ConnectSensorsTo(added);
                m.ConnectToActions(added);
            }
            break;
        case kTargetPaletteAction:
            added = m.AddReceptor(kAction, 2, corner.x, corner.y);
            if (added && m_project.m_bAutoAssembly) m.ConnectToProcessors(added);
            break;
        default: return 0u;
        }
        if (!added) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

// A move bypasses Edit: no undo step and no change bits are sent, only the modified mark.
void CSession::MoveReceptor(CReceptor* r, KPoint corner) {
    m_runner.Locked([&] { r->Place(corner.x, corner.y); });
    MarkChanged();  // the file keeps where receptors are
}

// Both checks come before Edit, so a refused drop shows its notice without leaving a step;
// AttachVariable failing also leaves none.
bool CSession::AttachInputTo(CReceptor* sensor, CVariable* input) {
    if (sensor->m_iKind != kSensor) {
        m_prompt->Notify(msg::kInputsOnlyToSensors);
        return false;
    }
    if (sensor->m_pVariable) {
        m_prompt->Notify(msg::kSensorAlreadyAttached);
        return false;
    }
    return Edit("Attach Input", [&] {
        if (!sensor->AttachVariable(input)) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

bool CSession::AttachOutputTo(CReceptor* action, COutput* output) {
    if (action->m_iKind != kAction) {
        m_prompt->Notify(msg::kOutputsOnlyToActions);
        return false;
    }
    if (action->m_pOutput) {
        m_prompt->Notify(msg::kActionAlreadyAttached);
        return false;
    }
    // The result of AttachOutput is not checked, so this step always reports network and scenario
    // changes.
    return Edit("Attach Output", [&] {
        action->AttachOutput(output);
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

// ConnectByDrag gets the prompt and reports false when no connection results, which leaves no
// step.
void CSession::Connect(CReceptor* from, CReceptor* to) {
    CReceptorMgr* m = m_project.Model();
    if (!m) return;
    Edit("Connect", [&] {
        if (!m->ConnectByDrag(from, to, *m_prompt)) return 0u;
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

void CSession::SetWeight(CConnection* c, double weight) {
    Edit("Set Weight", [&] {
        // Only an exactly equal weight counts as unchanged and leaves no step.
        if (c->Weight() == weight) return 0u;
        c->SetWeight(weight);
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

void CSession::DeleteConnection(CConnection* c) {
    // Every call reports a change and keeps an undo step.
    Edit("Delete Connection", [&] {
        m_project.Model()->DeleteConnection(c);
        m_project.UpdateNetwork();
        Rescore();
        return kChangedNetwork | kChangedScenarios;
    });
}

// Quietly does nothing without an open project or a model.
void CSession::EraseKnowledge() {
    if (!m_project.m_bOpen || !m_project.Model()) return;
    if (m_runner.RunActive()) {
        // The one edit a run allows: the run goes on from fresh weights, and
        // the history has started afresh with the run. What the last run
        // reached no longer describes the network (an edit forgets it too).
        m_lastRun = RunSummary{};
        m_runner.Locked([&] { m_project.Model()->RandomizeAllWeights(); });
        Changed(kChangedNetwork | kChangedScenarios);
        return;
    }
    // With no run, erasing is an ordinary undoable edit: weights are redrawn, scenarios
    // re-evaluated and the elapsed learning time set to zero.
    Edit("Erase Knowledge", [&] {
        m_project.Model()->RandomizeAllWeights();
        m_project.UpdateNetwork();
        if (m_project.Scenarios()) m_project.Scenarios()->EvaluateAll();
        m_project.m_elapsedText = FormatElapsed(0.0);  // no learning time stands behind these weights
        return kChangedNetwork | kChangedScenarios;
    });
}

// --------------------------------------------------------------------- training

void CSession::SetUseMomentum(bool on) {
    // The flag is set only when the project is ready, yet Changed always runs.
    if (m_project.IsReady()) m_runner.Locked([&] { m_project.Model()->m_bUseMomentum = on; });
    Changed(kChangedTraining);
}

void CSession::SetErrorCorrection(bool on) {
    if (m_project.IsReady()) m_runner.Locked([&] { m_project.Model()->m_bErrorCorrection = on; });
    Changed(kChangedTraining);
}

// The arrow's integer value is subtracted, so an arrow of -1 raises a value and one of 1 lowers
// it. Learn rate and momentum move by kSingleHundredth per step and need an open project with a
// model; batch size moves by 1 and reset limit by 10 per step and need a ready project. The learn
// rate goes through SetLearnRate from its single-precision value; momentum is written directly.
void CSession::SpinTrainingValue(TrainingValue which, SpinArrow arrow) {
    CProject& p = m_project;
    CReceptorMgr* m = p.Model();
    const int change = static_cast<int>(arrow);
    m_runner.Locked([&] {
        switch (which) {
        case TrainingValue::LearnRate:
            if (p.m_bOpen && m) m->SetLearnRate(ToSingle(m->m_dLearnRate) - change * kSingleHundredth);
            break;
        case TrainingValue::Momentum:
            if (p.m_bOpen && m) m->m_dMomentum = m->m_dMomentum - change * kSingleHundredth;
            break;
        case TrainingValue::BatchSize:
            if (p.IsReady()) p.Scenarios()->m_iBatchSize -= change;
            break;
        case TrainingValue::ResetLimit:
            if (p.IsReady()) m->m_iResetLimit -= change * 10;
            break;
        }
    });
    Changed(kChangedTraining);
}

void CSession::SetTrainingMethod(TrainingMethod method) {
    m_runner.Locked([&] { m_project.m_trainingMethod = method; });
    // Stored as 1 for Rprop and 0 for any other method; skipped when there is no settings store.
    if (m_settings) m_settings->WriteInt(kSettingsSection, kKeyTrainingMethod, method == TrainingMethod::Rprop ? 1 : 0);
    // Shown rather than Changed, so this call does not mark the project modified.
    Shown(kChangedTraining);
}

bool CSession::Training() { return m_runner.RunActive(); }

// Read under the lock, so a running training cannot change the figures halfway. Input and output
// counts are 0 with no open project; learned scenarios are counted only when ready, and that count
// is written back to the scenario manager as m_iLearnedCount.
PanelFigures CSession::Figures() {
    return m_runner.Locked([&] {
        PanelFigures f;
        const bool open = m_project.m_bOpen;
        f.inputs = open ? m_project.m_inputs.Count() : 0;
        f.outputs = open ? m_project.m_outputs.Count() : 0;
        f.scenarios = m_project.ScenarioCount();
        if (m_project.IsReady()) {
            for (const auto& s : m_project.Scenarios()->Scenarios())
                if (s->m_bLearned) ++f.learned;
            m_project.Scenarios()->m_iLearnedCount = f.learned;
        }
        f.cycles = m_project.m_iCycleCounter;
        f.simulationTicks = m_project.m_iSimulationTicks;
        f.elapsedText = m_project.m_elapsedText;
        return f;
    });
}

// ------------------------------------------------------- scenarios and simulation

CScenario* CSession::CreateScenario(CReceptor* action) {
    // The step is pushed only when a scenario was made, and m_adding is set even to null, so an
    // earlier unkept scenario is no longer treated as new.
    if (!m_project.IsReady() || RefusedDuringRun()) return nullptr;
    // No notice yet: the caller edits the scenario next, and keeps or deletes it.
    UndoStep before = Capture("Add Scenario");
    CScenario* s = m_runner.Locked([&] { return m_project.Scenarios()->CreateScenario(action); });
    if (s) {
        m_history.Push(std::move(before));
        MarkChanged();
    }
    m_adding = s;
    return s;
}

// Deleting the scenario just added drops its "Add Scenario" step, since that step only described
// adding it. Not an Edit: it is not refused during a run.
void CSession::DeleteScenario(CScenario* s) {
    if (s && s == m_adding) {  // the new scenario was not kept: nothing to undo
        m_history.DropNewest();
        m_adding = nullptr;
    }
    m_runner.Locked([&] { m_project.Scenarios()->DeleteScenario(s); });
    Changed(kChangedScenarios);
}

// selected is expected to hold the selection's size; with 1 its front entry is read.
void CSession::EditScenarios(CScenario* scenario, int selected, const std::string& name, std::int32_t targetID) {
    CScenarioMgr* sm = m_project.Scenarios();
    if (!sm) return;
    auto apply = [&] {
        // The name applies when one scenario is edited (the selection holds at most this one).
        if (selected == 0 || (selected == 1 && sm->m_selection.front().scenario == scenario)) scenario->m_name = name;
        // With an empty selection the edited scenario is selected, so SetTargetOfSelection reaches
        // it; the selection is cleared again at the end.
        if (sm->m_selection.empty()) sm->Select(scenario);
        sm->SetTargetOfSelection(targetID);
        sm->SortScenarios(-1, kSortReapply);
        sm->EvaluateAll();
        sm->ClearSelection();
        return kChangedScenarios | kChangedNetwork;
    };
    // m_adding is reset before apply runs, so a later DeleteScenario of this scenario keeps the
    // add step.
    if (scenario && scenario == m_adding) {
        // A scenario just made is edited within its own "Add Scenario" step.
        m_adding = nullptr;
        Changed(m_runner.Locked(apply));
        return;
    }
    Edit("Edit Scenario", apply);
}

// An empty selection reports 0, so no step is kept.
void CSession::RetargetSelection(std::int32_t targetID) {
    if (!m_project.IsReady()) return;
    Edit("Change Target", [&] {
        CScenarioMgr& sm = *m_project.Scenarios();
        if (sm.m_selection.empty()) return 0u;
        sm.SetTargetOfSelection(targetID);
        Rescore();
        return unsigned{kChangedScenarios};
    });
}

// Re-evaluates every scenario under the lock without an undo step.
void CSession::ScoreScenarios() {
    if (!m_project.Scenarios()) return;
    m_runner.Locked([&] { m_project.Scenarios()->EvaluateAll(); });
    Changed(kChangedScenarios | kChangedNetwork);
}

// The network is updated after the scenario is applied, so its values follow the scenario's.
void CSession::ApplyScenario(CScenario* s) {
    m_runner.Locked([&] {
        m_project.Scenarios()->ApplyScenario(s);
        m_project.UpdateNetwork();
    });
    Changed(kChangedNetwork | kChangedValues);
}

void CSession::StoreValue(CScenario* s, std::size_t k, double value) {
    Edit("Change Stored Value", [&] {
        // An index past the scenario's inputs or an unchanged value reports 0, so no step is kept;
        // only the edited scenario is re-evaluated.
        if (k >= s->m_inputs.size() || s->m_inputs.Value(k) == value) return 0u;
        s->m_inputs.SetValue(k, value);
        m_project.Scenarios()->EvaluateScenario(s);
        EvaluateAndSelectWinner(m_project);
        return kChangedNetwork | kChangedValues;
    });
}

// Asks with the selection's size; only Yes goes on, and the result is true once confirmed, whether
// or not anything was deleted.
bool CSession::DeleteScenarioSelection() {
    CScenarioMgr* sm = m_project.Scenarios();
    if (!sm || sm->m_selection.empty() || RefusedDuringRun()) return false;
    const int count = static_cast<int>(sm->m_selection.size());
    if (m_prompt->Ask(Format(msg::kScenariosSelectedForDeletion, count), Buttons::YesNoCancel) != Answer::Yes)
        return false;
    Edit("Delete Scenarios", [&] {
        const std::int32_t deleted = sm->DeleteSelected();
        sm->ClearSelection();
        return deleted > 0 ? kChangedScenarios | kChangedNetwork : 0u;
    });
    return true;
}

// n stays 0 when the model is missing, Edit refuses or nothing was made; otherwise it is the
// number of scenarios created.
std::int64_t CSession::CreateEndpointScenarios() {
    if (!m_project.Model()) return 0;
    std::int64_t n = 0;
    Edit("Create Scenarios", [&] {
        n = ::ks::CreateEndpointScenarios(m_project, *m_prompt);
        if (n == 0) return 0u;
        m_project.Scenarios()->EvaluateAll();
        m_project.Scenarios()->ScoreAll();
        return kChangedScenarios | kChangedElements | kChangedNetwork;
    });
    return n;
}

// Unlike DeleteScenarioSelection this asks nothing and reports only the scenario bit.
void CSession::DeleteSelectedScenarios() {
    Edit("Delete Scenarios", [&] {
        CScenarioMgr* sm = m_project.Scenarios();
        if (!m_project.Model() || !sm) return 0u;
        const std::int32_t deleted = sm->DeleteSelected();
        sm->ClearSelection();
        return deleted > 0 ? unsigned{kChangedScenarios} : 0u;
    });
}

// The question is asked even with a count of 0, which is what a project that is not ready shows.
bool CSession::DeleteAllScenarios() {
    if (RefusedDuringRun()) return false;
    const int n = m_project.IsReady() ? m_project.Scenarios()->Count() : 0;
    if (m_prompt->Ask(Format(msg::kDeleteAllScenarios, n), Buttons::YesNo) != Answer::Yes) return false;
    Edit("Delete All Scenarios", [&] {
        CScenarioMgr* sm = m_project.Scenarios();
        if (!sm || !m_project.Model()) return 0u;
        sm->SelectAll();
        const std::int32_t deleted = sm->DeleteSelected();
        sm->ClearSelection();
        return deleted > 0 ? unsigned{kChangedScenarios} : 0u;
    });
    return true;
}

// A simulation step leaves no undo step; it only marks the project modified and refreshes network
// and values.
void CSession::SimulationStep() {
    m_runner.Locked([&] { ::ks::SimulationStep(m_project); });
    Changed(kChangedNetwork | kChangedValues);
}

void CSession::SimulationReset() {
    m_runner.Locked([&] { ::ks::SimulationReset(m_project); });
    Changed(kChangedNetwork | kChangedValues);
}

// Typing an input value is not undoable: the value is set and the winner chosen again under the
// lock.
void CSession::SetInputValue(CVariable* input, double value) {
    m_runner.Locked([&] {
        input->SetValue(value);
        EvaluateAndSelectWinner(m_project);
    });
    Changed(kChangedNetwork | kChangedValues);
}

// Updates the network under the lock and reports network and values, without an undo step.
void CSession::UpdateNetwork() {
    m_runner.Locked([&] { m_project.UpdateNetwork(); });
    Changed(kChangedNetwork | kChangedValues);
}

// ---------------------------------------------------------------------- options

void CSession::ApplyOptions(const ViewOptions& o) {
    m_runner.Locked([&] {
        CProject& p = m_project;
        p.m_bShowConnections = o.showConnections;
        p.m_bShowValues = o.showValues;
        p.m_bShowWeights = o.showWeights;
        p.m_bShowNames = o.showNames;
        if (p.m_bOpen) {
            if (CReceptorMgr* model = p.Model()) model->m_bSmoothLines = o.smoothLines;
            p.m_bModelView = o.modelView;
        }
        p.m_bUpdateTableWhileLearning = o.updateTableWhileLearning;
        StoreTrainingDefaults(p, m_settings, o.defaults.learnRate, o.defaults.momentum, o.defaults.batchSize,
                              o.defaults.resetLimit);
        // The three option colours map in order to background, lines and text, and go to the model
        // as well when one exists.
        const int slot[3] = {kSlotBackground, kSlotLines, kSlotText};
        for (std::size_t i = 0; i < 3; ++i) {
            p.m_colours[static_cast<std::size_t>(slot[i])] = o.colours[i];
            if (p.Model()) p.Model()->SetColour(slot[i], o.colours[i]);
        }
    });
    Changed(kChangedNetwork | kChangedElements | kChangedTraining);
}

}  // namespace ks
