// The float and fixed-point exports on real devices' instruction sets: built
// with avr-gcc for the ATmega328P of an Arduino Uno and run under simavr at
// 16 MHz, and with arm-none-eabi-gcc for a Cortex-M4F and run under
// qemu-system-arm (mps2-an386, semihosting), every case is decided as the
// export's emulation decides it (which the export's check compares with the
// trainer). On the Uno the tables stay in program memory, and the cycles and
// stack of a decision are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

// The cases as a C table of the inputs the export's decide function takes.
std::string CaseTable(const SmallNet& net, const std::vector<std::vector<double>>& rows, const char* storage) {
    const char* type = net.fixedInput ? "int32_t" : net.type == CNumberType::Fixed ? "double" : "float";
    std::string table = Format("static const %s%s cases[%zu][SMALL_NET_INPUTS] = {\n", storage, type, rows.size());
    for (const auto& row : rows) {
        table += "    {";
        for (double x : row)
            table += net.fixedInput ? Format("%ld, ", static_cast<long>(FixedInputValue(net, x)))
                   : net.type == CNumberType::Fixed ? Format("%a, ", x)
                                                    : Format("%a, ", static_cast<double>(static_cast<float>(x)));
        table += "},\n";
    }
    return table + "};\n";
}

// The Uno's driver: the cases in program memory, each decided with Timer 1
// counting CPU cycles, the results printed over the serial port; the stack is
// painted first and its deepest use found after.
std::string UnoDriver(const SmallNet& net, const std::vector<std::vector<double>>& rows) {
    const char* type = net.fixedInput ? "int32_t" : "float";
    return Format(R"C(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdio.h>
#include "small_net.h"

%s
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
                  CaseTable(net, rows, "__flash ").c_str(), type, rows.size());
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
    dir.Write("driver.c", UnoDriver(net, rows));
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

// The Cortex-M4F's program: a vector table, a reset that turns the FPU on,
// and the decisions printed through semihosting; linked to run where the
// mps2-an386 board has memory, with newlib's string functions only.
constexpr const char* kM4Link = R"(MEMORY { CODE (rwx) : ORIGIN = 0x00000000, LENGTH = 4M  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M }
SECTIONS {
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > CODE
  .data : { *(.data*) } > CODE
  .bss (NOLOAD) : { __bss_start = .; *(.bss*) *(COMMON) __bss_end = .; } > CODE
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
)";

std::string M4Driver(const SmallNet& net, const std::vector<std::vector<double>>& rows) {
    return CaseTable(net, rows, "") + Format(R"C(
static int semihost(int op, const void *arg) {
    register int r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}
static void say(const char *s) { semihost(4, s); }
static void say_long(long v) {
    char b[16];
    int i = 15, neg = v < 0;
    unsigned long u = neg ? 0ul - (unsigned long)v : (unsigned long)v;
    b[i] = 0;
    do { b[--i] = (char)('0' + u %% 10); u /= 10; } while (u);
    if (neg) b[--i] = '-';
    say(b + i);
}
extern uint32_t __bss_start, __bss_end, __stack_top;
static void reset(void) {
    uint32_t *p;
    size_t n;
    for (p = &__bss_start; p < &__bss_end; ++p) *p = 0;
    *(volatile uint32_t *)0xE000ED88 |= 0xFu << 20; /* the FPU on */
    __asm__ volatile("dsb\n isb");
    for (n = 0; n < %zu; ++n) {
        say("decided ");
        say_long((long)small_net_decide(cases[n]));
        say("\n");
    }
    semihost(0x18, (const void *)0x20026); /* the application ended */
    for (;;) {}
}
static void fault(void) {
    say("fault\n");
    semihost(0x18, (const void *)0x20023);
    for (;;) {}
}
__attribute__((section(".vectors"), used)) static const void *const vectors[16] = {
    &__stack_top, (const void *)reset, (const void *)fault, (const void *)fault,
    (const void *)fault, (const void *)fault, (const void *)fault};
)C",
                                             rows.size());
}

std::vector<int> RunOnCortexM4(const CSource& c, const SmallNet& net, const std::vector<std::vector<double>>& rows,
                               std::string& log) {
    test::TempDir dir;
    dir.Write(c.headerName, c.header);
    dir.Write(c.sourceName, c.source);
    dir.Write("driver.c", "#include <stdint.h>\n#include <stddef.h>\n#include \"small_net.h\"\n" + M4Driver(net, rows));
    dir.Write("link.ld", kM4Link);
    const std::string flags = "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -O2 ";
    const std::string elf = dir.File("decide.elf");
    const std::string build = "arm-none-eabi-gcc " + flags + "-std=c99 -pedantic -Wall -Wextra -Werror -c " +
                              dir.File(c.sourceName) + " -o " + dir.File("net.o") + " && arm-none-eabi-gcc " + flags +
                              "-std=gnu99 -Wall -Wextra -Werror -c " + dir.File("driver.c") + " -o " + dir.File("driver.o") +
                              " && arm-none-eabi-gcc " + flags + "-nostartfiles -T " + dir.File("link.ld") +
                              " --specs=nano.specs -Wl,--gc-sections " + dir.File("net.o") + " " + dir.File("driver.o") +
                              " -o " + elf + " > " + dir.File("cc.txt") + " 2>&1";
    if (std::system(build.c_str()) != 0) {
        log = "arm-none-eabi-gcc failed: " + test::ReadAll(dir.File("cc.txt"));
        return {};
    }
    std::system(("timeout 300 qemu-system-arm -M mps2-an386 -nographic -monitor none -serial none -semihosting -kernel " +
                 elf + " > " + dir.File("run.txt") + " 2>&1").c_str());
    log = test::ReadAll(dir.File("run.txt"));
    std::vector<int> decisions;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        long value = 0;
        if (std::sscanf(line.c_str(), "decided %ld", &value) == 1) decisions.push_back(static_cast<int>(value));
    }
    return decisions;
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

// Float, fixed point, and fixed point with integer inputs, on a Cortex-M4F.
TEST(Device, ACortexM4DecidesAsTheExportsEmulation) {
    std::vector<std::unique_ptr<CProject>> projects;
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        projects.push_back(std::make_unique<CProject>());
        ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, *projects.back()).ok);
    }
    // Twenty-six processors and bias receptors: dense blocks side by side.
    projects.push_back(std::make_unique<CProject>());
    CProject& wide = *projects.back();
    test::BuildProject(wide, 25, 4, 26);
    AddBiasToKind(*wide.Model(), kProcessor);
    AddBiasToKind(*wide.Model(), kAction);
    test::ScatterWeights(wide);
    wide.UpdateNetwork();
    for (auto& p : projects)
        for (const auto& [type, fixedInput] : {std::pair{CNumberType::Float, false}, std::pair{CNumberType::Fixed, false},
                                               std::pair{CNumberType::Fixed, true}}) {
            SCOPED_TRACE(Format("%s %s%s", p->m_name.c_str(), type == CNumberType::Float ? "float" : "fixed",
                                fixedInput ? " with integer inputs" : ""));
            std::string refusal;
            const SmallNet net = BuildSmallNet(*p, type, refusal, fixedInput);
            ASSERT_EQ(refusal, "");
            const auto rows = Rows(*p, 1000, 200);
            std::vector<int> emulated;
            for (const auto& row : rows) emulated.push_back(EmulateSmallNet(net, row.data()));
            std::string log;
            EXPECT_EQ(RunOnCortexM4(GenerateSmallCSource(*p, net, "small"), net, rows, log), emulated) << log.substr(0, 2000);
        }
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
