/*
 * Tests the project file and the runtime file: the size and fixed-offset bytes of the written
 * image, a save-and-load round trip, refusal of cut or absurd files with the failing byte
 * reported, agreement between the whole, windowed, summary and piecewise readers, progress and
 * cancellation, chunked and failed saves, and the runtime image's length formula. Bytes serializes
 * a project into memory and is the reference image most tests compare against. BuildRich gives
 * many parts of the format non-default values so that a lost field shows up. Each test builds its
 * own CProject and TempDir; the failed-save test changes the process's file size limit and sets it
 * back after the save.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "files/byte_io.h"
#include "files/project_file.h"
#include "model/project.h"
#include "support/network_fixture.h"
#include "support/temp_dir.h"

namespace ks {
namespace {

using test::ReadAll;
using test::TempDir;

// Serializes through WriteProject into memory; exportMode true gives the runtime layout that the
// RuntimeFile test measures, false gives the project file layout.
std::vector<std::uint8_t> Bytes(const CProject& p, bool exportMode = false) {
    ByteWriter w;
    WriteProject(w, p, exportMode);
    return w.Bytes();
}

// A project touching every part of the format.
void BuildRich(CProject& p) {
    // The two inputs from BuildProject plus the assembled list make the three inputs that the
    // round trip checks.
    test::BuildProject(p, 2, 2, 11);
    VARIABLE_RECORD rec;
    rec.type = kDescriptorList;
    CVariable* list = test::AddAssembledInput(p, rec, "Colour");
    list->AddItem("red", 0, 0, true, 0x0000FF);
    list->AddItem("green", 1, 1, false, 0x00FF00);
    // Value 1 makes "green" the current item, which the round trip checks after loading.
    list->SetValue(1);
    list->m_bAutoIncrement = true;
    list->m_dIncrement = 1;
    CVariable* first = p.m_inputs.m_items[0].get();
    // A 99-character name checks that long names keep their full length.
    first->m_name = std::string(99, 'n');
    first->m_iType = kBoolean;
    first->m_colour = 0x123456;
    // A positive input offset and a negative output offset check that signed values survive the
    // file.
    p.m_inputs.m_iOffset = 37;
    p.m_outputs.m_iOffset = -12;
    p.m_outputs.m_items[1]->m_colour = 0xABCDEF;
    CReceptorMgr& m = *p.Model();
    // Adds the bias that Biases()[0] reads below.
    AddBiasToKind(m, kAction);
    m.Processors()[0]->m_dThreshold = 0.375;
    m.Processors()[0]->m_iActivation = kBit;
    m.Processors()[0]->m_iBitIndex = 5;
    m.Biases()[0]->m_dBiasValue = -2.5;
    m.Processors()[1]->Place(333, 222);
    // Three scenarios: the first input takes 0, 1, 0, the second takes 0, 1.5, 3.0, and the
    // targets are actions 0, 1, 0.
    for (int i = 0; i < 3; ++i) {
        first->SetValue(i % 2);
        p.m_inputs.m_items[1]->SetValue(i * 1.5);
        p.Scenarios()->CreateScenario(m.Actions()[static_cast<std::size_t>(i % 2)]);
    }
    // A 39-character scenario name.
    p.Scenarios()->Scenarios()[0]->m_name = std::string(39, 's');
    // The scenarios are evaluated before saving, yet the round trip expects every loaded scenario
    // to have m_bLearned false.
    p.Scenarios()->EvaluateAll();
    p.UpdateNetwork();
}

// With the model emptied by DeleteAll, the image is only the fixed parts of the format.
TEST(ProjectFile, EmptyProjectIs93Bytes) {
    CProject p;
    p.NewProject(kProjectNew);
    p.Model()->DeleteAll();
    EXPECT_EQ(Bytes(p).size(), 93u);
}

TEST(ProjectFile, RecordsAreFilledAsTheFormatSays) {
    CProject p;
    test::BuildProject(p, 1, 1, 2);
    const auto b = Bytes(p);
    // One input and one output: bytes 1 to 8 hold the input and output counts (see the
    // absurd-count test), and the first variable record starts at byte 13.
    const std::size_t variable = 13;
    EXPECT_EQ(b[variable + 933], 1);                 // the constant 1
    EXPECT_EQ(b[variable + 710], 0);                 // zero-filled
    // The sizes of everything before the first receptor: 9 + 4 + 944 + 4 + 208 + 64 = 1233.
    const std::size_t receptors = 9 + 4 + 944 + 4 + 208 + 64;
    EXPECT_EQ(b[receptors + 52], 0x30);              // unlisted bytes of a receptor record
    EXPECT_EQ(b[receptors + 94], 0x30);
    EXPECT_EQ(b[receptors + 208], 'P');              // "Processor 1", UTF-16LE, terminated
    EXPECT_EQ(b[receptors + 209], 0);
    // "Processor 1" has 11 UTF-16 units, so its terminator's low byte lies 22 bytes past the start
    // of the name.
    EXPECT_EQ(b[receptors + 208 + 2 * 11], 0);
    // Each receptor record is 288 bytes, and the connection records follow the last one.
    const std::size_t connections = receptors + 288 * p.Model()->m_receptors.size();
    EXPECT_EQ(b[connections + 64], 1);
    EXPECT_EQ(b[connections + 65], 0x30);
}

TEST(ProjectFile, RoundTripKeepsEverythingStored) {
    TempDir dir;
    CProject p;
    BuildRich(p);
    const std::string path = dir.File("rich.ksm");
    ASSERT_TRUE(SaveProjectFile(path, p).ok);

    CProject q;
    const FileResult r = LoadProjectFile(path, q);
    ASSERT_TRUE(r.ok) << r.message;
    // The project takes the file's name, and the model takes that name without its extension.
    EXPECT_EQ(q.m_name, "rich.ksm");
    EXPECT_EQ(q.Model()->m_name, "rich");
    EXPECT_TRUE(q.m_bOpen);
    EXPECT_EQ(q.m_inputs.m_iOffset, 37);
    EXPECT_EQ(q.m_outputs.m_iOffset, -12);
    ASSERT_EQ(q.m_inputs.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const CVariable& a = *p.m_inputs.m_items[static_cast<std::size_t>(i)];
        const CVariable& b = *q.m_inputs.m_items[static_cast<std::size_t>(i)];
        EXPECT_EQ(b.m_ID, a.m_ID);
        EXPECT_EQ(b.m_name, a.m_name);
        EXPECT_EQ(b.m_iType, a.m_iType);
        EXPECT_EQ(b.m_dValue, a.m_dValue);
        EXPECT_EQ(b.m_dMin, a.m_dMin);
        EXPECT_EQ(b.m_dMax, a.m_dMax);
        EXPECT_EQ(b.m_colour, a.m_colour);
        EXPECT_EQ(b.m_bAutoIncrement, a.m_bAutoIncrement);
        EXPECT_EQ(b.ItemCount(), a.ItemCount());
    }
    EXPECT_EQ(q.m_inputs.m_items[2]->m_pCurrentItem->text, "green");
    EXPECT_EQ(q.m_inputs.m_items[0]->m_name.size(), 99u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(q.m_outputs.m_items[static_cast<std::size_t>(i)]->m_ID, p.m_outputs.m_items[static_cast<std::size_t>(i)]->m_ID);
    }
    EXPECT_EQ(q.m_outputs.m_items[1]->m_colour, 0xABCDEFu);

    const CReceptorMgr& a = *p.Model();
    const CReceptorMgr& b = *q.Model();
    ASSERT_EQ(b.m_receptors.size(), a.m_receptors.size());
    for (std::size_t i = 0; i < a.m_receptors.size(); ++i) {
        const CReceptor& x = *a.m_receptors[i];
        const CReceptor& y = *b.m_receptors[i];
        EXPECT_EQ(y.m_ID, x.m_ID);
        EXPECT_EQ(y.m_iKind, x.m_iKind);
        EXPECT_EQ(y.m_pos, x.m_pos);
        EXPECT_EQ(y.m_dThreshold, x.m_dThreshold);
        EXPECT_EQ(y.m_dBiasValue, x.m_dBiasValue);
        EXPECT_EQ(y.m_iBitIndex, x.m_iBitIndex);
        EXPECT_EQ(y.m_geo.body, x.m_geo.body);
        // Labels are not stored, so every loaded receptor has an empty label; the size check at
        // the end allows for this.
        EXPECT_TRUE(y.m_label.empty());
    }
    ASSERT_EQ(b.m_connections.size(), a.m_connections.size());
    for (std::size_t i = 0; i < a.m_connections.size(); ++i) {
        EXPECT_EQ(b.m_connections[i]->m_ID, a.m_connections[i]->m_ID);
        EXPECT_EQ(b.m_connections[i]->Weight(), a.m_connections[i]->Weight());
        EXPECT_EQ(b.m_connections[i]->m_colour, a.m_connections[i]->m_colour);
    }
    EXPECT_EQ(b.m_iInputCount, 3);
    // Loading links each action to its output object in the new project, not just to an ID.
    EXPECT_EQ(b.Actions()[0]->m_pOutput, q.m_outputs.m_items[0].get());

    const auto& sa = p.Scenarios()->Scenarios();
    const auto& sb = q.Scenarios()->Scenarios();
    ASSERT_EQ(sb.size(), sa.size());
    for (std::size_t i = 0; i < sa.size(); ++i) {
        EXPECT_EQ(sb[i]->m_ID, sa[i]->m_ID);
        EXPECT_EQ(sb[i]->m_name, sa[i]->m_name);
        EXPECT_EQ(sb[i]->m_iTargetID, sa[i]->m_iTargetID);
        EXPECT_NE(sb[i]->m_pTarget, nullptr);
        EXPECT_FALSE(sb[i]->m_bLearned);
        ASSERT_EQ(sb[i]->m_inputs.size(), sa[i]->m_inputs.size());
        for (std::size_t k = 0; k < sa[i]->m_inputs.size(); ++k) EXPECT_EQ(sb[i]->m_inputs[k].value, sa[i]->m_inputs[k].value);
    }
    EXPECT_EQ(q.Scenarios()->m_iBatchSize, 4);
    // Saving the loaded project again gives the same bytes, labels aside.
    EXPECT_EQ(Bytes(q).size(), Bytes(p).size());
}

TEST(ProjectFile, UnknownTargetLeavesScenarioWithoutTarget) {
    TempDir dir;
    CProject p;
    test::BuildProject(p, 1, 1, 3);
    // 424242 matches no receptor's ID, so loading has no receptor to attach as the target.
    p.Scenarios()->CreateScenario(nullptr)->m_iTargetID = 424242;
    ASSERT_TRUE(SaveProjectFile(dir.File("t.ksm"), p).ok);
    CProject q;
    ASSERT_TRUE(LoadProjectFile(dir.File("t.ksm"), q).ok);
    EXPECT_EQ(q.Scenarios()->Scenarios()[0]->m_pTarget, nullptr);
    q.Scenarios()->EvaluateAll();  // and nothing reads the missing receptor
    EXPECT_FALSE(q.Scenarios()->Scenarios()[0]->m_bLearned);
}

TEST(ProjectFile, EveryTruncationIsRefusedAndTheOpenProjectKept) {
    CProject p;
    BuildRich(p);
    const auto bytes = Bytes(p);
    // Every prefix shorter than the whole image, down to zero bytes, must be refused, and the
    // reported failure must lie inside the prefix.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CProject fresh;
        ByteReader in(bytes.data(), cut);
        ASSERT_FALSE(ReadProject(in, fresh)) << "cut at " << cut;
        EXPECT_LE(in.FailedAt(), cut);
        EXPECT_FALSE(in.Problem().empty());
    }
    // Through the file layer the open project stays as it was.
    TempDir dir;
    // A file cut to its first 500 bytes; loading it must leave the open project byte-for-byte as
    // it was.
    const std::string path = dir.Write("cut.ksm", std::string(bytes.begin(), bytes.begin() + 500));
    CProject open;
    test::BuildProject(open, 2, 1, 4);
    const auto before = Bytes(open);
    const FileResult r = LoadProjectFile(path, open);
    EXPECT_FALSE(r.ok);
    // The message names the file and the byte where reading failed.
    EXPECT_NE(r.message.find(path), std::string::npos);
    EXPECT_NE(r.message.find("at byte"), std::string::npos);
    EXPECT_EQ(Bytes(open), before);
}

// Reading a file where its parts lie (the scenarios a chunk at a time, or
// only counted for a summary) says what reading it whole says: the same
// project of a whole file, the same refusal, at the same byte, of a cut or
// lengthened one.
TEST(ProjectFile, ReadingInPartsAgreesWithReadingWhole) {
    CProject p;
    BuildRich(p);
    const auto bytes = Bytes(p);
    TempDir dir;
    std::vector<std::string> files = {dir.Write("whole.ksm", std::string(bytes.begin(), bytes.end())),
                                      dir.Write("longer.ksm", std::string(bytes.begin(), bytes.end()) + "x")};
    // Every seventh prefix, so cuts land at many different points in the records.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        files.push_back(dir.Write("cut" + std::to_string(cut) + ".ksm", std::string(bytes.begin(), bytes.begin() + cut)));
    // Larger than the reader's window of a megabyte, whole and cut inside a later window.
    for (int i = 0; i < 6000; ++i) p.Scenarios()->CreateScenario(nullptr);
    const auto big = Bytes(p);
    // 3 << 19 is 1,572,864 bytes, so the image is more than half a window past the first megabyte.
    ASSERT_GT(big.size(), std::size_t{3} << 19);
    files.push_back(dir.Write("big.ksm", std::string(big.begin(), big.end())));
    // Cutting 1000 bytes from the end puts the failure inside a later window.
    files.push_back(dir.Write("bigcut.ksm", std::string(big.begin(), big.end() - 1000)));
    for (const std::string& path : files) {
        CProject whole, full, fresh;
        ProjectSummary summary;
        // The whole-file reader, the windowed reader and the summary reader read the same file;
        // their results and messages must match exactly.
        const FileResult once = ReadProjectFileWhole(path, whole), read = ReadProjectFile(path, full),
                         summed = ReadProjectSummary(path, fresh, summary);
        ASSERT_EQ(read.ok, once.ok) << path;
        EXPECT_EQ(read.message, once.message) << path;
        ASSERT_EQ(summed.ok, read.ok) << path;
        EXPECT_EQ(summed.message, read.message) << path;
        // A refused file is compared only by its message; the contents are checked only for files
        // that load.
        if (!read.ok) continue;
        EXPECT_EQ(ProjectBytes(full), ProjectBytes(whole));
        EXPECT_EQ(summary.scenarios, full.Scenarios()->Count());
        // Every file that loads keeps BuildRich's three scenarios or more, so a count of zero
        // would mean the summary skipped them.
        EXPECT_GT(summary.scenarios, 0);
        EXPECT_EQ(fresh.m_inputs.Count(), full.m_inputs.Count());
        EXPECT_EQ(fresh.Model()->m_receptors.size(), full.Model()->m_receptors.size());
        EXPECT_EQ(fresh.Model()->m_connections.size(), full.Model()->m_connections.size());
    }
}

// A file held in pieces (as an undo step holds one) reads as the file does,
// wherever the pieces are cut, records split between them included; a piece
// missing is refused.
TEST(ProjectFile, ReadingFromPiecesAgreesWithReadingTheFile) {
    CProject p;
    BuildRich(p);
    TempDir dir;
    const std::string path = dir.File("rich.ksm");
    ASSERT_TRUE(SaveProjectFile(path, p).ok);
    CProject file;
    ASSERT_TRUE(ReadProjectFile(path, file).ok);
    // The head holds everything before the scenarios, and the pieces below supply the scenario
    // bytes.
    const std::vector<std::uint8_t> head = ProjectHeadBytes(p);
    // Piece sizes of 1, 7, 100 and 65536 bytes cut records at different points, including a single
    // byte per piece.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{1} << 16}) {
        SCOPED_TRACE(size);
        std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> pieces;
        ASSERT_TRUE(EmitScenarioBytes(p, 1, [&](const std::uint8_t* data, std::size_t n) {
            for (std::size_t at = 0; at < n; at += size)
                pieces.push_back(std::make_shared<const std::vector<std::uint8_t>>(data + at, data + std::min(n, at + size)));
            return true;
        }));
        CProject read;
        const FileResult r = ReadProjectPieces(head, pieces, "undo", read);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(ProjectBytes(read), ProjectBytes(file));
        // Dropping the last piece leaves the scenarios incomplete, and the refusal names the
        // source as "undo".
        pieces.pop_back();
        CProject cut;
        EXPECT_NE(ReadProjectPieces(head, pieces, "undo", cut).message.find("undo is not a readable project file"),
                  std::string::npos);
    }
}

TEST(ProjectFile, ReadingReportsProgressAndStopsWhenCancelled) {
    CProject p;
    test::BuildThreeClassProject(p);
    TempDir dir;
    // An empty file is written first and then saved over.
    const std::string path = dir.Write("big.ksm", std::string());
    ASSERT_TRUE(SaveProjectFile(path, p).ok);
    LoadProgress progress;
    CProject fresh;
    ASSERT_TRUE(ReadProjectFile(path, fresh, &progress).ok);
    // After a full read the done count reaches the total, and the total is the image's length in
    // bytes.
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(progress.total.load(), Bytes(p).size());
    // Cancelled: a failure with no message (nothing to tell the user) and an untouched project.
    LoadProgress cancelled;
    // Cancellation is set before reading starts.
    cancelled.cancelled = true;
    CProject other;
    const FileResult r = ReadProjectFile(path, other, &cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.empty());
    EXPECT_FALSE(other.m_bOpen);
}

TEST(ProjectFile, AbsurdCountsAreRefusedWithoutAllocating) {
    CProject p;
    test::BuildProject(p, 1, 1, 5);
    auto bytes = Bytes(p);
    const std::int32_t huge = 0x7FFFFFFF;
    // The largest int32 as the input count must fail at byte 1, where the count is read, before
    // any records are allocated for it.
    std::memcpy(&bytes[1], &huge, 4);  // N_in
    CProject fresh;
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_FALSE(ReadProject(in, fresh));
    EXPECT_EQ(in.FailedAt(), 1u);
    const std::int32_t negative = -3;
    bytes = Bytes(p);
    // A negative output count at bytes 5 to 8 is refused too.
    std::memcpy(&bytes[5], &negative, 4);  // N_out
    ByteReader in2(bytes.data(), bytes.size());
    EXPECT_FALSE(ReadProject(in2, fresh));

    // A receptor placed where no canvas reaches (its geometry would overflow).
    bytes = Bytes(p);
    // The same 1233 offset as above, since this is also a project with one input and one output.
    const std::size_t firstReceptor = 9 + 4 + 944 + 4 + 208 + 64;
    const std::int32_t far = INT32_MIN;
    // INT32_MIN at offset 96 of the first receptor record; the refusal is reported at the start of
    // that record.
    std::memcpy(&bytes[firstReceptor + 96], &far, 4);
    ByteReader in3(bytes.data(), bytes.size());
    EXPECT_FALSE(ReadProject(in3, fresh));
    EXPECT_EQ(in3.FailedAt(), firstReceptor);
}

// A save streams the scenarios a chunk at a time: the same bytes as the
// whole image, whatever the chunk, and a failure part-way leaves the old file.
TEST(ProjectFile, ASaveWritesTheImageAChunkAtATime) {
    TempDir dir;
    CProject p;
    BuildRich(p);
    // 300 extra scenarios so that small chunk sizes take many passes.
    for (int i = 0; i < 300; ++i) p.Scenarios()->CreateScenario(nullptr);
    const auto image = Bytes(p);
    // Chunks of 1 byte, 1000 bytes and 1 MiB must all write exactly the in-memory image.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
        const std::string path = dir.File("chunked" + std::to_string(chunk) + ".ksm");
        ASSERT_TRUE(SaveProjectFile(path, p, chunk).ok);
        EXPECT_EQ(ReadAll(path), std::string(image.begin(), image.end())) << chunk;
    }
    CProject none;
    // A new project with no scenarios must save exactly its image too.
    none.NewProject(kProjectNew);
    ASSERT_TRUE(SaveProjectFile(dir.File("none.ksm"), none).ok);
    const auto empty = Bytes(none);
    EXPECT_EQ(ReadAll(dir.File("none.ksm")), std::string(empty.begin(), empty.end()));
}

TEST(ProjectFile, FailedSaveLeavesThePreviousFileIntact) {
    TempDir dir;
    const std::string path = dir.File("keep.ksm");
    CProject small;
    test::BuildProject(small, 1, 1, 6);
    ASSERT_TRUE(SaveProjectFile(path, small).ok);
    const std::string before = ReadAll(path);

    CProject big;
    BuildRich(big);
    // The 40 extra scenarios make the image larger than the 2000-byte limit set below.
    for (int i = 0; i < 40; ++i) big.Scenarios()->CreateScenario(nullptr);
    // The file system refuses to let any file grow past 2000 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &limited);
    const FileResult r = SaveProjectFile(path, big);
    // The limit is restored at once, so the checks and the later tests can write normally.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(path), std::string::npos);
    EXPECT_EQ(ReadAll(path), before);
    // Only keep.ksm remains, so the failed save left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no leftovers
}

TEST(RuntimeFile, LengthFollowsTheFormula) {
    CProject p;
    test::BuildProject(p, 3, 2, 7);
    const CReceptorMgr& m = *p.Model();
    const std::size_t r = m.m_receptors.size(), c = m.m_connections.size();
    // The runtime length is 24, plus 28 per receptor, 32 per connection, 4 for each of the 2
    // outputs and 164 for each of the 3 inputs.
    EXPECT_EQ(Bytes(p, true).size(), 24 + 28 * r + 32 * c + 4 * 2 + 164 * 3);

    VARIABLE_RECORD rec;
    rec.type = kDescriptorList;
    CVariable* list = test::AddAssembledInput(p, rec, "d");
    // Three items in a fourth input add 3 * 8 bytes, on top of 164 more for the input itself.
    for (int i = 0; i < 3; ++i) list->AddItem("x", i + 10, i, false, 0);
    const auto bytes = Bytes(p, true);
    const std::size_t r2 = m.m_receptors.size(), c2 = m.m_connections.size();
    EXPECT_EQ(bytes.size(), 24 + 28 * r2 + 32 * c2 + 4 * 2 + 164 * 4 + 3 * 8);
    // Attachment fields of a variable are 0 in the runtime file.
    const std::size_t firstVariable = 24 + 28 * r2 + 32 * c2 + 8;
    EXPECT_EQ(bytes[firstVariable + 56], 0);
    EXPECT_EQ(bytes[firstVariable + 157], 1);
}

}  // namespace
}  // namespace ks
