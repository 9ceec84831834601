// A project file read where its parts lie, never held whole: the part
// before the scenarios is read and parsed, then the scenarios are walked by
// their sizes (to sum the project up) or read a chunk at a time.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/messages.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/text.h"

namespace ks {

namespace {

// Reads n bytes at `at`; false on a read error or the end of the file.
bool ReadAt(int fd, std::uint8_t* out, std::size_t n, std::uint64_t at) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Bytes of a project file by their place in it, however they are held.
class IByteWindow {
public:
    virtual ~IByteWindow() = default;
    // The n bytes at `at`, or null where they cannot be had (past the end, a read error).
    virtual const std::uint8_t* At(std::uint64_t at, std::size_t n) = 0;
};

// Reads a file from a position onwards through a buffer of its own size.
class CFileWindow : public IByteWindow {
public:
    CFileWindow(int fd, std::uint64_t size) : m_fd(fd), m_size(size), m_buffer(std::size_t{1} << 20) {}
    // n at most the buffer's size.
    const std::uint8_t* At(std::uint64_t at, std::size_t n) override {
        if (at > m_size || n > m_size - at) return nullptr;
        if (at < m_start || at + n > m_start + m_filled) {
            m_start = at;
            m_filled = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_size - at));
            if (!ReadAt(m_fd, m_buffer.data(), m_filled, at)) {
                m_filled = 0;
                return nullptr;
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

// A file held as the bytes before its scenarios and the scenarios' bytes in
// pieces one after another: a range within a piece is read where it lies,
// one across pieces is copied together.
class CPieceWindow : public IByteWindow {
public:
    CPieceWindow(const std::vector<std::uint8_t>& head, const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& pieces)
        : m_head(head), m_pieces(pieces) {
        std::uint64_t at = head.size();
        for (const auto& p : pieces) {
            m_starts.push_back(at);
            at += p->size();
        }
        m_size = at;
    }
    std::uint64_t Size() const { return m_size; }
    const std::uint8_t* At(std::uint64_t at, std::size_t n) override {
        if (at > m_size || n > m_size - at || at < m_head.size()) return nullptr;
        std::size_t i = static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
        std::uint64_t offset = at - m_starts[i];
        if (offset + n <= m_pieces[i]->size()) return m_pieces[i]->data() + offset;
        m_joined.clear();
        for (; m_joined.size() < n; ++i, offset = 0) {
            const std::size_t take = std::min<std::size_t>(n - m_joined.size(), m_pieces[i]->size() - offset);
            m_joined.insert(m_joined.end(), m_pieces[i]->data() + offset, m_pieces[i]->data() + offset + take);
        }
        return m_joined.data();
    }

private:
    const std::vector<std::uint8_t>& m_head;
    const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& m_pieces;
    std::vector<std::uint64_t> m_starts;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_joined;
};

// Walks the scenarios from `at` (their manager's header) to the end of the
// file, each by the count of stored values in its header: `record(pos,
// bytes, index)` is told where each lies. False where they do not fill the
// file exactly or `record` says no.
bool WalkScenarios(IByteWindow& file, std::uint64_t at, std::uint64_t size, std::int32_t& id, std::int32_t& count,
                   const std::function<bool(std::uint64_t, std::size_t, std::int32_t)>& record) {
    const std::uint8_t* head = file.At(at, 12);
    if (!head) return false;
    id = ByteReader(head, 12).I32At(0);
    count = ByteReader(head, 12).I32At(4);
    if (count < 0 || static_cast<std::uint64_t>(count) > (size - at - 12) / kScenarioHeaderSize) return false;
    std::uint64_t pos = at + 12;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* h = file.At(pos, kScenarioHeaderSize);
        if (!h) return false;
        const std::int32_t values = ByteReader(h, kScenarioHeaderSize).I32At(scenario_header::kInputCount);
        if (values < 0 || static_cast<std::uint64_t>(values) > (size - pos - kScenarioHeaderSize) / kVarInfoRecordSize)
            return false;
        const std::size_t bytes = kScenarioHeaderSize + static_cast<std::size_t>(values) * kVarInfoRecordSize;
        if (!record(pos, bytes, i)) return false;
        pos += bytes;
    }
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
    if (f.fd < 0) return {false, Format(msg::kCannotOpen, path.c_str(), std::strerror(errno)), {}};
    struct stat st;
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {false, Format(msg::kCannotRead, path.c_str(), msg::kNotARegularFile), {}};
    f.size = static_cast<std::uint64_t>(st.st_size);
    if (f.size > kMaxProjectFileBytes) return {false, Format(msg::kCannotRead, path.c_str(), msg::kFileTooLarge), {}};
    // The part before the scenarios, read in growing prefixes until it parses
    // (a prefix that ends inside it fails as a cut file would).
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t prefix = std::min<std::uint64_t>(f.size, 1 << 20);; prefix = std::min(f.size, prefix * 4)) {
        bytes.resize(static_cast<std::size_t>(prefix));
        errno = 0;
        if (!ReadAt(f.fd, bytes.data(), bytes.size(), 0))
            return {false, "cannot read " + path + (errno ? ": " + std::string(std::strerror(errno)) : ""), {}};
        CProject attempt;
        ByteReader in(bytes.data(), bytes.size());
        if (ReadProjectHead(in, attempt, f.model)) {
            f.scenariosAt = in.Offset();
            f.head.TakeLoaded(attempt);
            return {};
        }
        if (prefix == f.size) return NotAReadableProject(path, in.Problem(), in.FailedAt());
    }
}

// Damaged past the head: the whole read names the fault as every reader does.
FileResult DamagedScenarios(const std::string& path, std::uint64_t at) {
    CProject full;
    const FileResult r = ReadProjectFileWhole(path, full);
    return r.ok ? NotAReadableProject(path, "the scenarios do not fill the file", at) : r;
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
    std::int32_t id = 0, count = 0;
    if (!WalkScenarios(file, f.scenariosAt, f.size, id, count, [](std::uint64_t, std::size_t, std::int32_t) { return true; }))
        return DamagedScenarios(path, f.scenariosAt);
    summary.scenarios = count;
    auto none = std::make_unique<CScenarioMgr>(0, f.model.get());
    Finish(f, std::move(none), fresh);
    return {};
}

namespace {

// Reads every scenario from `f.scenariosAt` to `f.size` into a new manager;
// null when they do not fill the bytes exactly or the load was cancelled.
std::unique_ptr<CScenarioMgr> ReadScenariosFrom(IByteWindow& file, COpenedProject& f, LoadProgress* progress,
                                                bool& cancelled) {
    auto sm = std::make_unique<CScenarioMgr>(0, f.model.get());
    std::int32_t id = 0, count = 0;
    const bool whole = WalkScenarios(file, f.scenariosAt, f.size, id, count, [&](std::uint64_t pos, std::size_t bytes, std::int32_t i) {
        if (progress && i % 1024 == 0) {
            progress->done = pos;
            if ((cancelled = progress->cancelled)) return false;
        }
        // Each record read from the window as the whole reader reads it.
        const std::uint8_t* record = file.At(pos, bytes);  // null when larger than the window too
        ByteReader in(record, record ? bytes : 0);
        return record && ReadScenario(in, *sm, *f.model) && in.Remaining() == 0;
    });
    if (!whole) return nullptr;
    sm->m_ID = id;
    sm->m_iOwnerModelID = f.model->m_ID;
    return sm;
}

}  // namespace

FileResult ReadProjectFile(const std::string& path, CProject& fresh, LoadProgress* progress) {
    COpenedProject f;
    if (FileResult r = Open(path, f); !r.ok) return r;
    if (progress) progress->total = f.size;
    CFileWindow file(f.fd, f.size);
    bool cancelled = false;
    std::unique_ptr<CScenarioMgr> sm = ReadScenariosFrom(file, f, progress, cancelled);
    if (cancelled) return {false, {}, {}};
    if (!sm) return DamagedScenarios(path, f.scenariosAt);
    if (progress) progress->done = f.size;
    Finish(f, std::move(sm), fresh);
    return {};
}

FileResult ReadProjectPieces(const std::vector<std::uint8_t>& head,
                             const std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& pieces,
                             const std::string& name, CProject& fresh) {
    COpenedProject f;
    CPieceWindow file(head, pieces);
    f.size = file.Size();
    CProject attempt;
    ByteReader in(head.data(), head.size());
    if (!ReadProjectHead(in, attempt, f.model)) return NotAReadableProject(name, in.Problem(), in.FailedAt());
    f.scenariosAt = in.Offset();
    if (f.scenariosAt != head.size()) return NotAReadableProject(name, "the scenarios do not begin where they should", f.scenariosAt);
    f.head.TakeLoaded(attempt);
    bool cancelled = false;
    std::unique_ptr<CScenarioMgr> sm = ReadScenariosFrom(file, f, nullptr, cancelled);
    if (!sm) return NotAReadableProject(name, "the scenarios do not fill the file", f.scenariosAt);
    Finish(f, std::move(sm), fresh);
    return {};
}

}  // namespace ks
