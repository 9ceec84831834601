#pragma once
// The input, output and scenario lists as a table model: cells are made when
// the view draws them, so a list of 100 000 scenarios costs what its visible
// rows cost.
#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ks {

class CProject;
class CReceptor;
class CScenario;

class CProjectListModel : public QAbstractTableModel {
public:
    explicit CProjectListModel(CProject& project, QObject* parent = nullptr);

    // Shows tab 0 (inputs), 1 (outputs) or 2 (scenarios, in the list's own
    // order) as the project is now. Every structural change calls this again:
    // the rows hold the project's objects until then.
    void Show(int tab);
    int Tab() const { return m_tab; }

    // The scenario rows' order is the list's own, never the training's: the
    // project's order (as saved) until a header is clicked, then by that
    // column's values (numbers as numbers, names with their numbers in
    // order); a second click on the same column reverses. Equal values keep
    // the project's order. Column -1: the project's order again. Takes
    // effect at the next Show.
    void SortBy(int column);
    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_sortDescending; }

    // Which scenarios the list shows: all, those not learned (held-out ones
    // decided wrong included), or the held-out ones. Takes effect at the next Show.
    enum class Rows { All, NotLearned, HeldOut };
    void Filter(Rows rows) { m_shownRows = rows; }
    Rows Filtered() const { return m_shownRows; }

    // The scenario of a row of the scenario tab; null elsewhere or out of range.
    CScenario* ScenarioAt(int row) const;
    // The row showing the scenario with this ID; -1 when none does.
    int RowOfScenario(int id) const;

    // While training runs the status column shows these scores (in the
    // project's scenario order) instead of the scenarios' own, which the
    // training thread is writing.
    void SetLiveScores(const std::vector<float>* scores);
    bool HasLiveScores() const { return m_liveScores != nullptr; }
    // The texts of the rows changed (names, targets, scores): redrawn when next shown.
    void RowsChanged(int first, int last);
    void AllRowsChanged();
    // Only the status cells of these rows changed (a training tick).
    void StatusChanged(int first, int last);
    int StatusColumn() const { return static_cast<int>(m_headers.size()) - 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant ScenarioCell(const CScenario& s, std::size_t position, int column, int role) const;
    float ScoreAt(std::size_t position) const;
    void CellsChanged(int first, int last, int fromColumn, int toColumn);
    void OrderRows();

    CProject& m_project;
    int m_tab = 2;
    int m_rows = 0;
    QStringList m_headers;
    std::vector<std::uint32_t> m_positions;            // the scenario tab's rows: each one's place in the project's list
    int m_sortColumn = -1;
    Rows m_shownRows = Rows::All;
    bool m_sortDescending = false;
    std::vector<const CReceptor*> m_columnSensors;     // the sensor of each input column
    const std::vector<float>* m_liveScores = nullptr;
};

}  // namespace ks
