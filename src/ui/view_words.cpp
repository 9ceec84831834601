/*
 * Builds the view described in words: one ViewTile per input, receptor and output, each with its
 * name, value text, description, rectangle in view coordinates and selection, plus the three
 * bands' rectangles. DescribeView reads the project while the caller holds the training lock. It
 * uses PictureRect to place the network's picture in model view. Find later looks a tile up by its
 * key.
 */
#include "ui/view_words.h"

#include <QSize>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

#include "model/project.h"

namespace ks {

namespace {

// KRect holds edges and QRect holds a corner and a size, so the height is bottom minus top.
QRect Q(const KRect& r) { return QRect(r.left, r.top, r.Width(), r.bottom - r.top); }
QString S(const std::string& s) { return QString::fromStdString(s); }

// Types the switch does not name are described as ranged doubles. A descriptor list names its
// items in their order.
QString TypeWords(const CVariable& v) {
    switch (v.m_iType) {
        case kBoolean: return "Boolean";
        case kRangedInteger: return QString("Ranged Integer from %1 to %2").arg(v.m_dMin).arg(v.m_dMax);
        case kDescriptorList: {
            QStringList items;
            for (const auto& item : v.m_items) items << S(item->text);
            return "Descriptor List: " + items.join(", ");
        }
        default: return QString("Ranged Double from %1 to %2").arg(v.m_dMin).arg(v.m_dMax);
    }
}

// A receptor's name as a listener can tell it from the others: its label
// with its kind (a label that is only the kind gets its place among its
// kind), and the input or output it stands for.
QString ReceptorName(const CReceptor& r, int ordinal) {
    // A label that is empty or equal to the kind becomes the kind and its ordinal. A label that
    // already starts with the kind is kept. Any other label gets the kind in front of it.
    const QString kind = KindName(r.m_iKind), label = S(r.m_label).trimmed();
    QString name = label.isEmpty() || label == kind ? QString("%1 %2").arg(kind).arg(ordinal)
                   : label.startsWith(kind)          ? label
                                                     : kind + " " + label;
    if (r.m_pVariable) name += " (" + S(r.m_pVariable->m_name) + ")";
    if (r.m_pOutput) name += " (" + S(r.m_pOutput->m_name) + ")";
    return name;
}

}  // namespace

// The part comes from the key's upper 32 bits. A key outside the three parts gives null, and the
// search within a part is linear.
const ViewTile* ViewWords::Find(std::int64_t key) const {
    const int part = PartOfKey(key);
    if (part < 0 || part >= kViewParts) return nullptr;
    for (const ViewTile& t : parts[part])
        if (t.key == key) return &t;
    return nullptr;
}

// There is no rectangle without a model.
QRect PictureRect(const CProject& project, double zoom) {
    const CReceptorMgr* m = project.Model();
    if (!m) return {};
    const QRect picture = Q(m->m_rect);
    const QPoint offset(project.m_viewOffset.x, project.m_viewOffset.y);
    // The picture stands where the network is drawn (in the middle once fitted or aligned).
    if (m->m_receptors.empty()) return picture.translated(offset);
    // The bounds start at the extremes so the first receptor sets them. They are kept as doubles
    // so that position plus size cannot overflow an int.
    double left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const auto& r : m->m_receptors) {
        left = std::min<double>(left, r->m_pos.x);
        top = std::min<double>(top, r->m_pos.y);
        right = std::max<double>(right, r->m_pos.x + r->m_iSize);
        bottom = std::max<double>(bottom, r->m_pos.y + r->m_iSize);
    }
    QRect placed = picture;
    // The centre is the offset plus the receptors' midpoint times zoom. For example, receptors
    // spanning x 0 to 100 at zoom 2 with an offset x of 10 give a centre x of 110.
    placed.moveCenter(offset + QPoint(static_cast<int>(std::lround((left + right) / 2.0 * zoom)),
                                      static_cast<int>(std::lround((top + bottom) / 2.0 * zoom))));
    return placed;
}

// The inputs' band is at the top and the outputs' band at the bottom, both barHeight tall. For
// example, an 800 by 600 view with a bar height of 50 gives a network band from y 50, 500 tall. A
// closed project gets only the bands.
ViewWords DescribeView(const CProject& project, QSize size, int barHeight, int focusPart, int focusIndex, double zoom) {
    ViewWords w;
    w.partRects[kPartInputs] = QRect(0, 0, size.width(), barHeight);
    w.partRects[kPartNetwork] = QRect(0, barHeight, size.width(), size.height() - 2 * barHeight);
    w.partRects[kPartOutputs] = QRect(0, size.height() - barHeight, size.width(), barHeight);
    if (!project.m_bOpen) return w;
    for (const auto& v : project.m_inputs.m_items) {
        ViewTile t;
        t.key = TileKey(kPartInputs, v->m_ID);
        t.name = S(v->m_name);
        t.value = S(v->ValueText());
        t.description = TypeWords(*v);
        t.rect = Q(v->m_rect);
        t.selected = v->m_bSelected;
        t.number = v->m_dValue;
        // This is the range a gauge uses: a descriptor list's item indexes, with 0 to 1 for a
        // boolean.
        t.minimum = v->m_iType == kDescriptorList ? 0.0 : v->m_dMin;
        t.maximum = v->m_iType == kDescriptorList ? static_cast<double>(v->m_items.size()) - 1.0
                    : v->m_iType == kBoolean      ? 1.0
                                                  : v->m_dMax;
        // Whole steps where the input takes whole values; else a hundredth of the range.
        t.step = v->m_iType == kRangedDouble ? (t.maximum - t.minimum) / 100.0 : 1.0;
        w.parts[kPartInputs].push_back(t);
    }
    // This stays null when there is no model or no winner, so no output is marked as the decision.
    const COutput* decision = nullptr;
    if (const CReceptorMgr* m = project.Model()) {
        if (const CReceptor* winner = m->DisplayWinner()) decision = winner->m_pOutput;
        // Drawn as one picture in model view: every receptor is somewhere inside it.
        const QRect picture = PictureRect(project, zoom);
        const QPoint offset(project.m_viewOffset.x, project.m_viewOffset.y);
        // Counts receptors per kind for kinds 1 to 4, so the first receptor of a kind gets 1.
        // Index 0 is unused, and other kinds get ordinal 0.
        int ordinal[5] = {};
        for (const auto& r : m->m_receptors) {
            ViewTile t;
            t.key = TileKey(kPartNetwork, r->m_ID);
            t.name = ReceptorName(*r, r->m_iKind >= 1 && r->m_iKind <= 4 ? ++ordinal[r->m_iKind] : 0);
            t.value = QString::asprintf("%0.3f", r->SendValue());
            t.description = r->m_iKind == kBias ? QString("sends %1").arg(t.value)
                                                : QString::asprintf("IN: %0.3f, OUT: %0.3f", r->m_dNetInput, r->SendValue());
            const QRect body = Q(r->m_geo.body);
            // In model view every receptor gets the whole picture's rectangle. At zoom 1 the body
            // is only moved by the offset; otherwise its corner and size are scaled first.
            t.rect = project.m_bModelView ? picture
                     : zoom == 1.0      ? body.translated(offset)
                                        : QRect(offset + body.topLeft() * zoom, body.size() * zoom);
            t.selected = r->m_bSelected;
            t.number = r->SendValue();
            w.parts[kPartNetwork].push_back(t);
        }
    }
    for (const auto& o : project.m_outputs.m_items) {
        ViewTile t;
        t.key = TileKey(kPartOutputs, o->m_ID);
        t.name = S(o->m_name);
        t.value = S(o->m_countLabel);
        // The decision is matched by object identity, not by name.
        t.decision = o.get() == decision;
        t.description = QString("%1 scenarios%2").arg(o->m_iScenarioCount).arg(t.decision ? "; the network's decision" : "");
        t.rect = Q(o->m_rect);
        t.selected = o->m_bSelected;
        w.parts[kPartOutputs].push_back(t);
    }
    // The focus is marked only when both part and index name an existing tile; otherwise no tile
    // is focused.
    if (focusPart >= 0 && focusPart < kViewParts && focusIndex >= 0 &&
        focusIndex < static_cast<int>(w.parts[focusPart].size()))
        w.parts[focusPart][static_cast<std::size_t>(focusIndex)].focused = true;
    return w;
}

}  // namespace ks
