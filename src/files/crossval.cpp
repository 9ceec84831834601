/*
 * Runs k-fold cross-validation over a data table and pools the results. CrossValidate checks the
 * table with CheckFolds and numbers each row's decision as a class. It splits the rows into
 * stratified folds; for each fold it builds a fresh project from the other folds' rows through the
 * caller's build and train callbacks, then tests it on the fold's own rows. Per-fold confusion
 * counts are pooled by decision name, and accuracies and optional permutation importances are
 * averaged over the folds that had cases. ScenarioTable turns a project's scenarios back into such
 * a table, and the tuning helpers give default grids, pick the best cell and resize a fold's
 * network.
 */
#include "files/crossval.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "files/data_table.h"
#include "files/test_data.h"
#include "model/numeric.h"
#include "model/project.h"
#include "model/text.h"
#include "training/holdout.h"

namespace ks {

namespace {

// With `in`, the rows of fold k (its test rows); without, all other rows (its training rows). The
// names are copied so each part keeps the table's column layout.
DataTable RowsOf(const DataTable& table, const std::vector<std::int32_t>& fold, std::int32_t k, bool in) {
    DataTable part;
    part.names = table.names;
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        if ((fold[r] == k) == in) part.rows.push_back(table.rows[r]);
    return part;
}

}  // namespace

DataTable ScenarioTable(const CProject& project) {
    DataTable t;
    t.names.push_back("Scenario");
    for (const auto& v : project.m_inputs.m_items) t.names.push_back(v->m_name);
    t.names.push_back("Decision");
    const CScenarioMgr* sm = project.Scenarios();
    if (!sm) return t;
    std::size_t line = 1;
    for (const auto& s : sm->Scenarios()) {
        ++line;
        const COutput* target = s->m_pTarget ? s->m_pTarget->m_pOutput : nullptr;
        if (!target) continue;
        DataRow row;
        row.line = line;
        row.cells.push_back({s->m_name, false});
        for (const auto& v : project.m_inputs.m_items) {
            std::optional<double> stored;
            // When an input is stored more than once, the last value wins; an input never stored
            // becomes a missing cell.
            for (const VARINFO& vi : s->m_inputs)
                if (vi.variableID == v->m_ID) stored = vi.value;
            if (!stored) {
                row.cells.push_back({std::string(), true});
                continue;
            }
            // A Descriptor List's value is an item index and is written as the item's text. Any
            // other value, or an index with no item, is written with 17 significant digits so it
            // reads back as the same double.
            const VARIABLE_ITEM* item = v->m_iType == kDescriptorList ? v->FindItem(Trunc32(*stored)) : nullptr;
            row.cells.push_back({item ? item->text : Format("%.17g", *stored), false});
        }
        row.cells.push_back({target->m_name, false});
        t.rows.push_back(std::move(row));
    }
    return t;
}

std::string CheckFolds(const DataTable& table, std::int32_t folds, std::size_t firstInput) {
    if (folds < 2) return Format("the number of folds must be at least 2 (not %d)", folds);
    // The decision is the last column, so `firstInput + 1 >= size` means no input column lies
    // before it.
    if (table.names.empty() || firstInput + 1 >= table.names.size())
        return "there is no input column between the names and the decision";
    if (table.rows.size() < static_cast<std::size_t>(folds))
        return Format("%d folds are more than the %zu cases", folds, table.rows.size());
    return {};
}

CrossvalResult CrossValidate(const DataTable& table, const CrossvalSetup& setup) {
    CrossvalResult out;
    if (std::string why = CheckFolds(table, setup.folds, setup.firstInput); !why.empty()) {
        out.error = std::move(why);
        return out;
    }
    const std::size_t decision = table.names.size() - 1;
    // Classes by the decision's text in any letter case, as the import names outputs.
    std::vector<SplitItem> items;
    std::unordered_map<std::string, std::int32_t> classOf;
    std::vector<std::string>& names = out.pooled.outputs;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::string& text = table.rows[r].cells[decision].text;
        // try_emplace keeps the class number first given to a lower-cased text, so "Yes" and "yes"
        // share one class and the first spelling names it.
        auto [it, added] = classOf.try_emplace(AsciiLower(text), static_cast<std::int32_t>(names.size()));
        if (added) names.push_back(text);
        items.push_back({static_cast<std::int64_t>(r), it->second});
    }
    const std::vector<std::int32_t> fold = StratifiedFolds(items, setup.folds, setup.seed);
    const std::size_t n = names.size();
    // An n by n + 1 table: each fold's last confusion column is added into column n by the pooling
    // below.
    out.pooled.confusion.assign(n, std::vector<std::int32_t>(n + 1, 0));
    std::vector<Importance> foldImportance;
    for (std::int32_t k = 0; k < setup.folds; ++k) {
        // Cancellation is checked only before a fold starts, so a fold already training runs to
        // its end.
        if (setup.cancel && setup.cancel->load()) {
            out.cancelled = true;
            return out;
        }
        // Each fold gets a new project, so nothing trained in one fold carries into the next.
        CProject p(setup.settings);
        if (std::string why = setup.build(p, RowsOf(table, fold, k, false)); !why.empty()) {
            out.error = Format("fold %d: %s", k + 1, why.c_str());
            return out;
        }
        FoldResult f;
        f.reason = setup.train(p);
        const TestData test = ReadTestTable(RowsOf(table, fold, k, true), "the fold's rows", p, setup.firstInput);
        if (!test.error.empty()) {
            out.error = Format("fold %d: %s", k + 1, test.error.c_str());
            return out;
        }
        const EvaluationReport r = EvaluateCases(p, test.cases);
        f.cases = r.cases;
        f.correct = r.correct;
        f.accuracy = r.accuracy;
        f.balancedAccuracy = r.balancedAccuracy;
        f.leftOut = test.leftOut;
        f.unknownTargets = test.unknownTargets;
        f.cycles = p.m_iCycleCounter;
        // Folds with no counted case add no importance. Fold k shuffles with the importance seed
        // plus k, so folds do not repeat one another's shuffles.
        if (setup.importanceRepeats > 0 && r.cases > 0)
            foldImportance.push_back(PermutationImportance(p, test.cases, setup.importanceRepeats,
                                                           setup.importanceSeed + static_cast<std::uint64_t>(k)));
        // The fold's outputs are named in the order its rows met them; pool by name.
        for (std::size_t t = 0; t < r.outputs.size(); ++t) {
            // Maps the fold's output index to the table-wide class by lower-cased name: a fold
            // that met "no" before "yes" still adds into the rows the table gave those names.
            const auto gt = static_cast<std::size_t>(classOf.at(AsciiLower(r.outputs[t])));
            for (std::size_t d = 0; d <= r.outputs.size(); ++d) {
                const std::size_t gd = d == r.outputs.size() ? n : static_cast<std::size_t>(classOf.at(AsciiLower(r.outputs[d])));
                out.pooled.confusion[gt][gd] += r.confusion[t][d];
            }
        }
        out.folds.push_back(f);
        out.leftOut += f.leftOut;
        out.unknownTargets += f.unknownTargets;
        if (setup.progress) setup.progress(k, f);
    }
    FinishReport(out.pooled);
    // A fold with no case counted has no accuracy: it is left out of the
    // mean (and said), never averaged in as 0.
    std::size_t counted = 0;
    for (const FoldResult& f : out.folds) {
        if (f.cases == 0) {
            ++out.emptyFolds;
            continue;
        }
        out.mean += f.accuracy;
        out.meanBalanced += f.balancedAccuracy;
        ++counted;
    }
    if (counted == 0) {
        out.error = "no fold had a case to count: each needs rows whose decision its training rows also have";
        return out;
    }
    out.mean /= static_cast<double>(counted);
    out.meanBalanced /= static_cast<double>(counted);
    for (const FoldResult& f : out.folds)
        if (f.cases > 0) out.sd += (f.accuracy - out.mean) * (f.accuracy - out.mean);
    // Sample standard deviation, divided by counted − 1; one counted fold gives 0. For example,
    // accuracies 0.8 and 0.9 give a mean of 0.85 and an sd of sqrt(0.005) ≈ 0.071.
    out.sd = counted > 1 ? std::sqrt(out.sd / static_cast<double>(counted - 1)) : 0.0;
    if (!foldImportance.empty()) out.importance = PoolImportance(foldImportance, setup.importanceRepeats);
    return out;
}

// `folds` must not be empty (front() is read), and every fold must list as many inputs as the
// first.
Importance PoolImportance(const std::vector<Importance>& folds, int repeats) {
    Importance out;
    const double f = static_cast<double>(folds.size()), r = repeats;
    for (const Importance& m : folds) out.accuracy += m.accuracy / f;
    const std::size_t inputs = folds.front().mean.size();
    for (std::size_t i = 0; i < inputs; ++i) {
        double mean = 0.0;
        for (const Importance& m : folds) mean += m.mean[i] / f;
        // The squares about the pooled mean: within each fold's shuffles and between the folds.
        double squares = 0.0;
        for (const Importance& m : folds)
            squares += (r - 1.0) * m.sd[i] * m.sd[i] + r * (m.mean[i] - mean) * (m.mean[i] - mean);
        out.mean.push_back(mean);
        out.sd.push_back(f * r > 1.0 ? std::sqrt(squares / (f * r - 1.0)) : 0.0);
    }
    return out;
}

std::vector<std::int32_t> DefaultProcessorGrid(const DataTable& table, std::size_t firstInput) {
    // The inputs are the columns less the names and the decision: 6 columns with firstInput 1 give
    // 4 inputs and a grid of 2, 5 and 10.
    const auto inputs = static_cast<std::int32_t>(table.names.size() - firstInput) - 1;  // the last column decides
    std::vector<std::int32_t> grid = {std::max(1, (inputs + 1) / 2), inputs + 1, 2 * (inputs + 1)};
    // unique removes only adjacent repeats, which is enough because the grid never decreases: 0
    // inputs give 1, 1, 2, which becomes 1, 2.
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    return grid;
}

std::vector<double> DefaultDecayGrid(TrainingMethod method) {
    if (method == TrainingMethod::Rprop) return {0.0, 0.3, 1.0, 3.0, 6.0};
    return {0.0};
}

const TuneCell& BestCell(const std::vector<TuneCell>& cells, bool balanced) {
    // min_element with a "comes first" test: the higher score first, then fewer processors, then
    // the larger decay. Two cells at 0.9 with 5 and 10 processors give the 5. `cells` must not be
    // empty.
    return *std::min_element(cells.begin(), cells.end(), [balanced](const TuneCell& a, const TuneCell& b) {
        const double x = balanced ? a.balanced : a.mean, y = balanced ? b.balanced : b.mean;
        if (x != y) return x > y;
        if (a.processors != b.processors) return a.processors < b.processors;
        return a.weightDecay > b.weightDecay;
    });
}

void SetProcessorCount(CProject& p, std::int32_t count, bool bias) {
    CReceptorMgr& m = *p.Model();
    // Removes processors from the end until the count is reached or RemoveLastProcessor reports
    // that it removed none.
    while (m.CountReceptors(kProcessor) > count && p.RemoveLastProcessor()) {
    }
    // Then adds as many as are still short; a count already reached adds none.
    if (const std::int32_t more = count - m.CountReceptors(kProcessor); more > 0) p.AddProcessors(more);
    if (bias) AddBiasToKind(m, kProcessor);
    m.ClearSelection();
}

}  // namespace ks
