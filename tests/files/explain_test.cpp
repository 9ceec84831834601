// Explanations: the exact contributions are the Shapley values (they add up,
// treat twin inputs alike, give an unused input nothing, and equal the sum
// over every order of the inputs); sampling agrees within its error and
// repeats; a flip is where the decision really changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "files/c_export_small.h"
#include "files/crossval.h"
#include "files/explain.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/random.h"
#include "support/generated_c.h"
#include "support/network_fixture.h"

namespace ks {
namespace {

// An example project and its scenarios' input values (the background).
struct Example {
    CProject p;
    std::vector<std::vector<double>> scenarios;
    explicit Example(const char* name) {
        EXPECT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, p).ok) << name;
        scenarios = test::InputRows(p, 0, 1.0, 0.0);
    }
};

// The decided action's value with the inputs of `mask` from x, the others from b.
double Mixed(const SmallNet& net, int action, const std::vector<double>& x, const std::vector<double>& b, unsigned mask) {
    std::vector<double> z(x.size()), values;
    for (std::size_t i = 0; i < x.size(); ++i) z[i] = (mask >> i) & 1 ? x[i] : b[i];
    EmulateSmallNet(net, z.data(), &values);
    return values[static_cast<std::size_t>(action)];
}

// Shapley values by their other definition: the mean, over every order of
// the inputs, of what each adds when it joins those before it.
std::vector<double> OverEveryOrder(const CProject& p, const std::vector<std::vector<double>>& background,
                                   const std::vector<double>& x, int action) {
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, CNumberType::Double, refusal, false, false);
    auto value = [&](unsigned mask) {
        double sum = 0.0;
        for (const auto& b : background) sum += Mixed(net, action, x, b, mask);
        return sum / static_cast<double>(background.size());
    };
    std::vector<int> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> phi(x.size(), 0.0);
    int orders = 0;
    do {
        unsigned mask = 0;
        for (int i : order) {
            const double before = value(mask);
            mask |= 1u << i;
            phi[static_cast<std::size_t>(i)] += value(mask) - before;
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    for (double& f : phi) f /= orders;
    return phi;
}

TEST(Explain, ExactContributionsAreTheShapleyValues) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        SCOPED_TRACE(name);
        Example example(name);
        CProject& p = example.p;
        const auto& background = example.scenarios;
        const CExplainer explainer(p, background);
        ASSERT_EQ(explainer.Refusal(), "");
        for (std::size_t row : {0u, 5u, 11u}) {
            const Explanation e = explainer.Explain(background[row]);
            ASSERT_GE(e.action, 0);
            EXPECT_TRUE(e.exact);
            const double sum = std::accumulate(e.contributions.begin(), e.contributions.end(), 0.0);
            EXPECT_NEAR(sum, e.value - e.backgroundValue, 1e-12) << row;
            const std::vector<double> brute = OverEveryOrder(p, background, background[row], e.action);
            for (std::size_t i = 0; i < brute.size(); ++i) EXPECT_NEAR(e.contributions[i], brute[i], 1e-12) << row << " " << i;
        }
    }
}

// Inputs 0 and 1 feed every processor alike, input 2 feeds nothing.
TEST(Explain, TwinInputsShareAlikeAndAnUnusedInputGetsNothing) {
    CProject p;
    test::BuildProject(p, 3, 2, 4);
    SeedRandom(9);
    CReceptorMgr& m = *p.Model();
    const auto sensors = m.Sensors();
    std::vector<CConnection*> unused;
    for (const auto& c : m.m_connections) {
        if (c->m_pSender == sensors[2]) unused.push_back(c.get());
        c->SetWeight((NextRandom() / 32767.0 - 0.5) * 4.0);
    }
    for (CConnection* c : unused) m.DeleteConnection(c);
    for (const auto& c : m.m_connections)
        if (c->m_pSender == sensors[1])
            for (const auto& twin : m.m_connections)
                if (twin->m_pSender == sensors[0] && twin->m_pReceiver == c->m_pReceiver) c->SetWeight(twin->Weight());
    p.UpdateNetwork();
    std::vector<std::vector<double>> background;
    for (int k = 0; k < 9; ++k) background.push_back({k * 1.1, k * 1.1, 9.0 - k});  // twins alike in every case
    const CExplainer explainer(p, background);
    const Explanation e = explainer.Explain({7.5, 7.5, 2.0});
    ASSERT_GE(e.action, 0);
    EXPECT_DOUBLE_EQ(e.contributions[0], e.contributions[1]);
    EXPECT_EQ(e.contributions[2], 0.0);
    EXPECT_NE(e.contributions[0], 0.0);
    EXPECT_FALSE(e.flips[2].found);
}

// Beyond the exact limit: within a few standard errors of the exact values,
// adding up all the same, and the same bits for the same seed.
TEST(Explain, SampledContributionsAgreeWithinTheirErrorAndRepeat) {
    Example example("loan_decision.ksm");
    const auto& background = example.scenarios;
    const CExplainer explainer(example.p, background);
    const Explanation exact = explainer.Explain(background[3]);
    ExplainSettings sampled;
    sampled.exactUpTo = 0;
    sampled.targetError = 0.002;
    const Explanation a = explainer.Explain(background[3], sampled), b = explainer.Explain(background[3], sampled);
    EXPECT_FALSE(a.exact);
    EXPECT_GT(a.samples, 0);
    for (std::size_t i = 0; i < exact.contributions.size(); ++i) {
        EXPECT_LE(a.standardErrors[i], 0.002);
        EXPECT_NEAR(a.contributions[i], exact.contributions[i], 5 * a.standardErrors[i] + 1e-9) << i;
        EXPECT_EQ(a.contributions[i], b.contributions[i]);
    }
    EXPECT_NEAR(std::accumulate(a.contributions.begin(), a.contributions.end(), 0.0), a.value - a.backgroundValue, 1e-12);
}

// A flip found is a value that decides otherwise, and just short of it the
// decision is still the case's; a Descriptor List flips to an item.
TEST(Explain, AFlipIsWhereTheDecisionChanges) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        SCOPED_TRACE(name);
        Example example(name);
        CProject& p = example.p;
        const auto& background = example.scenarios;
        const CExplainer explainer(p, background);
        std::string refusal;
        const SmallNet net = BuildSmallNet(p, CNumberType::Double, refusal);
        int found = 0;
        for (std::size_t row = 0; row < background.size(); row += 3) {
            const std::vector<double>& x = background[row];
            const Explanation e = explainer.Explain(x);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const Explanation::Flip& f = e.flips[i];
                if (!f.found) continue;
                ++found;
                std::vector<double> z = x;
                z[i] = f.value;
                EXPECT_EQ(EmulateSmallNet(net, z.data()), f.decision) << row << " " << i;
                EXPECT_NE(f.decision, e.decision);
                const CVariable& v = *p.m_inputs.m_items[i];
                if (v.m_iType == kDescriptorList) {
                    EXPECT_EQ(f.value, std::floor(f.value));
                } else if (v.m_iType == kRangedDouble) {
                    EXPECT_GE(f.value, v.m_dMin);
                    EXPECT_LE(f.value, v.m_dMax);
                    z[i] = f.value - (f.value - x[i]) * 1e-9;  // a hair toward the case
                    EXPECT_EQ(EmulateSmallNet(net, z.data()), e.decision) << row << " " << i;
                }
            }
        }
        EXPECT_GT(found, 0);
    }
}

// Shuffling an input the network does not read costs nothing; shuffling one
// it decides by costs accuracy; the same seed gives the same figures.
TEST(Explain, ImportanceIsTheAccuracyLostByShuffling) {
    Example example("loan_decision.ksm");
    CProject& p = example.p;
    CReceptorMgr& m = *p.Model();
    std::vector<CConnection*> fromDebt;
    for (const auto& c : m.m_connections)
        if (c->m_pSender == m.Sensors()[1]) fromDebt.push_back(c.get());
    for (CConnection* c : fromDebt) m.DeleteConnection(c);
    p.UpdateNetwork();
    const std::vector<TestCase> cases = ScenarioCases(p);
    const Importance a = PermutationImportance(p, cases, 4, 7), b = PermutationImportance(p, cases, 4, 7);
    ASSERT_EQ(a.mean.size(), 3u);
    EXPECT_EQ(a.mean[1], 0.0);
    EXPECT_EQ(a.sd[1], 0.0);
    EXPECT_GT(std::max(a.mean[0], a.mean[2]), 0.0);
    EXPECT_EQ(a.mean, b.mean);
    EXPECT_EQ(a.sd, b.sd);
    EXPECT_EQ(a.accuracy, EvaluateCases(p, cases).accuracy);
}

// Pooled over folds, the importance is the mean and deviation of every
// fold's shuffles together.
TEST(Explain, ImportancePooledOverFoldsIsThatOfAllTheShuffles) {
    const std::vector<std::vector<double>> lost = {{0.1, 0.3, 0.2}, {0.0, 0.05, 0.4}, {0.5, 0.5, 0.2}};
    auto summary = [](const std::vector<double>& v) {
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        double squares = 0.0;
        for (double x : v) squares += (x - mean) * (x - mean);
        return std::pair(mean, std::sqrt(squares / static_cast<double>(v.size() - 1)));
    };
    std::vector<Importance> folds;
    std::vector<double> all;
    for (const auto& fold : lost) {
        Importance m;
        m.accuracy = 0.9;
        const auto [mean, sd] = summary(fold);
        m.mean = {mean, 0.0};
        m.sd = {sd, 0.0};
        folds.push_back(m);
        all.insert(all.end(), fold.begin(), fold.end());
    }
    const Importance pooled = PoolImportance(folds, 3);
    const auto [mean, sd] = summary(all);
    EXPECT_NEAR(pooled.mean[0], mean, 1e-12);
    EXPECT_NEAR(pooled.sd[0], sd, 1e-12);
    EXPECT_EQ(pooled.mean[1], 0.0);
    EXPECT_EQ(pooled.sd[1], 0.0);
    EXPECT_NEAR(pooled.accuracy, 0.9, 1e-12);
}

}  // namespace
}  // namespace ks
