// kestrine-cli explain: why the network decides each row of a data file as
// it does: every input's contribution to the decided output's value against
// a background, and the value of each input that would change the decision.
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

// The cases of a data file, notes on standard error; false (with the exit code) when refused.
bool ReadCases(const std::string& path, const CProject& p, std::vector<TestCase>& cases, int& code) {
    // Unlike eval, which counts them and goes on, any row naming an unknown decision refuses the
    // whole file.
    const TestData data = ReadTestData(path, p);
    if (!data.error.empty()) {
        code = Report(data.error);
        return false;
    }
    if (data.unknownTargets > 0) {
        code = Report(Format("%s: %d %s a decision the project has no output for", path.c_str(), data.unknownTargets,
                             data.unknownTargets == 1 ? "row names" : "rows name"));
        return false;
    }
    for (const std::string& note : data.notes) std::fprintf(stderr, "kestrine-cli: note: %s\n", note.c_str());
    cases = data.cases;
    return true;
}

// Searches the outputs by ID and returns an empty string when none matches.
std::string OutputName(const CProject& p, std::int32_t id) {
    for (const auto& o : p.m_outputs.m_items)
        if (o->m_ID == id) return o->m_name;
    return "";
}

// A descriptor list's value is an item index, cut to an int: 2.7 shows item 2. An index out of
// range, and every other type, shows the number itself.
std::string ValueText(const CVariable& v, double x) {
    if (v.m_iType == kDescriptorList) {
        const int item = static_cast<int>(x);
        if (item >= 0 && item < static_cast<int>(v.m_items.size())) return v.m_items[static_cast<std::size_t>(item)]->text;
    }
    return Format("%.6g", x);
}

}  // namespace

// Loads the project, reads the rows to explain and a background, and explains the chosen rows one
// by one. Prints text, or one JSON object at the end.
int Explain(const ExplainOptions& o) {
    CProject p;
    int code = kOk;
    if (!Load(o.file, p, code)) return code;
    if (!p.Model() || p.m_outputs.Count() == 0) return Fail("explaining with " + o.file, "the project has no outputs");
    std::vector<TestCase> cases, background;
    if (!ReadCases(o.data, p, cases, code)) return code;
    if (cases.empty()) return Fail("explaining " + o.data, "no row is left to explain");
    // With no --background, the project's own scenarios are the background. A background file is
    // read with the same refusals as the data.
    if (o.background.empty()) {
        background = ScenarioCases(p);
    } else if (!ReadCases(o.background, p, background, code)) {
        return code;
    }
    if (background.empty()) return Fail("explaining " + o.data, "there is no background case (the project has no scenario)");
    // Rows count from 1 and include both ends; all rows by default.
    std::size_t first = 1, last = cases.size();
    if (!o.rows.empty()) {
        unsigned long a = 0, b = 0;
        char dash = 0, extra = 0;
        // "3" gives n = 1 and "2-5" gives n = 3. Trailing text such as "2-5x" gives n = 4, and
        // "2,5" leaves a comma in dash; both are refused.
        const int n = std::sscanf(o.rows.c_str(), "%lu%c%lu%c", &a, &dash, &b, &extra);
        if (n == 1) b = a;
        // For example, "8-12" on 10 rows, or "5-2", is refused.
        if (!((n == 1) || (n == 3 && dash == '-')) || a < 1 || b < a || b > cases.size()) {
            std::fprintf(stderr, "kestrine-cli: usage: --rows %s: rows are counted from 1 to %zu, as A or A-B\n",
                         o.rows.c_str(), cases.size());
            return kUsage;
        }
        first = a;
        last = b;
    }
    std::vector<std::vector<double>> back;
    // Only the input values of the background are kept, moved into the explainer.
    for (const TestCase& c : background) back.push_back(c.values);
    const CExplainer explainer(p, std::move(back));
    // A non-empty refusal means the project cannot be explained at all.
    if (!explainer.Refusal().empty()) return Fail("explaining with " + o.file, explainer.Refusal());
    ExplainSettings options;
    options.seed = o.seed;
    options.targetError = o.error;
    options.maxSamples = o.samples;
    options.exactUpTo = o.exactUpTo;
    std::string json = "{\"rows\": [";
    for (std::size_t r = first; r <= last; ++r) {
        // Row numbers count from 1, so the case is at r - 1.
        const TestCase& c = cases[r - 1];
        const Explanation e = explainer.Explain(c.values, options);
        // An action below 0 means no output was decided.
        const std::string decided = e.action < 0 ? "" : OutputName(p, e.decision);
        std::string contributions = "[", flips = "[";
        // The case's values, the project's inputs and the flips all share one index.
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const CVariable& v = *p.m_inputs.m_items[i];
            const Explanation::Flip& f = e.flips[i];
            // A found flip with decision 0 leads to no decision, shown as an empty name.
            const std::string to = f.found ? (f.decision ? OutputName(p, f.decision) : "") : "";
            if (o.json) {
                // A contribution or standard error missing from a short list is written as 0.
                contributions += Format("%s{\"input\": %s, \"value\": %s, \"contribution\": %s, \"standard_error\": %s}",
                                        i ? ", " : "", JsonString(v.m_name).c_str(), JsonNumber(c.values[i]).c_str(),
                                        JsonNumber(i < e.contributions.size() ? e.contributions[i] : 0.0).c_str(),
                                        JsonNumber(i < e.standardErrors.size() ? e.standardErrors[i] : 0.0).c_str());
                flips += (i ? ", " : "") +
                         (f.found ? Format("{\"input\": %s, \"value\": %s, \"item\": %s, \"decision\": %s}",
                                           JsonString(v.m_name).c_str(), JsonNumber(f.value).c_str(),
                                           v.m_iType == kDescriptorList ? JsonString(ValueText(v, f.value)).c_str() : "null",
                                           f.decision ? JsonString(to).c_str() : "null")
                                  : std::string("null"));
            }
        }
        if (o.json) {
            json += Format("%s{\"row\": %zu, \"name\": %s, \"decision\": %s, \"value\": %s, \"background_value\": %s, "
                           "\"exact\": %s, \"samples\": %lld, \"contributions\": %s], \"flips\": %s]}",
                           r > first ? ", " : "", r, JsonString(c.name).c_str(),
                           e.action < 0 ? "null" : JsonString(decided).c_str(), JsonNumber(e.value).c_str(),
                           JsonNumber(e.backgroundValue).c_str(), e.exact ? "true" : "false",
                           static_cast<long long>(e.samples), contributions.c_str(), flips.c_str());
            // In JSON mode no text is printed for the row.
            continue;
        }
        if (e.action < 0) {
            std::printf("row %zu \"%s\": no output decided\n", r, Visible(c.name).c_str());
            continue;
        }
        std::printf("row %zu \"%s\": decided \"%s\", value %.6g; background value %.6g (%s)\n", r, Visible(c.name).c_str(),
                    Visible(decided).c_str(), e.value, e.backgroundValue,
                    e.exact ? "exact" : Format("%lld permutations sampled", static_cast<long long>(e.samples)).c_str());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const CVariable& v = *p.m_inputs.m_items[i];
            const Explanation::Flip& f = e.flips[i];
            // Unlike the JSON form, the text form reads contributions[i] and standardErrors[i]
            // without a bound check.
            std::string line = Format("  %s = %s: %+.6g", v.m_name.c_str(), ValueText(v, c.values[i]).c_str(), e.contributions[i]);
            // An exact result has no standard error to show.
            if (!e.exact) line += Format(" (standard error %.2g)", e.standardErrors[i]);
            // When no flip was found, the message depends on the input's type: another item, the
            // other boolean value, or a value in its range.
            line += f.found ? Format("; \"%s\" at %s", f.decision ? OutputName(p, f.decision).c_str() : "no decision",
                                     ValueText(v, f.value).c_str())
                            : std::string(v.m_iType == kDescriptorList ? "; no other item changes the decision"
                                          : v.m_iType == kBoolean     ? "; the other value does not change the decision"
                                                                      : "; no value in its range changes the decision");
            std::printf("%s\n", Visible(line).c_str());
        }
    }
    // Closes the rows array and the object opened before the loop.
    if (o.json) std::printf("%s]}\n", json.c_str());
    return kOk;
}

}  // namespace ks::cli
