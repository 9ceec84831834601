// The ONNX export, run by its real consumers: the model passes the ONNX
// checker (python3-onnx) and ONNX Runtime (onnxruntime-node) decides every
// scenario and random inputs as the emulation the export is checked by: the
// trainer (double) or the float C export (float, the same bits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "files/c_export_small.h"
#include "files/onnx_export.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/random.h"
#include "model/text.h"
#include "support/generated_c.h"
#include "support/network_fixture.h"
#include "support/temp_dir.h"

namespace ks {
namespace {

std::string Number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    return Format("%.17g", x);
}

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        if (pclose(pipe) != 0) out = "FAILED: " + out;
    }
    return out;
}

// Exports the project, checks the model and compares ONNX Runtime's decision
// and values for every row with the trainer's (the double emulation, which
// is the trainer bit for bit).
void ExpectOnnxRuntimeDecidesAsTheTrainer(CProject& p, int randomRows, CNumberType type = CNumberType::Double) {
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, type, refusal);
    ASSERT_EQ(refusal, "");
    const std::string model = BuildOnnxModel(p, net, "test", refusal);
    ASSERT_EQ(refusal, "");
    test::TempDir dir;
    const std::string path = dir.Write("net.onnx", model);
    EXPECT_EQ(Run("/usr/bin/python3 -c 'import onnx, sys; onnx.checker.check_model(onnx.load(sys.argv[1]), full_check=True)' " +
                  path + " 2>&1"),
              "");
    SeedRandom(3);
    const auto rows = test::InputRows(p, randomRows, 1.4, 0.2);
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) text += (k ? "," : "") + Number(row[k]);
        text += "\n";
    }
    const std::string out = Run(std::string("node ") + KESTRINE_ORT_SCRIPT + " " + KESTRINE_ORT_DIR + " " + path + " " +
                                dir.Write("rows.txt", text) + (type == CNumberType::Float ? " float" : " double") + " 2>&1");
    std::istringstream lines(out);
    std::string line;
    std::size_t row = 0, differentValues = 0;
    std::vector<double> expected;
    std::set<std::int32_t> decisions;
    for (; std::getline(lines, line) && row < rows.size(); ++row) {
        const std::int32_t decision = EmulateSmallNet(net, rows[row].data(), &expected);
        std::vector<double> got;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) got.push_back(std::strtod(field.c_str(), nullptr));
        ASSERT_EQ(got.size(), p.m_outputs.m_items.size() + 1) << line;
        ASSERT_EQ(static_cast<std::int32_t>(got[0]), decision) << "row " << row;
        decisions.insert(decision);
        // The values in the outputs' order; the emulation gives them in the actions' order.
        for (std::size_t o = 0; o < p.m_outputs.m_items.size(); ++o) {
            double want = 0.0;
            for (std::size_t a = 0; a < net.actions.size(); ++a)
                if (net.hasOutput[static_cast<std::size_t>(net.actions[a])] &&
                    net.outputId[static_cast<std::size_t>(net.actions[a])] == p.m_outputs.m_items[o]->m_ID)
                    want = expected[a];
            if (type == CNumberType::Float)  // float operations only, no exp: the same bits
                EXPECT_EQ(static_cast<float>(got[o + 1]), static_cast<float>(want)) << "row " << row << " output " << o;
            else
                EXPECT_NEAR(got[o + 1], want, 1e-15 + 1e-13 * std::fabs(want)) << "row " << row << " output " << o;
            differentValues += got[o + 1] != want;
        }
    }
    EXPECT_EQ(row, rows.size()) << out.substr(0, 2000);
    EXPECT_GE(decisions.size(), 2u) << "rows that all decide alike prove little";
    ::testing::Test::RecordProperty("values_not_bit_identical", static_cast<int>(differentValues));
    std::printf("ONNX Runtime: %zu of %zu rows with a value not its emulation's bit for bit\n", differentValues, rows.size());
}

TEST(OnnxExport, OnnxRuntimeDecidesAsTheTrainer) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        SCOPED_TRACE(name);
        CProject p;
        ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, p).ok);
        ExpectOnnxRuntimeDecidesAsTheTrainer(p, 2000);
        ExpectOnnxRuntimeDecidesAsTheTrainer(p, 2000, CNumberType::Float);
    }
    // Every activation, a Boolean input, bias receptors on the actions, weights that spread the decisions.
    CProject mixed;
    test::BuildThreeClassProject(mixed);
    mixed.m_inputs.m_items[0]->m_iType = kBoolean;
    AddBiasToKind(*mixed.Model(), kAction);
    SeedRandom(7);
    test::ScatterWeights(mixed);
    test::CycleActivations(mixed, {KSR_STEP, KSR_BAND, KSR_NEGATIVE_STEP, KSR_BIT, KSR_LOGISTIC, KSR_LINEAR, KSR_STEP2});
    mixed.UpdateNetwork();
    SCOPED_TRACE("every activation");
    ExpectOnnxRuntimeDecidesAsTheTrainer(mixed, 3000);
    ExpectOnnxRuntimeDecidesAsTheTrainer(mixed, 3000, CNumberType::Float);
}

TEST(OnnxExport, ANetworkThatDecidesNothingIsRefused) {
    CProject p;
    test::BuildProject(p, 2, 2, 3);
    for (CReceptor* a : p.Model()->Actions()) a->m_pOutput = nullptr;
    p.UpdateNetwork();
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, CNumberType::Double, refusal);
    EXPECT_EQ(BuildOnnxModel(p, net, "test", refusal), "");
    EXPECT_NE(refusal.find("decides nothing"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace ks
