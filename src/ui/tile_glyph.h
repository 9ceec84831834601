#pragma once
// Where the parts of an input's and an output's tile lie inside the tile,
// worked out where the tiles are drawn. The gauge follows the value at
// drawing time, so a value set by the training thread never writes view
// geometry.
#include <algorithm>

#include "model/geometry.h"
#include "model/numeric.h"

namespace ks {

struct InputGlyph {
    KRect title, valueText, valueArea, gauge, knob;
    KPoint incrementLabel;
};

inline InputGlyph InputGlyphOf(const KRect& r) {
    const int w = r.right - r.left;
    InputGlyph g;
    g.title = {r.left + 4, r.top + 4, r.right - 4, r.top + 16};
    g.valueText = {r.left + 4, r.top + 24, r.right - 14, r.top + 36};
    g.valueArea = {r.left + 6, r.top + 20, r.right - 6, r.bottom - 14};
    g.incrementLabel = {r.left + 2, r.bottom - 12};
    g.gauge = {r.right - 12, r.top + 18, r.right - 4, r.bottom - 4};
    g.knob = {r.left + w / 2 - 6, r.bottom - 1, r.left + w / 2 + 6, r.bottom + 7};
    return g;
}

// The filled part of the gauge: from its bottom up in proportion to where
// the value lies in its range. A value beyond the range fills the gauge
// whole or not at all (never paints outside it); a zero range is empty.
inline KRect GaugeFill(const KRect& gauge, double value, double minimum, double maximum) {
    KRect fill = gauge;
    const double height = gauge.bottom - gauge.top, part = (value - minimum) / (maximum - minimum) * height;
    fill.top = gauge.bottom - (part > 0.0 ? Trunc32(std::min(part, height)) : 0);  // NaN: empty
    return fill;
}

struct OutputGlyph {
    KRect swatch, knob;
};

inline OutputGlyph OutputGlyphOf(const KRect& r) {
    const int w = r.right - r.left;
    return {{r.left + 4, r.bottom - 14, r.right - 4, r.bottom - 4}, {r.left + w / 2 - 6, r.top - 7, r.left + w / 2 + 6, r.top + 1}};
}

}  // namespace ks
