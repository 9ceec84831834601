/*
 * Fills the evaluation dialog from callbacks. The constructor lays out the set chooser, the
 * summary line, the confusion table and the figures table, then shows set 0 at once. Choosing
 * another set calls ShowSet, which asks m_evaluate for that set's report and note and rebuilds
 * both tables from it. When an importance callback is given, a button calls ShowImportance. It
 * asks the callback for the current set's per-input means and spreads, names them from
 * m_inputNames and hands them to the private bar chart; changing set hides the chart again.
 */
#include "ui/dialogs/evaluation_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ks {

namespace {

// The inputs' importance as bars, largest first: the mean accuracy lost, and
// a whisker of one standard deviation either side.
class CImportanceChart : public QWidget {
public:
    // One input's bar: mean and sd are fractions of accuracy, drawn and written times 100 as
    // points.
    struct Bar {
        QString name;
        double mean = 0.0, sd = 0.0;
    };
    // Sorts largest mean first; the stable sort keeps equal means in the order given. The minimum
    // height gives each bar a text row plus 4 pixels, and 8 more overall: with 16-pixel text, 5
    // bars need 5 × 20 + 8 = 108 pixels.
    void Set(std::vector<Bar> bars) {
        std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.mean > b.mean; });
        m_bars = std::move(bars);
        QString text;
        // The same lines serve as tooltip and as the screen-reader description, so the figures can
        // be read without the picture.
        for (const Bar& b : m_bars)
            text += QString::asprintf("%s: %.1f points of accuracy lost (sd %.1f)\n", qPrintable(b.name), 100 * b.mean, 100 * b.sd);
        setAccessibleDescription(text.trimmed());
        setToolTip(text.trimmed());
        setMinimumHeight(static_cast<int>(m_bars.size()) * (fontMetrics().height() + 4) + 8);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        const QFontMetrics fm = fontMetrics();
        // Names take a third of the width, at most 160 pixels; bars start 8 pixels later, and 70
        // pixels stay on the right for the number. Example at width 400: label 133, left 141, room
        // 400 − 141 − 70 = 189.
        const int row = fm.height() + 4, label = std::min(width() / 3, 160), left = label + 8, room = width() - left - 70;
        // Every bar scales to the largest mean+sd, so the longest whisker ends at the edge of the
        // room. The tiny floor keeps the division defined when all figures are zero or negative.
        double most = 1e-9;
        for (const Bar& b : m_bars) most = std::max(most, b.mean + b.sd);
        int y = 4;
        for (const Bar& b : m_bars) {
            g.setPen(palette().color(QPalette::WindowText));
            g.drawText(QRect(0, y, label, row), Qt::AlignRight | Qt::AlignVCenter, fm.elidedText(b.name, Qt::ElideRight, label));
            // A negative mean draws no bar. Example with room 189 and most 0.12: mean 0.10 gives
            // lround(157.5) = 158 pixels.
            const int w = static_cast<int>(std::lround(room * std::max(b.mean, 0.0) / most));
            g.fillRect(left, y + 3, w, row - 6, QColor(0x3A, 0x6E, 0xA5));
            // The whisker runs from mean − sd, never below zero, to mean + sd on the same scale.
            // With mean 0.10 and sd 0.02 it spans 126 to 189 pixels past left.
            const int lo = left + static_cast<int>(std::lround(room * std::max(b.mean - b.sd, 0.0) / most));
            const int hi = left + static_cast<int>(std::lround(room * (b.mean + b.sd) / most));
            g.drawLine(lo, y + row / 2, hi, y + row / 2);
            g.drawText(QRect(left + room + 4, y, 66, row), Qt::AlignLeft | Qt::AlignVCenter, QString::asprintf("%.1f", 100 * b.mean));
            y += row;
        }
    }

private:
    std::vector<Bar> m_bars;
};

}  // namespace

// The importance widgets are built only when an importance callback is given. Otherwise
// importanceButton, importanceCaption and importanceChart stay null, and ShowSet checks for that.
CdlgEvaluation::CdlgEvaluation(const QString& title, const QStringList& sets,
                               std::function<EvaluationReport(int, QString&)> evaluate, QWidget* parent,
                               std::function<Importance(int)> importance, const QStringList& inputNames)
    : QDialog(parent), m_evaluate(std::move(evaluate)), m_importance(std::move(importance)), m_inputNames(inputNames) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    caseSet = new QComboBox;
    caseSet->addItems(sets);
    // With a single set there is nothing to choose, so the chooser is hidden.
    caseSet->setVisible(sets.size() > 1);
    caseSet->setToolTip("Which cases to decide");
    layout->addWidget(caseSet);
    summary = new QLabel;
    summary->setWordWrap(true);
    layout->addWidget(summary);
    layout->addWidget(new QLabel("Confusion matrix (rows: the right output; columns: the network's decision):"));
    confusion = new QTableWidget;
    confusion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(confusion, 1);
    figures = new QTableWidget;
    figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figures->setColumnCount(3);
    figures->setHorizontalHeaderLabels({"Precision", "Recall", "F1"});
    figures->setToolTip("Precision: how often a decision is right when the network makes it; "
                        "recall: how many of an output's cases the network finds");
    layout->addWidget(figures, 1);
    if (m_importance) {
        importanceButton = new QPushButton("&Which Inputs Matter");
        importanceButton->setToolTip("Shuffles each input's values among these cases, five times, and shows the "
                                     "accuracy lost: the more, the more the decisions rest on that input");
        layout->addWidget(importanceButton, 0, Qt::AlignLeft);
        importanceCaption = new QLabel("Points of accuracy lost when an input's values are shuffled among these cases "
                                       "(mean of five shuffles; the line spans one standard deviation either side):");
        importanceCaption->setWordWrap(true);
        importanceCaption->setVisible(false);
        layout->addWidget(importanceCaption);
        importanceChart = new CImportanceChart;
        importanceChart->setAccessibleName("Importance of the inputs");
        importanceChart->setVisible(false);
        layout->addWidget(importanceChart);
        connect(importanceButton, &QPushButton::clicked, this, [this] { ShowImportance(); });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(caseSet, &QComboBox::currentIndexChanged, this, [this](int i) { ShowSet(i); });
    // Runs after the importance widgets exist, because ShowSet hides them; with no callback it
    // meets null and skips them.
    ShowSet(0);
    resize(560, 520);
}

void CdlgEvaluation::ShowImportance() {
    // The importance work runs on this thread and blocks the dialog, so the busy cursor covers
    // exactly that call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Importance imp = m_importance(caseSet->currentIndex());
    QApplication::restoreOverrideCursor();
    std::vector<CImportanceChart::Bar> bars;
    // One bar per entry of imp.mean. An index beyond the names given gets an empty name rather
    // than reading past the list.
    for (std::size_t i = 0; i < imp.mean.size(); ++i)
        bars.push_back({i < static_cast<std::size_t>(m_inputNames.size()) ? m_inputNames[static_cast<int>(i)] : QString(),
                        imp.mean[i], imp.sd[i]});
    static_cast<CImportanceChart*>(importanceChart)->Set(std::move(bars));
    importanceCaption->setVisible(true);
    importanceChart->setVisible(true);
}

void CdlgEvaluation::ShowSet(int set) {
    if (importanceChart) {  // it was for the other set
        importanceChart->setVisible(false);
        importanceCaption->setVisible(false);
    }
    QString note;
    // The callback may fill note with a line about the set, which is appended to the summary.
    const EvaluationReport r = m_evaluate(set, note);
    QString text = r.cases > 0 ? QString::asprintf("%d cases, %d decided right: accuracy %.1f%%.", r.cases, r.correct,
                                                   100.0 * r.accuracy)
                               : QString("No case to decide.");
    if (r.cases > 0)
        text += QString::asprintf(" Balanced accuracy %.1f%% (the mean of the outputs' recall).", 100.0 * r.balancedAccuracy);
    if (!note.isEmpty()) text += " " + note;
    summary->setText(text);
    const int n = static_cast<int>(r.outputs.size());
    QStringList names;
    for (const std::string& o : r.outputs) names << QString::fromStdString(o);
    confusion->clear();
    confusion->setRowCount(n);
    // The last column, "(none)", holds cases where the network decided no output, so each row of
    // r.confusion is read from index 0 to n.
    confusion->setColumnCount(n + 1);
    confusion->setVerticalHeaderLabels(names);
    confusion->setHorizontalHeaderLabels(QStringList(names) << "(none)");
    // The largest count, at least 1, sets the shading scale; the floor keeps an all-zero matrix
    // from dividing by zero.
    std::int32_t most = 1;
    for (const auto& row : r.confusion) most = std::max(most, *std::max_element(row.begin(), row.end()));
    for (int t = 0; t < n; ++t)
        for (int d = 0; d <= n; ++d) {
            const std::int32_t count = r.confusion[static_cast<std::size_t>(t)][static_cast<std::size_t>(d)];
            auto* cell = new QTableWidgetItem(QString::number(count));
            cell->setTextAlignment(Qt::AlignCenter);
            // Shaded by count: the darker, the more cases; right decisions green, mistakes red.
            const int level = 255 - static_cast<int>(150.0 * count / most);
            cell->setBackground(t == d ? QColor(level, 255, level) : count ? QColor(255, level, level) : QColor(Qt::white));
            confusion->setItem(t, d, cell);
        }
    confusion->resizeColumnsToContents();
    // A row per output, plus a last row built from the report's macro figures rather than from the
    // per-output vectors.
    figures->setRowCount(n + 1);
    figures->setVerticalHeaderLabels(QStringList(names) << "Macro average");
    for (int k = 0; k <= n; ++k) {
        const double v[3] = {k < n ? r.precision[static_cast<std::size_t>(k)] : r.macroPrecision,
                             k < n ? r.recall[static_cast<std::size_t>(k)] : r.macroRecall,
                             k < n ? r.f1[static_cast<std::size_t>(k)] : r.macroF1};
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(QString::asprintf("%.3f", v[c]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figures->setItem(k, c, cell);
        }
    }
}

}  // namespace ks
