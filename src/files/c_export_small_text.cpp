// The C text of the float and fixed-point exports, from the layout that
// c_export_small.cpp builds and emulates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/c_export_small.h"
#include "files/c_export_small_parts.h"
#include "model/project.h"
#include "model/text.h"
#include "sum_block_text.h"

namespace ks {

using namespace small_text;

namespace {

// The C helpers of the fixed-point export: the sensors' scaling (of
// fixed-point inputs too), the logistic table's lookup and the other activations.
std::string FixedHelpers(const SmallNet& n) {
    std::string s;
    if (n.fixedInput) {
        const long long one = 1LL << n.valueShift;
        s += Format(R"C(/* A fixed-point input onto its sensor, in integers: ((x - minimum) * factor) / 2^shift - 3,
 * rounded half away from zero, with %d fraction bits (saturating). */
static int16_t sensor_q(int i, int32_t x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    int64_t q;
    if (type == 0) return x == 0 ? 0 : %lld;
    if (type == 7) {
        const int64_t d = (int64_t)scaling_items[k] - 1;
        int64_t num;
        if (d <= 0) return 0;
        num = (int64_t)(x / ((int32_t)1 << %d)) * %lldLL;
        q = num >= 0 ? (num + d / 2) / d : -((-num + d / 2) / d);
    } else if (scaling_factor[k] == 0) {
        q = -%lldLL;
    } else {
        const int64_t p = ((int64_t)x - scaling_minimum[k]) * scaling_factor[k], m = p < 0 ? -p : p;
        q = (m + ((int64_t)1 << (scaling_shift[k] - 1))) >> scaling_shift[k];
        q = (p < 0 ? -q : q) - %lldLL;
    }
    if (q > 32767) q = 32767;
    if (q < -32767) q = -32767;
    return (int16_t)q;
}
)C",
                    n.valueShift, one, n.inputShift, 4 * one, 3 * one, 3 * one);
    }
    if (!n.fixedInput) s += Format(R"C(/* An input onto its sensor, as the trainer scales it, then to %d fraction bits (saturating). */
static int16_t sensor_q(int i, double x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    const int32_t items = scaling_items[k];
    const double scale = scaling_factor[k];
    double out, q;
    if (type == 0) {
        out = x == 0.0 ? 0.0 : 1.0;
    } else if (type == 7) {
        int32_t index = INT32_MIN;
        if (x > -2147483649.0 && x < 2147483648.0) index = (int32_t)x;
        out = items <= 1 ? 0.0 : (double)(float)(scale * (double)index);
    } else if (scale == 0.0) {
        out = -3.0;
    } else {
        out = (x - scaling_minimum[k]) * scale - 3.0;
        if (!isfinite(out)) out = -3.0;
    }
    q = out * %d.0;
    if (q > 32767.0) q = 32767.0;
    if (q < -32767.0) q = -32767.0;
    return (int16_t)(q >= 0 ? (int32_t)(q + 0.5) : -(int32_t)(-q + 0.5));
}
)C",
                                   n.valueShift, 1 << n.valueShift);
    s += R"C(
/* Toward zero (a right shift of a negative number is not defined in C). */
static int32_t shift_down(int32_t a, int s) { return s <= 0 ? a : a >= 0 ? a >> s : -((-a) >> s); }

/* The logistic of a sum with `shift` fraction bits: the table between -8 and +8
 * (points 1/16 apart, linear in between), its ends beyond. */
static int32_t logistic_q(int32_t acc, int shift) {
    const int32_t limit = shift <= 27 ? (int32_t)8 << shift : INT32_MAX;
    int32_t u, index, frac;
    if (shift <= 27 && acc >= limit) return logistic_table[256];
    if (shift <= 27 && acc <= -limit) return logistic_table[0];
    u = shift_down(acc, shift - 12) + 32768; /* 12 fraction bits, from 0 at -8 */
    index = u >> 8;
    frac = u & 255;
    if (index >= 256) return logistic_table[256];
    return logistic_table[index] + ((((int32_t)logistic_table[index + 1] - logistic_table[index]) * frac) >> 8);
}
)C";
    if (!n.stages[0].allLogistic || !n.stages[1].allLogistic)
        s += Format(R"C(
static int32_t activate_q(int code, int32_t threshold, int bit, int32_t acc, int shift) {
    const int32_t one = (int32_t)1 << %d;
    switch (code) {
    case 0: case 5: return acc >= threshold ? one : 0;
    case 2: return logistic_q(acc, shift);
    case 3: return (acc < 0 ? -acc : acc) <= threshold ? one : 0;
    case 4: return acc <= threshold ? one : 0;
    case 6: return (((uint32_t)shift_down(acc, shift) >> (uint32_t)bit) & 1u) ? one : 0;
    default: return 0;
    }
}
)C",
                    n.valueShift);
    return s;
}

// The C helpers of the float export: the sensors' scaling, the logistic and the other activations.
std::string FloatHelpers(const SmallNet& n) {
    std::string s;
    s += std::string(kSmallLogisticText) + "\n";
    s += R"C(static int32_t trunc32f(float x) {
    if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
    return (int32_t)x;
}

static float sensor_f(int i, float x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    const float scale = scaling_factor[k];
    float out;
    if (type == 0) return x == 0.0f ? 0.0f : 1.0f;
    if (type == 7) return scaling_items[k] <= 1 ? 0.0f : scale * (float)trunc32f(x);
    if (scale == 0.0f) return -3.0f;
    out = (x - scaling_minimum[k]) * scale - 3.0f;
    return isfinite(out) ? out : -3.0f;
}
)C";
    if (!n.stages[0].allLogistic || !n.stages[1].allLogistic)
        s += R"C(
static float activate_f(int code, float threshold, int bit, float net) {
    switch (code) {
    case 0: case 5: return net >= threshold ? 1.0f : 0.0f;
    case 1: return net;
    case 2: return ksr_logistic_f(net);
    case 3: return (net < 0.0f ? -net : net) <= threshold ? 1.0f : 0.0f;
    case 4: return net <= -threshold ? 1.0f : 0.0f;
    case 6: return (((uint32_t)trunc32f(net) >> (uint32_t)bit) & 1u) ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}
)C";
    return s;
}

// The C helpers the decision calls, in the export's numbers.
std::string HelperFunctions(const SmallNet& n, bool fixed) { return fixed ? FixedHelpers(n) : FloatHelpers(n); }

// Where the running best starts: below every value an action can take.
std::string BestStart(const SmallNet& n, bool fixed) {
    return n.decideByNet ? (fixed ? "INT32_MIN" : "-INFINITY")
                         : (fixed ? Format("-((int32_t)1 << %d)", n.valueShift) : "-1.0f");
}

// What the pasted loops read of the export's numbers and helpers.
std::string LoopTerms(const SmallNet& n, bool fixed, bool actionsRead, std::size_t tailLanes, const std::string& P) {
    const bool activations = !n.stages[0].allLogistic || !n.stages[1].allLogistic;
    std::string s = Format("\n#define KSN_LANES %zu\n#define KSN_INPUTS %s_NET_INPUTS\n#define KSN_BEST_START %s\n"
                           "#define KSN_ACTIONS_READ %d\n#define KSN_TAIL_LANES %zu\n",
                           kLanes, P.c_str(), BestStart(n, fixed).c_str(), actionsRead ? 1 : 0, std::max<std::size_t>(tailLanes, 1));
    if (fixed)
        s += "#define KSN_PRODUCT(x, w) ((int32_t)(x) * (int32_t)(w))\n"
             "#define ksn_logistic(acc, shift) logistic_q(acc, shift)\n"
             "#define ksn_logistic_lanes(acc, shift) logistic_q(acc, shift)\n"
             "#define ksn_sensor(i, x) sensor_q(i, x)\n";
    else
        s += "#define KSN_PRODUCT(x, w) ((x) * (w))\n"
             "#define ksn_logistic(acc, shift) ksr_logistic_f(acc)\n"
             "#define ksn_logistic_lanes(acc, shift) ksr_logistic_lanes_f(acc)\n"
             "#define ksn_sensor(i, x) sensor_f(i, x)\n";
    s += activations ? (fixed ? "#define ksn_activate(code, threshold, bit, acc, shift) activate_q(code, threshold, bit, acc, shift)\n"
                              : "#define ksn_activate(code, threshold, bit, acc, shift) activate_f(code, threshold, bit, acc)\n")
                     : "#define ksn_activate(code, threshold, bit, acc, shift) ((ksn_sum)0) /* every receiver is logistic */\n";
    s += Format("\n/* Cases decided side by side by the batch: their values take VALUES x CASES numbers of stack.\n"
                " * 8 on 64-bit machines, else 1 (one after another); define %s_NET_BATCH_CASES to choose.\n"
                " * The decisions are the same whatever it is. */\n"
                "#ifndef %s_NET_BATCH_CASES\n#if UINTPTR_MAX > 0xffffffffu\n#define %s_NET_BATCH_CASES 8\n#else\n"
                "#define %s_NET_BATCH_CASES 1\n#endif\n#endif\n#define CASES %s_NET_BATCH_CASES\n\n",
                P.c_str(), P.c_str(), P.c_str(), P.c_str(), P.c_str());
    return s;
}

// NAME_net_decide and NAME_net_decide_batch: the stages in order, then the decision.
std::string EntryPoints(const SmallNet& n, const std::string& prefix, const std::string& input) {
    const std::string P = Upper(prefix);
    std::string single, cases;
    for (int s = 0; s < 2; ++s) {
        if (n.stages[s].receivers.empty()) continue;
        single += Format("    ksn_stage(v, &best, STAGE%d);\n", s + 1);
        cases += Format("        ksn_stage_cases(v, &best, STAGE%d);\n", s + 1);
    }
    return Format("\nint32_t %s_net_decide(const %s *inputs) {\n    ksn_value v[VALUES];\n"
                  "    struct ksn_best best = {KSN_BEST_START, 0};\n    ksn_values(v, inputs);\n%s"
                  "    return ksn_decided(v, &best);\n}\n",
                  prefix.c_str(), input.c_str(), single.c_str()) +
           Format("\nvoid %s_net_decide_batch(const %s *inputs, size_t n, int32_t *decisions) {\n    size_t done = 0;\n"
                  "#if CASES > 1\n    for (; n - done >= CASES; done += CASES) {\n        ksn_value v[VALUES][CASES];\n"
                  "        struct ksn_best_cases best;\n        ksn_values_cases(v, &best, inputs + done * KSN_INPUTS);\n%s"
                  "        ksn_decided_cases(v, &best, decisions + done);\n    }\n#endif\n"
                  "    for (; done < n; ++done) decisions[done] = %s_net_decide(inputs + done * %s_NET_INPUTS);\n}\n",
                  prefix.c_str(), input.c_str(), cases.c_str(), prefix.c_str(), P.c_str());
}

// Value slots with the actions last: when nothing reads an action, its value is
// compared as it is made and never kept, and the array holds the others only.
struct ValueSlots {
    std::vector<int> slot;            // per receptor
    std::vector<std::size_t> bySlot;  // per slot: its receptor
    bool actionsRead = false;
    std::size_t kept = 0;             // slots the value array holds
};

ValueSlots PlanSlots(const SmallNet& n) {
    ValueSlots v;
    const auto R = static_cast<std::size_t>(n.receptors);
    std::vector<bool> isAction(R, false);
    for (int a : n.actions) isAction[static_cast<std::size_t>(a)] = true;
    bool& actionsRead = v.actionsRead;
    for (const SmallNet::Stage& g : n.stages)
        for (int source : g.source) actionsRead = actionsRead || isAction[static_cast<std::size_t>(source)];
    v.slot.assign(R, -1);
    auto place = [&](std::size_t r) {
        if (v.slot[r] >= 0) return;
        v.slot[r] = static_cast<int>(v.bySlot.size());
        v.bySlot.push_back(r);
    };
    // A receptor no sum reads and none writes (a bias receptor folded into
    // its receivers' sums) needs no value.
    std::vector<bool> used(isAction);
    for (const auto& sensor : n.sensors) used[static_cast<std::size_t>(sensor.receptor)] = true;
    for (const SmallNet::Stage& g : n.stages) {
        for (int r : g.source) used[static_cast<std::size_t>(r)] = true;
        for (int r : g.receivers) used[static_cast<std::size_t>(r)] = true;
    }
    // Each stage's senders in the order its sums read them, so that a dense
    // stage finds them side by side; then the rest, the actions last and the
    // receptors without a value after them.
    for (const SmallNet::Stage& g : n.stages)
        for (int source : g.source)
            if (!isAction[static_cast<std::size_t>(source)]) place(static_cast<std::size_t>(source));
    for (std::size_t r = 0; r < R; ++r)
        if (used[r] && !isAction[r]) place(r);
    const std::size_t beforeActions = v.bySlot.size();
    for (std::size_t r = 0; r < R; ++r)
        if (isAction[r]) place(r);
    v.kept = actionsRead ? v.bySlot.size() : beforeActions;
    for (std::size_t r = 0; r < R; ++r) place(r);
    return v;
}

// The starting values and how each input is scaled onto its sensor (each
// distinct scaling once).
void AddValueTables(Tables& t, const CProject& p, const SmallNet& n, const ValueSlots& v) {
    const bool fixed = n.type == CNumberType::Fixed;
    auto spellValue = [](double x) { return FloatNum(x); };
    const char* rtype = IndexType(n.receptors);
    const std::size_t rbytes = IndexBytes(n.receptors);
    std::vector<std::int32_t> qInitial;
    std::vector<double> initial;
    for (std::size_t k = 0; k < v.kept; ++k) {
        if (fixed) qInitial.push_back(n.qInitial[v.bySlot[k]]);
        initial.push_back(n.initial[v.bySlot[k]]);
    }
    if (fixed)
        t.Add("int16_t", 2, "initial", qInitial, IntText);
    else
        t.Add("float", 4, "initial", initial, spellValue);
    // Each distinct scaling of an input onto its sensor is stored once.
    std::vector<int> sr, si, sk, st, sn;
    std::vector<double> smin, sscale;
    std::vector<std::int64_t> qmin, qscale, qshift;  // fixed-point inputs
    for (const auto& s : n.sensors) {
        sr.push_back(v.slot[static_cast<std::size_t>(s.receptor)]);
        si.push_back(s.input);
        std::size_t k = 0;
        while (k < st.size() && !(st[k] == s.type && sn[k] == s.items && std::memcmp(&smin[k], &s.minimum, sizeof(double)) == 0 &&
                                  std::memcmp(&sscale[k], &s.scale, sizeof(double)) == 0))
            ++k;
        if (k == st.size()) {
            st.push_back(s.type);
            sn.push_back(s.items);
            smin.push_back(s.minimum);
            sscale.push_back(s.scale);
            qmin.push_back(s.qMinimum);
            qscale.push_back(s.qScale);
            qshift.push_back(s.qShift);
        }
        sk.push_back(static_cast<int>(k));
    }
    std::int64_t mostItems = 0;
    for (int items : sn) mostItems = std::max<std::int64_t>(mostItems, items);
    t.Add(rtype, rbytes, "sensor_receptor", sr, IntText);
    t.Add(IndexType(p.m_inputs.Count()), IndexBytes(p.m_inputs.Count()), "sensor_input", si, IntText);
    t.Add(IndexType(static_cast<std::int64_t>(st.size())), IndexBytes(static_cast<std::int64_t>(st.size())), "sensor_scaling", sk, IntText);
    t.Add("uint8_t", 1, "scaling_type", st, IntText);
    t.Add(IndexType(mostItems), IndexBytes(mostItems), "scaling_items", sn, IntText);
    if (n.fixedInput) {
        t.Add("int32_t", 4, "scaling_minimum", qmin, IntText);
        t.Add("int32_t", 4, "scaling_factor", qscale, IntText);
        t.Add("uint8_t", 1, "scaling_shift", qshift, IntText);
        t.Add("int16_t", 2, "logistic_table", n.logisticTable, IntText);
    } else if (fixed) {
        t.Add("double", 8, "scaling_minimum", smin, CDoubleLiteral);
        t.Add("double", 8, "scaling_factor", sscale, CDoubleLiteral);
        t.Add("int16_t", 2, "logistic_table", n.logisticTable, IntText);
    } else {
        t.Add("float", 4, "scaling_minimum", smin, spellValue);
        t.Add("float", 4, "scaling_factor", sscale, spellValue);
    }
}

}  // namespace

CSource GenerateSmallCSource(const CProject& p, const SmallNet& n, const std::string& prefix, std::string* sizes,
                             std::size_t* tableBytes) {
    const bool fixed = n.type == CNumberType::Fixed;
    const std::string input = n.fixedInput ? "int32_t" : fixed ? "double" : "float";  // what the API takes
    const std::string P = Upper(prefix);
    const std::string inputNote =
        n.fixedInput ? Format("/* The inputs are fixed point: inputs[i] = value * %s_NET_INPUT_ONE, rounded half away from zero.\n"
                              "   (A Descriptor List's item index i is i * %s_NET_INPUT_ONE; a Boolean is 0 or not.) */\n"
                              "#define %s_NET_INPUT_ONE ((int32_t)1 << %d)\n",
                              P.c_str(), P.c_str(), P.c_str(), n.inputShift)
                     : std::string();
    CSource out = GenerateCHeaderOnly(p, prefix, input.c_str(), inputNote);
    const std::size_t valueBytes = fixed ? 2 : 4;
    Tables t;
    const char* rtype = IndexType(n.receptors);
    const std::size_t rbytes = IndexBytes(n.receptors);
    const ValueSlots v = PlanSlots(n);
    const std::vector<int>& slot = v.slot;
    const bool actionsRead = v.actionsRead;
    const std::size_t kept = v.kept;
    AddValueTables(t, p, n, v);
    // One index type for every stage's links, as the loops read them.
    std::int64_t mostLinks = 0;
    for (const SmallNet::Stage& g : n.stages)
        if (!g.dense) mostLinks = std::max<std::int64_t>(mostLinks, static_cast<std::int64_t>(g.weight.size()));
    const char* ltype = IndexType(mostLinks);
    std::string stages;
    std::size_t tailLanes = 0;
    for (int s = 0; s < 2; ++s) {
        if (n.stages[s].receivers.empty()) continue;
        const StageWriter w(n, s, fixed, s == 1 && !actionsRead, slot);
        w.AddTables(t, rtype, rbytes, ltype, IndexBytes(mostLinks));
        stages += w.Descriptor();
        tailLanes = std::max(tailLanes, w.padded);
    }
    std::vector<int> dr, dout;
    for (int a : n.actions)
        if (n.hasOutput[static_cast<std::size_t>(a)]) {
            dr.push_back(slot[static_cast<std::size_t>(a)]);
            dout.push_back(n.outputId[static_cast<std::size_t>(a)]);
        }
    if (actionsRead) {
        t.Add(rtype, rbytes, "decision_receptor", dr, IntText);
        t.Add("int32_t", 4, "decision_output", dout, IntText);
    }

    std::string s = Format("/* %s: the network of \"%s\", exported by Kestrine in %s.\n", out.sourceName.c_str(),
                           p.m_name.c_str(), fixed ? "16-bit fixed point" : "single precision");
    if (n.decideByNet)
        s += " * The decision compares the actions' sums: the logistic orders them alike, and sums still differ\n"
             " * where every output has reached 1 in this precision.\n";
    s += n.fixedInput ? " * Integers only, the inputs' scaling included: no libm. Decisions may differ from\n"
                        " * the trainer's where two outputs are close: kestrine-cli export --verify counts where. */\n"
         : fixed ? " * Integers only, but for the scaling of the inputs on entry; no libm. Decisions may differ from the\n"
                 " * trainer's where two outputs are close: kestrine-cli export --verify counts where. */\n"
               : " * No double anywhere. Decisions may differ from the trainer's where two outputs are close:\n"
                 " * kestrine-cli export --verify counts where. */\n";
    if (n.fixedInput) {
        s += "#include \"" + out.headerName + "\"\n\n#include <string.h>\n\n";
    } else {
        s += "#include \"" + out.headerName + "\"\n\n#include <float.h>\n#include <math.h>\n#include <string.h>\n\n";
        s += "#if defined(__clang__)\n#pragma clang fp contract(off)\n#elif defined(__GNUC__)\n"
             "#pragma GCC optimize(\"fp-contract=off\")\n#endif\n"
             "/* The check made at export holds for arithmetic as written, each operation rounded to its type. */\n"
             "#if defined(__FAST_MATH__) || (defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0)\n"
             "#error \"compile without -ffast-math, with float arithmetic in float (FLT_EVAL_METHOD 0)\"\n#endif\n\n";
    }
    s += "/* On AVR the tables stay in program memory, read from there by the compiler (GNU C). Its warning\n"
         " * that they are uninitialized is wrong. */\n"
         "#if defined(__AVR__) && defined(__FLASH) && !defined(__STRICT_ANSI__)\n#define ROM_TABLE __flash\n"
         "#pragma GCC diagnostic ignored \"-Wuninitialized\"\n#else\n#define ROM_TABLE\n#endif\n\n";
    s += Format("#define VALUES %zu\n#define SENSORS %zu\n#define DECISIONS %zu\n\n", kept, n.sensors.size(), dr.size());
    s += Format("typedef %s ksn_value; /* a value and a weight */\ntypedef %s ksn_sum;\ntypedef %s ksn_input;\n"
                "typedef %s ksn_slot;\ntypedef %s ksn_link;\n\n",
                ValueType(fixed), SumType(fixed), input.c_str(), rtype, ltype);
    if (!fixed) s += "/* 64-bit machines have the registers to sum two blocks of receivers at once. */\n"
                     "#if UINTPTR_MAX > 0xffffffffu\n#define TWO_BLOCKS\n#endif\n\n";
    s += t.text + "\n";
    s += "const char *" + prefix + "_net_output_name(int32_t id) {\n    switch (id) {\n";
    for (const auto& o : p.m_outputs.m_items) s += Format("    case %d: return %s;\n", o->m_ID, CStringLiteral(o->m_name).c_str());
    s += "    default: return 0;\n    }\n}\n\n";
    s += HelperFunctions(n, fixed);
    s += LoopTerms(n, fixed, actionsRead, tailLanes, P);
    s += kSmallLoopsText;
    s += "\n" + stages;
    s += EntryPoints(n, prefix, input);
    out.source = s;
    if (tableBytes) *tableBytes = t.bytes;
    if (sizes)
        *sizes = Format("%s tables: %zu bytes (weights %zu), %zu bytes of values on the stack", fixed ? "fixed-point" : "float",
                        t.bytes, t.weightBytes, valueBytes * kept);
    return out;
}


}  // namespace ks
