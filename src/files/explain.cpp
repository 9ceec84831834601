/*
 * Explains one case's decision by a network rebuilt in doubles from the project. The constructor
 * builds that network, notes each input's type and range, and sets a refusal if anything is
 * missing. Explain then decides the case, splits the decided action's value among the inputs, and
 * looks for each input's nearest value that changes the decision. The split is exact over every
 * subset of inputs when there are few, and otherwise estimated from seeded random permutations
 * whose total is corrected to add up. PermutationImportance stands apart: it measures, on the
 * project itself, the accuracy lost when each input's column is shuffled.
 */
#include "files/explain.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

#include "ksr_kernel.h"
#include "model/project.h"

namespace ks {

namespace {

// A ranged input is tried at 1001 evenly spaced points, its minimum and maximum included.
constexpr int kFlipSteps = 1000;   // points across a range where a flip is looked for
// 48 halvings narrow a span of 1 to below 2^-48; the loop also stops earlier once a midpoint can
// no longer differ from an end.
constexpr int kFlipHalvings = 48;  // then halvings of the step where it happens
// The errors are first looked at after 128 permutations, then after every 64 more.
constexpr int kCheckEvery = 64;    // sampled permutations between looks at the errors

}  // namespace

CExplainer::CExplainer(const CProject& p, std::vector<std::vector<double>> background)
    : m_background(std::move(background)) {
    // A refusal from the build stays in m_refusal, and Explain then returns an empty explanation.
    m_net = BuildSmallNet(p, CNumberType::Double, m_refusal);
    for (const auto& v : p.m_inputs.m_items) m_inputs.push_back({v->m_iType, v->ItemCount(), v->m_dMin, v->m_dMax});
    // Only the first reason is kept: a failed build wins over an empty background, which wins over
    // a background case of the wrong length.
    if (m_refusal.empty() && m_background.empty()) m_refusal = "there is no background case to explain against";
    for (const auto& b : m_background)
        if (m_refusal.empty() && b.size() != m_inputs.size()) m_refusal = "a background case does not have a value for every input";
}

// DecideDouble fills scratch with every output's value; the action's entry in m_net.actions picks
// which one is returned, whichever action wins.
double CExplainer::ActionValue(const double* inputs, int action, std::vector<double>& scratch) const {
    DecideDouble(m_net, inputs, scratch);
    return scratch[static_cast<std::size_t>(m_net.actions[static_cast<std::size_t>(action)])];
}

// Every subset's value, then each input's weighted sum of what adding it changes.
void CExplainer::Exact(const std::vector<double>& x, Explanation& e) const {
    // There are 2^n subsets: at the default limit of 13 inputs that is 8192 values, each a mean
    // over the whole background.
    const std::size_t n = x.size(), subsets = std::size_t{1} << n;
    std::vector<double> v(subsets);
    // The subsets are shared out between threads; each value is summed alone
    // in the background's order, so any number of threads gives the same bits.
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    // hardware_concurrency may report 0, hence at least one thread and at most eight. A thread
    // starting at first takes every step-th subset, so each mask is written by one thread only and
    // v needs no lock.
    auto work = [&](std::size_t first, std::size_t step) {
        std::vector<double> z(n), scratch;
        for (std::size_t mask = first; mask < subsets; mask += step) {
            double sum = 0.0;
            for (const auto& b : m_background) {
                for (std::size_t i = 0; i < n; ++i) z[i] = (mask >> i) & 1 ? x[i] : b[i];
                sum += ActionValue(z.data(), e.action, scratch);
            }
            v[mask] = sum / static_cast<double>(m_background.size());
        }
    };
    std::vector<std::thread> pool;
    // Threads 1 to threads-1 run in the pool while the calling thread does the share starting at
    // 0; all are joined before v is read.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t, threads);
    work(0, threads);
    for (std::thread& t : pool) t.join();
    // |S|! (n - |S| - 1)! / n! for each size of S.
    std::vector<double> weight(n);
    // The weight starts at 1/n and is multiplied by k/(n-k) for k up to s; with n = 3 this gives
    // 1/3, 1/6 and 1/3 for sizes 0, 1 and 2.
    for (std::size_t s = 0; s < n; ++s) {
        double w = 1.0 / static_cast<double>(n);
        for (std::size_t k = 1; k <= s; ++k) w *= static_cast<double>(k) / static_cast<double>(n - k);
        weight[s] = w;
    }
    e.contributions.assign(n, 0.0);
    e.standardErrors.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t bit = std::size_t{1} << i;
        double phi = 0.0;
        // Each subset without input i is paired with the same subset plus i; over all inputs the
        // weighted differences add up to v[all] - v[0].
        for (std::size_t mask = 0; mask < subsets; ++mask)
            if (!(mask & bit)) phi += weight[static_cast<std::size_t>(__builtin_popcountll(mask))] * (v[mask | bit] - v[mask]);
        e.contributions[i] = phi;
    }
    // The subset with no input taken from the case is the background's mean.
    e.backgroundValue = v[0];
}

// Permutations drawn with a background case each: along the permutation the
// inputs change from the background case's to the case's, each credited with
// the change it makes.
void CExplainer::Sampled(const std::vector<double>& x, const ExplainSettings& o, Explanation& e) const {
    const std::size_t n = x.size();
    std::mt19937_64 random(o.seed);
    std::vector<double> mean(n, 0.0), squares(n, 0.0), z(n), scratch;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::int64_t m = 0;
    double backgroundSum = 0.0;
    // This is the whole background's mean, not only the mean of the cases the permutations draw.
    for (std::int64_t b = 0; b < static_cast<std::int64_t>(m_background.size()); ++b)
        backgroundSum += ActionValue(m_background[static_cast<std::size_t>(b)].data(), e.action, scratch);
    e.backgroundValue = backgroundSum / static_cast<double>(m_background.size());
    // Only called once m is at least 128, so m - 1 is never zero here.
    auto largestError = [&] {
        double worst = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            worst = std::max(worst, std::sqrt(squares[i] / static_cast<double>(m - 1) / static_cast<double>(m)));
        return worst;
    };
    while (m < o.maxSamples) {
        // A Fisher-Yates shuffle of the input order, starting from the previous permutation.
        for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[random() % i]);
        // Every input starts at the drawn background case's value, so one permutation's changes
        // add up to the case's value minus that background case's.
        z = m_background[random() % m_background.size()];
        double before = ActionValue(z.data(), e.action, scratch);
        ++m;
        for (std::size_t i : order) {
            z[i] = x[i];
            const double after = ActionValue(z.data(), e.action, scratch), change = after - before;
            before = after;
            // Welford's running mean and sum of squared differences.
            const double delta = change - mean[i];
            mean[i] += delta / static_cast<double>(m);
            squares[i] += delta * (change - mean[i]);
        }
        // With the default target the loop stops at the first multiple of 64, from 128 on, where
        // every standard error is at most 0.01, or else at maxSamples.
        if (m >= 2 * kCheckEvery && m % kCheckEvery == 0 && largestError() <= o.targetError) break;
    }
    e.samples = m;
    e.exact = false;
    e.contributions = mean;
    e.standardErrors.assign(n, 0.0);
    double variance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // With a single permutation no spread can be estimated, so its errors are reported as 0.
        e.standardErrors[i] = m > 1 ? std::sqrt(squares[i] / static_cast<double>(m - 1) / static_cast<double>(m)) : 0.0;
        variance += e.standardErrors[i] * e.standardErrors[i];
    }
    // The sampled background cases' mean is not the whole background's: the
    // difference goes to the inputs in proportion to their uncertainty, so the
    // contributions add up to what they explain.
    const double gap = (e.value - e.backgroundValue) - std::accumulate(mean.begin(), mean.end(), 0.0);
    // Example: with a gap of 0.02 and squared errors of 1e-4 and 3e-4, the inputs get 0.005 and
    // 0.015; if every error is 0, the gap is shared equally.
    for (std::size_t i = 0; i < n; ++i)
        e.contributions[i] += variance > 0.0 ? gap * e.standardErrors[i] * e.standardErrors[i] / variance
                                             : gap / static_cast<double>(n);
}

// Input by input, the others kept: the nearest value (or item) that decides otherwise.
void CExplainer::Flips(const std::vector<double>& x, Explanation& e) const {
    std::vector<double> z = x, scratch;
    // Tries one input at a value and then puts the case's value back, so z equals x between calls.
    auto decideWith = [&](std::size_t i, double value) {
        z[i] = value;
        const int d = DecideDouble(m_net, z.data(), scratch);
        z[i] = x[i];
        return d;
    };
    // A changed decision may be to no action at all (-1), which is reported as output ID 0.
    auto idOf = [&](int action) {
        return action < 0 ? 0 : m_net.outputId[static_cast<std::size_t>(m_net.actions[static_cast<std::size_t>(action)])];
    };
    e.flips.assign(x.size(), {});
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Input& in = m_inputs[i];
        Explanation::Flip& flip = e.flips[i];
        std::vector<double> candidates;
        // A boolean has one other value and a Descriptor List every other item index; a ranged
        // input takes grid points in its range, rounded for integers, other than the case's own
        // value.
        if (in.type == KSR_TYPE_BOOLEAN) {
            candidates.push_back(x[i] == 0.0 ? 1.0 : 0.0);
        } else if (in.type == KSR_TYPE_DESCRIPTOR_LIST) {
            for (int item = 0; item < in.items; ++item)
                if (item != ksr_trunc32(x[i])) candidates.push_back(item);
        } else {
            const bool whole = in.type == KSR_TYPE_RANGED_INTEGER;
            const double span = in.maximum - in.minimum;
            for (int k = 0; k <= kFlipSteps; ++k) {
                double c = in.minimum + span * k / kFlipSteps;
                if (whole) c = std::round(c);
                if (c != x[i] && c >= in.minimum && c <= in.maximum) candidates.push_back(c);
            }
        }
        // Nearest first. The stable sort keeps equal distances in ascending grid order, so of two
        // points equally far away the lower is tried first.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](double a, double b) { return std::fabs(a - x[i]) < std::fabs(b - x[i]); });
        for (double c : candidates) {
            const int d = decideWith(i, c);
            // The first candidate that decides differently is the nearest one in the grid or item
            // list.
            if (d == e.action) continue;
            double changed = c;
            // Only a ranged double is refined; integers and items keep the grid point or item that
            // was found.
            if (in.type == KSR_TYPE_RANGED_DOUBLE) {
                // Between the case's side and c: halve to where the decision changes.
                double same = x[i];  // decides as the case does
                for (int h = 0; h < kFlipHalvings; ++h) {
                    const double mid = same + (changed - same) / 2.0;
                    // Stops once doubles can no longer separate the two ends.
                    if (mid == same || mid == changed) break;
                    (decideWith(i, mid) == e.action ? same : changed) = mid;
                }
            }
            flip.found = true;
            flip.value = changed;
            // The decision is taken again at the refined value, which lies on the changed side of
            // the boundary.
            flip.decision = idOf(decideWith(i, changed));
            break;
        }
    }
}

Explanation CExplainer::Explain(const std::vector<double>& x, const ExplainSettings& o) const {
    Explanation e;
    // A refusal or a case of the wrong length gives an explanation with no action and no flips.
    if (!m_refusal.empty() || x.size() != m_inputs.size()) return e;
    std::vector<double> scratch;
    e.action = DecideDouble(m_net, x.data(), scratch);
    e.flips.assign(x.size(), {});
    // Flips were sized beforehand, so they can be indexed per input even here.
    if (e.action < 0) return e;  // nothing decided: nothing to explain
    e.decision = m_net.outputId[static_cast<std::size_t>(m_net.actions[static_cast<std::size_t>(e.action)])];
    e.value = scratch[static_cast<std::size_t>(m_net.actions[static_cast<std::size_t>(e.action)])];
    // With the default settings, up to 13 inputs take the exact path and 14 or more are sampled.
    if (static_cast<int>(x.size()) <= o.exactUpTo)
        Exact(x, e);
    else
        Sampled(x, o, e);
    Flips(x, e);
    return e;
}

Importance PermutationImportance(CProject& p, const std::vector<TestCase>& cases, int repeats, std::uint64_t seed) {
    Importance out;
    out.accuracy = EvaluateCases(p, cases).accuracy;
    const std::size_t inputs = cases.empty() ? 0 : cases.front().values.size();
    std::mt19937_64 random(seed);
    // One copy holds the shuffles; each input's column is put back before the next, so only one
    // input is ever shuffled at a time.
    std::vector<TestCase> shuffled = cases;
    for (std::size_t i = 0; i < inputs; ++i) {
        std::vector<double> lost;
        for (int r = 0; r < repeats; ++r) {
            std::vector<double> column;
            // Each repeat shuffles the original column afresh, not the previous shuffle.
            for (const TestCase& c : cases) column.push_back(c.values[i]);
            for (std::size_t k = column.size(); k > 1; --k) std::swap(column[k - 1], column[random() % k]);
            for (std::size_t c = 0; c < cases.size(); ++c) shuffled[c].values[i] = column[c];
            // The loss is negative when a shuffle happens to raise accuracy.
            lost.push_back(out.accuracy - EvaluateCases(p, shuffled).accuracy);
        }
        for (std::size_t c = 0; c < cases.size(); ++c) shuffled[c].values[i] = cases[c].values[i];
        const double mean = std::accumulate(lost.begin(), lost.end(), 0.0) / static_cast<double>(lost.size());
        double squares = 0.0;
        for (double l : lost) squares += (l - mean) * (l - mean);
        out.mean.push_back(mean);
        // Sample standard deviation over the repeats; 0 with a single repeat.
        out.sd.push_back(lost.size() > 1 ? std::sqrt(squares / static_cast<double>(lost.size() - 1)) : 0.0);
    }
    return out;
}

}  // namespace ks
