/*
 * Holds the input variables and outputs and the lists that own them. A variable's value, range
 * and, for a descriptor list, its current item and colour are kept in step through SetValue,
 * SetRange and the item methods, while FillRecord and RestoreFromRecord copy its fields to and
 * from a VARIABLE_RECORD. Each list owns its entries through unique_ptr and its selection holds
 * plain pointers into them, so Remove and Clear drop an entry from the selection as well.
 */
#include "model/variable.h"

#include <algorithm>

#include "model/numeric.h"
#include "model/random.h"
#include "model/text.h"

namespace ks {

const char* VariableTypeName(std::int32_t type) {
    switch (type) {
    case kBoolean: return "Boolean";
    case kRangedInteger: return "Ranged Integer";
    case kDescriptorList: return "Descriptor List";
    // Any other type code reads as Ranged Double.
    default: return "Ranged Double";
    }
}

CVariable::CVariable() {
    m_iTargetType = kTargetInput;
    m_pOwner = this;
}

void CVariable::SetValue(double value) {
    m_dValue = value;
    if (m_iType == kDescriptorList) {
        // Trunc32 of the value is matched against each item's index field, not its position. An
        // item without colour coding gives 0xFFFFFF; when no item matches, the current item
        // becomes null and the colour keeps its old value.
        m_pCurrentItem = FindItem(Trunc32(value));
        if (m_pCurrentItem) m_valueColour = m_pCurrentItem->colourCoding ? m_pCurrentItem->colour : 0xFFFFFF;
    }
}

COLORREF CVariable::ValueColour() const {
    if (m_iType == kBoolean) return m_dValue == 0.0 ? kFalseColour : kTrueColour;
    return m_valueColour;
}

// m_dRange is derived from the two bounds and is set only here.
void CVariable::SetRange(double minimum, double maximum) {
    m_dMin = minimum;
    m_dMax = maximum;
    m_dRange = maximum - minimum;
}

VARIABLE_ITEM* CVariable::AddItem(const std::string& text, std::int32_t valueCode, std::int32_t index,
                                  bool colourCoding, COLORREF colour) {
    auto item = std::make_unique<VARIABLE_ITEM>();
    // The text is cut to 99 UTF-16 units without splitting a character. The caller's index is kept
    // as given, and the range becomes 0 to the item count: a third item gives 0 to 3.
    item->text = TruncateUtf16(text, 99);
    item->valueCode = valueCode;
    item->index = index;
    item->colourCoding = colourCoding;
    item->colour = colour;
    m_items.push_back(std::move(item));
    SetRange(0.0, ItemCount());
    // The item stays owned by m_items; the pointer lasts until the item is deleted or cleared.
    return m_items.back().get();
}

void CVariable::RenumberItems() {
    for (std::size_t i = 0; i < m_items.size(); ++i) m_items[i]->index = static_cast<std::int32_t>(i);
}

void CVariable::DeleteItem(VARIABLE_ITEM* item) {
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& p) { return p.get() == item; });
    if (it == m_items.end()) return;
    // The current item is dropped before the erase so it never points at the freed item.
    if (m_pCurrentItem == item) m_pCurrentItem = nullptr;
    m_items.erase(it);
    SetRange(0.0, ItemCount());
    // Indexes become positions again: deleting index 1 of 0, 1, 2 leaves 0 and 1.
    RenumberItems();
}

void CVariable::ClearItems() {
    m_items.clear();
    SetRange(0.0, 0.0);
    m_pCurrentItem = nullptr;
}

VARIABLE_ITEM* CVariable::FindItem(std::int32_t index) const {
    for (const auto& item : m_items)
        if (item->index == index) return item.get();
    return nullptr;
}

std::string CVariable::ValueText() const {
    switch (m_iType) {
    case kBoolean: return m_dValue == 0.0 ? "No" : "Yes";
    case kRangedInteger: return Format("%d", Trunc32(m_dValue));
    case kRangedDouble: return Format("%0.2f", m_dValue);
    case kDescriptorList: return m_pCurrentItem ? m_pCurrentItem->text : "E";
    default: return "";
    }
}

void CVariable::Place(const KRect& r) {
    m_rect = r;
    // The anchor is the middle of the bottom edge, two units up: left 10, right 30, bottom 50 give
    // (20, 48).
    m_anchor = {r.left + (r.right - r.left) / 2, r.bottom - 2};
}

void CVariable::FillRecord(VARIABLE_RECORD& rec) const {
    rec.name = m_name;
    rec.description = m_description;
    rec.type = m_iType;
    rec.minimum = m_dMin;
    rec.maximum = m_dMax;
    rec.value = m_dValue;
    rec.increment = m_dIncrement;
    rec.attached = m_bAttached;
    rec.attachedReceptorID = m_iAttachedReceptorID;
    rec.variableID = m_ID;
    rec.reservedFlag = m_bReserved;
    rec.autoIncrement = m_bAutoIncrement;
    rec.autoReset = m_bAutoReset;
    rec.reservedValue = m_dReserved;
    rec.reservedFlag2 = m_bReserved2;
}

void CVariable::RestoreFromRecord(const VARIABLE_RECORD& rec) {
    m_name = TruncateUtf16(rec.name, 99);
    m_description = rec.description;
    m_iType = rec.type;
    SetRange(rec.minimum, rec.maximum);
    // The value is set directly, not through SetValue, so a descriptor list's current item and
    // colour are not looked up here.
    m_dValue = rec.value;
    m_dIncrement = rec.increment;
    m_bAttached = rec.attached;
    m_iAttachedReceptorID = rec.attachedReceptorID;
    m_ID = rec.variableID;
    // The target ID follows the record's variable ID.
    m_iTargetID = rec.variableID;
    m_bReserved = rec.reservedFlag;
    m_bAutoIncrement = rec.autoIncrement;
    m_bAutoReset = rec.autoReset;
    m_dReserved = rec.reservedValue;
    m_bReserved2 = rec.reservedFlag2;
}

COutput::COutput() {
    m_iTargetType = kTargetOutput;
    m_pOwner = this;
}

void COutput::Place(const KRect& r) {
    m_rect = r;
    // An output's anchor is the middle of its top edge.
    m_anchor = {r.left + (r.right - r.left) / 2, r.top};
}

// ---- input list ----

CVariable* CInputList::AddVariable(const VARIABLE_RECORD& rec) {
    auto v = std::make_unique<CVariable>();
    // The ID comes from the record as it stands; it is not checked against the list.
    v->RestoreFromRecord(rec);
    m_items.push_back(std::move(v));
    return m_items.back().get();
}

std::int32_t CInputList::NewID() const {
    // DrawId is given a test that reports an ID already held by a variable in this list.
    return DrawId(kIdSpan, [this](std::int32_t id) { return Find(id) != nullptr; });
}

CVariable* CInputList::Find(std::int32_t id) const {
    for (const auto& v : m_items)
        if (v->m_ID == id) return v.get();
    return nullptr;
}

void CInputList::ClearSelection() {
    for (const auto& v : m_items) v->m_bSelected = false;
    m_selection.clear();
}

void CInputList::Select(CVariable* v) {
    // m_bSelected keeps a variable from entering the selection twice; null is ignored.
    if (!v || v->m_bSelected) return;
    v->m_bSelected = true;
    m_selection.push_back(v);
}

void CInputList::Remove(CVariable* v) {
    std::erase(m_selection, v);
    std::erase_if(m_items, [&](const auto& p) { return p.get() == v; });
}

void CInputList::Clear() {
    m_selection.clear();
    m_items.clear();
}

// ---- output list ----

std::int32_t COutputList::AddOutput(std::unique_ptr<COutput> output) {
    // A fresh ID not held by any output in the list; the target ID matches it and the action
    // receptor ID is reset to 0.
    const std::int32_t id = DrawId(kIdSpan, [this](std::int32_t c) { return Find(c) != nullptr; });
    output->m_ID = id;
    output->m_iTargetID = id;
    output->m_iActionReceptorID = 0;
    m_items.push_back(std::move(output));
    return id;
}

COutput* COutputList::Append(std::unique_ptr<COutput> output) {
    // Keeps the output's own ID and only makes the target ID match it.
    output->m_iTargetID = output->m_ID;
    m_items.push_back(std::move(output));
    return m_items.back().get();
}

COutput* COutputList::Find(std::int32_t id) const {
    for (const auto& o : m_items)
        if (o->m_ID == id) return o.get();
    return nullptr;
}

void COutputList::ClearSelection() {
    for (const auto& o : m_items) o->m_bSelected = false;
    m_selection.clear();
}

void COutputList::Select(COutput* o) {
    if (!o || o->m_bSelected) return;
    o->m_bSelected = true;
    m_selection.push_back({o, o->m_ID});
}

void COutputList::Remove(COutput* o) {
    std::erase_if(m_selection, [&](const OutputSelEntry& e) { return e.output == o; });
    std::erase_if(m_items, [&](const auto& p) { return p.get() == o; });
}

void COutputList::Clear() {
    m_selection.clear();
    m_items.clear();
}

}  // namespace ks
