#pragma once
// Why a network decides a case as it does: each input's Shapley value for the
// decided output's action value, against a background of cases (the value of
// a set S of inputs is the mean, over the background, of the action value
// with the inputs of S taken from the case and the others from the
// background case); and, input by input, the nearest value in its range (or
// the item) that would change the decision.
#include <cstdint>
#include <string>
#include <vector>

#include "files/c_export_small.h"
#include "training/evaluation_report.h"

namespace ks {

class CProject;

struct Explanation {
    int action = -1;              // the decided action's index in the network's action list; -1: none decided
    std::int32_t decision = 0;    // its output's ID (0: none)
    double value = 0.0;           // the decided action's value for the case
    double backgroundValue = 0.0; // its mean over the background
    bool exact = true;            // every subset of the inputs; else sampled permutations
    std::int64_t samples = 0;     // permutations sampled (each with one background case)
    // Per input, in the project's order. The contributions add up to
    // value - backgroundValue (exactly so when sampled too).
    std::vector<double> contributions, standardErrors;
    struct Flip {
        bool found = false;
        double value = 0.0;          // the input's value (a Descriptor List's item index) that changes the decision
        std::int32_t decision = 0;   // to this output's ID (0: none)
    };
    std::vector<Flip> flips;
};

struct ExplainSettings {
    int exactUpTo = 13;            // inputs: every subset up to this many, sampled beyond
    double targetError = 0.01;     // sampling stops once every standard error is at most this
    std::int64_t maxSamples = 200000;
    std::uint64_t seed = 1;
};

class CExplainer {
public:
    // The network of `project` (laid out as the trainer computes) and the
    // background cases (values per input, in the project's order).
    CExplainer(const CProject& project, std::vector<std::vector<double>> background);
    const std::string& Refusal() const { return m_refusal; }
    Explanation Explain(const std::vector<double>& x, const ExplainSettings& settings = {}) const;

private:
    double ActionValue(const double* inputs, int action, std::vector<double>& scratch) const;
    void Exact(const std::vector<double>& x, Explanation& e) const;
    void Sampled(const std::vector<double>& x, const ExplainSettings& settings, Explanation& e) const;
    void Flips(const std::vector<double>& x, Explanation& e) const;

    SmallNet m_net;
    std::string m_refusal;
    std::vector<std::vector<double>> m_background;
    struct Input {
        int type = 0, items = 0;
        double minimum = 0.0, maximum = 0.0;
    };
    std::vector<Input> m_inputs;
};

// Which inputs matter overall: the accuracy lost when one input's values are
// shuffled among the cases (the others kept), for each input, as the mean
// and standard deviation over `repeats` seeded shuffles. Meant for cases the
// network did not learn from (a test file).
struct Importance {
    double accuracy = 0.0;          // with nothing shuffled
    std::vector<double> mean, sd;   // per input, in the project's order
};
Importance PermutationImportance(CProject& project, const std::vector<TestCase>& cases, int repeats, std::uint64_t seed);

}  // namespace ks
