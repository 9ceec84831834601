/*
 * CDisplay is a widget that draws an open project's network between an inputs bar along the top
 * and an outputs bar along the bottom, with a palette of receptor templates at the left. Mouse
 * presses pick a target (a bar tile, a bar, a palette template, a receptor or the empty view) and
 * record it in m_gesture. Moves then drag, pan or stretch a rubber line, and releases hand the
 * result to the session as a drop, move, attach or connect. Draw renders into m_buffer, under the
 * training runner's lock when a runner is attached. Publish then passes the view's description to
 * accessibility and schedules a repaint, and paintEvent only copies the buffer. ToModel and Canvas
 * convert between widget and model coordinates through the project's view offset and m_zoom.
 */
#include "ui/display.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/messages.h"
#include "model/project.h"
#include "model/prompt.h"
#include "session/session.h"
#include "training/training_runner.h"
#include "ui/pictures.h"
#include "ui/ui_messages.h"

namespace ks {

// Returns the gesture to "no target": targetType 0 makes MouseMove ignore later moves. The
// current, previous and press points are left as they are; each press sets them again.
void GestureRecord::Reset() {
    id = 0;
    targetType = 0;
    leftDown = rightDown = shift = false;
    object = nullptr;
    rubberShown = ringShown = false;
    rubber = QLine();
    ringAnchor = QPoint();
}

// m_project is still null here, so the Resize at the end only sizes the widget and its buffer and
// moves no offsets.
CDisplay::CDisplay(QWidget* parent) : QWidget(parent) {
    m_icons = pictures::IconStrip();
    // Model view's pictures with their white see-through, so the view's own background shows
    // around the drawing: made so once here rather than at every paint.
    for (int state = -1; state <= 1; ++state) {
        // Each of the three states from -1 to 1 is stored at index state + 1, so 0 to 2;
        // converting to ARGB32 first is what lets a pixel take alpha.
        QImage picture = pictures::ModelPicture(state).convertToFormat(QImage::Format_ARGB32);
        for (int iy = 0; iy < picture.height(); ++iy)
            for (int ix = 0; ix < picture.width(); ++ix)
                if (picture.pixel(ix, iy) == qRgb(255, 255, 255)) picture.setPixel(ix, iy, qRgba(0, 0, 0, 0));
        // Only pure white pixels become fully transparent; near-white ones stay opaque.
        m_pictures[state + 1] = picture;
    }
    m_empty = pictures::EmptyView();
    m_font1 = QFont("Arial");
    m_font1.setPixelSize(12);
    m_font2 = QFont("Arial");
    m_font2.setPixelSize(14);
    m_font2.setWeight(QFont::DemiBold);
    // The caption is as wide as its longest line, the hint under the count.
    m_captionWidth = 14 + QFontMetrics(m_font1).horizontalAdvance("(Dbl-Click outputs to edit...)") + 8;
    setMouseTracking(true);
    // A function-local static runs its initializer once per process, so the accessibility factory
    // is installed once however many views are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ViewAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Created after the factory is installed, so the view's accessibility object exists before the
    // first Draw publishes words to it.
    m_a11y = std::make_unique<CViewAccessibility>(*this);
    Resize(720, 420);
}

// Drops the accessibility object explicitly, before the remaining members and the QWidget base are
// destroyed.
CDisplay::~CDisplay() { m_a11y.reset(); }

// True only while a runner is attached and its run is active; without a runner it is false.
bool CDisplay::Training() const { return m_runner && m_runner->RunActive(); }

void CDisplay::Changed() {
    if (onEdited) onEdited();
}

// The widget never gets smaller than 360 by 156. dx is half the change in width, measured against
// the width before setGeometry: widening from 720 to 820 moves both bars and the view offset by
// 50. Integer division truncates, so shrinking by 3 moves them by -1.
void CDisplay::Resize(int width, int height) {
    const int w = std::max(width, 360), h = std::max(height, 156);
    if (const int dx = (w - this->width()) / 2; m_project && dx != 0) {
        // What the view shows stays in its middle as it grows or shrinks.
        m_project->m_inputs.m_iOffset += dx;
        m_project->m_outputs.m_iOffset += dx;
        m_project->m_viewOffset.x += dx;
    }
    setGeometry(kCorner.x(), kCorner.y(), w, h);
    m_buffer = QImage(w, h, QImage::Format_RGB32);
    m_buffer.fill(Qt::white);
    if (m_project && m_project->Model()) {
        // The network's picture stays centred between the bars, right of the palette.
        CReceptorMgr& m = *m_project->Model();
        // The model's rectangle is 128 by 96, centred in the part of the view right of the
        // palette.
        const int cx = kPaletteWidth + (w - kPaletteWidth) / 2, cy = h / 2;
        m.m_rect = {cx - 64, cy - 48, cx + 64, cy + 48};
        m.m_rect2 = m.m_rect;
    }
    PlacePalette();
    LayoutBars(false);
    // Once the view is zoomed out, every resize refits, so a bigger view scales the network back
    // up, though never past 1. At zoom 1 it refits only when the network no longer shows whole.
    FitNetwork(m_zoom < 1.0);  // a lower or narrower view still shows the whole network; a bigger one, larger
}

// Must be called before the view shows or edits anything; most handlers return early while
// m_project is null.
void CDisplay::Attach(CProject* project, CTrainingRunner* runner, IPrompt* prompt) {
    m_project = project;
    m_zoom = 1.0;  // another project: its own layout, as saved
    m_hoverID = 0;
    m_runner = runner;
    m_prompt = prompt;
    if (m_project) {
        // Both bars start scrolled to 100 for any attached project, whatever their saved scroll
        // was.
        m_project->m_inputs.m_iOffset = 100;
        m_project->m_outputs.m_iOffset = 100;
    }
    // Resizing at the current size recentres the model rectangle and refits the network for the
    // new project; BuildPalette then needs the project to be open.
    Resize(width(), height());
    BuildPalette();
}

// Rebuilds the four palette templates; with no open project the palette stays empty, so PaletteAt
// finds nothing.
void CDisplay::BuildPalette() {
    m_palette.clear();
    if (!m_project || !m_project->m_bOpen) return;
    const bool trainable = m_project->Model() && m_project->Model()->Trainable();
    struct Template { std::int32_t kind, code, type; const char* mark; };
    const Template templates[] = {
        {kSensor, -1, kTargetPaletteSensor, "S"},
        {kBias, -1, kTargetPaletteBias, "B"},
        {kProcessor, trainable ? 2 : 1, kTargetPaletteProcessor, trainable ? "S" : "_|"},
        {kAction, 2, kTargetPaletteAction, "A"},
    };
    // Each template's target ID equals its target type, so a press on it records the type as the
    // gesture's ID too.
    for (const Template& t : templates) {
        auto r = std::make_unique<CReceptor>(t.kind, t.code, 0);
        r->m_mark = t.mark;
        r->m_iTargetType = t.type;
        r->m_iTargetID = t.type;
        m_palette.push_back(std::move(r));
    }
    PlacePalette();
}

// The step spreads the four templates over the free height between the bars, clamped to between 30
// and 60. A free height of 186 gives (186 - 36) / 3 = 50; larger heights are capped at 60.
void CDisplay::PlacePalette() {
    // Four templates between the bars, closer together in a low view.
    const int step = std::clamp((height() - 2 * kBarHeight - 24 - 12) / 3, 30, 60);
    int k = 0;
    for (const auto& r : m_palette) r->Place(kPaletteWidth / 2 - 12, kBarHeight + 12 + step * k++);
}

// Does nothing without a project.
void CDisplay::Align() {
    if (!m_project) return;
    LayoutBars(true);
    // Room for the widest name or value shown beside or under a receptor.
    int wanted = 0;
    const QFontMetrics metrics(m_font1);
    if (const CReceptorMgr* m = m_project->Model())
        for (const auto& r : m->m_receptors) {
            // With both names and values shown, the wider of the two measurements is kept for
            // every receptor.
            if (m_project->m_bShowNames) wanted = std::max(wanted, metrics.horizontalAdvance(QString::fromStdString(r->m_label)) + 8);
            // The value width is the same for every receptor: 24 + 1 + the width of the widest
            // value text + 8.
            if (m_project->m_bShowValues) wanted = std::max(wanted, 24 + 1 + metrics.horizontalAdvance("  OUT: -0.000") + 8);
        }
    m_project->AlignNetwork(height() - 2 * kBarHeight, kBarHeight, kPaletteWidth, width() - kPaletteWidth, wanted);
    // Alignment lays out at scale 1. FitNetwork(false) then shrinks the view only if the aligned
    // network does not fit.
    m_zoom = 1.0;
    if (m_session) m_session->MarkChanged();  // the file keeps where receptors and bars are
    FitNetwork(false);  // a network wider than the view is shown whole
    Draw();
}

// With a runner attached, rendering runs inside its lock, so a training cycle cannot change values
// halfway through a frame. Publish runs after the lock is released.
void CDisplay::Draw() {
    if (!m_bDrawingEnabled) return;
    if (m_runner)
        m_runner->Locked([&] { RenderHeld(); });
    else
        RenderHeld();
    Publish();
}

// Computes the picture, the description and the accessibility words together, so all three
// describe the same state of the network.
void CDisplay::RenderHeld() {
    if (!m_bDrawingEnabled) return;
    Render();
    m_told = Description();
    m_words = m_project ? DescribeView(*m_project, size(), kBarHeight, m_keyPart, m_keyIndex, m_zoom) : ViewWords{};
}

// m_words is handed over and then cleared, so a later Publish without a new render sends empty
// words rather than stale ones.
void CDisplay::Publish() {
    if (!m_bDrawingEnabled) return;
    // What the picture shows, for screen readers and automation: the decision and the inputs.
    if (accessibleDescription() != m_told) setAccessibleDescription(m_told);
    if (m_a11y) m_a11y->Update(std::move(m_words));
    m_words = {};
    update();
}

// The decision is the last selected output in list order, because the loop keeps overwriting it. A
// typical result reads "Decision: X. Inputs: a 1, b 2. Outputs: ... . 5 receptors, 7 connections";
// parts with no items are left out.
QString CDisplay::Description() const {
    if (!m_project || !m_project->m_bOpen) return "No project";
    QStringList parts;
    const COutput* decision = nullptr;
    for (const auto& o : m_project->m_outputs.m_items)
        if (o->m_bSelected) decision = o.get();
    parts << (decision ? QString("Decision: %1").arg(QString::fromStdString(decision->m_name)) : QString("Decision: none"));
    QStringList inputs;
    for (const auto& v : m_project->m_inputs.m_items)
        inputs << QString::fromStdString(v->m_name + " " + v->ValueText());
    if (!inputs.isEmpty()) parts << "Inputs: " + inputs.join(", ");
    QStringList outputs;
    for (const auto& o : m_project->m_outputs.m_items)
        outputs << QString::fromStdString(o->m_name + " " + o->m_countLabel);
    if (!outputs.isEmpty()) parts << "Outputs: " + outputs.join(", ");
    if (const CReceptorMgr* m = m_project->Model())
        parts << QString("%1 receptors, %2 connections").arg(m->m_receptors.size()).arg(m->m_connections.size());
    return parts.join(". ");
}

// Painting only copies the buffer Draw last rendered. The focus frame is drawn around the
// keyboard's tile in m_keyPart, grown by 2 pixels at the left and top and by 1 at the right and
// bottom.
void CDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_buffer);
    // Where the keyboard is: a dotted frame round its tile while the view has focus.
    if (hasFocus() && m_a11y)
        for (const ViewTile& t : m_a11y->Words().parts[m_keyPart])
            if (t.focused) {
                p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(t.rect.adjusted(-2, -2, 1, 1));
            }
}

// Subtracts the view offset, then divides by the zoom. floor keeps negative points rounding down:
// with d.x = -3 at zoom 2, -1.5 becomes -2, where truncation would give -1. At zoom 1 no floating
// point is used.
QPoint CDisplay::ToModel(QPoint canvas) const {
    const KPoint off = m_project ? m_project->m_viewOffset : KPoint{};
    const QPoint d = canvas - QPoint(off.x, off.y);
    if (m_zoom == 1.0) return d;
    return {static_cast<int>(std::floor(d.x() / m_zoom)), static_cast<int>(std::floor(d.y() / m_zoom))};
}

// The inverse of ToModel, but rounded with lround, so a round trip at zoom other than 1 can land a
// pixel away.
QPoint CDisplay::Canvas(const KPoint& model) const {
    const KPoint off = m_project ? m_project->m_viewOffset : KPoint{};
    if (m_zoom == 1.0) return {model.x + off.x, model.y + off.y};
    return {off.x + static_cast<int>(std::lround(model.x * m_zoom)), off.y + static_cast<int>(std::lround(model.y * m_zoom))};
}

// A model rectangle {0, 0, 10, 10} at zoom 1 and offset 0 becomes QRect from (0,0) to (9,9), which
// is still 10 pixels wide.
QRect CDisplay::Canvas(const KRect& model) const {
    // The rectangle's right and bottom edges are outside it, as the model's are.
    return QRect(Canvas(KPoint{model.left, model.top}), Canvas(KPoint{model.right, model.bottom}) - QPoint(1, 1));
}

// Does nothing without a model, or when clamping to 0.1–4.0 leaves the zoom unchanged.
void CDisplay::ZoomAt(QPoint canvas, double factor) {
    if (!m_project || !m_project->Model()) return;
    const double zoom = std::clamp(m_zoom * factor, 0.1, 4.0);
    if (zoom == m_zoom) return;
    // The point under the pointer stays under it.
    const KPoint off = m_project->m_viewOffset;
    // mx and my are the model coordinates under the pointer. The new offset puts them back under
    // it: pointer at x 200, offset 100, zoom 1 gives mx 100; at zoom 2 the offset becomes 200 -
    // 200 = 0.
    const double mx = (canvas.x() - off.x) / m_zoom, my = (canvas.y() - off.y) / m_zoom;
    m_zoom = zoom;
    m_project->m_viewOffset = {canvas.x() - static_cast<int>(std::lround(mx * zoom)), canvas.y() - static_cast<int>(std::lround(my * zoom))};
    Draw();
}

// With no receptors the zoom and offset are left as they are.
void CDisplay::FitNetwork(bool always) {
    if (!m_project || !m_project->Model() || m_project->Model()->m_receptors.empty()) return;
    // The box starts inverted, so the first receptor sets every edge. Each receptor counts as the
    // square from its position to position plus size.
    KRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& r : m_project->Model()->m_receptors) {
        box.left = std::min(box.left, r->m_pos.x);
        box.top = std::min(box.top, r->m_pos.y);
        box.right = std::max(box.right, r->m_pos.x + r->m_iSize);
        box.bottom = std::max(box.bottom, r->m_pos.y + r->m_iSize);
    }
    // The usable area lies right of the palette and between the bars, with margins of 8 at the
    // sides and 12 at the top and bottom.
    QRect area(kPaletteWidth + 8, kBarHeight + 12, width() - kPaletteWidth - 16, height() - 2 * kBarHeight - 24);
    if (!always && area.contains(Canvas(box))) return;  // it shows whole as it is
    auto fit = [&] {
        // The zoom is capped at 1, so fitting never enlarges past actual size. max(1, ...) keeps a
        // zero-width or zero-height box from dividing by zero. A box 800 wide in a 400-wide area
        // gives 0.5.
        return std::min({1.0, static_cast<double>(area.width()) / std::max(1, box.right - box.left),
                         static_cast<double>(area.height()) / std::max(1, box.bottom - box.top)});
    };
    double zoom = fit();
    if (zoom < 1.0) {  // shown smaller: the scale's line at the top stays clear of it
        area.setTop(area.top() + kScaleLineHeight);
        zoom = fit();
    }
    // The zoom never goes below 0.1, even when the network would then overflow the area. The box's
    // centre is placed at the area's centre.
    m_zoom = std::max(0.1, zoom);
    const QPoint centre = area.center();
    m_project->m_viewOffset = {centre.x() - static_cast<int>(std::lround((box.left + box.right) / 2.0 * m_zoom)),
                               centre.y() - static_cast<int>(std::lround((box.top + box.bottom) / 2.0 * m_zoom))};
}

// The bars are the top and bottom kBarHeight rows. x may be -1, one pixel left of the widget.
bool CDisplay::InInputsBar(QPoint p) const { return p.y() >= 0 && p.y() < kBarHeight && p.x() >= -1 && p.x() < width(); }
bool CDisplay::InOutputsBar(QPoint p) const {
    return p.y() >= height() - kBarHeight && p.y() < height() && p.x() >= -1 && p.x() < width();
}

// Takes canvas coordinates and returns the first input tile whose hit test succeeds, or null.
CVariable* CDisplay::InputAt(QPoint p) const {
    if (!m_project) return nullptr;
    // A tile scrolled under the caption or an arrow is out of reach there.
    if (const BarLane lane = Lane(true); p.x() < lane.left || p.x() >= lane.right) return nullptr;
    HitRecord hit;
    for (const auto& v : m_project->m_inputs.m_items)
        if (v->HitTest(hit, p.x(), p.y())) return v.get();
    return nullptr;
}

COutput* CDisplay::OutputAt(QPoint p) const {
    if (!m_project) return nullptr;
    if (const BarLane lane = Lane(false); p.x() < lane.left || p.x() >= lane.right) return nullptr;
    HitRecord hit;
    for (const auto& o : m_project->m_outputs.m_items)
        if (o->HitTest(hit, p.x(), p.y())) return o.get();
    return nullptr;
}

// Palette templates are placed in canvas coordinates, so no ToModel conversion is done here,
// unlike for receptors.
CReceptor* CDisplay::PaletteAt(QPoint p) const {
    HitRecord hit;
    for (const auto& t : m_palette)
        if (t->HitTest(hit, p.x(), p.y())) return t.get();
    return nullptr;
}

// Needs an open project with a model; the scenarios' selection is cleared only when there are
// scenarios.
void CDisplay::ClearSelections() {
    if (!m_project || !m_project->m_bOpen || !m_project->Model()) return;
    m_project->Model()->ClearSelection();
    if (m_project->Scenarios()) m_project->Scenarios()->ClearSelection();
    m_project->m_inputs.ClearSelection();
    m_project->m_outputs.ClearSelection();
}

// ------------------------------------------------------------------ gestures

bool CDisplay::HitBars(QPoint p, bool rubber) {
    // Returns false when p is in neither bar, so callers go on to try the palette and the model.
    GestureRecord& g = m_gesture;
    const bool inputs = InInputsBar(p);
    if (!inputs && !InOutputsBar(p)) return false;
    // An item under the press is selected alone and becomes the target; else the bar.
    CMouseTarget* item = inputs ? static_cast<CMouseTarget*>(InputAt(p)) : static_cast<CMouseTarget*>(OutputAt(p));
    if (!item) {
        g.targetType = inputs ? kTargetInputsBar : kTargetOutputsBar;
        g.id = inputs ? 3000 : 3200;
        return true;
    }
    KPoint anchor;
    if (inputs) {
        auto* v = static_cast<CVariable*>(item);
        m_project->m_inputs.ClearSelection();
        m_project->m_inputs.Select(v);
        anchor = v->m_anchor;
    } else {
        auto* o = static_cast<COutput*>(item);
        m_project->m_outputs.ClearSelection();
        m_project->m_outputs.Select(o);
        anchor = o->m_anchor;
    }
    g.targetType = item->m_iTargetType;
    g.id = item->m_iTargetID;
    g.object = item->m_pOwner;
    // Only right presses ask for the rubber line, which runs from the tile's anchor to the press
    // point.
    if (rubber) {
        g.rubberShown = true;
        g.rubber = QLine(QPoint(anchor.x, anchor.y), p);
    }
    return true;
}

// Shift keeps the existing selection; a press without Shift clears every selection first.
void CDisplay::LeftDown(QPoint p, bool shift) {
    GestureRecord& g = m_gesture;
    g.shift = shift;
    if (!shift) ClearSelections();
    g.current = p;
    if (!m_project || !m_project->m_bOpen) return;
    // A press on a bar's arrow is handled there and sets no leftDown, so no drag follows.
    if (HitBarArrow(p)) return;
    bool hit = HitBars(p, false);
    if (hit) {
        auto* o = g.targetType == kTargetOutput ? static_cast<COutput*>(g.object) : nullptr;
        // Shift+click on an output retargets the selected scenarios to its action receptor.
        if (o && shift && m_project->IsReady())
            if (CReceptor* a = m_project->ActionForOutput(o)) m_session->RetargetSelection(a->m_ID);
    } else if (CReceptor* t = PaletteAt(p)) {
        g.targetType = t->m_iTargetType;
        g.id = t->m_iTargetID;
        g.object = t;
        g.ringShown = true;
        g.ringAnchor = p;
        g.rubber = QLine(p, p);
        hit = true;
    } else if (CReceptorMgr* m = m_project->Model()) {
        if (!shift) m->ClearSelection();
        const QPoint mp = ToModel(p);
        // Receptors are hit-tested in model coordinates; the bars and palette above were tested in
        // canvas coordinates.
        if (CReceptor* r = m->ReceptorAt(mp.x(), mp.y())) {
            m->Select(r);
            g.targetType = r->m_iKind;
            g.id = r->m_ID;
            g.object = r;
            hit = true;
        } else if (rect().contains(p)) {
            g.targetType = kTargetView;
            g.id = kTargetView;
            hit = true;
        }
    }
    // Only a press that hit something arms the drag; previous equals current, so the first move
    // has a known starting point.
    if (hit) {
        g.leftDown = true;
        g.press = p;
        g.previous = g.current;
    }
    Draw();
}

// Moves with no recorded target are ignored. Left drags move, scroll or stretch; right drags
// stretch or pan.
void CDisplay::MouseMove(QPoint p, Qt::MouseButtons buttons) {
    GestureRecord& g = m_gesture;
    if (!m_project || g.targetType == 0) return;
    if (g.leftDown && (buttons & Qt::LeftButton)) {
        if (g.targetType >= kSensor && g.targetType <= kAction) {
            if (CReceptor* r = m_project->Model() ? m_project->Model()->FindReceptor(g.id) : nullptr) {
                const QPoint mp = ToModel(p);
                // The receptor's position is set 16 to the left of and above the pointer.
                m_session->MoveReceptor(r, {mp.x() - 16, mp.y() - 16});
            }
        } else if (g.targetType == kTargetInputsBar || g.targetType == kTargetOutputsBar) {
            // dx is the step between the two points recorded before this event. Just after a press
            // they are equal, so the first move scrolls nothing.
            const int dx = g.current.x() - g.previous.x();
            if (g.targetType == kTargetInputsBar)
                m_project->m_inputs.m_iOffset += dx;
            else
                m_project->m_outputs.m_iOffset += dx;
            LayoutBars(false);
            if (m_session) m_session->MarkChanged();  // the file keeps the bars' scroll
        } else if (g.targetType != kTargetInput && g.targetType != kTargetOutput) {
            g.rubber.setP2(p);
        }
        // A left drag of an input or output tile only updates these points and the redraw.
        g.previous = g.current;
        g.current = p;
        Draw();
    } else if (g.rightDown && (buttons & Qt::RightButton)) {
        if (g.targetType >= kSensor && g.targetType <= kAction) {
            g.rubberShown = true;
            g.rubber.setP2(p);
        } else if (g.targetType == kTargetInput || g.targetType == kTargetOutput) {
            g.rubber.setP2(p);
        } else if (g.targetType == kTargetView) {
            g.current = p;
            // Here current is set to p before the step is taken, so panning follows the pointer
            // event by event.
            m_project->m_viewOffset.x += g.current.x() - g.previous.x();
            m_project->m_viewOffset.y += g.current.y() - g.previous.y();
            g.previous = g.current;
        }
        Draw();
    }
}

// Every armed left gesture ends in DropReceptor; the session decides from the type whether
// anything is placed. The type is copied out because Reset clears it.
void CDisplay::LeftUp(QPoint p) {
    GestureRecord& g = m_gesture;
    if (!m_project || !m_project->Model() || !g.leftDown) return;
    const QPoint corner = ToModel(p) - QPoint(16, 16), at = ToModel(p);
    const int type = g.targetType;
    g.Reset();
    const bool dropped = m_session->DropReceptor(type, {corner.x(), corner.y()}, {at.x(), at.y()});
    Draw();
    // Changed is reported only when something was dropped.
    if (dropped) Changed();
}

void CDisplay::RightDown(QPoint p, bool shift) {
    GestureRecord& g = m_gesture;
    g.current = p;
    // Unlike a left press, a right press clears all selections whatever the Shift key.
    ClearSelections();
    if (!m_project || !m_project->m_bOpen) return;
    g.rubber = QLine(p, p);
    bool hit = HitBars(p, true);
    if (hit) {
        // the bar or its item is the target
    } else if (CReceptor* t = PaletteAt(p)) {
        // A palette target records its type and object but no ID.
        g.targetType = t->m_iTargetType;
        g.object = t;
        hit = true;
    } else if (CReceptorMgr* m = m_project->Model()) {
        if (!shift) m->ClearSelection();
        const QPoint mp = ToModel(p);
        // In model view receptors are not hit-tested, so a right drag over the network pans it.
        CReceptor* r = m_project->m_bModelView ? nullptr : m->ReceptorAt(mp.x(), mp.y());
        if (r) {
            m->Select(r);
            g.targetType = r->m_iKind;
            g.id = r->m_ID;
            g.object = r;
            // The rubber line starts at the centre of the receptor's body, converted to canvas
            // coordinates.
            const QPoint centre = Canvas(KPoint{r->m_geo.body.left + r->m_iSize / 2, r->m_geo.body.top + r->m_iSize / 2});
            g.rubber = QLine(centre, p);
            hit = true;
        } else {
            // previous is set here so a pan measures its first step from the press.
            g.previous = g.current;
            if (rect().contains(p)) {
                g.targetType = kTargetView;
                hit = true;
            }
        }
    }
    if (hit) {
        g.rightDown = true;
        g.press = p;
    }
    Draw();
}

// A release without an armed right gesture only resets it. Otherwise the receptor under the
// release point is looked up, unless the point is in a bar.
void CDisplay::RightUp(QPoint p) {
    GestureRecord& g = m_gesture;
    if (!m_project || !m_project->Model() || !g.rightDown) {
        g.Reset();
        return;
    }
    CReceptorMgr& m = *m_project->Model();
    const QPoint mp = ToModel(p);
    CReceptor* r = InInputsBar(p) || InOutputsBar(p) ? nullptr : m.ReceptorAt(mp.x(), mp.y());
    CVariable* sliderFor = nullptr;
    if (g.targetType == kTargetInput) {
        auto* v = static_cast<CVariable*>(g.object);
        // Releasing an input back on its own tile asks for its slider; onSlider is called last,
        // after the redraw.
        if (!r) {
            if (InputAt(p) == v) sliderFor = v;
        } else {
            m_session->AttachInputTo(r, v);
        }
    } else if (g.targetType == kTargetOutput && r) {
        // The model's selection is cleared under the session's lock, and only when the attach
        // succeeded.
        if (m_session->AttachOutputTo(r, static_cast<COutput*>(g.object))) m_session->Locked([&] { m.ClearSelection(); });
    } else if (g.targetType >= kSensor && g.targetType <= kAction) {
        auto* s = static_cast<CReceptor*>(g.object);
        // Releasing a receptor on itself connects nothing.
        if (r && r->m_ID != s->m_ID) {
            m_session->Connect(s, r);
        } else if (!r && InInputsBar(p)) {
            if (CVariable* v = InputAt(p)) m_session->AttachInputTo(s, v);
        } else if (!r && InOutputsBar(p)) {
            if (COutput* o = OutputAt(p)) m_session->AttachOutputTo(s, o);
        }
    }
    // The network is updated and Changed is reported after every armed right release, even when
    // nothing was attached.
    m_session->Locked([&] { m_project->UpdateNetwork(); });
    g.Reset();
    Draw();
    Changed();
    if (sliderFor && onSlider) onSlider(sliderFor);
}

// Works out what was double-clicked and hands its kind and object to onOpen after redrawing. Kind
// 0 means nothing, and then onOpen is not called.
void CDisplay::DoubleClick(QPoint p) {
    ClearSelections();
    if (!m_project) return;
    int type = 0;
    ViewObject object;
    if (InInputsBar(p)) {
        CVariable* v = InputAt(p);
        if (v) {
            // An input is selected before it is opened; an output is opened without being
            // selected.
            m_project->m_inputs.Select(v);
            type = kTargetInput;
            object = v;
        } else {
            type = kTargetInputsBar;
        }
    } else if (InOutputsBar(p)) {
        COutput* o = OutputAt(p);
        type = o ? kTargetOutput : kTargetOutputsBar;
        if (o) object = o;
    } else if (m_project->m_bOpen && m_project->Model()) {
        CReceptorMgr& m = *m_project->Model();
        const QPoint mp = ToModel(p);
        CReceptor* r = m_project->m_bModelView ? nullptr : m.ReceptorAt(mp.x(), mp.y());
        if (r) {
            m.Select(r);
            type = r->m_iKind;
            object = r;
        } else if (CConnection* c = m.ConnectionAt(mp.x(), mp.y())) {
            type = kTargetConnection;
            object = c;
        } else {
            type = kTargetView;
        }
    }
    Draw();
    if (type && onOpen) onOpen(type, object);
    // The gesture is cleared afterwards, so no drag stays armed from the double click's presses.
    m_gesture.Reset();
}

void CDisplay::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);  // so the Delete key reaches the view after a click in it
    m_keyIndex = -1;                 // a click ends the keyboard's frame: Delete acts on what the click selected
    if (e->button() == Qt::LeftButton) LeftDown(e->position().toPoint(), e->modifiers() & Qt::ShiftModifier);
    if (e->button() == Qt::RightButton) RightDown(e->position().toPoint(), e->modifiers() & Qt::ShiftModifier);
    // Reported after every press, whichever button.
    Changed();
}

void CDisplay::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) LeftUp(e->position().toPoint());
    if (e->button() == Qt::RightButton) RightUp(e->position().toPoint());
}

// Returns tooltip text: "name: value" for an input, the name for an output, or a receptor's label
// with IN (left out for bias) and OUT to three decimals, or a connection's weight.
QString CDisplay::TextAt(QPoint canvas) const {
    if (!m_project || !m_project->m_bOpen) return {};
    if (CVariable* v = InputAt(canvas)) return QString::fromStdString(v->m_name + ": " + v->ValueText());
    if (COutput* o = OutputAt(canvas)) return QString::fromStdString(o->m_name);
    const CReceptorMgr* m = m_project->Model();
    if (!m || m_project->m_bModelView || Training()) return {};  // the network is drawn as one picture
    const QPoint at = ToModel(canvas);
    if (const CReceptor* r = m->ReceptorAt(at.x(), at.y())) {
        QString text = QString::fromStdString(r->m_label);
        if (r->m_iKind != kBias) text += QString::asprintf("\nIN:  %0.3f", r->m_dNetInput);
        return text + QString::asprintf("\nOUT: %0.3f", r->SendValue());
    }
    if (const CConnection* c = m->ConnectionAt(at.x(), at.y()))
        return QString::asprintf("weight: %0.3f", c->Weight());
    return {};
}

bool CDisplay::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // Tooltip text reads receptor values, so with a runner attached it is built inside the
        // runner's lock. Returning true stops the default tooltip handling.
        const QString text = m_runner ? m_runner->Locked([&] { return TextAt(help->pos()); }) : TextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void CDisplay::mouseMoveEvent(QMouseEvent* e) {
    // Hover runs only with no buttons held. MouseMove is still called and returns at once when no
    // gesture has a target.
    if (e->buttons() == Qt::NoButton) Hover(e->position().toPoint());
    MouseMove(e->position().toPoint(), e->buttons());
}

void CDisplay::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // The pointer has left: no receptor is under it any more.
    if (m_hoverID == 0) return;
    m_hoverID = 0;
    Draw();
}

// Redraws only when the receptor under the pointer changes, so plain pointer movement over one
// receptor or over empty space costs no render; ID 0 means none.
void CDisplay::Hover(QPoint canvas) {
    // The receptor under the pointer has its connections and their weights
    // drawn over the others: among hundreds of lines, its own can be read.
    std::int32_t id = 0;
    // While training runs the network is drawn as one picture: nothing to
    // bring forward, and the pointer never waits for a cycle.
    if (m_project && m_project->m_bOpen && !m_project->m_bModelView && !Training() && !InInputsBar(canvas) &&
        !InOutputsBar(canvas)) {
        const QPoint at = ToModel(canvas);
        const CReceptor* r = m_project->Model() ? m_project->Model()->ReceptorAt(at.x(), at.y()) : nullptr;
        id = r ? r->m_ID : 0;
    }
    if (id == m_hoverID) return;
    m_hoverID = id;
    Draw();
}

void CDisplay::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) DoubleClick(e->position().toPoint());
}

}  // namespace ks
