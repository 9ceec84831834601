// Training > Evaluate..., Test With Data File...: how well the network
// decides its scenarios or the cases of a data file.
#include <QComboBox>
#include <QFileInfo>
#include <QCheckBox>
#include <QLineEdit>

#include "files/data_table.h"
#include "files/explain.h"
#include "files/test_data.h"
#include "model/text.h"
#include "training/recommendation.h"
#include "ui/dialogs/crossval_dialog.h"
#include "ui/dialogs/evaluation_dialog.h"
#include "ui/main_window.h"

namespace ks {

QStringList CVeltrinoDlg::InputNames() const {
    QStringList names;
    for (const auto& v : m_project.m_inputs.m_items) names << QString::fromStdString(v->m_name);
    return names;
}

// Nothing opens while the project is not ready or a training run is going on.
void CVeltrinoDlg::EvaluateScenarios() {
    if (!m_project.IsReady() || m_session->Training()) return;
    bool held = false;
    // held becomes true once any scenario is marked held out, and only then are the held-out and
    // training sets offered.
    for (const auto& s : m_project.Scenarios()->Scenarios()) held = held || s->m_bHeldOut;
    QStringList sets = {"All scenarios"};
    if (held) sets << "Held-out scenarios (never trained on)" << "Training scenarios";
    // Maps the dialog's row to a case set: 1 is held-out, 2 is training, and anything else (row 0)
    // is all. Without held-out scenarios, row 0 is the only row, so All is used.
    auto which = [](int set) { return set == 1 ? CaseSet::HeldOut : set == 2 ? CaseSet::Training : CaseSet::All; };
    CdlgEvaluation dialog(
        "Evaluate", sets,
        [this, which](int set, QString& note) {
            if (set == 0) note = "These are the cases the network was taught: test it on cases it has not seen to know how it decides new ones.";
            // The cases are gathered and scored under the session's lock, and the result comes
            // back through Locked. The note is set only for row 0, the cases the network was
            // trained on.
            return m_session->Locked([&] { return EvaluateCases(m_project, ScenarioCases(m_project, which(set))); });
        },
        this,
        [this, which](int set) {
            // The importance figures use the same case set as the evaluation for that row, also
            // under the lock.
            return m_session->Locked([&] { return PermutationImportance(m_project, ScenarioCases(m_project, which(set)), 5, 1); });
        },
        InputNames());
    // With held-out scenarios, the dialog opens on row 1, so the first figures are for cases the
    // network never trained on.
    if (held) dialog.caseSet->setCurrentIndex(1);
    dialog.exec();
}

void CVeltrinoDlg::TestWithDataFile() {
    // Testing a file also needs at least one output.
    if (!m_project.IsReady() || m_session->Training() || m_project.m_outputs.Count() == 0) return;
    const QString path = ChooseFile({FileRequest::Open, "Test With Data File",
                                     "Data Files (*.txt *.dat *.csv);;All Files (*.*)", "csv", {}, {}});
    if (path.isEmpty()) return;
    // The file is read under the lock because reading checks it against m_project.
    const TestData data = m_session->Locked([&] { return ReadTestData(path.toStdString(), m_project); });
    if (!data.error.empty()) {
        m_prompt->Notify(data.error);
        return;
    }
    // A file can read without error and still keep no case. This is reported apart from a read
    // error.
    if (data.cases.empty()) {
        m_prompt->Notify(path.toStdString() + ": no case is left to test");
        return;
    }
    QString note;
    // Each note becomes "Note: x. ", and the joined text is trimmed into the dialog's line. For
    // example, the notes "a" and "b" give "Note: a. Note: b.".
    for (const std::string& n : data.notes) note += QString::fromStdString(Format("Note: %s. ", n.c_str()));
    CdlgEvaluation dialog(
        "Test With " + QFileInfo(path).fileName(), {QFileInfo(path).fileName()},
        [&](int, QString& line) {
            line = note.trimmed();
            return m_session->Locked([&] { return EvaluateCases(m_project, data.cases); });
        },
        this, [&](int) { return m_session->Locked([&] { return PermutationImportance(m_project, data.cases, 5, 1); }); },
        InputNames());
    dialog.exec();
}

void CVeltrinoDlg::CrossValidateFile() {
    if (m_session->Training()) return;
    // The open project's scenarios are offered beside a file.
    std::shared_ptr<const DataTable> own;
    // own stays null without a ready project that has scenarios, so the dialog then offers only a
    // file.
    if (m_project.IsReady() && m_project.ScenarioCount() > 0)
        own = std::make_shared<const DataTable>(m_session->Locked([&] { return ScenarioTable(m_project); }));
    CdlgCrossval dialog(m_session->Parameters(), [this] {
        return ChooseFile({FileRequest::Open, "Cross-Validate", "Data Files (*.txt *.dat *.csv);;All Files (*.*)", "csv", {}, {}});
    }, this, own);
    // A network built as the import recommends is cross-validated so too.
    dialog.bias->setChecked(m_session->Locked([&] { return BuiltAsRecommended(m_project); }));
    // The data file cross-validated last is offered again.
    if (m_settings)
        if (const auto last = m_settings->ReadString(kSettingsSection, kKeyCrossvalFile); last && QFileInfo::exists(QString::fromStdString(*last)))
            dialog.file->setText(QString::fromStdString(*last));
    // Handles the dialog's outcome when it finishes. A result with an error, a cancel, or no folds
    // shows nothing.
    connect(&dialog, &CdlgCrossval::finished, this, [this, &dialog] {
        const CrossvalResult& r = dialog.Result();
        if (!r.error.empty() || r.cancelled || r.folds.empty()) return;
        // The file is remembered only when it was the file, not the scenarios, that was
        // cross-validated.
        if (m_settings && !dialog.scenarios->isChecked())
            m_settings->WriteString(kSettingsSection, kKeyCrossvalFile, dialog.file->text().toStdString());
        if (dialog.compare->isChecked()) return;  // the comparison's table is the dialog's own summary
        // For example, 5 folds with mean 0.8 and sd 0.05 read "Pooled over 5 folds; mean accuracy
        // 80.0%, standard deviation 5.0%. Folds:", followed by each fold's rounded percent.
        QString note = QString::asprintf("Pooled over %zu folds; mean accuracy %.1f%%, standard deviation %.1f%%. Folds:",
                                         r.folds.size(), 100.0 * r.mean, 100.0 * r.sd);
        for (const FoldResult& f : r.folds) note += QString::asprintf(" %.0f%%", 100.0 * f.accuracy);
        note += ".";
        if (r.leftOut) note += QString::asprintf(" %d cases left out (a text their fold's training never had).", r.leftOut);
        // The report is copied so that the figures dialog's callback owns its own value after this
        // handler returns.
        const EvaluationReport pooled = r.pooled;
        // Shown beside the cross-validation dialog, which stays open with its summary.
        auto* figures = new CdlgEvaluation("Cross-Validation", {"All folds"}, [note, pooled](int, QString& line) {
            line = note;
            return pooled;
        }, &dialog);
        // The figures dialog is a child of the cross-validation dialog and deletes itself on
        // close. open() returns at once, unlike exec().
        figures->setAttribute(Qt::WA_DeleteOnClose);
        figures->open();
    });
    dialog.exec();
}

}  // namespace ks
