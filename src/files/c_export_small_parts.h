#pragma once
// What the float and fixed-point C text is made of: number spellings, the
// tables, and each stage's tables and constants for the pasted loops.
// Internal to the C export.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "files/c_export_small.h"
#include "model/text.h"

namespace ks::small_text {

inline constexpr std::size_t kLanes = 8;  // receivers summed side by side (a vector's width of floats)

inline std::string FloatNum(double v) {
    const float f = static_cast<float>(v);
    if (std::isnan(f)) return "NAN";
    if (std::isinf(f)) return f > 0 ? "INFINITY" : "-INFINITY";
    return Format("%af", static_cast<double>(f));
}

inline const char* IndexType(std::int64_t largest) { return largest <= 255 ? "uint8_t" : largest <= 65535 ? "uint16_t" : "uint32_t"; }
inline std::size_t IndexBytes(std::int64_t largest) { return largest <= 255 ? 1 : largest <= 65535 ? 2 : 4; }

struct Tables {
    std::string text;
    std::size_t bytes = 0, weightBytes = 0;
    template <class T, class F>
    void Add(const char* type, std::size_t size, const std::string& name, const std::vector<T>& values, F spell) {
        text += Format("static const ROM_TABLE %s %s[%zu] = {", type, name.c_str(), std::max<std::size_t>(values.size(), 1));
        for (std::size_t i = 0; i < values.size(); ++i) text += (i % 12 == 0 ? "\n    " : " ") + spell(values[i]) + (i + 1 < values.size() ? "," : "");
        if (values.empty()) text += "0";
        text += "\n};\n";
        bytes += size * std::max<std::size_t>(values.size(), 1);
    }
};

inline std::string IntText(std::int64_t v) { return std::to_string(v); }

// The C types of a receptor's value (and of a weight) and of a sum, in the export's numbers.
inline const char* ValueType(bool fixed) { return fixed ? "int16_t" : "float"; }
inline const char* SumType(bool fixed) { return fixed ? "int32_t" : "float"; }

// One stage (the processors, or the actions): its tables, and its call of
// the pasted loops (src/files/small_loops.h) with its sizes as constants.
struct StageWriter {
    const SmallNet& n;
    const SmallNet::Stage& g;
    const std::vector<int>& slot;  // each receptor's place in the value array
    int stage;                // 0: the processors, 1: the actions
    std::string S;            // its number in the tables' names
    bool fixed, compared;     // compared: the actions, compared as they are made (nothing reads them)
    std::size_t count = g.receivers.size();
    int width = g.dense ? g.linkStart[1] : 0;
    bool readsNoReceiver = true;
    std::size_t full = 0;     // blocks of kLanes receivers summed side by side
    // A dense stage whose senders hold consecutive value slots reads them from
    // this slot on, with no table of senders; else -1.
    int firstSlot = -1;
    // The float logistics of the receivers after the blocks worked out
    // together, in this many lanes (whole vectors of four); 0: one by one.
    std::size_t padded = 0;

    StageWriter(const SmallNet& net, int which, bool fixedPoint, bool comparedActions, const std::vector<int>& slots);
    // The stage's tables: receivers (or, compared, the outputs' IDs), senders,
    // weights, links (`ltype`: one index type for every stage's), activations.
    void AddTables(Tables& t, const char* rtype, std::size_t rbytes, const char* ltype, std::size_t lbytes) const;
    // `#define STAGEn (struct ksn_stage){...}`, with what the loops need to know of it.
    std::string Descriptor() const;
};

}  // namespace ks::small_text
