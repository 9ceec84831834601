// Drawing the model view into its back buffer: the network (full or as one
// picture), the bars with their items, the palette strip and the training
// overlay.
#include <QPainter>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "model/project.h"
#include "model/text.h"
#include "ui/display.h"
#include "ui/tile_glyph.h"
#include "ui/view_words.h"
#include "ui/ui_messages.h"

namespace ks {

namespace {

// Pixel-level drawing needs the painter off the image for a moment.
template <class F>
void WithPixels(QPainter& p, QImage& image, F f) {
    // The painter's font and pen are kept because ending and beginning the painter again resets
    // its state; between the two, the callback writes to the image's pixels directly while no
    // painter is active on it.
    const QFont font = p.font();
    const QPen pen = p.pen();
    p.end();
    f();
    p.begin(&image);
    p.setFont(font);
    p.setPen(pen);
}

// KRect's right and bottom are exclusive, while QRect's corner point is inclusive. For example,
// KRect {10, 2, 70, 59} becomes a QRect from (10, 2) to (69, 58), which is 60 wide and 57 tall.
QRect Q(const KRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// Texts of the network that must not cover one another: each asks for its
// rectangle and is drawn only if nothing taken overlaps it. Rectangles are
// kept in bands of rows so a big network stays quick.
class CLabelSpace {
public:
    // A rectangle is stored once in every band its rows touch, so a test against it from any of
    // those bands finds it.
    void Reserve(const QRect& r) { ForBands(r, [&](std::vector<QRect>& band) { band.push_back(r); }); }
    // Two rectangles that overlap share at least one row, and therefore one band, so looking only
    // at this rectangle's own bands finds every clash. A free rectangle is reserved at once, so
    // later calls avoid it.
    bool Take(const QRect& r) {
        bool free = true;
        ForBands(r, [&](std::vector<QRect>& band) {
            for (const QRect& o : band)
                if (free && o.intersects(r)) free = false;
        });
        if (free) Reserve(r);
        return free;
    }

private:
    template <class F>
    void ForBands(const QRect& r, F f) {
        // Bands are 16 pixels tall. For example, a rectangle from row 30 to row 50 falls in bands
        // 1, 2 and 3.
        const int first = r.top() >> 4, last = r.bottom() >> 4;
        for (int b = first; b <= last; ++b) f(m_bands[b]);
    }
    // Bands are created on first use by the map's operator[].
    std::map<int, std::vector<QRect>> m_bands;
};

// The room a receptor's texts have: up to the next receptor on its row.
std::map<const CReceptor*, int> RoomToTheRight(const CReceptorMgr& m) {
    // Receptors share a row only when their bodies' tops are exactly equal.
    std::map<int, std::vector<const CReceptor*>> rows;
    for (const auto& r : m.m_receptors) rows[r->m_geo.body.top].push_back(r.get());
    std::map<const CReceptor*, int> room;
    for (auto& [y, row] : rows) {
        std::sort(row.begin(), row.end(), [](const CReceptor* a, const CReceptor* b) { return a->m_geo.body.left < b->m_geo.body.left; });
        // A receptor's room is the distance to the next body's left on its row, less 4, and the
        // last one on a row gets 160. For example, lefts of 100 and 180 give 76 and 160.
        for (std::size_t i = 0; i < row.size(); ++i)
            room[row[i]] = i + 1 < row.size() ? row[i + 1]->m_geo.body.left - row[i]->m_geo.body.left - 4 : 160;
    }
    return room;
}

struct Text {
    QPoint at;
    QString text;
};

// Returns each receptor's cut texts with their baselines. Every body and every kept text is also
// reserved in `space`, so weights placed later with Take keep off them.
std::map<const CReceptor*, std::vector<Text>> ReceptorTexts(const CReceptorMgr& m, bool names, bool values,
                                                            const std::function<QRect(const KRect&)>& place, double zoom,
                                                            const QFontMetrics& metrics, CLabelSpace& space, int right) {
    // Names and values are cut to the room before the next receptor on the
    // row and before the view's right edge (`right`; the whole text shows on
    // hover), so neighbours never overlap and the edge cuts nothing.
    const std::map<const CReceptor*, int> room = RoomToTheRight(m);
    std::map<const CReceptor*, std::vector<Text>> texts;
    // A name may be cut (with an ellipsis); a number is shown whole or not at
    // all, since a cut number reads as another number.
    auto add = [&](const CReceptor* r, QPoint at, const QString& full, int width, bool number = false) {
        // Near the view's right edge the room shrinks to what is left before `right`, and a
        // negative width is passed on as zero.
        width = std::min(width, right - at.x());
        const QString shown = number ? (metrics.horizontalAdvance(full) <= width ? full : QString())
                                     : metrics.elidedText(full, Qt::ElideRight, std::max(width, 0));
        // A name cut down to the ellipsis alone says nothing, so it is dropped like a number that
        // does not fit.
        if (shown.isEmpty() || shown == QStringLiteral("…")) return;
        // The reserved rectangle runs from the baseline up by the font's ascent, over the text as
        // shown rather than as given.
        space.Reserve(QRect(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(shown), metrics.height()));
        texts[r].push_back({at, shown});
    };
    // All bodies are reserved before any text, so no weight label can land on a receptor placed
    // later in the list.
    for (const auto& r : m.m_receptors) space.Reserve(place(r->m_geo.body));
    for (const auto& r : m.m_receptors) {
        const QRect body = place(r->m_geo.body);
        // The room is measured in model units, so it is scaled to the screen. For example, a room
        // of 76 at scale 0.5 gives 38 pixels.
        const int width = static_cast<int>(room.at(r.get()) * zoom);
        // The name's baseline is 8 pixels below the body plus 10 for the text's height.
        if (names) add(r.get(), QPoint(body.left(), body.bottom() + 1 + 8 + 10), QString::fromStdString(r->m_label), width);
        if (values) {
            // Values stand right of the body, so the body's width and one pixel come off the room.
            const int beside = width - body.width() - 1;
            // A bias receptor shows only its OUT value.
            if (r->m_iKind != kBias)
                add(r.get(), QPoint(body.right() + 1, body.top() + 10), QString::asprintf("  IN:  %0.3f", r->m_dNetInput), beside, true);
            add(r.get(), QPoint(body.right() + 1, body.bottom() + 1 - 12 + 10), QString::asprintf("  OUT: %0.3f", r->SendValue()), beside, true);
        }
    }
    return texts;
}

// The top and left edges take one colour and the bottom and right the other. Light over dark reads
// as raised; dark over light reads as sunken.
void Edge3D(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}


// An item's tile: yellow and sunken when selected, grey and raised otherwise.
void ItemTile(QPainter& p, const QRect& r, bool selected) {
    p.fillRect(r, selected ? ToQColor(0x00FFFF) : ToQColor(0xF0F0F0));
    const QColor dark(0x80, 0x80, 0x80), light(Qt::white);
    // Selection swaps the two colours, so a selected tile looks pressed in.
    Edge3D(p, r, selected ? dark : light, selected ? light : dark);
}

}  // namespace

// The layers are painted back to front: ground, network, training overlay, palette, rubber line,
// bars, then the ring. Because the rubber line is drawn before the bars, the bars cover the part
// of it that crosses them.
void CDisplay::Render() {
    QPainter p(&m_buffer);
    p.setFont(m_font1);
    const bool open = m_project && m_project->m_bOpen;
    if (open) {
        p.fillRect(m_buffer.rect(), ToQColor(m_project->m_colours[0]));
        CReceptorMgr* m = m_project->Model();
        if (m && !m->m_receptors.empty()) {
            const bool training = Training();
            // -1 means training. Otherwise the state is the count of scenarios not yet learned, or
            // 1 when there are none. For example, 10 scenarios with 7 learned give 3, and with all
            // 10 learned give 0.
            int state = -1;
            if (!training) {
                const CScenarioMgr* sm = m_project->Scenarios();
                const int count = sm ? sm->Count() : 0;
                state = count == 0 ? 1 : count - sm->m_iLearnedCount;
            }
            // The network is shown as one picture during training and whenever the project asks
            // for the model view.
            DrawNetwork(p, training || m_project->m_bModelView, state);
            if (training) DrawOverlay(p);
            if (m_bSimulationRunning) {
                p.setFont(m_font2);
                p.setPen(Qt::black);
                p.drawText(QPoint(kPaletteWidth + 10, kBarHeight + 20 + 14),
                           QString::asprintf("Tick Count: %d", m_project->m_iSimulationTicks));
                p.setFont(m_font1);
            }
        } else if (!m_bCollapsed) {
            DrawHint(p);
        }
        DrawPalette(p);
    } else {
        // With no open project, the empty-view image is stretched over the whole buffer, and the
        // bars are still drawn over it.
        p.drawImage(m_buffer.rect(), m_empty);
    }
    if (m_gesture.rubberShown) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(m_gesture.rubber);
    }
    DrawBars(p);
    if (m_gesture.ringShown) {
        // The ring is centred on the rubber line's far end, with a radius of 12 pixels.
        const QPoint e = m_gesture.rubber.p2();
        WithPixels(p, m_buffer, [&] {
            CTGraphics::DrawEllipseAA(m_buffer, e.x() - 12, e.y() - 12, e.x() + 12, e.y() + 12, 0x0000FF);
        });
    }
}

void CDisplay::DrawHint(QPainter& p) {
    p.setFont(m_font2);
    p.setPen(Qt::black);
    // Each line is centred in a rectangle that loses 30 pixels of height and moves 30 down, so
    // each centre sits 15 pixels below the previous one. For a height of 400, the centres are at
    // 180, 195 and 210.
    for (int k = 0; k < 3; ++k) {
        const QRect r(kPaletteWidth, 30 * k, width() - kPaletteWidth, height() - 40 - 30 * k);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, msg::kHintLines[k]);
    }
    p.setFont(m_font1);
}

void CDisplay::DrawReceptor(QPainter& p, const CReceptor& r, bool network) {
    // Palette templates are drawn as they are; the network at the view's scale.
    const QPoint at = network ? Canvas(r.m_pos) : QPoint(r.m_pos.x, r.m_pos.y);
    // A network receptor is scaled but never drawn smaller than 4 pixels. For example, a size of
    // 24 at scale 0.1 gives 4, not 2.
    const int x = at.x(), y = at.y(), s = network ? std::max(4, static_cast<int>(std::lround(r.m_iSize * m_zoom))) : r.m_iSize;
    // The selection ring reaches 6 pixels beyond the icon on every side.
    if (r.m_bSelected)
        WithPixels(p, m_buffer, [&] { CTGraphics::DrawEllipseAA(m_buffer, x - 6, y - 6, x + s + 5, y + s + 5, 0x00FFFF); });
    static const int kCell[5] = {0, 0, 48, 24, 72};  // by kind: sensor, processor, bias, action
    // Any kind outside 1 to 4 falls back to the strip's first cell.
    const int cell = r.m_iKind >= 1 && r.m_iKind <= 4 ? kCell[r.m_iKind] : 0;
    // White is transparent in the icon strip.
    QImage icon = m_icons.copy(cell, 0, 24, 24).convertToFormat(QImage::Format_ARGB32);
    // The copy is converted to ARGB32 first so that it has an alpha channel. This is done again
    // each time a receptor is drawn.
    for (int iy = 0; iy < 24; ++iy)
        for (int ix = 0; ix < 24; ++ix)
            if (icon.pixel(ix, iy) == qRgb(255, 255, 255)) icon.setPixel(ix, iy, qRgba(0, 0, 0, 0));
    // The 24-pixel icon is scaled into the receptor's square.
    p.drawImage(QRect(x, y, s, s), icon);
}

// The model view's picture, joined to the bars' items in sight.
void CDisplay::DrawPicture(QPainter& p, int state) {
    // -1 (training) picks the first picture, 0 (all learned) the second, and any other count the
    // third.
    CReceptorMgr& m = *m_project->Model();
    const bool showConnections = m_project->m_bShowConnections;
    const QColor lines = ToQColor(m.m_colours[kSlotLines]);
    const QRect r = PictureRect(*m_project, m_zoom);
    p.drawImage(r.topLeft(), m_pictures[state == -1 ? 0 : state == 0 ? 1 : 2]);
    // The counts and the name are left off while the model is accumulating changes.
    if (!m.m_bAccumulateChanges) {
        p.drawText(QPoint(r.left() + 12, r.top() + 12 + 10), QString::asprintf("Inputs: %d", m.m_iInputCount));
        p.drawText(QPoint(r.right() + 1 - 54, r.bottom() + 1 - 28 + 10), QString::asprintf("Outputs: %d", m.m_iOutputCount));
        p.setFont(m_font2);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m.m_name));
        p.setFont(m_font1);
    }
    if (showConnections) {
        p.setPen(lines);
        // The model's width is split into count + 1 equal steps. For example, a width of 300 with
        // 2 inputs puts the joins at 100 and 200 from the picture's left.
        int step = m.m_rect.Width() / (m.m_iInputCount + 1), k = 1;
        // Each attached item has its place on the picture's edge; only
        // the items in sight are joined to it.
        for (CReceptor* s : m.Sensors()) {
            // A sensor with no input skips without taking a place on the edge.
            if (!s->m_pVariable) continue;
            const KPoint a = s->m_pVariable->m_anchor;
            if (TileShown(a, true)) p.drawLine(QPoint(a.x, a.y), QPoint(r.left() + k * step, r.top()));
            // The place is advanced even for a tile scrolled out of sight, so the other joins keep
            // their places.
            ++k;
        }
        step = m.m_rect.Width() / (m.m_iOutputCount + 1);
        k = 1;
        for (CReceptor* act : m.Actions()) {
            if (!act->m_pOutput) continue;
            const KPoint a = act->m_pOutput->m_anchor;
            // Output joins meet the picture two pixels above its bottom edge.
            if (TileShown(a, false)) p.drawLine(QPoint(a.x, a.y), QPoint(r.left() + k * step, r.bottom() + 1 - 2));
            ++k;
        }
    }
}

// The hovered receptor's connections, full strength, with their weights.
void CDisplay::DrawHoveredConnections(QPainter& p, const CReceptor& hovered) {
    const CReceptorMgr& m = *m_project->Model();
    const QFontMetrics metrics = p.fontMetrics();
    // These are drawn after every other connection, twice as thick, so they stand out on top.
    p.setPen(QPen(ToQColor(m.m_colours[kSlotLines]), 2));
    for (const auto* links : {&hovered.m_inputLinks, &hovered.m_outputLinks})
        for (const CLink& l : *links) {
            const CConnection* c = l.connection;
            if (!c || !c->m_pSender || !c->m_pReceiver) continue;
            p.drawLine(Canvas(c->m_start), Canvas(c->m_end));
        }
    // Each weight stands near the connection's far end, where the lines
    // spread apart; one that would cover another is left to the tooltip.
    p.setPen(ToQColor(m.m_colours[kSlotText]));
    std::vector<QRect> taken;
    for (const auto* links : {&hovered.m_inputLinks, &hovered.m_outputLinks})
        for (const CLink& l : *links)
            if (const CConnection* c = l.connection; c && c->m_pSender && c->m_pReceiver) {
                // The near end is the one at the hovered receptor, whichever way the connection
                // runs.
                const bool incoming = c->m_pReceiver == &hovered;
                const QPoint near = Canvas(incoming ? c->m_end : c->m_start), far = Canvas(incoming ? c->m_start : c->m_end);
                const QString w = QString::asprintf("%0.3f", c->Weight());
                // The label sits 30% of the way from the far end towards the near end. For
                // example, a far end at (0, 0) and a near end at (100, 0) give (30, 0).
                const QPoint centre = far + (near - far) * 0.3;
                const int width = metrics.horizontalAdvance(w);
                const QRect box(centre.x() - width / 2, centre.y() - metrics.height() / 2, width, metrics.height());
                // Only the weights of this receptor are checked against each other here, not the
                // network's other texts.
                if (std::any_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(box); })) continue;
                taken.push_back(box);
                // A translucent white box keeps the number readable over the lines beneath it.
                p.fillRect(box, QColor(255, 255, 255, 220));
                p.drawText(box, Qt::AlignCenter, w);
            }
}

// Texts are placed first so that they reserve their room. Then connections and their weights are
// drawn, then the lines to the bars, the hovered receptor's connections, and finally the receptors
// with their texts on top.
void CDisplay::DrawNetwork(QPainter& p, bool pictureMode, int state) {
    CReceptorMgr& m = *m_project->Model();
    const bool showConnections = m_project->m_bShowConnections;
    const QColor lines = ToQColor(m.m_colours[kSlotLines]);
    p.setPen(ToQColor(m.m_colours[kSlotText]));
    // The text colour is set before the picture branch, so the picture's counts and name use it
    // too.
    if (pictureMode) return DrawPicture(p, state);
    const QFontMetrics metrics = p.fontMetrics();
    CLabelSpace space;
    // Texts at a scale where they would cover each other are left to the pointer's tooltip.
    const bool readable = m_zoom >= 0.6;
    // Below scale 0.6 no names, values or weights are drawn.
    auto texts = ReceptorTexts(m, readable && m_project->m_bShowNames, readable && m_project->m_bShowValues,
                               [this](const KRect& r) { return Canvas(r); }, m_zoom, metrics, space, width());
    if (showConnections) {
        // Many connections are drawn light, so the receptors stay readable among them.
        QColor drawn = lines;
        // Above 400 connections the alpha is 90, and above 4000 it is 40.
        if (m.m_connections.size() > 400) drawn.setAlpha(m.m_connections.size() > 4000 ? 40 : 90);
        p.setPen(QPen(drawn, 1));
        for (const auto& c : m.m_connections) {
            if (!c->m_pSender || !c->m_pReceiver) continue;
            const QPoint a = Canvas(c->m_start), b = Canvas(c->m_end);
            // The smoothed pixel routine is used only for fully opaque lines. Translucent ones go
            // through the painter, which applies the alpha.
            if (m.m_bSmoothLines && drawn.alpha() == 255)
                WithPixels(p, m_buffer, [&] { CTGraphics::DrawLineAA(m_buffer, a.x(), a.y(), b.x(), b.y(), m.m_colours[kSlotLines]); });
            else
                p.drawLine(a, b);
            if (m_project->m_bShowWeights && readable) {
                // A weight that would cover a receptor, its texts or another
                // weight is left out; hovering the connection shows it.
                const QString w = QString::asprintf("%0.3f", c->Weight());
                const QPoint at = Canvas(c->m_mid);
                // Take both tests and reserves, so a weight placed here also keeps later weights
                // off its spot. Its rectangle runs up from the baseline at the connection's
                // midpoint.
                if (space.Take(QRect(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(w), metrics.height()))) {
                    p.setPen(ToQColor(m.m_colours[kSlotText]));
                    p.drawText(at, w);
                    // The pen goes back to the connection colour for the next line.
                    p.setPen(QPen(drawn, 1));
                }
            }
        }
        for (CReceptor* s : m.Sensors()) {
            if (!s->m_pVariable || !TileShown(s->m_pVariable->m_anchor, true)) continue;  // scrolled out of sight
            // Anchors are already in canvas coordinates and are not scaled; only the sensor's end
            // is mapped through Canvas.
            const int ax = s->m_pVariable->m_anchor.x, ay = s->m_pVariable->m_anchor.y;
            const QPoint end = Canvas(s->m_geo.inputPoint);
            if (m.m_bSmoothLines)
                WithPixels(p, m_buffer, [&] { CTGraphics::DrawLineAA(m_buffer, ax, ay + 10, end.x(), end.y(), m.m_colours[kSlotLines]); });
            else
                p.drawLine(QPoint(ax, ay + 10), end);
            // A bracket 22 pixels wide opens upward under the tile's anchor, with its crossbar 10
            // pixels below the anchor, where the line starts.
            p.drawPolyline(QPolygon({QPoint(ax - 12, ay + 4), QPoint(ax - 12, ay + 10), QPoint(ax + 10, ay + 10), QPoint(ax + 10, ay + 4)}));
        }
        for (CReceptor* a : m.Actions()) {
            if (!a->m_pOutput || !TileShown(a->m_pOutput->m_anchor, false)) continue;
            const int ax = a->m_pOutput->m_anchor.x, ay = a->m_pOutput->m_anchor.y;
            const QPoint end = Canvas(a->m_geo.outputPoint);
            if (m.m_bSmoothLines)
                WithPixels(p, m_buffer, [&] { CTGraphics::DrawLineAA(m_buffer, ax, ay - 10, end.x(), end.y(), m.m_colours[kSlotLines]); });
            else
                p.drawLine(QPoint(ax, ay - 10), end);
            // This mirrors the input bracket: the crossbar is 10 pixels above the output's anchor
            // and the sides drop to 4 above it.
            p.drawPolyline(QPolygon({QPoint(ax - 12, ay - 4), QPoint(ax - 12, ay - 10), QPoint(ax + 10, ay - 10), QPoint(ax + 10, ay - 4)}));
        }
    }
    // Nothing is highlighted when connections are hidden, when no receptor is hovered (id 0), or
    // when the id finds no receptor.
    if (const CReceptor* hovered = showConnections && m_hoverID ? m.FindReceptor(m_hoverID) : nullptr)
        DrawHoveredConnections(p, *hovered);
    p.setPen(ToQColor(m.m_colours[kSlotText]));
    // Receptors and their texts are drawn last, so the lines never cover them.
    for (const auto& r : m.m_receptors) {
        DrawReceptor(p, *r, true);
        for (const Text& t : texts[r.get()]) p.drawText(t.at, t.text);
    }
    // The label shows the scale as a whole percentage. For example, 0.5 reads as 50%.
    if (m_zoom != 1.0) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(QRect(kPaletteWidth + 6, kBarHeight + 4, 200, 14), Qt::AlignLeft | Qt::AlignTop,
                   QString("Scale %1% (Ctrl+0: whole)").arg(static_cast<int>(std::lround(m_zoom * 100))));
    }
}



void CDisplay::DrawInputItem(QPainter& p, const CVariable& v) {
    const QRect r = Q(v.m_rect);
    ItemTile(p, r, v.m_bSelected);
    // Every part of the tile (title, value area, gauge, knob) is laid out from the tile's
    // rectangle.
    const InputGlyph g = InputGlyphOf(v.m_rect);
    p.setPen(Qt::black);
    p.fillRect(Q(g.title), ToQColor(v.m_colour));
    // A negative increment is shown as dt-, and any other as dt+.
    if (v.m_bAutoIncrement) p.drawText(QPoint(g.incrementLabel.x, g.incrementLabel.y + 10), v.m_dIncrement < 0 ? "dt-" : "dt+");
    const QString text = QString::fromStdString(v.ValueText());
    switch (v.m_iType) {
    case kBoolean: {
        const KRect a = g.valueArea;
        // The value's colour fills an ellipse, and the value's text is centred over it.
        WithPixels(p, m_buffer, [&] { CTGraphics::DrawEllipseAA(m_buffer, a.left, a.top, a.right, a.bottom, v.ValueColour()); });
        p.drawText(Q(a), Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    }
    case kRangedInteger:
    case kRangedDouble:
        p.fillRect(Q(g.gauge), Qt::white);
        // The red part of the gauge is sized by GaugeFill from the value within its minimum and
        // maximum.
        p.fillRect(Q(GaugeFill(g.gauge, v.m_dValue, v.m_dMin, v.m_dMax)), ToQColor(0xC80000));
        Edge3D(p, Q(g.gauge), ToQColor(0xC0C0C0), ToQColor(0xF0F0F0));
        p.setPen(Qt::black);
        p.drawText(Q(g.valueText), Qt::AlignHCenter | Qt::AlignTop, text);
        break;
    case kDescriptorList:
        // A list input with no current item shows only its text, with no colour or frame.
        if (v.m_pCurrentItem) {
            p.fillRect(Q(g.valueArea), ToQColor(v.ValueColour()));
            Edge3D(p, Q(g.valueArea), ToQColor(0xC0C0C0), ToQColor(0xF0F0F0));
        }
        p.setPen(Qt::black);
        p.drawText(Q(g.valueArea), Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    default: break;
    }
    p.setPen(Qt::black);
    // Cut in the middle: names that share a beginning ("sepal_length",
    // "sepal_width") stay told apart by their ends.
    // One pixel above and two below the frame, so underscores show.
    p.drawText(Q(g.title).adjusted(0, -1, 0, 2), Qt::AlignHCenter | Qt::AlignVCenter,
               p.fontMetrics().elidedText(QString::fromStdString(v.m_name), Qt::ElideMiddle, Q(g.title).width()));
    // The title's frame is drawn after the name, so the text's extra pixel above and below does
    // not cover it.
    Edge3D(p, Q(g.title), ToQColor(0xC0C0C0), ToQColor(0xF0F0F0));
    // The knob is framed on three sides, and its top is left open.
    p.fillRect(Q(g.knob), ToQColor(0xF0F0F0));
    p.setPen(QColor(0x80, 0x80, 0x80));
    const QRect k = Q(g.knob);
    p.drawLine(k.topLeft(), k.bottomLeft());
    p.drawLine(k.bottomLeft(), k.bottomRight());
    p.drawLine(k.topRight(), k.bottomRight());
    p.setPen(Qt::black);
}

void CDisplay::DrawOutputItem(QPainter& p, const COutput& o) {
    const QRect r = Q(o.m_rect);
    ItemTile(p, r, o.m_bSelected);
    const OutputGlyph g = OutputGlyphOf(o.m_rect);
    p.fillRect(Q(g.knob), ToQColor(0xF0F0F0));
    p.fillRect(Q(g.swatch), ToQColor(o.m_colour));
    p.setPen(Qt::black);
    // Right-aligned in the tile: a count of five digits still shows whole.
    p.drawText(QRect(r.left() + 2, r.top() + 6, r.width() - 4, 14), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
               QString::fromStdString(o.m_countLabel));
    // The name is cut in the middle, like an input's, to two pixels less than the tile's width.
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(QString::fromStdString(o.m_name), Qt::ElideMiddle, r.width() - 2));
}

void CDisplay::DrawBars(QPainter& p) {
    const int w = width(), h = height();
    struct Bar { QRect rect; COLORREF towards; const char* title; const char* hint; bool top; };
    // Each bar starts one pixel left of the view and is one pixel wider than it, so its left frame
    // edge falls outside the image.
    const Bar bars[2] = {
        {QRect(-1, 0, w + 1, kBarHeight), 0xC0C0C0, "Inputs Bar", "(Dbl-Click inputs to edit...)", true},
        {QRect(-1, h - kBarHeight, w + 1, kBarHeight), 0xD2D2D2, "Outputs Bar", "(Dbl-Click outputs to edit...)", false},
    };
    for (int b = 0; b < 2; ++b) {
        const Bar& bar = bars[b];
        // The gradient is written straight into the image, so the painter is ended around it; the
        // pen and font are set again afterwards.
        p.end();
        CTGraphics::FillGradientV(m_buffer, bar.rect, bar.towards);
        p.begin(&m_buffer);
        // Dark above and light below frame the bar as sunken.
        Edge3D(p, bar.rect.adjusted(0, 0, -1, -1), QColor(0x80, 0x80, 0x80), QColor(0xF4, 0xF4, 0xF4));
        p.setPen(Qt::black);
        p.setFont(m_font2);
        const QPoint title = bar.rect.topLeft() + QPoint(10, 6);
        p.drawText(title + QPoint(0, 12), bar.title);
        p.setFont(m_font1);
        // With no project, both bars show a count of 0.
        const int count = !m_project ? 0 : b == 0 ? m_project->m_inputs.Count() : m_project->m_outputs.Count();
        p.drawText(title + QPoint(4, 20 + 12), QString::asprintf("Count: %d", count));
        p.drawText(title + QPoint(4, 34 + 12), bar.hint);
    }
    if (!m_project) return;
    p.setFont(m_font1);
    for (bool inputs : {true, false}) {
        const BarLane lane = Lane(inputs);
        // Tiles show only in their lane (an input's knob hangs below its bar).
        const int top = inputs ? 0 : h - kBarHeight - 8;
        p.save();
        p.setClipRect(QRect(lane.left, top, lane.right - lane.left, kBarHeight + 8));
        if (inputs)
            for (const auto& v : m_project->m_inputs.m_items) DrawInputItem(p, *v);
        else
            for (const auto& o : m_project->m_outputs.m_items) DrawOutputItem(p, *o);
        p.restore();
        // Arrows are drawn only for a bar whose tiles overflow their lane.
        if (!lane.overflows) continue;
        const int offset = inputs ? m_project->m_inputs.m_iOffset : m_project->m_outputs.m_iOffset;
        const int barTop = inputs ? 0 : h - kBarHeight;
        // The arrows sit just outside the lane on each side, within the spans that HitBarArrow
        // treats as a press on an arrow.
        const QRect back(lane.left - kArrowWidth - 1, barTop + 4, kArrowWidth, kBarHeight - 8);
        const QRect ahead(lane.right + 1, barTop + 4, kArrowWidth, kBarHeight - 8);
        // An arrow is dark while there is more that way.
        const bool more[2] = {offset < lane.left, offset + lane.total > lane.right};
        const QRect arrows[2] = {back, ahead};
        for (int a = 0; a < 2; ++a) {
            ItemTile(p, arrows[a], false);
            const QPoint c = arrows[a].center();
            // d turns the triangle so that its tip points left for the back arrow and right for
            // the ahead arrow.
            const int d = a == 0 ? -1 : 1;
            p.setPen(Qt::NoPen);
            p.setBrush(more[a] ? QColor(0x30, 0x30, 0x30) : QColor(0xB0, 0xB0, 0xB0));
            p.drawPolygon(QPolygon({QPoint(c.x() + 4 * d, c.y()), QPoint(c.x() - 3 * d, c.y() - 7), QPoint(c.x() - 3 * d, c.y() + 7)}));
            p.setBrush(Qt::NoBrush);
        }
    }
}

void CDisplay::DrawPalette(QPainter& p) {
    // The strip fills the height between the two bars.
    const QRect strip(0, kBarHeight, kPaletteWidth, height() - 2 * kBarHeight);
    p.fillRect(strip, QColor(0xE8, 0xEC, 0xF2));
    p.setPen(QColor(0xB0, 0xB8, 0xC8));
    p.drawLine(strip.topRight(), strip.bottomRight());
    // Palette templates are drawn at their own place and size, unscaled.
    for (const auto& t : m_palette) DrawReceptor(p, *t, false);
}

void CDisplay::DrawOverlay(QPainter& p) {
    CReceptorMgr& m = *m_project->Model();
    const CScenarioMgr& sm = *m_project->Scenarios();
    const QRect net = PictureRect(*m_project, m_zoom);
    // The score chart is inset from the picture, and the learned bar stands near the picture's
    // left edge.
    const QRect chart = net.adjusted(20, 4, -18, -4);
    const QRect bar(net.left() + 12, net.top() + 16, 6, net.height() - 32);
    const int n = sm.Count();
    if (n > 0) {
        // This gives the pixels per scenario, used when every scenario gets its own point.
        const float step = static_cast<float>(chart.width()) / static_cast<float>(n);
        if (m.Trainable()) {
            // On a pale ground, so the line reads over the network; with more
            // scenarios than pixels each pixel column shows their mean score,
            // never a solid block of zigzags.
            const int room = std::max(1, chart.width() - 8);
            // For example, 1000 scenarios with 392 pixels of room give 392 columns. Scenario k
            // goes to column k * 392 / 1000, so column 0 holds scenarios 0 to 2.
            const int columns = std::min(n, room);
            std::vector<double> sum(static_cast<std::size_t>(columns), 0.0);
            std::vector<int> count(static_cast<std::size_t>(columns), 0);
            int k = 0;
            auto add = [&](const CScenario& s) {
                // Scenarios beyond the count n are ignored, so the column index stays below
                // columns.
                if (k >= n) return;
                // The product is taken in 64 bits, so many scenarios times many columns cannot
                // overflow an int.
                const auto c = static_cast<std::size_t>(static_cast<std::int64_t>(k++) * columns / n);
                sum[c] += s.m_fScore;
                ++count[c];
            };
            // The training's order when it made one; the project's otherwise.
            if (sm.Sorted().size() == sm.Scenarios().size())
                for (const CScenario* s : sm.Sorted()) add(*s);
            else
                for (const auto& s : sm.Scenarios()) add(*s);
            // The pale ground is 52 pixels tall, covering the line's 40-pixel span with some room
            // to spare.
            p.fillRect(QRect(chart.left(), chart.top() + 4, chart.width(), 52), QColor(255, 255, 255, 200));
            QPolygon line;
            for (int c = 0; c < columns; ++c) {
                const auto at = static_cast<std::size_t>(c);
                // With no more scenarios than pixels, points are spaced by step; otherwise each
                // column takes one pixel.
                const int x = n <= room ? static_cast<int>(c * step) : c;
                // Each point sits 10 pixels below the chart's top plus 40 times the column's mean
                // score, so a mean of 1 is drawn 40 pixels below a mean of 0.
                line << QPoint(chart.left() + 4 + x, chart.top() + 10 + static_cast<int>(40 * sum[at] / count[at]));
            }
            p.setPen(QPen(ToQColor(0xC80000), 1));
            p.drawPolyline(line);
        }
        // The learned bar fills upward from its bottom by the learned count times the training's
        // unit.
        const int filled = static_cast<int>(sm.m_iLearnedCount * m_project->m_training.learnedBarUnit);
        p.fillRect(QRect(QPoint(bar.left(), bar.bottom() - filled), bar.bottomRight()), ToQColor(0xC80000));
    }
    p.setPen(Qt::black);
    p.setFont(m_font2);
    // The three counters stand right of the chart, at baselines 10, 24 and 48 pixels below its top
    // plus 12.
    const int x = chart.right() + 24, y = chart.top() + 12;
    p.drawText(QPoint(x, y + 10), QString::asprintf("Cycles: %d", m_project->m_iCycleCounter));
    p.drawText(QPoint(x, y + 14 + 10), QString::asprintf("Learned: %d", sm.m_iLearnedCount));
    p.drawText(QPoint(x, y + 38 + 10), QString("Learn Time: ") + QString::fromStdString(m_project->m_elapsedText));
    p.setFont(m_font1);
}

}  // namespace ks
