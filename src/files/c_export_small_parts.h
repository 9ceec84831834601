#pragma once
// What the float and fixed-point C text is made of: number spellings, the
// tables, and the writer of one stage's code. Internal to the C export.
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

// The C text of one stage (the processors, or the actions), for one case and
// for CASES cases side by side, with its tables.
struct StageWriter {
    const SmallNet& n;
    const SmallNet::Stage& g;
    const std::vector<int>& slot;  // each receptor's place in the value array
    int stage;                // 0: the processors, 1: the actions
    std::string S;            // its number in the tables' names
    bool fixed, compared;     // compared: the actions, compared as they are made (nothing reads them)
    const char* sum = SumType(fixed);
    const char* value = ValueType(fixed);  // a weight's type too
    const char* widen = fixed ? "(int32_t)" : "";
    std::size_t count = g.receivers.size();
    int width = g.dense ? g.linkStart[1] : 0;
    bool readsNoReceiver = true;
    std::size_t full = 0;     // blocks of kLanes receivers summed side by side
    // A dense stage whose senders hold consecutive value slots reads them from
    // this slot on, with no table of senders; else -1.
    int firstSlot = -1;

    StageWriter(const SmallNet& net, int which, bool fixedPoint, bool comparedActions, const std::vector<int>& slots);
    // The stage's tables: receivers (or, compared, the outputs' IDs), senders, weights, links, activations.
    void AddTables(Tables& t, const char* rtype, std::size_t rbytes) const;
    // `lanes`: in a loop that works out many at once.
    std::string Logistic(const std::string& accText, bool lanes = false) const;
    // The line that turns receiver i's sum into its value.
    std::string Assign(const std::string& indent, const std::string& accText, const std::string& lane = "") const;
    // The folded bias term's start and end of a sum: `acc = ` what it starts
    // from, and what follows its links (receiver `i`).
    std::string SumStart(const std::string& i) const;
    std::string SumEnd(const std::string& indent, const std::string& acc, const std::string& i) const;
    // The value array's index of link `k`'s sender in a dense stage.
    std::string Sender(const char* k) const;
    // A loop over the blocks, `blocks` at a time from b on.
    std::string BlockLoop(std::size_t blocks, const std::string& loop) const;
    // The blocks' receivers one at a time, for AVR.
    std::string BlockReceiversOneByOne() const;
    // The stage's code in NAME_net_decide, and in the batch for CASES cases side by side.
    std::string Single() const;
    std::string Batch() const;
};

}  // namespace ks::small_text
