#include "session/undo_history.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace ks {

std::vector<std::uint8_t> KeptImage::Whole() const {
    std::size_t size = head.size();
    for (const auto& c : chunks) size += c->size();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.insert(out.end(), head.begin(), head.end());
    for (const auto& c : chunks) out.insert(out.end(), c->begin(), c->end());
    return out;
}

KeptImage UndoHistory::Keep(std::vector<std::uint8_t> bytes, std::size_t scenariosAt) {
    KeptImage image;
    scenariosAt = std::min(scenariosAt, bytes.size());
    const std::uint8_t* data = bytes.data();
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> chunks;
    for (std::size_t at = scenariosAt, i = 0; at < bytes.size(); at += kChunkBytes, ++i) {
        const std::size_t n = std::min(kChunkBytes, bytes.size() - at);
        if (i < m_lastChunks.size() && m_lastChunks[i]->size() == n &&
            std::memcmp(m_lastChunks[i]->data(), data + at, n) == 0) {
            chunks.push_back(m_lastChunks[i]);
        } else {
            chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(data + at, data + at + n));
        }
    }
    bytes.resize(scenariosAt);
    bytes.shrink_to_fit();
    image.head = std::move(bytes);
    image.chunks = chunks;
    m_lastChunks = std::move(chunks);
    return image;
}

void UndoHistory::Push(UndoStep step) {
    m_undo.push_back(std::move(step));
    if (m_undo.size() > kSteps) m_undo.erase(m_undo.begin());
    m_redo.clear();
}

const std::string& UndoHistory::Name(Way way) const {
    static const std::string none;
    const std::vector<UndoStep>& steps = way == Way::Undo ? m_undo : m_redo;
    return steps.empty() ? none : steps.back().name;
}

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
            total += s.image.head.size();
            for (const auto& c : s.image.chunks)
                if (seen.insert(c.get()).second) total += c->size();
        }
    return total;
}

}  // namespace ks
