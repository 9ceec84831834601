#include "files/onnx_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "files/messages.h"
#include "files/onnx_proto.h"
#include "ksr_kernel.h"
#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

using onnx::Message;
using Names = std::vector<std::string>;
using Dims = std::vector<std::int64_t>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Names every tensor and keeps the nodes and constants in the order made.
class Graph {
public:
    // `real`: the type of the network's numbers (kDouble or kFloat).
    Graph(onnx::Model& model, onnx::ElementType real) : real(real), m_model(model) {}
    const onnx::ElementType real;

    // Numbers in the network's type (a float constant is the double rounded, as the float export spells it).
    std::string Reals(const Dims& dims, const std::vector<double>& values) {
        const std::string name = Next("c");
        if (real == onnx::kFloat)
            m_model.initializers.push_back(onnx::FloatTensor(name, dims, std::vector<float>(values.begin(), values.end())));
        else
            m_model.initializers.push_back(onnx::DoubleTensor(name, dims, values));
        return name;
    }
    std::string Real(double value) {
        // Each scalar once: a graph reads it as often as it likes.
        const auto found = m_scalars.find(value);
        if (found != m_scalars.end() && std::signbit(found->first) == std::signbit(value)) return found->second;
        return m_scalars[value] = Reals({}, {value});
    }
    std::string Int64s(const Dims& dims, const std::vector<std::int64_t>& values) {
        const std::string name = Next("c");
        m_model.initializers.push_back(onnx::Int64Tensor(name, dims, values));
        return name;
    }
    std::string Int32s(const Dims& dims, const std::vector<std::int32_t>& values) {
        const std::string name = Next("c");
        m_model.initializers.push_back(onnx::Int32Tensor(name, dims, values));
        return name;
    }
    std::string Bools(const Dims& dims, const std::vector<bool>& values) {
        const std::string name = Next("c");
        m_model.initializers.push_back(onnx::BoolTensor(name, dims, values));
        return name;
    }
    std::string Op(const std::string& op, const Names& inputs, const std::vector<Message>& attributes = {}) {
        return Ops(op, inputs, 1, attributes).front();
    }
    Names Ops(const std::string& op, const Names& inputs, std::size_t outputs, const std::vector<Message>& attributes = {}) {
        Names out;
        for (std::size_t i = 0; i < outputs; ++i) out.push_back(Next(op));
        m_model.nodes.push_back(onnx::Node(op, inputs, out, attributes));
        return out;
    }
    // A node whose output has a name of its own (a graph output).
    void Named(const std::string& op, const Names& inputs, const std::string& output,
               const std::vector<Message>& attributes = {}) {
        m_model.nodes.push_back(onnx::Node(op, inputs, {output}, attributes));
    }
    // Zeros shaped as x, whatever x holds.
    std::string ZerosLike(const std::string& x) { return Select(Op("Equal", {x, x}), 0.0, 0.0); }

    std::string Cast(const std::string& x, onnx::ElementType to) { return Op("Cast", {x}, {onnx::IntAttribute("to", to)}); }
    // ksr_trunc32 in doubles: toward zero, and INT32_MIN for NaN and what
    // does not fit 32 bits.
    std::string Trunc32(const std::string& x) {
        return Cast(Trunc32Int(x), real);
    }
    // The same as an int64 tensor.
    std::string Trunc32Int(const std::string& x) {
        const std::string fits = Op("And", {Op("Greater", {x, Real(-2147483649.0)}), Op("Less", {x, Real(2147483648.0)})});
        const std::string whole = Cast(Op("Where", {fits, x, Real(0.0)}), onnx::kInt64);
        return Op("Where", {fits, whole, Int64s({}, {-2147483648LL})});
    }
    std::string Select(const std::string& condition, double yes, double no) {
        return Op("Where", {condition, Real(yes), Real(no)});
    }

private:
    std::string Next(const std::string& hint) { return hint + "_" + std::to_string(m_next++); }
    onnx::Model& m_model;
    int m_next = 0;
    std::map<double, std::string> m_scalars;
};

// The sensor's value from the input column x ([batch, 1]), as
// ksr_sensor_output (double) or the float export's sensor (float).
std::string SensorValue(Graph& g, const SmallNet::Sensor& s, const std::string& x, const std::string& zero) {
    if (s.type == KSR_TYPE_BOOLEAN) return g.Select(g.Op("Equal", {x, g.Real(0.0)}), 0.0, 1.0);
    if (s.type == KSR_TYPE_DESCRIPTOR_LIST) {
        if (s.items <= 1) return zero;
        const std::string scaled = g.Op("Mul", {g.Real(s.scale), g.Trunc32(x)});
        if (g.real == onnx::kFloat) return scaled;
        return g.Cast(g.Cast(scaled, onnx::kFloat), onnx::kDouble);  // through a float, as the trainer rounds it
    }
    if (s.scale == 0.0) return g.Op("Add", {zero, g.Real(-3.0)});
    const std::string out =
        g.Op("Sub", {g.Op("Mul", {g.Op("Sub", {x, g.Real(s.minimum)}), g.Real(s.scale)}), g.Real(3.0)});
    const std::string finite = g.Op("Less", {g.Op("Abs", {out}), g.Real(kInfinity)});
    return g.Op("Where", {finite, out, g.Real(-3.0)});
}

// The float export's logistic (small_logistic.h), operation for operation:
// the same bits on every machine, unlike a runtime's exp.
std::string FloatLogistic(Graph& g, const std::string& net) {
    std::string t = g.Op("Neg", {net});
    t = g.Op("Where", {g.Op("Greater", {t, g.Real(-87.0)}), t, g.Real(-87.0)});  // a NaN is held at -87 too
    t = g.Op("Where", {g.Op("Less", {t, g.Real(89.0)}), t, g.Real(89.0)});
    auto mul = [&](const std::string& a, const std::string& b) { return g.Op("Mul", {a, b}); };
    auto add = [&](const std::string& a, const std::string& b) { return g.Op("Add", {a, b}); };
    const std::string z = mul(t, g.Real(1.44269504f));
    const std::string n = g.Op("Sub", {add(z, g.Real(12582912.0f)), g.Real(12582912.0f)});
    std::string r = g.Op("Sub", {t, mul(n, g.Real(0.693359375f))});
    r = g.Op("Sub", {r, mul(n, g.Real(-2.12194440e-4f))});
    std::string p = g.Real(1.9875691500e-4f);
    for (const float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f})
        p = add(mul(p, r), g.Real(c));
    const std::string e = add(add(mul(p, mul(r, r)), r), g.Real(1.0f));
    // 2^n, n whole in -126..128: exact (and infinite at 128).
    const std::string twoN = g.Op("Pow", {g.Real(2.0), g.Cast(n, onnx::kInt32)});
    return g.Op("Div", {g.Real(1.0f), add(g.Real(1.0f), mul(e, twoN))});
}

// The receivers' values ([batch, n]) from their sums, each by its code.
std::string Activate(Graph& g, const SmallNet::Stage& st, std::size_t from, std::size_t n, const std::string& acc,
                     bool actions) {
    std::vector<int> codes;
    for (std::size_t i = from; i < from + n; ++i)
        codes.push_back(actions ? (st.code[i] == KSR_LINEAR ? KSR_LINEAR : KSR_LOGISTIC) : st.code[i]);
    auto column = [&](auto value) {
        std::vector<double> v;
        for (std::size_t i = from; i < from + n; ++i) v.push_back(value(i));
        return g.Reals({static_cast<std::int64_t>(n)}, v);
    };
    auto valueOf = [&](int code) -> std::string {
        switch (code) {
        case KSR_LINEAR: return acc;
        case KSR_LOGISTIC:
            if (g.real == onnx::kFloat) return FloatLogistic(g, acc);
            return g.Op("Div", {g.Real(1.0), g.Op("Add", {g.Real(1.0), g.Op("Exp", {g.Op("Neg", {acc})})})});
        case KSR_STEP:
        case KSR_STEP2:
            return g.Select(g.Op("GreaterOrEqual", {acc, column([&](std::size_t i) { return st.threshold[i]; })}), 1.0, 0.0);
        case KSR_BAND:
            return g.Select(g.Op("LessOrEqual", {g.Op("Abs", {acc}), column([&](std::size_t i) { return st.threshold[i]; })}),
                            1.0, 0.0);
        case KSR_NEGATIVE_STEP:
            return g.Select(g.Op("LessOrEqual", {acc, column([&](std::size_t i) { return -st.threshold[i]; })}), 1.0, 0.0);
        case KSR_BIT: {
            // (uint32_t)trunc32(net) >> bit & 1, in exact integers.
            const std::string t = g.Trunc32Int(acc);
            const std::string u = g.Op("Where", {g.Op("Less", {t, g.Int64s({}, {0})}),
                                                 g.Op("Add", {t, g.Int64s({}, {4294967296LL})}), t});
            std::vector<std::int64_t> powers;
            for (std::size_t i = from; i < from + n; ++i) powers.push_back(std::int64_t{1} << st.bit[i]);
            const std::string shifted = g.Op("Div", {u, g.Int64s({static_cast<std::int64_t>(n)}, powers)});
            return g.Cast(g.Op("Mod", {shifted, g.Int64s({}, {2})}), g.real);
        }
        default: return g.ZerosLike(acc);  // no such code: 0
        }
    };
    const std::set<int> present(codes.begin(), codes.end());
    if (present.size() == 1) return valueOf(*present.begin());
    std::string out = g.ZerosLike(acc);
    for (int code : present) {
        std::vector<bool> mask;
        for (int c : codes) mask.push_back(c == code);
        out = g.Op("Where", {g.Bools({static_cast<std::int64_t>(n)}, mask), valueOf(code), out});
    }
    return out;
}

// The columns of receivers [from, from + n) of a stage, summed and activated
// together: none of them reads another of them. `sums` (the actions) receives
// their sums' columns too.
void Group(Graph& g, const SmallNet& net, const SmallNet::Stage& st, std::size_t from, std::size_t n, bool actions,
           Names& current, Names* sums) {
    const auto R = static_cast<std::size_t>(net.receptors);
    const std::string values = g.Op("Concat", current, {onnx::IntAttribute("axis", 1)});
    const auto width = static_cast<std::int64_t>(n);
    int links = 0;
    for (std::size_t i = from; i < from + n; ++i) links = std::max(links, st.linkStart[i + 1] - st.linkStart[i]);
    auto terms = [&](bool wanted) {
        std::vector<double> t;
        for (std::size_t i = from; i < from + n; ++i) t.push_back(wanted ? st.biasTerm[i] : 0.0);
        return g.Reals({1, width}, t);
    };
    // 0 + the sums' first terms, as the trainer's sums start from 0.
    std::string acc = g.Op("Add", {current[R], terms(st.bias == SmallNet::Stage::Bias::First)});
    for (int k = 0; k < links; ++k) {
        std::vector<std::int64_t> senders;
        std::vector<double> weights;
        for (std::size_t i = from; i < from + n; ++i) {
            const bool has = k < st.linkStart[i + 1] - st.linkStart[i];
            senders.push_back(has ? st.Sender(i, st.linkStart[i] + k) : static_cast<std::int64_t>(R));  // the zero column
            weights.push_back(has ? st.weight[static_cast<std::size_t>(st.linkStart[i] + k)] : 0.0);
        }
        const bool one = std::all_of(senders.begin(), senders.end(), [&](std::int64_t s) { return s == senders[0]; });
        const std::string read = g.Op("Gather", {values, one ? g.Int64s({1}, {senders[0]}) : g.Int64s({width}, senders)},
                                      {onnx::IntAttribute("axis", 1)});
        acc = g.Op("Add", {acc, g.Op("Mul", {read, g.Reals({width}, weights)})});
    }
    if (st.bias == SmallNet::Stage::Bias::Last) acc = g.Op("Add", {acc, terms(true)});
    auto columns = [&](const std::string& x, Names& to) {
        const Names parts = n == 1 ? Names{x}
                                   : g.Ops("Split", {x, g.Int64s({width}, std::vector<std::int64_t>(n, 1))}, n,
                                           {onnx::IntAttribute("axis", 1)});
        for (std::size_t j = 0; j < n; ++j) to[static_cast<std::size_t>(st.receivers[from + j])] = parts[j];
    };
    columns(Activate(g, st, from, n, acc, actions), current);
    if (sums) columns(acc, *sums);
}

// Receivers one group after another: a group ends before a receiver that
// reads one of the group (which must see that one's new value).
void Stage(Graph& g, const SmallNet& net, int which, Names& current, Names* sums) {
    const SmallNet::Stage& st = net.stages[which];
    std::size_t from = 0;
    std::set<int> group;
    for (std::size_t i = 0; i < st.receivers.size(); ++i) {
        bool reads = false;
        for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k) reads = reads || group.count(st.Sender(i, k));
        if (reads) {
            Group(g, net, st, from, i - from, which == 1, current, sums);
            from = i;
            group.clear();
        }
        group.insert(st.receivers[i]);
    }
    if (from < st.receivers.size()) Group(g, net, st, from, st.receivers.size() - from, which == 1, current, sums);
}


}  // namespace

std::string BuildOnnxModel(const CProject& p, const SmallNet& net, const std::string& version, std::string& refusal) {
    refusal.clear();
    if (net.type == CNumberType::Fixed) {
        refusal = msg::kOnnxNumbers;
        return {};
    }
    bool decides = false;
    for (int a : net.actions) decides = decides || net.hasOutput[static_cast<std::size_t>(a)];
    if (!decides) {
        refusal = msg::kDecidesNothing;
        return {};
    }
    onnx::Model model;
    model.graphName = p.m_name.empty() ? "kestrine" : p.m_name;
    model.producerVersion = version;
    Graph g(model, net.type == CNumberType::Float ? onnx::kFloat : onnx::kDouble);
    const auto inputs = static_cast<std::int64_t>(p.m_inputs.m_items.size());
    const auto R = static_cast<std::int64_t>(net.receptors);
    model.inputs.push_back(onnx::ValueInfo("inputs", g.real, {-1, inputs}));

    // Every receptor's value as it starts, a column each, and a column of
    // zeros last (what a missing link reads).
    const std::string batch = g.Op("Slice", {g.Op("Shape", {"inputs"}), g.Int64s({1}, {0}), g.Int64s({1}, {1})});
    const std::string shape = g.Op("Concat", {batch, g.Int64s({1}, {R + 1})}, {onnx::IntAttribute("axis", 0)});
    std::vector<double> start(net.initial.begin(), net.initial.end());
    start.push_back(0.0);
    const std::string all = g.Op("Expand", {g.Reals({1, R + 1}, start), shape});
    Names current = g.Ops("Split", {all, g.Int64s({R + 1}, std::vector<std::int64_t>(static_cast<std::size_t>(R + 1), 1))},
                          static_cast<std::size_t>(R + 1), {onnx::IntAttribute("axis", 1)});
    const std::string zero = current.back();
    for (const SmallNet::Sensor& s : net.sensors) {
        const std::string x = g.Op("Gather", {"inputs", g.Int64s({1}, {s.input})}, {onnx::IntAttribute("axis", 1)});
        current[static_cast<std::size_t>(s.receptor)] = SensorValue(g, s, x, zero);
    }
    Names sums(current.size());
    Stage(g, net, 0, current, nullptr);
    Stage(g, net, 1, current, &sums);

    // The decision: the first action with the highest value above -1 among
    // those with an output (the trainer's rule); 0 when there is none. The
    // float export compares the actions' sums where every action is a
    // logistic (which orders them alike and may round two of them to 1).
    const bool bySums = net.type == CNumberType::Float && net.decideByNet;
    Names actionColumns;
    std::vector<bool> hasOutput;
    std::vector<std::int32_t> ids;
    for (int a : net.actions) {
        actionColumns.push_back((bySums ? sums : current)[static_cast<std::size_t>(a)]);
        hasOutput.push_back(net.hasOutput[static_cast<std::size_t>(a)] != 0);
        ids.push_back(net.outputId[static_cast<std::size_t>(a)]);
    }
    const auto A = static_cast<std::int64_t>(actionColumns.size());
    const std::string actions = g.Op("Concat", actionColumns, {onnx::IntAttribute("axis", 1)});
    const std::string floor = g.Real(bySums ? -kInfinity : -1.0);
    const std::string eligible = g.Op("And", {g.Bools({A}, hasOutput), g.Op("Greater", {actions, floor})});
    const std::string masked = g.Op("Where", {eligible, actions, g.Real(-kInfinity)});
    const std::string best = g.Op("ReduceMax", {masked}, {onnx::IntsAttribute("axes", {1}), onnx::IntAttribute("keepdims", 0)});
    const std::string first = g.Op("ArgMax", {masked}, {onnx::IntAttribute("axis", 1), onnx::IntAttribute("keepdims", 0)});
    const std::string id = g.Op("Gather", {g.Int32s({A}, ids), first}, {onnx::IntAttribute("axis", 0)});
    g.Named("Where", {g.Op("Equal", {best, g.Real(-kInfinity)}), g.Int32s({}, {0}), id}, "decision");

    // The action values in the outputs' order (an output without an action reads 0).
    Names outputColumns;
    std::string inputList = "[", outputList = "[";
    for (const auto& o : p.m_outputs.m_items) {
        std::string column = zero;
        for (int a : net.actions)
            if (net.hasOutput[static_cast<std::size_t>(a)] && net.outputId[static_cast<std::size_t>(a)] == o->m_ID)
                column = current[static_cast<std::size_t>(a)];
        outputColumns.push_back(column);
        outputList += Format("%s{\"name\": %s, \"id\": %d}", outputList.size() > 1 ? ", " : "", JsonString(o->m_name).c_str(), o->m_ID);
    }
    if (outputColumns.empty()) outputColumns.push_back(zero);
    g.Named("Concat", outputColumns, "values", {onnx::IntAttribute("axis", 1)});
    for (const auto& v : p.m_inputs.m_items)
        inputList += Format("%s{\"name\": %s, \"id\": %d}", inputList.size() > 1 ? ", " : "", JsonString(v->m_name).c_str(), v->m_ID);
    model.outputs.push_back(onnx::ValueInfo("decision", onnx::kInt32, {-1}));
    model.outputs.push_back(onnx::ValueInfo("values", g.real, {-1, static_cast<std::int64_t>(p.m_outputs.m_items.size())}));
    model.metadata = {{"project", p.m_name}, {"kestrine_version", version}, {"inputs", inputList + "]"},
                      {"outputs", outputList + "]"}};
    model.docString = "The network of \"" + p.m_name + "\", exported by Kestrine: inputs in the order of \"inputs\", "
                      "decision the output's ID (0: none), values the outputs' values in the order of \"outputs\".";
    return model.Bytes();
}

CheckedOnnx MakeCheckedOnnx(CProject& p, CNumberType type, const std::string& version) {
    CheckedOnnx out;
    const SmallNet net = BuildSmallNet(p, type, out.refusal);
    if (!out.refusal.empty()) return out;
    out.bytes = BuildOnnxModel(p, net, version, out.refusal);
    if (!out.refusal.empty()) return out;
    out.check = VerifyExport(p, net, 1, 100000);
    out.agrees = out.check.scenarios.agreeing == out.check.scenarios.cases;
    const std::string head = Format("verify (ONNX %s): ", NumberTypeName(type));
    for (std::string line : DescribeExportCheck(out.check, type)) {
        line.replace(0, line.find(": ") + 2, head);
        // The graph's operations are the trainer's; a runtime's exp may round its last bit otherwise.
        if (type == CNumberType::Double && line.find("bit for bit") != std::string::npos && out.check.differentValues == 0)
            line = head + "the graph computes every action value with the trainer's operations in the trainer's order";
        out.lines.push_back(line);
    }
    return out;
}

}  // namespace ks
