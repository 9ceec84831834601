#pragma once
// Training > Cross-Validate...: K-fold cross-validation of a data file, each
// fold imported and trained on its own thread with the Train page's method
// and values, with a progress bar and Cancel.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "files/crossval.h"
#include "model/training_defaults.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace ks {

class CdlgCrossval : public QDialog {
    Q_OBJECT
public:
    // Every fold is trained with `training` (the window's Train page as it
    // stands). `own`, when given, is the open project's scenarios as a table:
    // the dialog offers them instead of a file.
    CdlgCrossval(TrainingParameters training, std::function<QString()> browse, QWidget* parent = nullptr,
                 std::shared_ptr<const DataTable> own = nullptr);
    ~CdlgCrossval() override;
    // Starts the folds on their thread (the Run button).
    void Run();
    // Done when the folds have all been tested, cancelled or refused.
    bool Finished() const { return m_finished; }
    const CrossvalResult& Result() const { return m_result; }
    // With "Compare network sizes and weight decays": each pair's figures, in the grid's order.
    const std::vector<TuneCell>& Cells() const { return m_cells; }

    QLineEdit* file;
    QPushButton *browse, *run, *cancel;
    QCheckBox *names, *bias;
    QCheckBox* scenarios;  // the open project's scenarios rather than a file
    QCheckBox* compare;    // cross-validate a grid of network sizes and weight decays
    QSpinBox *folds, *seed, *patience;
    QProgressBar* progress;
    QLabel* status;
    QTableWidget* comparison;  // with compare: a row per pair, the best in bold

signals:
    void finished();

private:
    void Poll();
    void Join();

    TrainingParameters m_training;
    std::shared_ptr<const DataTable> m_own;  // the open project's scenarios, when offered
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_foldsDone{0};
    std::atomic<bool> m_workerDone{false};
    bool m_finished = false;
    CrossvalResult m_result;
    std::vector<TuneCell> m_cells;
    QTimer* m_poll;
};

}  // namespace ks
