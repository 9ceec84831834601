/*
 * Replaces several files as one set through a journal. Begin writes the list of temporaries and
 * targets into a journal in the first target's folder, kept locked through an open descriptor, and
 * writes a copy into each other folder. Decide renames the journal to its decided name, which is
 * the one step that commits. End removes the copies and the journal, and Abandon first removes the
 * temporaries of an undecided set. RecoverSets finds journals and copies that no process has
 * locked, and Recover finishes each decided set by renaming its temporaries or undoes an undecided
 * one. Folder syncs order these steps on disk, so a kill between any two leaves a state that the
 * next recovery can carry on from.
 */
#include "files/file_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/messages.h"
#include "model/text.h"

namespace ks::fileset {

namespace {

constexpr const char* kJournalPrefix = ".kstset-";
constexpr const char* kDecidedSuffix = ".decided";
constexpr const char* kCopySuffix = ".copy";
constexpr const char* kMagic = "kestrine file set\n";

// Test hook that Step calls with a counter; SetStepHook resets the counter to 0, and a null hook
// makes Step do nothing.
void (*g_hook)(int) = nullptr;
int g_step = 0;

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool EndsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Makes the folder's creations, renames and removals durable; a folder that cannot be opened is
// skipped silently.
void SyncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// Each field is prefixed with its length, so any byte can be carried: "/tmp" gives "4:/tmp\n".
std::string Field(const std::string& s) { return std::to_string(s.size()) + ":" + s + "\n"; }

// The journal's text: its home folder, then each temporary and its target.
std::string Serialise(const std::string& home, const std::vector<Entry>& entries) {
    std::string text = kMagic + Field(home);
    for (const Entry& e : entries) text += Field(e.temp) + Field(e.target);
    return text;
}

// For "4:/tmp\n" with at 0: colon is 1, n is 4, text[6] must be '\n', out becomes "/tmp" and at
// becomes 7. At most five digits are read, so a length stays below 100000 and cannot overflow. An
// empty length, a non-digit, or a field running past the end fails before `at` moves.
bool ReadField(const std::string& text, std::size_t& at, std::string& out) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 5) return false;
    std::size_t n = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    if (colon + 1 + n + 1 > text.size() || text[colon + 1 + n] != '\n') return false;
    out = text.substr(colon + 1, n);
    at = colon + 1 + n + 1;
    return true;
}

// Only what a journal of ours can name is acted on: a temporary of our
// naming beside its target, both absolute. A planted journal can do no more
// than a writer of that folder could do anyway.
bool Plausible(const Entry& e) {
    if (e.temp.empty() || e.temp[0] != '/' || e.target.empty() || e.target[0] != '/') return false;
    if (e.temp.find('\0') != std::string::npos || e.target.find('\0') != std::string::npos) return false;
    if (FolderOf(e.temp) != FolderOf(e.target)) return false;
    // The target must not carry the journal prefix, so recovery never renames a temporary over a
    // journal or a copy.
    return NameOf(e.temp).rfind(kTempPrefix, 0) == 0 && NameOf(e.target).rfind(kJournalPrefix, 0) != 0;
}

// One bad field or implausible pair rejects the whole journal, and so does a home with no entries;
// RecoverSets then deletes the file as unreadable.
bool Parse(const std::string& text, std::string& home, std::vector<Entry>& entries) {
    if (text.rfind(kMagic, 0) != 0) return false;
    std::size_t at = std::strlen(kMagic);
    if (!ReadField(text, at, home) || home.empty() || home[0] != '/') return false;
    entries.clear();
    while (at < text.size()) {
        Entry e;
        if (!ReadField(text, at, e.temp) || !ReadField(text, at, e.target) || !Plausible(e)) return false;
        entries.push_back(e);
    }
    return !entries.empty();
}

bool ReadSmallFile(int fd, std::string& out) {
    out.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        // Anything over 1 MiB (1048576 bytes) is refused rather than read further.
        if (out.size() > (1u << 20)) return false;
    }
}

bool WriteAll(int fd, const std::string& text) {
    return WriteAllBytes(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && fsync(fd) == 0;
}

// A file that appears under its name only once whole (unnamed until then
// where the file system allows), locked while the returned descriptor is
// open; -1 with errno on failure.
int CreateWhole(const std::string& path, const std::string& text) {
    const std::string folder = FolderOf(path);
    // O_TMPFILE makes an unnamed file in the folder. Where the file system refuses it, an
    // exclusive create is used instead, which fails if the name already exists.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed) fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // The lock is taken before any byte is written, so RecoverSets, which skips files it cannot
    // lock, leaves a named but half-written journal alone.
    bool ok = flock(fd, LOCK_EX) == 0;
    Step();  // a kill here leaves an empty file only where it cannot be unnamed
    ok = ok && WriteAll(fd, text);
    // linkat gives the finished file its name through the descriptor's /proc link, and fails if
    // that name already exists.
    if (ok && unnamed)
        ok = linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), AT_FDCWD, path.c_str(),
                    AT_SYMLINK_FOLLOW) == 0;
    if (ok) return fd;
    // errno is saved because unlink and close may overwrite it.
    const int why = errno;
    if (!unnamed) unlink(path.c_str());
    close(fd);
    errno = why;
    return -1;
}

// Sixteen hex digits from two draws of std::random_device; temporary names use the first eight and
// journal names use all sixteen.
std::string NewId() {
    std::random_device rd;
    char id[24];
    std::snprintf(id, sizeof id, "%08x%08x", rd(), rd());
    return id;
}

// The folders of a set other than its home, each holding a copy.
std::vector<std::string> OtherFolders(const std::string& home, const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    // Seeding the set with home leaves the home folder out. Each other folder appears once, in
    // order of first use, and folders are compared only as strings.
    std::set<std::string> seen{home};
    for (const Entry& e : entries)
        if (seen.insert(FolderOf(e.target)).second) out.push_back(FolderOf(e.target));
    return out;
}

void RemoveTemporaries(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        struct stat st;
        // lstat with S_ISREG keeps a symlink or folder at that name from being unlinked; a missing
        // name is skipped.
        if (lstat(e.temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(e.temp.c_str());
    }
}

void RemoveCopies(const std::string& home, const std::vector<Entry>& entries, const std::string& id) {
    for (const std::string& folder : OtherFolders(home, entries)) {
        unlink((folder + "/" + kJournalPrefix + id + kCopySuffix).c_str());
        SyncFolder(folder);
    }
}

// One set found by its journal or a copy of it.
void Recover(const std::string& home, const std::string& id, const std::vector<Entry>& listed) {
    const std::string pending = home + "/" + kJournalPrefix + id;
    const std::string decided = pending + kDecidedSuffix;
    // The decided name is tried first, because after Decide's rename only that name exists.
    bool isDecided = true;
    int fd = open(decided.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        isDecided = false;
        fd = open(pending.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        // The set ended (or was undone) after this copy was read: whatever it
        // lists that is still here is left over.
        RemoveTemporaries(listed);
        RemoveCopies(home, listed, id);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // its writer is still at work
        close(fd);
        return;
    }
    std::string text, journalHome;
    std::vector<Entry> entries;
    if (!ReadSmallFile(fd, text) || !Parse(text, journalHome, entries) || journalHome != home) {
        close(fd);
        return;  // not ours to act on; stale temporaries go by age
    }
    if (isDecided) {
        for (const Entry& e : entries) {
            struct stat st;
            // Only temporaries still present are renamed, so a rerun after a kill partway through
            // renames the rest and skips those already in place.
            if (lstat(e.temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) rename(e.temp.c_str(), e.target.c_str());
        }
        for (const std::string& folder : OtherFolders(home, entries)) SyncFolder(folder);
    } else {
        RemoveTemporaries(entries);
    }
    // The home folder is synced before the copies and the journal go, so its renames or removals
    // are durable while a journal still exists to redo them.
    SyncFolder(home);
    RemoveCopies(home, entries, id);
    // The journal goes last, so a kill before this point lets the next recovery repeat the whole
    // step.
    unlink(isDecided ? decided.c_str() : pending.c_str());
    SyncFolder(home);
    close(fd);
}

}  // namespace

// "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAllBytes(int fd, const std::uint8_t* data, std::size_t size) {
    // write may take fewer bytes than asked; the loop resumes where it stopped and retries on
    // EINTR.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SetStepHook(void (*hook)(int)) {
    g_hook = hook;
    g_step = 0;
}

void Step() {
    if (g_hook) g_hook(g_step++);
}

CJournal::~CJournal() {
    // A journal still locked at destruction is abandoned: an undecided set loses its temporaries,
    // and a decided set keeps them while its journal goes.
    if (m_lock >= 0) Abandon();
}

FileResult CJournal::Begin(const std::vector<std::string>& targets) {
    const std::string id = NewId();
    m_entries.clear();
    for (std::size_t i = 0; i < targets.size(); ++i)
        m_entries.push_back({FolderOf(targets[i]) + "/" + kTempPrefix + id.substr(0, 8) + "-" + std::to_string(i), targets[i]});
    m_home = FolderOf(targets.front()) + "/" + kJournalPrefix + id;
    m_homeDecided = m_home + kDecidedSuffix;
    const std::string text = Serialise(FolderOf(targets.front()), m_entries);
    // m_lock holds the journal's lock for the life of the set, and recovery leaves the set alone
    // while it is held.
    m_lock = CreateWhole(m_home, text);
    if (m_lock < 0) return {false, Format(msg::kCannotWriteInFolder, FolderOf(m_home).c_str(), std::strerror(errno)), {}};
    SyncFolder(FolderOf(m_home));
    for (const std::string& folder : OtherFolders(FolderOf(targets.front()), m_entries)) {
        const std::string copy = folder + "/" + kJournalPrefix + id + kCopySuffix;
        const int fd = CreateWhole(copy, text);
        if (fd < 0) {
            const std::string why = std::strerror(errno);
            // errno is read before Abandon, whose unlinks can overwrite it.
            Abandon();
            return {false, Format(msg::kCannotWriteInFolder, folder.c_str(), why.c_str()), {}};
        }
        // Copies are closed at once; only the home journal stays locked.
        close(fd);
        m_copies.push_back(copy);
        SyncFolder(folder);
    }
    return {};
}

FileResult CJournal::Decide() {
    // The target folders are synced first, so the temporaries' names are durable before the rename
    // that commits the set.
    for (const Entry& e : m_entries) SyncFolder(FolderOf(e.target));
    if (rename(m_home.c_str(), m_homeDecided.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        // A failed rename leaves the set undecided, so Abandon removes its temporaries.
        Abandon();
        return {false, Format(msg::kCannotWriteInFolder, FolderOf(m_home).c_str(), why.c_str()), {}};
    }
    SyncFolder(FolderOf(m_home));
    m_decided = true;
    return {};
}

void CJournal::End() {
    // Any renames in the target folders become durable before the journal that could redo them
    // disappears.
    for (const Entry& e : m_entries) SyncFolder(FolderOf(e.target));
    for (const std::string& copy : m_copies) unlink(copy.c_str());
    m_copies.clear();
    unlink((m_decided ? m_homeDecided : m_home).c_str());
    SyncFolder(FolderOf(m_home));
    if (m_lock >= 0) close(m_lock);
    // Resetting m_lock to -1 keeps the destructor from abandoning the set again.
    m_lock = -1;
}

void CJournal::Abandon() {
    if (!m_decided) RemoveTemporaries(m_entries);
    End();
}

void RecoverSets(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    // Names are gathered before anything is removed, so unlinking does not disturb the directory
    // walk.
    while (const dirent* e = readdir(d))
        if (std::strncmp(e->d_name, kJournalPrefix, std::strlen(kJournalPrefix)) == 0) names.push_back(e->d_name);
    closedir(d);
    char real[4096];
    // A journal is acted on here only if its home equals this folder's real path; nothing is done
    // when that path cannot be resolved.
    if (!realpath(folder.c_str(), real)) return;
    const std::string here = real;
    std::set<std::string> done;
    for (const std::string& name : names) {
        // ".kstset-X", ".kstset-X.decided" and ".kstset-X.copy" all give the id X, and each id is
        // handled once.
        std::string id = name.substr(std::strlen(kJournalPrefix));
        const bool copy = EndsWith(id, kCopySuffix);
        if (copy) id.resize(id.size() - std::strlen(kCopySuffix));
        else if (EndsWith(id, kDecidedSuffix)) id.resize(id.size() - std::strlen(kDecidedSuffix));
        if (id.empty() || id.find('/') != std::string::npos || !done.insert(id).second) continue;
        // A journal or copy cut short by a kill while it was written is
        // unreadable, and nothing was named after it yet: it goes.
        const std::string path = here + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // being written or its writer still at work
            close(fd);
            continue;
        }
        std::string text, home;
        std::vector<Entry> listed;
        const bool readable = ReadSmallFile(fd, text) && Parse(text, home, listed);
        // Only a file this process has locked is removed as unreadable.
        if (!readable) unlink(path.c_str());
        close(fd);
        if (!readable) continue;
        // A copy's own list is used only if the home journal is already gone. A journal's list is
        // dropped, since Recover rereads it under its own lock.
        if (!copy) {
            if (home != here) continue;  // moved here from elsewhere: not ours to act on
            listed.clear();
        }
        Recover(home, id, listed);
    }
}

}  // namespace ks::fileset
