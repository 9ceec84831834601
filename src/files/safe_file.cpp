#include "files/safe_file.h"

#include "files/file_set.h"

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "files/messages.h"
#include "model/text.h"

namespace ks {

namespace {

namespace fs = std::filesystem;

using fileset::FolderOf;
using fileset::kTempPrefix;

std::string Why() { return std::strerror(errno); }

FileResult Failed(const std::string& what) { return {false, what, {}}; }

// A symbolic link is written through: the file it names is replaced, the
// link stays. A chain of links is followed; a dangling link names its target.
std::string Target(const std::string& path) {
    std::error_code ec;
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        const fs::path link = fs::read_symlink(at, ec);
        if (ec) return at;
        at = link.is_absolute() ? link.string() : (fs::path(FolderOf(at)) / link).string();
    }
    return at;
}

// Leftovers of saves killed between writing and renaming, more than a day old.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    const auto dayAgo = std::chrono::system_clock::now() - std::chrono::hours(24);
    const std::time_t limit = std::chrono::system_clock::to_time_t(dayAgo);
    while (const dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) != 0) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit) unlink(path.c_str());
    }
    closedir(d);
}

// A file written next to its target, flushed, not yet renamed. Written
// unnamed (fd open, temp empty) it is given its name only at the commit, so a
// kill before then leaves nothing behind.
struct Staged {
    std::string target, temp;
    int fd = -1;
};

// Closes and forgets a staged file that will not be committed.
void Discard(Staged& s) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    if (!s.temp.empty()) unlink(s.temp.c_str());
}

// A name the file system cannot hold would fail only at the rename, after
// the other files of a set were already in place: refused before anything.
bool NameTooLong(const std::string& path) { return fs::path(path).filename().string().size() > NAME_MAX; }

// What a save refuses of its target (the file the links lead to): a name too
// long, a folder, a device or other non-regular file, a read-only file.
// Renaming over a read-only file would succeed in a writable folder: asked as
// the file itself would be, and a file nobody may write taken as a wish to keep it.
FileResult RefuseTarget(const std::string& requested, const std::string& path, struct stat& st, bool& exists) {
    if (NameTooLong(path)) return Failed("cannot write " + requested + ": its name is longer than the file system allows");
    exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Failed("cannot write " + requested + ": " + msg::kItIsAFolder);
    if (exists && !S_ISREG(st.st_mode)) return Failed("cannot write " + requested + ": it is not a regular file");
    if (exists && (access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return Failed("cannot write " + requested + ": the file is read-only");
    return {};
}

FileResult Stage(const std::string& requested, const std::function<bool(const ByteEmitter&)>& produce, Staged& out) {
    const std::string path = Target(requested);
    const std::string folder = FolderOf(path);
    struct stat st;
    bool exists = false;
    if (FileResult refused = RefuseTarget(requested, path, st, exists); !refused.ok) return refused;
    fileset::RecoverSets(folder);
    RemoveStaleTemporaries(folder);
    // Written unnamed where the file system allows (O_TMPFILE): a save killed
    // while writing leaves nothing; the name is given only once it is whole.
    std::string tmp;
    bool unnamed = true;
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        unnamed = false;
        tmp = folder + "/" + kTempPrefix + "XXXXXX";
        fd = mkstemp(tmp.data());
        if (fd < 0) return Failed("cannot create a file in " + folder + ": " + Why());
    }

    // Keep the mode, and the owner and group where the system permits, of the file being replaced.
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Not permitted: the file becomes the user's, as any editor's save would.
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    auto fail = [&](const std::string& what) {
        const std::string why = Why();
        close(fd);
        if (!unnamed) unlink(tmp.c_str());
        return Failed(what + ": " + why);
    };
    const ByteEmitter emit = [fd](const std::uint8_t* data, std::size_t size) { return fileset::WriteAllBytes(fd, data, size); };
    errno = 0;
    if (!produce(emit)) {
        if (errno == 0) errno = EINVAL;  // the producer gave up without a system error
        return fail("cannot write " + requested);
    }
    if (fsync(fd) != 0) return fail("cannot write " + requested + " to disk");
    if (unnamed) {
        out = {path, std::string(), fd};  // named at the commit
        return {};
    }
    if (close(fd) != 0) {
        const std::string why = Why();
        unlink(tmp.c_str());
        return Failed("cannot write " + requested + ": " + why);
    }
    out = {path, tmp, -1};
    return {};
}

FileResult Commit(Staged& s, const std::string& requested) {
    if (s.fd >= 0) {
        // A short hidden name beside the target, then at once the rename over it.
        const std::string procPath = "/proc/self/fd/" + std::to_string(s.fd);
        const std::string folder = FolderOf(s.target);
        for (int attempt = 0;; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%06x", kTempPrefix,
                          static_cast<unsigned>((std::chrono::steady_clock::now().time_since_epoch().count() + attempt * 7919) & 0xFFFFFF));
            s.temp = folder + "/" + name;
            if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, s.temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            if (errno != EEXIST || attempt == 100) {
                const std::string why = Why();
                s.temp.clear();
                Discard(s);
                return Failed("cannot name the new " + requested + ": " + why);
            }
        }
        const int closed = close(s.fd);
        s.fd = -1;
        if (closed != 0) {
            const std::string why = Why();
            Discard(s);
            return Failed("cannot write " + requested + ": " + why);
        }
    }
    if (rename(s.temp.c_str(), s.target.c_str()) != 0) {
        const std::string why = Why();
        unlink(s.temp.c_str());
        return Failed("cannot replace " + requested + ": " + why);
    }
    // Make the rename itself durable.
    const int dir = open(FolderOf(s.target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}


// The producer of a whole vector of bytes.
std::function<bool(const ByteEmitter&)> AllOf(const std::vector<std::uint8_t>& bytes) {
    return [&bytes](const ByteEmitter& emit) { return emit(bytes.data(), bytes.size()); };
}

}  // namespace

FileResult WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFileAtomically(path, AllOf(bytes));
}

FileResult WriteFileAtomically(const std::string& path, const std::function<bool(const ByteEmitter&)>& produce) {
    Staged s;
    FileResult r = Stage(path, produce, s);
    return r.ok ? Commit(s, path) : r;
}

FileResult WriteFileAtomically(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

FileResult WriteFilesAtomically(const std::vector<FileToWrite>& files) {
    if (files.size() == 1) return WriteFileAtomically(files[0].path, files[0].bytes);
    // Every file is written in full before any is renamed into place: a
    // failure (a full disk, a read-only target, a name too long) leaves
    // nothing new behind.
    std::vector<Staged> staged;
    auto discardAll = [&] {
        for (Staged& s : staged) Discard(s);
    };
    for (const FileToWrite& f : files) {
        Staged s;
        const FileResult r = Stage(f.path, AllOf(f.bytes), s);
        if (!r.ok) {
            discardAll();
            return r;
        }
        staged.push_back(s);
    }
    if (staged.empty()) return {};
    // The renames are one act: a journal names each temporary and its
    // target, and a kill between two renames is finished by the next write.
    std::vector<std::string> targets;
    for (Staged& s : staged) {
        char real[PATH_MAX];
        if (!realpath(FolderOf(s.target).c_str(), real)) {
            const std::string why = Why();
            discardAll();
            return Failed(Format(msg::kCannotWriteInFolder, FolderOf(s.target).c_str(), why.c_str()));
        }
        s.target = std::string(real) + "/" + s.target.substr(s.target.find_last_of('/') + 1);
        targets.push_back(s.target);
    }
    fileset::CJournal journal;
    if (FileResult r = journal.Begin(targets); !r.ok) {
        discardAll();
        return r;
    }
    fileset::Step();
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& s = staged[i];
        const std::string& name = journal.Entries()[i].temp;
        const bool named = s.fd >= 0 ? linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(s.fd)).c_str(), AT_FDCWD,
                                              name.c_str(), AT_SYMLINK_FOLLOW) == 0 && close(s.fd) == 0
                                     : rename(s.temp.c_str(), name.c_str()) == 0;
        if (!named) {
            const std::string why = Why();
            discardAll();
            journal.Abandon();
            return Failed("cannot name the new " + files[i].path + ": " + why);
        }
        s.fd = -1;
        s.temp = name;
        fileset::Step();
    }
    if (FileResult r = journal.Decide(); !r.ok) return r;
    fileset::Step();
    // Decided: every file goes in, even if one rename fails.
    FileResult result;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (rename(staged[i].temp.c_str(), staged[i].target.c_str()) != 0 && result.ok)
            result = Failed("cannot replace " + files[i].path + ": " + Why());
        fileset::Step();
    }
    journal.End();
    return result;
}

FileResult CheckRegularFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Failed(Format(msg::kCannotOpen, path.c_str(), Why().c_str()));
    if (S_ISDIR(st.st_mode)) return Failed(Format(msg::kCannotRead, path.c_str(), msg::kItIsAFolder));
    if (!S_ISREG(st.st_mode)) return Failed(Format(msg::kCannotRead, path.c_str(), msg::kNotARegularFile));
    return {};
}

std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    const fs::path target = fs::absolute(Target(path), ec);
    const fs::path resolved = fs::weakly_canonical(target, ec);
    return (ec ? target.lexically_normal() : resolved).string();
}

FileResult CheckWritable(const std::string& requested) {
    if (requested.empty()) return Failed("cannot write a file without a name");
    if (requested.back() == '/') return Failed("cannot write " + requested + ": it names a folder");
    const std::string path = ResolvedPath(requested);
    // A device or a descriptor of this process (/dev/stdout) is not a file to
    // replace: a save would rename over whatever it stands for.
    for (const std::string& p : {requested, path})
        if (p.rfind("/dev/", 0) == 0 || p.rfind("/proc/", 0) == 0)
            return Failed("cannot write " + requested + ": it is not a regular file");
    struct stat st;
    bool exists = false;
    if (FileResult refused = RefuseTarget(requested, path, st, exists); !refused.ok) return refused;
    const std::string folder = FolderOf(path);
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0) return Failed("cannot write " + requested + ": the folder " + folder + " does not exist");
    if (!S_ISDIR(dir.st_mode)) return Failed("cannot write " + requested + ": " + folder + " is not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return Failed("cannot write " + requested + ": the folder " + folder + " is not writable");
    return {};
}

FileResult CheckNotSameFile(const std::string& input, const std::string& output) {
    struct stat a, b;
    if (stat(input.c_str(), &a) != 0 || stat(output.c_str(), &b) != 0) return {};
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return Failed("cannot write " + output + ": it is the input file " + input + ", which writing would destroy");
    return {};
}

FileResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes) {
    out.clear();
    // Without O_NONBLOCK, opening a pipe waits for a writer: the check below must come first.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Failed(Format(msg::kCannotOpen, path.c_str(), Why().c_str()));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Failed(Format(msg::kCannotRead, path.c_str(), msg::kNotARegularFile));
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return Failed(Format(msg::kCannotRead, path.c_str(), msg::kFileTooLarge));
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = Why();
            close(fd);
            out.clear();
            return Failed(Format(msg::kCannotRead, path.c_str(), why.c_str()));
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            close(fd);
            out.clear();
            return Failed(Format(msg::kCannotRead, path.c_str(), msg::kFileTooLarge));
        }
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    return {};
}

}  // namespace ks
