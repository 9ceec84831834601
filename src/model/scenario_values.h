#pragma once
// The stored input values of one scenario, held compactly: what each value
// feeds and the range it was stored with are the same for nearly every
// scenario of a project, so scenarios stored alike share one copy of that part
// and each keeps only its numbers. Reads give whole VARINFO records, as the
// file lays them out.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ks {

// One stored input value of a scenario.
struct VARINFO {
    std::int32_t receptorID = 0;   // the sensory receptor the value feeds
    std::int32_t constant = 0;     // always 0
    std::int32_t variableID = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double value = 0.0;
};

class CScenarioValues {
public:
    // Everything of a VARINFO but its value.
    struct Slot {
        std::int32_t receptorID = 0, constant = 0, variableID = 0;
        double minimum = 0.0, maximum = 0.0;
        // Alike to the bit: a shared slot must write the bytes each scenario read.
        bool operator==(const Slot& o) const {
            return receptorID == o.receptorID && constant == o.constant && variableID == o.variableID &&
                   std::bit_cast<std::uint64_t>(minimum) == std::bit_cast<std::uint64_t>(o.minimum) &&
                   std::bit_cast<std::uint64_t>(maximum) == std::bit_cast<std::uint64_t>(o.maximum);
        }
    };

    class const_iterator {
    public:
        using value_type = VARINFO;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const CScenarioValues* owner, std::size_t k) : m_owner(owner), m_k(k) {}
        VARINFO operator*() const { return (*m_owner)[m_k]; }
        const_iterator& operator++() {
            ++m_k;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++m_k;
            return was;
        }
        bool operator==(const const_iterator& o) const { return m_k == o.m_k; }

    private:
        const CScenarioValues* m_owner = nullptr;
        std::size_t m_k = 0;
    };

    CScenarioValues() = default;
    CScenarioValues(const CScenarioValues& o) : m_slots(o.m_slots), m_values(Copy(o.m_values.get(), o.size())) {}
    CScenarioValues(CScenarioValues&&) noexcept = default;
    CScenarioValues& operator=(const CScenarioValues& o) {
        if (this != &o) *this = CScenarioValues(o);
        return *this;
    }
    CScenarioValues& operator=(CScenarioValues&&) noexcept = default;

    std::size_t size() const { return m_slots ? m_slots->size() : 0; }
    bool empty() const { return size() == 0; }
    VARINFO operator[](std::size_t k) const {
        const Slot& s = (*m_slots)[k];
        return {s.receptorID, s.constant, s.variableID, s.minimum, s.maximum, m_values[k]};
    }
    VARINFO front() const { return (*this)[0]; }
    VARINFO back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    double Value(std::size_t k) const { return m_values[k]; }
    void SetValue(std::size_t k, double value) { m_values[k] = value; }
    const Slot& SlotAt(std::size_t k) const { return (*m_slots)[k]; }
    // Writes each stored value where its input stands in `variableIDs` (the
    // inputs' order); `out`, one number per input, keeps the others. A later
    // value for the same input wins, as applying the scenario does.
    void PutInOrder(const std::vector<std::int32_t>& variableIDs, std::vector<double>& out) const {
        const std::size_t n = variableIDs.size();
        for (std::size_t k = 0; k < size(); ++k) {
            const std::int32_t id = SlotAt(k).variableID;
            // Stored in input order as a rule; searched otherwise.
            std::size_t at = k < n && variableIDs[k] == id ? k : n;
            for (std::size_t j = 0; at == n && j < n; ++j)
                if (variableIDs[j] == id) at = j;
            if (at < n) out[at] = m_values[k];
        }
    }

    void push_back(const VARINFO& v) {
        const std::size_t n = size();
        // Room for the values is the power of two at or above their count:
        // known from the count, so no capacity is kept.
        if (n == 0 || std::has_single_bit(n)) {
            auto grown = std::make_unique<double[]>(std::bit_ceil(n + 1));
            std::copy_n(m_values.get(), n, grown.get());
            m_values = std::move(grown);
        }
        m_values[n] = v.value;
        Own().push_back({v.receptorID, v.constant, v.variableID, v.minimum, v.maximum});
    }
    // All the records at once (a scenario read or imported): one allocation
    // for the values instead of one at every doubling.
    void Assign(const std::vector<VARINFO>& records) {
        auto fed = std::make_shared<Slots>();  // not "slots": a macro where Qt is included
        fed->reserve(records.size());
        for (const VARINFO& v : records) fed->push_back({v.receptorID, v.constant, v.variableID, v.minimum, v.maximum});
        m_values = records.empty() ? nullptr : std::make_unique_for_overwrite<double[]>(std::bit_ceil(records.size()));
        for (std::size_t k = 0; k < records.size(); ++k) m_values[k] = records[k].value;
        m_slots = std::move(fed);
    }
    void clear() {
        m_slots.reset();
        m_values.reset();
    }
    template <class Pred>
    void EraseIf(Pred drop) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < size(); ++k) {
            if (drop((*this)[k])) continue;
            if (kept != k) {
                Own()[kept] = (*m_slots)[k];
                m_values[kept] = m_values[k];
            }
            ++kept;
        }
        if (kept == size()) return;
        // Fewer values in the room of their new count.
        auto values = Copy(m_values.get(), kept);
        Own().resize(kept);
        m_values = std::move(values);
    }
    // Takes the other's slots when they are alike to this one's, so the two
    // hold one copy between them. Values stay as they are.
    void ShareSlotsWith(const CScenarioValues& other) {
        if (m_slots == other.m_slots || !m_slots || !other.m_slots || *m_slots != *other.m_slots) return;
        m_slots = other.m_slots;
    }
    bool SharesSlotsWith(const CScenarioValues& other) const { return m_slots && m_slots == other.m_slots; }

private:
    using Slots = std::vector<Slot>;
    // This scenario's own slots to change: copied first when shared.
    Slots& Own() {
        if (!m_slots)
            m_slots = std::make_shared<Slots>();
        else if (m_slots.use_count() > 1)
            m_slots = std::make_shared<Slots>(*m_slots);
        return const_cast<Slots&>(*m_slots);
    }

    static std::unique_ptr<double[]> Copy(const double* values, std::size_t n) {
        if (n == 0) return nullptr;
        auto copy = std::make_unique<double[]>(std::bit_ceil(n));
        std::copy_n(values, n, copy.get());
        return copy;
    }

    // A scenario holds a million of these: two pointers' worth and its numbers.
    std::shared_ptr<const Slots> m_slots;
    std::unique_ptr<double[]> m_values;
};

}  // namespace ks
