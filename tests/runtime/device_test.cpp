// The float and fixed-point exports on real devices' instruction sets: built
// with avr-gcc for the ATmega328P of an Arduino Uno and run under simavr at
// 16 MHz, and with arm-none-eabi-gcc for a Cortex-M4F and run under
// qemu-system-arm (mps2-an386, semihosting), every case is decided as the
// export's emulation decides it (which the export's check compares with the
// trainer). On the Uno the tables stay in program memory, and the cycles and
// stack of a decision are counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <fstream>

#include "files/c_export_small.h"
#include "files/device_run.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/random.h"
#include "model/text.h"
#include "support/generated_c.h"
#include "support/network_fixture.h"
#include "support/temp_dir.h"

namespace ks {
namespace {

// The cases: every scenario (up to `most`), then points in and a little beyond the ranges.
std::vector<std::vector<double>> Rows(CProject& p, std::size_t most, int randomCases) {
    auto rows = test::InputRows(p, 0, 1.0, 0.0);
    if (rows.size() > most) rows.resize(most);
    SeedRandom(19);
    const auto extra = test::InputRows(p, randomCases, 1.4, 0.2);
    rows.insert(rows.end(), extra.end() - randomCases, extra.end());
    return rows;
}

void ExpectDecidesAsEmulated(DeviceTarget target, CProject& p, CNumberType type, bool fixedInput, std::size_t scenarios,
                             int randomCases, DeviceRun* figures = nullptr) {
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, type, refusal, fixedInput);
    ASSERT_EQ(refusal, "");
    const auto rows = Rows(p, scenarios, randomCases);
    std::vector<int> emulated;
    for (const auto& row : rows) emulated.push_back(EmulateSmallNet(net, row.data()));
    const DeviceRun run = RunOnDevice(target, GenerateSmallCSource(p, net, "small"), net, "small", rows);
    ASSERT_TRUE(run.ran) << run.why << "\n" << run.log.substr(0, 2000);
    EXPECT_EQ(run.decisions, emulated) << run.log.substr(0, 2000);
    EXPECT_GT(run.stack, 0);
    EXPECT_GT(run.flash, 0);
    if (target == DeviceTarget::Avr) {
        EXPECT_GT(run.cycles, 0);
    }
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
            ExpectDecidesAsEmulated(DeviceTarget::CortexM4, *p, type, fixedInput, 1000, 200);
        }
}

TEST(Device, TheUnoDecidesTheExamplesAsTheExportsEmulation) {
    for (const char* name : {"fruit_sorting.ksm", "loan_decision.ksm"}) {
        CProject p;
        ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/" + name, p).ok);
        for (const auto& [type, fixedInput] : {std::pair{CNumberType::Fixed, true}, std::pair{CNumberType::Float, false}}) {
            SCOPED_TRACE(Format("%s %s", name, type == CNumberType::Float ? "float" : "fixed"));
            ExpectDecidesAsEmulated(DeviceTarget::Avr, p, type, fixedInput, 1000, 100);
        }
    }
}

// AVR scales integer inputs onto their sensors in 32-bit pieces, every other
// machine in 64 bits: each input's sensor value, for values all over its
// range, just beyond it and at the ends of what an int32_t holds, is the same
// on the emulated Uno as on this machine (a range that runs downwards too).
TEST(Device, TheUnoScalesIntegerInputsAsEveryMachine) {
    CProject loan;
    ASSERT_TRUE(LoadProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm", loan).ok);
    CVariable* income = loan.m_inputs.m_items[0].get();
    income->SetRange(income->m_dMax, income->m_dMin);
    // Narrow ranges scale by fewer bits than the 32 of a product's upper half.
    loan.m_inputs.m_items[1]->SetRange(0.0, 0.1);
    loan.m_inputs.m_items[2]->SetRange(5.0, 5.001);
    std::string refusal;
    const SmallNet net = BuildSmallNet(loan, CNumberType::Fixed, refusal, true);
    ASSERT_EQ(refusal, "");
    EXPECT_GT(net.sensors[0].qShift, 32);
    EXPECT_LT(net.sensors[1].qShift, 32);
    EXPECT_LT(net.sensors[2].qShift, 24);
    std::string values = "static const int32_t xs[] = {-2147483647 - 1, -2147483647, -65536, -1, 0, 1, 2147483647";
    SeedRandom(23);
    for (const auto& v : loan.m_inputs.m_items)
        for (int k = 0; k < 150; ++k) {
            const double span = v->m_dMax - v->m_dMin, x = v->m_dMin + span * (NextRandom() / 32767.0 * 1.6 - 0.3);
            values += Format(", %ld", static_cast<long>(FixedInputValue(net, x)));
        }
    values += "};\n";
    const std::string program = values + R"C(
#if defined(__AVR__)
#include <avr/io.h>
#include <avr/sleep.h>
static int put(char c, FILE *f) { (void)f; while (!(UCSR0A & (1 << UDRE0))) {} UDR0 = c; return 0; }
static FILE out = FDEV_SETUP_STREAM(put, NULL, _FDEV_SETUP_WRITE);
#endif
int main(void) {
    unsigned i, k;
#if defined(__AVR__)
    UCSR0B = 1 << TXEN0;
    stdout = &out;
#endif
    for (i = 0; i < SENSORS; ++i)
        for (k = 0; k < sizeof xs / sizeof xs[0]; ++k) printf("v %d\n", sensor_q((int)i, xs[k]));
    printf("end\n");
#if defined(__AVR__)
    sleep_enable();
    sleep_cpu();
#endif
    return 0;
}
)C";
    const CSource c = GenerateSmallCSource(loan, net, "small");
    test::TempDir dir;
    dir.Write(c.headerName, c.header);
    // The program sees the file's own helpers.
    dir.Write("scale.c", "#include <stdio.h>\n#include \"" + c.sourceName + "\"\n" + program);
    dir.Write(c.sourceName, c.source);
    auto read = [&](const std::string& file) {
        std::vector<long> got;
        std::ifstream in(dir.File(file));
        for (std::string line; std::getline(in, line);) {
            for (std::size_t at; (at = line.find('\x1b')) != std::string::npos;) line.erase(at, line.find('m', at) + 1 - at);
            long v = 0;
            if (std::sscanf(line.c_str(), "v %ld", &v) == 1) got.push_back(v);
        }
        return got;
    };
    ASSERT_EQ(std::system(("cc -std=c99 -O2 -o " + dir.File("host") + " " + dir.File("scale.c") + " > " + dir.File("cc.txt") + " 2>&1 && " +
                           dir.File("host") + " > " + dir.File("host.txt")).c_str()), 0) << test::ReadAll(dir.File("cc.txt"));
    ASSERT_EQ(std::system(("avr-gcc -mmcu=atmega328p -Os -std=gnu11 -o " + dir.File("uno.elf") + " " + dir.File("scale.c") +
                           " && timeout 120 simavr -m atmega328p -f 16000000 " + dir.File("uno.elf") + " > " + dir.File("uno.txt") + " 2>&1")
                              .c_str()), 0);
    const std::vector<long> host = read("host.txt"), uno = read("uno.txt");
    EXPECT_EQ(host.size(), 3u * (7 + 450));
    EXPECT_EQ(uno, host);
}

// The assembly the AVR exports carry leaves the compiler registers at every
// optimisation, not only at the -Os the Arduino tools use.
TEST(Device, TheUnoExportsBuildAtEveryOptimisation) {
    CProject p;
    test::BuildProject(p, 12, 3, 13);  // a block of receivers side by side, and a tail
    AddBiasToKind(*p.Model(), kProcessor);
    test::ScatterWeights(p);
    p.UpdateNetwork();
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, CNumberType::Fixed, refusal, true);
    ASSERT_EQ(refusal, "");
    const CSource c = GenerateSmallCSource(p, net, "small");
    test::TempDir dir;
    dir.Write(c.headerName, c.header);
    dir.Write(c.sourceName, c.source);
    for (const char* level : {"-O0", "-O1", "-O2", "-O3", "-Os"}) {
        const std::string cc = std::string("avr-gcc -mmcu=atmega328p -std=gnu11 -Wall -Wextra -Werror ") + level + " -c " +
                               dir.File(c.sourceName) + " -o " + dir.File("net.o") + " > " + dir.File("cc.txt") + " 2>&1";
        EXPECT_EQ(std::system(cc.c_str()), 0) << level << "\n" << test::ReadAll(dir.File("cc.txt"));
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
    ExpectDecidesAsEmulated(DeviceTarget::Avr, p, CNumberType::Fixed, true, 0, 40, &run);
    EXPECT_LE(run.ram + run.stack, 1024) << "static RAM " << run.ram << ", stack " << run.stack;
    EXPECT_LE(run.flash, LimitsOf(DeviceTarget::Avr).flash);
    for (const std::string& line : DescribeDeviceRun(DeviceTarget::Avr, run)) std::printf("64-65-10 fixed point: %s\n", line.c_str());
    // In float too: AVR sums the blocks' receivers one at a time, in the same order.
    ExpectDecidesAsEmulated(DeviceTarget::Avr, p, CNumberType::Float, false, 0, 10);
}

}  // namespace
}  // namespace ks
