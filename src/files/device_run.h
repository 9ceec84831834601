#pragma once
// The float and fixed-point exports run on emulated devices: built with the
// target's compiler together with a small program that decides given cases,
// run under the target's emulator (simavr for an ATmega328P at 16 MHz,
// qemu-system-arm for a Cortex-M4F), and read back: each decision, the stack
// a decision took, and on AVR the CPU cycles of the slowest one. Also the
// program memory and RAM the network's own object takes.
#include <string>
#include <vector>

#include "files/c_export.h"
#include "files/c_export_small.h"

namespace ks {

enum class DeviceTarget { Avr, CortexM4 };

struct DeviceLimits {
    const char* name;
    long flash, ram;  // bytes
};
// An Arduino Uno's ATmega328P (program memory less its boot loader), and a
// small Cortex-M4F part.
DeviceLimits LimitsOf(DeviceTarget target);

struct DeviceRun {
    bool built = false;        // the compiler made the program
    bool ran = false;          // the emulator ran it to its end
    std::string why;           // when not built or not run: what is missing or failed
    std::vector<int> decisions;
    long cycles = -1;          // the slowest decision (AVR only; -1 when not counted)
    long stack = -1;           // bytes of stack the deepest decision took
    long flash = 0, ram = 0;   // the network's object: program memory, static RAM
    std::string log;           // what the compiler or the emulator printed
};

// `rows`: the inputs of each case as the project's input list holds them.
// `prefix` names the export's files and functions.
DeviceRun RunOnDevice(DeviceTarget target, const CSource& c, const SmallNet& net, const std::string& prefix,
                      const std::vector<std::vector<double>>& rows);

// The figures for people, one line each.
std::vector<std::string> DescribeDeviceRun(DeviceTarget target, const DeviceRun& run);

}  // namespace ks
