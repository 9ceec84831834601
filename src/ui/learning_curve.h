#pragma once
// The learning curve of a run: training learned % and, with a held-out part,
// held-out accuracy against cycles, drawn live from the training snapshot,
// with the state the run kept marked; saved as CSV or as a picture.
#include <QDialog>
#include <functional>
#include <vector>

#include "training/run_monitor.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace ks {

struct TrainingSnapshot;

class CLearningCurve : public QDialog {
    Q_OBJECT
public:
    explicit CLearningCurve(QWidget* parent = nullptr);
    // Shows the snapshot's curve (nothing when the run was not watched).
    void Show(const TrainingSnapshot& snapshot);
    // Writes the curve shown: CSV rows, or the chart as a PNG picture. Empty
    // when written, else why not.
    std::string SaveCsv(const QString& path) const;
    std::string SavePng(const QString& path) const;

    // Asks where to save (title, filter, default suffix); empty: cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> chooseFile;
    // Tells what was saved, or why not.
    std::function<void(const QString&, bool ok)> told;

    QLineSeries* learned = nullptr;
    QLineSeries* heldOut = nullptr;
    QLineSeries* kept = nullptr;  // a vertical line at the cycle whose state the run kept
    QLabel* caption = nullptr;
    QPushButton *saveCsv = nullptr, *savePng = nullptr;

private:
    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QValueAxis* m_cycles = nullptr;
    QValueAxis* m_percent = nullptr;
    std::vector<RunFigures> m_curve;
    bool m_hasHeldOut = false;
};

}  // namespace ks
