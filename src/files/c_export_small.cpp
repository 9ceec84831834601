/*
 * Turns a project's network into a compact two-stage net (processors, then actions) and runs it in
 * double, float or fixed-point arithmetic to pick the winning action's output id. BuildSmallNet
 * flattens the model, keeps only the sensors fed by project inputs, and records each stage's links
 * receiver by receiver. For fixed point it refuses linear outputs and lays out the integer
 * formats. QuantiseFixed must run before QuantiseFixedInputs, which scales by its valueShift, and
 * before FoldBiases, which reads qWeight and qInitial. A non-empty refusal marks failure, and
 * EmulateSmallNet and DecideDouble evaluate the stages in order, overwriting receptor values in
 * place.
 */
#include "files/c_export_small.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "files/messages.h"
#include "files/small_logistic.h"
#include "ksr_kernel.h"
#include "model/eval_plan.h"
#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

constexpr std::int64_t kSumLimit = 2147483646;  // |sum| stays below INT32_MAX, so B + 1 is an int32_t
constexpr int kTablePoints = 257;               // the logistic at -8, -8 + 1/16, ..., +8

// ------------------------------------------------------------ shared rules

bool Bounded(int code) { return code != KSR_LINEAR; }

// Round half away from zero, as the generated code does on entry.
std::int32_t RoundAway(double q) { return q >= 0 ? static_cast<std::int32_t>(q + 0.5) : -static_cast<std::int32_t>(-q + 0.5); }

// Toward zero, defined for negative numbers too (a plain >> of one is not).
std::int32_t ShiftDown(std::int32_t a, int s) { return s <= 0 ? a : a >= 0 ? a >> s : -((-a) >> s); }

// ------------------------------------------------------------- single precision

std::int32_t Trunc32f(float x) {
    // The negated test also catches NaN, so out-of-range values and NaN map to INT32_MIN instead
    // of reaching a cast whose result C++ leaves undefined.
    if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

// Maps one raw input onto its sensor's value. Booleans become 0 or 1, descriptor lists become the
// truncated item number times the scale, and ranged sensors become (x - minimum) * scale - 3, so
// the minimum lands on -3.
float SensorFloat(const SmallNet::Sensor& s, float x) {
    const float minimum = static_cast<float>(s.minimum), scale = static_cast<float>(s.scale);
    if (s.type == KSR_TYPE_BOOLEAN) return x == 0.0f ? 0.0f : 1.0f;
    if (s.type == KSR_TYPE_DESCRIPTOR_LIST) return s.items <= 1 ? 0.0f : scale * static_cast<float>(Trunc32f(x));
    // A zero scale, or a product that overflows or is NaN, pins the sensor at -3, the value of the
    // range's minimum.
    if (scale == 0.0f) return -3.0f;
    const float out = (x - minimum) * scale - 3.0f;
    return std::isfinite(out) ? out : -3.0f;
}

// Float activation of one receiver. It uses the same rules as ActivateFixed, but on the unscaled
// threshold, and unknown codes give 0.
float ActivateFloat(int code, float threshold, int bit, float net) {
    switch (code) {
    case KSR_STEP:
    case KSR_STEP2: return net >= threshold ? 1.0f : 0.0f;
    case KSR_LINEAR: return net;
    case KSR_LOGISTIC: return ksr_logistic_f(net);
    case KSR_BAND: return (net < 0.0f ? -net : net) <= threshold ? 1.0f : 0.0f;
    case KSR_NEGATIVE_STEP: return net <= -threshold ? 1.0f : 0.0f;
    // The bit is read from the sum truncated toward zero, taken as a two's-complement pattern, so
    // negative sums have their high bits set.
    case KSR_BIT: return ((static_cast<std::uint32_t>(Trunc32f(net)) >> static_cast<std::uint32_t>(bit)) & 1u) ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

// ------------------------------------------------------------- fixed point

std::int32_t LogisticFixed(const SmallNet& n, std::int32_t acc, int shift) {
    const std::vector<std::int32_t>& t = n.logisticTable;
    // When 8 << shift exceeds INT32_MAX, no int32 sum can reach ±8, so the saturation tests are
    // skipped.
    const std::int64_t limit = std::int64_t{8} << shift;
    if (limit <= INT32_MAX) {
        if (acc >= limit) return t[kTablePoints - 1];
        if (acc <= -limit) return t[0];
    }
    // The sum with 12 fraction bits, from 0 at -8: 256 steps between table points.
    const std::int32_t u = ShiftDown(acc, shift - 12) + 32768;
    // The top bits pick the table point at or below the sum, and the low 8 bits give the fraction
    // of the way to the next point, in 256ths.
    const std::int32_t index = u >> 8, frac = u & 255;
    // Index 256 has no next point to interpolate toward, so the last entry is returned.
    if (index >= kTablePoints - 1) return t[kTablePoints - 1];
    return t[static_cast<std::size_t>(index)] +
           (((t[static_cast<std::size_t>(index) + 1] - t[static_cast<std::size_t>(index)]) * frac) >> 8);
}

// Fixed-point activation of receiver i from its integer sum. Outputs are 0 or one (1.0 in
// valueShift fraction bits), except for the logistic. KSR_LINEAR falls to the default, since
// BuildSmallNet refuses fixed point when any output is linear.
std::int32_t ActivateFixed(const SmallNet& n, const SmallNet::Stage& st, std::size_t i, std::int32_t acc) {
    const int shift = n.valueShift + st.weightShift;
    // qThreshold is already scaled to the sum's format and rounded so that each integer comparison
    // decides as the real one would; see QuantiseFixed.
    const std::int32_t one = std::int32_t{1} << n.valueShift, thr = st.qThreshold[i];
    switch (st.code[i]) {
    case KSR_STEP:
    case KSR_STEP2: return acc >= thr ? one : 0;
    case KSR_LOGISTIC: return LogisticFixed(n, acc, shift);
    case KSR_BAND: return (acc < 0 ? -acc : acc) <= thr ? one : 0;
    // Unlike the float rule, there is no negation here, because QuantiseFixed stored
    // floor(-threshold) in the sum's format.
    case KSR_NEGATIVE_STEP: return acc <= thr ? one : 0;
    case KSR_BIT:
        // ShiftDown drops the fraction bits toward zero, matching Trunc32f in the float path.
        return ((static_cast<std::uint32_t>(ShiftDown(acc, shift)) >> static_cast<std::uint32_t>(st.bit[i])) & 1u) ? one : 0;
    default: return 0;
    }
}

// An input given as a fixed-point integer onto its sensor, in integers only.
std::int32_t SensorFromFixed(const SmallNet& n, const SmallNet::Sensor& s, std::int32_t x) {
    // Follows SensorFloat's rules in integers. x holds the input times 2^inputShift, and the
    // result holds the sensor value times 2^valueShift.
    const std::int64_t one = std::int64_t{1} << n.valueShift;
    std::int64_t q;
    if (s.type == KSR_TYPE_BOOLEAN) return x == 0 ? 0 : static_cast<std::int32_t>(one);
    if (s.type == KSR_TYPE_DESCRIPTOR_LIST) {
        if (s.items <= 1) return 0;
        // The item number is x's integer part, truncated toward zero. It is multiplied by 4 * one
        // and divided by items - 1, rounding half away from zero, so item numbers 0 to items - 1
        // span 0 to 4.
        const std::int64_t num = std::int64_t{x / (std::int32_t{1} << n.inputShift)} * 4 * one, d = s.items - 1;
        q = num >= 0 ? (num + d / 2) / d : -((-num + d / 2) / d);
    } else if (s.qScale == 0) {
        q = -3 * one;
    } else {
        // p is (value - minimum) * scale times 2^(qShift + valueShift). Adding half and shifting
        // its magnitude right by qShift rounds half away from zero.
        const std::int64_t p = (std::int64_t{x} - s.qMinimum) * s.qScale, m = p < 0 ? -p : p;
        q = (m + (std::int64_t{1} << (s.qShift - 1))) >> s.qShift;
        q = (p < 0 ? -q : q) - 3 * one;
    }
    // The clamp matches the double-input path and the 32767 bound that QuantiseFixed assumes for
    // every sensor receptor.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, -32767, 32767));
}

// The format of fixed-point inputs (one for all: value times 2^inputShift)
// and each ranged sensor's integer scaling.
bool QuantiseFixedInputs(SmallNet& n, std::string& refusal) {
    // Finds the largest magnitude any input may carry, starting from 1. Descriptor lists are
    // bounded by their item count, and ranged sensors by both ends of their range: minimum and
    // minimum + 6 / scale.
    double largest = 1.0;
    for (const auto& s : n.sensors) {
        if (s.type == KSR_TYPE_DESCRIPTOR_LIST) largest = std::max(largest, static_cast<double>(s.items));
        if (s.type != KSR_TYPE_BOOLEAN && s.type != KSR_TYPE_DESCRIPTOR_LIST && s.scale != 0.0)
            largest = std::max({largest, std::fabs(s.minimum), std::fabs(s.minimum + 6.0 / s.scale)});
    }
    // Also refuses a NaN range, since NaN fails the comparison.
    if (!(largest < 2147483647.0)) {
        refusal = Format(msg::kRangeBeyondInt32, largest);
        return false;
    }
    // Picks the largest shift up to 16 that keeps largest * 2^shift within 2^30. For example, a
    // largest of 100000 gives 13, since 100000 * 2^13 is about 8.2e8.
    int shift = 16;  // a 32-bit input keeps a bit of headroom above its range
    while (shift > 0 && std::ldexp(largest, shift) > 1073741824.0) --shift;
    n.inputShift = shift;
    for (auto& s : n.sensors) {
        if (s.type == KSR_TYPE_BOOLEAN || s.type == KSR_TYPE_DESCRIPTOR_LIST || s.scale == 0.0) continue;
        // value on the sensor * 2^valueShift = (x - min * 2^shift) * scale * 2^(valueShift - shift)
        // |factor| below 2^30, whichever way the range runs (a maximum below
        // the minimum scales downwards): it fits its int32_t table and the
        // product with a 33-bit difference fits 64 bits.
        int sb = 62 - shift + n.valueShift;
        while (std::ldexp(std::fabs(s.scale), sb) >= 1073741824.0) --sb;
        // Starting sb at 62 - shift + valueShift makes qShift 62. Each halving that keeps qScale
        // below 2^30 costs one bit of qShift.
        s.qShift = sb + shift - n.valueShift;
        // SensorFromFixed rounds by adding 1 << (qShift - 1), which needs qShift of at least 1, so
        // a scale too large for that is refused.
        if (s.qShift < 1) {
            refusal = msg::kRangeTooNarrow;
            return false;
        }
        // qScale keeps the scale's sign, and qMinimum is in the same format as the fixed inputs.
        s.qScale = static_cast<std::int64_t>(std::llround(std::ldexp(s.scale, sb)));
        s.qMinimum = static_cast<std::int64_t>(std::llround(std::ldexp(s.minimum, shift)));
    }
    return true;
}

// Lays out the fixed-point numbers: the value format, each stage's weight
// format with the bound of every sum, the thresholds and the table.
bool QuantiseFixed(SmallNet& n, std::string& refusal) {
    double largest = 1.0;  // logistic and step outputs
    std::vector<bool> setOnEntry(static_cast<std::size_t>(n.receptors), false);
    // Sensor receptors reach 4 for descriptor lists, 1 for booleans and 3 for ranged sensors.
    // Other receptors hold their initial values, which must be finite.
    for (const auto& s : n.sensors) {
        setOnEntry[static_cast<std::size_t>(s.receptor)] = true;
        largest = std::max(largest, s.type == KSR_TYPE_DESCRIPTOR_LIST ? 4.0 : s.type == KSR_TYPE_BOOLEAN ? 1.0 : 3.0);
    }
    for (int r = 0; r < n.receptors; ++r) {
        const double v = n.initial[static_cast<std::size_t>(r)];
        // A receptor that a sensor sets on entry needs no initial value, so a non-finite one there
        // is ignored.
        if (setOnEntry[static_cast<std::size_t>(r)]) continue;
        if (!std::isfinite(v)) {
            refusal = Format(msg::kNoFixedPointValue, r + 1, v);
            return false;
        }
        largest = std::max(largest, std::fabs(v));
    }
    // valueShift is the largest shift up to 14 that keeps every value within 16 signed bits. A
    // largest of 3 gives 13 (3 * 8192 = 24576), and any descriptor list, at 4, gives 12, since 4 *
    // 8192 = 32768 does not fit.
    int shift = 14;
    while (shift >= 0 && std::ldexp(largest, shift) + 0.5 > 32767.0) --shift;
    if (shift < 0) {
        refusal = Format(msg::kValueBeyond16Bits, largest);
        return false;
    }
    n.valueShift = shift;
    n.qInitial.clear();
    std::vector<std::int64_t> most(static_cast<std::size_t>(n.receptors));  // the largest |value| each may hold
    for (int r = 0; r < n.receptors; ++r) {
        // Sensor receptors start at 0 and take their value on entry.
        const auto q = setOnEntry[static_cast<std::size_t>(r)] ? 0 : RoundAway(std::ldexp(n.initial[static_cast<std::size_t>(r)], shift));
        n.qInitial.push_back(q);
        most[static_cast<std::size_t>(r)] = setOnEntry[static_cast<std::size_t>(r)] ? 32767 : std::abs(q);
    }
    // A stage receiver holds its initial value until written, then an activation of at most one,
    // so its bound is the larger of the two.
    for (const SmallNet::Stage& st : n.stages)
        for (int r : st.receivers)
            most[static_cast<std::size_t>(r)] = std::max<std::int64_t>(most[static_cast<std::size_t>(r)], std::int64_t{1} << shift);
    n.logisticTable.clear();
    // Builds 257 entries at -8, -8 + 1/16, ..., +8, each rounded half away from zero to valueShift
    // fraction bits.
    for (int j = 0; j < kTablePoints; ++j) n.logisticTable.push_back(RoundAway(std::ldexp(ksr_logistic(-8.0 + j / 16.0), shift)));

    for (SmallNet::Stage& st : n.stages) {
        double w = 0.0;
        for (double x : st.weight) {
            if (!std::isfinite(x)) {
                refusal = msg::kWeightNotFinite;
                return false;
            }
            w = std::max(w, std::fabs(x));
        }
        // ws starts at the largest value up to 15 that fits the largest weight in 16 signed bits.
        // For example, a largest weight of 2.5 gives 13.
        int ws = 15;
        while (ws > -16 && std::ldexp(w, ws) + 0.5 > 32767.0) --ws;
        // ws then drops one bit at a time until, for every receiver, the sum of each |quantised
        // weight| times its sender's largest |value| stays within kSumLimit, so no int32 sum can
        // overflow.
        for (;; --ws) {
            // LogisticFixed needs at least 12 fraction bits in each sum, so a stage whose weights
            // would leave fewer is refused.
            if (shift + ws < 12) {
                refusal = msg::kWeightsTooLarge;
                return false;
            }
            st.qWeight.clear();
            for (double x : st.weight) st.qWeight.push_back(RoundAway(std::ldexp(x, ws)));
            // bound is recomputed from scratch on each try and kept for the thresholds below.
            st.bound.assign(st.receivers.size(), 0);
            bool fits = true;
            for (std::size_t i = 0; i < st.receivers.size(); ++i) {
                for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k) {
                    const int source = st.Sender(i, k);
                    st.bound[i] += std::abs(std::int64_t{st.qWeight[static_cast<std::size_t>(k)]}) * most[static_cast<std::size_t>(source)];
                }
                fits = fits && st.bound[i] <= kSumLimit;
            }
            if (fits) break;
        }
        st.weightShift = ws;
        st.qThreshold.assign(st.receivers.size(), 0);
        for (std::size_t i = 0; i < st.receivers.size(); ++i) {
            // limit lies beyond any reachable |sum|, so a threshold clamped to ±limit decides the
            // same as an unreachable real one. It still fits an int32_t, since bound is at most
            // kSumLimit.
            const double t = st.threshold[i], limit = static_cast<double>(st.bound[i] + 1);
            const double scaled = std::ldexp(t, shift + ws);
            double q = 0.0;
            switch (st.code[i]) {
            case KSR_STEP:
            // Comparisons with NaN are false in the float rules, so a NaN threshold becomes one
            // that no sum can meet. The ceiling keeps the test exact: 0.3 with 20 fraction bits
            // scales to 314572.8, and acc >= 314572.8 exactly when acc >= 314573.
            case KSR_STEP2: q = std::isnan(t) ? limit : std::ceil(scaled); break;           // acc >= q
            case KSR_BAND: q = std::isnan(t) ? -1.0 : std::floor(scaled); break;             // |acc| <= q
            case KSR_NEGATIVE_STEP: q = std::isnan(t) ? -limit : std::floor(-scaled); break;  // acc <= q
            default: break;
            }
            // The clamp also turns infinite thresholds into ±limit.
            st.qThreshold[i] = static_cast<std::int32_t>(std::clamp(q, -limit, limit));
        }
    }
    return true;
}


// One list of senders serves a stage whose receivers all read the same ones in the same order.
void MarkDense(SmallNet::Stage& st) {
    // The width is receiver 0's link count, and a stage with no receivers is not dense.
    const std::size_t count = st.receivers.size();
    const int width = count ? st.linkStart[1] : 0;
    // A single receiver is never marked dense.
    st.dense = count > 1;
    for (std::size_t i = 0; st.dense && i < count; ++i) {
        st.dense = st.linkStart[i + 1] - st.linkStart[i] == width;
        for (int k = 0; st.dense && k < width; ++k)
            st.dense = st.source[static_cast<std::size_t>(st.linkStart[i] + k)] == st.source[static_cast<std::size_t>(k)];
    }
    // Only receiver 0's senders remain, while weights stay one per link and linkStart is
    // unchanged.
    if (st.dense) st.source.resize(static_cast<std::size_t>(width));
}

// Where receiver i's one bias link stands (None: not one, or in the middle).
SmallNet::Stage::Bias BiasLink(const SmallNet::Stage& st, std::size_t i, const std::vector<bool>& isBias, int& at) {
    // at ends on the last bias link found. The function reads st.source link by link, so it
    // applies only to stages not yet dense.
    int found = 0;
    for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k)
        if (isBias[static_cast<std::size_t>(st.source[static_cast<std::size_t>(k)])]) ++found, at = k;
    // A receiver with no bias link, or with two or more, cannot have its bias folded into one
    // term.
    if (found != 1) return SmallNet::Stage::Bias::None;
    // A receiver whose only link is its bias reports First.
    if (at == st.linkStart[i]) return SmallNet::Stage::Bias::First;
    return at == st.linkStart[i + 1] - 1 ? SmallNet::Stage::Bias::Last : SmallNet::Stage::Bias::None;
}

// Networks built with a bias receptor per processor and action read the
// same senders but for that one link: folded out, the stage is dense.
// Only where every receiver has one bias link and all stand at the same end
// (a receiver with no other link fits either).
void FoldBiases(SmallNet& n, const std::vector<bool>& isBias) {
    using Bias = SmallNet::Stage::Bias;
    for (SmallNet::Stage& st : n.stages) {
        const std::size_t count = st.receivers.size();
        // Dense stages already share one sender list, and an empty stage has nothing to fold.
        if (st.dense || count == 0) continue;
        std::vector<int> at(count);
        Bias where = Bias::None;
        bool either = true, fits = true;
        for (std::size_t i = 0; fits && i < count; ++i) {
            const Bias b = BiasLink(st, i, isBias, at[i]);
            // When the bias is the receiver's only link, it stands at both ends.
            const bool alone = st.linkStart[i + 1] - st.linkStart[i] == 1;
            // where records the end chosen by the first receiver with other links, and each later
            // receiver with other links must match it.
            fits = b != Bias::None && (alone || where == Bias::None || where == b);
            if (!alone && fits) where = b, either = false;
        }
        if (!fits) continue;
        const bool fixed = n.type == CNumberType::Fixed;
        // Integer sums come out the same in any order (none can overflow), so
        // fixed point starts each sum from its bias: added after lanes of sums
        // it would read them back one at a time, a stall on every block.
        if (either || fixed) where = Bias::First;
        // The copy keeps codes, thresholds, bounds and quantised thresholds, and only the links
        // are rebuilt without each bias link.
        SmallNet::Stage out = st;
        out.source.clear();
        out.weight.clear();
        out.qWeight.clear();
        out.linkStart.assign(1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(at[i]);
            const auto bias = static_cast<std::size_t>(st.source[k]);
            // The bias receptor's initial value is baked in. In fixed point this is qInitial times
            // the quantised weight, which is within the bound and so fits an int32_t.
            if (fixed) {
                out.qBiasTerm.push_back(n.qInitial[bias] * st.qWeight[k]);
            } else if (n.type == CNumberType::Double) {
                const double product = n.initial[bias] * st.weight[k];
                // 0.0 + product reproduces a sum that starts at 0 and adds the bias first. It
                // differs from product only in turning -0.0 into +0.0, while a last term is added
                // unchanged.
                out.biasTerm.push_back(where == Bias::First ? 0.0 + product : product);
            } else {
                // The product is taken in float from the float-cast value and weight, as the float
                // path multiplies them.
                const float product = static_cast<float>(n.initial[bias]) * static_cast<float>(st.weight[k]);
                out.biasTerm.push_back(where == Bias::First ? 0.0f + product : product);
            }
            for (int j = st.linkStart[i]; j < st.linkStart[i + 1]; ++j) {
                if (j == at[i]) continue;
                out.source.push_back(st.source[static_cast<std::size_t>(j)]);
                out.weight.push_back(st.weight[static_cast<std::size_t>(j)]);
                if (fixed) out.qWeight.push_back(st.qWeight[static_cast<std::size_t>(j)]);
            }
            out.linkStart.push_back(static_cast<int>(out.weight.size()));
        }
        out.bias = where;
        // Folding may leave every receiver with the same senders, so density is checked again.
        MarkDense(out);
        st = std::move(out);
    }
}

}  // namespace

SmallNet BuildSmallNet(const CProject& p, CNumberType type, std::string& refusal, bool fixedInput, bool foldBiases) {
    SmallNet n;
    n.type = type;
    // Fixed-point inputs apply only to the fixed type.
    n.fixedInput = fixedInput && type == CNumberType::Fixed;
    // An empty refusal on return means success; on failure, the net is returned as far as it was
    // built.
    refusal.clear();
    if (!p.Model()) {
        refusal = msg::kNoNetwork;
        return n;
    }
    FlatNetwork f;
    BuildFlatNetwork(*p.Model(), f);
    n.receptors = static_cast<int>(f.receptors.size());
    std::unordered_map<const CVariable*, int> inputIndex;
    // Maps each project input variable to its position in the inputs array that the evaluators
    // index.
    for (std::size_t i = 0; i < p.m_inputs.m_items.size(); ++i) inputIndex[p.m_inputs.m_items[i].get()] = static_cast<int>(i);
    std::vector<bool> isBias;
    for (const CReceptor* r : f.receptors) {
        isBias.push_back(r->m_iKind == kBias);
        // Bias receptors start at their bias value, and all others at their current output.
        n.initial.push_back(r->m_iKind == kBias ? r->m_dBiasValue : r->m_dOutput);
        n.hasOutput.push_back(r->m_pOutput ? 1 : 0);
        n.outputId.push_back(r->m_pOutput ? r->m_pOutput->m_ID : 0);
    }
    for (const std::int32_t idx : f.sensors) {
        const CVariable* v = f.receptors[static_cast<std::size_t>(idx)]->m_pVariable;
        const auto found = v ? inputIndex.find(v) : inputIndex.end();
        if (found == inputIndex.end()) continue;  // keeps the value it has
        n.sensors.push_back({idx, found->second, v->m_iType, v->ItemCount(), v->m_dMin,
                             ksr_sensor_scale(v->m_iType, v->ItemCount(), v->m_dRange)});
    }
    const std::vector<std::int32_t>* lists[2] = {&f.processors, &f.actions};
    std::string unbounded;
    for (int s = 0; s < 2; ++s) {
        SmallNet::Stage& st = n.stages[s];
        st.linkStart.push_back(0);
        for (const std::int32_t idx : *lists[s]) {
            const CReceptor& r = *f.receptors[static_cast<std::size_t>(idx)];
            // Actions use the logistic unless marked as linear output, while processors keep their
            // own activation code.
            const int code = r.m_iKind == kAction ? (r.m_bLinearOutput ? KSR_LINEAR : KSR_LOGISTIC) : r.m_iActivation;
            st.receivers.push_back(idx);
            st.code.push_back(code);
            st.threshold.push_back(r.m_dThreshold);
            // Reducing modulo 32 keeps every later shift by the bit index defined, and a negative
            // index wraps through the unsigned cast.
            st.bit.push_back(static_cast<int>(static_cast<std::uint32_t>(r.m_iBitIndex) % 32u));
            st.allLogistic = st.allLogistic && code == KSR_LOGISTIC;
            // The list of linear labels stops growing once it reaches 200 characters, though the
            // last label added may run past that.
            if (!Bounded(code) && unbounded.size() < 200) unbounded += (unbounded.empty() ? "" : ", ") + r.m_label;
            // Each receiver's links are taken in the flat network's order, which fixes the order
            // of every floating-point sum.
            for (int k = f.inStart[static_cast<std::size_t>(idx)]; k < f.inStart[static_cast<std::size_t>(idx) + 1]; ++k) {
                st.source.push_back(f.inSender[static_cast<std::size_t>(k)]);
                st.weight.push_back(f.connections[static_cast<std::size_t>(f.inConnection[static_cast<std::size_t>(k)])]->Weight());
            }
            st.linkStart.push_back(static_cast<int>(st.weight.size()));
        }
        MarkDense(st);
    }
    n.actions.assign(f.actions.begin(), f.actions.end());
    std::vector<bool> isAction(static_cast<std::size_t>(n.receptors), false);
    for (int a : n.actions) isAction[static_cast<std::size_t>(a)] = true;
    bool actionsRead = false;
    for (const SmallNet::Stage& g : n.stages)
        for (int source : g.source) actionsRead = actionsRead || isAction[static_cast<std::size_t>(source)];
    // When every action is a logistic and no stage reads an action, the largest sum marks the
    // largest output, since the logistic is increasing. The fixed and float paths then compare
    // sums, which keeps apart actions whose outputs saturate to the same value.
    n.decideByNet = n.stages[1].allLogistic && !actionsRead;
    if (type == CNumberType::Fixed) {
        if (!unbounded.empty()) {
            refusal = Format(msg::kUnboundedOutputs, unbounded.c_str());
            return n;
        }
        // QuantiseFixedInputs needs the valueShift that QuantiseFixed sets.
        if (!QuantiseFixed(n, refusal) || (n.fixedInput && !QuantiseFixedInputs(n, refusal))) return n;
    }
    // Folding runs after quantising because it reads qWeight and qInitial. It only moves terms, so
    // the computed bounds stay valid.
    if (foldBiases) FoldBiases(n, isBias);
    return n;
}

std::int32_t FixedInputValue(const SmallNet& n, double value) {
    const double q = std::ldexp(value, n.inputShift);
    // Values that would round below INT32_MIN saturate there, as do values at or above INT32_MAX
    // at the top.
    if (!(q > -2147483647.5)) return -2147483647 - 1;  // and a NaN
    if (q >= 2147483647.0) return 2147483647;
    return RoundAway(q);
}

int DecideDouble(const SmallNet& n, const double* inputs, std::vector<double>& v) {
    // As the double export computes: the trainer's kernel, each sum in link order.
    v.assign(n.initial.begin(), n.initial.end());
    // Sensors overwrite their receptors' initial values before any stage runs.
    for (const auto& s : n.sensors)
        v[static_cast<std::size_t>(s.receptor)] = ksr_sensor_output(s.type, s.items, s.minimum, s.scale, inputs[s.input]);
    for (int s = 0; s < 2; ++s) {
        const SmallNet::Stage& st = n.stages[s];
        for (std::size_t i = 0; i < st.receivers.size(); ++i) {
            // A bias folded first starts the sum and one folded last ends it, so the unfolded
            // order of additions is kept.
            double acc = st.bias == SmallNet::Stage::Bias::First ? st.biasTerm[i] : 0.0;
            for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k) {
                const int source = st.Sender(i, k);
                acc += v[static_cast<std::size_t>(source)] * st.weight[static_cast<std::size_t>(k)];
            }
            if (st.bias == SmallNet::Stage::Bias::Last) acc += st.biasTerm[i];
            // Each value is written in place, so later receivers and the action stage read the
            // updated value.
            v[static_cast<std::size_t>(st.receivers[i])] =
                s == 1 ? ksr_action_output(st.code[i] == KSR_LINEAR, acc)
                       : ksr_processor_output(st.code[i], acc, st.threshold[i], st.bit[i]);
        }
    }
    int winner = -1;
    // An output must exceed -1 to win, and a tie keeps the earlier action. The result is a
    // position in n.actions, or -1 when no action has an output.
    double best = -1.0;
    for (std::size_t j = 0; j < n.actions.size(); ++j) {
        const auto a = static_cast<std::size_t>(n.actions[j]);
        if (n.hasOutput[a] && v[a] > best) {
            best = v[a];
            winner = static_cast<int>(j);
        }
    }
    return winner;
}

std::int32_t EmulateSmallNet(const SmallNet& n, const double* inputs, std::vector<double>* actionValues) {
    const auto R = static_cast<std::size_t>(n.receptors);
    std::int32_t winner = -1;
    // actionValues receives each action's value in n.actions order.
    if (actionValues) actionValues->clear();
    if (n.type == CNumberType::Fixed) {
        std::vector<std::int32_t> v(n.qInitial.begin(), n.qInitial.end());
        const double one = std::ldexp(1.0, n.valueShift);
        for (const auto& s : n.sensors) {
            // With fixed inputs, the input is quantised to an int32_t and mapped in integers.
            // Otherwise, the double sensor value is scaled, clamped to 16 bits and rounded.
            if (n.fixedInput) {
                v[static_cast<std::size_t>(s.receptor)] = SensorFromFixed(n, s, FixedInputValue(n, inputs[s.input]));
                continue;
            }
            double q = ksr_sensor_output(s.type, s.items, s.minimum, s.scale, inputs[s.input]) * one;
            q = std::clamp(q, -32767.0, 32767.0);
            v[static_cast<std::size_t>(s.receptor)] = RoundAway(q);
        }
        std::vector<std::int32_t> nets;  // the actions' sums
        for (const SmallNet::Stage& st : n.stages)
            for (std::size_t i = 0; i < st.receivers.size(); ++i) {
                // Sums stay within int32_t because each receiver's bound is at most kSumLimit.
                std::int32_t acc = st.bias == SmallNet::Stage::Bias::First ? st.qBiasTerm[i] : 0;
                for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k) {
                    const int source = st.Sender(i, k);
                    acc += v[static_cast<std::size_t>(source)] * st.qWeight[static_cast<std::size_t>(k)];
                }
                if (st.bias == SmallNet::Stage::Bias::Last) acc += st.qBiasTerm[i];
                v[static_cast<std::size_t>(st.receivers[i])] = ActivateFixed(n, st, i, acc);
                // Stage 1's receivers are n.actions in the same order, so nets[j] belongs to
                // action j.
                if (&st == &n.stages[1]) nets.push_back(acc);
            }
        // When deciding by sums, any sum beats INT32_MIN, since sums stay within ±kSumLimit;
        // otherwise an output must exceed -1.0 in the value format. A tie keeps the earlier
        // action, and winner is a receptor index here.
        std::int32_t best = n.decideByNet ? INT32_MIN : -(std::int32_t{1} << n.valueShift);
        for (std::size_t j = 0; j < n.actions.size(); ++j) {
            const int a = n.actions[j];
            const std::int32_t x = n.decideByNet ? nets[j] : v[static_cast<std::size_t>(a)];
            // Fixed-point values are handed back converted to reals.
            if (actionValues) actionValues->push_back(std::ldexp(static_cast<double>(v[static_cast<std::size_t>(a)]), -n.valueShift));
            if (n.hasOutput[static_cast<std::size_t>(a)] && x > best) {
                best = x;
                winner = a;
            }
        }
    } else if (n.type == CNumberType::Double) {
        std::vector<double> v;
        const int index = DecideDouble(n, inputs, v);
        for (int a : n.actions)
            if (actionValues) actionValues->push_back(v[static_cast<std::size_t>(a)]);
        // DecideDouble returns a position in n.actions, which is turned into the receptor here.
        if (index >= 0) winner = n.actions[static_cast<std::size_t>(index)];
    } else {
        // Initial values are cast to float, sensors come from SensorFloat, and each weight is cast
        // at its product.
        std::vector<float> v(R);
        for (std::size_t r = 0; r < R; ++r) v[r] = static_cast<float>(n.initial[r]);
        for (const auto& s : n.sensors)
            v[static_cast<std::size_t>(s.receptor)] = SensorFloat(s, static_cast<float>(inputs[s.input]));
        std::vector<float> nets;  // the actions' sums
        for (const SmallNet::Stage& st : n.stages)
            for (std::size_t i = 0; i < st.receivers.size(); ++i) {
                float sum = st.bias == SmallNet::Stage::Bias::First ? static_cast<float>(st.biasTerm[i]) : 0.0f;
                for (int k = st.linkStart[i]; k < st.linkStart[i + 1]; ++k) {
                    const int source = st.Sender(i, k);
                    sum += v[static_cast<std::size_t>(source)] * static_cast<float>(st.weight[static_cast<std::size_t>(k)]);
                }
                if (st.bias == SmallNet::Stage::Bias::Last) sum += static_cast<float>(st.biasTerm[i]);
                v[static_cast<std::size_t>(st.receivers[i])] =
                    ActivateFloat(st.code[i], static_cast<float>(st.threshold[i]), st.bit[i], sum);
                if (&st == &n.stages[1]) nets.push_back(sum);
            }
        // This follows the same rule as the fixed path, with -infinity as the floor when deciding
        // by sums and -1 otherwise.
        float best = n.decideByNet ? -std::numeric_limits<float>::infinity() : -1.0f;
        for (std::size_t j = 0; j < n.actions.size(); ++j) {
            const int a = n.actions[j];
            const float x = n.decideByNet ? nets[j] : v[static_cast<std::size_t>(a)];
            if (actionValues) actionValues->push_back(v[static_cast<std::size_t>(a)]);
            if (n.hasOutput[static_cast<std::size_t>(a)] && x > best) {
                best = x;
                winner = a;
            }
        }
    }
    // With no winner, the result is 0; otherwise, it is the winning action receptor's output id.
    return winner < 0 ? 0 : n.outputId[static_cast<std::size_t>(winner)];
}

}  // namespace ks
