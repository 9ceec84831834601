/*
 * Keeps project snapshots for Undo and Redo. Keep takes the scenario bytes that a sink receives in
 * pieces and cuts them into kChunkBytes chunks. Where a chunk equals the chunk at the same place
 * in the image kept last, it reuses that shared chunk, so snapshots in a row share memory.
 * m_lastChunks is the only state that runs from one Keep to the next, and Clear resets it. Steps
 * move between the undo and redo lists, and HeldBytes counts each shared chunk once, by its
 * address.
 */
#include "session/undo_history.h"

#include <algorithm>
#include <unordered_set>

namespace ks {

KeptImage UndoHistory::Keep(std::vector<std::uint8_t> head, const std::function<void(const Sink&)>& scenarios) {
    KeptImage image;
    image.head = std::move(head);
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>>& chunks = image.chunks;
    std::vector<std::uint8_t> pending;
    pending.reserve(kChunkBytes);
    // A full (or the last) chunk: the one kept last at its place when equal, else its own.
    auto settle = [&] {
        const std::size_t i = chunks.size();
        // Chunks are compared only at the same index, so bytes inserted early shift every later
        // chunk and each one is stored anew.
        if (i < m_lastChunks.size() && *m_lastChunks[i] == pending)
            chunks.push_back(m_lastChunks[i]);
        else
            chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(pending));
        pending.clear();
    };
    scenarios([&](const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            // Example: with pending at 60,000 bytes and a 10,000-byte piece, 5,536 bytes fill the
            // chunk and the remaining 4,464 start the next one.
            const std::size_t take = std::min(n, kChunkBytes - pending.size());
            pending.insert(pending.end(), data, data + take);
            data += take;
            n -= take;
            if (pending.size() == kChunkBytes) settle();
        }
        return true;
    });
    // A short final chunk: 150,000 scenario bytes give chunks of 65,536, 65,536 and 18,928.
    if (!pending.empty()) settle();
    // The next Keep compares against this image, whether or not it is ever pushed.
    m_lastChunks = chunks;
    return image;
}

void UndoHistory::Push(UndoStep step) {
    m_undo.push_back(std::move(step));
    // Drops from the front, so at most kSteps (50) undo steps stay.
    if (m_undo.size() > kSteps) m_undo.erase(m_undo.begin());
    m_redo.clear();
}

const std::string& UndoHistory::Name(Way way) const {
    // A static, so the returned reference stays valid after the call.
    static const std::string none;
    const std::vector<UndoStep>& steps = way == Way::Undo ? m_undo : m_redo;
    return steps.empty() ? none : steps.back().name;
}

// from must not be empty.
UndoStep UndoHistory::Take(std::vector<UndoStep>& from) {
    UndoStep step = std::move(from.back());
    from.pop_back();
    return step;
}

void UndoHistory::DropNewest() {
    if (!m_undo.empty()) m_undo.pop_back();
}

void UndoHistory::Clear() {
    m_undo.clear();
    m_redo.clear();
    m_lastChunks.clear();
}

std::size_t UndoHistory::HeldBytes() const {
    std::unordered_set<const void*> seen;
    std::size_t total = 0;
    for (const auto* steps : {&m_undo, &m_redo})
        for (const UndoStep& s : *steps) {
            // Heads are not shared, so each step's head counts in full.
            total += s.image.head.size();
            for (const auto& c : s.image.chunks)
                if (seen.insert(c.get()).second) total += c->size();
        }
    return total;
}

}  // namespace ks
