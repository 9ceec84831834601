/*
 * Reads and writes the project file, and writes the smaller runtime file. The project file holds a
 * model-view flag, the input and output counts, the variable records with their descriptor items,
 * the output records, the network's model header with its receptor and connection records, and
 * then the scenarios. Writing goes through ByteWriter, mostly by filling a fixed-size record and
 * then patching fields at the layout's offsets. Reading goes through ByteReader, which keeps the
 * first failure and its byte offset, and every count is checked against the remaining bytes before
 * its loop runs. A load parses into a fresh CProject, links it with FixUpPointers, and only then
 * installs it over the live project. A save builds the bytes before the scenarios in memory and
 * streams the scenarios in chunks through an atomic write.
 */
#include "files/project_file.h"

#include <algorithm>
#include <cstdlib>

#include "model/project.h"
#include "model/prompt.h"
#include "files/messages.h"
#include "files/record_layout.h"
#include "model/text.h"

namespace ks {

namespace {

// Receptor and connection records are pre-filled with this byte rather than zero, so any byte no
// field covers holds it. The other records are zero-filled.
constexpr std::uint8_t kRecordFill = 0x30;
// ReadModel refuses a receptor whose size lies outside 0 to this value.
constexpr std::int32_t kMaxReceptorSize = 4096;
// 16 777 216, the largest absolute x or y that ReadModel accepts.
constexpr std::int32_t kMaxCoordinate = 1 << 24;

// ------------------------------------------------------------------ writing

// The tail of the variable record, shared with the runtime file.
void PutVariableCore(ByteWriter& w, std::size_t at, const CVariable& v, bool withAttachment) {
    using namespace variable_core;
    // The boolean flag is derived from the type on every write; the reader never reads it back.
    w.PutI32At(at + kType, v.m_iType);
    w.PutU8At(at + kIsBoolean, v.m_iType == kBoolean ? 1 : 0);
    w.PutF64At(at + kMinimum, v.m_dMin);
    w.PutF64At(at + kMaximum, v.m_dMax);
    w.PutF64At(at + kValue, v.m_dValue);
    w.PutF64At(at + kIncrement, v.m_dIncrement);
    // Only the project file carries the attachment. The runtime file passes false, so those bytes
    // stay zero from the caller's Fill.
    if (withAttachment) {
        w.PutU8At(at + kAttached, v.m_bAttached ? 1 : 0);
        w.PutI32At(at + kAttachedReceptorID, v.m_iAttachedReceptorID);
    }
    w.PutI32At(at + kVariableID, v.m_ID);
    w.PutU8At(at + kReservedFlag, v.m_bReserved ? 1 : 0);
    w.PutU8At(at + kAutoIncrement, v.m_bAutoIncrement ? 1 : 0);
    w.PutU8At(at + kAutoReset, v.m_bAutoReset ? 1 : 0);
    w.PutF64At(at + kReservedValue, v.m_dReserved);
    w.PutU8At(at + kReservedFlag2, v.m_bReserved2 ? 1 : 0);
    w.PutU8At(at + kValid, 1);
}

// Layout: the input manager's offset, then for each variable a fixed record followed by two int32
// values, the item count and the colour. Descriptor items follow only for descriptor lists,
// although every variable writes its count. ReadVariables reads these in the same order.
void WriteVariables(ByteWriter& w, const CProject& p) {
    w.I32(p.m_inputs.m_iOffset);
    for (const auto& v : p.m_inputs.m_items) {
        Trace("wrote var %d: range (%0.2f - %0.2f)", v->m_ID, v->m_dMin, v->m_dMax);
        const std::size_t at = w.Size();
        w.Fill(kVariableRecordSize, 0);
        w.PutText16At(at + variable_record::kName, v->m_name, 100);  // the description stays empty
        PutVariableCore(w, at + kVariableCoreOffset, *v, true);
        w.I32(v->ItemCount());
        w.I32(static_cast<std::int32_t>(v->m_colour));
        if (v->m_iType != kDescriptorList) continue;
        for (const auto& item : v->m_items) {
            const std::size_t i = w.Size();
            w.Fill(kItemRecordSize, 0);
            w.PutText16At(i + item_record::kText, item->text, 100);
            w.PutI32At(i + item_record::kIndex, item->index);
            w.PutI32At(i + item_record::kValueCode, item->valueCode);
            w.PutI32At(i + item_record::kColour, static_cast<std::int32_t>(item->colour));
            w.PutU8At(i + item_record::kColourCoding, item->colourCoding ? 1 : 0);
        }
    }
}

// Each output is an int32 ID, an int32 colour and its name; ReadOutputs reads the same three
// fields back.
void WriteOutputs(ByteWriter& w, const CProject& p) {
    w.I32(p.m_outputs.m_iOffset);
    for (const auto& o : p.m_outputs.m_items) {
        Trace("writing output (id: %d) ", o->m_ID);
        w.I32(o->m_ID);
        w.I32(static_cast<std::int32_t>(o->m_colour));
        w.Text16(o->m_name, 100);
    }
}

// Sixteen bytes, as left, top, right and bottom, each an int32.
void PutRect(ByteWriter& w, std::size_t at, const KRect& r) {
    w.PutI32At(at, r.left);
    w.PutI32At(at + 4, r.top);
    w.PutI32At(at + 8, r.right);
    w.PutI32At(at + 12, r.bottom);
}

void PutPoint(ByteWriter& w, std::size_t at, const KPoint& pt) {
    w.PutI32At(at, pt.x);
    w.PutI32At(at + 4, pt.y);
}

// The counts in the header must equal the records that follow, because ReadModel reads exactly
// that many receptors and then exactly that many connections.
void WriteModel(ByteWriter& w, const CReceptorMgr& m) {
    const auto receptors = static_cast<std::int32_t>(m.m_receptors.size());
    const auto connections = static_cast<std::int32_t>(m.m_connections.size());
    {
        using namespace model_header;
        const std::size_t at = w.Size();
        w.Fill(kModelHeaderSize, 0);
        w.PutI32At(at + kModelType, m.m_iModelType);
        w.PutI32At(at + kID, m.m_ID);
        w.PutI32At(at + kReservedLinkA, m.m_iReservedLinkA);
        w.PutI32At(at + kReservedLinkB, m.m_iReservedLinkB);
        w.PutI32At(at + kTargetID, m.m_iTargetID);
        w.PutI32At(at + kTargetType, m.m_iTargetType);
        w.PutI32At(at + kResetLimit, m.m_iResetLimit);
        w.PutF64At(at + kTolerance, m.m_dTolerance);
        w.PutF64At(at + kLearnRate, m.m_dLearnRate);
        w.PutF64At(at + kMomentum, m.m_dMomentum);
        // Only the first colour of the model is stored.
        w.PutI32At(at + kBackground, static_cast<std::int32_t>(m.m_colours[0]));
        w.PutI32At(at + kReceptorCount, receptors);
        w.PutI32At(at + kConnectionCount, connections);
    }
    Trace("wrote m_iModelType: %d, m_ID: %d, iNumReceptors: %d, iNumConnectors: %d", m.m_iModelType, m.m_ID,
          receptors, connections);
    for (const auto& r : m.m_receptors) {
        const std::size_t at = w.Size();
        using namespace receptor_record;
        w.Fill(kReceptorRecordSize, kRecordFill);
        w.PutI32At(at + kID, r->m_ID);
        w.PutI32At(at + kKind, r->m_iKind);
        w.PutI32At(at + kSize, r->m_iSize);
        w.PutI32At(at + kVariableID, r->m_iVariableID);
        w.PutI32At(at + kActivation, r->m_iActivation);
        w.PutI32At(at + kBitIndex, r->m_iBitIndex);
        w.PutI32At(at + kReservedA, r->m_iReservedA);
        w.PutI32At(at + kReservedB, r->m_iReservedB);
        w.PutI32At(at + kOutputID, r->m_iOutputID);
        w.PutI32At(at + kReservedC, r->m_iReservedC);
        // Three int32 zeros overwrite twelve bytes of the 0x30 fill.
        for (std::size_t z = 0; z < 12; z += 4) w.PutI32At(at + kZeroes + z, 0);
        w.PutF64At(at + kReservedD, r->m_dReservedD);
        w.PutF64At(at + kThreshold, r->m_dThreshold);
        w.PutF64At(at + kTargetValue, r->m_dTargetValue);
        w.PutF64At(at + kBiasValue, r->m_dBiasValue);
        w.PutU8At(at + kFlagA, r->m_bFlagA ? 1 : 0);
        w.PutU8At(at + kFlagB, r->m_bFlagB ? 1 : 0);
        w.PutU8At(at + kAttachedToVariable, r->m_bAttachedToVariable ? 1 : 0);
        w.PutU8At(at + kAttachedToOutput, r->m_bAttachedToOutput ? 1 : 0);
        w.PutU8At(at + kFlagC, r->m_bFlagC ? 1 : 0);
        w.PutU8At(at + kLinearOutput, r->m_bLinearOutput ? 1 : 0);
        w.PutI32At(at + kX, r->m_pos.x);
        w.PutI32At(at + kY, r->m_pos.y);
        PutPoint(w, at + kInputPoint, r->m_geo.inputPoint);
        PutPoint(w, at + kOutputPoint, r->m_geo.outputPoint);
        // This point is always written as (0, 0).
        PutPoint(w, at + kZeroPoint, KPoint{});
        PutRect(w, at + kInputPort, r->m_geo.inputPort);
        PutRect(w, at + kOutputPort, r->m_geo.outputPort);
        PutRect(w, at + kBody, r->m_geo.body);
        PutRect(w, at + kVariableBox, r->m_geo.variableBox);
        // The display colour goes into both colour fields; ReadModel reads only the first one.
        w.PutI32At(at + kColour, static_cast<std::int32_t>(r->m_displayColour));
        w.PutI32At(at + kColour2, static_cast<std::int32_t>(r->m_displayColour));
        w.PutI32At(at + kZeroes2, 0);
        w.PutI32At(at + kZeroes2 + 4, 0);
        w.PutText16At(at + kLabel, r->m_label, 40);
    }
    for (const auto& c : m.m_connections) {
        const std::size_t at = w.Size();
        using namespace connection_record;
        w.Fill(kConnectionRecordSize, kRecordFill);
        w.PutI32At(at + kID, c->m_ID);
        w.PutI32At(at + kSenderID, c->m_iSenderID);
        w.PutI32At(at + kReceiverID, c->m_iReceiverID);
        PutPoint(w, at + kMid, c->m_mid);
        PutPoint(w, at + kStart, c->m_start);
        PutPoint(w, at + kEnd, c->m_end);
        w.PutF64At(at + kWeight, c->Weight());
        w.PutF64At(at + kSignal, c->Signal());
        w.PutI32At(at + kColour, static_cast<std::int32_t>(c->m_colour));
        w.PutI32At(at + kReserved, c->m_iReserved);
        w.PutU8At(at + kValid, 1);
    }
}

// A header and then one VARINFO record per stored input value. The output count is written into
// the header, but no output records follow, and ReadScenario reads only the input records.
void WriteScenario(ByteWriter& w, const CScenario& s) {
    const std::size_t h = w.Size();
    w.Fill(kScenarioHeaderSize, 0);
    w.PutText16At(h + scenario_header::kName, s.m_name, 40);
    w.PutI32At(h + scenario_header::kID, s.m_ID);
    w.PutI32At(h + scenario_header::kInputCount, static_cast<std::int32_t>(s.m_inputs.size()));
    w.PutI32At(h + scenario_header::kOutputCount, static_cast<std::int32_t>(s.m_outputs.size()));
    w.PutI32At(h + scenario_header::kTargetID, s.m_iTargetID);
    w.PutI32At(h + scenario_header::kDisplayIndex, s.m_iDisplayIndex);
    for (const VARINFO& vi : s.m_inputs) {
        using namespace varinfo_record;
        const std::size_t at = w.Size();
        w.Fill(kVarInfoRecordSize, 0);
        w.PutI32At(at + kReceptorID, vi.receptorID);
        w.PutI32At(at + kConstant, vi.constant);
        w.PutI32At(at + kVariableID, vi.variableID);
        w.PutF64At(at + kMinimum, vi.minimum);
        w.PutF64At(at + kMaximum, vi.maximum);
        w.PutF64At(at + kValue, vi.value);
    }
}

// Twelve bytes (ID, count and owner model ID), the 12 that ScenarioBytes starts from.
void WriteScenariosHeader(ByteWriter& w, const CScenarioMgr& sm) {
    w.I32(sm.m_ID);
    w.I32(sm.Count());
    w.I32(sm.m_iOwnerModelID);
}

// The exact size that WriteScenarios produces. For example, two scenarios with three inputs each
// take 12 + 2 × (kScenarioHeaderSize + 3 × kVarInfoRecordSize).
std::uint64_t ScenarioBytes(const CScenarioMgr& sm) {
    std::uint64_t bytes = 12;
    for (const auto& s : sm.Scenarios()) bytes += kScenarioHeaderSize + s->m_inputs.size() * kVarInfoRecordSize;
    return bytes;
}

void WriteScenarios(ByteWriter& w, const CScenarioMgr& sm) {
    // One allocation for a big project instead of a copy at every doubling.
    w.Reserve(w.Size() + static_cast<std::size_t>(ScenarioBytes(sm)));
    WriteScenariosHeader(w, sm);
    for (const auto& s : sm.Scenarios()) WriteScenario(w, *s);
}

// The runtime form has no geometry and no fill. It writes six int32 values (input, output,
// receptor and connection counts, plus model type and ID), then 28 bytes per receptor and 32 bytes
// per connection, with the model ID repeated in each connection. Then come the output IDs, and for
// each input its variable core without attachment, its item count and, for descriptor lists, index
// and value-code pairs.
void WriteRuntime(ByteWriter& w, const CProject& p) {
    const CReceptorMgr& m = *p.Model();
    w.I32(p.m_inputs.Count());
    w.I32(p.m_outputs.Count());
    w.I32(m.m_iModelType);
    w.I32(m.m_ID);
    w.I32(static_cast<std::int32_t>(m.m_receptors.size()));
    w.I32(static_cast<std::int32_t>(m.m_connections.size()));
    Trace("Finished writing header for exported ReceptorMgr");
    // The counter only numbers the trace lines.
    int n = 0;
    for (const auto& r : m.m_receptors) {
        w.I32(r->m_ID);
        w.I32(r->m_iKind);
        w.I32(r->m_iActivation);
        w.I32(r->m_iVariableID);
        w.I32(r->m_iOutputID);
        w.F64(r->m_dBiasValue);
        Trace("Writing Receptor ID: %d, count: %d", r->m_ID, n++);
    }
    n = 0;
    for (const auto& c : m.m_connections) {
        w.I32(c->m_ID);
        w.I32(c->m_iSenderID);
        w.I32(c->m_iReceiverID);
        w.I32(m.m_ID);
        w.F64(c->Weight());
        w.F64(c->Signal());
        Trace("Writing connection #%d, ID: %d, senderID: %d, receiverID: %d", ++n, c->m_ID, c->m_iSenderID,
              c->m_iReceiverID);
    }
    for (const auto& o : p.m_outputs.m_items) {
        w.I32(o->m_ID);
        Trace("writing output (id: %d) ", o->m_ID);
    }
    for (const auto& v : p.m_inputs.m_items) {
        const std::size_t at = w.Size();
        // The core is zero-filled first, so the attachment fields that PutVariableCore skips here
        // stay zero.
        w.Fill(kVariableCoreSize, 0);
        PutVariableCore(w, at, *v, false);
        w.I32(v->ItemCount());
        if (v->m_iType != kDescriptorList) continue;
        for (const auto& item : v->m_items) {
            w.I32(item->index);
            w.I32(item->valueCode);
        }
    }
}

// ------------------------------------------------------------------ reading

// A count read from the file, refused when negative or when the records it
// announces cannot fit in the bytes that remain.
bool CheckCount(ByteReader& in, std::int32_t count, std::size_t minRecord, const char* what, std::uint64_t at) {
    // `at` is where the count itself was read, so the error message points at the bad count.
    if (count < 0) {
        in.Fail(Format("negative number of %s (%d)", what, count), at);
        return false;
    }
    // Dividing the remaining bytes avoids multiplying the count, which could overflow. With 1000
    // bytes left and 100-byte records, 10 records pass and 11 fail. A minRecord of 0 skips the
    // size test.
    if (minRecord && static_cast<std::uint64_t>(count) > in.Remaining() / minRecord) {
        in.Fail(Format("%d %s do not fit in the rest of the file", count, what), at);
        return false;
    }
    return true;
}

// The input manager's offset is read before the count is checked, so the fit test measures the
// bytes after it. Each variable is its record plus the 8 bytes of item count and colour, hence the
// minimum record size passed in.
bool ReadVariables(ByteReader& in, CProject& p, std::int32_t count) {
    p.m_inputs.m_iOffset = in.I32();
    // Byte 1 is the inputs count, just after the one-byte model-view flag.
    if (!CheckCount(in, count, kVariableRecordSize + 8, "inputs", 1)) return false;
    for (std::int32_t i = 0; i < count && in.Ok(); ++i) {
        // Record returns a reader over the next record and moves `in` past it, so itemsAt is the
        // offset of the item count that follows.
        ByteReader rec = in.Record(kVariableRecordSize);
        const std::uint64_t itemsAt = in.Offset();
        const std::int32_t items = in.I32();
        const auto colour = static_cast<COLORREF>(in.I32());
        if (!in.Ok()) return false;
        VARIABLE_RECORD r;
        using namespace variable_core;
        const std::size_t c = kVariableCoreOffset;
        r.name = rec.Text16At(variable_record::kName, 100);
        // The description is read, though the writer always leaves it empty.
        r.description = rec.Text16At(variable_record::kDescription, 255);
        r.type = rec.I32At(c + kType);
        r.minimum = rec.F64At(c + kMinimum);
        r.maximum = rec.F64At(c + kMaximum);
        r.value = rec.F64At(c + kValue);
        r.increment = rec.F64At(c + kIncrement);
        r.attached = rec.U8At(c + kAttached) != 0;
        r.attachedReceptorID = rec.I32At(c + kAttachedReceptorID);
        r.variableID = rec.I32At(c + kVariableID);
        r.reservedFlag = rec.U8At(c + kReservedFlag) != 0;
        r.autoIncrement = rec.U8At(c + kAutoIncrement) != 0;
        r.autoReset = rec.U8At(c + kAutoReset) != 0;
        r.reservedValue = rec.F64At(c + kReservedValue);
        r.reservedFlag2 = rec.U8At(c + kReservedFlag2) != 0;
        CVariable* v = p.m_inputs.AddVariable(r);
        // Clears whatever items AddVariable created, so the variable ends up with only the file's
        // items.
        v->ClearItems();
        if (r.type == kDescriptorList) {
            // The item count is checked and used only for descriptor lists; for any other type the
            // count that was read is ignored.
            if (!CheckCount(in, items, kItemRecordSize, "descriptor items", itemsAt)) return false;
            for (std::int32_t k = 0; k < items; ++k) {
                ByteReader item = in.Record(kItemRecordSize);
                if (!in.Ok()) return false;
                VARIABLE_ITEM* it = v->AddItem(item.Text16At(item_record::kText, 100), item.I32At(item_record::kValueCode),
                                               item.I32At(item_record::kIndex), item.U8At(item_record::kColourCoding) != 0,
                                               static_cast<COLORREF>(item.I32At(item_record::kColour)));
                Trace("read VARIABLE_ITEM %d: %s", k, it->text.c_str());
            }
        }
        // Range, colour and value are applied after the items, and the range comes before the
        // value, so SetValue works with the file's range.
        v->SetRange(r.minimum, r.maximum);
        v->m_colour = colour;
        v->SetValue(r.value);
    }
    return in.Ok();
}

bool ReadOutputs(ByteReader& in, CProject& p, std::int32_t count) {
    p.m_outputs.m_iOffset = in.I32();
    // Byte 5 is the outputs count: the one-byte flag plus the four-byte inputs count.
    if (!CheckCount(in, count, kOutputRecordSize, "outputs", 5)) return false;
    for (std::int32_t i = 0; i < count && in.Ok(); ++i) {
        auto o = std::make_unique<COutput>();
        o->m_ID = in.I32();
        o->m_colour = static_cast<COLORREF>(in.I32());
        o->m_name = in.Text16(100);
        if (!in.Ok()) return false;
        Trace("loaded outputid %d, %s", o->m_ID, o->m_name.c_str());
        // Appending draws a fresh ID, as adding any output does; the stored one replaces it.
        const std::int32_t stored = o->m_ID;
        COutput* raw = o.get();
        p.m_outputs.AddOutput(std::move(o));
        raw->m_ID = stored;
        // The target ID is set to the output's own stored ID as well.
        raw->m_iTargetID = stored;
    }
    return in.Ok();
}

bool ReadModel(ByteReader& in, CReceptorMgr& m) {
    ByteReader h = in.Record(kModelHeaderSize);
    if (!in.Ok()) return false;
    m.m_iModelType = h.I32At(model_header::kModelType);
    m.m_ID = h.I32At(model_header::kID);
    m.m_iReservedLinkA = h.I32At(model_header::kReservedLinkA);
    m.m_iReservedLinkB = h.I32At(model_header::kReservedLinkB);
    m.m_iTargetID = h.I32At(model_header::kTargetID);
    m.m_iTargetType = h.I32At(model_header::kTargetType);
    m.m_iResetLimit = h.I32At(model_header::kResetLimit);
    m.m_dTolerance = h.F64At(model_header::kTolerance);
    m.m_dLearnRate = h.F64At(model_header::kLearnRate);
    m.m_dMomentum = h.F64At(model_header::kMomentum);
    m.m_colours[0] = static_cast<COLORREF>(h.I32At(model_header::kBackground));
    const std::int32_t receptors = h.I32At(model_header::kReceptorCount);
    const std::int32_t connections = h.I32At(model_header::kConnectionCount);
    // Assuming the two counts are the last eight bytes of the header, this is the receptor count's
    // offset, and the connection count sits at +4.
    const std::uint64_t countsAt = in.Offset() - 8;
    if (!CheckCount(in, receptors, kReceptorRecordSize, "receptors", countsAt)) return false;
    for (std::int32_t i = 0; i < receptors; ++i) {
        const std::uint64_t at = in.Offset();
        ByteReader r = in.Record(kReceptorRecordSize);
        if (!in.Ok()) return false;
        // Geometry is pixel arithmetic; values far beyond any canvas are not a drawing.
        using namespace receptor_record;
        const std::int64_t size = r.I32At(kSize), x = r.I32At(kX), y = r.I32At(kY);
        // The values are taken as int64 so that llabs cannot overflow on INT32_MIN. A size of 5000
        // is refused; x = -16 777 216 passes, while -16 777 217 does not.
        if (size < 0 || size > kMaxReceptorSize || std::llabs(x) > kMaxCoordinate || std::llabs(y) > kMaxCoordinate) {
            in.Fail(Format("receptor %d has an impossible size or position", r.I32At(kID)), at);
            return false;
        }
        auto rc = std::make_unique<CReceptor>(r.I32At(kKind), r.I32At(kActivation), r.I32At(kID));
        // The label stored in the record is not read back, so a loaded receptor starts with an
        // empty label.
        rc->m_label.clear();
        rc->m_iSize = r.I32At(kSize);
        rc->m_iVariableID = r.I32At(kVariableID);
        rc->m_iBitIndex = r.I32At(kBitIndex);
        rc->m_iReservedA = r.I32At(kReservedA);
        // This field is reset to zero rather than taken from the file.
        rc->m_iReservedB = 0;
        rc->m_iOutputID = r.I32At(kOutputID);
        rc->m_iReservedC = r.I32At(kReservedC);
        rc->m_dReservedD = r.F64At(kReservedD);
        rc->m_dThreshold = r.F64At(kThreshold);
        rc->m_dTargetValue = r.F64At(kTargetValue);
        rc->m_dBiasValue = r.F64At(kBiasValue);
        rc->m_bFlagA = r.U8At(kFlagA) != 0;
        rc->m_bFlagB = r.U8At(kFlagB) != 0;
        rc->m_bAttachedToVariable = r.U8At(kAttachedToVariable) != 0;
        rc->m_bAttachedToOutput = r.U8At(kAttachedToOutput) != 0;
        rc->m_bFlagC = r.U8At(kFlagC) != 0;
        rc->m_bLinearOutput = r.U8At(kLinearOutput) != 0;
        rc->m_displayColour = static_cast<COLORREF>(r.I32At(kColour));
        rc->m_dOutput = 0.0;
        rc->Place(r.I32At(kX), r.I32At(kY));
        // The receptor keeps the ID it had in the file.
        m.AddReceptorFromRecord(std::move(rc));
    }
    // The kind lists are rebuilt once, after all receptors are added and before any connection
    // refers to them.
    m.RebuildKindLists();
    if (!CheckCount(in, connections, kConnectionRecordSize, "connections", countsAt + 4)) return false;
    for (std::int32_t i = 0; i < connections; ++i) {
        const std::uint64_t at = in.Offset();
        ByteReader c = in.Record(kConnectionRecordSize);
        if (!in.Ok()) return false;
        using namespace connection_record;
        // Connections name their ends by ID, which is why every receptor has to be read before the
        // first connection.
        CReceptor* sender = m.FindReceptor(c.I32At(kSenderID));
        CReceptor* receiver = m.FindReceptor(c.I32At(kReceiverID));
        if (!sender || !receiver) {
            in.Fail(Format("connection %d joins receptors that are not in the file", c.I32At(kID)), at);
            return false;
        }
        // Only the ID, colour and weight are taken; the stored points and signal are not passed
        // on.
        m.AddConnectionWithID(sender, receiver, static_cast<COLORREF>(c.I32At(kColour)), c.F64At(kWeight), c.I32At(kID));
    }
    return in.Ok();
}

bool ReadScenarios(ByteReader& in, CScenarioMgr& sm, const CReceptorMgr& m, LoadProgress* progress) {
    sm.m_ID = in.I32();
    // Offset of the count, so that a bad count is reported where it lies.
    const std::uint64_t countAt = in.Offset();
    const std::int32_t count = in.I32();
    const std::int32_t owner = in.I32();
    if (!in.Ok()) return false;
    Trace("LOADING: read scenario manager has ID: %d", sm.m_ID);
    Trace("LOADING: read scenario count of %d scenarios.", count);
    Trace("LOADING: This scenario manager is owned by the model with iD: %d", owner);
    // The stored owner is only traced; the manager is owned by the model that was just read.
    sm.m_iOwnerModelID = m.m_ID;
    if (!CheckCount(in, count, kScenarioHeaderSize, "scenarios", countAt)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        // Every 1024 scenarios the bytes consumed are published and cancellation is checked. A
        // cancel fails the read with "cancelled", which ParseProject turns into an empty message.
        if (progress && i % 1024 == 0) {
            progress->done = in.Offset();
            if (progress->cancelled) {
                in.Fail("cancelled", in.Offset());
                return false;
            }
        }
        if (!ReadScenario(in, sm, m)) return false;
    }
    return in.Ok();
}

// Splits only at '/'. "/data/nets/a.proj" gives "a.proj", and a path with no slash is returned
// whole.
std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last extension unless the dot is the first character: "a.b.c" gives "a.b", while
// ".proj" stays as it is.
std::string TitleOf(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

// Appends a scenario under its stored ID. Its target is looked up among the model's receptors and
// stays null when no receptor has that ID.
bool ReadScenario(ByteReader& in, CScenarioMgr& sm, const CReceptorMgr& m) {
    ByteReader h = in.Record(kScenarioHeaderSize);
    if (!in.Ok()) return false;
    using namespace scenario_header;
    CScenario* s = sm.AppendScenario(h.I32At(kID));
    s->m_name = h.Text16At(kName, 40);
    s->m_iDisplayIndex = h.I32At(kDisplayIndex);
    s->m_iTargetID = h.I32At(kTargetID);
    const std::int32_t values = h.I32At(kInputCount);
    Trace("LOADING: The %s scenario has %d stored VARINFO inputs, and %d OUTPUTINFO outputs", s->m_name.c_str(),
          values, h.I32At(kOutputCount));
    Trace("LOADING: TargetID: %d about to be set.", s->m_iTargetID);
    s->m_pTarget = m.FindReceptor(s->m_iTargetID);
    // The offset reported is sixteen bytes before the end of the header, inside the header that
    // holds the count.
    if (!CheckCount(in, values, kVarInfoRecordSize, "stored input values", in.Offset() - 16)) return false;
    // A thread-local buffer is kept so that loading many scenarios does not allocate once per
    // scenario. Assign takes the values from it before the next scenario clears it.
    thread_local std::vector<VARINFO> records;  // reused: a million scenarios, one buffer
    records.clear();
    for (std::int32_t k = 0; k < values; ++k) {
        ByteReader r = in.Record(kVarInfoRecordSize);
        if (!in.Ok()) return false;
        using namespace varinfo_record;
        records.push_back({r.I32At(kReceptorID), r.I32At(kConstant), r.I32At(kVariableID), r.F64At(kMinimum),
                           r.F64At(kMaximum), r.F64At(kValue)});
    }
    s->m_inputs.Assign(records);
    sm.ShareSlots(s);
    return in.Ok();
}

namespace {

// The project file; where its scenarios begin goes to `scenariosAt`.
// `scenarios` false: all but the scenarios (a save streams them).
void WriteProjectFile(ByteWriter& w, const CProject& p, std::size_t* scenariosAt, bool scenarios = true) {
    // scenariosAt gets the offset where the scenarios begin even when `scenarios` is false; that
    // is then the end of the bytes written.
    Trace("about to write %d inputs and %d outputs.", p.m_inputs.Count(), p.m_outputs.Count());
    w.U8(p.m_bModelView ? 1 : 0);
    w.I32(p.m_inputs.Count());
    w.I32(p.m_outputs.Count());
    WriteVariables(w, p);
    WriteOutputs(w, p);
    // Without a model, no model header is written at all.
    if (p.Model()) WriteModel(w, *p.Model());
    if (scenariosAt) *scenariosAt = w.Size();
    if (p.Scenarios() && scenarios) WriteScenarios(w, *p.Scenarios());
}

}  // namespace

// Export mode writes only the runtime form, and writes nothing when there is no model.
void WriteProject(ByteWriter& w, const CProject& p, bool exportMode) {
    if (exportMode) {
        if (p.Model()) WriteRuntime(w, p);
        return;
    }
    WriteProjectFile(w, p, nullptr);
}

bool ReadProjectHead(ByteReader& in, CProject& p, std::unique_ptr<CReceptorMgr>& model) {
    // Seeks to the start, so the head is always parsed from byte 0 whatever the reader's position.
    // The inputs are cleared before they are read, and the model is handed back through `model`
    // rather than installed.
    in.Seek(0);
    p.m_bModelView = in.U8() != 0;
    const std::int32_t inputs = in.I32();
    const std::int32_t outputs = in.I32();
    if (!in.Ok()) return false;
    Trace("about to load %d inputs and %d outputs.", inputs, outputs);
    p.m_inputs.Clear();
    if (!ReadVariables(in, p, inputs)) return false;
    if (!ReadOutputs(in, p, outputs)) return false;
    model = std::make_unique<CReceptorMgr>();
    return ReadModel(in, *model);
}

// Success requires that the reader is left with no bytes at all. The model and scenarios are
// adopted only after that, and FixUpPointers runs last, once they belong to the project.
bool ReadProject(ByteReader& in, CProject& p, LoadProgress* progress) {
    std::unique_ptr<CReceptorMgr> model;
    if (!ReadProjectHead(in, p, model)) return false;
    auto scenarios = std::make_unique<CScenarioMgr>(0, model.get());
    if (!ReadScenarios(in, *scenarios, *model, progress)) return false;
    if (in.Remaining() != 0) {
        in.Fail("unexpected bytes after the last scenario", in.Offset());
        return false;
    }
    p.Adopt(std::move(model), std::move(scenarios));
    FixUpPointers(p);
    return true;
}

// After loading, this links each sensor to its variable and each action to its output by ID, ties
// model and scenario manager to each other, resolves scenario targets, points training at both,
// and rebuilds the counts. Scenarios are then sorted ascending on column 0, so the loaded order
// can differ from the file's order. IDs of zero or below mean no link.
void FixUpPointers(CProject& p) {
    CReceptorMgr* m = p.Model();
    CScenarioMgr* sm = p.Scenarios();
    if (m) {
        m->RebuildKindLists();
        for (CReceptor* r : m->Sensors()) {
            if (r->m_iVariableID <= 0) continue;
            if (CVariable* v = p.m_inputs.Find(r->m_iVariableID)) r->AttachVariable(v);
        }
        for (CReceptor* r : m->Actions()) {
            if (r->m_iOutputID <= 0) {
                Trace("FixUpPointers routine DID NOT find an output to attach");
                continue;
            }
            if (COutput* o = p.m_outputs.Find(r->m_iOutputID)) {
                Trace("Reading action receptor: %d,%d, with OUTPUTID: %d,%d", r->m_ID, r->m_iOutputID, o->m_ID,
                      o->m_ID);
                r->AttachOutput(o);
            }
        }
    }
    // The two managers are linked only when both exist.
    if (m && sm) {
        m->m_pScenarioMgr = sm;
        sm->m_pModel = m;
    }
    if (sm) sm->ResolveTargets();
    p.m_training.model = m;
    p.m_training.scenarios = sm;
    p.m_bOpen = true;
    if (m) m->RecountAttachments();
    if (sm) {
        sm->BuildColumns();
        // Columns are built before the sort, which needs them.
        sm->SortScenarios(0, kSortAscending);
        sm->Recount();
        // The learned count is recounted from the scenarios' flags rather than read from the file.
        std::int32_t learned = 0;
        for (const auto& s : sm->Scenarios())
            if (s->m_bLearned) ++learned;
        sm->m_iLearnedCount = learned;
    }
}

// The whole project file in memory, scenarios included.
std::vector<std::uint8_t> ProjectBytes(const CProject& project, std::size_t* scenariosAt) {
    ByteWriter w;
    WriteProjectFile(w, project, scenariosAt);
    return w.Take();
}

// An empty string means the size is within the limit. Sizes are reported in whole MB, rounded down
// by >>20: 3 145 728 bytes shows as 3.
std::string TooLargeToRead(const std::string& path, std::uint64_t bytes) {
    if (bytes <= kMaxProjectFileBytes) return {};
    return Format("cannot write %s: the project would be %llu MB, more than the %llu MB a project file may hold",
                  path.c_str(), static_cast<unsigned long long>(bytes >> 20),
                  static_cast<unsigned long long>(kMaxProjectFileBytes >> 20));
}

FileResult NotAReadableProject(const std::string& path, const std::string& problem, std::uint64_t at) {
    return {false, Format("%s is not a readable project file: %s (at byte %llu)", path.c_str(), problem.c_str(),
                          static_cast<unsigned long long>(at)),
            {}};
}

// The same bytes as ProjectBytes up to where the scenarios begin.
std::vector<std::uint8_t> ProjectHeadBytes(const CProject& project) {
    ByteWriter head;
    WriteProjectFile(head, project, nullptr, false);
    return head.Take();
}

// The output matches WriteScenarios byte for byte, split into pieces. A chunk is sent once it
// reaches chunkBytes, so one chunk can exceed that by one scenario, and a chunkBytes of 0 sends
// each scenario on its own. The final call is made even when the last chunk is empty. With no
// scenario manager nothing is emitted and the result is true, and the first emit that returns
// false stops the walk.
bool EmitScenarioBytes(const CProject& project, std::size_t chunkBytes,
                       const std::function<bool(const std::uint8_t*, std::size_t)>& emit) {
    const CScenarioMgr* sm = project.Scenarios();
    if (!sm) return true;
    ByteWriter chunk;
    WriteScenariosHeader(chunk, *sm);
    for (const auto& s : sm->Scenarios()) {
        WriteScenario(chunk, *s);
        if (chunk.Size() >= chunkBytes) {
            if (!emit(chunk.Bytes().data(), chunk.Size())) return false;
            // A fresh writer releases the chunk's memory rather than keeping its capacity.
            chunk = ByteWriter();
        }
    }
    return emit(chunk.Bytes().data(), chunk.Size());
}

FileResult SaveProjectFile(const std::string& path, const CProject& project, std::size_t chunkBytes) {
    // What comes before the scenarios is small; the scenarios are written a
    // chunk at a time, so a save never holds a second copy of them.
    const std::vector<std::uint8_t> head = ProjectHeadBytes(project);
    const CScenarioMgr* sm = project.Scenarios();
    // The size is known before anything is written, so a file too large to load again is refused
    // without touching the disk.
    const std::uint64_t total = head.size() + (sm ? ScenarioBytes(*sm) : 0);
    if (std::string why = TooLargeToRead(path, total); !why.empty()) return {false, why, {}};
    return WriteFileAtomically(path, [&](const ByteEmitter& emit) {
        return emit(head.data(), head.size()) && EmitScenarioBytes(project, chunkBytes, emit);
    });
}

// Empty when the project has no model.
std::vector<std::uint8_t> RuntimeBytes(const CProject& project) {
    ByteWriter w;
    WriteProject(w, project, true);
    return w.Bytes();
}

FileResult SaveRuntimeFile(const std::string& path, const CProject& project) {
    if (!project.Model()) return {false, "cannot write " + path + ": " + msg::kNoNetwork, {}};
    return WriteFileAtomically(path, RuntimeBytes(project));
}

// The file is parsed into a separate project, so a failed load leaves `project` as it was.
FileResult LoadProjectFile(const std::string& path, CProject& project) {
    CProject fresh;
    FileResult r = ReadProjectFile(path, fresh);
    if (r.ok) InstallLoaded(fresh, path, project);
    return r;
}

namespace {

FileResult ParseProject(const std::vector<std::uint8_t>& bytes, const std::string& path, CProject& fresh,
                        LoadProgress* progress) {
    // Progress counts bytes: total is the file size, and done is set to it once parsing succeeds.
    if (progress) progress->total = bytes.size();
    ByteReader in(bytes.data(), bytes.size());
    if (!ReadProject(in, fresh, progress)) {
        // A cancelled load fails with an empty message instead of a parse error.
        if (progress && progress->cancelled) return {false, {}, {}};
        return NotAReadableProject(path, in.Problem(), in.FailedAt());
    }
    if (progress) progress->done = bytes.size();
    return {};
}

}  // namespace

FileResult ReadProjectFileWhole(const std::string& path, CProject& fresh, LoadProgress* progress) {
    // A bigger file is refused before it is read.
    std::vector<std::uint8_t> bytes;
    FileResult read = ReadWholeFile(path, bytes, kMaxProjectFileBytes);
    if (!read.ok) return read;
    return ParseProject(bytes, path, fresh, progress);
}

// The same as LoadProjectFile, but parsed from bytes already in memory and without progress
// reporting.
FileResult LoadProjectBytes(const std::vector<std::uint8_t>& bytes, const std::string& path, CProject& project) {
    CProject fresh;
    FileResult r = ParseProject(bytes, path, fresh, nullptr);
    if (r.ok) InstallLoaded(fresh, path, project);
    return r;
}

// The live project is cleared before the loaded one is taken over. Its name becomes the file name,
// and the model's name becomes that name without its extension.
void InstallLoaded(CProject& fresh, const std::string& path, CProject& project) {
    project.ClearProject();
    project.TakeLoaded(fresh);
    project.NewProject(kProjectLoaded);
    const std::string name = FileNameOf(path);
    project.m_name = name;
    if (project.Model()) project.Model()->m_name = TitleOf(name);
}

}  // namespace ks
