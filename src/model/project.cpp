/*
 * Holds the open project and its life cycle. NewProject and NewImportedProject reset the counters
 * and view settings, build a trainable model with its scenario manager, and pass both to Adopt,
 * which links them to each other and to the training state; training defaults are applied after
 * that. ClearProject cuts these links before freeing either object. Most other methods return
 * early unless the model (and often the scenarios) exist. ScenarioInputs lays a scenario's stored
 * values out in the project's input order.
 */
#include "model/project.h"

#include <algorithm>
#include <vector>

#include "model/messages.h"

namespace ks {

namespace {
// The identifier given to every scenario manager the project creates.
constexpr std::int32_t kScenarioMgrID = 10;
}

CProject::CProject(ISettingsStore* settings) {
    SetDefaultColours();
    ReadTrainingDefaults(*this, settings);
}

CProject::~CProject() { ClearProject(); }

void CProject::SetDefaultColours() {
    m_colours = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0x000000};
    // Before any model exists, only the project's own copy of the colours changes.
    if (m_pModel) m_pModel->m_colours = m_colours;
}

void CProject::ResetTrainingState() {
    // The state is rebuilt from scratch and then pointed at the pair the project holds now; Adopt
    // calls this after every swap, so training never keeps the previous pair.
    m_training = TrainingState{};
    m_training.model = m_pModel.get();
    m_training.scenarios = m_pScenarios.get();
}

void CProject::Adopt(std::unique_ptr<CReceptorMgr> model, std::unique_ptr<CScenarioMgr> scenarios) {
    m_pModel = std::move(model);
    m_pScenarios = std::move(scenarios);
    if (m_pModel) m_pModel->m_pScenarioMgr = m_pScenarios.get();
    if (m_pScenarios) {
        m_pScenarios->m_pModel = m_pModel.get();
        // The callback captures this, which is why ClearProject removes it before the manager is
        // freed; without it, the cursor would be left pointing at a deleted scenario.
        m_pScenarios->m_onScenarioDeleted = [this](const CScenario* s) {
            if (m_training.cursor == s) m_training.cursor = nullptr;
        };
    }
    ResetTrainingState();
}

void CProject::TakeLoaded(CProject& loaded) {
    m_bModelView = loaded.m_bModelView;
    m_inputs = std::move(loaded.m_inputs);
    m_outputs = std::move(loaded.m_outputs);
    Adopt(std::move(loaded.m_pModel), std::move(loaded.m_pScenarios));
    // The loaded project's state still points at the pair that was just taken, so it is emptied,
    // and clearing its open flag leaves it marked as closed.
    loaded.m_training = TrainingState{};
    m_bOpen = loaded.m_bOpen;
    loaded.m_bOpen = false;
}

void CProject::ApplyTrainingDefaults() {
    TrainingParameters t = ReadParameters(*this);
    t.Take(m_defaults);
    ApplyParameters(*this, t);
}

int CProject::NewProject(std::int32_t type) {
    m_elapsedText = "00:00";
    m_iCycleCounter = 0;  // a new project has run nothing yet
    m_iSimulationTicks = 0;
    m_iProjectType = type;
    m_bOpen = true;
    m_iConnectionCount = 0;
    m_iReceptorCount = 0;
    m_bShowConnections = true;
    m_bViewCollapsed = false;
    m_viewOffset = {0, 0};
    // Only a new project builds a network, with one processor; a loaded project gets only default
    // colours and returns 4, and any other type is returned unchanged after the resets above.
    if (type == kProjectNew) {
        auto model = std::make_unique<CReceptorMgr>();
        SetDefaultColours();
        model->m_colours = m_colours;
        model->m_bAccumulateChanges = false;
        m_outputs.m_selection.clear();
        // A name given earlier is kept.
        if (m_name.empty()) m_name = msg::kNewTrainableModel;
        model->m_iModelType = CReceptorMgr::kTrainable;
        model->m_name = m_name;
        auto scenarios = std::make_unique<CScenarioMgr>(kScenarioMgrID, model.get());
        // After this the local pointer has been moved from, so the steps below reach the model
        // through the project.
        Adopt(std::move(model), std::move(scenarios));
        AddProcessors(1);
        m_bModelView = true;
        ApplyTrainingDefaults();
        return 1;
    }
    if (type == kProjectLoaded) {
        SetDefaultColours();
        return kProjectLoaded;
    }
    return type;
}

int CProject::NewImportedProject(const std::string& name, const std::function<void(CProject&)>& import) {
    m_elapsedText = "00:00";
    m_iCycleCounter = 0;
    m_iSimulationTicks = 0;
    m_iProjectType = kProjectImported;
    m_bOpen = true;
    m_iConnectionCount = 0;
    m_iReceptorCount = 0;
    m_bShowConnections = true;
    m_bViewCollapsed = false;
    m_viewOffset = {0, 0};
    auto model = std::make_unique<CReceptorMgr>();
    SetDefaultColours();
    model->m_colours = m_colours;
    model->m_iModelType = CReceptorMgr::kTrainable;
    m_outputs.m_selection.clear();
    m_name = name;
    model->m_name = name;
    model->m_bAccumulateChanges = false;
    auto scenarios = std::make_unique<CScenarioMgr>(kScenarioMgrID, model.get());
    Adopt(std::move(model), std::move(scenarios));
    // The import runs after Adopt, so it finds the model and manager in place; the defaults are
    // applied after it. An empty function is skipped.
    if (import) import(*this);
    ApplyTrainingDefaults();
    return kProjectImported;
}

void CProject::ClearProject() {
    // Each link is cut before the objects are freed: the manager loses its callback into this
    // project, and the model loses its pointer to the manager.
    if (m_pScenarios) {
        m_pScenarios->Clear();
        m_pScenarios->m_onScenarioDeleted = nullptr;
    }
    if (m_pModel) {
        m_pModel->m_pScenarioMgr = nullptr;
        m_pModel->DeleteAll();
    }
    m_pScenarios.reset();
    m_pModel.reset();
    m_training.cursor = nullptr;
    m_inputs.Clear();
    m_outputs.Clear();
    m_training = TrainingState{};
    // The resilient back-propagation state belongs to the network being closed.
    m_rprop.reset();
    m_bOpen = false;
    m_iConnectionCount = 0;
    m_iReceptorCount = 0;
    // Nothing of the closed project stays on show.
    m_name.clear();
    m_elapsedText = "00:00";
    m_iCycleCounter = 0;
    m_iSimulationTicks = 0;
}

void CProject::UpdateNetwork() {
    if (!m_pModel) return;
    m_pModel->RecountAttachments();
    EvaluateAndShowWinner();
    // The counts are read after the recount and evaluation, so they match the model as it is now.
    m_iConnectionCount = static_cast<std::int32_t>(m_pModel->m_connections.size());
    m_iReceptorCount = static_cast<std::int32_t>(m_pModel->m_receptors.size());
}

void CProject::ScoreScenariosKeepingInputs() {
    if (!m_pModel || !m_pScenarios) return;
    std::vector<double> values;
    // Values are saved by position because scoring changes the inputs; the list itself is assumed
    // to stay the same, since the values are restored by index.
    values.reserve(m_inputs.m_items.size());
    for (const auto& v : m_inputs.m_items) values.push_back(v->m_dValue);
    m_pScenarios->EvaluateAll();
    for (std::size_t i = 0; i < values.size(); ++i) m_inputs.m_items[i]->SetValue(values[i]);
    UpdateNetwork();
}

bool CProject::IsReady() const {
    return m_bOpen && m_pModel && m_pScenarios && m_inputs.Count() > 0 && m_outputs.Count() > 0;
}

std::int32_t CProject::ScenarioCount() {
    if (!IsReady()) return 0;
    // Recount is not const, so this method cannot be const either.
    return m_pScenarios->Recount();
}

std::int32_t CProject::SelectedScenarioCount() const {
    if (!IsReady()) return 0;
    return static_cast<std::int32_t>(m_pScenarios->m_selection.size());
}

CReceptor* CProject::ActionForOutput(const COutput* output) const {
    if (!IsReady()) return nullptr;
    // The first action receptor wired to this output is returned; null when there is none or the
    // project is not ready.
    for (CReceptor* r : m_pModel->Actions())
        if (r->m_pOutput == output) return r;
    return nullptr;
}

std::int32_t CProject::ScenariosForSelectedOutputs() const {
    // Only a manager is needed, not IsReady. Outputs are compared by ID, and any_of counts a
    // scenario once even if its output appears twice in the selection.
    if (!m_pScenarios) return 0;
    std::int32_t n = 0;
    for (const auto& s : m_pScenarios->Scenarios()) {
        if (!s->m_pTarget || !s->m_pTarget->m_pOutput) continue;
        const std::int32_t id = s->m_pTarget->m_pOutput->m_ID;
        if (std::any_of(m_outputs.m_selection.begin(), m_outputs.m_selection.end(),
                        [&](const OutputSelEntry& e) { return e.output->m_ID == id; }))
            ++n;
    }
    return n;
}

CReceptor* CProject::ReceptorAtCanvasPoint(std::int32_t x, std::int32_t y) const {
    if (!m_pModel) return nullptr;
    // View offset (10, 20) and point (50, 50) look up the receptor at (40, 30).
    return m_pModel->ReceptorAt(x - m_viewOffset.x, y - m_viewOffset.y);
}

void CProject::RecountOutputScenarios() {
    // Counts and labels are reset even when the early return follows, so they read "(0)" when
    // there is no model; three scenarios aimed at one output give it "(3)".
    for (const auto& o : m_outputs.m_items) {
        o->m_iScenarioCount = 0;
        o->m_countLabel = "(0)";
    }
    if (!m_pModel || !m_pScenarios) return;
    for (const auto& s : m_pScenarios->Scenarios()) {
        if (!s->m_pTarget || !s->m_pTarget->m_pOutput) continue;
        COutput* o = s->m_pTarget->m_pOutput;
        ++o->m_iScenarioCount;
        o->m_countLabel = "(" + std::to_string(o->m_iScenarioCount) + ")";
    }
}

void CProject::EvaluateAndShowWinner() {
    if (!m_pModel) return;
    m_pModel->Evaluate();
    CReceptor* w = m_pModel->SelectWinner();
    // With no winner, the current output selection stays as it is.
    if (!w) return;
    m_outputs.ClearSelection();
    m_outputs.Select(w->m_pOutput);
}

std::vector<double> ScenarioInputs(const CProject& p, const CScenario& s) {
    std::vector<double> values;
    std::vector<std::int32_t> ids;
    // Each input starts from its current value, which PutInOrder overwrites only where the
    // scenario stores one; ids runs parallel to values.
    for (const auto& v : p.m_inputs.m_items) {
        values.push_back(v->m_dValue);
        ids.push_back(v->m_ID);
    }
    s.m_inputs.PutInOrder(ids, values);
    return values;
}

}  // namespace ks
