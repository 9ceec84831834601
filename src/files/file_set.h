#pragma once
// Several files replaced as one: a journal says which temporaries become
// which targets, and one rename decides whether the set goes in. A writer
// killed at any step leaves a journal that the next write to any of the
// set's folders finishes (decided: every temporary renamed into place) or
// undoes (not decided: every temporary removed), so readers find the old set
// or the new one, never a mix, and no temporary stays behind.
#include <string>
#include <vector>

#include "files/safe_file.h"

namespace ks::fileset {

// Temporary files are hidden and short, so a name as long as the system
// allows can still be saved; the prefix lets a later save find leftovers.
inline constexpr const char* kTempPrefix = ".kstmp-";

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

struct Entry {
    std::string temp, target;  // absolute; the temporary sits in the target's folder
};

class CJournal {
public:
    CJournal() = default;
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;
    ~CJournal();

    // Chooses a temporary name beside each target and records the set in the
    // first target's folder (and a copy in every other folder of the set),
    // holding a lock on it while this process lives.
    FileResult Begin(const std::vector<std::string>& targets);
    const std::vector<Entry>& Entries() const { return m_entries; }
    // The decision: after this the set goes in even if the process dies.
    FileResult Decide();
    // The set is in place (or was undone): the journal goes.
    void End();
    // Not decided: the temporaries and the journal go.
    void Abandon();

private:
    std::vector<Entry> m_entries;
    std::vector<std::string> m_copies;
    std::string m_home, m_homeDecided;
    int m_lock = -1;
    bool m_decided = false;
};

// Finishes or undoes the sets of killed writers that have a journal in the
// folder. Sets whose writer still runs are left alone.
void RecoverSets(const std::string& folder);

// Writes all of `size` bytes, through interruptions; false on an error (errno says which).
bool WriteAllBytes(int fd, const std::uint8_t* data, std::size_t size);

// Tests end the process at each step of a set's commit through this.
void SetStepHook(void (*hook)(int step));
void Step();

}  // namespace ks::fileset
