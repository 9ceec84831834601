// kestrine-cli tune: which network size and weight decay decide new cases
// best. Every pair of the grid is cross-validated on the same folds with the
// same seed, so the table repeats to the last digit and its rows compare.
#include <cstdio>

#include "cli/commands.h"
#include "files/crossval.h"
#include "files/data_table.h"
#include "model/text.h"

namespace ks::cli {

namespace {

// Builds one grid row as a JSON object; each double is spelled by JsonNumber, and the processor
// count goes in as a plain integer.
std::string CellJson(const TuneCell& c) {
    return Format("{\"processors\": %d, \"weight_decay\": %s, \"mean_accuracy\": %s, \"sd_accuracy\": %s, "
                  "\"mean_balanced_accuracy\": %s}",
                  c.processors, JsonNumber(c.weightDecay).c_str(), JsonNumber(c.mean).c_str(),
                  JsonNumber(c.sd).c_str(), JsonNumber(c.balanced).c_str());
}

}  // namespace

int Tune(const TuneOptions& o) {
    const CrossvalOptions& cv = o.crossval;
    DataTable table;
    // Any failure to read the data ends the command with the reader's own code, before any cell is
    // tried.
    if (const int code = ReadCrossvalData(cv, table); code != kOk) return code;
    // An empty --processors list falls back to DefaultProcessorGrid over the table, which is
    // passed 1 when cv.names is set and 0 otherwise.
    const std::vector<std::int32_t> processors =
        o.processors.empty() ? DefaultProcessorGrid(table, cv.names ? 1 : 0) : o.processors;
    TrainOptions train = FoldTrainOptions(cv, table);
    const bool rprop = train.method == "rprop";
    std::vector<double> decays = o.weightDecays;
    // When no decays are given, the default grid is taken for the training method in use.
    if (decays.empty()) decays = DefaultDecayGrid(rprop ? TrainingMethod::Rprop : TrainingMethod::Winner);
    // The winner rule only accepts the one-value grid {0.0}: an explicit list such as {0.0, 0.01}
    // is refused, and so is a default winner grid unless it is exactly {0.0}.
    if (!rprop && decays != std::vector<double>{0.0})
        return Usage("weight decay is resilient back-propagation's: tune the winner rule with --weight-decay 0");
    const bool balanced = train.classWeights == "balanced";
    // Progress lines go to stderr, and only when output is neither quiet nor JSON, so stdout
    // carries just the table or the JSON.
    const bool progress = !cv.train.quiet && !cv.train.json;
    const std::size_t total = processors.size() * decays.size();
    std::vector<TuneCell> cells;
    for (const std::int32_t n : processors)
        for (const double d : decays) {
            // The same TrainOptions serve every cell and only weightDecay changes; the processor
            // count goes to CrossvalWith as its own argument.
            train.weightDecay = d;
            const CrossvalResult r = CrossvalWith(cv, table, train, n, false);
            // An error in any cell ends the run, and the cells already finished are dropped.
            if (!r.error.empty()) return Fail(cv.data, r.error);
            // On cancellation the count of finished cells is reported, but no partial table is
            // printed.
            if (r.cancelled) {
                std::fprintf(stderr, "kestrine-cli: tuning interrupted after %zu of %zu settings; nothing reported\n",
                             cells.size(), total);
                return kInterrupted;
            }
            cells.push_back({n, d, r.mean, r.sd, r.meanBalanced});
            if (progress)
                std::fprintf(stderr, "kestrine-cli: %zu of %zu: %d processors, weight decay %g: mean accuracy %.4f\n",
                             cells.size(), total, n, d, r.mean);
        }
    // The same balanced flag sets the JSON chosen_by field, so the field names the measure the
    // best cell is picked by.
    const TuneCell& best = BestCell(cells, balanced);
    if (cv.train.json) {
        std::string grid = "[";
        // The grid string opens with "[" here; its closing bracket is in the format string below.
        for (std::size_t i = 0; i < cells.size(); ++i) grid += (i ? ", " : "") + CellJson(cells[i]);
        // An unset seed is printed as 1.
        std::printf("{\"folds\": %d, \"seed\": %u, \"chosen_by\": %s, \"grid\": %s], \"best\": %s}\n", cv.folds,
                    train.seed.value_or(1), balanced ? "\"mean_balanced_accuracy\"" : "\"mean_accuracy\"",
                    grid.c_str(), CellJson(best).c_str());
        return kOk;
    }
    // The header widths match the row format below column by column, so the columns line up.
    std::printf("%10s %12s %13s %7s %22s\n", "processors", "weight decay", "mean accuracy", "sd", "mean balanced accuracy");
    for (const TuneCell& c : cells)
        std::printf("%10d %12g %13.4f %7.4f %22.4f\n", c.processors, c.weightDecay, c.mean, c.sd, c.balanced);
    std::printf("best: --processors %d --weight-decay %g (mean accuracy %.4f, balanced %.4f, %d folds, seed %u)\n",
                best.processors, best.weightDecay, best.mean, best.balanced, cv.folds, train.seed.value_or(1));
    return kOk;
}

}  // namespace ks::cli
