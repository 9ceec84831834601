/*
 * Feeds a Qt table with one of three lists: the project's input variables (tab 0), its outputs
 * (tab 1), or its scenarios (any other tab). Show rebuilds headers and row count inside a model
 * reset. For scenarios it also fills m_positions, which maps each shown row to the scenario's
 * place in the project list. OrderRows sorts that mapping by the column chosen with SortBy and
 * filters it by m_shownRows. Scores come from an optional live vector, indexed by project
 * position, and fall back to each scenario's stored score. The *Changed helpers turn row ranges
 * into clamped dataChanged signals.
 */
#include "ui/project_list_model.h"

#include <QColor>
#include <limits>
#include <map>
#include <numeric>

#include "model/numeric.h"
#include "model/project.h"
#include "ui/graphics.h"
#include "ui/project_lists.h"

namespace ks {

namespace {

// With a target receptor set, the text is its output's name, or empty when it has no output.
// Without one, the cell shows the raw target ID, for example "Tgt: 7".
QString TargetText(const CScenario& s) {
    if (s.m_pTarget) return s.m_pTarget->m_pOutput ? QString::fromStdString(s.m_pTarget->m_pOutput->m_name) : QString();
    return QString::asprintf("Tgt: %d", s.m_iTargetID);
}

// Finds the receptor the stored value was recorded against and returns its variable, or null when
// the receptor or its variable is absent.
const CVariable* InputOf(const CReceptorMgr& m, const VARINFO& vi) {
    const CReceptor* r = m.FindReceptor(vi.receptorID);
    return r ? r->m_pVariable : nullptr;
}

// Without a variable the value shows as a plain two-decimal number. Booleans read "no" only for
// exactly 0.0. Ranged integers are truncated. Descriptor lists show the item's text, or an empty
// cell when no item has that truncated value.
QString ValueCell(const CVariable* v, const VARINFO& vi) {
    if (!v) return QString::asprintf("%0.2f", vi.value);
    switch (v->m_iType) {
    case kBoolean: return vi.value == 0.0 ? "no" : "yes";
    case kRangedInteger: return QString::number(Trunc32(vi.value));
    case kDescriptorList: {
        const VARIABLE_ITEM* item = v->FindItem(Trunc32(vi.value));
        return item ? QString::fromStdString(item->text) : QString();
    }
    default: return QString::asprintf("%0.2f", vi.value);
    }
}

QString Number2(double v) { return QString::asprintf("%0.2f", v); }

// Names compared as people read them: runs of digits by their number
// ("Scenario: 9" before "Scenario: 10"), letters without regard to case.
bool NaturalLess(const std::string& a, const std::string& b) {
    // Only ASCII digits and ASCII capitals are recognised, so other characters compare by their
    // byte values.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Leading zeros are skipped first, so "007" and "7" compare equal and the scan moves past
        // both. A longer run of digits is then the larger number: "9" against "10" is 1 digit
        // against 2, so 9 sorts first. Runs of equal length compare character by character.
        if (digit(a[i]) && digit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            if (ei - i != ej - j) return ei - i < ej - j;
            const int c = a.compare(i, ei - i, b, j, ej - j);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return static_cast<unsigned char>(lower(a[i])) < static_cast<unsigned char>(lower(b[j]));
        ++i;
        ++j;
    }
    // Once one string is used up, the one with less left over sorts first: "ab" before "abc", and
    // equal strings are not less.
    return a.size() - i < b.size() - j;
}

}  // namespace

namespace {

// The status column's one threshold: a score above it is "Learned" (or, held
// out, decided right).
bool Learned(float score) { return static_cast<double>(score) > 0.82; }

}  // namespace

// Scores at or below 0.82 print with three decimals, for example "Not learned: 0.512".
QString StatusText(float score) {
    if (Learned(score)) return "Learned";
    // The score alone would not say what it means.
    return QString::asprintf("Not learned: %0.3f", static_cast<double>(score));
}

QString ScenarioStatusText(const CScenario& s) { return StatusText(s.m_fScore); }

QString StatusCellText(float score, bool heldOut) {
    // A held-out scenario was never trained on: "Learned" would not be true;
    // the cell says whether it is decided right.
    if (heldOut) return Learned(score) ? "Held out: right" : "Held out: wrong";
    return StatusText(score);
}

// Held-out rows get a light green when decided right, and learned rows a strong green. Every other
// row gets the same light grey.
QColor StatusCellColour(float score, bool heldOut) {
    const bool right = Learned(score);
    if (heldOut) return right ? ToQColor(0x99DD99) : ToQColor(0xF0F0F0);
    return right ? ToQColor(0x009900) : ToQColor(0xF0F0F0);
}

CProjectListModel::CProjectListModel(CProject& project, QObject* parent) : QAbstractTableModel(parent), m_project(project) {}

// Everything is changed between beginResetModel and endResetModel, so attached views drop all
// their rows and indexes at once.
void CProjectListModel::Show(int tab) {
    beginResetModel();
    m_tab = tab;
    m_positions.clear();
    m_columnSensors.clear();
    m_rows = 0;
    CProject& p = m_project;
    switch (tab) {
    case 0:
        m_headers = {"Variable Name", "ID", "Type", "Min Val", "Max Val", "Current Val", "Sim Increment"};
        if (p.m_bOpen) m_rows = static_cast<int>(p.m_inputs.m_items.size());
        break;
    case 1:
        m_headers = {"Output Name", "ID", "Receptor ID"};
        if (p.m_bOpen) m_rows = static_cast<int>(p.m_outputs.m_items.size());
        break;
    default:
        m_headers = QStringList{"Name"};
        // One column per sensor that has a variable, in the model's sensor order; m_columnSensors
        // keeps the same order as these headers.
        if (p.Model())
            for (CReceptor* s : p.Model()->Sensors())
                if (s->m_pVariable) {
                    m_headers << QString::fromStdString(s->m_pVariable->m_name);
                    m_columnSensors.push_back(s);
                }
        m_headers << "Target Output" << "Status";
        // The sensor count can change between calls, so a remembered sort column past the new
        // headers is dropped.
        if (m_sortColumn >= m_headers.size()) m_sortColumn = -1;
        // Without a trainable model and a scenario list the scenario tab shows headers but no
        // rows.
        if (p.Model() && p.Model()->Trainable() && p.Scenarios()) {
            OrderRows();
            m_rows = static_cast<int>(m_positions.size());
            p.RecountOutputScenarios();
        }
    }
    endResetModel();
}

// Only records the choice; rows are reordered on the next Show. Picking the current column again
// flips the direction, and any other column starts ascending.
void CProjectListModel::SortBy(int column) {
    if (column < 0) {
        m_sortColumn = -1;
        m_sortDescending = false;
    } else {
        m_sortDescending = column == m_sortColumn && !m_sortDescending;
        m_sortColumn = column;
    }
}

void CProjectListModel::OrderRows() {
    const auto& list = m_project.Scenarios()->Scenarios();
    const std::size_t n = list.size();
    m_positions.resize(n);
    // Starts from the project's order, 0..n-1, so an unsorted list or one with a single row shows
    // scenarios as stored.
    std::iota(m_positions.begin(), m_positions.end(), 0u);
    const int status = StatusColumn(), target = status - 1, column = m_sortColumn;
    if (column >= 0 && n > 1) {
        auto order = [&](auto less) {
            // Equal values keep the project's order, whichever the direction.
            if (m_sortDescending)
                std::stable_sort(m_positions.begin(), m_positions.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
            else
                std::stable_sort(m_positions.begin(), m_positions.end(), less);
        };
        // The sort comparator itself uses NaturalLess here, so names sort as people read them.
        if (column == 0) {
            order([&](std::uint32_t a, std::uint32_t b) { return NaturalLess(list[a]->m_name, list[b]->m_name); });
        } else if (column == target) {
            // By the target output's name: the few distinct names are put in
            // order once, and each row sorts by its name's place.
            std::map<std::pair<const CReceptor*, std::int32_t>, std::string> texts;
            // try_emplace keeps the first text for each (receptor, ID) pair, so each distinct
            // target is turned to text once.
            for (const auto& s : list)
                texts.try_emplace({s->m_pTarget, s->m_iTargetID}, TargetText(*s).toStdString());
            std::vector<std::string> names;
            for (const auto& entry : texts) names.push_back(entry.second);
            std::sort(names.begin(), names.end(), NaturalLess);
            std::vector<std::size_t> keys(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::string& name = texts.at({list[i]->m_pTarget, list[i]->m_iTargetID});
                // Each row's key is its name's rank among the sorted names. Different targets with
                // the same name share a rank and keep their project order.
                keys[i] = static_cast<std::size_t>(std::lower_bound(names.begin(), names.end(), name, NaturalLess) - names.begin());
            }
            order([&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        } else {
            // Numbers: a stored value, or the score; a missing value sorts last.
            std::vector<double> keys(n);
            // Column 1 is the scenario's first stored input, so k counts from 0.
            const auto k = static_cast<std::size_t>(column - 1);
            for (std::size_t i = 0; i < n; ++i) {
                if (column == status)
                    keys[i] = static_cast<double>(ScoreAt(i));
                else
                    keys[i] = k < list[i]->m_inputs.size() ? list[i]->m_inputs[k].value
                                                           : std::numeric_limits<double>::infinity();
                // A NaN is the only value unequal to itself; it is turned into infinity so the
                // comparison stays a strict ordering.
                if (keys[i] != keys[i]) keys[i] = std::numeric_limits<double>::infinity();
            }
            order([&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        }
    }
    // Filtering happens after sorting. HeldOut keeps only held-out scenarios, and any other
    // setting except All keeps only those not yet learned or decided right.
    if (m_shownRows != Rows::All)
        std::erase_if(m_positions, [&](std::uint32_t at) {
            if (m_shownRows == Rows::HeldOut) return !list[at]->m_bHeldOut;
            return Learned(ScoreAt(at));  // learned, or decided right when held out
        });
}

float CProjectListModel::ScoreAt(std::size_t position) const {
    // The live vector is indexed by project position. A missing vector, or one shorter than the
    // list, falls back to the stored score.
    if (m_liveScores && position < m_liveScores->size()) return (*m_liveScores)[position];
    return m_project.Scenarios()->Scenarios()[position]->m_fScore;
}

CScenario* CProjectListModel::ScenarioAt(int row) const {
    if (m_tab != 2 || row < 0 || row >= static_cast<int>(m_positions.size())) return nullptr;
    // Maps a shown row through m_positions, so the result follows the current sort and filter.
    return m_project.Scenarios()->Scenarios()[m_positions[static_cast<std::size_t>(row)]].get();
}

// Linear search over the shown rows only. A scenario hidden by the filter returns -1 like an
// unknown ID.
int CProjectListModel::RowOfScenario(int id) const {
    if (m_tab != 2 || m_positions.empty()) return -1;  // no rows: perhaps no project either
    const auto& list = m_project.Scenarios()->Scenarios();
    for (std::size_t i = 0; i < m_positions.size(); ++i)
        if (list[m_positions[i]]->m_ID == id) return static_cast<int>(i);
    return -1;
}

// Only the pointer is kept, so the vector must stay alive while it is set. Passing nullptr returns
// every cell to the stored scores.
void CProjectListModel::SetLiveScores(const std::vector<float>* scores) { m_liveScores = scores; }

void CProjectListModel::CellsChanged(int first, int last, int fromColumn, int toColumn) {
    // Clamps to the rows that exist; for example, with 5 rows, -2..10 becomes 0..4. With no rows,
    // last becomes -1 and nothing is emitted.
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first <= last) emit dataChanged(index(first, fromColumn), index(last, toColumn));
}

void CProjectListModel::RowsChanged(int first, int last) { CellsChanged(first, last, 0, columnCount() - 1); }

void CProjectListModel::StatusChanged(int first, int last) { CellsChanged(first, last, StatusColumn(), StatusColumn()); }

void CProjectListModel::AllRowsChanged() { RowsChanged(0, m_rows - 1); }

int CProjectListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int CProjectListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant CProjectListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant CProjectListModel::data(const QModelIndex& index, int role) const {
    // Only display text and background colour are answered, and the input and output tabs give no
    // colour.
    if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::BackgroundRole)) return {};
    const int row = index.row(), column = index.column();
    const bool text = role == Qt::DisplayRole;
    if (m_tab == 0) {
        if (!text) return {};
        const CVariable& v = *m_project.m_inputs.m_items[static_cast<std::size_t>(row)];
        switch (column) {
        case 0: return QString::fromStdString(v.m_name);
        case 1: return QString::number(v.m_ID);
        case 2: return VariableTypeName(v.m_iType);
        case 3: return Number2(v.m_dMin);
        case 4: return Number2(v.m_dMax);
        case 5: return Number2(v.m_dValue);
        case 6: return Number2(v.m_dIncrement);
        default: return {};
        }
    }
    if (m_tab == 1) {
        if (!text) return {};
        const COutput& o = *m_project.m_outputs.m_items[static_cast<std::size_t>(row)];
        switch (column) {
        case 0: return QString::fromStdString(o.m_name);
        case 1: return QString::number(o.m_ID);
        // The receptor the output stands on, which the column names.
        case 2: return o.m_iActionReceptorID ? QString::number(o.m_iActionReceptorID) : QString();
        default: return {};
        }
    }
    // The view's row goes through m_positions to reach the scenario's place in the project list.
    const std::uint32_t position = m_positions[static_cast<std::size_t>(row)];
    return ScenarioCell(*m_project.Scenarios()->Scenarios()[position], position, column, role);
}

QVariant CProjectListModel::ScenarioCell(const CScenario& s, std::size_t position, int column, int role) const {
    const bool text = role == Qt::DisplayRole;
    // The scenario columns run: name, one column per sensor, target output, then status last.
    const int status = StatusColumn(), target = status - 1;
    if (column == 0) return text ? QVariant(QString::fromStdString(s.m_name)) : QVariant();
    if (column == status) {
        // The same live-or-stored rule as ScoreAt, read from the given project position.
        const float score = m_liveScores && position < m_liveScores->size() ? (*m_liveScores)[position] : s.m_fScore;
        return text ? QVariant(StatusCellText(score, s.m_bHeldOut)) : QVariant(StatusCellColour(score, s.m_bHeldOut));
    }
    if (column == target) {
        if (text) return TargetText(s);
        // The target cell's background takes the output's colour; a bare target ID gets none.
        if (s.m_pTarget && s.m_pTarget->m_pOutput) return ToQColor(s.m_pTarget->m_pOutput->m_colour);
        return {};
    }
    // Input columns show the scenario's stored values in their stored order.
    const std::size_t k = static_cast<std::size_t>(column - 1);
    if (k >= s.m_inputs.size() || !m_project.Model()) return {};
    const VARINFO& vi = s.m_inputs[k];
    const CVariable* v = InputOf(*m_project.Model(), vi);
    if (text) return ValueCell(v, vi);
    // Only descriptor-list items marked for colour coding tint their cell.
    if (v && v->m_iType == kDescriptorList)
        if (const VARIABLE_ITEM* it = v->FindItem(Trunc32(vi.value)); it && it->colourCoding) return ToQColor(it->colour);
    return {};
}

}  // namespace ks
