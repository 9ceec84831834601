// The trainer, the runtime library on the exported file and the generated C
// compiled here must decide every case alike; the runtime's values must be
// the trainer's bit for bit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/byte_io.h"
#include "files/c_export.h"
#include "files/data_import.h"
#include "files/test_data.h"
#include "files/project_file.h"
#include "ksr_runtime.h"
#include "model/project.h"
#include "model/random.h"
#include "support/generated_c.h"
#include "support/network_fixture.h"
#include "support/temp_dir.h"
#include "training/evaluation_report.h"
#include "training/training_cycle.h"

namespace ks {
namespace {

// Owns one runtime model handle and frees it when the scope ends, so a failing ASSERT that returns
// early still releases what was loaded; a single Loaded may be handed to several loads in turn.
struct Loaded {
    ksr_model* model = nullptr;
    ~Loaded() { ksr_free(model); }
};

// Input vectors: every scenario's applied values, then random points.
std::vector<std::vector<double>> Cases(CProject& p, int randomCases) { return test::InputRows(p, randomCases, 1.2, 0.1); }

// Sets each value of the row on the project's inputs in their list order, lets the trainer
// evaluate and pick its winner, then copies every action's output in Actions() order. Returns the
// winner's output ID, or 0 when there is no winner or the winner has no output, the same
// convention the runtime and generated C are held to.
int CoreDecision(CProject& p, const std::vector<double>& row, std::vector<double>& actionValues) {
    for (std::size_t i = 0; i < row.size(); ++i) p.m_inputs.m_items[i]->SetValue(row[i]);
    p.Model()->Evaluate();
    const CReceptor* w = p.Model()->SelectWinner();
    actionValues.clear();
    for (const CReceptor* a : p.Model()->Actions()) actionValues.push_back(a->m_dOutput);
    return w && w->m_pOutput ? w->m_pOutput->m_ID : 0;
}

// Compiles the generated C with a small driver and decides every row with it.
std::vector<int> CompiledDecisions(const CProject& p, const std::vector<std::vector<double>>& rows) {
    // The driver reads AGREE_NET_INPUTS doubles per decision and prints one decision per line; it
    // returns at the first failed scanf, so a partial trailing row yields no decision. The
    // generated code is linked with -lm.
    return test::CompiledDecisions(GenerateCSource(p, "agree"),
                                   "#include <stdio.h>\n#include \"agree_net.h\"\n"
                                   "int main(void) { double in[AGREE_NET_INPUTS + 1]; int i;\n"
                                   "  for (;;) { for (i = 0; i < AGREE_NET_INPUTS; ++i) if (scanf(\"%lf\", &in[i]) != 1) return 0;\n"
                                   "    printf(\"%d\\n\", agree_net_decide(in)); } }\n",
                                   rows, "-lm");
}

// Loads the exported file once and reuses the model for every row. For each row the trainer
// decides first, filling values, then the same inputs go to the runtime by input ID. Finally all
// rows go through the compiled C together.
void ExpectAgreement(CProject& p, int randomCases) {
    const auto bytes = RuntimeBytes(p);
    Loaded rt;
    ASSERT_EQ(ksr_load_memory(bytes.data(), bytes.size(), &rt.model, nullptr), KSR_OK);
    const auto rows = Cases(p, randomCases);
    std::vector<int> expected;
    std::vector<double> values;
    for (const auto& row : rows) {
        expected.push_back(CoreDecision(p, row, values));
        for (std::size_t i = 0; i < row.size(); ++i)
            ASSERT_EQ(ksr_set_input(rt.model, p.m_inputs.m_items[i]->m_ID, row[i]), KSR_OK);
        EXPECT_EQ(ksr_decide(rt.model), expected.back());
        ASSERT_EQ(ksr_action_count(rt.model), static_cast<int>(values.size()));
        for (std::size_t a = 0; a < values.size(); ++a) {
            const double got = ksr_action_value(rt.model, static_cast<int>(a));
            // Bytes are compared instead of using ==, which would let +0.0 match -0.0 and would
            // fail on any NaN even when the bits are identical.
            EXPECT_EQ(std::memcmp(&got, &values[a], sizeof got), 0) << "action " << a;
        }
    }
    EXPECT_EQ(CompiledDecisions(p, rows), expected);
}

TEST(Agreement, TrainedExampleProjects) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        SCOPED_TRACE(name);
        CProject p;
        ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, p).ok);
        // Seeds the shared generator just before the rows are built, so any random draws made
        // there repeat from run to run.
        SeedRandom(5);
        ExpectAgreement(p, 200);
    }
}

// Cases of a test file the network never trained on, as eval --data reads
// them: its decisions are the runtime's and the generated C's.
TEST(Agreement, CasesOfAHeldOutDataFile) {
    // The test file lists its columns in another order and adds a note column that the network
    // never saw. The rows are later set on p.m_inputs by position, so the reader must return them
    // in the project's input order.
    std::string train = "size,colour,weight,decision\n", test = "weight,note,colour,size,decision\n";
    const char* colours[] = {"red", "green", "blue"};
    for (int i = 0; i < 160; ++i) {
        // Example: i = 5 gives size 185 % 100 / 10 = 8.5 and weight 265 % 70 / 7 ≈ 7.857. The sum
        // is over 10, and colours[35 % 3] is blue, so the decision is sell. i = 3 gives 1.1 +
        // 2.714, which is drop.
        const double size = (i * 37) % 100 / 10.0, weight = (i * 53) % 70 / 7.0;
        const char* colour = colours[(i * 7) % 3];
        const char* decision = size + weight > 10 ? (colour[0] == 'r' ? "keep" : "sell") : "drop";
        char row[160];
        // Rows 0 to 119 train the network and rows 120 to 159 form the test file, hence the 40
        // cases asserted below.
        if (i < 120)
            std::snprintf(row, sizeof row, "%.1f,%s,%.3f,%s\n", size, colour, weight, decision);
        else
            std::snprintf(row, sizeof row, "%.3f,n%d,%s,%.1f,%s\n", weight, i, colour, size, decision);
        (i < 120 ? train : test) += row;
    }
    CDataImport import;
    CProject p;
    SeedRandom(3);
    p.NewImportedProject("held", [&](CProject& q) { import.ImportBytes(q, {train.begin(), train.end()}); });
    ASSERT_TRUE(import.m_report.ok) << import.m_report.error;
    p.EnsureProcessors();
    p.UpdateNetwork();
    p.m_trainingMethod = TrainingMethod::Rprop;
    ASSERT_EQ(StartStopTraining(p), 1);
    // Runs at most 300 Rprop cycles. The loop ends early once TrainingCycle returns 0.
    for (int i = 0; i < 300 && TrainingCycle(p) != 0; ++i) {
    }
    StopTraining(p);

    const TestData data = ReadTestBytes({test.begin(), test.end()}, "test.csv", p);
    ASSERT_EQ(data.error, "");
    ASSERT_EQ(data.cases.size(), 40u);
    // r.decisions holds an index into m_outputs per case, and a negative index means no decision.
    // It is mapped below to the output's ID, or to 0, the value the runtime returns for no
    // decision.
    const EvaluationReport r = EvaluateCases(p, data.cases);
    // More than 20 of the 40 cases must be right, so agreement is not checked on a network that
    // decides at random.
    EXPECT_GT(r.correct, 20) << "the network should have learned something";
    const auto bytes = RuntimeBytes(p);
    Loaded rt;
    ASSERT_EQ(ksr_load_memory(bytes.data(), bytes.size(), &rt.model, nullptr), KSR_OK);
    std::vector<std::vector<double>> rows;
    std::vector<int> expected;
    for (std::size_t c = 0; c < data.cases.size(); ++c) {
        rows.push_back(data.cases[c].values);
        const std::int32_t d = r.decisions[c];
        expected.push_back(d >= 0 ? p.m_outputs.m_items[static_cast<std::size_t>(d)]->m_ID : 0);
        for (std::size_t i = 0; i < rows.back().size(); ++i)
            ASSERT_EQ(ksr_set_input(rt.model, p.m_inputs.m_items[i]->m_ID, rows.back()[i]), KSR_OK);
        EXPECT_EQ(ksr_decide(rt.model), expected.back()) << data.cases[c].name;
    }
    EXPECT_EQ(CompiledDecisions(p, rows), expected);
}

// Adds every kind of input on top of the built project: a four-item list, a one-item list, a
// Boolean, and a range from 5 to 5 with no span. It also gives bias receptors to processors and
// actions and makes one processor linear.
TEST(Agreement, AllInputTypesBiasesAndRaggedWiring) {
    CProject p;
    test::BuildProject(p, 3, 4, 23);
    VARIABLE_RECORD list;
    list.type = kDescriptorList;
    CVariable* d = test::AddAssembledInput(p, list, "list");
    for (int i = 0; i < 4; ++i) d->AddItem("x", i, i, false, 0);
    VARIABLE_RECORD one;
    one.type = kDescriptorList;
    test::AddAssembledInput(p, one, "one")->AddItem("only", 0, 0, false, 0);
    test::AddAssembledInput(p, test::RangedRecord(0, 1, 0, kBoolean), "flag");
    test::AddAssembledInput(p, test::RangedRecord(5, 5, 5, kRangedInteger), "flat");
    CReceptorMgr& m = *p.Model();
    AddBiasToKind(m, kProcessor);
    AddBiasToKind(m, kAction);
    m.RandomizeAllWeights();
    // Deletes connections at a stride of seven over the shrinking list, so receptors end up with
    // uneven numbers of links.
    for (std::size_t i = 0; i < m.m_connections.size(); i += 7) m.DeleteConnection(m.m_connections[i].get());
    m.Processors().back()->m_iActivation = kLinear;
    for (int i = 0; i < 8; ++i) {
        for (const auto& v : p.m_inputs.m_items) v->SetValue(NextRandom() % 5);
        // Eight scenarios cycle over the first four actions, each taking the inputs' current
        // random values.
        p.Scenarios()->CreateScenario(m.Actions()[static_cast<std::size_t>(i % 4)]);
    }
    ExpectAgreement(p, 300);
}

// Every proper prefix of a valid file must fail, from zero bytes up to one byte short. Each
// failure must leave the model null, report an offset no further than the cut, and carry a known
// message. The offset starts at 99999, so an offset that is never written fails the bound for
// every cut.
TEST(Runtime, RefusesDamagedDataAtEveryLength) {
    CProject p;
    ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/fruit_sorting.ksm", p).ok);
    const auto bytes = RuntimeBytes(p);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Loaded rt;
        std::size_t offset = 99999;
        const ksr_status st = ksr_load_memory(bytes.data(), cut, &rt.model, &offset);
        ASSERT_NE(st, KSR_OK) << cut;
        EXPECT_EQ(rt.model, nullptr);
        EXPECT_LE(offset, cut);
        EXPECT_STRNE(ksr_status_message(st), "unknown status");
    }
    auto extra = bytes;
    extra.push_back(0);
    Loaded rt;
    EXPECT_EQ(ksr_load_memory(extra.data(), extra.size(), &rt.model, nullptr), KSR_ERR_FORMAT);
    auto absurd = bytes;
    const std::int32_t huge = 0x7FFFFFFF;
    // Byte 16 is set to the largest int32 value, a count no file can back, so the count check
    // rejects it.
    std::memcpy(&absurd[16], &huge, 4);  // receptors
    EXPECT_EQ(ksr_load_memory(absurd.data(), absurd.size(), &rt.model, nullptr), KSR_ERR_COUNT);
    auto dangling = bytes;
    // The header takes 24 bytes and each receptor 28, so with 10 receptors the first connection
    // would start at byte 304. The int32 four bytes into it is replaced by an ID no receptor has,
    // and the reported offset must be that connection's start.
    const std::size_t firstConnection = 24 + 28 * p.Model()->m_receptors.size();
    const std::int32_t nobody = 1234567;
    std::memcpy(&dangling[firstConnection + 4], &nobody, 4);
    std::size_t at = 0;
    EXPECT_EQ(ksr_load_memory(dangling.data(), dangling.size(), &rt.model, &at), KSR_ERR_FORMAT);
    EXPECT_EQ(at, firstConnection);
    // A file that says it is past the limit (here a 2 GiB sparse one) is refused before it is read.
    test::TempDir dir;
    const std::string huge_file = dir.Write("huge.ksr", "");
    // 2 << 30 is 2147483648 bytes, one more than an int32 holds. The file is sparse, so the
    // refusal must come from its size alone.
    std::filesystem::resize_file(huge_file, std::uintmax_t{2} << 30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ksr_load_file(huge_file.c_str(), &rt.model, nullptr), KSR_ERR_FORMAT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The example has three inputs, the first with ID 101. An index past the last input, or a null
// model, gives 0. A null buffer with a nonzero size is an argument error that leaves the
// out-pointer null, and a missing file is an I/O error.
TEST(Runtime, InputsOutputsAndArguments) {
    CProject p;
    ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/fruit_sorting.ksm", p).ok);
    const auto bytes = RuntimeBytes(p);
    Loaded rt;
    ASSERT_EQ(ksr_load_memory(bytes.data(), bytes.size(), &rt.model, nullptr), KSR_OK);
    ASSERT_EQ(ksr_input_count(rt.model), 3);
    EXPECT_EQ(ksr_input_id(rt.model, 0), 101);
    EXPECT_EQ(ksr_input_id(rt.model, 3), 0);
    double v = 0;
    EXPECT_EQ(ksr_get_input(rt.model, 102, &v), KSR_OK);
    EXPECT_EQ(v, p.m_inputs.m_items[1]->m_dValue);
    EXPECT_EQ(ksr_set_input(rt.model, 999, 1.0), KSR_ERR_UNKNOWN_INPUT);
    EXPECT_EQ(ksr_output_count(rt.model), 5);
    EXPECT_EQ(ksr_output_id(rt.model, 4), p.m_outputs.m_items[4]->m_ID);
    EXPECT_EQ(ksr_decide(nullptr), 0);
    ksr_model* none = nullptr;
    EXPECT_EQ(ksr_load_memory(nullptr, 5, &none, nullptr), KSR_ERR_ARGUMENT);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ksr_load_file("/nonexistent/model.ksr", &none, nullptr), KSR_ERR_IO);
}

}  // namespace
}  // namespace ks
