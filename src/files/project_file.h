#pragma once
#include <atomic>
// The project file (.ksm) and, in export mode, the runtime file (.ksr).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/byte_io.h"
#include "files/record_layout.h"
#include "files/safe_file.h"

namespace ks {

class CProject;
class CReceptorMgr;

// Writes the project file (exportMode false) or the runtime file (true).
void WriteProject(ByteWriter& out, const CProject& project, bool exportMode);

// Reads a project file into `project`, which must be freshly constructed.
// On a damaged file returns false and leaves the reason and offset in `in`.
// How far a load has come, for a window that shows it; another thread may
// read it and ask the load to stop.
struct LoadProgress {
    std::atomic<std::uint64_t> done{0}, total{0};  // bytes
    std::atomic<bool> cancelled{false};
};

bool ReadProject(ByteReader& in, CProject& project, LoadProgress* progress = nullptr);
// What comes before the scenarios: the inputs and outputs into `project`,
// the network into `model`; `in` is left where the scenarios begin.
bool ReadProjectHead(ByteReader& in, CProject& project, std::unique_ptr<CReceptorMgr>& model);

// The refusal of a damaged project file, naming the problem and its byte.
FileResult NotAReadableProject(const std::string& path, const std::string& problem, std::uint64_t at);

// One scenario record (its header and stored values) from where `in` stands,
// appended to `sm`; false (with the problem in `in`) where it does not fit.
class CScenarioMgr;
bool ReadScenario(ByteReader& in, CScenarioMgr& sm, const CReceptorMgr& model);

// A project's summary without its scenarios: everything before them is read
// (and only that), the scenarios are counted and checked by their sizes as
// they lie in the file, so a file of a million of them is summed up in the
// time of reading it and in the memory of its network. `fresh` gets the
// inputs, outputs and network and no scenarios.
struct ProjectSummary {
    std::int64_t scenarios = 0;
};
FileResult ReadProjectSummary(const std::string& path, CProject& fresh, ProjectSummary& summary);

// Re-links loaded objects by their IDs, marks the project open and sorts its scenarios.
void FixUpPointers(CProject& project);

// The bytes a save writes, and those of the runtime file (the project must have a network).
// `scenariosAt`, when given, receives the offset where the scenarios begin
// (they run to the end).
std::vector<std::uint8_t> ProjectBytes(const CProject& project, std::size_t* scenariosAt = nullptr);
std::vector<std::uint8_t> RuntimeBytes(const CProject& project);
// Saves to a path without ever destroying the previous file.
// The largest project file the reader takes: what a writer or an import
// would make larger is refused before anything is written.
inline constexpr std::uint64_t kMaxProjectFileBytes = std::uint64_t{1} << 30;
// Why a project image cannot be saved (too large to be read back); empty when it can.
std::string TooLargeToRead(const std::string& path, std::uint64_t bytes);

// The scenarios are written `chunkBytes` at a time (tests make it small).
FileResult SaveProjectFile(const std::string& path, const CProject& project, std::size_t chunkBytes = std::size_t{1} << 20);
// A project file in two parts, so a big one is never held whole: the bytes
// before the scenarios, and the scenarios' bytes given to `emit` about
// `chunkBytes` at a time (false when `emit` refused a piece).
std::vector<std::uint8_t> ProjectHeadBytes(const CProject& project);
bool EmitScenarioBytes(const CProject& project, std::size_t chunkBytes,
                       const std::function<bool(const std::uint8_t*, std::size_t)>& emit);
// Loads a file into a fresh project and swaps it into `project` only on
// success; the project's name becomes the file name, the model's its title.
FileResult LoadProjectFile(const std::string& path, CProject& project);
// The two halves of a load, so that the reading can run on a thread of its
// own: ReadProjectFile fills a fresh project (the message of a failure names
// the file; a cancelled load fails with an empty message), InstallLoaded
// swaps it into `project` as LoadProjectFile does.
// The scenarios are read where they lie, a chunk at a time, so the file is
// never held whole beside them; a damaged file is read whole to name its
// fault as ReadProject does.
FileResult ReadProjectFile(const std::string& path, CProject& fresh, LoadProgress* progress = nullptr);
// The same, the file read whole first.
FileResult ReadProjectFileWhole(const std::string& path, CProject& fresh, LoadProgress* progress = nullptr);
// The same from a file held as the bytes before its scenarios (exactly) and
// the scenarios' bytes in pieces one after another, never joined whole;
// `name` stands for the file in a refusal.
FileResult ReadProjectPieces(const std::vector<std::uint8_t>& head,
                             const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& pieces,
                             const std::string& name, CProject& fresh);
void InstallLoaded(CProject& fresh, const std::string& path, CProject& project);
// The same from bytes a save wrote; `name` stands for the file in messages
// and becomes the project's name.
FileResult LoadProjectBytes(const std::vector<std::uint8_t>& bytes, const std::string& name, CProject& project);
// Writes the runtime file.
FileResult SaveRuntimeFile(const std::string& path, const CProject& project);

}  // namespace ks
