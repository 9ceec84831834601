// The model view's bars: laying out their tiles, the lane the tiles show
// in beside the caption, and scrolling them by arrow, wheel and keyboard.
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "model/project.h"
#include "training/training_runner.h"
#include "ui/display.h"

namespace ks {

void CDisplay::LayoutBars(bool centre) {
    // The bar offsets and the tiles' places are the project's: changed under
    // the lock that guards it, like every other change.
    if (m_runner)
        m_runner->Locked([&] { LayoutBarsHeld(centre); });
    else
        LayoutBarsHeld(centre);
}

void CDisplay::LayoutBarsHeld(bool centre) {
    if (!m_project) return;
    const int w = width();
    CInputList& in = m_project->m_inputs;
    COutputList& out = m_project->m_outputs;
    if (centre) {
        in.m_iOffset = CProject::CentredBarOffset(in.Count(), in.m_iItemWidth, in.m_iSpacing, w);
        out.m_iOffset = CProject::CentredBarOffset(out.Count(), out.m_iItemWidth, out.m_iSpacing, w);
    }
    // Tiles that overflow their bar start at the first one when centred.
    if (centre && Lane(true).overflows) in.m_iOffset = Lane(true).left;
    if (centre && Lane(false).overflows) out.m_iOffset = Lane(false).left;
    KeepInLane(true);
    KeepInLane(false);
    int x = in.m_iOffset;
    for (const auto& v : in.m_items) {
        v->Place({x, 2, x + in.m_iItemWidth, 59});
        x += in.m_iItemWidth + in.m_iSpacing;
    }
    const int top = height() - kBarHeight;
    x = out.m_iOffset;
    for (const auto& o : out.m_items) {
        o->Place({x, top + 1, x + out.m_iItemWidth, top + 59});
        x += out.m_iItemWidth + out.m_iSpacing;
    }
}

CDisplay::Bar CDisplay::BarOf(bool inputs) const {
    if (inputs) {
        CInputList& in = m_project->m_inputs;
        return {in.Count(), in.m_iItemWidth, in.m_iSpacing, &in.m_iOffset};
    }
    COutputList& out = m_project->m_outputs;
    return {out.Count(), out.m_iItemWidth, out.m_iSpacing, &out.m_iOffset};
}

CDisplay::BarLane CDisplay::Lane(bool inputs) const {
    BarLane lane{m_captionWidth, width(), 0, false};
    if (!m_project) return lane;
    const Bar bar = BarOf(inputs);
    lane.total = bar.count > 0 ? bar.count * (bar.item + bar.spacing) - bar.spacing : 0;
    if (lane.total > lane.right - lane.left - 4) {
        lane.overflows = true;
        lane.left += kArrowWidth + 2;
        lane.right -= kArrowWidth + 2;
    }
    return lane;
}

void CDisplay::CentreBarsThatFit() {
    if (!m_project) return;
    for (const bool inputs : {true, false})
        if (!Lane(inputs).overflows) {
            const Bar bar = BarOf(inputs);
            *bar.offset = CProject::CentredBarOffset(bar.count, bar.item, bar.spacing, width());
        }
    LayoutBars(false);
}

void CDisplay::KeepInLane(bool inputs) {
    int& offset = *BarOf(inputs).offset;
    const BarLane lane = Lane(inputs);
    if (lane.total == 0) return;
    // Tiles that fit stay inside the lane; tiles that do not fill it, never
    // leaving a gap at either end.
    const int a = lane.left, b = lane.right - lane.total;
    offset = std::clamp(offset, std::min(a, b), std::max(a, b));
}

void CDisplay::ScrollBar(bool inputs, int tiles) {
    if (!m_project) return;
    const Bar bar = BarOf(inputs);
    *bar.offset -= tiles * (bar.item + bar.spacing);
    LayoutBars(false);
    Draw();
}

void CDisplay::ShowTile(bool inputs, int index) {
    if (!m_project || index < 0) return;
    const BarLane lane = Lane(inputs);
    if (!lane.overflows) return;
    const Bar bar = BarOf(inputs);
    int& offset = *bar.offset;
    const int left = offset + index * (bar.item + bar.spacing);
    if (left < lane.left)
        offset += lane.left - left;
    else if (left + bar.item > lane.right)
        offset -= left + bar.item - lane.right;
    else
        return;
    LayoutBars(false);
}

bool CDisplay::HitBarArrow(QPoint p) {
    for (bool inputs : {true, false}) {
        if (inputs ? !InInputsBar(p) : !InOutputsBar(p)) continue;
        const BarLane lane = Lane(inputs);
        if (!lane.overflows) return false;
        if (p.x() >= lane.left - kArrowWidth - 2 && p.x() < lane.left) {
            ScrollBar(inputs, -1);
            return true;
        }
        if (p.x() >= lane.right && p.x() < lane.right + kArrowWidth + 2) {
            ScrollBar(inputs, 1);
            return true;
        }
    }
    return false;
}

bool CDisplay::TileShown(const KPoint& anchor, bool inputs) const {
    const BarLane lane = Lane(inputs);
    return anchor.x >= lane.left && anchor.x < lane.right;
}

void CDisplay::wheelEvent(QWheelEvent* e) {
    const QPoint at = e->position().toPoint();
    if ((e->modifiers() & Qt::ControlModifier) && !InInputsBar(at) && !InOutputsBar(at)) {
        // Ctrl and the wheel zoom the network around the pointer.
        if (const int notches = e->angleDelta().y() / 120; notches != 0) ZoomAt(at, std::pow(1.25, notches));
        return e->accept();
    }
    const bool inputs = InInputsBar(at), outputs = InOutputsBar(at);
    if (!m_project || (!inputs && !outputs)) return QWidget::wheelEvent(e);
    // A notch moves a tile; a horizontal wheel or a touchpad swipe works too.
    const QPoint delta = e->angleDelta();
    const int amount = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    m_wheel += amount;
    const int tiles = m_wheel / 120;
    m_wheel -= tiles * 120;
    if (tiles != 0) ScrollBar(inputs, -tiles);
    e->accept();
}

}  // namespace ks
