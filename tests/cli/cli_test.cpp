/*
 * Runs the command-line program through the Cli fixture's Exec, which gives back a CliRun with the
 * exit code, standard output and standard error, and checks the texts, exit codes and files each
 * command leaves in the fixture's temporary folder `dir`. The tests expect 0 on success, 1 when a
 * file or its data cannot be used, 2 for bad arguments, 3 when training stops before every
 * scenario is learned, and 4 when a signal ends training. Many tests run a command twice with the
 * same seed and compare bytes or output, so every command must be deterministic. ThreeClassData
 * builds one generated data set that several tests share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "model/text.h"
#include "support/temp_dir.h"

namespace {

using ks::test::Cli;
using ks::test::CliRun;
using ks::test::ReadAll;
using ks::test::TempDir;
using ks::Format;

// Two projects made with no seed must be byte-identical, so `new` may not draw on the clock or
// other changing state; an explicit seed must change the file.
TEST_F(Cli, NewIsReproducibleAndUsesStoredDefaults) {
    ASSERT_EQ(Exec("new -o " + dir.File("a.ksm")).code, 0);
    ASSERT_EQ(Exec("new -o " + dir.File("b.ksm")).code, 0);
    ASSERT_EQ(Exec("new -o " + dir.File("c.ksm") + " --seed 9").code, 0);
    EXPECT_EQ(ReadAll(dir.File("a.ksm")), ReadAll(dir.File("b.ksm")));
    EXPECT_NE(ReadAll(dir.File("a.ksm")), ReadAll(dir.File("c.ksm")));  // another processor ID

    // The test relies on the program reading its settings from the config folder under the
    // temporary directory, so a settings file written there becomes the defaults of the next
    // `new`.
    std::filesystem::create_directories(dir.File("config/Halvek Systems"));
    dir.Write("config/Halvek Systems/Kestrine.conf", "[Program%20Settings]\nLearnRate=300\nResetMax=77\n");
    ASSERT_EQ(Exec("new -o " + dir.File("d.ksm")).code, 0);
    const CliRun info = Exec("info --json " + dir.File("d.ksm"));
    // LearnRate=300 comes back as 0.3 held in a 32-bit float: the float nearest 0.3, printed as a
    // double, is 0.30000001192092896.
    EXPECT_NE(info.out.find("\"learn_rate\": 0.30000001192092896"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"reset_limit\": 77"), std::string::npos);
    EXPECT_NE(info.out.find("\"processors\": 1,"), std::string::npos);
}

TEST_F(Cli, ImportTrainEvalExport) {
    const std::string project = dir.File("fruit.ksm");
    const CliRun imported = Exec("import " + Example("fruit_sorting.csv") + " --names -o " + project);
    ASSERT_EQ(imported.code, 0) << imported.err;
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " --names -o " + dir.File("again.ksm")).code, 0);
    // Both imports get the same CSV and options, so they must give the same seed and therefore the
    // same bytes.
    EXPECT_EQ(ReadAll(project), ReadAll(dir.File("again.ksm")));  // same data and seed, same bytes

    const CliRun info = Exec("info " + project);
    EXPECT_NE(info.out.find("inputs: 3\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("scenarios: 12\n"), std::string::npos);
    EXPECT_NE(info.out.find("processors 6"), std::string::npos);

    // A cycle limit reached before everything is learned: exit code 3.
    const CliRun limited = Exec("train " + project + " --seed 2 --max-cycles 3 -o " + dir.File("short.ksm"));
    // With only 3 cycles allowed, training stops early, reports the count in its summary line and
    // exits with 3 rather than 0.
    EXPECT_EQ(limited.code, 3) << limited.err;
    EXPECT_NE(limited.out.find("cycles=3 learned="), std::string::npos) << limited.out;

    const CliRun trained = Exec("train " + project + " --seed 2 --max-cycles 30000 -q -o " + dir.File("t1.ksm"));
    ASSERT_EQ(trained.code, 0) << trained.err;
    EXPECT_NE(trained.out.find("learned=12 scenarios=12 elapsed="), std::string::npos) << trained.out;
    ASSERT_EQ(Exec("train " + project + " --seed 2 --max-cycles 30000 -q -o " + dir.File("t2.ksm")).code, 0);
    EXPECT_EQ(ReadAll(dir.File("t1.ksm")), ReadAll(dir.File("t2.ksm")));  // a fixed seed is bit for bit

    const CliRun eval = Exec("eval -v " + dir.File("t1.ksm"));
    EXPECT_EQ(eval.code, 0);
    // With -v, eval prints a tab-separated line for each scenario ahead of the totals.
    EXPECT_NE(eval.out.find("sample 1\tapple\tapple\t1.000\n"), std::string::npos) << eval.out;
    EXPECT_NE(eval.out.find("learned=12 scenarios=12\n"), std::string::npos);

    std::filesystem::create_directories(dir.File("out"));
    // The export writes inputsoutputs.h into the .ksr's folder. The size check below is a 24-byte
    // header plus fixed-size records: 24 + 392 + 1536 + 20 + 492 + 32 = 2496 bytes for these
    // counts.
    const CliRun exported = Exec("export " + dir.File("t1.ksm") + " -o " + dir.File("out/fruit.ksr"));
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.out.find("Your runtime AI System \"t1.ksm\" is ready."), std::string::npos);
    EXPECT_NE(ReadAll(dir.File("out/inputsoutputs.h")).find("#define OUTPUT_apple "), std::string::npos);
    // 14 receptors, 48 connections, 5 outputs, 3 variables, 4 descriptor items.
    EXPECT_EQ(ReadAll(dir.File("out/fruit.ksr")).size(), 24u + 28 * 14 + 32 * 48 + 4 * 5 + 164 * 3 + 8 * 4);
}

// The loan data is used because, within 3000 cycles, rprop learns all 30 scenarios while the
// winner rule stops short with exit 3.
TEST_F(Cli, ResilientBackpropLearnsWhatWinnerLearningDoesNot) {
    const std::string project = dir.File("loan.ksm");
    ASSERT_EQ(Exec("import " + Example("loan_decision.csv") + " --bias -o " + project).code, 0);
    const CliRun info = Exec("info --json " + project);
    EXPECT_NE(info.out.find("\"biases\": 7"), std::string::npos) << info.out;  // 4 processors, 3 actions
    const CliRun winner =
        Exec("train " + project + " --method winner --seed 1 --max-cycles 3000 -q -o " + dir.File("w.ksm"));
    EXPECT_EQ(winner.code, 3);
    const CliRun rprop = Exec("train " + project + " --method rprop --max-cycles 3000 -q -o " + dir.File("r.ksm"));
    EXPECT_EQ(rprop.code, 0) << rprop.err;
    EXPECT_NE(rprop.out.find("learned=30 scenarios=30"), std::string::npos) << rprop.out;
    // An unknown method name is a usage error, exit 2.
    EXPECT_EQ(Exec("train " + project + " --method other").code, 2);
    // Built as the import recommends and no method ever chosen: trained as it
    // recommends (rprop; no weight decay for 30 cases).
    const CliRun as = Exec("train " + project + " --max-cycles 3000 -q -o " + dir.File("a.ksm"));
    EXPECT_EQ(as.code, 0) << as.err;
    // The run with no --method is compared byte for byte with the explicit rprop run, which also
    // had no --seed, so the two must match exactly.
    EXPECT_EQ(ReadAll(dir.File("a.ksm")), ReadAll(dir.File("r.ksm")));
}

// Missing and corrupt files give exit 1, and usage errors give exit 2.
TEST_F(Cli, ErrorsAndExitCodes) {
    const CliRun missing = Exec("info " + dir.File("none.ksm"));
    EXPECT_EQ(missing.code, 1);
    // The message names the file once.
    EXPECT_EQ(missing.err.rfind("kestrine-cli: cannot open " + dir.File("none.ksm") + ": ", 0), 0u) << missing.err;

    dir.Write("bad.ksm", std::string(50, '\x07'));
    const CliRun bad = Exec("train " + dir.File("bad.ksm"));
    EXPECT_EQ(bad.code, 1);
    // A damaged project is refused with the byte offset where reading failed.
    EXPECT_NE(bad.err.find("at byte"), std::string::npos) << bad.err;
    EXPECT_EQ(ReadAll(dir.File("bad.ksm")), std::string(50, '\x07'));  // nothing overwritten

    EXPECT_EQ(Exec("").code, 2);
    EXPECT_EQ(Exec("train").code, 2);
    // A negative cycle limit gives 2 even though x.ksm does not exist, so arguments are checked
    // before any file is opened.
    EXPECT_EQ(Exec("train x.ksm --max-cycles -4").code, 2);
    EXPECT_EQ(Exec("import " + dir.File("nothing.csv") + " -o " + dir.File("x.ksm")).code, 1);

    ASSERT_EQ(Exec("new -o " + dir.File("empty.ksm")).code, 0);
    const CliRun noScenarios = Exec("train " + dir.File("empty.ksm"));
    // A fresh project has no scenarios, so training refuses it with exit 1 instead of running.
    EXPECT_EQ(noScenarios.code, 1);
    EXPECT_NE(noScenarios.err.find("no scenarios"), std::string::npos);
    // Exporting into a folder that does not exist fails with 1; the export does not create the
    // path.
    EXPECT_EQ(Exec("export " + dir.File("empty.ksm") + " -o " + dir.File("no/such/folder/x.ksr")).code, 1);
}

// Ninety cases of three classes a small network can learn, with some noise.
std::string ThreeClassData() {
    // The kind follows only width and height. For example, i=1 gives w=37, h=11; 48 is not below
    // 30 and 37 > 21, so "wide". i=0 gives w=0, h=0, so "small". The shade index (i*5)%2 just
    // alternates with i, so shade has nothing to do with the kind.
    std::string text = "width,height,shade,kind\n";
    const char* shades[] = {"light", "dark"};
    for (int i = 0; i < 90; ++i) {
        const int w = (i * 37) % 50, h = (i * 11) % 40;
        const char* kind = w + h < 30 ? "small" : w > h + 10 ? "wide" : "tall";
        text += std::to_string(w) + "," + std::to_string(h) + "," + shades[(i * 5) % 2] + "," + kind + "\n";
    }
    return text;
}

// A fixed fraction and seed must give the same split and the same trained bytes, with both parts'
// figures and curve reported.
TEST_F(Cli, HoldOutTrainingRepeatsAndReportsBothParts) {
    dir.Write("shapes.csv", ThreeClassData());
    const std::string project = dir.File("shapes.ksm");
    ASSERT_EQ(Exec("import -q " + dir.File("shapes.csv") + " -o " + project).code, 0);
    const std::string args = " --holdout 0.2 --seed 4 --method rprop --patience 40 --max-cycles 2000 --json -q";
    const CliRun a = Exec("train " + project + args + " --curve " + dir.File("a.csv") + " -o " + dir.File("a.ksm"));
    const CliRun b = Exec("train " + project + args + " --curve " + dir.File("b.csv") + " -o " + dir.File("b.ksm"));
    ASSERT_TRUE(a.code == 0 || a.code == 3) << a.err;
    EXPECT_EQ(ReadAll(dir.File("a.ksm")), ReadAll(dir.File("b.ksm")));  // the split and the run repeat exactly
    // Of the 90 rows, the 0.2 hold-out leaves 71 for training and 19 held out.
    EXPECT_NE(a.out.find("\"training\": {\"cases\": 71, "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\"held_out\": {\"cases\": 19, "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\"saved\": true"), std::string::npos);
    // No figure in the JSON may come out as nan, for example from an empty part.
    EXPECT_EQ(a.out.find("nan"), std::string::npos);
    // One curve row per cycle and one for the start, with the held-out columns.
    const std::string curve = ReadAll(dir.File("a.csv"));
    EXPECT_EQ(curve.rfind("cycle,seconds,learned_percent,training_error,held_out_accuracy,held_out_error\n0,", 0), 0u);
    // The offset 10 skips `"cycles": `, and stoi reads the digits that follow.
    const auto cycles = a.out.substr(a.out.find("\"cycles\": ") + 10);
    // The curve has a heading, a row for cycle 0 and one row per cycle, so its line count is
    // cycles + 2.
    EXPECT_EQ(std::count(curve.begin(), curve.end(), '\n'), std::stoi(cycles) + 2) << a.out;

    // The same run without --json and --curve must save the same bytes as the first run, so those
    // options only change what is printed and not the training.
    const CliRun text = Exec("train " + project + " --holdout 0.2 --seed 4 --method rprop --patience 40 -q -o " +
                             dir.File("c.ksm"));
    EXPECT_NE(text.out.find("\nheld-out: correct="), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nstopped: "), std::string::npos) << text.out;
    EXPECT_EQ(ReadAll(dir.File("a.ksm")), ReadAll(dir.File("c.ksm")));

    // Fractions that are not one: refused before anything is written.
    for (const char* f : {"0", "1", "-0.2", "1.5", "nan", "0.001"}) {
        const CliRun bad = Exec("train " + project + " --holdout " + f + " -o " + dir.File("bad.ksm"));
        // Either a usage error or a data error is accepted, but the message must mention the
        // hold-out and no project may be written.
        EXPECT_TRUE(bad.code == 1 || bad.code == 2) << f;
        EXPECT_NE(bad.err.find("hold"), std::string::npos) << f << ": " << bad.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("bad.ksm"))) << f;
    }
}

// Training without a limit is ended by each of three signals in turn; each must end it with exit 4
// and save the best state so far.
TEST_F(Cli, ASignalEndsTrainingAndTheBestStateIsSaved) {
    // A project the winner rule takes long to learn, trained without a limit.
    std::string text = "a,b,c,kind\n";
    for (int i = 0; i < 400; ++i)
        text += std::to_string((i * 37) % 101) + "," + std::to_string((i * 53) % 97) + "," + std::to_string(i % 7) +
                "," + ((i * 7919) % 3 == 0 ? "x" : (i * 31) % 5 < 2 ? "y" : "z") + "\n";
    dir.Write("hard.csv", text);
    const std::string project = dir.File("hard.ksm"), trained = dir.File("trained.ksm");
    ASSERT_EQ(Exec("import -q " + dir.File("hard.csv") + " -o " + project).code, 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {  // a closed terminal too
        // The previous round's saved project is removed, so the eval below proves this signal's
        // run saved its own.
        std::filesystem::remove(trained);
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's output is redirected to files, since this run bypasses Exec and its
            // output must be read after the child ends.
            freopen(dir.File("out.txt").c_str(), "w", stdout);
            freopen(dir.File("err.txt").c_str(), "w", stderr);
            // --patience 0: the run goes on until the signal (by default it would end on a plateau).
            execl(KESTRINE_CLI, KESTRINE_CLI, "train", project.c_str(), "--seed", "1", "--patience", "0", "-o",
                  trained.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits long enough for training to be under way before the signal; the test needs a
        // normal exit with status 4, not a death by the signal.
        usleep(700 * 1000);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of ending training";
        EXPECT_EQ(WEXITSTATUS(status), 4) << ReadAll(dir.File("err.txt"));
        const std::string out = ReadAll(dir.File("out.txt"));
        EXPECT_NE(out.find("\nstopped: interrupted; kept the best state, cycle "), std::string::npos) << out;
        const CliRun eval = Exec("eval " + trained);
        EXPECT_EQ(eval.code, 0) << "the trained project was saved";
    }
}

// Cross-validation trains each fold as the import recommends unless told
// otherwise; the import says what it recommends, naming a rare decision; and
// a run that cannot learn every scenario ends by itself.
TEST_F(Cli, RecommendedTrainingAndRunsThatEndByThemselves) {
    // Cross-validation with no options must give exactly what the explicit rprop, bias and
    // weight-decay 1 options give, and something different from winner with no bias or decay.
    dir.Write("shapes.csv", ThreeClassData());
    const std::string folds = "crossval " + dir.File("shapes.csv") + " --folds 3 --seed 2 -q";
    const CliRun recommended = Exec(folds), told = Exec(folds + " --method rprop --bias --weight-decay 1");
    ASSERT_EQ(recommended.code, 0) << recommended.err;
    EXPECT_EQ(recommended.out, told.out);
    EXPECT_NE(recommended.out, Exec(folds + " --method winner --no-bias --weight-decay 0").out);
    EXPECT_NE(recommended.out.find("\nmean balanced accuracy="), std::string::npos) << recommended.out;

    const CliRun shapes = Exec("import " + dir.File("shapes.csv") + " -o " + dir.File("s.ksm"));
    EXPECT_NE(shapes.out.find("\nrecommended: bias receptors (--bias) and resilient back-propagation with weight "
                              "decay 1 (train --method rprop --weight-decay 1)\n"),
              std::string::npos)
        << shapes.out;
    std::string rare = "x,kind\n";
    // Only i=7 and i=27 give "odd", 2 of 40 rows, which is the 5.0% the import reports.
    for (int i = 0; i < 40; ++i) rare += std::to_string(i) + (i % 20 == 7 ? ",odd\n" : ",even\n");
    const CliRun r = Exec("import " + dir.Write("rare.csv", rare) + " -o " + dir.File("r.ksm"));
    EXPECT_NE(r.out.find("; \"odd\" decides only 5.0% of the cases, so weigh the decisions alike (--class-weights "
                         "balanced) and judge by balanced accuracy\n"),
              std::string::npos)
        << r.out;

    // A rare decision is weighed alike with the others unless told otherwise.
    const std::string rareFolds = "crossval " + dir.File("rare.csv") + " --folds 2 --seed 2 -q";
    // With no --class-weights, a rare decision is weighed as with "balanced", and "none" must
    // change the folds' output.
    EXPECT_EQ(Exec(rareFolds).out, Exec(rareFolds + " --class-weights balanced").out);
    EXPECT_NE(Exec(rareFolds).out, Exec(rareFolds + " --class-weights none").out);

    // The same input with two decisions: no method can learn both.
    const std::string torn = dir.Write("torn.csv", "x,kind\n1,a\n1,b\n2,a\n3,b\n");
    ASSERT_EQ(Exec("import -q --bias " + torn + " -o " + dir.File("t.ksm")).code, 0);
    for (const char* method : {"rprop", "winner"}) {
        const CliRun t = Exec("train -q " + dir.File("t.ksm") + " --method " + method + " -o " + dir.File("t2.ksm"));
        // Both methods give up on a plateau with exit 3 rather than running forever.
        EXPECT_EQ(t.code, 3) << method << t.err;
        EXPECT_NE(t.out.find("stopped: plateau"), std::string::npos) << method << t.out;
    }
    // Under weight decay the run settles where the penalty leaves it: no limit stopped it.
    const CliRun settled =
        Exec("train -q " + dir.File("t.ksm") + " --method rprop --weight-decay 1 -o " + dir.File("t3.ksm"));
    EXPECT_EQ(settled.code, 0) << settled.err;
    // The run ends by itself once 100 cycles pass with no more scenarios learned, so it stops at
    // cycle 101 with exit 0.
    EXPECT_NE(settled.out.find("stopped: settled under weight decay (100 cycles without more scenarios learned); kept the state it ended in, cycle 101"), std::string::npos) << settled.out;
}

// Importance over the folds leaves the folds' figures as they were and names
// every input; an input the decision follows matters more than a shade that
// has nothing to do with it.
TEST_F(Cli, CrossvalImportance) {
    dir.Write("shapes.csv", ThreeClassData());
    const std::string folds = "crossval " + dir.File("shapes.csv") + " --folds 3 --seed 2 -q --json";
    const CliRun plain = Exec(folds), with = Exec(folds + " --importance --repeats 3");
    ASSERT_EQ(with.code, 0) << with.err;
    // The importance list is added after the folds' figures in the same JSON object.
    const std::size_t at = with.out.find(", \"importance\": [");
    ASSERT_NE(at, std::string::npos) << with.out;
    // Cutting the list off and closing the brace must give back the plain run's output exactly, so
    // importance leaves the folds' figures unchanged.
    EXPECT_EQ(with.out.substr(0, at) + "}\n", plain.out);
    const std::string list = with.out.substr(at);
    for (const char* input : {"width", "height", "shade"})
        EXPECT_NE(list.find(Format("\"input\": \"%s\"", input)), std::string::npos) << list;
    // The list is sorted most important first, so shade, which is unrelated to the kind, must
    // appear after width.
    EXPECT_GT(list.find("\"shade\""), list.find("\"width\"")) << "most important first: " << list;
    const CliRun text = Exec("crossval " + dir.File("shapes.csv") + " --folds 3 --seed 2 -q --importance");
    // The JSON run asked for 3 repeats; this text run gives none, so the 5 shuffles reported are
    // the default.
    EXPECT_NE(text.out.find("mean and sd over 5 shuffles in each of 3 folds):\n"), std::string::npos) << text.out;
}

// tune cross-validates every pair of its grid on the same folds: each row is
// what crossval gives for that pair, the best is the row with the highest
// mean, the table repeats, and a grid that leaves nothing is refused.
TEST_F(Cli, TuneComparesNetworkSizesAndDecaysOnTheSameFolds) {
    const std::string data = dir.Write("shapes.csv", ThreeClassData());
    const std::string tune = "tune " + data + " --folds 3 --seed 2 --processors 2,5 --weight-decay 0,1 --json";
    const CliRun a = Exec(tune), b = Exec(tune);
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    // Two of the grid's four pairs are checked against separate crossval runs with the same folds
    // and seed.
    for (const auto& [processors, decay] : std::vector<std::pair<int, int>>{{2, 0}, {5, 1}}) {
        const CliRun cv = Exec(Format("crossval %s --folds 3 --seed 2 --processors %d --weight-decay %d --json",
                                      data.c_str(), processors, decay));
        ASSERT_EQ(cv.code, 0) << cv.err;
        const std::size_t at = cv.out.find("\"mean_accuracy\": ");
        ASSERT_NE(at, std::string::npos);
        // Takes the mean text from its key up to the next comma, so the comparison is of the
        // printed digits and not of a parsed number.
        const std::string mean = cv.out.substr(at, cv.out.find(',', at) - at);
        const std::size_t row = a.out.find(Format("{\"processors\": %d, \"weight_decay\": %d,", processors, decay));
        ASSERT_NE(row, std::string::npos) << a.out;
        EXPECT_EQ(a.out.substr(a.out.find("\"mean_accuracy\": ", row), mean.size()), mean) << processors;
    }
    const CliRun text = Exec("tune " + data + " --folds 3 --seed 2 --processors 2,5 --weight-decay 0,1 -q");
    ASSERT_EQ(text.code, 0) << text.err;
    double best = -1.0;
    std::istringstream rows(text.out);
    std::string line;
    std::getline(rows, line);  // the heading
    // The 2 processor counts times 2 decays make 4 rows after the heading; the highest mean among
    // them must be the one named as best.
    for (int i = 0; i < 4 && std::getline(rows, line); ++i) {
        int processors = 0;
        double decay = 0, mean = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &processors, &decay, &mean), 3) << line;
        best = std::max(best, mean);
    }
    EXPECT_NE(text.out.find("\nbest: --processors "), std::string::npos) << text.out;
    // The best row's mean is printed with four decimals, as formatted here.
    EXPECT_NE(text.out.find(Format("(mean accuracy %.4f,", best)), std::string::npos) << text.out;

    // Each of these grids is a usage error, exit 2, with nothing on standard output; weight decay
    // together with the winner method is refused as well.
    for (const char* bad : {" --processors 0", " --weight-decay -1", " --weight-decay nan", " --processors ,",
                            " --method winner --weight-decay 1"}) {
        const CliRun r = Exec("tune " + data + bad);
        EXPECT_EQ(r.code, 2) << bad << r.err;
        EXPECT_EQ(r.out, "") << bad;
    }
}

TEST_F(Cli, CrossValidationRepeatsAndRefusesWhatCannotBeSplit) {
    dir.Write("shapes.csv", ThreeClassData());
    const std::string args = "crossval " + dir.File("shapes.csv") + " --folds 5 --seed 2 --method rprop --max-cycles 300";
    const CliRun a = Exec(args), b = Exec(args);
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("fold 5: correct="), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\npooled over the folds:\ncases=90 "), std::string::npos) << a.out;
    // Standard error gets one progress line for each of the 5 folds.
    EXPECT_EQ(std::count(a.err.begin(), a.err.end(), '\n'), 5) << a.err;  // a line per fold
    const CliRun json = Exec(args + " --json");
    ASSERT_EQ(json.code, 0);
    EXPECT_NE(json.out.find("\"mean_accuracy\": "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"pooled\": {\"cases\": 90, "), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("nan"), std::string::npos);
    // Another seed must give other folds and so different output.
    EXPECT_EQ(Exec(args + " --seed 3").out == a.out, false);

    dir.Write("three.csv", "a,b,kind\n1,2,x\n2,3,y\n3,4,x\n");
    dir.Write("empty.csv", "");
    // Three rows cannot fill 4 folds and a single fold is no split, so both give usage errors; an
    // empty or missing file gives exit 1.
    for (const auto& [cmd, code] : std::vector<std::pair<std::string, int>>{
             {"crossval " + dir.File("three.csv") + " --folds 4", 2},
             {"crossval " + dir.File("three.csv") + " --folds 1", 2},
             {"crossval " + dir.File("empty.csv"), 1},
             {"crossval " + dir.File("none.csv"), 1}}) {
        const CliRun r = Exec(cmd);
        EXPECT_EQ(r.code, code) << cmd;
        EXPECT_NE(r.err.find("kestrine-cli: "), std::string::npos) << cmd;
        // A refused run prints nothing on standard output; only standard error names the problem.
        EXPECT_EQ(r.out, "") << cmd;
    }
}

// eval: the figures of the project's own scenarios, of a test file, and as JSON.
TEST_F(Cli, EvalOnScenariosAndOnATestFile) {
    const CliRun own = Exec("eval " + Example("loan_decision.ksm"));
    ASSERT_EQ(own.code, 0) << own.err;
    // 23 of 30 correct is an accuracy of 0.7667.
    EXPECT_NE(own.out.find("learned=23 scenarios=30\ncases=30 correct=23 accuracy=0.7667\n"), std::string::npos) << own.out;
    // F1 with precision 0.875 and recall 1 is 2·0.875/1.875 = 0.9333.
    EXPECT_NE(own.out.find("output \"Approve\": precision=0.8750 recall=1.0000 f1=0.9333\n"), std::string::npos);
    const CliRun file = Exec("eval " + Example("loan_decision.ksm") + " --data " + Example("loan_decision.csv") + " --json");
    ASSERT_EQ(file.code, 0) << file.err;
    EXPECT_EQ(file.out.rfind("{\"cases\": 30, \"correct\": 23, ", 0), 0u) << file.out;
    EXPECT_NE(file.out.find("\"confusion\": [[7, 0, 6, 0], [0, 7, 0, 0], [0, 1, 9, 0]]"), std::string::npos) << file.out;
    const std::string wrong = dir.Write("wrong.csv", "Income,Fruit\n1,apple\n");
    const CliRun bad = Exec("eval " + Example("loan_decision.ksm") + " --data " + wrong);
    EXPECT_EQ(bad.code, 1);
    // A test file whose columns do not match the project's inputs is refused, naming the file.
    EXPECT_NE(bad.err.find(wrong + ": there is no column"), std::string::npos) << bad.err;
    EXPECT_EQ(Exec("eval " + Example("loan_decision.ksm") + " --data " + dir.Write("e.csv", "")).code, 1);
}

// The import refuses what is not data (exit 1, nothing written, the file
// named), prints what it built, and sends warnings to standard error.
TEST_F(Cli, ImportSummaryMissingValuesAndRefusals) {
    // "Yes" and "yes" are counted together as one output, 2 cases, with a warning; the NA row
    // counts as one missing value.
    const std::string data = dir.Write("d.csv", "size,kind\n1,Yes\nNA,yes\n3,No\n");
    const CliRun kept = Exec("import " + data + " -o " + dir.File("k.ksm"));
    ASSERT_EQ(kept.code, 0) << kept.err;
    EXPECT_EQ(kept.out, "rows read: 3\ninput \"size\": numbers from 0 to 3; 1 missing\noutput \"Yes\": 2 cases\n"
                        "output \"No\": 1 cases\nrecommended: bias receptors (--bias) and resilient back-propagation "
                        "(train --method rprop)\n");
    EXPECT_NE(kept.err.find("warning: the decisions \"Yes\" and \"yes\" differ only in letter case"), std::string::npos);
    EXPECT_NE(kept.err.find("warning: 1 values are missing"), std::string::npos);
    // info shows what was built: inputs with type, range and value, outputs with their colour.
    const std::string info = Exec("info " + dir.File("k.ksm")).out;
    // The first input gets ID 100 and its value starts at 0.
    EXPECT_NE(info.find("input \"size\" (ID 100): Ranged Double from 0 to 3; value 0.00\n"), std::string::npos) << info;
    EXPECT_NE(info.find("colour #FFFFFF\n"), std::string::npos) << info;
    const std::string json = Exec("info --json " + dir.File("k.ksm")).out;
    EXPECT_NE(json.find("\"input_list\": [{\"name\": \"size\", \"id\": 100, \"type\": \"Ranged Double\", "
                        "\"minimum\": 0, \"maximum\": 3, \"value\": 0}]"),
              std::string::npos)
        << json;
    // With drop, the row with the missing value is left out, so 2 scenarios remain, and -q prints
    // nothing.
    const CliRun dropped = Exec("import " + data + " --missing drop -q -o " + dir.File("d.ksm"));
    EXPECT_EQ(dropped.code, 0);
    EXPECT_EQ(dropped.out, "");
    EXPECT_NE(Exec("info " + dir.File("d.ksm")).out.find("scenarios: 2"), std::string::npos);
    const CliRun refused = Exec("import " + data + " --missing refuse -o " + dir.File("r.ksm"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find(data + ": line 3, column 1 (\"size\"): a value is missing"), std::string::npos) << refused.err;
    // A directory, an empty file and an endless device are each refused with exit 1, naming the
    // path.
    for (const std::string& bad : {dir.Path(), dir.Write("empty.csv", ""), std::string("/dev/zero")}) {
        const CliRun r = Exec("import " + bad + " -o " + dir.File("bad.ksm"));
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find(bad + ": "), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.ksm")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.ksm")));
}

}  // namespace

namespace ks::test {
namespace {

// Float and fixed-point C: checked against the trainer before anything is
// written; a scenario decided differently writes nothing unless --force.
TEST_F(Cli, SmallExportsAreVerifiedBeforeTheyAreWritten) {
    // Each case gives export arguments, the expected exit code, texts that must appear on either
    // stream, and whether the C file must exist afterwards.
    struct Case {
        std::string args;
        int code;
        std::vector<std::string> said;  // on stdout, or on stderr for a failure
        bool written;
    };
    const std::string loan = Example("loan_decision.ksm"), fruit = Example("fruit_sorting.ksm");
    const Case cases[] = {
        {loan + " --c-type float", 0,
         {"verify (float): decided as the trainer decides: 30 of 30 scenarios, 27 of 27 corners and midpoints, 100000 of "
          "100000 random inputs in range", "float tables: ", "bytes of machine code with "},
         true},
        {loan + " --c-type double --verify", 0, {"every action value of every case is the trainer's, bit for bit"}, true},
        {loan + " --c-type double", 0, {"C source written"}, true},  // double: no check unless asked
        {fruit + " --c-type fixed", 1,
         {"verify (fixed): scenarios decided differently: \"sample ", "nothing written"}, false},
        {fruit + " --c-type fixed --force", 0, {"fixed-point tables: ", "bytes of machine code with "}, true},
        {fruit + " --c-type fixed --no-verify", 0, {"C source written"}, true},
        {loan + " --c-type half", 2, {"--c-type"}, false},
        {loan + " --c-type fixed --c-input fixed", 0, {"verify (fixed): decided as the trainer decides: 30 of 30"}, true},
        {loan + " --c-type float --c-input fixed", 2, {"--c-input fixed needs --c-type fixed"}, false},
    };
    // Each case writes into a folder of its own, so a file left by one case cannot make a later
    // case look written.
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir.File("c" + std::to_string(n++));
        const CliRun r = Exec("export " + c.args + " --c-source " + out);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out << r.err;
        for (const std::string& s : c.said) EXPECT_NE((r.out + r.err).find(s), std::string::npos) << c.args << ": " << s << "\n" << r.out << r.err;
        EXPECT_EQ(std::filesystem::exists(out + "/kestrine_net.c"), c.written) << c.args;
    }
    // With --no-verify, the word "verify" must not appear in the output at all.
    EXPECT_EQ(Exec("export " + loan + " --c-type float --no-verify --c-source " + dir.File("f2")).out.find("verify"),
              std::string::npos);
}

// The ONNX model is checked as the small exports are and written with the
// other outputs of the command, all or nothing.
TEST_F(Cli, OnnxExportIsVerifiedAndWrittenWithTheOthers) {
    // A single export writes both the ONNX model and the .ksr after both checks pass.
    const std::string loan = Example("loan_decision.ksm");
    const CliRun r = Exec("export " + loan + " --onnx " + dir.File("loan.onnx") + " -o " + dir.File("loan.ksr"));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* said : {"verify (ONNX double): decided as the trainer decides: 30 of 30 scenarios",
                             "verify (ONNX double): the graph computes every action value with the trainer's operations",
                             "ONNX model written: "})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    EXPECT_EQ(ReadAll(dir.File("loan.onnx")).substr(0, 2), std::string("\x08\x07", 2));  // ir_version 7 first
    EXPECT_TRUE(std::filesystem::exists(dir.File("loan.ksr")));
    // An ONNX target whose name does not end in .onnx is refused with 1, and no file is left under
    // that name.
    const CliRun wrongName = Exec("export " + loan + " --onnx " + dir.File("x.ksm"));
    EXPECT_EQ(wrongName.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.ksm")));
}

// explain: the rows asked for, their contributions adding up to what they
// explain, a flip per input or null; bad rows and files refused.
TEST_F(Cli, ExplainSaysWhyEachRowIsDecided) {
    // explain picks rows of the data file by number, counted from 1, and gives each row's
    // decision, background value, contributions and flips.
    const std::string loan = Example("loan_decision.ksm"), data = std::string(KESTRINE_EXAMPLES) + "/loan_decision.csv";
    const CliRun r = Exec("explain " + loan + " --data " + data + " --rows 2-4 --json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("{\"rows\": [{\"row\": 2, "), 0u) << r.out;
    EXPECT_NE(r.out.find("{\"row\": 4, "), std::string::npos);
    // The range 2-4 includes row 4 and stops before row 5.
    EXPECT_EQ(r.out.find("{\"row\": 5, "), std::string::npos);
    for (const char* key : {"\"decision\": \"", "\"background_value\": ", "\"exact\": true", "\"contributions\": [{\"input\": \"Income\"",
                            "\"flips\": ["})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
    const CliRun text = Exec("explain " + loan + " --data " + data + " --rows 3");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("row 3 \""), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Income = "), std::string::npos) << text.out;
    struct Bad {
        std::string args;
        int code;
        const char* said;
    };
    const std::string torn = dir.Write("torn.csv", "Income,Debt,Years,decision\n50,10,3,Maybe\n");
    const std::string missing = dir.Write("missing.csv", "Income,Years,decision\n50,3,Approve\n");
    // The loan data has 30 rows, so 0 and 31 are out of range, and a range must read as A or A-B;
    // all of these are usage errors.
    for (const Bad& b : {Bad{"--rows 0", 2, "rows are counted from 1 to 30"}, Bad{"--rows 29-31", 2, "from 1 to 30"},
                         Bad{"--rows 2-x", 2, "as A or A-B"}}) {
        const CliRun e = Exec("explain " + loan + " --data " + data + " " + b.args);
        EXPECT_EQ(e.code, b.code) << b.args << e.err;
        EXPECT_NE(e.err.find(b.said), std::string::npos) << b.args << e.err;
    }
    // A row naming the decision "Maybe", which has no output in the project, is a data error with
    // exit 1.
    const CliRun unknown = Exec("explain " + loan + " --data " + torn);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("1 row names a decision the project has no output for"), std::string::npos) << unknown.err;
    const CliRun importance = Exec("eval " + loan + " --data " + data + " --importance --repeats 3 --json");
    ASSERT_EQ(importance.code, 0) << importance.err;
    EXPECT_NE(importance.out.find(", \"importance\": [{\"input\": \""), std::string::npos) << importance.out;
    // At least one repeat is needed for importance; zero is a usage error.
    EXPECT_EQ(Exec("eval " + loan + " --importance --repeats 0").code, 2);
    // A data file without the Debt column must fail, naming the missing column.
    const CliRun column = Exec("explain " + loan + " --data " + missing);
    EXPECT_NE(column.code, 0);
    EXPECT_NE(column.err.find("Debt"), std::string::npos) << column.err;
}

}  // namespace
}  // namespace ks::test
