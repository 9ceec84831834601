#pragma once
// The edits Undo and Redo can take back and do again. Each step keeps the
// project as it was, as the bytes a save writes: the part before the
// scenarios whole, the scenarios in chunks that steps with the same bytes
// share. Fifty structure edits on a project with many scenarios hold the
// scenarios once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

// A project file's bytes, its scenarios in shared chunks.
struct KeptImage {
    std::vector<std::uint8_t> head;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> chunks;
};

// One edit that can be taken back: its name and the project before it.
struct UndoStep {
    std::string name;
    KeptImage image;
    // What the file leaves out but the project had: receptor labels by ID.
    std::vector<std::pair<std::int32_t, std::string>> labels;
    std::uint64_t state = 0;  // the session's state number the image is of
};

class UndoHistory {
public:
    static constexpr std::size_t kSteps = 50;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    // Takes pieces of bytes of any size; true to go on.
    using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;
    // Keeps a project file given as the bytes before its scenarios and the
    // scenarios' bytes, which `scenarios` gives to its sink in pieces (never
    // all at once), sharing each chunk equal to the one at its place in the
    // image kept last.
    KeptImage Keep(std::vector<std::uint8_t> head, const std::function<void(const Sink&)>& scenarios);

    // A new edit: onto the undo steps (the oldest beyond kSteps goes); nothing to redo.
    void Push(UndoStep step);
    enum class Way { Undo, Redo };
    bool Can(Way way) const { return !(way == Way::Undo ? m_undo : m_redo).empty(); }
    // The name of the step Undo (or Redo) would take; empty: none.
    const std::string& Name(Way way) const;
    // Takes the step Undo (or Redo) restores; the caller gives the state it
    // leaves with PutBack (onto the other list), or nothing when restoring failed.
    UndoStep Take(Way way) { return Take(way == Way::Undo ? m_undo : m_redo); }
    void PutBack(Way way, UndoStep current) { (way == Way::Undo ? m_redo : m_undo).push_back(std::move(current)); }
    // The newest undo step goes (an edit that made a step and was then called off).
    void DropNewest();
    void Clear();
    // The bytes every step holds together, each shared chunk counted once.
    std::size_t HeldBytes() const;

private:
    static UndoStep Take(std::vector<UndoStep>& from);
    std::vector<UndoStep> m_undo, m_redo;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> m_lastChunks;
};

}  // namespace ks
