// The C text of the float and fixed-point exports, from the layout that
// c_export_small.cpp builds and emulates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/c_export_small.h"
#include "files/c_export_small_parts.h"
#include "ksr_kernel.h"
#include "model/project.h"
#include "model/text.h"
#include "sum_block_text.h"

namespace ks {

using namespace small_text;

namespace {

// Whether an input is a Descriptor List (integer inputs read item counts only then).
bool HasListInputs(const SmallNet& n) {
    // Descriptor List inputs decide whether the fixed-input build still needs the item counts
    // table and the KSN_LIST_INPUTS switch.
    return std::any_of(n.sensors.begin(), n.sensors.end(), [](const SmallNet::Sensor& s) { return s.type == KSR_TYPE_DESCRIPTOR_LIST; });
}

// The C helpers the decision calls, in the export's numbers: the sensors'
// scaling, the logistic and the other activations (the fixed-point ones with
// the value format's fraction bits; the float ones after the logistic).
std::string HelperFunctions(const SmallNet& n, bool fixed) {
    // KSN_ACTIVATIONS is 1 when any receiver in either stage uses an activation other than the
    // logistic.
    const bool activations = !n.stages[0].allLogistic || !n.stages[1].allLogistic;
    std::string s = Format("#define KSN_ACTIVATIONS %d\n", activations ? 1 : 0);
    // Float exports need no value format or input shift, so they stop after the activations
    // switch.
    if (!fixed) return s + "\n" + kSmallLogisticText + "\n" + kSmallFloatText;
    s += Format("#define KSN_VALUE_SHIFT %d\n", n.valueShift);
    if (n.fixedInput) {
        s += Format("#define KSN_INPUT_SHIFT %d\n#define KSN_LIST_INPUTS %d\n", n.inputShift, HasListInputs(n) ? 1 : 0);
    }
    // Fixed point with double inputs pastes the sensor code that scales doubles; fixed inputs
    // paste the integer one.
    return s + "\n" + (n.fixedInput ? kSmallSensorFixedText : kSmallSensorDoubleText) + "\n" + kSmallFixedText;
}

// Where the running best starts: below every value an action can take.
std::string BestStart(const SmallNet& n, bool fixed) {
    // Outside decideByNet the start is -1 in the value format: with valueShift 12 that is -4096.
    return n.decideByNet ? (fixed ? "INT32_MIN" : "-INFINITY")
                         : (fixed ? Format("-((int32_t)1 << %d)", n.valueShift) : "-1.0f");
}

// What the pasted loops read of the export's sizes.
std::string LoopTerms(const SmallNet& n, bool fixed, bool actionsRead, std::size_t tailLanes, const std::string& P) {
    // KSN_TAIL_LANES is at least 1 even when no stage pads its logistics.
    std::string s = Format("\n#define KSN_LANES %zu\n#define KSN_INPUTS %s_NET_INPUTS\n#define KSN_BEST_START %s\n"
                           "#define KSN_ACTIONS_READ %d\n#define KSN_TAIL_LANES %zu\n",
                           kLanes, P.c_str(), BestStart(n, fixed).c_str(), actionsRead ? 1 : 0, std::max<std::size_t>(tailLanes, 1));
    // Each group of CASES cases keeps CASES copies of the value array on the stack, which is why
    // 32-bit machines default to 1.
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
    // Stages without receivers are skipped here as in GenerateSmallCSource, which writes no STAGEn
    // for them, so every STAGEn named here is defined.
    const std::string P = Upper(prefix);
    std::string single, cases;
    for (int s = 0; s < 2; ++s) {
        if (n.stages[s].receivers.empty()) continue;
        single += Format("    ksn_stage(v, &best, STAGE%d);\n", s + 1);
        cases += Format("        ksn_stage_cases(v, &best, STAGE%d);\n", s + 1);
    }
    // The batch decides whole groups of CASES and the rest one by one with the single entry point:
    // 19 cases with CASES 8 make two groups of 8, then 3 singles. `done` never passes `n`, so `n -
    // done` cannot wrap.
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

// The slot order serves the dense check in StageWriter: a sender's first appearance fixes its
// slot, so a dense stage reads consecutive slots only when no earlier stage placed its senders in
// another order.
ValueSlots PlanSlots(const SmallNet& n) {
    ValueSlots v;
    const auto R = static_cast<std::size_t>(n.receptors);
    std::vector<bool> isAction(R, false);
    for (int a : n.actions) isAction[static_cast<std::size_t>(a)] = true;
    // Actions are read when any stage lists one as a sender; then their values must stay in the
    // array.
    bool& actionsRead = v.actionsRead;
    for (const SmallNet::Stage& g : n.stages)
        for (int source : g.source) actionsRead = actionsRead || isAction[static_cast<std::size_t>(source)];
    v.slot.assign(R, -1);
    // The first place a receptor gets is kept; later calls for it do nothing.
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
    // With 6 used non-actions, 2 actions and 2 unused receptors, slots 0-5 hold the non-actions,
    // 6-7 the actions and 8-9 the unused; kept is 8 if actions are read, else 6.
    v.kept = actionsRead ? v.bySlot.size() : beforeActions;
    // Every receptor ends with a slot, the unused ones after the actions, so lookups through
    // `slot` never see -1; those beyond `kept` are not in the array.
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
    // Starting values go only for the kept slots, in slot order.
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
        // Scalings match on type, item count and the exact bits of minimum and scale, so 0.0 and
        // -0.0 count as different; the fixed-point fields are taken from the first sensor with
        // that scaling.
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
    // The largest item count picks the smallest index type that holds every scaling's items.
    std::int64_t mostItems = 0;
    for (int items : sn) mostItems = std::max<std::int64_t>(mostItems, items);
    t.Add(rtype, rbytes, "sensor_receptor", sr, IntText);
    t.Add(IndexType(p.m_inputs.Count()), IndexBytes(p.m_inputs.Count()), "sensor_input", si, IntText);
    t.Add(IndexType(static_cast<std::int64_t>(st.size())), IndexBytes(static_cast<std::int64_t>(st.size())), "sensor_scaling", sk, IntText);
    t.Add("uint8_t", 1, "scaling_type", st, IntText);
    // Item counts are needed for float and double inputs, and for fixed inputs only when a
    // Descriptor List is among them.
    if (!n.fixedInput || HasListInputs(n)) t.Add(IndexType(mostItems), IndexBytes(mostItems), "scaling_items", sn, IntText);
    // Fixed inputs scale with integers (minimum, factor and shift), fixed point with double inputs
    // with doubles, and float exports with floats; both fixed-point forms also need the logistic
    // table.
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

// Builds the whole source: the header from GenerateCHeaderOnly, then the tables, helpers, loop
// macros, pasted loops, stage descriptors and entry points, in that order.
CSource GenerateSmallCSource(const CProject& p, const SmallNet& n, const std::string& prefix, std::string* sizes,
                             std::size_t* tableBytes) {
    const bool fixed = n.type == CNumberType::Fixed;
    // Fixed inputs take int32_t, fixed point otherwise takes double, and float takes float.
    const std::string input = n.fixedInput ? "int32_t" : fixed ? "double" : "float";  // what the API takes
    const std::string P = Upper(prefix);
    const std::string inputNote =
        n.fixedInput ? Format("/* The inputs are fixed point: inputs[i] = value * %s_NET_INPUT_ONE, rounded half away from zero.\n"
                              "   (A Descriptor List's item index i is i * %s_NET_INPUT_ONE; a Boolean is 0 or not.) */\n"
                              "#define %s_NET_INPUT_ONE ((int32_t)1 << %d)\n",
                              P.c_str(), P.c_str(), P.c_str(), n.inputShift)
                     : std::string();
    // The header carries the input note, so a caller sees how fixed inputs are scaled.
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
        // Only the action stage, and only when no sum reads an action, is compared: its values
        // then live outside the kept array.
        const StageWriter w(n, s, fixed, s == 1 && !actionsRead, slot);
        w.AddTables(t, rtype, rbytes, ltype, IndexBytes(mostLinks));
        stages += w.Descriptor();
        tailLanes = std::max(tailLanes, w.padded);
    }
    // The decision tables list just the actions that have an output, and are written only when
    // actions are read and so kept; otherwise the action stage's output table carries the IDs.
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
        // Turning off contraction stops a compiler from fusing a multiply and an add, which rounds
        // once instead of twice and could change a decision against the emulation.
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
    // VALUES counts the kept slots only, so unread actions and unused receptors take no stack.
    s += Format("#define VALUES %zu\n#define SENSORS %zu\n#define DECISIONS %zu\n\n", kept, n.sensors.size(), dr.size());
    s += Format("typedef %s ksn_value; /* a value and a weight */\ntypedef %s ksn_sum;\ntypedef %s ksn_input;\n"
                "typedef %s ksn_slot;\ntypedef %s ksn_link;\n\n",
                ValueType(fixed), SumType(fixed), input.c_str(), rtype, ltype);
    if (!fixed) s += "/* 64-bit machines have the registers to sum two blocks of receivers at once. */\n"
                     "#if UINTPTR_MAX > 0xffffffffu\n#define TWO_BLOCKS\n#endif\n\n";
    s += t.text + "\n";
    s += "const char *" + prefix + "_net_output_name(int32_t id) {\n    switch (id) {\n";
    // Output names are looked up by ID; an unknown ID gives a null pointer.
    for (const auto& o : p.m_outputs.m_items) s += Format("    case %d: return %s;\n", o->m_ID, CStringLiteral(o->m_name).c_str());
    s += "    default: return 0;\n    }\n}\n\n";
    s += HelperFunctions(n, fixed);
    s += LoopTerms(n, fixed, actionsRead, tailLanes, P);
    s += kSmallLoopsText;
    s += "\n" + stages;
    s += EntryPoints(n, prefix, input);
    out.source = s;
    if (tableBytes) *tableBytes = t.bytes;
    // The stack figure is the value array of one case: 100 kept float values take 400 bytes, or
    // 200 in fixed point.
    if (sizes)
        *sizes = Format("%s tables: %zu bytes (weights %zu), %zu bytes of values on the stack", fixed ? "fixed-point" : "float",
                        t.bytes, t.weightBytes, valueBytes * kept);
    return out;
}


}  // namespace ks
