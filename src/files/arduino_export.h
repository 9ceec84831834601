#pragma once
// The small C export as an Arduino library: library.properties, the C files
// under src/, and an example sketch that decides a few of the project's
// scenarios and prints them over Serial. The tables stay in program memory on
// AVR boards; the same files build unchanged for ARM boards.
#include <string>
#include <vector>

#include "files/c_export.h"
#include "files/c_export_small.h"
#include "files/safe_file.h"

namespace ks {

class CProject;

// The scenarios the example decides: the first of each decision, then the
// next ones, up to this many.
inline constexpr std::size_t kArduinoExampleCases = 5;

// Why a number type cannot make an Arduino library (empty when it can):
// double is 32 bits on AVR boards, so neither the double export nor
// fixed-point inputs scaled in double would decide as checked.
std::string ArduinoRefusal(CNumberType type, bool fixedInput);

// The library's files in `folder` (its name, the folder's last part, names
// the library). `c` is the checked export of `project` in `type`.
std::vector<FileToWrite> ArduinoLibraryFiles(const CProject& project, CNumberType type, bool fixedInput, const CSource& c,
                                             const std::string& folder);

// The sub-folders the files go into, to be made before they are written.
std::vector<std::string> ArduinoLibraryFolders(const std::string& folder);

}  // namespace ks
