/*
 * Imports a table of delimited data into a project. Each column between the optional name column
 * and the last column becomes an input with a sensor, each distinct decision in the last column
 * becomes an output, and each kept row becomes a scenario. Import reads a chosen file and refuses
 * one that is too large, while ImportBytes, ImportText and ImportTable wrap their rows in an
 * ImportRowSource. ImportSource walks that source twice: ChooseRows decides which rows are kept
 * and finds each column's first value, then AddInputColumns makes the inputs and AddScenarioRows
 * the scenarios and outputs. Finish restores the project's switch and tidies the ranges, and
 * ImportSummary turns the report into lines for the user.
 */
#include "files/data_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <sys/stat.h>

#include "files/data_table.h"
#include "files/messages.h"
#include "files/project_file.h"
#include "model/numeric.h"
#include "model/project.h"
#include "model/prompt.h"
#include "model/text.h"

namespace ks {

namespace {

constexpr std::int32_t kFirstImportedID = 100;  // variable ID = column + 100
constexpr COLORREF kWhite = 0xFFFFFF;

}  // namespace

void CDataImport::Choose(const std::string& path) {
    m_path = path;
    const auto slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    // A leading dot is no extension: ".data" keeps the title ".data" and an empty extension, while
    // "a.b.csv" gives the title "a.b" and the extension "csv".
    m_title = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    m_extension = dot == std::string::npos || dot == 0 ? "" : file.substr(dot + 1);
    struct stat st;
    // Only whether the path exists is recorded here; Import reads the file later.
    m_bFileChosen = stat(path.c_str(), &st) == 0;
}

int CDataImport::Import(CProject& project, IPrompt* prompt) {
    m_report = ImportReport{};
    auto refuse = [&](const std::string& why) {
        m_report.ok = false;
        m_report.error = m_path + ": " + why;
        if (prompt) prompt->Notify(m_report.error);
        return 1;
    };
    // A table set in advance is imported as it stands, and the chosen path is not read.
    if (m_table) return ImportTable(project, *m_table);
    if (!m_bFileChosen) return refuse("no such file");
    std::vector<std::uint8_t> bytes;
    if (const std::string why = ReadDataFile(m_path, bytes); !why.empty()) {
        m_report.ok = false;
        m_report.error = why;
        if (prompt) prompt->Notify(why);
        return 1;
    }
    // What the project will take is known from the rows and columns alone:
    // a file that would make one too large to read back is refused before
    // any of it is parsed (which would take memory many times its size).
    std::size_t rows = 0, columns = 1;
    for (std::uint8_t b : bytes) rows += b == '\n';
    // A last line without a newline still counts as a row.
    if (!bytes.empty() && bytes.back() != '\n') ++rows;
    for (std::uint8_t b : bytes) {
        if (b == '\n') break;
        // Columns are counted from the first line only, as one more than its separators of any of
        // the three kinds: "a,b;c" gives 3.
        columns += b == ',' || b == ';' || b == '\t';
    }
    // The estimate is 100 bytes per row plus 72 per column after the first: 1000 rows of 5 columns
    // give 1000 × (100 + 288) = 388000 bytes.
    const std::uint64_t estimate = static_cast<std::uint64_t>(rows) * (100 + 72 * static_cast<std::uint64_t>(columns - 1));
    if (estimate > kMaxProjectFileBytes)
        return refuse(Format("it holds about %zu rows of %zu columns; their project would be about %llu MB, more than the "
                             "%llu MB a project file may hold: import part of it",
                             rows, columns, static_cast<unsigned long long>(estimate >> 20),
                             static_cast<unsigned long long>(kMaxProjectFileBytes >> 20)));
    // The text is held once: the bytes go as soon as it is made of them.
    const CDataRows text(bytes.data(), bytes.size(), m_bNoHeader);
    // Swapping with an empty vector releases the buffer, which clear() would keep.
    std::vector<std::uint8_t>().swap(bytes);
    const int result = ImportText(project, text);
    if (result != 0) {
        // ImportText's error is given the path here, where the path is known.
        m_report.error = m_path + ": " + m_report.error;
        if (prompt) prompt->Notify(m_report.error);
    }
    return result;
}

// The rows an import reads, as often as it asks: a table held whole, or the
// text of a file split again on each walk (never held as rows).
struct ImportRowSource {
    std::vector<std::string> names, warnings;
    std::size_t count = 0;
    // Calls the given function on each row in order. ImportSource walks the source twice, so both
    // walks must give the same rows in the same order.
    std::function<void(const std::function<void(const DataRow&)>&)> each;
};

int CDataImport::ImportBytes(CProject& project, const std::vector<std::uint8_t>& bytes) {
    return ImportText(project, CDataRows(bytes.data(), bytes.size(), m_bNoHeader));
}

int CDataImport::ImportText(CProject& project, const CDataRows& rows) {
    m_report = ImportReport{};
    if (!rows.Ok()) {
        m_report.ok = false;
        m_report.error = rows.Error();
        return 1;
    }
    // The lambda holds `rows` by reference, which lasts only as long as this call.
    return ImportSource(project, {rows.Names(), rows.Warnings(), rows.Count(),
                                  [&rows](const std::function<void(const DataRow&)>& each) { rows.ForEach(each); }});
}

int CDataImport::ImportTable(CProject& project, const DataTable& table) {
    return ImportSource(project, {table.names, table.warnings, table.rows.size(),
                                  [&table](const std::function<void(const DataRow&)>& each) {
                                      for (const DataRow& row : table.rows) each(row);
                                  }});
}

namespace {

// One input column of the table: its input, and a Descriptor List's items met so far.
struct ImportColumn {
    CVariable* input = nullptr;
    std::unordered_map<std::string, std::int32_t> items;  // lower-case text -> item index
    // Set once the first number has set the range, so later numbers only widen it.
    bool ranged = false;
};

// A column's first value in a row that is built: the text and where.
struct FirstValue {
    bool seen = false;
    std::size_t line = 0;
    std::string text;
};

// Which rows are built (`keep`), how many values each column misses and each
// column's first value; false (with the report's error) when the missing
// values refuse the file. One walk over the rows.
bool ChooseRows(const ImportRowSource& source, std::size_t firstInput, MissingValues rule,
                std::vector<std::int32_t>& missing, std::vector<char>& keep, std::vector<FirstValue>& first,
                ImportReport& report) {
    const std::size_t lastColumn = source.names.size() - 1;
    missing.assign(source.names.size(), 0);
    // `keep` is indexed by a row's position in the walk, and every row starts kept.
    keep.assign(source.count, 1);
    first.assign(source.names.size(), {});
    std::size_t r = 0;
    source.each([&](const DataRow& row) {
        // After a refusal the callback cannot stop the walk, so it passes over the remaining rows.
        if (!report.ok) return;
        // The decision column is checked too, so Drop and Refuse also act on a row whose decision
        // is missing.
        for (std::size_t c = firstInput; c <= lastColumn; ++c) {
            if (!row.cells[c].missing) continue;
            ++missing[c];
            if (rule == MissingValues::Refuse) {
                report.ok = false;
                report.error = Format("line %zu, column %zu (\"%s\"): a value is missing", row.line, c + 1,
                                      source.names[c].c_str());
                return;
            }
            if (rule == MissingValues::Drop) keep[r] = 0;
        }
        // First values come only from kept rows and never from the decision column; a missing cell
        // is passed over so a later row can supply that column's first value.
        if (keep[r])
            for (std::size_t c = firstInput; c < lastColumn; ++c)
                if (!first[c].seen && !row.cells[c].missing) first[c] = {true, row.line, row.cells[c].text};
        ++r;
    });
    if (!report.ok) return false;
    for (char k : keep) {
        if (k)
            ++report.rowsRead;
        else
            ++report.rowsLeftOut;
    }
    if (report.rowsRead == 0) {
        report.ok = false;
        report.error = "every data row has a missing value; none is left to import";
        return false;
    }
    // Counted over every row, kept or not.
    report.targetMissing = missing[lastColumn];
    return true;
}

// An input with its sensor for every column between the names and the
// decision: a Descriptor List when its first value that is not missing begins
// with a letter, else a Ranged Double.
std::vector<ImportColumn> AddInputColumns(CProject& project, const std::vector<std::string>& names,
                                          std::size_t firstInput, const std::vector<std::int32_t>& missing,
                                          const std::vector<FirstValue>& first, ImportReport& report) {
    const std::size_t lastColumn = names.size() - 1;
    std::vector<ImportColumn> columns(names.size());
    for (std::size_t c = firstInput; c < lastColumn; ++c) {
        Trace("Import: Adding variable: %s from column: %zu", names[c].c_str(), c);
        VARIABLE_RECORD rec;
        rec.type = kRangedDouble;
        rec.name = names[c];
        rec.description = names[c];
        // For example, column 3 becomes variable ID 103.
        rec.variableID = static_cast<std::int32_t>(c) + kFirstImportedID;
        rec.reservedValue = 0.0;
        CVariable* v = project.m_inputs.AddVariable(rec);
        v->m_colour = kWhite;
        project.AttachNewInput(v, {0, 0});
        columns[c].input = v;
        ImportReport::Column column{names[c], false, {}, missing[c]};
        // Only the first character of the column's first value decides: "abc" makes a Descriptor
        // List, while "12" or "-3" make a Ranged Double, whatever later rows hold. A column with
        // no value seen stays a Ranged Double.
        if (first[c].seen && std::isalpha(static_cast<unsigned char>(first[c].text[0]))) {
            v->m_iType = kDescriptorList;
            column.descriptor = true;
            column.why = Format("line %zu has the text \"%s\"", first[c].line, first[c].text.c_str());
        }
        report.columns.push_back(column);
    }
    return columns;
}

// A scenario for every row kept, with an output for every decision met.
void AddScenarioRows(CProject& project, const ImportRowSource& source, std::size_t firstInput, bool names,
                     const std::vector<char>& keep, std::vector<ImportColumn>& columns, ImportReport& report) {
    const std::size_t lastColumn = source.names.size() - 1;
    CReceptorMgr* model = project.Model();
    CScenarioMgr* sm = project.Scenarios();
    std::unordered_map<std::string, COutput*> outputs;  // lower-case name -> output
    std::int32_t id = 0;
    std::size_t r = 0;
    std::vector<VARINFO> stored;
    source.each([&](const DataRow& row) {
        // Incremented before the skip, so a dropped row still uses up an ID and each kept row's ID
        // stays its place among the data rows.
        ++id;  // scenario IDs count the data rows of the file
        if (!keep[r++]) return;
        CScenario* s = sm->AppendScenario(id);
        s->m_name = names ? row.cells[0].text : Format("Scenario %d", id);
        const std::string& target = row.cells[lastColumn].text;
        // Outputs are matched by lower-cased name, and the first spelling met names the output.
        COutput*& output = outputs[AsciiLower(target)];
        if (!output) {
            auto o = std::make_unique<COutput>();
            o->m_name = TruncateUtf16(target, 99);
            o->m_colour = kWhite;
            output = o.get();
            project.m_outputs.AddOutput(std::move(o));
            project.AttachNewOutput(output, {0, 0});
        } else if (output->m_name != target) {
            const std::string w = Format("the decisions \"%s\" and \"%s\" differ only in letter case: both are the "
                                         "output \"%s\"",
                                         output->m_name.c_str(), target.c_str(), output->m_name.c_str());
            // The same warning is added once, however many rows repeat the pair.
            if (std::find(report.warnings.begin(), report.warnings.end(), w) == report.warnings.end())
                report.warnings.push_back(w);
        }
        s->m_pModel = model;
        s->m_iTargetID = output->m_iActionReceptorID;

        stored.clear();
        for (std::size_t c = firstInput; c < lastColumn; ++c) {
            ImportColumn& col = columns[c];
            CVariable* v = col.input;
            const DataCell& cell = row.cells[c];
            double value;
            if (v->m_iType == kDescriptorList) {
                // Items are matched by lower-cased text, so "Red" and "red" are one item named by
                // the first spelling. A new text takes the next index (the item count so far). A
                // missing cell is matched by its text like any other.
                auto [it, added] = col.items.try_emplace(AsciiLower(cell.text), v->ItemCount());
                if (added) v->AddItem(cell.text, it->second + 10, it->second, true, kWhite);
                value = it->second;
            } else {
                // A missing number is stored as 0 and still widens the range: the values 5,
                // missing and 9 give a range of 0 to 9.
                value = cell.missing ? 0.0 : ParseNumber(cell.text);
                if (!col.ranged)
                    v->SetRange(value, value);
                else
                    v->SetRange(std::min(v->m_dMin, value), std::max(v->m_dMax, value));
                col.ranged = true;
            }
            // Each stored value carries the input's range as it stands at this row, not as it ends
            // after the last row.
            stored.push_back({v->m_iAttachedReceptorID, 0, v->m_ID, v->m_dMin, v->m_dMax, value});
        }
        s->m_inputs.Assign(stored);
        sm->ShareSlots(s);
    });
}

}  // namespace

int CDataImport::ImportSource(CProject& project, const ImportRowSource& source) {
    m_report = ImportReport{};
    m_report.warnings = source.warnings;
    // With scenario names, the first column names the rows and the inputs start at column 1.
    const std::size_t firstInput = m_bScenarioNames ? 1 : 0;
    const std::size_t lastColumn = source.names.size() - 1;  // the decision
    if (firstInput >= lastColumn) {
        m_report.ok = false;
        m_report.error = "there is no input column between the names and the decision";
        return 1;
    }
    std::vector<std::int32_t> missing;
    std::vector<char> keep;
    std::vector<FirstValue> first;
    // When ChooseRows refuses the rows, nothing has been added to the project.
    if (!ChooseRows(source, firstInput, m_missing, missing, keep, first, m_report)) return 1;

    const bool saved = project.m_bAutoAssembly;
    // Auto-assembly is on while the import builds the network, and Finish restores it on every
    // return from here on.
    project.m_bAutoAssembly = true;
    // Without a model or scenarios nothing is built, yet the import still returns 0.
    if (!project.Model() || !project.Scenarios()) {
        Finish(project, saved);
        return 0;
    }
    project.AddProcessors(1);
    std::vector<ImportColumn> columns = AddInputColumns(project, source.names, firstInput, missing, first, m_report);
    AddScenarioRows(project, source, firstInput, m_bScenarioNames, keep, columns, m_report);

    std::int32_t totalMissing = 0;
    // The decision column is included in the total.
    for (std::size_t c = firstInput; c <= lastColumn; ++c) totalMissing += missing[c];
    if (totalMissing > 0 && m_missing == MissingValues::Keep)
        m_report.warnings.push_back(Format(
            "%d values are missing; they were imported as 0 (numbers) or as their text (categories), and a short "
            "row took the previous row's values; --missing drop leaves those rows out, --missing refuse stops",
            totalMissing));
    if (m_report.rowsLeftOut > 0)
        m_report.warnings.push_back(Format("%d rows with a missing value were left out", m_report.rowsLeftOut));
    Finish(project, saved);
    return 0;
}

void CDataImport::Finish(CProject& project, bool savedSwitch) {
    project.m_bAutoAssembly = savedSwitch;
    project.m_bModelView = true;
    project.m_name = m_title;
    FixUpPointers(project);
    for (const auto& v : project.m_inputs.m_items) {
        // A range of one value is widened by x·kSingleTenth on each side; a value of 0 leaves the
        // range at 0 to 0.
        if (v->m_dMin == v->m_dMax) {
            const double x = v->m_dMin;
            v->SetRange(x - x * kSingleTenth, x + x * kSingleTenth);
        }
        // Every input then starts at its minimum.
        v->SetValue(v->m_dMin);
    }
    if (CScenarioMgr* sm = project.Scenarios()) {
        sm->BuildColumns();
        sm->SortScenarios(0, kSortAscending);
    }
}

namespace {

// Whether every scenario holds one value for the input (the import widened
// such a column's range, so its minimum and maximum do not tell). Sets `value`.
bool SameInEveryRow(const CProject& project, const CVariable& v, double& value) {
    const CScenarioMgr* sm = project.Scenarios();
    bool first = true;
    if (sm)
        for (const auto& s : sm->Scenarios())
            for (const VARINFO& vi : s->m_inputs) {
                if (vi.variableID != v.m_ID) continue;
                // `value` is written only when the input is found; with no match it is left as it
                // was.
                if (first) value = vi.value;
                else if (vi.value != value) return false;
                first = false;
            }
    // False when no scenario holds the input at all.
    return !first;
}

}  // namespace

std::vector<std::string> ImportSummary(const CDataImport& import, const CProject& project) {
    const ImportReport& r = import.m_report;
    std::vector<std::string> out;
    if (!r.ok) return {"refused: " + r.error};
    out.push_back(r.rowsLeftOut ? Format("rows read: %d, left out: %d (a missing value)", r.rowsRead, r.rowsLeftOut)
                                : Format("rows read: %d", r.rowsRead));
    for (std::size_t i = 0; i < r.columns.size(); ++i) {
        const ImportReport::Column& c = r.columns[i];
        // The import made one input per column, in order.
        const CVariable* v = i < project.m_inputs.m_items.size() ? project.m_inputs.m_items[i].get() : nullptr;
        std::string line = Format("input \"%s\": ", c.name.c_str());
        if (c.descriptor && v) {
            line += Format("Descriptor List (%s), %d items:", c.why.c_str(), v->ItemCount());
            int shown = 0;
            for (const auto& it : v->m_items) {
                // At most 10 items are listed, followed by how many more there are.
                if (shown == 10) {
                    line += Format(" ... and %d more", v->ItemCount() - shown);
                    break;
                }
                line += (shown++ ? ", " : " ") + it->text;
            }
        }
        double value = 0.0;
        // Checked only with more than one row read, since a single row always holds one value.
        const bool same = v && r.rowsRead > 1 && SameInEveryRow(project, *v, value);
        if (!c.descriptor && v)
            line += same ? Format("numbers, all %.6g", value) : Format("numbers from %.6g to %.6g", v->m_dMin, v->m_dMax);
        if (c.missing) line += Format("; %d missing", c.missing);
        if (same) line += "; the same in every row, so it cannot help decide";
        out.push_back(line);
    }
    if (r.targetMissing) out.push_back(Format("decision column: %d missing", r.targetMissing));
    for (const auto& o : project.m_outputs.m_items) {
        std::int32_t cases = 0;
        if (const CScenarioMgr* sm = project.Scenarios())
            for (const auto& s : sm->Scenarios())
                if (s->m_iTargetID == o->m_iActionReceptorID) ++cases;
        out.push_back(Format("output \"%s\": %d cases", o->m_name.c_str(), cases));
    }
    for (const std::string& w : r.warnings) out.push_back("warning: " + w);
    return out;
}

int NewImportedProject(CProject& project, CDataImport& import, IPrompt* prompt) {
    // The title is passed so the new project is named after the file, and the import runs on the
    // project that NewImportedProject passes in; its outcome is read from import.m_report.
    return project.NewImportedProject(import.m_title, [&](CProject& p) { import.Import(p, prompt); });
}

}  // namespace ks
