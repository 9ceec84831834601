// export --arduino: the library as a user installs it, its example built by
// arduino-builder for an Arduino Uno and run under simavr, prints every case
// decided as the export's check worked out.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_fixture.h"

namespace {

using ks::test::Cli;
namespace fs = std::filesystem;

// Runs a shell command until it has printed `lines` lines (the sketch never
// ends: it waits in loop()), at most `seconds`; the lines without colours.
std::vector<std::string> FirstLines(const std::string& command, std::size_t lines, int seconds) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        execl("/bin/sh", "sh", "-c", ("exec timeout " + std::to_string(seconds) + " " + command).c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    std::vector<std::string> out;
    char buf[4096];
    for (ssize_t n; out.size() < lines && (n = read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            const std::string line = std::regex_replace(text.substr(0, end), std::regex("\x1b\\[[0-9;]*m"), "");
            if (line.rfind("case ", 0) == 0) out.push_back(line);
        }
    }
    kill(-pid, SIGKILL);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

TEST_F(Cli, TheArduinoLibraryBuildsForTheUnoAndItsExampleDecidesAsChecked) {
    const std::string P = dir.File("fruit.ksm");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " --bias -q -o " + P).code, 0);
    ASSERT_NE(Exec("train " + P + " -q").code, 1);
    for (const std::string numbers : {"", "--c-type float"}) {
        SCOPED_TRACE(numbers.empty() ? "fixed" : "float");
        // Each library in a folder of libraries of its own: both hold fruit_net.h.
        const std::string libraries = dir.File(numbers.empty() ? "fixed" : "float");
        const std::string lib = libraries + (numbers.empty() ? "/FruitFixed" : "/FruitFloat");
        const ks::test::CliRun r = Exec("export " + P + " --arduino " + lib + " --c-prefix fruit " + numbers);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        for (const char* file : {"library.properties", "src/fruit_net.h", "src/fruit_net.c", "examples/Decide/Decide.ino"})
            EXPECT_TRUE(fs::exists(lib + "/" + file)) << file;
        EXPECT_NE(ks::test::ReadAll(lib + "/library.properties").find("name=" + fs::path(lib).filename().string() + "\n"),
                  std::string::npos);
        // Debian's Arduino core needs DECIMAL_DIG, which its avr-gcc leaves undefined in C++.
        const std::string build = dir.File("build-" + fs::path(lib).filename().string());
        fs::create_directories(build);
        const std::string compile =
            "arduino-builder -compile -hardware /usr/share/arduino/hardware -hardware /usr/share/arduino-builder "
            "-tools /usr/share/arduino-builder -tools /usr/bin -libraries " + libraries +
            " -fqbn arduino:avr:uno -prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=9 -build-path " + build + " " + lib +
            "/examples/Decide/Decide.ino > " + build + "/log.txt 2>&1";
        ASSERT_EQ(std::system(compile.c_str()), 0) << ks::test::ReadAll(build + "/log.txt");
        const std::vector<std::string> cases = FirstLines("simavr -m atmega328p -f 16000000 " + build + "/Decide.ino.elf", 5, 60);
        ASSERT_EQ(cases.size(), 5u);
        for (const std::string& line : cases) EXPECT_NE(line.find(", as expected, in "), std::string::npos) << line;
    }
    // Numbers an AVR board cannot compute as checked are refused, naming why.
    for (const std::string numbers : {"--c-type double", "--c-type fixed --c-input double"}) {
        const ks::test::CliRun r = Exec("export " + P + " --arduino " + dir.File("Refused") + " " + numbers);
        EXPECT_EQ(r.code, 1) << numbers;
        EXPECT_NE(r.err.find("32 bits on AVR boards"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.File("Refused")));
    }
}

}  // namespace

namespace {

// --target: the figures of the device, the source written all the same
// where its compiler is missing, and a network too big for it refused with
// its size and the device's limit.
TEST_F(Cli, TargetMeasuresOnTheDeviceAndRefusesWhatDoesNotFit) {
    const std::string P = dir.File("fruit.ksm");
    ASSERT_EQ(Exec("import " + Example("fruit_sorting.csv") + " --bias -q -o " + P).code, 0);
    ASSERT_NE(Exec("train " + P + " -q").code, 1);
    const ks::test::CliRun avr =
        Exec("export " + P + " --c-source " + dir.File("avr") + " --c-type fixed --c-input fixed --target avr");
    ASSERT_EQ(avr.code, 0) << avr.out << avr.err;
    EXPECT_NE(avr.out.find("bytes of program memory (of 32256)"), std::string::npos) << avr.out;
    EXPECT_NE(avr.out.find("cycles"), std::string::npos) << avr.out;
    const ks::test::CliRun m4 = Exec("export " + P + " --arduino " + dir.File("lib/FruitNet") + " --c-type float --target cortex-m4");
    ASSERT_EQ(m4.code, 0) << m4.out << m4.err;
    EXPECT_NE(m4.out.find("target cortex-m4: one decision takes"), std::string::npos) << m4.out;
    // No compiler to be found: said, and the source is written.
    const std::string cmd = "PATH=/nonexistent XDG_CONFIG_HOME='" + dir.File("config") + "' '" KESTRINE_CLI "' export " + P +
                            " --c-source " + dir.File("none") + " --c-type float --target avr > " + dir.File("none.txt");
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(ks::test::ReadAll(dir.File("none.txt")).find("target avr: not measured: avr-gcc is not installed"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir.File("none/kestrine_net.c")));
    // 99 inputs and as many processors: 40 KB of float weights, more than an Uno holds.
    std::string csv;
    for (int c = 0; c < 99; ++c) csv += "x" + std::to_string(c) + ",";
    csv += "class\n";
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 99; ++c) csv += std::to_string((r * 7 + c * 3) % 10) + ",";
        csv += r % 2 ? "a\n" : "b\n";
    }
    const std::string wide = dir.File("wide.ksm");
    ASSERT_EQ(Exec("import " + dir.Write("wide.csv", csv) + " -q -o " + wide).code, 0);
    const ks::test::CliRun big = Exec("export " + wide + " --c-source " + dir.File("big") + " --c-type float --target avr");
    EXPECT_EQ(big.code, 1) << big.out << big.err;
    EXPECT_NE(big.err.find("does not fit an ATmega328P (Arduino Uno)"), std::string::npos) << big.err;
    EXPECT_NE(big.err.find(" bytes of program memory where it has 32256"), std::string::npos) << big.err;
    EXPECT_FALSE(fs::exists(dir.File("big/kestrine_net.c")));
}

}  // namespace
