/*
 * Turns project scenarios into cases and decides them with the network. CScenarioCaseList keeps
 * pointers and reads values on demand, while ScenarioCases copies them into TestCase. Both kinds
 * feed CCaseScorer, which counts right decisions and a mean squared error, and EvaluateEach, which
 * fills a confusion matrix that FinishReport turns into figures. For each case the project's input
 * values are set and the model evaluated. The winning action receptor's ID is mapped to an output
 * index, and afterwards the inputs get their kept values back.
 */
#include "training/evaluation_report.h"

#include <algorithm>
#include <utility>

#include "model/project.h"

namespace ks {

namespace {

// A zero or negative denominator gives 0, so no figure becomes NaN.
double Ratio(double a, double b) { return b > 0.0 ? a / b : 0.0; }

// The position of the target's output in the output list, or -1. Callers use it only after InSet
// has confirmed that the target and its output exist.
std::int32_t TargetIndex(const CProject& p, const CScenario& s) {
    for (std::size_t o = 0; o < p.m_outputs.m_items.size(); ++o)
        if (p.m_outputs.m_items[o].get() == s.m_pTarget->m_pOutput) return static_cast<std::int32_t>(o);
    return -1;
}

bool InSet(const CScenario& s, CaseSet which) {
    if (!s.m_pTarget || !s.m_pTarget->m_pOutput) return false;
    // All accepts every scenario with a target, Training rejects held-out ones, and HeldOut
    // accepts only held-out ones.
    return !((which == CaseSet::Training && s.m_bHeldOut) || (which == CaseSet::HeldOut && !s.m_bHeldOut));
}

}  // namespace

CScenarioCaseList::CScenarioCaseList(const CProject& p, CaseSet which) {
    for (const auto& v : p.m_inputs.m_items) {
        m_inputIDs.push_back(v->m_ID);
        m_fallback.push_back(v->m_dValue);
    }
    if (!p.Scenarios()) return;
    const auto& all = p.Scenarios()->Scenarios();
    // A first pass counts the matches so the reserve is exact for large scenario lists.
    m_entries.reserve(static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& s) { return InSet(*s, which); })));
    for (const auto& s : all)
        if (InSet(*s, which)) m_entries.push_back({s.get(), TargetIndex(p, *s)});
}

void CScenarioCaseList::Values(std::size_t i, std::vector<double>& out) const {
    // assign reuses out's capacity, so only the first call allocates; the scenario's stored values
    // then overwrite the fallbacks.
    out.assign(m_fallback.begin(), m_fallback.end());
    m_entries[i].scenario->m_inputs.PutInOrder(m_inputIDs, out);
}

std::vector<TestCase> ScenarioCases(const CProject& p, CaseSet which) {
    std::vector<TestCase> cases;
    if (!p.Scenarios()) return cases;
    for (const auto& s : p.Scenarios()->Scenarios()) {
        if (!InSet(*s, which)) continue;
        TestCase c;
        c.name = s->m_name;
        c.values = ScenarioInputs(p, *s);
        c.target = TargetIndex(p, *s);
        cases.push_back(std::move(c));
    }
    return cases;
}

CCaseScorer::CCaseScorer(CProject& p) : m_project(p) {
    const CReceptorMgr* m = p.Model();
    // One slot per output, left null where no action receptor drives it.
    m_outputAction.assign(p.m_outputs.m_items.size(), nullptr);
    if (!m) return;
    for (const CReceptor* a : m->Actions())
        for (std::size_t o = 0; o < p.m_outputs.m_items.size(); ++o)
            if (a->m_pOutput == p.m_outputs.m_items[o].get()) {
                m_actions.emplace_back(a->m_ID, static_cast<std::int32_t>(o));
                // Every action goes into m_actions for Decide, but only the first action per
                // output is used for the error term.
                if (!m_outputAction[o]) m_outputAction[o] = a;
            }
    // Sized once here so RunEach saves inputs without allocating.
    m_kept.resize(p.m_inputs.m_items.size());
}

std::int32_t CCaseScorer::Decide(std::span<const double> values) {
    auto& inputs = m_project.m_inputs.m_items;
    // Values beyond the inputs are ignored; inputs beyond the values keep their current value.
    for (std::size_t i = 0; i < values.size() && i < inputs.size(); ++i) inputs[i]->SetValue(values[i]);
    CReceptorMgr& m = *m_project.Model();
    m.Evaluate();
    const std::int32_t winner = m.WinnerID();
    for (const auto& [id, output] : m_actions)
        if (id == winner) return output;
    return -1;
}

CCaseScorer::Score CCaseScorer::Run(const std::vector<TestCase>& cases) {
    return RunEach(cases.size(), [&](std::size_t i) {
        return std::pair<std::span<const double>, std::int32_t>(cases[i].values, cases[i].target);
    });
}

CCaseScorer::Score CCaseScorer::Run(const CScenarioCaseList& cases) {
    return RunEach(cases.size(), [&](std::size_t i) {
        cases.Values(i, m_values);
        // m_values is reused, so the returned span is valid only until the next case.
        return std::pair<std::span<const double>, std::int32_t>(m_values, cases.Target(i));
    });
}

template <class CaseAt>
CCaseScorer::Score CCaseScorer::RunEach(std::size_t count, CaseAt&& caseAt) {
    Score score;
    if (!m_project.Model()) return score;
    auto& inputs = m_project.m_inputs.m_items;
    for (std::size_t i = 0; i < m_kept.size(); ++i) m_kept[i] = inputs[i]->m_dValue;
    double sum = 0.0;
    std::size_t terms = 0;  // outputs with an action receptor
    for (const CReceptor* a : m_outputAction) terms += a ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [values, target] = caseAt(i);
        const std::int32_t decision = Decide(values);
        // Cases with a target outside the outputs are still decided but are not counted.
        if (target < 0 || static_cast<std::size_t>(target) >= m_outputAction.size()) continue;
        ++score.cases;
        if (decision == target) ++score.correct;
        for (std::size_t o = 0; o < m_outputAction.size(); ++o) {
            if (!m_outputAction[o]) continue;
            // Example: target output 1 with action outputs 0.2 and 0.7 adds 0.04 + 0.09 = 0.13.
            const double d = m_outputAction[o]->m_dOutput - (static_cast<std::int32_t>(o) == target ? 1.0 : 0.0);
            sum += d * d;
        }
    }
    // Inputs are restored without a new Evaluate, so receptor outputs still reflect the last case.
    for (std::size_t i = 0; i < m_kept.size(); ++i) inputs[i]->SetValue(m_kept[i]);
    // The mean per case and per scored output: 0.13 over one case and two outputs gives 0.065.
    if (score.cases > 0 && terms > 0) score.error = sum / (static_cast<double>(score.cases) * static_cast<double>(terms));
    return score;
}

void FinishReport(EvaluationReport& r) {
    const std::size_t n = r.outputs.size();
    r.cases = r.correct = 0;
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t d = 0; d <= n; ++d) {
            r.cases += r.confusion[t][d];
            if (t == d) r.correct += r.confusion[t][d];
        }
    r.precision.clear();
    r.recall.clear();
    r.f1.clear();
    r.macroPrecision = r.macroRecall = r.macroF1 = r.balancedAccuracy = 0.0;
    r.accuracy = Ratio(r.correct, r.cases);
    std::int32_t counted = 0, due = 0;
    for (std::size_t k = 0; k < n; ++k) {
        double cases = 0.0, decided = 0.0;
        // The row sum, including no-winner, is how many cases have output k as their target.
        for (std::size_t j = 0; j <= n; ++j) cases += r.confusion[k][j];
        // The column sum is how often k was decided.
        for (std::size_t t = 0; t < n; ++t) decided += r.confusion[t][k];
        const double tp = r.confusion[k][k];
        const double precision = Ratio(tp, decided), recall = Ratio(tp, cases);
        r.precision.push_back(precision);
        r.recall.push_back(recall);
        // Example: tp 3, decided 4 and cases 6 give precision 0.75, recall 0.5 and F1 0.6.
        r.f1.push_back(Ratio(2.0 * precision * recall, precision + recall));
        if (cases > 0.0) {
            ++due;
            r.balancedAccuracy += recall;
        }
        // An output never due and never decided is left out of the macro means instead of counting
        // as 0.
        if (cases + decided > 0.0) {
            ++counted;
            r.macroPrecision += precision;
            r.macroRecall += recall;
            r.macroF1 += r.f1.back();
        }
    }
    r.macroPrecision = Ratio(r.macroPrecision, counted);
    r.macroRecall = Ratio(r.macroRecall, counted);
    r.macroF1 = Ratio(r.macroF1, counted);
    r.balancedAccuracy = Ratio(r.balancedAccuracy, due);
}

namespace {

template <class CaseAt>
EvaluationReport EvaluateEach(CProject& p, std::size_t count, CaseAt&& caseAt) {
    EvaluationReport r;
    const std::size_t n = p.m_outputs.m_items.size();
    for (const auto& o : p.m_outputs.m_items) r.outputs.push_back(o->m_name);
    // n rows and n+1 columns, the extra column for cases no output won.
    r.confusion.assign(n, std::vector<std::int32_t>(n + 1, 0));
    CReceptorMgr* m = p.Model();
    // Without a model the report has names and a zero matrix, and every figure is 0.
    if (!m) {
        FinishReport(r);
        return r;
    }
    std::vector<double> kept;
    for (const auto& v : p.m_inputs.m_items) kept.push_back(v->m_dValue);
    CCaseScorer scorer(p);
    r.decisions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto [values, target] = caseAt(i);
        const std::int32_t decision = scorer.Decide(values);
        r.decisions.push_back(decision);
        // A decision is recorded for every case, but only in-range targets enter the matrix.
        if (target < 0 || static_cast<std::size_t>(target) >= n) continue;
        ++r.confusion[static_cast<std::size_t>(target)][decision < 0 ? n : static_cast<std::size_t>(decision)];
    }
    for (std::size_t i = 0; i < kept.size(); ++i) p.m_inputs.m_items[i]->SetValue(kept[i]);
    // Re-evaluates so the network's outputs match the restored inputs.
    m->Evaluate();
    FinishReport(r);
    return r;
}

}  // namespace

EvaluationReport EvaluateCases(CProject& p, const std::vector<TestCase>& cases) {
    return EvaluateEach(p, cases.size(), [&](std::size_t i) {
        return std::pair<std::span<const double>, std::int32_t>(cases[i].values, cases[i].target);
    });
}

EvaluationReport EvaluateCases(CProject& p, const CScenarioCaseList& cases) {
    // Declared outside the lambda so one buffer serves every case.
    std::vector<double> values;
    return EvaluateEach(p, cases.size(), [&](std::size_t i) {
        cases.Values(i, values);
        return std::pair<std::span<const double>, std::int32_t>(values, cases.Target(i));
    });
}

}  // namespace ks
