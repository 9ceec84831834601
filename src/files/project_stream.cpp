// A project file read where its parts lie, never held whole: the part
// before the scenarios is read and parsed, then the scenarios are walked by
// their sizes (to sum the project up) or read a chunk at a time.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/project_file.h"
#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

// Reads a file from a position onwards through a buffer of its own size.
class CFileWindow {
public:
    CFileWindow(int fd, std::uint64_t size) : m_fd(fd), m_size(size), m_buffer(std::size_t{1} << 20) {}
    // The n bytes at `at` (n at most the buffer's size), or null past the end or on a read error.
    const std::uint8_t* At(std::uint64_t at, std::size_t n) {
        if (at > m_size || n > m_size - at) return nullptr;
        if (at < m_start || at + n > m_start + m_filled) {
            m_start = at;
            m_filled = 0;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_size - at));
            while (m_filled < want) {
                const ssize_t got = pread(m_fd, m_buffer.data() + m_filled, want - m_filled,
                                          static_cast<off_t>(at + m_filled));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return nullptr;
                m_filled += static_cast<std::size_t>(got);
            }
        }
        return m_buffer.data() + (at - m_start);
    }

private:
    int m_fd;
    std::uint64_t m_size, m_start = 0;
    std::size_t m_filled = 0;
    std::vector<std::uint8_t> m_buffer;
};

std::int32_t I32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

FileResult Damaged(const std::string& path, const std::string& problem, std::uint64_t at) {
    return {false, Format("%s is not a readable project file: %s (at byte %llu)", path.c_str(), problem.c_str(),
                          static_cast<unsigned long long>(at)),
            {}};
}

// Counts the scenarios from `at` to the end of the file, each by the count of
// stored values in its header; false where they do not fill the file exactly.
bool CountScenarios(CFileWindow& file, std::uint64_t at, std::uint64_t size, std::int64_t& count) {
    const std::uint8_t* head = file.At(at, 12);
    if (!head) return false;
    const std::int32_t announced = I32(head + 4);
    if (announced < 0 || static_cast<std::uint64_t>(announced) > (size - at - 12) / kScenarioHeaderSize) return false;
    std::uint64_t pos = at + 12;
    for (std::int32_t i = 0; i < announced; ++i) {
        const std::uint8_t* h = file.At(pos, kScenarioHeaderSize);
        if (!h) return false;
        const std::int32_t values = I32(h + scenario_header::kInputCount);
        pos += kScenarioHeaderSize;
        if (values < 0 || static_cast<std::uint64_t>(values) > (size - pos) / kVarInfoRecordSize) return false;
        pos += static_cast<std::uint64_t>(values) * kVarInfoRecordSize;
    }
    count = announced;
    return pos == size;
}


// A project file opened for reading where its parts lie: the part before the
// scenarios parsed (into `head` and `model`), and where the scenarios begin.
struct COpenedProject {
    int fd = -1;
    std::uint64_t size = 0, scenariosAt = 0;
    CProject head;
    std::unique_ptr<CReceptorMgr> model;
    ~COpenedProject() {
        if (fd >= 0) close(fd);
    }
};

FileResult Open(const std::string& path, COpenedProject& f) {
    // Without O_NONBLOCK, opening a pipe waits for a writer: the check below must come first.
    f.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f.fd < 0) return {false, "cannot open " + path + ": " + std::strerror(errno), {}};
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {false, "cannot read " + path + ": not a regular file", {}};
    f.size = static_cast<std::uint64_t>(st.st_size);
    if (f.size > kMaxProjectFileBytes) return {false, "cannot read " + path + ": the file is too large", {}};
    // The part before the scenarios, read in growing prefixes until it parses
    // (a prefix that ends inside it fails as a cut file would).
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t prefix = std::min<std::uint64_t>(f.size, 1 << 20);; prefix = std::min(f.size, prefix * 4)) {
        bytes.resize(static_cast<std::size_t>(prefix));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(f.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {false, "cannot read " + path + (got < 0 ? ": " + std::string(std::strerror(errno)) : ""), {}};
            done += static_cast<std::size_t>(got);
        }
        CProject attempt;
        ByteReader in(bytes.data(), bytes.size());
        if (ReadProjectHead(in, attempt, f.model)) {
            f.scenariosAt = in.Offset();
            f.head.TakeLoaded(attempt);
            return {};
        }
        if (prefix == f.size) return Damaged(path, in.Problem(), in.FailedAt());
    }
}

// Damaged past the head: the whole read names the fault as every reader does.
FileResult DamagedScenarios(const std::string& path, std::uint64_t at) {
    CProject full;
    const FileResult r = ReadProjectFileWhole(path, full);
    return r.ok ? Damaged(path, "the scenarios do not fill the file", at) : r;
}

void Finish(COpenedProject& f, std::unique_ptr<CScenarioMgr> scenarios, CProject& fresh) {
    fresh.TakeLoaded(f.head);
    fresh.Adopt(std::move(f.model), std::move(scenarios));
    FixUpPointers(fresh);
}

}  // namespace

FileResult ReadProjectSummary(const std::string& path, CProject& fresh, ProjectSummary& summary) {
    COpenedProject f;
    if (FileResult r = Open(path, f); !r.ok) return r;
    CFileWindow file(f.fd, f.size);
    if (!CountScenarios(file, f.scenariosAt, f.size, summary.scenarios)) return DamagedScenarios(path, f.scenariosAt);
    auto none = std::make_unique<CScenarioMgr>(0, f.model.get());
    Finish(f, std::move(none), fresh);
    return {};
}

FileResult ReadProjectFile(const std::string& path, CProject& fresh, LoadProgress* progress) {
    COpenedProject f;
    if (FileResult r = Open(path, f); !r.ok) return r;
    if (progress) progress->total = f.size;
    CFileWindow file(f.fd, f.size);
    auto sm = std::make_unique<CScenarioMgr>(0, f.model.get());
    const std::uint8_t* head = file.At(f.scenariosAt, 12);
    if (!head) return DamagedScenarios(path, f.scenariosAt);
    sm->m_ID = I32(head);
    const std::int32_t count = I32(head + 4);
    sm->m_iOwnerModelID = f.model->m_ID;
    if (count < 0 || static_cast<std::uint64_t>(count) > (f.size - f.scenariosAt - 12) / kScenarioHeaderSize)
        return DamagedScenarios(path, f.scenariosAt);
    std::uint64_t pos = f.scenariosAt + 12;
    for (std::int32_t i = 0; i < count; ++i) {
        if (progress && i % 1024 == 0) {
            progress->done = pos;
            if (progress->cancelled) return {false, {}, {}};
        }
        // Each record read from the window as the whole reader reads it.
        const std::uint8_t* h = file.At(pos, kScenarioHeaderSize);
        if (!h) return DamagedScenarios(path, pos);
        const std::int32_t values = I32(h + scenario_header::kInputCount);
        if (values < 0 || static_cast<std::uint64_t>(values) > (f.size - pos - kScenarioHeaderSize) / kVarInfoRecordSize)
            return DamagedScenarios(path, pos);
        const std::size_t bytes = kScenarioHeaderSize + static_cast<std::size_t>(values) * kVarInfoRecordSize;
        const std::uint8_t* record = file.At(pos, bytes);
        if (!record) return DamagedScenarios(path, pos);  // larger than the window too
        ByteReader in(record, bytes);
        if (!ReadScenario(in, *sm, *f.model) || in.Remaining() != 0) return DamagedScenarios(path, pos);
        pos += bytes;
    }
    if (pos != f.size) return DamagedScenarios(path, pos);
    if (progress) progress->done = f.size;
    Finish(f, std::move(sm), fresh);
    return {};
}

}  // namespace ks
