#include "files/onnx_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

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
    explicit Graph(onnx::Model& model) : m_model(model) {}

    std::string Doubles(const Dims& dims, const std::vector<double>& values) {
        const std::string name = Next("c");
        m_model.initializers.push_back(onnx::DoubleTensor(name, dims, values));
        return name;
    }
    std::string Double(double value) {
        // Each scalar once: a graph reads it as often as it likes.
        const auto found = m_scalars.find(value);
        if (found != m_scalars.end() && std::signbit(found->first) == std::signbit(value)) return found->second;
        return m_scalars[value] = Doubles({}, {value});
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
        const std::string fits =
            Op("And", {Op("Greater", {x, Double(-2147483649.0)}), Op("Less", {x, Double(2147483648.0)})});
        const std::string whole = Cast(Cast(Op("Where", {fits, x, Double(0.0)}), onnx::kInt64), onnx::kDouble);
        return Op("Where", {fits, whole, Double(-2147483648.0)});
    }
    std::string Select(const std::string& condition, double yes, double no) {
        return Op("Where", {condition, Double(yes), Double(no)});
    }

private:
    std::string Next(const std::string& hint) { return hint + "_" + std::to_string(m_next++); }
    onnx::Model& m_model;
    int m_next = 0;
    std::map<double, std::string> m_scalars;
};

// A receiver's k-th link as the stage lays it out.
int Source(const SmallNet::Stage& st, std::size_t i, int k) {
    return st.source[static_cast<std::size_t>(st.dense ? k : st.linkStart[i] + k)];
}

// The sensor's value from the input column x ([batch, 1]), as ksr_sensor_output.
std::string SensorValue(Graph& g, const SmallNet::Sensor& s, const std::string& x, const std::string& zero) {
    if (s.type == KSR_TYPE_BOOLEAN) return g.Select(g.Op("Equal", {x, g.Double(0.0)}), 0.0, 1.0);
    if (s.type == KSR_TYPE_DESCRIPTOR_LIST) {
        if (s.items <= 1) return zero;
        const std::string scaled = g.Op("Mul", {g.Double(s.scale), g.Trunc32(x)});
        return g.Cast(g.Cast(scaled, onnx::kFloat), onnx::kDouble);  // through a float, as the trainer rounds it
    }
    if (s.scale == 0.0) return g.Op("Add", {zero, g.Double(-3.0)});
    const std::string out =
        g.Op("Sub", {g.Op("Mul", {g.Op("Sub", {x, g.Double(s.minimum)}), g.Double(s.scale)}), g.Double(3.0)});
    const std::string finite = g.Op("Less", {g.Op("Abs", {out}), g.Double(kInfinity)});
    return g.Op("Where", {finite, out, g.Double(-3.0)});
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
        return g.Doubles({static_cast<std::int64_t>(n)}, v);
    };
    auto valueOf = [&](int code) -> std::string {
        switch (code) {
        case KSR_LINEAR: return acc;
        case KSR_LOGISTIC:
            return g.Op("Div", {g.Double(1.0), g.Op("Add", {g.Double(1.0), g.Op("Exp", {g.Op("Neg", {acc})})})});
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
            const std::string t = g.Trunc32(acc);
            const std::string u = g.Op("Where", {g.Op("Less", {t, g.Double(0.0)}), g.Op("Add", {t, g.Double(4294967296.0)}), t});
            std::vector<std::int64_t> powers;
            for (std::size_t i = from; i < from + n; ++i) powers.push_back(std::int64_t{1} << st.bit[i]);
            const std::string shifted = g.Op("Div", {g.Cast(u, onnx::kInt64), g.Int64s({static_cast<std::int64_t>(n)}, powers)});
            return g.Cast(g.Op("Mod", {shifted, g.Int64s({}, {2})}), onnx::kDouble);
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
// together: none of them reads another of them.
void Group(Graph& g, const SmallNet& net, const SmallNet::Stage& st, std::size_t from, std::size_t n, bool actions,
           Names& current) {
    const auto R = static_cast<std::size_t>(net.receptors);
    const std::string values = g.Op("Concat", current, {onnx::IntAttribute("axis", 1)});
    const auto width = static_cast<std::int64_t>(n);
    int links = 0;
    for (std::size_t i = from; i < from + n; ++i) links = std::max(links, st.linkStart[i + 1] - st.linkStart[i]);
    auto terms = [&](bool wanted) {
        std::vector<double> t;
        for (std::size_t i = from; i < from + n; ++i) t.push_back(wanted ? st.biasTerm[i] : 0.0);
        return g.Doubles({1, width}, t);
    };
    // 0 + the sums' first terms, as the trainer's sums start from 0.
    std::string acc = g.Op("Add", {current[R], terms(st.bias == SmallNet::Stage::Bias::First)});
    for (int k = 0; k < links; ++k) {
        std::vector<std::int64_t> senders;
        std::vector<double> weights;
        for (std::size_t i = from; i < from + n; ++i) {
            const bool has = k < st.linkStart[i + 1] - st.linkStart[i];
            senders.push_back(has ? Source(st, i, k) : static_cast<std::int64_t>(R));  // the zero column
            weights.push_back(has ? st.weight[static_cast<std::size_t>(st.linkStart[i] + k)] : 0.0);
        }
        const bool one = std::all_of(senders.begin(), senders.end(), [&](std::int64_t s) { return s == senders[0]; });
        const std::string read = g.Op("Gather", {values, one ? g.Int64s({1}, {senders[0]}) : g.Int64s({width}, senders)},
                                      {onnx::IntAttribute("axis", 1)});
        acc = g.Op("Add", {acc, g.Op("Mul", {read, g.Doubles({width}, weights)})});
    }
    if (st.bias == SmallNet::Stage::Bias::Last) acc = g.Op("Add", {acc, terms(true)});
    const std::string out = Activate(g, st, from, n, acc, actions);
    if (n == 1) {
        current[static_cast<std::size_t>(st.receivers[from])] = out;
        return;
    }
    const Names columns = g.Ops("Split", {out, g.Int64s({width}, std::vector<std::int64_t>(n, 1))}, n,
                                {onnx::IntAttribute("axis", 1)});
    for (std::size_t j = 0; j < n; ++j) current[static_cast<std::size_t>(st.receivers[from + j])] = columns[j];
}

// Receivers one group after another: a group ends before a receiver that
// reads one of the group (which must see that one's new value).
void Stage(Graph& g, const SmallNet& net, int which, Names& current) {
    const SmallNet::Stage& st = net.stages[which];
    std::size_t from = 0;
    std::set<int> group;
    for (std::size_t i = 0; i < st.receivers.size(); ++i) {
        bool reads = false;
        for (int k = 0; k < st.linkStart[i + 1] - st.linkStart[i]; ++k) reads = reads || group.count(Source(st, i, k));
        if (reads) {
            Group(g, net, st, from, i - from, which == 1, current);
            from = i;
            group.clear();
        }
        group.insert(st.receivers[i]);
    }
    if (from < st.receivers.size()) Group(g, net, st, from, st.receivers.size() - from, which == 1, current);
}


}  // namespace

std::string BuildOnnxModel(const CProject& p, const SmallNet& net, const std::string& version, std::string& refusal) {
    refusal.clear();
    if (net.type != CNumberType::Double) {
        refusal = "the ONNX model is laid out from the double network";
        return {};
    }
    bool decides = false;
    for (int a : net.actions) decides = decides || net.hasOutput[static_cast<std::size_t>(a)];
    if (!decides) {
        refusal = "the network has no action receptor with an output, so it decides nothing";
        return {};
    }
    onnx::Model model;
    model.graphName = p.m_name.empty() ? "kestrine" : p.m_name;
    model.producerVersion = version;
    Graph g(model);
    const auto inputs = static_cast<std::int64_t>(p.m_inputs.m_items.size());
    const auto R = static_cast<std::int64_t>(net.receptors);
    model.inputs.push_back(onnx::ValueInfo("inputs", onnx::kDouble, {-1, inputs}));

    // Every receptor's value as it starts, a column each, and a column of
    // zeros last (what a missing link reads).
    const std::string batch = g.Op("Slice", {g.Op("Shape", {"inputs"}), g.Int64s({1}, {0}), g.Int64s({1}, {1})});
    const std::string shape = g.Op("Concat", {batch, g.Int64s({1}, {R + 1})}, {onnx::IntAttribute("axis", 0)});
    std::vector<double> start(net.initial.begin(), net.initial.end());
    start.push_back(0.0);
    const std::string all = g.Op("Expand", {g.Doubles({1, R + 1}, start), shape});
    Names current = g.Ops("Split", {all, g.Int64s({R + 1}, std::vector<std::int64_t>(static_cast<std::size_t>(R + 1), 1))},
                          static_cast<std::size_t>(R + 1), {onnx::IntAttribute("axis", 1)});
    const std::string zero = current.back();
    for (const SmallNet::Sensor& s : net.sensors) {
        const std::string x = g.Op("Gather", {"inputs", g.Int64s({1}, {s.input})}, {onnx::IntAttribute("axis", 1)});
        current[static_cast<std::size_t>(s.receptor)] = SensorValue(g, s, x, zero);
    }
    for (int which = 0; which < 2; ++which) Stage(g, net, which, current);

    // The decision: the first action with the highest value above -1 among
    // those with an output (the trainer's rule); 0 when there is none.
    Names actionColumns;
    std::vector<bool> hasOutput;
    std::vector<std::int32_t> ids;
    for (int a : net.actions) {
        actionColumns.push_back(current[static_cast<std::size_t>(a)]);
        hasOutput.push_back(net.hasOutput[static_cast<std::size_t>(a)] != 0);
        ids.push_back(net.outputId[static_cast<std::size_t>(a)]);
    }
    const auto A = static_cast<std::int64_t>(actionColumns.size());
    const std::string actions = g.Op("Concat", actionColumns, {onnx::IntAttribute("axis", 1)});
    const std::string eligible = g.Op("And", {g.Bools({A}, hasOutput), g.Op("Greater", {actions, g.Double(-1.0)})});
    const std::string masked = g.Op("Where", {eligible, actions, g.Double(-kInfinity)});
    const std::string best = g.Op("ReduceMax", {masked}, {onnx::IntsAttribute("axes", {1}), onnx::IntAttribute("keepdims", 0)});
    const std::string first = g.Op("ArgMax", {masked}, {onnx::IntAttribute("axis", 1), onnx::IntAttribute("keepdims", 0)});
    const std::string id = g.Op("Gather", {g.Int32s({A}, ids), first}, {onnx::IntAttribute("axis", 0)});
    g.Named("Where", {g.Op("Equal", {best, g.Double(-kInfinity)}), g.Int32s({}, {0}), id}, "decision");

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
    model.outputs.push_back(onnx::ValueInfo("values", onnx::kDouble, {-1, static_cast<std::int64_t>(p.m_outputs.m_items.size())}));
    model.metadata = {{"project", p.m_name}, {"kestrine_version", version}, {"inputs", inputList + "]"},
                      {"outputs", outputList + "]"}};
    model.docString = "The network of \"" + p.m_name + "\", exported by Kestrine: inputs in the order of \"inputs\", "
                      "decision the output's ID (0: none), values the outputs' values in the order of \"outputs\".";
    return model.Bytes();
}

CheckedOnnx MakeCheckedOnnx(CProject& p, const std::string& version) {
    CheckedOnnx out;
    const SmallNet net = BuildSmallNet(p, CNumberType::Double, out.refusal);
    if (!out.refusal.empty()) return out;
    out.bytes = BuildOnnxModel(p, net, version, out.refusal);
    if (!out.refusal.empty()) return out;
    out.check = VerifyExport(p, net, 1, 100000);
    out.agrees = out.check.scenarios.agreeing == out.check.scenarios.cases;
    const std::string head = "verify (ONNX): ";
    for (std::string line : DescribeExportCheck(out.check, CNumberType::Double)) {
        line.replace(0, line.find(": ") + 2, head);
        // The graph's operations are the trainer's; a runtime's exp may round its last bit otherwise.
        if (line.find("bit for bit") != std::string::npos && out.check.differentValues == 0)
            line = head + "the graph computes every action value with the trainer's operations in the trainer's order";
        out.lines.push_back(line);
    }
    return out;
}

}  // namespace ks
