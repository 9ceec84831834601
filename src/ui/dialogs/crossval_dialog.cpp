/*
 * Cross-validates a network on a data file or the open project's table. Run reads and checks the
 * table, disables the settings, builds a list of (processor count, weight decay) cells and starts
 * a worker thread that calls CrossValidate once per cell, with build and train callbacks that
 * import and train each fold. The worker and the dialog share m_cancel, m_foldsDone, m_workerDone,
 * m_result and m_cells; a 100 ms timer polls them, moves the progress bar and, once the worker is
 * done, joins it and reports one result or the comparison table. Cancel sets the flag while a run
 * is under way and closes the dialog otherwise; the destructor cancels and joins.
 */
#include "ui/dialogs/crossval_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "files/data_import.h"
#include "files/data_table.h"
#include "model/project.h"
#include "model/prompt.h"
#include "model/random.h"
#include "session/session.h"

namespace ks {

namespace {

// The folds' sessions ask nothing and say nothing: the dialog reports.
class SilentPrompt : public IPrompt {
public:
    // Answering Yes to everything means an import inside a fold never stops to wait for a user.
    Answer Ask(const std::string&, Buttons) override { return Answer::Yes; }
    void Notify(const std::string&) override {}
};

}  // namespace

// `training` holds the Train page's values used for every fold; `own` is the project's table, and
// null hides the option to use it.
CdlgCrossval::CdlgCrossval(TrainingParameters training, std::function<QString()> chooseFile, QWidget* parent,
                           std::shared_ptr<const DataTable> own)
    : QDialog(parent), m_training(training), m_own(std::move(own)) {
    setWindowTitle("Cross-Validate");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Each fold is imported from the other folds' rows alone, trained with the Train page's "
                             "method and values until it learns every row or makes no progress for the patience "
                             "below, and tested on its own rows: the mean accuracy says how the network will decide "
                             "cases it has never seen.");
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    file = new QLineEdit;
    file->setAccessibleName("Data file");
    file->setToolTip("The data file, in the import's format");
    browse = new QPushButton("Browse...");
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);
    form->addRow("Data file:", fileRow);
    // The open project's own scenarios, each fold's network built from its
    // rows as an import builds it.
    scenarios = new QCheckBox("The open project's scenarios instead of a file");
    scenarios->setVisible(m_own != nullptr);
    form->addRow(scenarios);
    connect(scenarios, &QCheckBox::toggled, this, [this](bool on) {
        // With the project's scenarios the file fields do not apply, and names are taken as
        // present (see Run).
        for (QWidget* w : std::initializer_list<QWidget*>{file, browse, names}) w->setEnabled(!on);
    });
    names = new QCheckBox("First Column Contains Scenario Names");
    bias = new QCheckBox("Give every processor and action receptor a bias");
    form->addRow(names);
    form->addRow(bias);
    folds = new QSpinBox;
    folds->setRange(2, 1000);
    folds->setValue(10);
    folds->setToolTip("How many parts the rows are dealt into; each is tested once");
    form->addRow("Folds:", folds);
    seed = new QSpinBox;
    seed->setRange(1, 999999);
    seed->setToolTip("The same seed gives the same folds, weights and figures");
    form->addRow("Seed:", seed);
    // Shown, not implied: the Train page's patience, or the folds' own when
    // it has none (a fold must end).
    patience = new QSpinBox;
    patience->setRange(1, 1000000);
    // FoldPatience turns the Train page's patience into one a fold can end on, since a fold must
    // stop.
    patience->setValue(FoldPatience(training.patience));
    patience->setToolTip("Cycles without a better figure before a fold stops");
    form->addRow("Patience (cycles):", patience);
    compare = new QCheckBox("Compare network sizes and weight decays (on the same folds)");
    compare->setToolTip("Cross-validates half, once and twice the processors an import builds, each with weight decay "
                        "0, 0.3, 1, 3 and 6 (Resilient Backprop), and says which decides new cases best");
    form->addRow(compare);
    layout->addLayout(form);
    progress = new QProgressBar;
    progress->setAccessibleName("Folds done");
    // A placeholder range; Run sets it to folds times cells.
    progress->setRange(0, 10);
    progress->setValue(0);
    layout->addWidget(progress);
    status = new QLabel;
    status->setWordWrap(true);
    layout->addWidget(status);
    // The five columns match the five texts Poll writes for each cell.
    comparison = new QTableWidget(0, 5);
    comparison->setHorizontalHeaderLabels({"Processors", "Weight Decay", "Accuracy", "Deviation", "Balanced"});
    comparison->setAccessibleName("Network sizes and weight decays compared");
    comparison->setEditTriggers(QAbstractItemView::NoEditTriggers);
    comparison->verticalHeader()->hide();
    comparison->verticalHeader()->setDefaultSectionSize(comparison->fontMetrics().height() + 6);
    comparison->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    comparison->setMinimumHeight(180);
    comparison->hide();
    layout->addWidget(comparison, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    run = new QPushButton("Run");
    cancel = new QPushButton("Cancel");
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    // Started by Run and stopped by Poll once the worker is done.
    connect(m_poll, &QTimer::timeout, this, [this] { Poll(); });
    connect(browse, &QPushButton::clicked, this, [this, chooseFile] {
        const QString path = chooseFile();
        if (!path.isEmpty()) file->setText(path);
    });
    connect(run, &QPushButton::clicked, this, [this] { Run(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // While the worker is running the button cancels; otherwise it closes the dialog.
        if (m_worker.joinable() && !m_workerDone) {
            m_cancel = true;  // the fold under way finishes its cycle, then nothing more runs
            status->setText("Cancelling...");
        } else {
            reject();
        }
    });
}

CdlgCrossval::~CdlgCrossval() {
    // Setting the flag before joining lets the worker stop after its current cycle instead of
    // running every remaining fold.
    m_cancel = true;
    Join();
}

void CdlgCrossval::Join() {
    if (m_worker.joinable()) m_worker.join();
}

void CdlgCrossval::Run() {
    if (m_worker.joinable()) return;
    const bool own = m_own && scenarios->isChecked();
    // For the project's table the path is only a label for messages and the import.
    const std::string path = own ? std::string("the project's scenarios") : file->text().toStdString();
    std::shared_ptr<const DataTable> table = m_own;
    if (!own) {
        std::vector<std::uint8_t> bytes;
        // ReadDataFile returns an empty string on success and the reason otherwise.
        if (std::string why = ReadDataFile(path, bytes); !why.empty()) {
            status->setText(QString::fromStdString(why));
            return;
        }
        table = std::make_shared<DataTable>(ParseDataText(bytes.data(), bytes.size()));
        if (!table->Ok()) {
            status->setText(QString::fromStdString(path + ": " + table->error));
            return;
        }
    }
    // A project table always counts as having scenario names in its first column, so the inputs
    // start at column 1.
    const bool withNames = own || names->isChecked();
    if (std::string why = CheckFolds(*table, folds->value(), withNames ? 1 : 0); !why.empty()) {
        status->setText(QString::fromStdString(path + ": " + why));
        return;
    }
    // The figures shown are those of these settings: none can change beside them.
    for (QWidget* w : std::initializer_list<QWidget*>{file, browse, names, scenarios, bias, folds, seed, patience, compare, run})
        w->setEnabled(false);
    // One cell (the network as imported, the Train page's weight decay), or the grid.
    std::vector<TuneCell> grid = {{0, m_training.weightDecay}};
    if (compare->isChecked()) {
        grid.clear();
        // Every processor count is paired with every decay: three counts and five decays give 15
        // cells, each cross-validated on the same folds.
        for (const std::int32_t n : DefaultProcessorGrid(*table, withNames ? 1 : 0))
            for (const double d : DefaultDecayGrid(m_training.method)) grid.push_back({n, d});
    }
    // Each cell runs every fold, so 10 folds over 15 cells make a bar of 150.
    progress->setRange(0, folds->value() * static_cast<int>(grid.size()));
    progress->setValue(0);
    status->setText("Training the folds...");
    // The shared state is reset before the worker exists, so Poll never reads a previous run's
    // figures.
    m_cancel = false;
    m_foldsDone = 0;
    m_workerDone = false;
    CrossvalSetup setup;
    setup.folds = folds->value();
    setup.seed = static_cast<std::uint32_t>(seed->value());
    setup.firstInput = withNames ? 1 : 0;
    setup.cancel = &m_cancel;
    const bool withBias = bias->isChecked();
    TrainingParameters t = m_training;
    t.patience = patience->value();
    // One seed for every fold and cell: the folds and starting weights match, so cells differ only
    // in their settings.
    const std::uint32_t foldSeed = setup.seed;
    // Runs on the worker thread and only bumps the atomic count Poll reads.
    setup.progress = [this](std::int32_t, const FoldResult&) { ++m_foldsDone; };
    m_cells.clear();
    // Everything the worker needs is captured by value, so it reads no widget off the window's
    // thread.
    m_worker = std::thread([this, table, setup, grid, path, withNames, withBias, t, foldSeed] {
        for (TuneCell cell : grid) {
            // Each cell gets its own copy of the setup with callbacks carrying that cell's
            // settings.
            CrossvalSetup own = setup;
            own.build = [path, withNames, withBias, foldSeed, cell](CProject& p, const DataTable& rows) {
                CDataImport import;
                import.Choose(path);
                import.m_bScenarioNames = withNames;
                import.m_table = std::make_shared<const DataTable>(rows);
                // Reseeding before each import gives every fold the same random stream for its
                // starting network.
                SeedRandom(foldSeed);
                SilentPrompt prompt;
                CSession session(p, prompt);
                session.ImportProject(import, withBias);
                // An import failure is returned as the fold's error text; an empty string means
                // the network is ready.
                if (!import.m_report.ok) return import.m_report.error;
                if (cell.processors > 0) SetProcessorCount(p, cell.processors, withBias);
                return std::string();
            };
            TrainingParameters trained = t;
            trained.weightDecay = cell.weightDecay;
            // Each fold trains on the worker thread with a monitor whose patience and interrupt
            // flag end it, so Cancel takes effect within a cycle.
            own.train = [this, trained, foldSeed](CProject& p) {
                ApplyParameters(p, trained);
                p.m_trainingSeed = foldSeed;
                RunLimits limits;
                limits.patience = trained.patience;
                limits.interrupt = &m_cancel;
                CRunMonitor monitor(p, limits);
                return TrainOnThisThread(p, monitor);
            };
            // m_result is overwritten for each cell; after the loop it holds the last cell's
            // result, which Poll checks for an error or a cancel.
            m_result = CrossValidate(*table, own);
            // A cell that failed or was cancelled is not added, so m_cells holds only fully run
            // cells.
            if (!m_result.error.empty() || m_result.cancelled || m_cancel) break;
            cell.mean = m_result.mean;
            cell.sd = m_result.sd;
            cell.balanced = m_result.meanBalanced;
            m_cells.push_back(cell);
        }
        // Set last, after every result and cell is written, so Poll reads complete figures once it
        // sees it.
        m_workerDone = true;
    });
    m_poll->start();
}

void CdlgCrossval::Poll() {
    // Done is read first: once the worker is done its count is final, so the
    // bar never stays a fold short of what was run.
    const bool done = m_workerDone;
    progress->setValue(m_foldsDone.load());
    if (!done) return;
    m_poll->stop();
    // The worker has already set its done flag as its final step, so the join returns promptly.
    Join();
    m_finished = true;
    if (!m_result.error.empty()) {
        status->setText(QString::fromStdString(m_result.error));
    } else if (m_result.cancelled || m_cancel) {
        status->setText(QString::asprintf("Cancelled after %zu of %d folds; nothing is reported.", m_result.folds.size(),
                                          folds->value()));
    } else if (compare->isChecked()) {
        const bool balanced = m_training.classWeights == ClassWeights::Balanced;
        // Balanced class weights choose the best cell by balanced accuracy, otherwise by mean
        // accuracy.
        const TuneCell& best = BestCell(m_cells, balanced);
        comparison->setRowCount(static_cast<int>(m_cells.size()));
        for (int r = 0; r < comparison->rowCount(); ++r) {
            const TuneCell& c = m_cells[static_cast<std::size_t>(r)];
            const QString texts[] = {QString::number(c.processors), QString::number(c.weightDecay),
                                     QString::asprintf("%.1f%%", 100.0 * c.mean), QString::asprintf("%.1f%%", 100.0 * c.sd),
                                     QString::asprintf("%.1f%%", 100.0 * c.balanced)};
            for (int k = 0; k < 5; ++k) {
                auto* item = new QTableWidgetItem(texts[k]);
                item->setTextAlignment(Qt::AlignCenter);
                // best refers into m_cells, so comparing addresses picks out its row.
                if (&c == &best) {
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
                comparison->setItem(r, k, item);
            }
        }
        comparison->show();
        status->setText(QString::asprintf("Best: %d processors with weight decay %g (%s %.1f%%), of %zu compared on the "
                                          "same %d folds.",
                                          best.processors, best.weightDecay,
                                          balanced ? "balanced accuracy" : "mean accuracy",
                                          100.0 * (balanced ? best.balanced : best.mean), m_cells.size(), folds->value()));
    } else {
        QString text = QString::asprintf("Mean accuracy %.1f%% (standard deviation %.1f%%) over %d folds; balanced "
                                         "accuracy %.1f%%.",
                                         100.0 * m_result.mean, 100.0 * m_result.sd, folds->value() - m_result.emptyFolds,
                                         100.0 * m_result.meanBalanced);
        if (m_result.emptyFolds)
            text += QString::asprintf(" %d folds had no case to count and are left out.", m_result.emptyFolds);
        status->setText(text);
    }
    // The worker is joined now, so the button takes the close branch from here on.
    cancel->setText("Close");
    emit finished();
}

}  // namespace ks
