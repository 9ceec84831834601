/*
 * Imports CSV text into a CProject through CDataImport and checks the inputs, outputs, scenarios,
 * summary lines, warnings and refusals that result. The Import helper writes the text to a
 * temporary data.csv and runs the file-based NewImportedProject with a RecordingPrompt.
 * FilesAndTheirOutcomes instead feeds raw bytes to ImportBytes, then parses the same bytes with
 * ParseDataText and imports the table with ImportTable, requiring both paths to build the same
 * scenarios and warnings. SeedRandom(1) comes before every import, so any random draws made while
 * building a project repeat from run to run and from path to path.
 */
#include <gtest/gtest.h>

#include "files/data_import.h"
#include "files/data_table.h"
#include "model/project.h"
#include "model/random.h"
#include "support/recording_prompt.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

namespace ks {
namespace {

// Held behind a unique_ptr by Import, so the prompt stays at the address that was handed to
// NewImportedProject.
struct Imported {
    CProject project;
    test::RecordingPrompt prompt;
};

// Imports `text` as a file named data.csv.
std::unique_ptr<Imported> Import(const std::string& text, bool names = false) {
    // The folder lives only for this call; the file is read during NewImportedProject, before
    // Import returns.
    test::TempDir dir;
    auto out = std::make_unique<Imported>();
    SeedRandom(1);
    CDataImport import;
    import.Choose(dir.Write("data.csv", text));
    import.m_bScenarioNames = names;
    // EXPECT_EQ only records a failure and does not stop the test, so the project is returned and
    // the caller's checks still run.
    EXPECT_EQ(NewImportedProject(out->project, import, &out->prompt), 3);
    return out;
}

// Names come out in m_outputs order; in the first test that is the order of first appearance,
// {"Open", "Closed"}.
std::vector<std::string> OutputNames(const CProject& p) {
    std::vector<std::string> names;
    for (const auto& o : p.m_outputs.m_items) names.push_back(o->m_name);
    return names;
}

// Temp holds 21.5, 18 and 25, so its range is 18 to 25. Input IDs start at 100, and scenarios are
// numbered from 1.
TEST(DataImport, NumericColumnsOutputsAndScenarios) {
    auto r = Import("Temp,Humidity,Decision\n21.5,40,Open\n18,55,Closed\r\n25,40,Open\n");
    const CProject& p = r->project;
    EXPECT_EQ(p.m_name, "data");
    EXPECT_TRUE(p.m_bModelView);
    ASSERT_EQ(p.m_inputs.Count(), 2);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_ID, 100);
    EXPECT_EQ(p.m_inputs.m_items[1]->m_ID, 101);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_name, "Temp");
    EXPECT_EQ(p.m_inputs.m_items[0]->m_iType, kRangedDouble);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_dMin, 18.0);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_dMax, 25.0);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_dValue, 18.0);  // current value: the minimum
    EXPECT_EQ(OutputNames(p), (std::vector<std::string>{"Open", "Closed"}));  // CR LF arrives as LF
    const auto& s = p.Scenarios()->Scenarios();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]->m_name, "Scenario 1");
    EXPECT_EQ(s[2]->m_ID, 3);
    // Row 2 decides "Closed", the second output, so its target is the action built for that
    // output.
    EXPECT_EQ(s[1]->m_pTarget, p.ActionForOutput(p.m_outputs.m_items[1].get()));
    ASSERT_EQ(s[0]->m_inputs.size(), 2u);
    EXPECT_EQ(s[0]->m_inputs[0].value, 21.5);
    EXPECT_EQ(s[0]->m_inputs[0].receptorID, p.m_inputs.m_items[0]->m_iAttachedReceptorID);
    // After two rows, Temp has seen 21.5 and 18, so the range stored with scenario 2 is 18 to 21.5
    // rather than the final 18 to 25.
    EXPECT_EQ(s[1]->m_inputs[0].minimum, 18.0);  // the range as it stood after that line
    EXPECT_EQ(s[1]->m_inputs[0].maximum, 21.5);
    // Two sensors for the two inputs, two actions for the two outputs, and a single processor.
    EXPECT_EQ(p.Model()->CountReceptors(kSensor), 2);
    EXPECT_EQ(p.Model()->CountReceptors(kAction), 2);
    EXPECT_EQ(p.Model()->CountReceptors(kProcessor), 1);
    EXPECT_EQ(p.Model()->m_iInputCount, 2);
}

// With names on, column "Case" supplies scenario names rather than an input, so the first input
// keeps ID 101. Colour's "red" and "Red" join into one item, leaving red (index 0) and blue (index
// 1), and m_dMax equals that count of 2.
TEST(DataImport, NamesColumnAndDescriptorLists) {
    auto r = Import("Case;Colour;Size;Class\nfirst;red;12;A\nsecond;Red;word;B\nthird;blue;3;A\n", true);
    const CProject& p = r->project;
    ASSERT_EQ(p.m_inputs.Count(), 2);
    EXPECT_EQ(p.m_inputs.m_items[0]->m_ID, 101);
    const CVariable& colour = *p.m_inputs.m_items[0];
    EXPECT_EQ(colour.m_iType, kDescriptorList);
    ASSERT_EQ(colour.ItemCount(), 2);
    EXPECT_EQ(colour.m_items[1]->text, "blue");
    EXPECT_EQ(colour.m_items[1]->index, 1);
    EXPECT_EQ(colour.m_items[1]->valueCode, 11);
    EXPECT_TRUE(colour.m_items[1]->colourCoding);
    EXPECT_EQ(colour.m_dMax, 2.0);
    const CVariable& size = *p.m_inputs.m_items[1];
    EXPECT_EQ(size.m_iType, kRangedDouble);
    EXPECT_EQ(size.m_dMin, 0.0);  // "word" counts as 0
    const auto& s = p.Scenarios()->Scenarios();
    EXPECT_EQ(s[1]->m_name, "second");
    EXPECT_EQ(s[1]->m_inputs[0].value, 0.0);  // "Red" is the item "red"
    // Row 3 is "blue", item index 1.
    EXPECT_EQ(s[2]->m_inputs[0].value, 1.0);
    // Sorted by name, the later scenario first among equal first letters.
    EXPECT_EQ(p.Scenarios()->Sorted().front()->m_name, "first");
}

// Small files and what importing each gives: refused with a reason naming
// where, or the rows, outputs, values and warnings built.
TEST(DataImport, FilesAndTheirOutcomes) {
    // An empty error means the file must be accepted. In that case scenarios is compared, and the
    // vector or string fields are checked only when they are non-empty.
    struct Case {
        const char* what;
        std::string text;
        MissingValues missing = MissingValues::Keep;
        bool noHeader = false;
        std::string error;  // expected part of the refusal; empty: accepted
        int scenarios = -1;
        std::vector<std::string> outputs = {};
        std::string warning = {};  // expected part of one warning
        std::vector<double> firstColumn = {};  // values of the first input, in file order
    };
    // Header c0 to c100 is 101 columns, one past the 100-column limit.
    const std::string wide = [] {
        std::string h;
        for (int i = 0; i < 101; ++i) h += (i ? "," : "") + std::string("c") + std::to_string(i);
        return h + "\n";
    }();
    const std::vector<Case> cases = {
        {"letter case", "a,b\n10,Yes\n10,yes\n10,No\n", {}, false, "", 3, {"Yes", "No"}, "differ only in letter case"},
        {"blank line in the middle", "a,b\n1,x\n\n2,y\n", {}, false, "", 2, {"x", "y"}, "line 3 is blank"},
        {"trailing separator", "a,b\n10,x\n10,\n", {}, false, "", 2, {"x", ""}, "1 values are missing"},
        {"missing kept as 0", "a,b\nNA,x\n5,y\n?,x\n", {}, false, "", 3, {}, "2 values are missing", {0, 5, 0}},
        {"missing dropped", "a,b\nNA,x\n5,y\n,x\n7,y\n", MissingValues::Drop, false, "", 2, {"y"}, "2 rows", {5, 7}},
        {"missing refused", "a,b\n1,x\nN/A,y\n", MissingValues::Refuse, false, "line 3, column 1 (\"a\"): a value is missing"},
        {"non-finite numbers are missing", "a,b\nnan,x\n-inf,y\n3,x\n1e400,y\n", {}, false, "", 4, {}, "3 values", {0, 0, 3, 0}},
        {"hexadecimal and underflow", "a,b\n0x1A,x\n1e-400,y\n", {}, false, "", 2, {}, "", {26, 0}},
        {"overflow and infinity in any form", "a,b\n0x1p5000,x\nINFINITY,y\n-1E+99,x\n", {}, false, "", 3, {}, "2 values", {0, 0, -1e99}},
        {"quoted fields", "\"a,1\",b\n\"2\",\"yes, \"\"sir\"\"\"\n", {}, false, "", 1, {"yes, \"sir\""}},
        {"spaces around separators", "a , b\n1 , yes\n", {}, false, "", 1, {"yes"}},
        {"header of numbers", "1,2\n3,4\n", {}, false, "", 1, {"4"}, "--no-header"},
        {"header like iris.data", "5.1,3.5,Iris-setosa\n4.9,3.0,Iris-setosa\n", {}, false, "", 1, {"Iris-setosa"}, "--no-header"},
        {"no header", "1,2\n3,4\n", {}, true, "", 2, {"2", "4"}, "", {1, 3}},
        {"short rows keep the previous texts", "a,b,c\n1,2,X\n555\n", {}, false, "", 2, {"X"}, "2 values", {1, 555}},
        {"empty", "", {}, false, "it is empty"},
        {"only blanks", "  \n\r\n\n", {}, false, "it is empty"},
        {"no data rows", "a,b\n", {}, false, "no data rows"},
        {"one column", "abc\ndef\n", {}, false, "line 1 has one field"},
        {"binary", std::string("a,b\n1,\0x\n", 9), {}, false, "NUL byte"},
        {"not UTF-8", "a,b\n" + std::string(200, '\xFE') + ",x\n", {}, false, "not UTF-8"},
        {"too many columns", wide + "1,x\n", {}, false, "at most 100 columns"},
        {"long line", "a,b\n" + std::string(5000, '7') + ",x\n", {}, false, "line 2 is longer than 4095 bytes"},
        {"long field", "a,b\n1," + std::string(40, 'x') + "\n", {}, false, "line 2, column 2: the field"},
        {"unclosed quote", "a,b\n1,\"x\n", {}, false, "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedRandom(1);
        CProject p;
        CDataImport import;
        import.m_missing = c.missing;
        import.m_bNoHeader = c.noHeader;
        // Built from begin and end, so the NUL inside the "binary" case's text is kept in the
        // bytes.
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        int result = 0;
        // The callback runs the import against the project being built, and its return value is
        // kept for the checks below.
        p.NewImportedProject("t", [&](CProject& q) { result = import.ImportBytes(q, bytes); });
        // A refused file yields 1, a report that is not ok, and a project with no inputs.
        if (!c.error.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(import.m_report.ok);
            EXPECT_NE(import.m_report.error.find(c.error), std::string::npos) << import.m_report.error;
            EXPECT_EQ(p.m_inputs.Count(), 0);
            continue;
        }
        ASSERT_EQ(result, 0) << import.m_report.error;
        EXPECT_EQ(p.Scenarios()->Count(), c.scenarios);
        // The file read row by row and the same rows held as a table build one project.
        SeedRandom(1);
        CProject fromTable;
        // The copy carries the same options, m_missing and m_bNoHeader, into the table import.
        CDataImport again = import;
        const DataTable table = ParseDataText(bytes.data(), bytes.size(), c.noHeader);
        fromTable.NewImportedProject("t", [&](CProject& q) { EXPECT_EQ(again.ImportTable(q, table), 0); });
        EXPECT_EQ(again.m_report.warnings, import.m_report.warnings);
        ASSERT_EQ(fromTable.Scenarios()->Count(), p.Scenarios()->Count());
        // Scenarios are compared pairwise in stored order, on name and on each input value.
        for (std::int32_t i = 0; i < p.Scenarios()->Count(); ++i) {
            const CScenario& a = *p.Scenarios()->Scenarios()[static_cast<std::size_t>(i)];
            const CScenario& b = *fromTable.Scenarios()->Scenarios()[static_cast<std::size_t>(i)];
            EXPECT_EQ(a.m_name, b.m_name);
            ASSERT_EQ(a.m_inputs.size(), b.m_inputs.size());
            for (std::size_t k = 0; k < a.m_inputs.size(); ++k) EXPECT_EQ(a.m_inputs[k].value, b.m_inputs[k].value);
        }
        if (!c.outputs.empty()) {
            EXPECT_EQ(OutputNames(p), c.outputs);
        }
        if (!c.warning.empty()) {
            bool found = false;
            for (const std::string& w : import.m_report.warnings) found = found || w.find(c.warning) != std::string::npos;
            EXPECT_TRUE(found) << c.warning;
        }
        if (!c.firstColumn.empty()) {
            ASSERT_EQ(p.m_inputs.m_items[0]->m_iType, kRangedDouble);
            std::vector<double> values;
            // Values are gathered by scenario ID 1 to 20, giving file order whatever order the
            // scenarios are stored in. Every case here has far fewer than 20 rows.
            for (std::int32_t id = 1; id <= 20; ++id)
                for (const auto& s : p.Scenarios()->Scenarios())
                    if (s->m_ID == id) values.push_back(s->m_inputs[0].value);
            EXPECT_EQ(values, c.firstColumn);
        }
    }
}

// With a single value the range is widened by a tenth of that value each way: for 10, about 9 to
// 11. Because the width scales with the value, -5 gives a minimum of -4.5 above a maximum of -5.5,
// and 0 stays 0 to 0.
TEST(DataImport, OneDistinctValueWidensByATenth) {
    auto r = Import("a,b\n10,x\n10,y\n");
    const CVariable& a = *r->project.m_inputs.m_items[0];
    // The tenth is the single-precision 0.1.
    EXPECT_EQ(a.m_dMin, 10.0 - 10.0 * 0.10000000149011612);
    EXPECT_EQ(a.m_dMax, 10.0 + 10.0 * 0.10000000149011612);
    EXPECT_EQ(a.m_dValue, a.m_dMin);
    auto neg = Import("a,b\n-5,x\n-5,y\n");
    EXPECT_NEAR(neg->project.m_inputs.m_items[0]->m_dMin, -4.5, 1e-7);
    EXPECT_NEAR(neg->project.m_inputs.m_items[0]->m_dMax, -5.5, 1e-7);
    auto zero = Import("a,b\n0,x\n");
    EXPECT_EQ(zero->project.m_inputs.m_items[0]->m_dMin, 0.0);
    EXPECT_EQ(zero->project.m_inputs.m_items[0]->m_dMax, 0.0);
}

// The UTF-8 byte order mark is not part of the first column name.
TEST(DataImport, ByteOrderMarkAndTheSummary) {
    auto r = Import("\xEF\xBB\xBF" "Colour,Weight,Fruit\nred,NA,apple\ngreen,120,pear\nRed,100,apple\n");
    const CProject& p = r->project;
    EXPECT_EQ(p.m_inputs.m_items[0]->m_name, "Colour");
    CDataImport again;  // the summary of an import made from the same bytes
    // The same rows without the mark. Weight's NA is missing and imported as 0, so its range
    // starts at 0, and "Red" joins "red", leaving 2 items.
    const std::string text = "Colour,Weight,Fruit\nred,NA,apple\ngreen,120,pear\nRed,100,apple\n";
    CProject q;
    q.NewImportedProject("t", [&](CProject& x) { again.ImportBytes(x, {text.begin(), text.end()}); });
    const std::vector<std::string> expected = {
        "rows read: 3",
        "input \"Colour\": Descriptor List (line 2 has the text \"red\"), 2 items: red, green",
        "input \"Weight\": numbers from 0 to 120; 1 missing",
        "output \"apple\": 2 cases",
        "output \"pear\": 1 cases",
        "warning: 1 values are missing; they were imported as 0 (numbers) or as their text (categories), and a short "
        "row took the previous row's values; --missing drop leaves those rows out, --missing refuse stops",
    };
    // Lines come in this order: rows read, one line per input, one per output, then the warnings.
    EXPECT_EQ(ImportSummary(again, q), expected);
    // A column that is the same in every row is named as one that cannot help.
    CDataImport flat;
    // Size is 5 in all three rows; Weight runs from 90 to 120.
    const std::string constant = "Size,Weight,Fruit\n5,120,pear\n5,100,apple\n5,90,apple\n";
    CProject f;
    f.NewImportedProject("t", [&](CProject& x) { flat.ImportBytes(x, {constant.begin(), constant.end()}); });
    EXPECT_EQ(ImportSummary(flat, f)[1], "input \"Size\": numbers, all 5; the same in every row, so it cannot help decide");
    EXPECT_EQ(ImportSummary(flat, f)[2], "input \"Weight\": numbers from 90 to 120");
}

// A folder, a named pipe and a path that does not exist are each refused. The error starts with
// the path, the prompt receives exactly one notice, and no input is made.
TEST(DataImport, RefusesWhatIsNotAFile) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.Path(), fifo, std::string("/nonexistent/data.csv")}) {
        SCOPED_TRACE(path);
        CProject p;
        CDataImport import;
        import.Choose(path);
        test::RecordingPrompt prompt;
        // Opening a named pipe for reading normally blocks until a writer appears, so this call
        // must not open the pipe as if it were a file.
        NewImportedProject(p, import, &prompt);  // must return at once, even for a pipe
        EXPECT_FALSE(import.m_report.ok);
        EXPECT_EQ(import.m_report.error.rfind(path, 0), 0u) << import.m_report.error;  // names the file
        EXPECT_EQ(p.m_inputs.Count(), 0);
        ASSERT_EQ(prompt.notices.size(), 1u);
    }
}

}  // namespace
}  // namespace ks
