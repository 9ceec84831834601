/*
 * Checks an exported network against the trainer. For each case the project's inputs are set, the
 * trainer evaluates its model, and EmulateSmallNet decides the same input values; decide then
 * tallies the agreement, whether the action values are bit-identical, and the largest difference.
 * The cases come in three groups: the project's scenarios, a grid of ends and middles, and seeded
 * random values in range. The inputs' own values are saved first and restored last.
 * DescribeExportCheck turns the result into lines, and MakeCheckedCSource builds the network,
 * checks it when asked and writes the source.
 */
#include "files/export_verify.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

// The trainer's decision and action values for the inputs as they stand.
std::int32_t TrainerDecision(CReceptorMgr& m, std::vector<double>& values) {
    m.Evaluate();
    values.clear();
    // Action values in the order Actions() gives, compared position by position with the
    // emulation's.
    for (const CReceptor* a : m.Actions()) values.push_back(a->m_dOutput);
    const CReceptor* winner = m.DisplayWinner();
    return winner ? winner->m_pOutput->m_ID : 0;
}

// An input's ends and middle as the user can set it.
void Span(const CVariable& v, double& low, double& high) {
    if (v.m_iType == kBoolean) {
        low = 0.0;
        high = 1.0;
    } else if (v.m_iType == kDescriptorList) {
        low = 0.0;
        // A Descriptor List's item indices run from 0 to count - 1; the max keeps an empty list at
        // 0.
        high = std::max(0, v.ItemCount() - 1);
    } else {
        low = v.m_dMin;
        high = v.m_dMax;
    }
}

}  // namespace

ExportCheck VerifyExport(CProject& p, const SmallNet& net, std::uint64_t seed, std::int64_t randomCases) {
    ExportCheck check;
    CReceptorMgr* m = p.Model();
    // Without a model nothing is decided and every tally stays 0.
    if (!m) return check;
    const std::size_t n = p.m_inputs.m_items.size();
    std::vector<double> kept, row(n), trainer, exported;
    for (const auto& v : p.m_inputs.m_items) kept.push_back(v->m_dValue);

    // Decides the inputs as set; the emulation gets the values the inputs took.
    auto decide = [&](ExportCheck::Tally& tally, const std::string* scenario) {
        // The row is read back after the inputs are set, so both sides decide the values the
        // inputs took.
        for (std::size_t i = 0; i < n; ++i) row[i] = p.m_inputs.m_items[i]->m_dValue;
        const std::int32_t a = TrainerDecision(*m, trainer);
        const std::int32_t b = EmulateSmallNet(net, row.data(), &exported);
        ++tally.cases;
        const bool same = a == b;
        tally.agreeing += same;
        // A different count of action values makes the case differ. NaNs in the same place count
        // as identical, and infinite or NaN differences are left out of the largest difference.
        bool identical = trainer.size() == exported.size();
        for (std::size_t k = 0; k < trainer.size() && k < exported.size(); ++k) {
            identical = identical && (trainer[k] == exported[k] || (std::isnan(trainer[k]) && std::isnan(exported[k])));
            const double d = std::fabs(trainer[k] - exported[k]);
            if (std::isfinite(d)) check.largestDifference = std::max(check.largestDifference, d);
        }
        check.differentValues += !identical;
        // Only scenario names are kept, and only the first 20.
        if (scenario && !same && check.disagreeing.size() < 20) check.disagreeing.push_back(*scenario);
    };
    auto set = [&](const std::vector<double>& values) {
        for (std::size_t i = 0; i < n; ++i) p.m_inputs.m_items[i]->SetValue(values[i]);
    };

    if (CScenarioMgr* sm = p.Scenarios())
        for (const auto& s : sm->Scenarios()) {
            sm->ApplyScenario(s.get());
            decide(check.scenarios, &s->m_name);
        }

    // Corners and midpoints: every combination of low, middle and high while
    // that stays small, else every input's ends with the others in the middle.
    std::vector<double> low(n), high(n), mid(n);
    for (std::size_t i = 0; i < n; ++i) {
        Span(*p.m_inputs.m_items[i], low[i], high[i]);
        mid[i] = low[i] + (high[i] - low[i]) / 2.0;
    }
    // Up to 10 inputs gives at most 3^10 = 59049 grid points; beyond that, 3 + 2n points are used.
    check.fullGrid = n <= 10;
    if (check.fullGrid) {
        std::int64_t total = 1;
        for (std::size_t i = 0; i < n; ++i) total *= 3;
        std::vector<double> point(n);
        // The base-3 digits of c pick low, middle or high per input: with two inputs, c = 5 gives
        // high for the first (5 % 3 = 2) and middle for the second (1 % 3 = 1).
        for (std::int64_t c = 0; c < total; ++c) {
            std::int64_t k = c;
            for (std::size_t i = 0; i < n; ++i, k /= 3) point[i] = k % 3 == 0 ? low[i] : k % 3 == 1 ? mid[i] : high[i];
            set(point);
            decide(check.grid, nullptr);
        }
    } else {
        // All low, all middle and all high first; then each input alone at each end, with the rest
        // in the middle.
        for (const auto* all : {&low, &mid, &high}) {
            set(*all);
            decide(check.grid, nullptr);
        }
        for (std::size_t i = 0; i < n; ++i)
            for (const auto* end : {&low, &high}) {
                std::vector<double> point = mid;
                point[i] = (*end)[i];
                set(point);
                decide(check.grid, nullptr);
            }
    }

    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> point(n);
    for (std::int64_t c = 0; c < randomCases; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            const double u = unit(random);
            const CVariable& v = *p.m_inputs.m_items[i];
            // A boolean is 0 or 1 with even odds. An item index is floor(u * count), which runs
            // from 0 to count - 1 because u is below 1. Other inputs are uniform between their
            // ends.
            point[i] = v.m_iType == kBoolean ? (u < 0.5 ? 0.0 : 1.0)
                       : v.m_iType == kDescriptorList ? std::floor(u * v.ItemCount())
                                                      : low[i] + (high[i] - low[i]) * u;
        }
        set(point);
        decide(check.random, nullptr);
    }
    set(kept);
    // Leaves the model evaluated at the original values.
    m->Evaluate();
    return check;
}

const char* NumberTypeName(CNumberType type) {
    // Any type other than Float or Fixed is named double.
    return type == CNumberType::Float ? "float" : type == CNumberType::Fixed ? "fixed" : "double";
}

std::vector<std::string> DescribeExportCheck(const ExportCheck& c, CNumberType type) {
    const std::string head = Format("verify (%s): ", NumberTypeName(type));
    auto tally = [](const ExportCheck::Tally& t) {
        return Format("%lld of %lld", static_cast<long long>(t.agreeing), static_cast<long long>(t.cases));
    };
    std::vector<std::string> lines;
    lines.push_back(head + "decided as the trainer decides: " + tally(c.scenarios) + " scenarios, " + tally(c.grid) +
                    (c.fullGrid ? " corners and midpoints, " : " ends and middles of the inputs, ") + tally(c.random) +
                    " random inputs in range");
    const std::int64_t all = c.scenarios.cases + c.grid.cases + c.random.cases;
    // Double is judged bit for bit; float and fixed are judged by the largest difference, printed
    // to three significant digits.
    if (type == CNumberType::Double)
        lines.push_back(head + (c.differentValues == 0
                                    ? std::string("every action value of every case is the trainer's, bit for bit")
                                    : Format("%lld of %lld cases have action values that are not the trainer's bit for bit",
                                             static_cast<long long>(c.differentValues), static_cast<long long>(all))));
    else
        lines.push_back(head + Format("largest difference in an action's value: %.3g", c.largestDifference));
    if (!c.disagreeing.empty()) {
        std::string list;
        for (const std::string& name : c.disagreeing) list += (list.empty() ? "\"" : ", \"") + name + "\"";
        // Names beyond the first 20 are counted, not listed: 25 differing scenarios show 20 names
        // and "and 5 more".
        const std::int64_t more = c.scenarios.cases - c.scenarios.agreeing - static_cast<std::int64_t>(c.disagreeing.size());
        if (more > 0) list += Format(" and %lld more", static_cast<long long>(more));
        lines.push_back(head + "scenarios decided differently: " + list);
    }
    return lines;
}

CheckedCSource MakeCheckedCSource(CProject& p, CNumberType type, const std::string& prefix, bool verify, bool fixedInput) {
    CheckedCSource out;
    // The double export without a check needs no SmallNet, so this path has no build and no
    // refusal.
    if (type == CNumberType::Double && !verify) {  // nothing to lay out: the double export is the trainer's own
        out.source = GenerateCSource(p, prefix);
        return out;
    }
    const SmallNet net = BuildSmallNet(p, type, out.refusal, fixedInput);
    // A refusal leaves the source empty.
    if (!out.refusal.empty()) return out;
    if (verify) {
        out.checked = true;
        // A fixed seed of 1 and 100000 random cases give the same figures each time the same
        // project is checked.
        out.check = VerifyExport(p, net, 1, 100000);
        out.lines = DescribeExportCheck(out.check, type);
        // Only scenarios decide agrees; grid and random disagreements appear only in the lines.
        out.agrees = out.check.scenarios.agreeing == out.check.scenarios.cases;
    }
    // A checked double export is still written by GenerateCSource; the SmallNet served only for
    // the check.
    out.source = type == CNumberType::Double ? GenerateCSource(p, prefix) : GenerateSmallCSource(p, net, prefix, &out.sizes, &out.tableBytes);
    return out;
}

}  // namespace ks
