/*
 * Builds the generated network's C source with a small test program for an ATmega328P or a
 * Cortex-M4F, measures its sections, and runs it under an emulator to read back each decision, the
 * deepest stack use and, on AVR, the cycle count. RunOnDevice drives the path: it checks the
 * tools, writes every source into a CScratch folder, compiles and links through the shell, totals
 * the size tool's output with SectionTotal, then parses the emulator's output. The generated
 * programs print "decided N", "cycles N", "stack N" and "end" lines, and the parser depends on
 * exactly those words. DescribeDeviceRun turns the DeviceRun into summary lines against LimitsOf.
 */
#include "files/device_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/code_size.h"
#include "files/messages.h"
#include "model/text.h"

namespace ks {

namespace {

namespace fs = std::filesystem;

// A folder of its own for one build, removed afterwards.
class CScratch {
public:
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable buffer; if it fails
    // m_path stays empty and Ok() is false.
    CScratch() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "kestrine-device-XXXXXX").string();
        if (!ec && mkdtemp(pattern.data())) m_path = pattern;
    }
    // Removes the folder and everything in it, ignoring errors, so every early return from
    // RunOnDevice cleans up.
    ~CScratch() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    bool Ok() const { return !m_path.empty(); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // The stream is a temporary, flushed and closed at the end of the statement, before the file
    // is compiled.
    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name), std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};

// command -v exits 0 only when the shell can find the program.
bool Installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The cases as a C table of the inputs the decide function takes.
std::string CaseTable(const SmallNet& net, const std::vector<std::vector<double>>& rows, const char* storage,
                      const std::string& P) {
    // int32_t when the network takes fixed-point inputs, double for a Fixed network, float
    // otherwise; this must match the input array in the generated program.
    const char* type = net.fixedInput ? "int32_t" : net.type == CNumberType::Fixed ? "double" : "float";
    // The first dimension is at least 1 because C allows no empty array; an empty case list gets
    // one zero row below.
    std::string table =
        Format("static const %s%s cases[%zu][%s_NET_INPUTS] = {\n", storage, type, std::max<std::size_t>(rows.size(), 1), P.c_str());
    for (const auto& row : rows) {
        table += "    {";
        // %a writes the value in hexadecimal floating point, so it reaches the device bit for bit;
        // a float network's value is rounded through float first, so 0.1 is written as 0.1f's
        // value.
        for (double x : row)
            table += net.fixedInput ? Format("%ld, ", static_cast<long>(FixedInputValue(net, x)))
                   : net.type == CNumberType::Fixed ? Format("%a, ", x)
                                                    : Format("%a, ", static_cast<double>(static_cast<float>(x)));
        table += "},\n";
    }
    if (rows.empty()) table += "    {0},\n";
    return table + "};\n";
}

// The Uno's program: the cases in program memory, each decided with Timer 1
// counting CPU cycles, the results printed over the serial port; the stack is
// painted first and its deepest use found after.
std::string UnoProgram(const SmallNet& net, const std::string& header, const std::string& prefix,
                       const std::vector<std::vector<double>>& rows) {
    // The upper-case prefix names the macros; the prefix as given names the decide function.
    const std::string P = Upper(prefix);
    // The stack is painted with 0xA5 from the heap start to 32 bytes below SP; afterwards the
    // first unpainted byte marks the deepest use, counted down from RAMEND. Timer 1 counts single
    // cycles and the ISR counts wraps. A wrap still pending when interrupts are off, with a low
    // count, happened before the read: for overflows 2, t 100 and TOV1 set that gives
    // 2*65536+100+65536 = 196708. The doubled % survives Format.
    return Format(R"C(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdio.h>
#include "%s"

%s
static volatile uint16_t overflows;
ISR(TIMER1_OVF_vect) { ++overflows; }
static int put(char c, FILE *f) { (void)f; while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; return 0; }
static FILE out = FDEV_SETUP_STREAM(put, NULL, _FDEV_SETUP_WRITE);
extern uint8_t __heap_start;

int main(void) {
    %s in[%s_NET_INPUTS];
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
        for (i = 0; i < %s_NET_INPUTS; ++i) in[i] = cases[n][i];
        overflows = 0;
        TCNT1 = 0;
        TCCR1B = 1;
        d = %s_net_decide(in);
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
    printf("cycles %%lu\nstack %%u\nend\n", most, (unsigned)(RAMEND - (uint16_t)p));
    cli();
    sleep_enable();
    sleep_cpu();
    return 0;
}
)C",
                  header.c_str(), CaseTable(net, rows, "__flash ", P).c_str(), net.fixedInput ? "int32_t" : "float",
                  P.c_str(), rows.size(), P.c_str(), prefix.c_str());
}

// The Cortex-M4F's program: a vector table, a reset that turns the FPU on,
// the stack painted, and the decisions printed through semihosting; linked
// to run where the mps2-an386 board has memory, with newlib's string
// functions only.
constexpr const char* kM4Link = R"(MEMORY { CODE (rwx) : ORIGIN = 0x00000000, LENGTH = 4M  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M }
SECTIONS {
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > CODE
  .data : { *(.data*) } > CODE
  .bss (NOLOAD) : { __bss_start = .; *(.bss*) *(COMMON) __bss_end = .; } > CODE
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
)";

// The vector table starts with the initial stack pointer and the reset handler; any fault prints
// "fault" and exits. decide_all is noinline so its frames lie below the local `here`, inside the
// 16384 painted words, and the stack is the distance from `here` to the first overwritten word.
// dsb and isb make the FPU enable take effect before any float instruction.
std::string M4Program(const SmallNet& net, const std::string& header, const std::string& prefix,
                      const std::vector<std::vector<double>>& rows) {
    return Format(R"C(#include <stddef.h>
#include <stdint.h>
#include "%s"

%s
static int semihost(int op, const void *arg) {
    register int r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = arg;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}
static void say(const char *s) { semihost(4, s); }
static void say_long(const char *what, long v) {
    char b[16];
    int i = 15, neg = v < 0;
    unsigned long u = neg ? 0ul - (unsigned long)v : (unsigned long)v;
    b[i] = 0;
    do { b[--i] = (char)('0' + u %% 10); u /= 10; } while (u);
    if (neg) b[--i] = '-';
    say(what);
    say(b + i);
    say("\n");
}
extern uint32_t __bss_start, __bss_end, __stack_top;
static __attribute__((noinline)) void decide_all(void) {
    size_t n;
    for (n = 0; n < %zu; ++n) say_long("decided ", (long)%s_net_decide(cases[n]));
}
static void reset(void) {
    uint32_t *p;
    uint32_t here;
    for (p = &__bss_start; p < &__bss_end; ++p) *p = 0;
    *(volatile uint32_t *)0xE000ED88 |= 0xFu << 20; /* the FPU on */
    __asm__ volatile("dsb\n isb");
    for (p = &__stack_top - 16384; p < &here - 16; ++p) *p = 0xA5A5A5A5u;
    decide_all();
    for (p = &__stack_top - 16384; *p == 0xA5A5A5A5u; ++p) {}
    say_long("stack ", (long)((char *)&here - (char *)p));
    say("end\n");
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
                  header.c_str(), CaseTable(net, rows, "", Upper(prefix)).c_str(), rows.size(), prefix.c_str());
}

// The sizes `size -A` prints for the named sections (a name ending in '*'
// stands for every section it starts).
long SectionTotal(const std::string& sizeOutput, const std::vector<std::string>& names) {
    // Header lines of `size -A` have no number in second place and are skipped; ".text*" matches
    // ".text" and ".text.startup" by prefix.
    long total = 0;
    std::istringstream in(sizeOutput);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        long size = 0;
        if (!(fields >> name >> size)) continue;
        for (const std::string& n : names)
            if (n.back() == '*' ? name.rfind(n.substr(0, n.size() - 1), 0) == 0 : name == n) total += size;
    }
    return total;
}

struct Tools {
    const char* compiler;
    const char* size;
    const char* emulator;
    const char* packages;  // the Debian packages that bring them
};

// Any target other than Avr gets the ARM tools.
Tools ToolsOf(DeviceTarget target) {
    return target == DeviceTarget::Avr
               ? Tools{"avr-gcc", "avr-size", "simavr", "gcc-avr avr-libc simavr"}
               : Tools{"arm-none-eabi-gcc", "arm-none-eabi-size", "qemu-system-arm",
                       "gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm"};
}

}  // namespace

// Byte counts that DescribeDeviceRun prints beside the measured flash and RAM.
DeviceLimits LimitsOf(DeviceTarget target) {
    return target == DeviceTarget::Avr ? DeviceLimits{"an ATmega328P (Arduino Uno)", 32256, 2048}
                                       : DeviceLimits{"a Cortex-M4F with 256 KB of flash and 64 KB of RAM", 262144, 65536};
}

DeviceRun RunOnDevice(DeviceTarget target, const CSource& c, const SmallNet& net, const std::string& prefix,
                      const std::vector<std::vector<double>>& rows) {
    DeviceRun run;
    const Tools tools = ToolsOf(target);
    // Only the compiler and the size tool are needed to build and measure; the emulator is checked
    // after building, so sizes are still reported without it.
    for (const char* program : {tools.compiler, tools.size})
        if (!Installed(program)) {
            run.why = Format(msg::kToolNotInstalled, program, tools.packages);
            return run;
        }
    CScratch dir;
    if (!dir.Ok()) {
        run.why = msg::kNoBuildFolder;
        return run;
    }
    const bool avr = target == DeviceTarget::Avr;
    dir.Write(c.headerName, c.header);
    dir.Write(c.sourceName, c.source);
    dir.Write("program.c", avr ? UnoProgram(net, c.headerName, prefix, rows) : M4Program(net, c.headerName, prefix, rows));
    // Only the ARM build has its own link script; AVR links with the toolchain's defaults.
    if (!avr) dir.Write("link.ld", kM4Link);
    const std::string cc = std::string(tools.compiler) + (avr ? " -mmcu=atmega328p -DF_CPU=16000000UL -Os "
                                                               : " -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 -Os ");
    auto path = [&](const std::string& f) { return ShellQuoted(dir.File(f)); };
    const std::string link = avr ? "" : "-nostartfiles -T " + path("link.ld") + " --specs=nano.specs -Wl,--gc-sections ";
    // The three steps are chained with && so the first failure stops the rest; all their output
    // goes to build.txt, which becomes the log on failure.
    const std::string build = cc + "-std=gnu11 -c " + path(c.sourceName) + " -o " + path("net.o") + " && " + cc +
                              "-std=gnu11 -c " + path("program.c") + " -o " + path("program.o") + " && " + cc + link +
                              path("net.o") + " " + path("program.o") + " -o " + path("decide.elf") + " > " +
                              path("build.txt") + " 2>&1";
    if (std::system(build.c_str()) != 0) {
        run.log = dir.Read("build.txt");
        run.why = std::string(tools.compiler) + " did not build it";
        return run;
    }
    run.built = true;
    // Only net.o is measured, so the totals cover the network and not the test program; an
    // unreadable report leaves every total at 0.
    std::system((std::string(tools.size) + " -A " + path("net.o") + " > " + path("size.txt") + " 2>&1").c_str());
    const std::string sizes = dir.Read("size.txt");
    // On AVR constant data outside program memory is copied into RAM at start.
    run.flash = SectionTotal(sizes, {".text*", ".progmem*", ".rodata*", ".data*"});
    run.ram = SectionTotal(sizes, avr ? std::vector<std::string>{".data*", ".bss*", ".rodata*"}
                                      : std::vector<std::string>{".data*", ".bss*"});
    if (!Installed(tools.emulator)) {
        run.why = Format(msg::kToolNotInstalled, tools.emulator, tools.packages);
        return run;
    }
    // simavr prints the serial port on stderr a line at a time, coloured.
    const std::string emulate = avr ? "simavr -m atmega328p -f 16000000 " + path("decide.elf")
                                    : "qemu-system-arm -M mps2-an386 -nographic -monitor none -serial none -semihosting "
                                      "-kernel " + path("decide.elf");
    // timeout caps a hung emulator at 600 seconds; the exit status is ignored and only the "end"
    // line tells whether it ran.
    std::system(("timeout 600 " + emulate + " > " + path("run.txt") + " 2>&1").c_str());
    run.log = dir.Read("run.txt");
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
        // Strips colour sequences from each ESC to the next 'm'; an escape with no 'm' after it
        // removes the rest of the line.
        for (std::size_t at; (at = line.find('\x1b')) != std::string::npos;) line.erase(at, line.find('m', at) + 1 - at);
        long value = 0;
        // Each decision line is appended in order; cycles and stack keep the last value seen. The
        // Cortex-M4 program prints no cycles line, and DescribeDeviceRun treats a negative count
        // as not counted.
        if (std::sscanf(line.c_str(), "decided %ld", &value) == 1) run.decisions.push_back(static_cast<int>(value));
        if (std::sscanf(line.c_str(), "cycles %ld", &value) == 1) run.cycles = value;
        if (std::sscanf(line.c_str(), "stack %ld", &value) == 1) run.stack = value;
        // The program prints "end" only after every case and the stack line, so a crash or timeout
        // leaves ran false.
        if (line.rfind("end", 0) == 0) run.ran = true;
    }
    if (!run.ran) run.why = std::string(tools.emulator) + " did not run it to its end";
    return run;
}

// One line when nothing was built, a size line plus a reason when it built but did not run,
// otherwise a size line and a stack and time line.
std::vector<std::string> DescribeDeviceRun(DeviceTarget target, const DeviceRun& run) {
    const DeviceLimits limits = LimitsOf(target);
    const char* name = target == DeviceTarget::Avr ? "avr" : "cortex-m4";
    std::vector<std::string> lines;
    if (!run.built) return {Format("target %s: not measured: %s", name, run.why.c_str())};
    lines.push_back(Format("target %s: the network takes %ld bytes of program memory (of %ld) and %ld bytes of RAM "
                           "(of %ld) on %s",
                           name, run.flash, limits.flash, run.ram, limits.ram, limits.name));
    if (!run.ran) {
        lines.push_back(Format("target %s: stack and time not measured: %s", name, run.why.c_str()));
        return lines;
    }
    std::string line = Format("target %s: one decision takes %ld bytes of stack", name, run.stack);
    // Cycles divided by 16 give microseconds at 16 MHz: 3200 cycles print as 200 us.
    if (run.cycles >= 0)
        line += Format(" and at most %ld cycles (%.0f us at 16 MHz), measured under simavr", run.cycles, run.cycles / 16.0);
    else
        line += ", measured under qemu-system-arm (which counts no cycles)";
    lines.push_back(line);
    return lines;
}

}  // namespace ks
