// kestrine-cli eval: how well the network decides its own scenarios or the
// cases of a data file, as figures people and scripts can read.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "files/explain.h"
#include "files/test_data.h"
#include "model/project.h"
#include "model/text.h"
#include "training/evaluation_report.h"

namespace ks::cli {

namespace {

// Joins the numbers with ", " inside brackets; an empty vector gives "[]".
std::string JsonList(const std::vector<double>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + JsonNumber(v[i]);
    return s + "]";
}

}  // namespace

// Writes the report as one JSON object. The names and confusion strings are opened here and closed
// by the "]" after each %s in the format. Confusion rows are the right outputs and columns the
// decisions, for example [[3, 1], [0, 4]].
std::string ReportJson(const EvaluationReport& r) {
    std::string names = "[", confusion = "[";
    for (std::size_t i = 0; i < r.outputs.size(); ++i) names += (i ? ", " : "") + JsonString(r.outputs[i]);
    for (std::size_t t = 0; t < r.confusion.size(); ++t) {
        // The first row opens with "[", and each later row with ", [".
        confusion += t ? ", [" : "[";
        for (std::size_t d = 0; d < r.confusion[t].size(); ++d) confusion += (d ? ", " : "") + std::to_string(r.confusion[t][d]);
        confusion += "]";
    }
    return Format("{\"cases\": %d, \"correct\": %d, \"accuracy\": %s, \"balanced_accuracy\": %s, \"outputs\": %s], "
                  "\"confusion\": %s], \"precision\": %s, \"recall\": %s, \"f1\": %s, \"macro_precision\": %s, "
                  "\"macro_recall\": %s, \"macro_f1\": %s}",
                  r.cases, r.correct, JsonNumber(r.accuracy).c_str(), JsonNumber(r.balancedAccuracy).c_str(),
                  names.c_str(), confusion.c_str(),
                  JsonList(r.precision).c_str(), JsonList(r.recall).c_str(), JsonList(r.f1).c_str(),
                  JsonNumber(r.macroPrecision).c_str(), JsonNumber(r.macroRecall).c_str(), JsonNumber(r.macroF1).c_str());
}

namespace {

void PrintJson(const EvaluationReport& r, const TestData* data, const std::string& importance) {
    std::string json = ReportJson(r);
    // The closing brace is put back after the added fields.
    json.pop_back();  // the closing brace: the test file's counts go inside
    // With no test file (the scenarios), both counts are written as 0.
    std::printf("%s, \"unknown_targets\": %d, \"left_out\": %d%s}\n", json.c_str(), data ? data->unknownTargets : 0,
                data ? data->leftOut : 0, importance.c_str());
}

// Pairs the project's input names, in the inputs' order, with the permutation importance over the
// given cases. The repeats and seed come from the options.
std::string CaseImportanceText(CProject& p, const std::vector<TestCase>& cases, const EvalOptions& o) {
    std::vector<std::string> names;
    for (const auto& v : p.m_inputs.m_items) names.push_back(v->m_name);
    return ImportanceText(PermutationImportance(p, cases, o.repeats, o.seed), names,
                          Format("mean and sd over %d shuffles", o.repeats), o.json);
}

}  // namespace

// Lists the inputs by mean importance, largest first. Stable sorting keeps inputs with equal means
// in their given order: means [0.1, 0.3, 0.1] give the order [1, 0, 2]. The JSON form starts with
// a comma, to be spliced into an enclosing object. Names must have an entry for each mean.
std::string ImportanceText(const Importance& m, const std::vector<std::string>& names, const std::string& spread, bool json) {
    std::vector<std::size_t> order(m.mean.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return m.mean[a] > m.mean[b]; });
    std::string text = json ? ", \"importance\": [" : Format("importance (accuracy lost when an input's values are shuffled "
                                                             "among the cases; %s):\n", spread.c_str());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::string& name = names[order[k]];
        text += json ? Format("%s{\"input\": %s, \"mean\": %s, \"sd\": %s}", k ? ", " : "", JsonString(name).c_str(),
                              JsonNumber(m.mean[order[k]]).c_str(), JsonNumber(m.sd[order[k]]).c_str())
                     : Format("  %s: %.4f (sd %.4f)\n", Visible(name).c_str(), m.mean[order[k]], m.sd[order[k]]);
    }
    // Only the JSON form needs its array closed.
    return json ? text + "]" : text;
}

// Prints the report as text. The confusion table uses one column width, the widest visible output
// name but at least 6. A "(none)" heading follows the outputs' columns.
void PrintReport(const EvaluationReport& r) {
    std::printf("cases=%d correct=%d accuracy=%.4f\n", r.cases, r.correct, r.accuracy);
    std::printf("balanced accuracy=%.4f (the mean of the outputs' recall)\n", r.balancedAccuracy);
    std::vector<std::string> names;
    for (const std::string& n : r.outputs) names.push_back(Visible(n));
    std::size_t width = 6;
    for (const std::string& n : names) width = std::max(width, n.size());
    // The empty string, padded to the width, fills the corner above the row names.
    std::printf("confusion (rows: the right output, columns: the decision):\n%*s", static_cast<int>(width), "");
    for (const std::string& n : names) std::printf(" %*s", static_cast<int>(width), n.c_str());
    std::printf(" %*s\n", static_cast<int>(width), "(none)");
    for (std::size_t t = 0; t < r.confusion.size(); ++t) {
        std::printf("%*s", static_cast<int>(width), names[t].c_str());
        for (std::int32_t n : r.confusion[t]) std::printf(" %*d", static_cast<int>(width), n);
        std::printf("\n");
    }
    for (std::size_t k = 0; k < r.outputs.size(); ++k)
        std::printf("output \"%s\": precision=%.4f recall=%.4f f1=%.4f\n", names[k].c_str(), r.precision[k],
                    r.recall[k], r.f1[k]);
    std::printf("macro: precision=%.4f recall=%.4f f1=%.4f\n", r.macroPrecision, r.macroRecall, r.macroF1);
}

// Loads the project and counts its decisions, either on a data file's cases or on its own
// scenarios. Prints text or JSON and returns an exit code.
int Eval(const EvalOptions& o) {
    CProject p;
    int code = kOk;
    // On failure, Load leaves the exit code in code.
    if (!Load(o.file, p, code)) return code;
    if (!p.Model() || p.m_outputs.Count() == 0) return Fail("evaluating " + o.file, "the project has no outputs");
    TestData data;
    std::vector<TestCase> cases;
    if (!o.data.empty()) {
        data = ReadTestData(o.data, p);
        if (!data.error.empty()) {
            std::fprintf(stderr, "kestrine-cli: %s\n", data.error.c_str());
            return kFailed;
        }
        for (const std::string& note : data.notes) std::fprintf(stderr, "kestrine-cli: note: %s\n", note.c_str());
        // Rows that the reading leaves out are counted in data, but if none is left there is
        // nothing to test.
        if (data.cases.empty()) return Fail("evaluating " + o.data, "no case is left to test");
        cases = std::move(data.cases);
    } else {
        CScenarioMgr& sm = *p.Scenarios();
        // Evaluated first, because the listing and the learned count read each scenario's winner,
        // score and state.
        sm.EvaluateAll();
        if (!o.json) {
            if (o.verbose) {
                for (const auto& s : sm.Scenarios()) {
                    const COutput* target = s->m_pTarget ? s->m_pTarget->m_pOutput : nullptr;
                    std::printf("%s\t%s\t%s\t%.3f\n", Visible(s->m_name).c_str(), Visible(target ? target->m_name : "").c_str(),
                                Visible(s->m_pWinnerOutput ? s->m_pWinnerOutput->m_name : "").c_str(),
                                static_cast<double>(s->m_fScore));
                }
            }
            std::printf("learned=%d scenarios=%d\n", sm.m_iLearnedCount, sm.Count());
        }
        // Only the importance needs the values copied out of the scenarios.
        if (o.importance) cases = ScenarioCases(p);
    }
    // Scenarios are counted straight from the project; cases hold copies only when importance
    // needs them.
    const EvaluationReport r = o.data.empty() ? EvaluateCases(p, CScenarioCaseList(p, CaseSet::All)) : EvaluateCases(p, cases);
    // A figure needs evidence: no counted case is a failure, not 0 %.
    if (r.cases == 0)
        return Fail("evaluating " + (o.data.empty() ? o.file : o.data),
                    o.data.empty() ? "the project has no scenario with a target to count"
                                   : "none of its cases has a decision the project knows, so none could be counted");
    if (o.verbose && !o.data.empty() && !o.json)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Decisions line up with cases by index. A target or decision below 0 is printed as
            // "?" or as empty.
            const std::int32_t d = r.decisions[i], t = cases[i].target;
            std::printf("%s\t%s\t%s\n", Visible(cases[i].name).c_str(),
                        Visible(t >= 0 ? r.outputs[static_cast<std::size_t>(t)] : "?").c_str(),
                        Visible(d >= 0 ? r.outputs[static_cast<std::size_t>(d)] : "").c_str());
        }
    // When scenarios are used, cases is filled only if importance is asked for, so it is never
    // computed over an empty list.
    const std::string importance = o.importance ? CaseImportanceText(p, cases, o) : std::string();
    if (o.json) {
        PrintJson(r, o.data.empty() ? nullptr : &data, importance);
    } else {
        PrintReport(r);
        std::printf("%s", importance.c_str());
    }
    return kOk;
}

}  // namespace ks::cli
