/*
 * A dialog that plots a training run as it goes. It draws the percent of training scenarios
 * learned per cycle and the percent of held-out scenarios decided right, when the run has them.
 * Once a run has stopped, a dashed vertical line marks the cycle whose state was kept. Show takes
 * a snapshot, refills all three series, stores the curve for saving, rescales the cycle axis and
 * rewrites the caption. The two save buttons ask the chooseFile callback for a path and report the
 * outcome through told.
 */
#include "ui/learning_curve.h"

#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include "files/safe_file.h"
#include "training/training_runner.h"

namespace ks {

CLearningCurve::CLearningCurve(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Learning Curve");
    auto* layout = new QVBoxLayout(this);
    caption = new QLabel("No run yet: start training to see how it learns.");
    caption->setWordWrap(true);
    layout->addWidget(caption);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    learned = new QLineSeries;
    learned->setName("Training scenarios learned (%)");
    heldOut = new QLineSeries;
    heldOut->setName("Held-out scenarios decided right (%)");
    kept = new QLineSeries;
    kept->setName("State kept");
    // The thin grey dash keeps the marker line apart from the two data series.
    kept->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
    m_chart->addSeries(learned);
    m_chart->addSeries(heldOut);
    m_chart->addSeries(kept);
    m_cycles = new QValueAxis;
    m_cycles->setTitleText("Cycle");
    m_cycles->setLabelFormat("%d");
    m_percent = new QValueAxis;
    // The vertical axis stays fixed at 0 to 100, since both plotted series are percentages.
    m_percent->setRange(0, 100);
    m_percent->setTitleText("%");
    m_chart->addAxis(m_cycles, Qt::AlignBottom);
    m_chart->addAxis(m_percent, Qt::AlignLeft);
    for (QLineSeries* s : {learned, heldOut, kept}) {
        s->attachAxis(m_cycles);
        s->attachAxis(m_percent);
    }
    m_view = new QChartView(m_chart);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(420, 260);
    layout->addWidget(m_view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveCsv = new QPushButton("Save as CSV...");
    savePng = new QPushButton("Save as Picture...");
    buttons->addWidget(saveCsv);
    buttons->addWidget(savePng);
    layout->addLayout(buttons);
    // With no chooseFile set, or an empty path meaning the choice was cancelled, nothing is saved
    // or reported. An empty result string means success, so told gets "Saved" and the path with
    // true, or the error text with false.
    auto save = [this](const QString& title, const QString& filter, const QString& suffix, bool csv) {
        if (!chooseFile) return;
        const QString path = chooseFile(title, filter, suffix);
        if (path.isEmpty()) return;
        const std::string why = csv ? SaveCsv(path) : SavePng(path);
        if (told) told(why.empty() ? "Saved " + path : QString::fromStdString(why), why.empty());
    };
    connect(saveCsv, &QPushButton::clicked, this,
            [save] { save("Save Learning Curve", "CSV Files (*.csv);;All Files (*.*)", "csv", true); });
    connect(savePng, &QPushButton::clicked, this,
            [save] { save("Save Learning Curve Picture", "PNG Pictures (*.png);;All Files (*.*)", "png", false); });
    saveCsv->setEnabled(false);
    savePng->setEnabled(false);
    resize(560, 400);
}

std::string CLearningCurve::SaveCsv(const QString& path) const {
    // Writes the curve stored by the last Show, not the series points, and returns the writer's
    // message when it fails.
    const FileResult r = WriteFileAtomically(path.toStdString(), CurveCsv(m_curve, m_hasHeldOut));
    return r.ok ? std::string() : r.message;
}

std::string CLearningCurve::SavePng(const QString& path) const {
    // The picture is the chart view grabbed as it is on screen, at its current size.
    return m_view->grab().save(path, "PNG") ? std::string() : "Could not write the picture " + path.toStdString() + ".";
}

void CLearningCurve::Show(const TrainingSnapshot& snap) {
    QList<QPointF> a, b;
    for (const RunFigures& f : snap.curve) {
        a.append(QPointF(f.cycle, f.LearnedPercent()));
        // Held-out accuracy is scaled by 100 to share the 0 to 100 axis with the learned
        // percentage.
        if (snap.hasHeldOut) b.append(QPointF(f.cycle, 100.0 * f.HeldOutAccuracy()));
    }
    learned->replace(a);
    // Without held-out cases b is empty, so replacing clears points left from an earlier run
    // before the series is hidden.
    heldOut->replace(b);
    heldOut->setVisible(snap.hasHeldOut);
    m_curve = snap.curve;
    m_hasHeldOut = snap.hasHeldOut;
    // The upper bound is at least 1, so the axis never collapses: an empty curve or a last cycle
    // of 0 gives 0 to 1. Nice numbers may then widen a range such as 0 to 37 to round ticks.
    const int last = snap.curve.empty() ? 1 : std::max(1, snap.curve.back().cycle);
    m_cycles->setRange(0, last);
    m_cycles->applyNiceNumbers();  // ticks on round cycles
    // The kept line appears only for a watched run whose thread has ended with a stop reason. It
    // runs from 0 to 100 at the best cycle.
    const bool stopped = snap.watched && !snap.threadRunning && snap.stopReason != StopReason::None;
    kept->replace(stopped ? QList<QPointF>{QPointF(snap.best.cycle, 0), QPointF(snap.best.cycle, 100)} : QList<QPointF>{});
    kept->setVisible(stopped);
    kept->setName(stopped ? QString("State kept (cycle %1)").arg(snap.best.cycle) : QString("State kept"));
    saveCsv->setEnabled(!snap.curve.empty());
    savePng->setEnabled(!snap.curve.empty());
    // The series and buttons are already updated above, so only the caption falls back to the idle
    // text here.
    if (!snap.watched || snap.curve.empty()) {
        caption->setText("No run yet: start training to see how it learns.");
        return;
    }
    const RunFigures& f = snap.latest;
    QString text = QString::asprintf("Cycle %d: %d of %d training scenarios learned", f.cycle, f.learned, f.trainingCases);
    if (snap.hasHeldOut)
        text += QString::asprintf("; %d of %d held-out scenarios decided right", f.heldOutCorrect, f.heldOutCases);
    text += ".";
    // The parenthesis repeats the kept state's held-out counts when there are held-out cases,
    // otherwise its learned counts.
    if (!snap.threadRunning && snap.stopReason != StopReason::None) {
        const RunFigures& b = snap.best;
        text += " Stopped: " + QString::fromStdString(StopSentence(snap.stopReason, b, snap.latest.cycle, "by you"));
        text += snap.hasHeldOut ? QString::asprintf(" (%d of %d held out right).", b.heldOutCorrect, b.heldOutCases)
                                : QString::asprintf(" (%d of %d learned).", b.learned, b.trainingCases);
    }
    caption->setText(text);
}

}  // namespace ks
