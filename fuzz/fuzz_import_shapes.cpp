// Projects built from imports of many rows and many decisions, shaped by the
// input (up to 256 rows, 209 decisions, 4 input columns): the build stays
// quick however many connections it needs, no two receptors or connections
// share an identifier (none is 0), and the saved project reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/data_import.h"
#include "files/data_table.h"
#include "files/project_file.h"
#include "model/project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const std::size_t rows = 1 + (data[0] | (data[1] << 8)) % 256;
    // Mostly a few decisions (quick); now and then so many that the network
    // needs more connection identifiers than draws can give (slow under the
    // fuzzer's instruments, quick in a release build).
    const std::size_t decisions = (data[3] & 0x80) ? 185 + data[2] % 25 : 1 + data[2] % 40;
    const std::size_t columns = 1 + data[4] % 4;
    const std::uint8_t* values = data + 5;
    const std::size_t count = size - 5;
    ks::DataTable table;
    for (std::size_t c = 0; c < columns; ++c) table.names.push_back("c" + std::to_string(c));
    table.names.push_back("decision");
    std::size_t at = 0;
    auto next = [&] { return values[at++ % count]; };
    for (std::size_t r = 0; r < rows; ++r) {
        ks::DataRow row;
        row.line = r + 2;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint8_t v = next();
            // Mostly numbers, sometimes a word (a Descriptor List) or a gap.
            row.cells.push_back(v < 200 ? ks::DataCell{std::to_string(v), false}
                                : v < 250 ? ks::DataCell{"w" + std::to_string(v % 7), false}
                                          : ks::DataCell{std::string(), true});
        }
        row.cells.push_back({"d" + std::to_string((next() * 131 + r) % decisions), false});
        table.rows.push_back(std::move(row));
    }
    ks::CProject project;
    ks::CDataImport import;
    project.NewImportedProject("fuzz", [&](ks::CProject& p) { import.ImportTable(p, table); });
    if (!import.m_report.ok) return 0;
    project.EnsureProcessors();
    project.UpdateNetwork();
    const ks::CReceptorMgr& m = *project.Model();
    std::unordered_set<std::int32_t> seen;
    for (const auto& r : m.m_receptors)
        if (r->m_ID == 0 || !seen.insert(r->m_ID).second) std::abort();
    seen.clear();
    for (const auto& c : m.m_connections)
        if (c->m_ID == 0 || !seen.insert(c->m_ID).second) std::abort();
    const std::vector<std::uint8_t> bytes = ks::ProjectBytes(project);
    ks::CProject again;
    if (!ks::LoadProjectBytes(bytes, "fuzz", again).ok) std::abort();
    const ks::CReceptorMgr& back = *again.Model();
    if (back.m_receptors.size() != m.m_receptors.size() || back.m_connections.size() != m.m_connections.size() ||
        again.ScenarioCount() != project.ScenarioCount())
        std::abort();
    for (std::size_t c = 0; c < m.m_connections.size(); ++c)
        if (back.m_connections[c]->m_ID != m.m_connections[c]->m_ID) std::abort();
    return 0;
}
