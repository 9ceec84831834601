// A project file summed up without building its scenarios: the part before
// them is read and parsed, the scenarios are walked by their sizes.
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

}  // namespace

FileResult ReadProjectSummary(const std::string& path, CProject& fresh, ProjectSummary& summary) {
    // Without O_NONBLOCK, opening a pipe waits for a writer: the check below must come first.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {false, "cannot open " + path + ": " + std::strerror(errno), {}};
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {false, "cannot read " + path + ": not a regular file", {}};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxProjectFileBytes) return {false, "cannot read " + path + ": the file is too large", {}};
    // The part before the scenarios, read in growing prefixes until it parses
    // (a prefix that ends inside it fails as a cut file would).
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<CReceptorMgr> model;
    std::uint64_t scenariosAt = 0;
    for (std::uint64_t prefix = std::min<std::uint64_t>(size, 1 << 20);; prefix = std::min(size, prefix * 4)) {
        bytes.resize(static_cast<std::size_t>(prefix));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {false, "cannot read " + path + (got < 0 ? ": " + std::string(std::strerror(errno)) : ""), {}};
            done += static_cast<std::size_t>(got);
        }
        CProject attempt;
        ByteReader in(bytes.data(), bytes.size());
        if (ReadProjectHead(in, attempt, model)) {
            scenariosAt = in.Offset();
            fresh.TakeLoaded(attempt);
            break;
        }
        if (prefix == size) return Damaged(path, in.Problem(), in.FailedAt());
    }
    bytes = {};
    CFileWindow file(fd, size);
    if (!CountScenarios(file, scenariosAt, size, summary.scenarios)) {
        // Damaged: the full read names the fault as every other reader does.
        CProject full;
        const FileResult r = ReadProjectFile(path, full);
        return r.ok ? Damaged(path, "the scenarios do not fill the file", scenariosAt) : r;
    }
    auto none = std::make_unique<CScenarioMgr>(0, model.get());
    fresh.Adopt(std::move(model), std::move(none));
    FixUpPointers(fresh);
    return {};
}

}  // namespace ks
