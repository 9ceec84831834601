// Automatic assembly and the structure commands: inputs, outputs, processors,
// biases, deletion of selected inputs and outputs, and alignment.
#include <algorithm>
#include <array>

#include "model/numeric.h"
#include "model/project.h"
#include "model/prompt.h"
#include "model/random.h"
#include "model/text.h"

namespace ks {

namespace {
constexpr std::int32_t kRowPitch = 56;       // 24-pixel receptors, 32 pixels apart
constexpr std::int32_t kBiasConnectionColour = 0xC0C0C0;
constexpr std::int32_t kBiasOffset = 40;           // a bias receptor stands up and to the right of its receiver
}  // namespace

// The new input gets a fresh ID from the input list and is its own target. Its name is cut to 99
// UTF-16 units before UpdateNetwork sees the change.
CVariable* CProject::AddInput(const VARIABLE_RECORD& rec, const std::string& name) {
    CVariable* v = m_inputs.AddVariable(rec);
    v->m_ID = m_inputs.NewID();
    v->m_iTargetID = v->m_ID;
    v->m_name = TruncateUtf16(name, 99);
    UpdateNetwork();
    return v;
}

// Returns null when auto assembly is off, there is no model or no variable; otherwise the first
// sensor with no variable is reused, and a new one is added only when none is free. Attachment
// counts are recounted on every path past that first check, the failing one included.
CReceptor* CProject::AttachNewInput(CVariable* v, KPoint origin) {
    if (!v || !m_bAutoAssembly || !m_pModel) return nullptr;
    CReceptor* sensor = nullptr;
    for (CReceptor* r : m_pModel->Sensors())
        if (!r->m_pVariable) { sensor = r; break; }
    if (!sensor) {
        // The new sensor is placed from the variable's anchor in canvas terms: the drawing origin
        // and the view offset are taken off.
        sensor = m_pModel->AddReceptor(kSensor, -1, v->m_anchor.x - origin.x - m_viewOffset.x - 12,
                                       v->m_anchor.y - origin.y - m_viewOffset.y + 40);
        if (!sensor) {
            m_pModel->RecountAttachments();
            return nullptr;
        }
    }
    m_pModel->ConnectToProcessors(sensor);
    sensor->AttachVariable(v);
    m_pModel->RecountAttachments();
    return sensor;
}

// Works like AttachNewInput for actions and outputs, but returns the action receptor's ID (0 on
// failure). It also writes that ID back into the output so the output knows its receptor.
std::int32_t CProject::AttachNewOutput(COutput* o, KPoint origin) {
    if (!o || !m_bAutoAssembly || !m_pModel) return 0;
    CReceptor* action = nullptr;
    for (CReceptor* r : m_pModel->Actions())
        if (!r->m_pOutput) { action = r; break; }
    if (!action) {
        action = m_pModel->AddReceptor(kAction, -1, o->m_anchor.x - origin.x - m_viewOffset.x - 12,
                                       o->m_anchor.y - origin.y - m_viewOffset.y - 64);
        if (!action) {
            m_pModel->RecountAttachments();
            return 0;
        }
    }
    m_pModel->ConnectToProcessors(action);
    action->AttachOutput(o);
    o->m_iActionReceptorID = action->m_ID;
    m_pModel->RecountAttachments();
    return action->m_ID;
}

// Wants one processor more than the larger of the input and output counts. For example, 3 inputs
// and 5 outputs give 6; with 4 processors present, 2 are added and 2 is returned. Weights are
// randomized again only when the project is open with a model.
std::int32_t CProject::EnsureProcessors() {
    // A closed project counts as having no processors, so the shortfall is the whole target count.
    const std::int32_t p = (m_bOpen && m_pModel) ? m_pModel->CountReceptors(kProcessor) : 0;
    const std::int32_t i = m_inputs.Count();
    const std::int32_t o = m_outputs.Count();
    const std::int32_t m = std::max(i, o) + 1;
    Trace("Outputs: %d, inputs: %d, processors: %d, m++: %d\n", o, i, p, m);
    if (p >= m) return 0;
    AddProcessors(m - p);
    if (m_bOpen && m_pModel) {
        m_pModel->RandomizeAllWeights();
        UpdateNetwork();
    }
    return m - p;
}

// Each pass places one logistic processor and wires every sensor into it and it into every action.
std::int32_t CProject::AddProcessors(std::int32_t count) {
    if (!m_pModel || !m_pScenarios) return 0;
    CReceptorMgr& model = *m_pModel;
    std::int32_t j = 0;
    for (std::int32_t n = 0; n < count; ++n) {
        j = model.CountReceptors(kProcessor);
        // Selecting the processors before each addition means the next one is centred on the
        // processors present, including those added in earlier passes.
        model.SelectKind(kProcessor);
        // The new processor goes to the centre of what is selected.
        std::int32_t xmin = 10001, xmax = -1000, ymin = 1000, ymax = -1000;
        for (const ReceptorSelEntry& e : model.m_selection) {
            xmin = std::min(xmin, e.receptor->m_pos.x);
            xmax = std::max(xmax, e.receptor->m_pos.x);
            ymin = std::min(ymin, e.receptor->m_pos.y);
            ymax = std::max(ymax, e.receptor->m_pos.y);
        }
        // (xmin - xmax) * 0.5 + xmax is the midpoint: xmin 100 and xmax 300 give 200, before the
        // view offset and 16 are taken off.
        CReceptor* p = model.AddReceptor(kProcessor, kLogistic,
                                         Trunc32((xmin - xmax) * 0.5 + xmax) - m_viewOffset.x - 16,
                                         Trunc32((ymin - ymax) * 0.5 + ymax) - m_viewOffset.y - 16);
        if (!p) break;
        model.ConnectSensorsTo(p);
        model.ConnectToActions(p);
    }
    return j;
}

std::int32_t CProject::RemoveLastProcessor() {
    Trace("2 deleteProcessor Called\n");
    if (!m_bOpen) return 0;
    Trace("3 deleteProcessor Called\n");
    if (!m_pModel || !m_pScenarios) return 0;
    Trace("4 deleteProcessor Called\n");
    m_pModel->ClearSelection();
    // Refuses with fewer than two processors, so the network always keeps at least one.
    if (m_pModel->CountReceptors(kProcessor) < 2) return 0;
    Trace("5 deleteProcessor Called\n");
    CReceptor* last = m_pModel->Processors().back();
    // The biases feeding only this processor go first; deleted afterwards, they would no longer be
    // found through its input links.
    RemoveOwnBiases(last);
    m_pModel->DeleteReceptor(last);
    return 1;
}

// With no receptor, every bias in the model is deleted. Otherwise only biases whose single output
// link runs into r are selected, so a bias shared with another receiver survives.
std::int32_t CProject::RemoveOwnBiases(CReceptor* r) {
    if (!m_pModel) return 0;
    CReceptorMgr& model = *m_pModel;
    model.ClearSelection();
    if (!r) {
        const std::int32_t n = model.SelectKind(kBias);
        model.DeleteSelectedReceptors();
        return n;
    }
    std::int32_t n = 0;
    for (const CLink& l : r->m_inputLinks) {
        CReceptor* s = l.connection ? l.connection->m_pSender : nullptr;
        if (!s || s->m_iKind != kBias || s->m_outputLinks.size() != 1) continue;
        n = model.Select(s);
    }
    model.DeleteSelectedReceptors();
    return n;
}

// True when any connected input link comes from a bias receptor.
bool HasBias(const CReceptor& r) {
    return std::any_of(r.m_inputLinks.begin(), r.m_inputLinks.end(),
                       [](const CLink& l) { return l.connection && l.connection->m_pSender->m_iKind == kBias; });
}

// Iterates over a copy of the selection, so the loop does not depend on whether adding receptors
// and connections changes it. Only processors and actions lacking a bias get one: value 1.0,
// placed up and to the right, joined with a drawn weight.
bool AddBiasToSelection(CReceptorMgr& model) {
    if (model.m_selection.empty()) return false;
    bool added = false;
    const auto entries = model.m_selection;
    for (const ReceptorSelEntry& e : entries) {
        CReceptor* r = e.receptor;
        if (r->m_iKind != kProcessor && r->m_iKind != kAction) continue;
        if (HasBias(*r)) continue;
        CReceptor* bias = model.AddReceptor(kBias, 0, r->m_pos.x + kBiasOffset, r->m_pos.y - kBiasOffset);
        if (!bias) continue;
        bias->m_dBiasValue = 1.0;
        model.AddConnection(bias, r, kBiasConnectionColour, DrawWeight());
        added = true;
    }
    // The kind lists are rebuilt even when nothing was added.
    model.RebuildKindLists();
    return added;
}

// Replaces the selection with every receptor of the kind, then adds biases where missing.
bool AddBiasToKind(CReceptorMgr& model, std::int32_t kind) {
    model.ClearSelection();
    model.SelectKind(kind);
    return AddBiasToSelection(model);
}

// Works on a copy of the selection, in this order: stored scenario values are dropped first, then
// the sensors of the selected variables, and the variables themselves last. This keeps each
// variable alive while the scenario and sensor steps still read it.
std::int32_t CProject::RemoveSelectedInputs() {
    if (!m_bOpen) return 0;
    const auto selected = m_inputs.m_selection;
    if (m_pScenarios && m_pScenarios->Count() > 0)
        for (CVariable* v : selected) m_pScenarios->RemoveInputValues(v);
    if (m_pModel) {
        std::vector<CReceptor*> doomed;
        for (CReceptor* r : m_pModel->Sensors())
            if (r->m_pVariable && r->m_pVariable->m_bSelected) doomed.push_back(r);
        // Sensors are gathered first and deleted afterwards, so the sensor list is not walked
        // while it shrinks.
        for (CReceptor* r : doomed) m_pModel->DeleteReceptor(r);
    }
    for (CVariable* v : selected) m_inputs.Remove(v);
    m_inputs.ClearSelection();
    if (m_pModel) m_pModel->RecountAttachments();
    return static_cast<std::int32_t>(selected.size());
}

// Every scenario whose target receptor feeds a selected output (matched by ID) is deleted. Then
// the selected outputs' action receptors go, and finally the outputs. Returns how many outputs
// were selected.
std::int32_t CProject::RemoveSelectedOutputs() {
    if (!m_bOpen) return 0;
    const auto selected = m_outputs.m_selection;
    if (m_pScenarios && m_pScenarios->Count() > 0) {
        for (const OutputSelEntry& e : selected) {
            std::vector<CScenario*> doomed;
            for (const auto& s : m_pScenarios->Scenarios())
                if (s->m_pTarget && s->m_pTarget->m_pOutput && s->m_pTarget->m_pOutput->m_ID == e.output->m_ID)
                    doomed.push_back(s.get());
            // Deleting after collecting keeps Scenarios() from changing under the loop that reads
            // it.
            for (CScenario* s : doomed) m_pScenarios->DeleteScenario(s);
        }
    }
    if (m_pModel) {
        std::vector<CReceptor*> doomed;
        for (CReceptor* r : m_pModel->Actions())
            if (r->m_pOutput && r->m_pOutput->m_bSelected) doomed.push_back(r);
        for (CReceptor* r : doomed) m_pModel->DeleteReceptor(r);
        m_pModel->RebuildKindLists();
    }
    for (const OutputSelEntry& e : selected) {
        // Scenarios that survive may still name this output as their winner; they drop it before
        // the output is removed.
        if (m_pScenarios) m_pScenarios->ForgetOutput(e.output);
        m_outputs.Remove(e.output);
    }
    m_outputs.ClearSelection();
    if (m_pModel) m_pModel->RecountAttachments();
    return static_cast<std::int32_t>(selected.size());
}

namespace {
constexpr std::int32_t kLinePitch = 64;       // between the lines of a kind too many for one
constexpr std::int32_t kKindGap = 96;         // between the last line of a kind and the next kind
constexpr double kReadableZoom = 0.75;        // one line each while the view shows them at least this large

// Where the rows of each kind go: one line each (at the top, middle and
// bottom of the view) or, when that would show them too small to read, the
// line length that shows the whole network largest.
struct RowPlan {
    std::array<std::int32_t, 3> perLine{};  // the lines of a kind share its receptors evenly
    std::array<std::int32_t, 3> pitch{};
    std::array<std::int32_t, 3> firstY{};
};

// Counts are sensors, processors and actions. The plan with one line per kind is kept outright
// when it shows at least 0.75 scale. Otherwise every smaller line length is tried and the largest
// zoom wins; a tie keeps the longer line.
RowPlan PlanRows(const std::array<std::int32_t, 3>& counts, std::int32_t height, std::int32_t top, std::int32_t width,
                 std::int32_t wantedPitch) {
    const std::int32_t most = std::max({counts[0], counts[1], counts[2], 1});
    // Wider than the usual pitch only as far as a line still fits.
    auto plan = [&](std::int32_t columns) {
        RowPlan p{{}, {}, {top + 40, height / 2 + top - 12, top + height - 64}};
        for (std::size_t k = 0; k < 3; ++k) {
            // The lines come from ceil(count / columns), and then the receptors are spread evenly.
            // For example, 9 receptors with columns 4 give 3 lines of 3 rather than 4, 4 and 1.
            const std::int32_t lines = std::max(1, (counts[k] + columns - 1) / columns);
            p.perLine[k] = std::max(1, (counts[k] + lines - 1) / lines);
            // The pitch fills the width but never exceeds wantedPitch or drops below kRowPitch:
            // width 800 over 10 per line gives 80, capped to 64 if that is wanted.
            p.pitch[k] = std::max(kRowPitch, std::min(wantedPitch, width / p.perLine[k]));
        }
        // One line each stands where it always has, unless the view is too
        // low for three rows: then each kind keeps below the one before.
        const std::int32_t gap = columns >= most ? kLinePitch : kKindGap;
        std::int32_t below = INT32_MIN;  // the first y free under the kinds above
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t lines = (counts[k] + columns - 1) / columns;
            if (lines == 0) continue;
            const std::int32_t depth = (lines - 1) * kLinePitch;
            // Sensors start at the top, processors are centred on the middle, and actions end at
            // the bottom line.
            const std::int32_t wanted = k == 0 ? p.firstY[k] : k == 1 ? p.firstY[k] - depth / 2 : p.firstY[k] - depth;
            // INT32_MIN marks that no kind has been placed above yet. A kind with no receptors is
            // skipped above, so it never pushes the next kind down.
            p.firstY[k] = below == INT32_MIN ? wanted : std::max(wanted, below);
            below = p.firstY[k] + depth + gap;
        }
        return p;
    };
    auto zoom = [&](const RowPlan& p) {
        std::int32_t low = INT32_MAX, high = INT32_MIN, lineWidth = 24;
        for (std::size_t k = 0; k < 3; ++k) {
            if (counts[k] == 0) continue;
            low = std::min(low, p.firstY[k]);
            high = std::max(high, p.firstY[k] + (counts[k] - 1) / p.perLine[k] * kLinePitch + 24);
            lineWidth = std::max(lineWidth, (p.perLine[k] - 1) * p.pitch[k] + 24);
        }
        // The zoom is the smallest of 1, the width over the widest line (16 pixels margin) and the
        // height over the span (24 pixels margin). For example, width 816 with a 1600-wide line
        // gives 0.5.
        return std::min({1.0, (width - 16.0) / lineWidth, (height - 24.0) / std::max(1, high - low)});
    };
    RowPlan best = plan(most);
    double bestZoom = zoom(best);
    if (bestZoom >= kReadableZoom) return best;
    for (std::int32_t columns = most - 1; columns >= 1; --columns) {
        const RowPlan p = plan(columns);
        if (const double z = zoom(p); z > bestZoom) {
            best = p;
            bestZoom = z;
        }
    }
    return best;
}
}  // namespace

void CProject::AlignNetwork(std::int32_t height, std::int32_t top, std::int32_t left, std::int32_t width,
                            std::int32_t wantedPitch) {
    // The view offset is reset first, so positions are absolute canvas coordinates.
    m_viewOffset = {0, 0};
    if (!m_pModel) return;
    CReceptorMgr& model = *m_pModel;
    const std::array<std::int32_t, 3> kinds{kSensor, kProcessor, kAction};
    std::array<std::int32_t, 3> counts{};
    for (std::size_t k = 0; k < 3; ++k) counts[k] = model.CountReceptors(kinds[k]);
    const RowPlan plan = PlanRows(counts, height, top, width, wantedPitch);
    for (std::size_t k = 0; k < 3; ++k) {
        model.ClearSelection();
        model.SelectKind(kinds[k]);
        const auto& list = kinds[k] == kSensor ? model.Sensors() : kinds[k] == kProcessor ? model.Processors() : model.Actions();
        const std::int32_t n = static_cast<std::int32_t>(list.size());
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t line = i / plan.perLine[k], column = i % plan.perLine[k];
            // A short last line is centred on its own count, not on the full line length.
            const std::int32_t inLine = std::min(plan.perLine[k], n - line * plan.perLine[k]);
            // For example, width 800, 3 in the line and pitch 80 give x = 400 - (240 - 32) / 2 =
            // 296 for the first, then 376 and 456.
            list[static_cast<std::size_t>(i)]->Place(width / 2 - (inLine * plan.pitch[k] - 32) / 2 + left + column * plan.pitch[k],
                                                     plan.firstY[k] + line * kLinePitch);
        }
    }
    // A bias receptor goes with its receiver, where adding it put it: left
    // behind, it would stand wherever its receiver stood before, as far
    // away as that was.
    for (CReceptor* bias : model.Biases())
        for (const CLink& link : bias->m_outputLinks)
            if (link.connection && link.connection->m_pReceiver) {
                // Only the first connected receiver is used; a bias with none stays where it is.
                const KPoint at = link.connection->m_pReceiver->m_pos;
                bias->Place(at.x + kBiasOffset, at.y - kBiasOffset);
                break;
            }
}

}  // namespace ks

namespace ks {

namespace {
constexpr std::int32_t kBarHeight = 60;

// The bars run from canvas x -1 to the view's right edge.
constexpr std::int32_t kBarLeft = -1;

// Centres n items of width w, with gap s between them, in a bar of barWidth. For example, n 3, w
// 100, s 10 and bar 801 give -150 + 400 - 10 + 1 = 241. Each term is divided separately in
// integers.
std::int32_t CentredOffset(std::int32_t n, std::int32_t w, std::int32_t s, std::int32_t barWidth) {
    return -(n * w) / 2 + barWidth / 2 - s * (n - 1) / 2 - kBarLeft;
}
}  // namespace

std::int32_t CProject::CentredBarOffset(std::int32_t n, std::int32_t w, std::int32_t s, std::int32_t viewWidth) {
    // A bar running from x -1 to the right edge is one pixel wider than the view.
    return CentredOffset(n, w, s, viewWidth - kBarLeft);
}

void CProject::AlignInView(std::int32_t viewWidth, std::int32_t viewHeight) {
    const std::int32_t barWidth = viewWidth - kBarLeft;
    m_inputs.m_iOffset = CentredOffset(m_inputs.Count(), m_inputs.m_iItemWidth, m_inputs.m_iSpacing, barWidth);
    m_outputs.m_iOffset = CentredOffset(m_outputs.Count(), m_outputs.m_iItemWidth, m_outputs.m_iSpacing, barWidth);
    // The network gets the height left between the two 60-pixel bars, starting just under the top
    // bar.
    AlignNetwork(viewHeight - 2 * kBarHeight, kBarHeight, 0, viewWidth);
}

}  // namespace ks
