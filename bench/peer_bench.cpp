// Kestrine against FANN on the same data and the same network shape:
// inputs, max(inputs, outputs) + 1 logistic hidden units, outputs, with the
// inputs scaled to -3..+3 as our sensors scale them. One run, side by side:
// ns per decision (core, runtime library one at a time and in batches, the
// double, float and fixed-point C exports, fann_run), the time to classify the
// whole training set correctly (our training until "all learned" with a fixed
// seed, FANN's default training until every case's highest output is its
// class), and the time of one epoch. Usage: peer_bench EXAMPLES SECONDS [DATA.csv ...].
#include <dlfcn.h>
#include <floatfann.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/byte_io.h"
#include "files/c_export.h"
#include "files/c_export_small.h"
#include "files/data_import.h"
#include "files/explain.h"
#include "files/project_file.h"
#include "ksr_runtime.h"
#include "model/project.h"
#include "model/random.h"
#include "model/text.h"
#include "training/training_cycle.h"
#include "model/training_state.h"

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

// One data set to benchmark: name labels its printed rows and titles the import, csv holds the
// whole text (empty when the file could not be read, which main reports and skips), and names is
// handed to the import as its m_bScenarioNames flag.
struct DataSet {
    std::string name;
    std::string csv;
    bool names = false;
};

// Reads the whole file byte for byte; a path that does not open gives an empty string, which main
// prints as a missing data file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 64 ranged inputs (0..16, like scanned digits), 10 classes, 1800 cases: noisy
// copies of ten prototypes.
std::string GeneratedDigits() {
    // A linear congruential generator with a fixed start, so the generated set is the same on
    // every run; next() returns bits 16 to 30 of the state, a value in 0..32767.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    // Ten prototypes of 64 values each, every value next() % 17, so 0..16.
    std::vector<std::vector<int>> prototypes(10, std::vector<int>(64));
    for (auto& p : prototypes)
        for (int& v : p) v = static_cast<int>(next() % 17);
    std::string csv;
    for (int i = 0; i < 64; ++i) csv += "p" + std::to_string(i) + ",";
    csv += "digit\n";
    // Case n belongs to class n % 10, so the 1800 cases cycle through the ten classes, 180 each.
    // Each value is its prototype's plus noise in -3..+3, clamped to 0..16: a prototype value of
    // 15 with noise +3 gives 18, written as 16.
    for (int n = 0; n < 1800; ++n) {
        const int c = n % 10;
        for (int i = 0; i < 64; ++i) {
            const int noise = static_cast<int>(next() % 7) - 3;
            csv += std::to_string(std::clamp(prototypes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] + noise, 0, 16)) + ",";
        }
        // The class column holds "d" and the class number, e.g. "d7", so the import sees it as a
        // named class rather than a number.
        csv += "d" + std::to_string(c) + "\n";
    }
    return csv;
}

// Nanoseconds per call of each timing, interleaved: seven rounds, each timing
// `calls` calls (a batch of 32 counts as 32) in turn; medians.
// `all` (optional) receives every round's figure, sorted, per timing.
std::vector<double> InterleavedNs(const std::vector<std::pair<std::function<void()>, int>>& timings, int calls,
                                  std::vector<std::vector<double>>* all = nullptr) {
    // ns[t] collects one figure per round for timing t. Running every timing once per round,
    // rather than each timing's rounds back to back, lets slow drift in the machine fall on all of
    // them alike.
    std::vector<std::vector<double>> ns(timings.size());
    for (int round = 0; round < 7; ++round)
        for (std::size_t t = 0; t < timings.size(); ++t) {
            // A batch timing runs calls / per times and the total is divided by n * per decisions:
            // with calls 1000 and per 32 that is 31 runs, and the time over 992 decisions.
            const int per = timings[t].second, n = calls / per;
            const auto start = Clock::now();
            for (int i = 0; i < n; ++i) timings[t].first();
            ns[t].push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (n * per));
        }
    std::vector<double> medians;
    for (auto& v : ns) {
        std::sort(v.begin(), v.end());
        // The median of the sorted rounds is element size / 2, the fourth of seven.
        medians.push_back(v[v.size() / 2]);
    }
    // The figures handed back are already sorted, so front() and back() are each timing's min and
    // max.
    if (all) *all = ns;
    return medians;
}

// A timing of FANN's fann_run (logistic units) on the rows of `in` in turn,
// `k` counting them; the network is the caller's to destroy.
fann* AddFannRun(std::vector<std::pair<std::function<void()>, int>>& timings, std::vector<std::vector<float>>& in,
                 std::size_t& k, int inputs, int hidden, int outputs) {
    // A three-layer network of inputs, hidden and outputs with logistic units throughout, to match
    // the shape being compared. The timing captures in and k by reference, so both must outlive
    // the timings. Sharing k with the other timings makes every path walk the same rows in turn.
    // Only the first output is read, into a volatile so the call is not optimised away.
    fann* ann = fann_create_standard(3, inputs, hidden, outputs);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    timings.push_back({[ann, &in, &k] {
        volatile fann_type o = *fann_run(ann, in[k++ % in.size()].data());
        (void)o;
    }, 1});
    return ann;
}

// The data set imported as the import builds a network, with a bias
// receptor for every processor and action when asked.
void ImportInto(CProject& p, const DataSet& set, CDataImport& import, bool biases) {
    // The callback fills the new project from the CSV bytes. The optional bias receptors are added
    // to processors and actions before UpdateNetwork, so the network is rebuilt with them.
    p.NewImportedProject(set.name, [&](CProject& r) {
        import.ImportBytes(r, std::vector<std::uint8_t>(set.csv.begin(), set.csv.end()));
    });
    p.EnsureProcessors();
    if (biases)
        for (std::int32_t kind : {kProcessor, kAction}) AddBiasToKind(*p.Model(), kind);
    p.UpdateNetwork();
}

// Three vectors in step, indexed by case number.
struct Scaled {
    std::vector<std::vector<double>> raw;     // input values per case
    std::vector<std::vector<float>> scaled;   // -3..+3 as the sensors scale them
    std::vector<int> cls;                     // output index per case
};

// Each scenario is applied and the model evaluated, so the sensors' m_dOutput hold that case's
// scaled inputs. The raw values are read back from the project's inputs. On return, the model is
// left with the last scenario applied.
Scaled Cases(CProject& p) {
    Scaled s;
    for (const auto& sc : p.Scenarios()->Scenarios()) {
        p.Scenarios()->ApplyScenario(sc.get());
        p.Model()->Evaluate();
        std::vector<double> raw;
        std::vector<float> scaled;
        for (const auto& v : p.m_inputs.m_items) raw.push_back(v->m_dValue);
        for (CReceptor* r : p.Model()->Sensors()) scaled.push_back(static_cast<float>(r->m_dOutput));
        // The class is the index of the output whose item is the scenario target's output. A
        // scenario without a target, or with no matching output, counts as class 0.
        int cls = 0;
        for (std::size_t o = 0; o < p.m_outputs.m_items.size(); ++o)
            if (sc->m_pTarget && sc->m_pTarget->m_pOutput == p.m_outputs.m_items[o].get()) cls = static_cast<int>(o);
        s.raw.push_back(raw);
        s.scaled.push_back(scaled);
        s.cls.push_back(cls);
    }
    return s;
}

using DecideFn = std::int32_t (*)(const double*);
using DecideFloatFn = std::int32_t (*)(const float*);

// Compiles generated C into a shared object and loads its decide function.
void* CompileGenerated(const CSource& c, const std::string& dir, const std::string& prefix, void** handle) {
    // The header and source are written into dir, and the source is compiled to dir/PREFIX_net.so.
    // On a failed compile or load, nullptr comes back, and *handle stays as the caller set it when
    // the compile fails. The function looked up is PREFIX_net_decide, e.g. bench_net_decide. The
    // caller must dlclose any handle it gets.
    std::ofstream(dir + "/" + c.headerName) << c.header;
    std::ofstream(dir + "/" + c.sourceName) << c.source;
    const std::string so = dir + "/" + prefix + "_net.so";
    // Built as an embedder would for any x86-64 (not -march=native: wide vector code left
    // in the process slows FANN's SSE code beside it, and the figures with it).
    const std::string cmd = "cc -std=c99 -O2 -fPIC -shared -o " + so + " " + dir + "/" + c.sourceName + " -lm";
    if (std::system(cmd.c_str()) != 0) return nullptr;
    *handle = dlopen(so.c_str(), RTLD_NOW);
    return *handle ? dlsym(*handle, (prefix + "_net_decide").c_str()) : nullptr;
}

// The signature looked up for an export's PREFIX_net_decide_batch: rows laid end to end, their
// count, and one decision written per row.
template <class Row>
using BatchFn = void (*)(const Row*, std::size_t, std::int32_t*);

// Seeds 1 to kSeeds are counted; main also runs a seed 0 that only warms up and is discarded.
constexpr unsigned kSeeds = 5;

// reached means every case was classified correctly. steps counts our training cycles or FANN's
// epochs. correct is the number of cases classified correctly at the end.
struct TrainResult {
    bool reached = false;
    double seconds = 0;
    long steps = 0;  // cycles or epochs
    int correct = 0;
};

// Seed and method are set before StartStopTraining, so the run starts with them. A cycle returning
// 0 is taken as every case learned. Only the give-up path (step cap or time cap) calls
// StopTraining.
TrainResult TrainOurs(CProject& p, int maxCycles, double maxSeconds, TrainingMethod method = TrainingMethod::Winner,
                      unsigned seed = 1) {
    p.m_trainingSeed = seed;
    p.m_trainingMethod = method;
    StartStopTraining(p);
    TrainResult r;
    const auto start = Clock::now();
    while (true) {
        // Steps are counted before the cycle, so a run that learns everything on its third cycle
        // reports 3.
        ++r.steps;
        if (TrainingCycle(p) == 0) {
            r.reached = true;
            break;
        }
        if (r.steps >= maxCycles || std::chrono::duration<double>(Clock::now() - start).count() > maxSeconds) {
            StopTraining(p);
            break;
        }
    }
    // The time is taken before EvaluateAll, so the final scoring is not part of it.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    p.Scenarios()->EvaluateAll();
    r.correct = p.Scenarios()->m_iLearnedCount;
    return r;
}

// The targets are one-hot: class 2 of three outputs gives 0, 0, 1. srand(seed) comes just before
// the weights are drawn in -0.1..0.1, so each seed fixes its own start.
TrainResult TrainFann(const Scaled& cases, int inputs, int hidden, int outputs, int maxEpochs, double maxSeconds,
                      unsigned seed) {
    fann* ann = fann_create_standard(3, inputs, hidden, outputs);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_train_data* data = fann_create_train(static_cast<unsigned>(cases.cls.size()), static_cast<unsigned>(inputs),
                                              static_cast<unsigned>(outputs));
    for (std::size_t i = 0; i < cases.cls.size(); ++i) {
        for (int k = 0; k < inputs; ++k) data->input[i][k] = cases.scaled[i][static_cast<std::size_t>(k)];
        for (int k = 0; k < outputs; ++k) data->output[i][k] = k == cases.cls[i] ? 1.0f : 0.0f;
    }
    srand(seed);
    fann_randomize_weights(ann, -0.1f, 0.1f);
    // Counts the cases whose highest output is their class. max_element returns the first of equal
    // maxima, so a tie goes to the lower index.
    auto correct = [&] {
        int n = 0;
        for (std::size_t i = 0; i < cases.cls.size(); ++i) {
            const fann_type* out = fann_run(ann, data->input[i]);
            if (std::max_element(out, out + outputs) - out == cases.cls[i]) ++n;
        }
        return n;
    };
    TrainResult r;
    const auto start = Clock::now();
    while (true) {
        fann_train_epoch(ann, data);
        ++r.steps;
        // The check runs after every epoch inside the timed loop, so FANN's time includes these
        // full passes over the cases.
        r.correct = correct();
        if (r.correct == static_cast<int>(cases.cls.size())) {
            r.reached = true;
            break;
        }
        if (r.steps >= maxEpochs || std::chrono::duration<double>(Clock::now() - start).count() > maxSeconds) break;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fann_destroy_train(data);
    fann_destroy(ann);
    return r;
}

// A run that reached every case shows its seconds and steps; one that did not shows how many cases
// it had right out of total.
std::string Describe(const TrainResult& r, const char* unit, std::size_t total) {
    char buf[160];
    if (r.reached)
        std::snprintf(buf, sizeof buf, "%.4f s (%ld %s)", r.seconds, r.steps, unit);
    else
        std::snprintf(buf, sizeof buf, "not reached: %d/%zu after %ld %s, %.1f s", r.correct, total, r.steps, unit, r.seconds);
    return buf;
}

// Several seeds' runs: the median time of those that reached every case, and
// how many did.
std::string DescribeSeeds(const std::vector<TrainResult>& runs, std::size_t total) {
    std::vector<double> seconds;
    std::vector<long> steps;
    for (const TrainResult& r : runs)
        if (r.reached) {
            seconds.push_back(r.seconds);
            steps.push_back(r.steps);
        }
    char buf[160];
    if (seconds.empty()) {
        int best = 0;
        for (const TrainResult& r : runs) best = std::max(best, r.correct);
        std::snprintf(buf, sizeof buf, "0/%zu seeds (best %d/%zu)", runs.size(), best, total);
        return buf;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(steps.begin(), steps.end());
    std::snprintf(buf, sizeof buf, "%zu/%zu, %.3f ms (%.3f..%.3f), %ld ep", seconds.size(), runs.size(),
                  1e3 * seconds[seconds.size() / 2], 1e3 * seconds.front(), 1e3 * seconds.back(), steps[steps.size() / 2]);
    return buf;
}

// Gives 0 when no seed reached, which main prints as "-". With an even count it takes the upper
// middle: of four times, the third.
double MedianSeconds(const std::vector<TrainResult>& runs) {
    std::vector<double> seconds;
    for (const TrainResult& r : runs)
        if (r.reached) seconds.push_back(r.seconds);
    if (seconds.empty()) return 0.0;
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Per-epoch times: our epoch through the inputs and from packed rows, and
// FANN's, on the same shape with biases, interleaved round by round.
std::string TimeEpochs(const DataSet& set, CDataImport& import, const Scaled& cases, int inputs, int hidden, int outputs) {
    // Through the inputs; packed rows on one thread; packed rows on two threads.
    CProject q[3];
    // All three projects are seeded and imported alike, so they start from the same network. A
    // copy of the first case with the other of the first two actions as its target makes the data
    // contradict themselves, so no cycle ever finds every case learned and every timed epoch is a
    // full one. This needs at least two actions.
    for (int which = 0; which < 3; ++which) {
        SeedRandom(1);
        ImportInto(q[which], set, import, true);
        // The first case again with another target: no epoch ever learns everything.
        CScenarioMgr& sm = *q[which].Scenarios();
        sm.ApplyScenario(sm.Scenarios().front().get());
        const auto& actions = q[which].Model()->Actions();
        sm.CreateScenario(actions[sm.Scenarios().front()->m_pTarget == actions[0] ? 1 : 0]);
        // A fresh RpropState per project; project 0 trains through the inputs, 1 from packed rows
        // on one thread, 2 from packed rows on two threads.
        q[which].m_rprop = std::make_unique<RpropState>();
        q[which].m_rprop->usePacked = which > 0;
        q[which].m_trainingThreads = which == 2 ? 2 : 1;
        q[which].m_trainingSeed = 1;
        q[which].m_trainingMethod = TrainingMethod::Rprop;
        StartStopTraining(q[which]);
    }
    fann* ann = fann_create_standard(3, inputs, hidden, outputs);
    fann_train_data* data = fann_create_train(static_cast<unsigned>(cases.cls.size()), static_cast<unsigned>(inputs),
                                              static_cast<unsigned>(outputs));
    for (std::size_t i = 0; i < cases.cls.size(); ++i) {
        for (int k = 0; k < inputs; ++k) data->input[i][k] = cases.scaled[i][static_cast<std::size_t>(k)];
        for (int k = 0; k < outputs; ++k) data->output[i][k] = k == cases.cls[i] ? 1.0f : 0.0f;
    }
    // t[0..2] are our three paths and t[3] is FANN. Each round runs 20 epochs per path and records
    // microseconds per epoch.
    std::vector<double> t[4];
    for (int round = 0; round < 7; ++round) {
        for (int which = 0; which < 4; ++which) {
            const auto start = Clock::now();
            for (int e = 0; e < 20; ++e) {
                if (which < 3)
                    TrainingCycle(q[which]);
                else
                    fann_train_epoch(ann, data);
            }
            t[which].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 20);
        }
    }
    fann_destroy_train(data);
    fann_destroy(ann);
    for (auto& v : t) std::sort(v.begin(), v.end());
    auto cell = [](const std::vector<double>& v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f (%.1f..%.1f)", v[v.size() / 2], v.front(), v.back());
        return std::string(buf);
    };
    // The ratios are through-inputs over packed, one thread over two, and packed over FANN:
    // medians of 400 and 100 µs print as 4.00.
    auto median = [&](int which) { return t[which][t[which].size() / 2]; };
    char line[320];
    std::snprintf(line, sizeof line, "%-22s %-24s %-24s %-24s %-24s %6.2f %6.2f %6.2f", set.name.c_str(), cell(t[0]).c_str(),
                  cell(t[1]).c_str(), cell(t[2]).c_str(), cell(t[3]).c_str(), median(0) / median(1), median(1) / median(2),
                  median(1) / median(3));
    return line;
}

// One decision of the float and fixed-point exports of the network without
// and with a bias receptor per processor and action (its link folded into the
// sums), FANN's fann_run (whose units have biases), and the runtime library
// without and with the bias receptors, interleaved.
std::string TimeBiasedDecisions(const DataSet& set, CProject& plain, const Scaled& cases,
                                const std::string& dir, int inputs, int hidden, int outputs) {
    // The same network (its weights as trained) with a bias receptor per
    // processor and action added: the figures compare the code, not two
    // networks whose sums saturate the logistic differently.
    SeedRandom(1);
    // The plain project is written to bytes and read back, so biased starts with the same trained
    // weights before its bias receptors are added. The random state is fixed first.
    CProject biased;
    ByteWriter copy;
    WriteProject(copy, plain, false);
    if (!LoadProjectBytes(copy.Bytes(), set.name, biased).ok || !biased.Model()) return set.name + ": the copy did not read back";
    for (std::int32_t kind : {kProcessor, kAction}) AddBiasToKind(*biased.Model(), kind);
    biased.UpdateNetwork();
    std::vector<std::vector<float>> rawFloat;
    for (const auto& raw : cases.raw) rawFloat.emplace_back(raw.begin(), raw.end());
    std::vector<void*> handles;
    std::size_t k = 0;
    std::vector<std::pair<std::function<void()>, int>> timings;
    // The timings are added in this order: 0 float plain, 1 float biased, 2 fixed plain, 3 fixed
    // biased, then 4 FANN, 5 runtime plain and 6 runtime biased. The ratios at the end index this
    // order. The name encodes the pair, e.g. "bias11" for fixed with biases. A refused build times
    // an empty call. Float exports take float rows; fixed ones take the raw doubles.
    for (CNumberType type : {CNumberType::Float, CNumberType::Fixed})
        for (CProject* p : {&plain, &biased}) {
            std::string refusal;
            const SmallNet net = BuildSmallNet(*p, type, refusal);
            const std::string name = Format("bias%d%d", type == CNumberType::Fixed, p == &biased);
            void* handle = nullptr;
            void* fn = refusal.empty() ? CompileGenerated(GenerateSmallCSource(*p, net, name), dir, name, &handle) : nullptr;
            handles.push_back(handle);
            if (type == CNumberType::Float)
                timings.push_back({[&, f = reinterpret_cast<DecideFloatFn>(fn)] {
                    volatile int d = f ? f(rawFloat[k++ % rawFloat.size()].data()) : 0;
                    (void)d;
                }, 1});
            else
                timings.push_back({[&, f = reinterpret_cast<DecideFn>(fn)] {
                    volatile int d = f ? f(cases.raw[k++ % cases.raw.size()].data()) : 0;
                    (void)d;
                }, 1});
        }
    // A copy of the scaled rows, since the FANN timing keeps a reference to them.
    std::vector<std::vector<float>> in = cases.scaled;
    fann* ann = AddFannRun(timings, in, k, inputs, hidden, outputs);
    std::vector<ksr_model*> runtimes;
    for (CProject* p : {&plain, &biased}) {
        ByteWriter w;
        WriteProject(w, *p, true);
        ksr_model* rt = nullptr;
        // If loading fails, rt stays null, and that timing only advances k.
        ksr_load_memory(w.Bytes().data(), w.Size(), &rt, nullptr);
        runtimes.push_back(rt);
        timings.push_back({[&, rt] {
            const auto& raw = cases.raw[k++ % cases.raw.size()];
            if (!rt) return;
            ksr_set_inputs(rt, raw.data(), static_cast<int>(raw.size()));
            volatile int d = ksr_decide(rt);
            (void)d;
        }, 1});
    }
    std::vector<std::vector<double>> all;
    // Fewer calls for larger networks, using integer division: 64 inputs and 65 hidden give 4160 /
    // 100 = 41, 20000 / 42 = 476, plus 640, so 1116 calls per round.
    const std::vector<double> ns = InterleavedNs(timings, 20000 / (1 + inputs * hidden / 100) + 640, &all);
    fann_destroy(ann);
    for (ksr_model* rt : runtimes) ksr_free(rt);
    for (void* h : handles)
        if (h) dlclose(h);
    std::string line = Format("%-22s %-9s", set.name.c_str(), Format("%d-%d-%d", inputs, hidden, outputs).c_str());
    // One median (min..max) cell per timing, taken from every round's sorted figures.
    for (const auto& v : all) line += Format(" %-18s", Format("%.0f (%.0f..%.0f)", v[v.size() / 2], v.front(), v.back()).c_str());
    return line + Format(" %6.2f %6.2f %6.2f %6.2f %6.2f", ns[1] / ns[0], ns[3] / ns[2], ns[1] / ns[4], ns[3] / ns[4],
                         ns[6] / ns[5]);
}

// Explaining one case (each input's contribution against every case as the
// background, then the values that would change the decision), in seconds
// over 5 cases, and as a multiple of one decision of the same network.
std::string TimeExplanations(const std::string& name, CProject& p, const Scaled& cases) {
    // Every case serves as the explainer's background. Five cases are explained, at k * 37 modulo
    // the case count: 0, 37, 74, 111 and 148 when there are at least 149. exact keeps the last
    // case's flag, and seconds[2] is the median of the five.
    const CExplainer explainer(p, cases.raw);
    std::vector<double> seconds;
    bool exact = true;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto start = Clock::now();
        exact = explainer.Explain(cases.raw[k * 37 % cases.raw.size()]).exact;
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::string refusal;
    // A decision of the double-precision small net, timed over 20000 cases in turn, is the unit
    // the explanation's time is divided by.
    const SmallNet net = BuildSmallNet(p, CNumberType::Double, refusal);
    std::vector<double> scratch;
    const int decisions = 20000;
    volatile int sink = 0;
    const auto start = Clock::now();
    for (int k = 0; k < decisions; ++k) sink = DecideDouble(net, cases.raw[static_cast<std::size_t>(k) % cases.raw.size()].data(), scratch);
    (void)sink;
    const double decisionSeconds = std::chrono::duration<double>(Clock::now() - start).count() / decisions;
    return Format("%-22s %6d %-8s %-28s %10.0f %12.0f", name.c_str(), p.m_inputs.Count(), exact ? "exact" : "sampled",
                  Format("%.4f (%.4f..%.4f)", seconds[2], seconds.front(), seconds.back()).c_str(), decisionSeconds * 1e9,
                  seconds[2] / decisionSeconds);
}

}  // namespace

// argv[1] is the examples directory (default "examples"). argv[2] is the time cap per training run
// in seconds (default 60; atof turns a non-number into 0). Any further arguments are extra CSV
// files.
int main(int argc, char** argv) {
    const std::string examples = argc > 1 ? argv[1] : "examples";
    const double maxSeconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    std::vector<DataSet> sets = {
        {"fruit_sorting", ReadFile(examples + "/fruit_sorting.csv"), true},
        {"loan_decision", ReadFile(examples + "/loan_decision.csv"), false},
        {"digits64 (generated)", GeneratedDigits(), false},
    };
    // More data files (a header row, the class last), such as public data sets kept outside the tree.
    for (int a = 3; a < argc; ++a) {
        const std::string path = argv[a];
        // A data set is named after the part after the last '/'. With no slash, find_last_of gives
        // npos, npos + 1 wraps to 0, and the whole path is the name.
        sets.push_back({path.substr(path.find_last_of('/') + 1), ReadFile(path), false});
    }
    // mkdtemp creates a fresh directory for the generated sources and shared objects; if it fails,
    // they go to /tmp.
    char tmpl[] = "/tmp/kestrine-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";

    std::printf("Nanoseconds per decision (medians of 7 interleaved rounds), then ratios to FANN's fann_run:\n"
                "the runtime library one at a time and in batches of 32, the double C export, the float and\n"
                "fixed-point C exports one at a time and in batches of 32 (cc -O2)\n");
    std::printf("%-22s %-9s %7s %7s %7s %7s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s %6s %6s\n", "data set", "network", "core",
                "runtime", "rt b32", "dbl C", "float C", "fl b32", "fixed C", "fx b32", "FANN", "rt", "rt b32", "dbl C",
                "float", "fl b32", "fixed", "fx b32");
    // One data set's training results, kept until every set has run so the training table prints
    // after the decision table.
    struct Row {
        std::string name;
        TrainResult ours;
        std::vector<TrainResult> rprop, fann;  // per seed
        int fannOnly = 0;                      // seeds FANN learned all with and we did not
        std::size_t cases;
    };
    std::vector<Row> rows;
    std::vector<std::string> epochRows, biasRows, explainRows;
    for (const DataSet& set : sets) {
        if (set.csv.empty()) {
            std::printf("%-22s missing data file\n", set.name.c_str());
            continue;
        }
        // Seeding before the import makes the imported network, and so every figure derived from
        // it, the same on each run.
        SeedRandom(1);
        CProject p;
        CDataImport import;
        import.m_bScenarioNames = set.names;
        import.m_title = set.name;
        ImportInto(p, set, import, false);
        const int inputs = p.m_inputs.Count(), outputs = p.m_outputs.Count();
        const int hidden = p.Model()->CountReceptors(kProcessor);
        const Scaled cases = Cases(p);

        // Decisions over the cases, in turn, by every path side by side.
        std::size_t k = 0;
        // The timings are added in this order: 0 core, 1 runtime, 2 runtime batch, 3 double C, 4
        // float C, 5 float batch, 6 fixed C, 7 fixed batch, 8 FANN. The have[] flags and ns[8]
        // rely on this order. The core path writes the raw values into the inputs, evaluates, and
        // reads the winner.
        std::vector<std::pair<std::function<void()>, int>> timings;
        timings.push_back({[&] {
            const auto& raw = cases.raw[k++ % cases.raw.size()];
            for (std::size_t i = 0; i < raw.size(); ++i) p.m_inputs.m_items[i]->m_dValue = raw[i];
            p.Model()->Evaluate();
            volatile int w = p.Model()->WinnerID();
            (void)w;
        }, 1});
        ByteWriter w;
        WriteProject(w, p, true);
        ksr_model* rt = nullptr;
        ksr_load_memory(w.Bytes().data(), w.Size(), &rt, nullptr);
        timings.push_back({[&] {
            const auto& raw = cases.raw[k++ % cases.raw.size()];
            ksr_set_inputs(rt, raw.data(), static_cast<int>(raw.size()));
            volatile int d = ksr_decide(rt);
            (void)d;
        }, 1});
        // Rows of 32 cases for the batches.
        std::vector<double> flat;
        std::vector<float> flatFloat;
        // Thirty-two rows laid end to end, wrapping when there are fewer cases: with 20 cases,
        // rows 0..19 and then 0..11.
        for (std::size_t c = 0; c < 32; ++c) flat.insert(flat.end(), cases.raw[c % cases.raw.size()].begin(), cases.raw[c % cases.raw.size()].end());
        flatFloat.assign(flat.begin(), flat.end());
        std::int32_t decided[32];
        // Counts as 32 decisions per call; decided only receives the results.
        timings.push_back({[&] { ksr_decide_batch(rt, flat.data(), 32, decided, nullptr); }, 32});
        void* handle = nullptr;
        const auto generated = reinterpret_cast<DecideFn>(CompileGenerated(GenerateCSource(p, "bench"), dir, "bench", &handle));
        timings.push_back({[&] {
            volatile int d = generated ? generated(cases.raw[k++ % cases.raw.size()].data()) : 0;
            (void)d;
        }, 1});
        // Single precision and fixed point, as exported for small devices.
        std::string refusal;
        std::vector<std::vector<float>> rawFloat;
        for (const auto& raw : cases.raw) rawFloat.emplace_back(raw.begin(), raw.end());
        void* floatHandle = nullptr;
        const auto floatFn = reinterpret_cast<DecideFloatFn>(CompileGenerated(
            GenerateSmallCSource(p, BuildSmallNet(p, CNumberType::Float, refusal), "benchf"), dir, "benchf", &floatHandle));
        const auto floatBatch = floatHandle ? reinterpret_cast<BatchFn<float>>(dlsym(floatHandle, "benchf_net_decide_batch")) : nullptr;
        timings.push_back({[&] {
            volatile int d = floatFn ? floatFn(rawFloat[k++ % rawFloat.size()].data()) : 0;
            (void)d;
        }, 1});
        timings.push_back({[&] {
            if (floatBatch) floatBatch(flatFloat.data(), 32, decided);
        }, 32});
        // refusal is shared with the float build above, so a refusal from either build leaves the
        // fixed export out.
        const SmallNet fixedNet = BuildSmallNet(p, CNumberType::Fixed, refusal);
        void* fixedHandle = nullptr;
        const auto fixedFn = refusal.empty() ? reinterpret_cast<DecideFn>(CompileGenerated(
                                                   GenerateSmallCSource(p, fixedNet, "benchq"), dir, "benchq", &fixedHandle))
                                             : nullptr;
        // The batch function is looked up in the same shared object. If the symbol or the object
        // is missing, the batch timing does nothing and shows as 0.
        const auto fixedBatch = fixedHandle ? reinterpret_cast<BatchFn<double>>(dlsym(fixedHandle, "benchq_net_decide_batch")) : nullptr;
        timings.push_back({[&] {
            volatile int d = fixedFn ? fixedFn(cases.raw[k++ % cases.raw.size()].data()) : 0;
            (void)d;
        }, 1});
        timings.push_back({[&] {
            if (fixedBatch) fixedBatch(flat.data(), 32, decided);
        }, 32});
        std::vector<std::vector<float>> in = cases.scaled;
        fann* ann = AddFannRun(timings, in, k, inputs, hidden, outputs);
        const std::vector<double> ns = InterleavedNs(timings, 20000 / (1 + inputs * hidden / 100) + 640);
        fann_destroy(ann);
        ksr_free(rt);
        for (void* h : {handle, floatHandle, fixedHandle})
            if (h) dlclose(h);
        // A path that could not be built shows as 0.
        const bool have[] = {true, true, true, generated != nullptr, floatFn != nullptr, floatBatch != nullptr,
                             fixedFn != nullptr, fixedBatch != nullptr, true};
        const double fannNs = ns[8];
        const std::string net = std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(outputs);
        std::printf("%-22s %-9s", set.name.c_str(), net.c_str());
        for (std::size_t t = 0; t < ns.size(); ++t) std::printf(" %7.0f", have[t] ? ns[t] : 0.0);
        for (std::size_t t = 1; t < 8; ++t) std::printf(" %6.2f", have[t] ? ns[t] / fannNs : 0.0);
        std::printf("\n");
        std::fflush(stdout);

        // cases holds the case count, the total that the "not reached" figures are given against.
        Row row{set.name, {}, {}, {}, 0, cases.cls.size()};
        // Resilient back-propagation on the same network with biases, as FANN's units have:
        // seeds 1-5, each starting from weights its seed drew, FANN's run of the same seed beside it.
        // Seed 0 warms both up (first calls, caches) and is not counted.
        for (unsigned seed = 0; seed <= kSeeds; ++seed) {
            const bool warm = seed == 0;
            const TrainResult fannRun = TrainFann(cases, inputs, hidden, outputs, warm ? 3 : 20000, maxSeconds, seed);
            SeedRandom(seed);
            CProject q;
            ImportInto(q, set, import, true);
            const TrainResult ourRun = TrainOurs(q, warm ? 3 : 20000, maxSeconds, TrainingMethod::Rprop, seed);
            if (warm) continue;
            row.fann.push_back(fannRun);
            row.rprop.push_back(ourRun);
            row.fannOnly += row.fann.back().reached && !row.rprop.back().reached;
        }
        // Winner learning trains p itself, after the decision timings. The bias copy and the
        // explanations below therefore see the trained network.
        row.ours = TrainOurs(p, 200000, maxSeconds);
        rows.push_back(row);
        // The epoch timing builds its own projects, so it does not depend on p's training.
        epochRows.push_back(TimeEpochs(set, import, cases, inputs, hidden, outputs));
        biasRows.push_back(TimeBiasedDecisions(set, p, cases, dir, inputs, hidden, outputs));
        explainRows.push_back(TimeExplanations(set.name, p, cases));
    }
    std::printf("\nTime to classify every training case correctly. Winner learning: seed 1, no biases. Resilient\n"
                "backprop (cross-entropy, with biases) and FANN (its default RPROP, biases built in): seeds 1-%u,\n"
                "the seeds that learned every case, their median time (min..max) and epochs; the ratio of the\n"
                "medians, and the seeds FANN learned that we did not\n", kSeeds);
    std::printf("%-22s %-42s %-40s %-40s %-10s %s\n", "data set", "Kestrine winner learning", "Kestrine resilient backprop",
                "FANN", "rprop/FANN", "FANN only");
    for (const Row& r : rows) {
        char ratio[32] = "-";
        // The ratio stays "-" unless both methods have at least one seed that learned every case.
        if (MedianSeconds(r.rprop) > 0 && MedianSeconds(r.fann) > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", MedianSeconds(r.rprop) / MedianSeconds(r.fann));
        std::printf("%-22s %-42s %-40s %-40s %-10s %d\n", r.name.c_str(), Describe(r.ours, "cycles", r.cases).c_str(),
                    DescribeSeeds(r.rprop, r.cases).c_str(), DescribeSeeds(r.fann, r.cases).c_str(), ratio, r.fannOnly);
    }
    std::printf("\nOne epoch of resilient back-propagation, microseconds (median of 7 interleaved rounds of 20, min..max;\n"
                "one case made unlearnable so no run ends): through the inputs, from packed rows on one and on two\n"
                "threads (the same bytes), FANN's fann_train_epoch; then speed-ups and packed (one thread) / FANN\n");
    std::printf("%-22s %-24s %-24s %-24s %-24s %6s %6s %6s\n", "data set", "through the inputs", "packed, 1 thread",
                "packed, 2 threads", "FANN", "old/new", "1t/2t", "/FANN");
    for (const std::string& r : epochRows) std::printf("%s\n", r.c_str());
    std::printf("\nOne decision with bias receptors, nanoseconds (median of 7 interleaved rounds, min..max): the float\n"
                "and fixed-point C exports of the network without and with a bias receptor per processor and action,\n"
                "FANN's fann_run, the runtime library without and with them; then with/without biases (float,\n"
                "fixed), with biases / FANN (float, fixed) and with/without biases (runtime library)\n");
    std::printf("%-22s %-9s %-18s %-18s %-18s %-18s %-18s %-18s %-18s %6s %6s %6s %6s %6s\n", "data set", "network", "float C",
                "float +bias", "fixed C", "fixed +bias", "FANN", "runtime", "runtime +bias", "fl b/-", "fx b/-", "fl/FANN",
                "fx/FANN", "rt b/-");
    for (const std::string& r : biasRows) std::printf("%s\n", r.c_str());
    std::printf("\nExplaining one case against every case (contributions, exact up to 13 inputs, else sampled to a\n"
                "standard error of 0.01; then the flips): seconds, median of 5 cases (min..max); one decision in ns;\n"
                "the explanation as a multiple of one decision\n");
    std::printf("%-22s %6s %-8s %-28s %10s %12s\n", "data set", "inputs", "values", "seconds", "decide ns", "explain/decide");
    for (const std::string& r : explainRows) std::printf("%s\n", r.c_str());
    return 0;
}
