// What a careful user and an attacker try: folder names that are commands,
// outputs that would destroy inputs, pipes, folders, links, read-only files,
// numbers that are not numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/timing.h"

namespace {

using ks::test::Cli;
using ks::test::ReadAll;
namespace fs = std::filesystem;

TEST_F(Cli, NoFolderNameIsReadAsACommand) {
    const std::string folder = dir.File("x'; touch INJECTED; echo 'Bob's demo \xc3\xbc");
    const ks::test::CliRun r = Exec("demo --dir \"" + folder + "\"");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.File("INJECTED")));
    EXPECT_FALSE(fs::exists("INJECTED"));
    EXPECT_TRUE(fs::exists(folder + "/fruit_sorting.ksm"));
    // A relative folder named like an option reaches the compiler as a path, not as an option.
    const fs::path here = fs::current_path();
    fs::current_path(dir.Path());
    const ks::test::CliRun option = Exec("demo --dir -o");
    fs::current_path(here);
    EXPECT_EQ(option.code, 0) << option.out << option.err;
    EXPECT_TRUE(fs::exists(dir.File("-o/fruit_sorting.ksm")));
}

// Each case: the command (P is the project, R its runtime file, D the data,
// F a named pipe, X a folder), the exit code, a part of the message, and the
// files that must be unchanged afterwards.
TEST_F(Cli, RefusalsTable) {
    const std::string P = dir.File("p.ksm"), R = dir.File("p.ksr"), D = dir.File("d.csv"), F = dir.File("pipe"),
                      X = dir.File("folder");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " -q -o " + P).code, 0);
    ASSERT_EQ(Exec("export " + P + " -o " + R).code, 0);
    fs::copy_file(Example("fruit_sorting.csv"), D);
    ASSERT_EQ(mkfifo(F.c_str(), 0600), 0);
    fs::create_directory(X);
    const std::string project = ReadAll(P), runtime = ReadAll(R), data = ReadAll(D);
    // 100 columns and 150 000 lines: its project could not be read back (the rows need not be whole to count).
    std::string wide;
    for (int c = 0; c < 99; ++c) wide += "c" + std::to_string(c) + ",";
    wide += "d\n" + std::string(150000 * 2, '\n');
    for (std::size_t i = wide.find("d\n") + 2; i < wide.size(); i += 2) wide[i] = '0';
    const std::string tooBig = dir.Write("too_big.csv", wide);
    struct Case {
        std::string command;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"export " + P + " -o " + P, 1, "it is the input file"},
        {"import " + D + " -o " + D, 1, "it is the input file"},
        {"import " + Example("fruit_sorting.csv") + " -o " + D, 1, "its name says a data file (.csv); use --force"},
        {"export " + P + " -o " + dir.File("wrong.ksm"), 1, "its name says a project file"},
        {"train " + P + " -q --max-cycles 2 --curve " + P, 1, "it is the input file"},
        {"export " + P + " -o " + X, 1, "it is a folder"},
        {"info " + F, 1, "not a regular file"},
        {"train " + F, 1, "not a regular file"},
        {"import " + F + " -o " + dir.File("n.ksm"), 1, "not a regular file"},
        {"run " + F + " 1=2", 1, "not a regular file"},
        {"run " + X + " 1=2", 1, "it is a folder"},
        {"run " + R + " --batch " + X, 1, "it is a folder"},
        {"run " + R + " --batch " + F, 1, "not a regular file"},
        {"run " + R + " --batch " + dir.Write("short.txt", "100=0 101=0 102=150 103=7\n101=1\n"), 1,
         "short.txt line 2: no value for the input with ID"},
        {"run " + R + " --batch " + dir.Write("empty.txt", "\n"), 1, "empty.txt line 1: the line gives no ID=VALUE pair"},
        {"run " + R + " --batch " + dir.Write("nul.txt", std::string("101=1\0 102=2\n", 14)), 1, "nul.txt line 1: the line holds a NUL byte"},
        {"run " + R + " 101=nan", 2, "is not a finite number"},
        {"run " + R + " 101=1e999", 2, "is not a finite number"},
        {"train " + P + " --learn-rate nan", 2, "--learn-rate: must be above 0 and at most 10 (not nan)"},
        {"train " + P + " --learn-rate -1", 2, "--learn-rate: must be above 0"},
        {"train " + P + " --learn-rate 1e308", 2, "--learn-rate"},
        {"train " + P + " --momentum nan", 2, "--momentum: must be between 0 and 1"},
        {"train " + P + " --max-seconds nan", 2, "--max-seconds"},
        {"train " + P + " --max-cycles 0", 2, "must be between 1 and 2147483647 (not 0)"},
        {"train " + P + " --holdout 1", 2, "--holdout: must be above 0 and below 1 (not 1)"},
        {"train " + P + " --holdout 0", 2, "--holdout: must be above 0 and below 1 (not 0)"},
        {"train " + P + " --weight-decay -1", 2, "--weight-decay: must be between 0 and 1000000 (not -1)"},
        {"train " + P + " --weight-decay nan", 2, "--weight-decay: must be between 0 and 1000000 (not nan)"},
        {"crossval " + D + " --class-weights rare", 2, "--class-weights: rare not in {balanced,none}"},
        {"import " + D + " -o " + dir.File("s.ksm") + " --seed 2147483648", 2, "--seed: must be between 0 and 2147483647"},
        {"import " + tooBig + " -q -o " + dir.File("big.ksm"), 1, "more than the 1024 MB a project file may hold"},
        {"bogus", 2, "'bogus' is not a command"},
        {"export " + P, 2, "export needs -o FILE.ksr, --c-source DIR, --onnx FILE.onnx, --arduino DIR or more"},
    };
    for (const Case& c : cases) {
        const ks::test::CliRun r = Exec(c.command);
        EXPECT_EQ(r.code, c.code) << c.command << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << "\n" << r.err;
        EXPECT_EQ(ReadAll(P), project) << c.command;
        EXPECT_EQ(ReadAll(R), runtime) << c.command;
        EXPECT_EQ(ReadAll(D), data) << c.command;
    }
    EXPECT_FALSE(fs::exists(dir.File("wrong.ksm")));
    EXPECT_FALSE(fs::exists(X + "/inputsoutputs.h"));
    // --force writes what the name would have refused; a subnormal input is a number.
    EXPECT_EQ(Exec("export " + P + " -o " + dir.File("wrong.ksm") + " --force").code, 0);
    EXPECT_EQ(Exec("run " + R + " 101=1e-320").code, 0);
    const ks::test::CliRun version = Exec("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("kestrine-cli ", 0), 0u) << version.out;
}

// Outputs that could not be written, or that would replace each other, are
// refused before any training or export starts, whatever --force says; a
// run is never lost at its end. (A long run: each case must end at once.)
TEST_F(Cli, OutputsThatCannotBeWrittenAreRefusedFirst) {
    const std::string P = dir.File("p.ksm"), RO = dir.File("ro.ksm"), ROD = dir.File("rodir");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " -q -o " + P).code, 0);
    fs::copy_file(P, RO);
    fs::permissions(RO, fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(ROD);
    fs::permissions(ROD, fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink(dir.File("new.ksm"), dir.File("new.csv"));  // dangling, to the project about to be written
    const std::string project = ReadAll(P);
    const std::string train = "train " + P + " -q --max-cycles 100000000 --method winner";
    const bool root = geteuid() == 0;  // a read-only folder does not stop root
    struct Case {
        std::string command;
        std::string message;
    };
    std::vector<Case> cases = {
        {train + " -o " + RO, "the file is read-only"},
        {"train " + RO + " -q --max-cycles 100000000", "the file is read-only"},
        {train + " -o " + dir.File("nodir/out.ksm"), "does not exist"},
        {train + " -o " + dir.File("n.ksm") + " --curve " + dir.File("nodir/c.csv"), "does not exist"},
        {train + " -o " + dir.File("n.ksm") + " --curve /dev/full", "not a regular file"},
        {train + " -o " + dir.File("n.ksm") + " --curve /dev/stdout", "not a regular file"},
        {train + " -o " + dir.File("n.ksm") + " --curve " + dir.File("c.csv/"), "names a folder"},
        {train + " -o " + dir.File("new.ksm") + " --curve " + dir.File("new.ksm") + " --force", "the same file"},
        {train + " -o " + dir.File("new.ksm") + " --curve " + dir.File("new.csv"), "the same file"},
        {"export " + P + " -o " + dir.File("inputsoutputs.h") + " --force", "the same file"},
        {"export " + P + " -o " + dir.File("k_net.c") + " --force --c-source " + dir.Path() + " --c-prefix k", "the same file"},
        {"export " + P + " -o " + dir.File(std::string(260, 'T') + ".ksr"), "longer than the file system allows"},
    };
    if (!root) cases.push_back({train + " -o " + ROD + "/out.ksm", "is not writable"});
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ks::test::CliRun r = Exec(c.command);
        EXPECT_EQ(r.code, 1) << c.command << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << "\n" << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.command;
        EXPECT_EQ(r.out, "") << c.command;  // refused before it trained or exported anything
        EXPECT_EQ(ReadAll(P), project) << c.command;
    }
    for (const char* never : {"new.ksm", "n.ksm", "inputsoutputs.h", "k_net.c", "k_net.h"})
        EXPECT_FALSE(fs::exists(dir.File(never))) << never;
    fs::permissions(ROD, fs::perms::owner_all);
}

// Figures only from evidence: nothing counted is a failure that says why,
// a fold with nothing to count is left out of the mean, not taken as 0; two
// columns of one name are refused and test columns match letter case aside.
TEST_F(Cli, FiguresOnlyFromEvidenceAndColumnsAsMeant) {
    const std::string P = dir.File("p.ksm");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " --names -q -o " + P).code, 0);
    const std::string unknown = dir.Write("unknown.csv", "Case;Colour;Weight;Diameter;Fruit\nx;red;150;7.5;mango\n");
    const std::string blank = dir.Write("blank.csv", ",,\n,,\n,,\n");
    const std::string single = dir.Write("single.csv", "x,y\n1,a\n2,b\n3,c\n");
    const std::string lonely = dir.Write("lonely.csv", "x,y\n1,a\n2,a\n9,b\n");
    struct Case {
        std::string command;
        int code;
        std::string says;  // in the error output for a failure, the standard output otherwise
    };
    const Case cases[] = {
        {"eval " + P + " --data " + unknown + " --json", 1, "none could be counted"},
        {"import " + blank + " -q -o " + dir.File("b.ksm"), 1, "no cell below the header holds a value"},
        {"crossval " + single + " --folds 3 --method rprop", 1, "no fold had a case to count"},
        {"crossval " + lonely + " --folds 3 --method rprop", 0, "left out of the mean: 1 folds with no case to count"},
        {"import " + dir.Write("cr.csv", "a,b,c\r1,2,x\r3,4,y\r") + " -o " + dir.File("cr.ksm"), 0, "rows read: 2"},
        {"import " + dir.Write("comma.csv", "a;b;c\n1,5;2,25;x\n3,5;4;y\n") + " -o " + dir.File("comma.ksm"), 0,
         "input \"a\": numbers from 1.5 to 3.5\ninput \"b\": numbers from 2.25 to 4"},
        {"import " + dir.Write("twice.csv", "a,A,c\n1,2,x\n3,4,y\n") + " -q -o " + dir.File("t.ksm"), 1,
         "the header names two columns \"A\" (columns 1 and 2)"},
        {"eval " + P + " --data " + dir.Write("case.csv", "CASE;COLOUR;WEIGHT;DIAMETER;FRUIT\nx;red;150;7.5;apple\n"), 0,
         "cases=1"},
    };
    for (const Case& c : cases) {
        const ks::test::CliRun r = Exec(c.command);
        EXPECT_EQ(r.code, c.code) << c.command << "\n" << r.out << r.err;
        EXPECT_NE((c.code ? r.err : r.out).find(c.says), std::string::npos) << c.command << "\n" << r.out << r.err;
    }
    EXPECT_FALSE(fs::exists(dir.File("b.ksm")));
}

// Two hundred decisions need more connection identifiers than draws can
// give: the import stays quick and every identifier is its own.
TEST_F(Cli, ManyDecisionsImportQuickly) {
    std::string csv = "x,y,z,decision\n";
    for (int i = 0; i < 200; ++i) csv += std::to_string(i % 7) + "," + std::to_string(i % 11) + "," + std::to_string(i) + ",c" + std::to_string(i) + "\n";
    const std::string data = dir.Write("many.csv", csv), P = dir.File("many.ksm");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Exec("import " + data + " -q -o " + P).code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, ks::test::Budget(10000));
    const ks::test::CliRun info = Exec("info " + P + " --json");
    EXPECT_EQ(info.code, 0) << info.err;  // the project it wrote loads
    EXPECT_NE(info.out.find("\"outputs\": 200"), std::string::npos) << info.out.substr(0, 200);
}

// A decision named with terminal control sequences is shown, never obeyed.
TEST_F(Cli, NamesFromDataNeverReachTheTerminalAsControls) {
    const std::string nasty = "x\x1b[2J\x1b]0;owned\x07";
    const std::string data = dir.Write("ctl.csv", "a,b,decision\n1,2," + nasty + "\n3,4,plain\n"), P = dir.File("ctl.ksm");
    for (const std::string& command : {"import " + data + " -o " + P, "info " + P, "eval " + P + " -v"}) {
        const ks::test::CliRun r = Exec(command);
        EXPECT_EQ(r.code, 0) << command << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << command;
        EXPECT_EQ(r.out.find('\x07'), std::string::npos) << command;
        EXPECT_NE(r.out.find("x\\x1B[2J"), std::string::npos) << command << "\n" << r.out;
    }
}

TEST_F(Cli, SavesGoThroughLinksKeepModesAndLeaveNothingBehind) {
    const std::string P = dir.File("real.ksm"), L = dir.File("link.ksm");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " -q -o " + P).code, 0);
    chmod(P.c_str(), 0640);
    fs::create_symlink("real.ksm", L);
    const std::string before = ReadAll(P);
    ASSERT_NE(Exec("train " + L + " -q --max-cycles 3").code, 1);
    EXPECT_TRUE(fs::is_symlink(L));  // the link stays and its target is the trained project
    EXPECT_NE(ReadAll(P), before);
    struct stat st;
    ASSERT_EQ(stat(P.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A file nobody may write is not replaced; the message says why.
    chmod(P.c_str(), 0444);
    const std::string trained = ReadAll(P);
    const ks::test::CliRun ro = Exec("train " + P + " -q --max-cycles 3");
    EXPECT_EQ(ro.code, 1);
    EXPECT_NE(ro.err.find("read-only"), std::string::npos) << ro.err;
    EXPECT_EQ(ReadAll(P), trained);
    // A name as long as the system allows can be saved (the temporary name is short).
    const std::string longName = dir.File(std::string(251, 'n') + ".ksm");
    EXPECT_EQ(Exec("new -o " + longName).code, 0);
    // The export writes all of its files or none: here the C folder cannot be made.
    const std::string blocker = dir.File("blocker");
    dir.Write("blocker", "a file where a folder should be");
    const ks::test::CliRun partial = Exec("export " + P + " -o " + dir.File("out.ksr") + " --c-source " + blocker + "/c");
    EXPECT_EQ(partial.code, 1);
    EXPECT_FALSE(fs::exists(dir.File("out.ksr")));
    EXPECT_FALSE(fs::exists(dir.File("inputsoutputs.h")));
    // Nothing temporary is left in the folder.
    for (const auto& e : fs::directory_iterator(dir.File("")))
        EXPECT_EQ(e.path().filename().string().rfind(".kstmp-", 0), std::string::npos) << e.path();
}

TEST_F(Cli, AKilledSaveLeavesTheOldFileOrTheNewOneAndNothingElse) {
    std::string csv = "a,b,class\n";
    for (int i = 0; i < 30000; ++i) csv += std::to_string(i % 97) + "," + std::to_string(i % 13) + "," + (i % 3 ? "x" : "y") + "\n";
    const std::string data = dir.Write("big.csv", csv), project = dir.File("big.ksm");
    for (int delayMs = 10; delayMs <= 230; delayMs += 20) {  // the write is the last part of the run
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
            execl(KESTRINE_CLI, KESTRINE_CLI, "import", data.c_str(), "-q", "-o", project.c_str(), nullptr);
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delayMs * 1000 * ks::test::kSlowdown));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        for (const auto& e : fs::directory_iterator(dir.File("")))
            EXPECT_EQ(e.path().filename().string().rfind(".kstmp-", 0), std::string::npos) << "after " << delayMs << " ms";
        if (fs::exists(project)) {
            EXPECT_EQ(Exec("info " + project).code, 0) << "after " << delayMs << " ms";
        }
    }
}

}  // namespace
