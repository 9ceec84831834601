// The New Project wizard: its button rules and its three approaches, run from
// the main window as the user runs them.
#include <QLabel>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "support/recording_prompt.h"
#include "support/temp_dir.h"
#include "model/training_defaults.h"
#include "session/session.h"
#include "training/recommendation.h"
#include "ui/dialogs/output_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "ui/dialogs/wizard.h"
#include "ui/ui_support.h"

using namespace ks;

// Qt Test class whose private slots each build a fresh test::Window and drive the New Project
// wizard by clicking its buttons, checking page numbers, button states and the project the window
// holds afterwards.
class WizardTest : public QObject {
    Q_OBJECT

    template <class D, class F>
    void OnDialog(F act) { test::OnDialog<D>(this, act); }

    // Runs the wizard from the window's New Project command with `act` driving it.
    template <class F>
    void RunWizard(CVeltrinoDlg& w, F act) {
        // The handler is queued before the command so it is in place when the wizard shows; checks
        // made after RunWizard returns see the project the wizard left behind.
        OnDialog<CdlgWizProject>(act);
        w.NewProjectWizard();
    }

private slots:
    // Builds the wizard directly on the window rather than through RunWizard, so its buttons can
    // be clicked with no handler; on page 193, the first page, Previous is disabled.
    void buttonRules() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        CdlgWizProject wiz(w);
        QCOMPARE(wiz.CurrentPage(), 193);
        QVERIFY(!wiz.previous->isEnabled());
        wiz.next->click();
        QCOMPARE(wiz.CurrentPage(), 194);
        QCOMPARE(wiz.windowTitle(), QString("New Project Wizard - Set Name and Password (step 1 of 4)"));
        QCOMPARE(wiz.nameBox->text(), QString("Project Name"));
        QVERIFY(wiz.next->isEnabled() && !wiz.finish->isEnabled());
        // Choosing the blank approach swaps Next for Finish and makes Finish the default button,
        // so Enter ends the wizard on this page.
        wiz.approaches[kApproachBlank]->click();
        QVERIFY(!wiz.next->isEnabled() && wiz.finish->isEnabled());
        QVERIFY(wiz.finish->isDefault());  // Enter finishes
        wiz.approaches[kApproachGuided]->click();
        QVERIFY(wiz.next->isEnabled() && !wiz.finish->isEnabled());
        // Typing does not update the buttons; choosing an approach reads the box as it is then.
        wiz.nameBox->clear();
        // Next stays enabled after clearing because the buttons are recomputed only on an approach
        // click; the following click on Blank then reads the empty name and disables both Next and
        // Finish.
        QVERIFY(wiz.next->isEnabled());
        wiz.approaches[kApproachBlank]->click();
        QVERIFY(!wiz.next->isEnabled() && !wiz.finish->isEnabled());
        // Previous goes back from the name page to page 193.
        wiz.previous->click();
        QCOMPARE(wiz.CurrentPage(), 193);
    }

    // Guided path through name, inputs, outputs, scenarios and summary pages, then checks the
    // project the window keeps after Finish.
    void guidedApproach() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.nameBox->setText("Loans");
            wiz.next->click();  // no project open: no question
            QCOMPARE(wiz.CurrentPage(), 195);
            // prompt.asked stays empty since a fresh window has no open project to ask about
            // closing.
            QVERIFY(prompt.asked.empty());
            // On the inputs page Next stays disabled until the list holds at least one input.
            QVERIFY(!wiz.next->isEnabled());
            // The variable dialog handler is queued before addInput opens the dialog; the accepted
            // name becomes the list's first row.
            OnDialog<CdlgVariable>([](CdlgVariable& d) {
                d.nameBox->setText("Income");
                d.accept();
            });
            wiz.addInput->click();
            QCOMPARE(wiz.inputsList->topLevelItemCount(), 1);
            QCOMPARE(wiz.inputsList->topLevelItem(0)->text(0), QString("Income"));
            QVERIFY(wiz.next->isEnabled());
            wiz.next->click();
            // Each accepted output dialog is checked for its default name: the first shows "Output
            // 0", the second "Output 1".
            for (int i = 0; i < 2; ++i) {
                OnDialog<CdlgOutput>([i](CdlgOutput& d) {
                    QCOMPARE(d.nameBox->text(), QString("Output %1").arg(i));
                    d.accept();
                });
                wiz.addOutput->click();
            }
            // A rejected dialog adds nothing, so the list keeps its two rows.
            OnDialog<CdlgOutput>([](CdlgOutput& d) { d.reject(); });
            wiz.addOutput->click();
            QCOMPARE(wiz.outputsList->topLevelItemCount(), 2);
            // The lists edit on double-click and delete with the Delete key.
            OnDialog<CdlgOutput>([](CdlgOutput& d) {
                d.nameBox->setText("Spare");
                d.accept();
            });
            // Adding "Spare" makes a third row at index 2; the "Extra" handler queued next answers
            // the dialog that the double-click on that row opens, renaming it in place.
            wiz.addOutput->click();
            OnDialog<CdlgOutput>([](CdlgOutput& d) {
                d.nameBox->setText("Extra");
                d.accept();
            });
            emit wiz.outputsList->itemDoubleClicked(wiz.outputsList->topLevelItem(2), 0);
            QCOMPARE(wiz.outputsList->topLevelItem(2)->text(0), QString("Extra"));
            // The Delete key acts on the selection of the focused list, so focus and a single
            // selected row are set before the key press.
            wiz.outputsList->setFocus();
            wiz.outputsList->clearSelection();
            wiz.outputsList->topLevelItem(2)->setSelected(true);
            QTest::keyClick(wiz.outputsList, Qt::Key_Delete);
            QCOMPARE(wiz.outputsList->topLevelItemCount(), 2);
            // The project's own output count also drops back to 2, so list edits reach w.Project()
            // while the wizard is still open.
            QCOMPARE(w.Project().m_outputs.Count(), 2);
            // The processor receptor count is read before leaving the outputs page so the check
            // after Next can show that page added some.
            const int processors = w.Project().Model()->CountReceptors(kProcessor);
            wiz.next->click();  // the outputs page adds the processors the network needs
            QCOMPARE(wiz.CurrentPage(), 197);
            QVERIFY(w.Project().Model()->CountReceptors(kProcessor) > processors);
            // createEndpoints asks a question; the queued Yes lets it go on, and here it fills the
            // scenario list with two rows.
            prompt.answers = {Answer::Yes};
            wiz.createEndpoints->click();
            QCOMPARE(wiz.scenarioList->topLevelItemCount(), 2);
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 204);
            // The summary's counts come from what was built: 1 input, 2 outputs and 2 scenarios.
            QVERIFY(wiz.SummaryText().startsWith(
                "You have successfully constructed an AI system with 1 inputs, 2 outputs and 2 scenarios. From here,"));
            QVERIFY(wiz.finish->isEnabled() && !wiz.next->isEnabled());
            test::Shot(wiz, "wizard-done");
            wiz.finish->click();
        });
        // After Finish the project is open under the typed name, the window shows its tab at index
        // 2 with two rows, and SavePath is empty because nothing has been saved.
        CProject& p = w.Project();
        QVERIFY(p.m_bOpen);
        QCOMPARE(QString::fromStdString(p.m_name), QString("Loans"));
        QCOMPARE(p.m_inputs.Count(), 1);
        QCOMPARE(p.m_outputs.Count(), 2);
        QCOMPARE(w.ListTabs().currentIndex(), 2);
        QCOMPARE(test::ListRows(w), 2);
        QVERIFY(w.SavePath().empty());
    }

    // Blank path first, then two more runs over an open, populated project to check Cancel and the
    // questions about closing it.
    void blankApproachAndCancel() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        RunWizard(w, [](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.nameBox->setText("Empty One");
            wiz.approaches[kApproachBlank]->click();
            wiz.finish->click();
        });
        QVERIFY(w.Project().m_bOpen);
        QCOMPARE(QString::fromStdString(w.Project().m_name), QString("Empty One"));
        QCOMPARE(w.Project().m_inputs.Count(), 0);
        // A just-finished blank project counts as unchanged, yet Save still goes to the file
        // prompt, so files.asked grows to one entry.
        QVERIFY(!w.HasUnsavedChanges());
        w.SaveProject();  // a new project has no file yet: Save asks for one
        QCOMPARE(files.asked.size(), std::size_t(1));
        // Cancel without closing the open project leaves it as it was, name included.
        test::Populate(w);
        // Renaming to "Mine" lets the check after Cancel tell that the wizard's default name did
        // not replace it.
        w.Project().m_name = "Mine";
        RunWizard(w, [](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.cancel->click();
        });
        QVERIFY(w.Project().m_bOpen);
        QCOMPARE(QString::fromStdString(w.Project().m_name), QString("Mine"));
        QCOMPARE(w.Project().m_inputs.Count(), 2);
        // "No" to the question keeps the wizard where it is; Yes closes the project,
        // and cancelling afterwards leaves no project open.
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            // Next from the name page asks whether to close the open project; No leaves the wizard
            // on page 194.
            prompt.answers = {Answer::No};
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 194);
            QVERIFY(QString::fromStdString(prompt.asked.back()).startsWith("You currently have a project open."));
            // Yes, then Cancel to the question about the unsaved changes: still here.
            prompt.answers = {Answer::Yes, Answer::Cancel};
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 194);
            QVERIFY(QString::fromStdString(prompt.asked.back()).startsWith("This project has changes that are not saved."));
            // Yes then No closes the project without saving and moves to page 195; ClosedPrevious
            // reports that, and the later Cancel then leaves no project open.
            prompt.answers = {Answer::Yes, Answer::No};
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 195);
            QVERIFY(wiz.ClosedPrevious());
            wiz.cancel->click();
        });
        QVERIFY(!w.Project().m_bOpen);
    }

    // fruit_sorting.csv has the columns Case, Colour, Weight, Diameter and Fruit; with names
    // checked Case names the scenarios, leaving 3 inputs, while unchecked it is a fourth input and
    // names start with "Scenario ".
    void importApproach_data() {
        QTest::addColumn<bool>("names");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<int>("inputs");
        QTest::newRow("names in the first column") << true << "sample 1" << 3;
        QTest::newRow("no names") << false << "Scenario " << 4;
    }

    void importApproach() {
        QFETCH(bool, names);
        QFETCH(QString, firstName);
        QFETCH(int, inputs);
        test::Window t;
        auto& [store, prompt, files, w] = t;
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.approaches[kApproachImported]->click();
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 206);
            QVERIFY(!wiz.next->isEnabled());
            // A path that does not exist keeps Next disabled, and clicking it anyway leaves the
            // wizard on page 206.
            files.answers = {QString(KESTRINE_EXAMPLES) + "/no-such-file.csv"};
            wiz.browse->click();
            QVERIFY(!wiz.next->isEnabled());
            wiz.next->click();  // a missing file keeps the wizard here
            QCOMPARE(wiz.CurrentPage(), 206);
            // A file that is not data is refused, named, and the wizard stays here too.
            test::TempDir bad;
            // An empty file is refused when Next reads it, and the notice is the file's path
            // followed by ": it is empty".
            files.answers = {QString::fromStdString(bad.Write("empty.csv", ""))};
            wiz.browse->click();
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 206);
            QCOMPARE(QString::fromStdString(prompt.notices.back()), QString::fromStdString(bad.File("empty.csv") + ": it is empty"));
            files.answers = {QString(KESTRINE_EXAMPLES) + "/fruit_sorting.csv"};
            wiz.browse->click();
            // The file prompt is opened with the default suffix txt even though a .csv file is
            // chosen.
            QCOMPARE(files.asked.back().defaultSuffix, QString("txt"));
            // The preview shows the raw first lines of the file, fields separated by semicolons as
            // written.
            QVERIFY(wiz.preview->toPlainText().startsWith("Case;Colour;Weight;Diameter;Fruit\nsample 1;red;150"));  // the file's first lines
            QVERIFY(wiz.next->isEnabled());
            wiz.scenarioNames->setChecked(names);
            test::Shot(wiz, names ? "wizard-import-names" : "wizard-import");
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), 207);
            QVERIFY(wiz.importedList->topLevelItemCount() > 0);
            // What was built is shown: the rows, each column's type and each output's cases.
            QVERIFY(wiz.importSummary->text().startsWith("rows read: 12\n"));
            QVERIFY(wiz.importSummary->text().contains("input \"Colour\": Descriptor List (line 2 has the text \"red\")"));
            QVERIFY(wiz.importSummary->text().contains("output \"apple\": "));
            test::Shot(wiz, names ? "wizard-imported-names" : "wizard-imported");
            wiz.next->click();
            wiz.finish->click();
        });
        CProject& p = w.Project();
        QVERIFY(p.m_bOpen);
        // With no name typed the project takes the file's base name.
        QCOMPARE(QString::fromStdString(p.m_name), QString("fruit_sorting"));
        QCOMPARE(p.m_inputs.Count(), inputs);
        // Only the prefix of the first scenario's name is compared, so "sample 1" or "Scenario "
        // followed by anything passes.
        QVERIFY(QString::fromStdString(p.Scenarios()->Scenarios().front()->m_name).startsWith(firstName));
        QVERIFY(p.Model()->CountReceptors(kProcessor) > 0);
    }

    // The import takes the recommendation unless its box is cleared: bias
    // receptors, the Train page set to Resilient Backprop with weight decay;
    // the summary says what was recommended and whether it was taken.
    void importTakesTheRecommendationUnlessCleared() {
        // Sixty cases: data enough for weight decay.
        std::string sixty = "a,b,kind\n";
        // Each row holds i%10 and i%7 and is "big" when their sum exceeds 7: i=9 gives 9 and 2,
        // sum 11, big; i=3 gives 3 and 3, sum 6, small.
        for (int i = 0; i < 60; ++i)
            sixty += std::to_string(i % 10) + "," + std::to_string(i % 7) + (i % 10 + i % 7 > 7 ? ",big\n" : ",small\n");
        test::TempDir dir;
        // Each pass uses a fresh window, and the same file is written again into dir.
        for (const bool take : {true, false}) {
            test::Window t;
            auto& [store, prompt, files, w] = t;
            QString summary;
            RunWizard(w, [&](CdlgWizProject& wiz) {
                wiz.next->click();
                wiz.approaches[kApproachImported]->click();
                wiz.next->click();
                // The recommendation box starts checked and is set before browsing, so the summary
                // and the built project follow its state.
                QVERIFY(wiz.recommended->isChecked());
                wiz.recommended->setChecked(take);
                files.answers = {QString::fromStdString(dir.Write("sixty.csv", sixty))};
                wiz.browse->click();
                wiz.next->click();
                summary = wiz.importSummary->text();
                wiz.next->click();
                wiz.finish->click();
            });
            // Both passes get the same recommendation line; only the final sentence differs.
            QVERIFY2(summary.contains("\nRecommended for this data: bias receptors, Resilient Backprop with Weight Decay 1"),
                     qPrintable(summary));
            QVERIFY2(summary.endsWith(take ? "Taken: the network has bias receptors and the Train page is set so."
                                           : "Not taken: the network and the Train page are as they were."),
                     qPrintable(summary));
            CProject& p = w.Project();
            // Taken means bias receptors, the Rprop method and a weight decay of 1.0 in the
            // session's watch; not taken leaves the decay at 0.0.
            QCOMPARE(BuiltAsRecommended(p), take);
            QCOMPARE(p.m_trainingMethod == TrainingMethod::Rprop, take);
            QCOMPARE(w.Session().Watch().weightDecay, take ? 1.0 : 0.0);
        }
    }

    // Cancel on the last page keeps the imported project and shows its truth;
    // the name typed names it; the focus never rests on Cancel.
    void importCancelledOnTheLastPageKeepsTheProjectTrue() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            // selectAll then typing replaces the default name with "Fruit" through key events
            // rather than setText.
            wiz.nameBox->selectAll();
            QTest::keyClicks(wiz.nameBox, "Fruit");
            wiz.approaches[kApproachImported]->click();
            wiz.next->click();
            files.answers = {QString(KESTRINE_EXAMPLES) + "/fruit_sorting.csv"};
            wiz.browse->click();
            // After a file is chosen the focus moves to Next, so Enter advances.
            QCOMPARE(wiz.focusWidget(), wiz.next);
            wiz.next->click();
            QVERIFY(wiz.focusWidget() != wiz.cancel);
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), static_cast<int>(CdlgWizProject::kFinished));
            QCOMPARE(wiz.focusWidget(), wiz.finish);
            // Cancel is not autoDefault and Finish is the default, so Enter on this page finishes
            // rather than cancels.
            QVERIFY(!wiz.cancel->autoDefault() && wiz.finish->isDefault());
            // Cancel on the last page still leaves the imported project open under "Fruit".
            wiz.cancel->click();
        });
        CProject& p = w.Project();
        QVERIFY(p.m_bOpen);
        QCOMPARE(QString::fromStdString(p.m_name), QString("Fruit"));
        // The window shows the network's decisions as the command line would: scored, not zero.
        int learned = 0;
        // Counts scenarios scored above 0.82, each bool adding 0 or 1; after a refresh the panel's
        // learned label must show the same count.
        for (const auto& s : p.Scenarios()->Scenarios()) learned += s->m_fScore > 0.82f;
        QVERIFY(p.Scenarios()->Scenarios().front()->m_fScore != 0.0f);
        w.RefreshPanels();
        QCOMPARE(w.Panel().learned->text(), QString::number(learned));
        // The project was never saved, so the session reports it modified.
        QVERIFY(w.Session().Modified());  // never saved
    }

    // A file of 64 columns and 10 decisions: the wizard still fits a 1024 by
    // 600 screen, its summaries scroll.
    void aWideFileKeepsTheWizardOnASmallScreen() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::TempDir dir;
        std::string csv;
        // The header has 64 pixel columns and a digit output column.
        for (int c = 0; c < 64; ++c) csv += "pixel_" + std::to_string(c) + ",";
        csv += "digit\n";
        for (int r = 0; r < 50; ++r) {
            // Values are (r*7+c)%17, so they lie in 0 to 16: r=1, c=2 gives 9.
            for (int c = 0; c < 64; ++c) csv += std::to_string((r * 7 + c) % 17) + ",";
            // Labels d0 to d9 repeat every ten rows, giving the ten decisions.
            csv += "d" + std::to_string(r % 10) + "\n";
        }
        // The file answer is queued before the wizard opens, and the browse click consumes it.
        files.answers = {QString::fromStdString(dir.Write("digits.csv", csv))};
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.approaches[kApproachImported]->click();
            wiz.next->click();
            wiz.browse->click();
            wiz.next->click();
            QCOMPARE(wiz.CurrentPage(), static_cast<int>(CdlgWizProject::kImported));
            // More than 64 summary lines, at least one per input column, which is what the summary
            // must scroll through.
            QVERIFY(wiz.importSummary->text().count('\n') > 64);
            // The size hints are bounded so the wizard fits a 600-pixel-high screen; the actual
            // height is printed on failure.
            QVERIFY2(wiz.minimumSizeHint().height() <= 540, qPrintable(QString::number(wiz.minimumSizeHint().height())));
            QVERIFY(wiz.sizeHint().height() <= 560);
            wiz.next->click();
            wiz.finish->click();
        });
        // All 64 pixel columns become inputs.
        QCOMPARE(w.Project().m_inputs.Count(), 64);
    }

    // A newcomer's whole job: import with the wizard, train, simulate, save,
    // reopen and export, through the window's own controls.
    void importTrainSimulateSaveReopenExport() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::TempDir dir;
        RunWizard(w, [&](CdlgWizProject& wiz) {
            wiz.next->click();
            wiz.approaches[kApproachImported]->click();
            wiz.next->click();
            files.answers = {QString(KESTRINE_EXAMPLES) + "/fruit_sorting.csv"};
            wiz.browse->click();
            wiz.scenarioNames->setChecked(true);
            wiz.next->click();
            wiz.next->click();
            wiz.finish->click();
        });
        // The scenario count is kept to compare with the learned count after training and after
        // reopening.
        const int scenarios = w.Project().Scenarios()->Count();
        w.TrainPage().startStop->click();
        // Training runs on the window's timer; this waits up to 60 seconds for it to stop, then
        // every scenario must count as learned.
        QTRY_VERIFY_WITH_TIMEOUT(!w.TrainingTimer().isActive(), 60000);
        QCOMPARE(w.Panel().learned->text(), QString::number(scenarios));
        const int ticks = w.Project().m_iCycleCounter;
        // One Step click advances the cycle counter by exactly one.
        w.SimulatePage().step->click();
        QCOMPARE(w.Project().m_iCycleCounter, ticks + 1);
        const QString path = QString::fromStdString(dir.File("fruit.ksm"));
        // The same path answers the save prompt and, after closing, the open prompt for
        // kProjectLoaded.
        files.answers = {path};
        QVERIFY(w.SaveProject());
        w.CloseProject();
        files.answers = {path};
        QVERIFY(w.NewOrOpenProject(kProjectLoaded));
        QCOMPARE(w.Project().Scenarios()->Count(), scenarios);
        w.RefreshPanels();
        QCOMPARE(w.Panel().learned->text(), QString::number(scenarios));  // the knowledge came back with the file
        // Exporting to fruit.ksr also writes inputsoutputs.h in the same directory.
        files.answers = {QString::fromStdString(dir.File("fruit.ksr"))};
        w.ExportSystem();
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("fruit.ksr"))));
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("inputsoutputs.h"))));
        test::Shot(w, "newcomer-journey");
    }
};

// QTEST_MAIN builds the application and runs each private slot, and the moc include supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_MAIN(WizardTest)
#include "wizard_test.moc"
