// The code of one stage of the float and fixed-point exports: the sums in
// blocks of receivers side by side where the stage is dense, one by one
// elsewhere, for one case and for a batch of cases.
#include "files/c_export_small_parts.h"

namespace ks::small_text {

StageWriter::StageWriter(const SmallNet& net, int which, bool fixedPoint, bool comparedActions, const std::vector<int>& slots)
    : n(net), g(net.stages[which]), slot(slots), stage(which), S(std::to_string(which + 1)), fixed(fixedPoint), compared(comparedActions) {
    if (g.dense && width > 0) {
        firstSlot = slot[static_cast<std::size_t>(g.source[0])];
        for (int k = 1; k < width && firstSlot >= 0; ++k)
            if (slot[static_cast<std::size_t>(g.source[static_cast<std::size_t>(k)])] != firstSlot + k) firstSlot = -1;
    }
    // A dense stage that reads none of its own receivers sums kLanes receivers at
    // once (each still in link order): their weights go link by link across the
    // lanes, the rest receiver by receiver.
    for (int r : g.receivers) readsNoReceiver = readsNoReceiver && std::find(g.source.begin(), g.source.end(), r) == g.source.end();
    const bool blocked = g.dense && count >= kLanes && readsNoReceiver;
    full = blocked ? count / kLanes : 0;
}

void StageWriter::AddTables(Tables& t, const char* rtype, std::size_t rbytes) const {
    auto slots = [&](const std::vector<int>& receptors) {
        std::vector<int> out;
        for (int r : receptors) out.push_back(slot[static_cast<std::size_t>(r)]);
        return out;
    };
    auto spellValue = [](double x) { return FloatNum(x); };
    if (compared) {
        std::vector<std::int32_t> ids;
        for (int r : g.receivers) ids.push_back(n.hasOutput[static_cast<std::size_t>(r)] ? n.outputId[static_cast<std::size_t>(r)] : 0);
        t.Add("int32_t", 4, "output" + S, ids, IntText);
    } else {
        t.Add(rtype, rbytes, "receiver" + S, slots(g.receivers), IntText);
    }
    if (firstSlot < 0) t.Add(rtype, rbytes, "source" + S, slots(g.source), IntText);
    std::vector<std::size_t> order;  // link positions in the order the table holds them
    for (std::size_t b = 0; b < full; ++b)
        for (int k = 0; k < width; ++k)
            for (std::size_t j = 0; j < kLanes; ++j) order.push_back((b * kLanes + j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k));
    for (std::size_t at = full * kLanes * static_cast<std::size_t>(width); at < g.weight.size(); ++at) order.push_back(at);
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
    if (!g.dense) t.Add(IndexType(g.weight.size()), IndexBytes(static_cast<std::int64_t>(g.weight.size())), "link_start" + S, g.linkStart, IntText);
    if (!g.allLogistic) {
        t.Add("uint8_t", 1, "code" + S, g.code, IntText);
        t.Add("uint8_t", 1, "bit" + S, g.bit, IntText);
        if (fixed)
            t.Add("int32_t", 4, "threshold" + S, g.qThreshold, IntText);
        else
            t.Add("float", 4, "threshold" + S, g.threshold, spellValue);
    }
}

std::string StageWriter::Logistic(const std::string& accText, bool lanes) const {
    return fixed ? Format("logistic_q(%s, %d)", accText.c_str(), g.weightShift + n.valueShift)
                 : (lanes ? "ksr_logistic_lanes_f(" : "ksr_logistic_f(") + accText + ")";
}

std::string StageWriter::Assign(const std::string& indent, const std::string& accText, const std::string& lane) const {
    const int shift = g.weightShift + n.valueShift;
    const std::string best = "best" + lane, decided = "decided" + lane, to = "v[receiver" + S + "[i]]" + lane;
    if (compared && n.decideByNet)
        return Format("%sif (output%s[i] != 0 && %s > %s) {\n%s    %s = %s;\n%s    %s = output%s[i];\n%s}\n",
                      indent.c_str(), S.c_str(), accText.c_str(), best.c_str(), indent.c_str(), best.c_str(),
                      accText.c_str(), indent.c_str(), decided.c_str(), S.c_str(), indent.c_str());
    if (compared) {
        // Ties keep the first action in the list, as the trainer's rule does.
        const std::string y = g.allLogistic
            ? Logistic(accText)
            : (fixed ? Format("activate_q(code%s[i], threshold%s[i], bit%s[i], %s, %d)", S.c_str(), S.c_str(), S.c_str(), accText.c_str(), shift)
                     : Format("activate_f(code%s[i], threshold%s[i], bit%s[i], %s)", S.c_str(), S.c_str(), S.c_str(), accText.c_str()));
        return Format("%s{\n%s    const %s y = %s;\n%s    if (output%s[i] != 0 && y > %s) {\n%s        %s = y;\n"
                      "%s        %s = output%s[i];\n%s    }\n%s}\n",
                      indent.c_str(), indent.c_str(), sum, y.c_str(), indent.c_str(), S.c_str(), best.c_str(),
                      indent.c_str(), best.c_str(), indent.c_str(), decided.c_str(), S.c_str(), indent.c_str(),
                      indent.c_str());
    }
    if (g.allLogistic)
        return Format("%s%s = %s%s;\n", indent.c_str(), to.c_str(), fixed ? "(int16_t)" : "", Logistic(accText).c_str());
    return fixed ? Format("%s%s = (int16_t)activate_q(code%s[i], threshold%s[i], bit%s[i], %s, %d);\n", indent.c_str(),
                          to.c_str(), S.c_str(), S.c_str(), S.c_str(), accText.c_str(), shift)
                 : Format("%s%s = activate_f(code%s[i], threshold%s[i], bit%s[i], %s);\n", indent.c_str(), to.c_str(),
                          S.c_str(), S.c_str(), S.c_str(), accText.c_str());
}

std::string StageWriter::SumStart(const std::string& i) const {
    return g.bias == SmallNet::Stage::Bias::First ? "bias" + S + "[" + i + "]" : "0";
}

std::string StageWriter::SumEnd(const std::string& indent, const std::string& acc, const std::string& i) const {
    return g.bias == SmallNet::Stage::Bias::Last ? Format("%s%s += bias%s[%s];\n", indent.c_str(), acc.c_str(), S.c_str(), i.c_str())
                                                : "";
}

std::string StageWriter::Sender(const char* k) const {
    return firstSlot >= 0 ? Format("%d + %s", firstSlot, k) : Format("source%s[%s]", S.c_str(), k);
}

std::string StageWriter::BlockReceiversOneByOne() const {
    const std::size_t blockWeights = kLanes * static_cast<std::size_t>(width);
    return Format("    /* One sum at a time, which AVR keeps in registers: the same links in the same order. */\n"
                  "    for (i = 0; i < %zu; ++i) {\n        %s acc = %s;\n"
                  "        const ROM_TABLE %s *w = weight%s + i / %zu * %zu + i %% %zu;\n"
                  "        for (k = 0; k < %d; ++k) acc += %sv[%s] * %sw[k * %zu];\n",
                  full * kLanes, sum, SumStart("i").c_str(), value, S.c_str(), kLanes, blockWeights, kLanes, width, widen,
                  Sender("k").c_str(), widen, kLanes) +
           SumEnd("        ", "acc", "i") + Assign("        ", "acc") + "    }\n";
}

std::string StageWriter::BlockLoop(std::size_t blocks, const std::string& loop) const {
    const std::size_t lanes = kLanes * blocks, blockWeights = kLanes * static_cast<std::size_t>(width);
    std::string text = Format("    for (%s) {\n        %s acc[%zu];\n        const ROM_TABLE %s *w = weight%s + b * %zu;\n"
                              "        for (j = 0; j < %zu; ++j) acc[j] = %s;\n        for (k = 0; k < %d; ++k) {\n"
                              "            const %s x = v[%s];\n",
                              loop.c_str(), sum, lanes, value, S.c_str(), blockWeights, lanes,
                              SumStart(Format("b * %zu + j", kLanes)).c_str(), width, sum, Sender("k").c_str());
    for (std::size_t q = 0; q < blocks; ++q)
        text += Format("            for (j = 0; j < %zu; ++j) acc[%zu + j] += x * %sw[%zu + k * %zu + j];\n", kLanes,
                       q * kLanes, widen, q * blockWeights, kLanes);
    text += "        }\n";
    if (g.bias == SmallNet::Stage::Bias::Last)
        text += Format("        for (j = 0; j < %zu; ++j) acc[j] += bias%s[b * %zu + j];\n", lanes, S.c_str(), kLanes);
    if (g.allLogistic && !compared)  // the block's logistics side by side, then the values to their slots
        text += Format("        for (j = 0; j < %zu; ++j) acc[j] = %s;\n"
                       "        for (j = 0; j < %zu; ++j) v[receiver%s[b * %zu + j]] = %sacc[j];\n    }\n",
                       lanes, Logistic("acc[j]", true).c_str(), lanes, S.c_str(), kLanes, fixed ? "(int16_t)" : "");
    else
        text += Format("        for (j = 0; j < %zu; ++j) {\n            i = b * %zu + j;\n", lanes, kLanes) +
                Assign("            ", "acc[j]") + "        }\n    }\n";
    return text;
}

std::string StageWriter::Single() const {
    std::string body;
    if (fixed) {
        std::int64_t bound = 0;
        for (std::int64_t b : g.bound) bound = std::max(bound, b);
        body += Format("    /* Stage %d: %zu receivers; weights carry %d fraction bits, values %d, so a sum carries %d.\n"
                       "       No sum can overflow: for each receiver, the sum of |weight| times the largest |value|\n"
                       "       its sender can hold (32767 for an input, %d for a receptor's output) is at most\n"
                       "       %lld < 2^31 - 1, worked out for every receiver when this file was written. */\n",
                       stage + 1, count, g.weightShift, n.valueShift, g.weightShift + n.valueShift, 1 << n.valueShift,
                       static_cast<long long>(bound));
    } else {
        body += Format("    /* Stage %d: %zu receivers, each sum in link order. */\n", stage + 1, count);
    }
    if (full > 0) body += "#if defined(__AVR__)\n" + BlockReceiversOneByOne() + "#else\n";
    if (full >= 2 && !fixed) {
        // Where registers are many, two blocks advance together: twice the sums in
        // flight, each still in link order, so the results are the same.
        body += "    b = 0;\n#ifdef TWO_BLOCKS\n" + BlockLoop(2, Format("; b + 2 <= %zu; b += 2", full)) + "#endif\n" +
                BlockLoop(1, Format("; b < %zu; ++b", full));
    } else if (full > 0) {
        body += BlockLoop(1, Format("b = 0; b < %zu; ++b", full));
    }
    if (full > 0) body += "#endif\n";
    // Float logistics of receivers one by one are worked out together after their sums, where
    // there are enough of them to outweigh waiting for the last sum.
    const bool tailTogether = !fixed && g.allLogistic && !compared && readsNoReceiver && count - full * kLanes >= kLanes;
    // Rounded up to whole vectors of four (the spare lanes are worked out too, and dropped).
    const std::size_t tail = count - full * kLanes, padded = (tail + 3) / 4 * 4;
    if (tailTogether) body += Format("    {\n    float y[%zu] = {0};\n", padded);
    if (full * kLanes < count) {
        body += Format("    for (i = %zu; i < %zu; ++i) {\n        %s acc = %s;\n", full * kLanes, count, sum, SumStart("i").c_str());
        if (g.dense)
            body += Format("        const ROM_TABLE %s *w = weight%s + %zu + (i - %zu) * %d;\n        for (k = 0; k < %d; ++k) acc += %sv[%s] * %sw[k];\n",
                           value, S.c_str(), full * kLanes * static_cast<std::size_t>(width), full * kLanes, width, width,
                           widen, Sender("k").c_str(), widen);
        else
            body += Format("        for (k = link_start%s[i]; k < link_start%s[i + 1]; ++k) acc += %sv[source%s[k]] * %sweight%s[k];\n",
                           S.c_str(), S.c_str(), widen, S.c_str(), widen, S.c_str());
        body += SumEnd("        ", "acc", "i");
        if (tailTogether)
            body += Format("        y[i - %zu] = acc;\n    }\n    for (j = 0; j < %zu; ++j) y[j] = ksr_logistic_lanes_f(y[j]);\n"
                           "    for (j = 0; j < %zu; ++j) v[receiver%s[%zu + j]] = y[j];\n    }\n",
                           full * kLanes, padded, tail, S.c_str(), full * kLanes);
        else
            body += Assign("        ", "acc") + "    }\n";
    }
    return body;
}

std::string StageWriter::Batch() const {
    // The same stage for CASES cases side by side: per case the same operations in
    // the same order, so each decides exactly as alone.
    std::string batch;
    // Each case's sum of receiver `i` in acc[row] starts from 0 or the folded
    // bias term; a last bias term is added after the links.
    const bool first = g.bias == SmallNet::Stage::Bias::First, last = g.bias == SmallNet::Stage::Bias::Last;
    auto startSums = [&](const std::string& row, const std::string& i) {
        if (!first) return row == "j" ? std::string("            memset(acc, 0, sizeof acc);\n")
                                      : std::string("            memset(acc[0], 0, sizeof acc[0]);\n");
        return row == "j" ? Format("            for (j = 0; j < %zu; ++j)\n                for (c = 0; c < CASES; ++c) "
                                   "acc[j][c] = bias%s[%s];\n", kLanes, S.c_str(), i.c_str())
                          : Format("            for (c = 0; c < CASES; ++c) acc[0][c] = bias%s[%s];\n", S.c_str(), i.c_str());
    };
    auto endSums = [&](const std::string& row, const std::string& i) {
        if (!last) return std::string();
        return row == "j" ? Format("            for (j = 0; j < %zu; ++j)\n                for (c = 0; c < CASES; ++c) "
                                   "acc[j][c] += bias%s[%s];\n", kLanes, S.c_str(), i.c_str())
                          : Format("            for (c = 0; c < CASES; ++c) acc[0][c] += bias%s[%s];\n", S.c_str(), i.c_str());
    };
    // Turns acc[j][c] (all cases) into receiver i's values.
    auto finish = [&](const std::string& indent, const char* j) {
        if (g.allLogistic && !compared)
            return Format("%sfor (c = 0; c < CASES; ++c) acc[%s][c] = %s;\n"
                          "%sfor (c = 0; c < CASES; ++c) v[receiver%s[i]][c] = %sacc[%s][c];\n",
                          indent.c_str(), j, Logistic(Format("acc[%s][c]", j), true).c_str(), indent.c_str(), S.c_str(),
                          fixed ? "(int16_t)" : "", j);
        return Format("%sfor (c = 0; c < CASES; ++c) {\n", indent.c_str()) +
               Assign(indent + "    ", Format("acc[%s][c]", j), "[c]") + indent + "}\n";
    };
    if (full > 0) {
        batch += Format("        for (b = 0; b < %zu; ++b) {\n            const ROM_TABLE %s *w = weight%s + b * %zu;\n"
                        "%s            for (k = 0; k < %d; ++k) {\n"
                        "                const %s *x = v[%s];\n                for (j = 0; j < %zu; ++j) {\n"
                        "                    const %s wk = w[k * %zu + j];\n"
                        "                    for (c = 0; c < CASES; ++c) acc[j][c] += %sx[c] * wk;\n                }\n            }\n"
                        "%s            for (j = 0; j < %zu; ++j) {\n                i = b * %zu + j;\n",
                        full, value, S.c_str(), kLanes * static_cast<std::size_t>(width), startSums("j", Format("b * %zu + j", kLanes)).c_str(),
                        width, value, Sender("k").c_str(), kLanes, sum, kLanes, widen,
                        endSums("j", Format("b * %zu + j", kLanes)).c_str(), kLanes, kLanes);
        batch += finish("                ", "j") + "            }\n        }\n";
    }
    if (full * kLanes < count) {
        batch += Format("        for (i = %zu; i < %zu; ++i) {\n%s", full * kLanes, count, startSums("0", "i").c_str());
        if (g.dense)
            batch += Format("            const ROM_TABLE %s *w = weight%s + %zu + (i - %zu) * %d;\n            for (k = 0; k < %d; ++k) {\n"
                            "                const %s wk = w[k];\n",
                            value, S.c_str(), full * kLanes * static_cast<std::size_t>(width), full * kLanes, width, width, sum);
        else
            batch += Format("            for (k = link_start%s[i]; k < link_start%s[i + 1]; ++k) {\n"
                            "                const %s wk = weight%s[k];\n", S.c_str(), S.c_str(), sum, S.c_str());
        batch += Format("                const %s *x = v[%s];\n"
                        "                for (c = 0; c < CASES; ++c) acc[0][c] += %sx[c] * wk;\n            }\n%s",
                        value, Sender("k").c_str(), widen, endSums("0", "i").c_str());
        batch += finish("            ", "0") + "        }\n";
    }
    return batch;
}

}  // namespace ks::small_text
