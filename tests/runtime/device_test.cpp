// The float and fixed-point exports on a real device's instruction set: built
// with avr-gcc for the ATmega328P of an Arduino Uno and run under simavr at
// 16 MHz, every case is decided as the export's emulation decides it (which
// the export's check compares with the trainer); the tables stay in program
// memory, and the cycles and stack of a decision are counted on the device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "files/c_export_small.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/random.h"
#include "model/text.h"
#include "support/generated_c.h"
#include "support/network_fixture.h"

namespace ks {
namespace {

struct DeviceRun {
    std::vector<int> decisions;
    long mostCycles = 0;  // of one decision
    long stack = 0;       // bytes the deepest call took
    long flash = 0, ram = 0;  // of the whole program (code and tables; data and bss)
    std::string log;
};

// The driver: the cases in program memory, each decided with Timer 1 counting
// CPU cycles, the results printed over the serial port; the stack is painted
// first and its deepest use found after.
std::string Driver(const SmallNet& net, const std::vector<std::vector<double>>& rows) {
    const bool fixedIn = net.fixedInput;
    const char* type = fixedIn ? "int32_t" : net.type == CNumberType::Fixed ? "double" : "float";
    std::string table;
    for (const auto& row : rows) {
        table += "    {";
        for (double x : row)
            table += fixedIn ? Format("%ld, ", static_cast<long>(FixedInputValue(net, x)))
                             : Format("%a, ", static_cast<double>(static_cast<float>(x)));
        table += "},\n";
    }
    return Format(R"C(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdio.h>
#include "small_net.h"

static const __flash %s cases[%zu][SMALL_NET_INPUTS] = {
%s};
static volatile uint16_t overflows;
ISR(TIMER1_OVF_vect) { ++overflows; }
static int put(char c, FILE *f) { (void)f; while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; return 0; }
static FILE out = FDEV_SETUP_STREAM(put, NULL, _FDEV_SETUP_WRITE);
extern uint8_t __heap_start;

int main(void) {
    %s in[SMALL_NET_INPUTS];
    uint8_t *p;
    unsigned long most = 0;
    size_t n;
    int i;
    for (p = &__heap_start; p < (uint8_t *)SP - 32; ++p) *p = 0xA5;
    UCSR0B = 1 << TXEN0;
    stdout = &out;
    TIMSK1 = 1 << TOIE1;
    sei();
    for (n = 0; n < %zu; ++n) {
        int32_t d;
        unsigned long cycles;
        uint16_t t;
        for (i = 0; i < SMALL_NET_INPUTS; ++i) in[i] = cases[n][i];
        overflows = 0;
        TCNT1 = 0;
        TCCR1B = 1;
        d = small_net_decide(in);
        cli();
        t = TCNT1; /* read while it runs: a stopped timer reads 0 here */
        cycles = ((unsigned long)overflows << 16) + t + (((TIFR1 & (1 << TOV1)) && t < 0x8000) ? 65536ul : 0ul);
        TCCR1B = 0;
        TIFR1 = 1 << TOV1;
        sei();
        if (cycles > most) most = cycles;
        printf("decided %%ld\n", (long)d);
    }
    for (p = &__heap_start; *p == 0xA5; ++p) {}
    printf("cycles %%lu\nstack %%u\n", most, (unsigned)(RAMEND - (uint16_t)p));
    cli();
    sleep_enable();
    sleep_cpu();
    return 0;
}
)C",
                  type, rows.size(), table.c_str(), type, rows.size());
}

long SectionTotal(const std::string& sizeOutput, const std::vector<std::string>& names) {
    long total = 0;
    std::istringstream in(sizeOutput);
    for (std::string name, line; std::getline(in, line);) {
        std::istringstream fields(line);
        long size = 0;
        if (fields >> name >> size)
            for (const std::string& n : names) total += name == n ? size : 0;
    }
    return total;
}

DeviceRun RunOnUno(const CSource& c, const SmallNet& net, const std::vector<std::vector<double>>& rows) {
    test::TempDir dir;
    dir.Write(c.headerName, c.header);
    dir.Write(c.sourceName, c.source);
    dir.Write("driver.c", Driver(net, rows));
    DeviceRun run;
    const std::string elf = dir.File("decide.elf");
    const std::string build = "avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -std=gnu11 -Wall -Wextra -Werror -o " + elf +
                              " " + dir.File(c.sourceName) + " " + dir.File("driver.c") + " > " + dir.File("cc.txt") + " 2>&1";
    if (std::system(build.c_str()) != 0) {
        run.log = "avr-gcc failed: " + test::ReadAll(dir.File("cc.txt"));
        return run;
    }
    std::system(("avr-size -A " + elf + " > " + dir.File("size.txt")).c_str());
    const std::string sizes = test::ReadAll(dir.File("size.txt"));
    run.flash = SectionTotal(sizes, {".text", ".data"});
    run.ram = SectionTotal(sizes, {".data", ".bss"});
    // simavr prints the serial port on stderr, a line at a time, each ending in '.'.
    std::system(("timeout 300 simavr -m atmega328p -f 16000000 " + elf + " > " + dir.File("sim.txt") + " 2>&1").c_str());
    run.log = test::ReadAll(dir.File("sim.txt"));
    const std::string plain = std::regex_replace(run.log, std::regex("\x1b\\[[0-9;]*m"), "");
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) {
        long value = 0;
        if (std::sscanf(line.c_str(), "decided %ld", &value) == 1) run.decisions.push_back(static_cast<int>(value));
        if (std::sscanf(line.c_str(), "cycles %ld", &value) == 1) run.mostCycles = value;
        if (std::sscanf(line.c_str(), "stack %ld", &value) == 1) run.stack = value;
    }
    return run;
}

// The cases: every scenario (up to `most`), then points in and a little beyond the ranges.
std::vector<std::vector<double>> Rows(CProject& p, std::size_t most, int randomCases) {
    auto rows = test::InputRows(p, 0, 1.0, 0.0);
    if (rows.size() > most) rows.resize(most);
    SeedRandom(19);
    const auto extra = test::InputRows(p, randomCases, 1.4, 0.2);
    rows.insert(rows.end(), extra.end() - randomCases, extra.end());
    return rows;
}

void ExpectUnoDecidesAsEmulated(CProject& p, CNumberType type, bool fixedInput, std::size_t scenarios, int randomCases,
                                DeviceRun* figures = nullptr) {
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, type, refusal, fixedInput);
    ASSERT_EQ(refusal, "");
    const auto rows = Rows(p, scenarios, randomCases);
    std::vector<int> emulated;
    for (const auto& row : rows) emulated.push_back(EmulateSmallNet(net, row.data()));
    const DeviceRun run = RunOnUno(GenerateSmallCSource(p, net, "small"), net, rows);
    EXPECT_EQ(run.decisions, emulated) << run.log.substr(0, 2000);
    EXPECT_GT(run.mostCycles, 0);
    if (figures) *figures = run;
}

TEST(Device, TheUnoDecidesTheExamplesAsTheExportsEmulation) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        CProject p;
        ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, p).ok);
        for (const auto& [type, fixedInput] : {std::pair{CNumberType::Fixed, true}, std::pair{CNumberType::Float, false}}) {
            SCOPED_TRACE(Format("%s %s", name, type == CNumberType::Float ? "float" : "fixed"));
            ExpectUnoDecidesAsEmulated(p, type, fixedInput, 1000, 100);
        }
    }
}

// 64 inputs, 65 processors and 10 actions with a bias receptor each: the
// fixed-point tables stay in program memory, so it fits an Uno's 2 KB of RAM
// with room to spare.
TEST(Device, AWideNetworkWithBiasesFitsTheUno) {
    CProject p;
    test::BuildProject(p, 64, 10, 65);
    AddBiasToKind(*p.Model(), kProcessor);
    AddBiasToKind(*p.Model(), kAction);
    test::ScatterWeights(p);
    for (const auto& link : p.Model()->m_connections) link->SetWeight(link->Weight() / 8);
    p.UpdateNetwork();
    DeviceRun run;
    ExpectUnoDecidesAsEmulated(p, CNumberType::Fixed, true, 0, 40, &run);
    EXPECT_LE(run.ram + run.stack, 1024) << "data and bss " << run.ram << ", stack " << run.stack;
    EXPECT_LE(run.flash, 32 * 1024);
    std::printf("64-65-10 fixed point on the Uno: %ld cycles (%.0f us at 16 MHz), flash %ld, RAM %ld + stack %ld bytes\n",
                run.mostCycles, run.mostCycles / 16.0, run.flash, run.ram, run.stack);
}

}  // namespace
}  // namespace ks
