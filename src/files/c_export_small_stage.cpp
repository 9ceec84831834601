// One stage of the float and fixed-point exports: its tables, and what the
// pasted loops are told of it.
#include "files/c_export_small_parts.h"

namespace ks::small_text {

// By the time the body runs, `count` and `width` already hold the receiver count and, for a dense
// stage, the links per receiver (linkStart[1], the end of receiver 0's links); the body decides
// from them how the loops read senders, block receivers and finish logistics.
StageWriter::StageWriter(const SmallNet& net, int which, bool fixedPoint, bool comparedActions, const std::vector<int>& slots)
    : n(net), g(net.stages[which]), slot(slots), stage(which), S(std::to_string(which + 1)), fixed(fixedPoint), compared(comparedActions) {
    // Senders whose value slots run on by one from the first need no table: slots 5, 6, 7 give
    // firstSlot 5, while 5, 7, 6 give -1, and the loop stops at the first break.
    if (g.dense && width > 0) {
        firstSlot = slot[static_cast<std::size_t>(g.source[0])];
        for (int k = 1; k < width && firstSlot >= 0; ++k)
            if (slot[static_cast<std::size_t>(g.source[static_cast<std::size_t>(k)])] != firstSlot + k) firstSlot = -1;
    }
    // A dense stage that reads none of its own receivers sums kLanes receivers at
    // once (each still in link order): their weights go link by link across the
    // lanes, the rest receiver by receiver.
    for (int r : g.receivers) readsNoReceiver = readsNoReceiver && std::find(g.source.begin(), g.source.end(), r) == g.source.end();
    // A receiver read by its own stage must be finished before its reader sums, which side-by-side
    // blocks would not allow; with 20 receivers and kLanes 8 this gives 2 full blocks and a tail
    // of 4.
    const bool blocked = g.dense && count >= kLanes && readsNoReceiver;
    full = blocked ? count / kLanes : 0;
    // Float logistics of receivers one by one are worked out together after their sums, where
    // there are enough of them to outweigh waiting for the last sum.
    const std::size_t tail = count - full * kLanes;
    // Where blocks exist the tail is count % kLanes, below kLanes, so padding applies only to an
    // unblocked stage of at least kLanes receivers; 11 receivers pad to 12 lanes.
    if (!fixed && g.allLogistic && !compared && readsNoReceiver && tail >= kLanes) padded = (tail + 3) / 4 * 4;
}

// Which tables are written follows the same conditions Descriptor uses to name them, so the two
// must change together.
void StageWriter::AddTables(Tables& t, const char* rtype, std::size_t rbytes, const char* ltype, std::size_t lbytes) const {
    auto slots = [&](const std::vector<int>& receptors) {
        std::vector<int> out;
        for (int r : receptors) out.push_back(slot[static_cast<std::size_t>(r)]);
        return out;
    };
    auto spellValue = [](double x) { return FloatNum(x); };
    if (compared) {
        std::vector<std::int32_t> ids;
        // A compared action without an output gets ID 0.
        for (int r : g.receivers) ids.push_back(n.hasOutput[static_cast<std::size_t>(r)] ? n.outputId[static_cast<std::size_t>(r)] : 0);
        t.Add("int32_t", 4, "output" + S, ids, IntText);
    } else {
        t.Add(rtype, rbytes, "receiver" + S, slots(g.receivers), IntText);
    }
    if (firstSlot < 0) t.Add(rtype, rbytes, "source" + S, slots(g.source), IntText);
    // Blocked links go lane by lane: with width 3, the table starts with link 0 of receivers 0 to
    // 7 (positions 0, 3, ..., 21), then their link 1 (1, 4, ...), so the loops can load one link
    // of eight receivers together; links after the blocks keep their own order.
    std::vector<std::size_t> order;  // link positions in the order the table holds them
    for (std::size_t b = 0; b < full; ++b)
        for (int k = 0; k < width; ++k)
            for (std::size_t j = 0; j < kLanes; ++j) order.push_back((b * kLanes + j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k));
    for (std::size_t at = full * kLanes * static_cast<std::size_t>(width); at < g.weight.size(); ++at) order.push_back(at);
    // Only the weight and bias tables are counted into weightBytes, as the growth of `bytes`
    // across them.
    const std::size_t before = t.bytes;
    if (fixed) {
        std::vector<std::int32_t> w;
        for (std::size_t at : order) w.push_back(g.qWeight[at]);
        t.Add("int16_t", 2, "weight" + S, w, IntText);
    } else {
        std::vector<double> w;
        for (std::size_t at : order) w.push_back(g.weight[at]);
        t.Add("float", 4, "weight" + S, w, spellValue);
    }
    if (g.bias != SmallNet::Stage::Bias::None) {
        if (fixed)
            t.Add("int32_t", 4, "bias" + S, g.qBiasTerm, IntText);
        else
            t.Add("float", 4, "bias" + S, g.biasTerm, spellValue);
    }
    t.weightBytes += t.bytes - before;
    // A dense stage finds each receiver's links at i * width, so only a sparse one needs link
    // starts.
    if (!g.dense) t.Add(ltype, lbytes, "link_start" + S, g.linkStart, IntText);
    if (!g.allLogistic) {
        t.Add("uint8_t", 1, "code" + S, g.code, IntText);
        t.Add("uint8_t", 1, "bit" + S, g.bit, IntText);
        if (fixed)
            t.Add("int32_t", 4, "threshold" + S, g.qThreshold, IntText);
        else
            t.Add("float", 4, "threshold" + S, g.threshold, spellValue);
    }
}

std::string StageWriter::Descriptor() const {
    std::string text;
    if (fixed) {
        // The largest bound over the receivers is what the generated comment reports.
        std::int64_t bound = 0;
        for (std::int64_t b : g.bound) bound = std::max(bound, b);
        text += Format("/* Stage %d: %zu receivers; weights carry %d fraction bits, values %d, so a sum carries %d.\n"
                       "   No sum can overflow: for each receiver, the sum of |weight| times the largest |value|\n"
                       "   its sender can hold (32767 for an input, %d for a receptor's output) is at most\n"
                       "   %lld < 2^31 - 1, worked out for every receiver when this file was written. */\n",
                       stage + 1, count, g.weightShift, n.valueShift, g.weightShift + n.valueShift, 1 << n.valueShift,
                       static_cast<long long>(bound));
    } else {
        text += Format("/* Stage %d: %zu receivers, each sum in link order. */\n", stage + 1, count);
    }
    std::string fields = compared ? ".output = output" + S : ".receiver = receiver" + S;
    if (firstSlot < 0) fields += ", .source = source" + S;
    fields += ", .weight = weight" + S;
    if (g.bias != SmallNet::Stage::Bias::None) fields += ", .bias = bias" + S;
    if (!g.dense) fields += ", .link_start = link_start" + S;
    if (!g.allLogistic) fields += ", .code = code" + S + ", .bit = bit" + S + ", .threshold = threshold" + S;
    const char* biasAt = g.bias == SmallNet::Stage::Bias::First ? "KSN_BIAS_FIRST"
                         : g.bias == SmallNet::Stage::Bias::Last ? "KSN_BIAS_LAST"
                                                                 : "KSN_BIAS_NONE";
    // Actions compared as they are made compare their sums when the decision goes by the net, else
    // their values; other stages keep their values.
    const char* fate = !compared ? "KSN_KEEP" : n.decideByNet ? "KSN_COMPARE_SUM" : "KSN_COMPARE_VALUE";
    text += Format("#define STAGE%s ((struct ksn_stage){%s, \\\n    .count = %zu, .full = %zu, .dense = %d, .width = %d, "
                   ".first = %d, .bias_at = %s, .shift = %d, .all_logistic = %d, \\\n    .fate = %s, .padded = %zu})\n\n",
                   S.c_str(), fields.c_str(), count, full, g.dense ? 1 : 0, width, firstSlot, biasAt,
                   g.weightShift + n.valueShift, g.allLogistic ? 1 : 0, fate, padded);
    return text;
}

}  // namespace ks::small_text
