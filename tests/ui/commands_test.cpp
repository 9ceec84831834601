// The main window's file commands, element dialogs and options, driven offscreen.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QSlider>
#include <QTreeView>
#include <QTreeWidget>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QTimer>
#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include "files/project_file.h"
#include "support/recording_prompt.h"
#include "support/temp_dir.h"
#include "model/training_defaults.h"
#include "ui/dialogs/colour_button.h"
#include "ui/dialogs/crossval_dialog.h"
#include "ui/help_viewer.h"
#include "ui/dialogs/evaluation_dialog.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/dialogs/receptor_dialogs.h"
#include "ui/dialogs/scenario_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "ui/ui_support.h"

using namespace ks;

// A populated window with three scenarios whose first input is 7, 2 and 5,
// on its Scenarios tab; returns that input.
CVariable& ThreeScenarios(CVeltrinoDlg& w) {
    test::Populate(w);
    CProject& p = w.Project();
    CVariable& speed = *p.m_inputs.m_items[0];
    for (double v : {7.0, 2.0, 5.0}) {
        speed.SetValue(v);
        p.Scenarios()->CreateScenario(nullptr);
    }
    w.SelectListTab(2);
    return speed;
}

class CommandsTest : public QObject {
    Q_OBJECT

    template <class D, class F>
    void OnDialog(F act) { test::OnDialog<D>(this, act); }

private slots:
    void saveSaveAsAndOpen() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.SaveProject();
        QCOMPARE(QString::fromStdString(prompt.notices.back()),
                 QString("Nothing to save yet. Select New Project, or Open Project to begin."));
        test::Populate(w);
        // The first Save asks for a name; the next one writes there again.
        const QString first = QString::fromStdString(dir.File("first.ksm"));
        files.answers = {first};
        const std::size_t notices = prompt.notices.size();
        QVERIFY(w.SaveProject());
        QCOMPARE(files.asked.size(), std::size_t(1));
        QCOMPARE(files.asked[0].defaultSuffix, QString("ksm"));
        // Told in the status strip, not in a box to be closed; the title names the file.
        QCOMPARE(w.Told(), QString("Your file \"first\" is saved"));
        QCOMPARE(prompt.notices.size(), notices);
        QCOMPARE(w.windowTitle(), QString("first[*] - Halvek Kestrine"));
        QVERIFY(!w.isWindowModified());
        w.Session().CreateScenario(nullptr);
        QVERIFY(w.isWindowModified());
        QVERIFY(w.SaveProject());
        QCOMPARE(files.asked.size(), std::size_t(1));
        QVERIFY(!w.isWindowModified());
        // Save As always asks, offering the project's file; a cancelled dialog writes nothing.
        QVERIFY(!w.SaveProjectAs());
        QCOMPARE(files.asked.size(), std::size_t(2));
        QCOMPARE(files.asked[1].initialName, QString("first.ksm"));
        // Open with nothing changed asks nothing; a file that cannot be opened
        // (a KSM extension in capitals, a damaged file) leaves the project open.
        QFile::copy(first, QString::fromStdString(dir.File("CAPS.KSM")));
        const QString damaged = QString::fromStdString(dir.Write("damaged.ksm", "not a project"));
        const std::size_t asked = prompt.asked.size();
        for (const QString& refused : {QString::fromStdString(dir.File("CAPS.KSM")), damaged}) {
            files.answers = {refused};
            QVERIFY(!w.NewOrOpenProject(kProjectLoaded));
            QVERIFY(w.Project().m_bOpen);
            QCOMPARE(w.Project().ScenarioCount(), 1);
        }
        QCOMPARE(prompt.asked.size(), asked);
        // With changes: No opens the other file without saving.
        w.Session().CreateScenario(nullptr);
        prompt.answers = {Answer::No};
        files.answers = {first};
        QVERIFY(w.NewOrOpenProject(kProjectLoaded));
        QCOMPARE(prompt.asked.size(), asked + 1);
        QVERIFY(w.Project().m_bOpen);
        QCOMPARE(w.Project().m_inputs.Count(), 2);
        QCOMPARE(w.Project().ScenarioCount(), 1);
        QCOMPARE(QString::fromStdString(w.Project().m_name), QString("first.ksm"));
        // After Open the save path is forgotten: Save asks again, offering the opened file.
        files.answers = {QString::fromStdString(dir.File("second.ksm"))};
        QVERIFY(w.SaveProject());
        QCOMPARE(files.asked.back().initialName, QString("first.ksm"));
        QCOMPARE(files.asked.back().directory, QString::fromStdString(dir.Path()));
        QCOMPARE(QString::fromStdString(w.SavePath()), QString::fromStdString(dir.File("second.ksm")));
        QCOMPARE(w.windowTitle(), QString("second[*] - Halvek Kestrine"));
        // Opened and saved files are remembered, the latest first; one gone is taken off the list.
        QCOMPARE(w.RecentProjects(), (QStringList{QString::fromStdString(dir.File("second.ksm")), first}));
        QVERIFY(w.OpenRecentProject(first));
        QCOMPARE(w.RecentProjects().front(), first);
        QFile::remove(QString::fromStdString(dir.File("second.ksm")));
        QVERIFY(!w.OpenRecentProject(QString::fromStdString(dir.File("second.ksm"))));
        QCOMPARE(w.RecentProjects(), QStringList{first});
        QVERIFY(w.Project().m_bOpen);  // the open project stays
        // "Yes" to the save question with the save dialog cancelled keeps the project.
        w.CloseProject();
        QVERIFY(w.SavePath().empty());
        test::Populate(w);
        prompt.answers = {Answer::Yes};
        files.answers = {QString()};
        w.NewProject();
        QCOMPARE(w.Project().m_inputs.Count(), 2);
    }

    void exitAndCloseAskOnlyAboutUnsavedChanges() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.NewProject();
        QVERIFY(!w.HasUnsavedChanges());
        w.CloseProject();
        test::Populate(w);
        QVERIFY(w.HasUnsavedChanges());
        files.answers = {QString::fromStdString(dir.File("kept.ksm"))};
        QVERIFY(w.SaveProject());
        QVERIFY(!w.HasUnsavedChanges());
        QVERIFY(w.close());  // saved: closes without a question
        QVERIFY(prompt.asked.empty());
        w.show();
        w.Session().CreateScenario(nullptr);  // what counts is an edit through the session
        prompt.answers = {Answer::Cancel};
        QVERIFY(!w.close());
        QCOMPARE(QString::fromStdString(prompt.asked.back()),
                 QString("This project has changes that are not saved. Would you like to save them before you exit?"));
        prompt.answers = {Answer::No};
        QVERIFY(w.close());
    }

    void bigFilesOpenOnAThreadAsSmallOnesDo() {
        // The same example opened at once and on the reading thread gives the
        // same project, the same list, and no unsaved changes to ask about.
        const std::string path = std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm";
        test::Window direct, threaded;
        threaded.w.m_backgroundLoadBytes = 0;
        QVERIFY(direct.w.OpenProjectFile(path));
        QVERIFY(threaded.w.OpenProjectFile(path));
        QCOMPARE(threaded.w.Session().Image(), direct.w.Session().Image());
        QVERIFY(!threaded.w.HasUnsavedChanges());
        QCOMPARE(threaded.w.Panel().learned->text(), direct.w.Panel().learned->text());
        QVERIFY(direct.w.Project().m_iReceptorCount > 0);
        QCOMPARE(threaded.w.Project().m_iReceptorCount, direct.w.Project().m_iReceptorCount);
        QCOMPARE(threaded.w.Project().m_iConnectionCount, direct.w.Project().m_iConnectionCount);
        QCOMPARE(threaded.w.ListTabs().currentIndex(), 2);
        QCOMPARE(test::ListRows(threaded.w), test::ListRows(direct.w));
        for (int r = 0; r < test::ListRows(direct.w); ++r) QCOMPARE(test::ListCell(threaded.w, r, -1), test::ListCell(direct.w, r, -1));
        // A damaged big file is named and changes nothing.
        test::TempDir dir;
        const std::string cut = dir.Write("cut.ksm", "\x01\x02\x00");
        QVERIFY(!threaded.w.OpenProjectFile(cut));
        QVERIFY(QString::fromStdString(threaded.prompt.notices.back()).contains("cut.ksm"));
        QVERIFY(!threaded.w.HasUnsavedChanges());
    }

    void exportWritesHeaderBesideRuntimeFile() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.ExportSystem();
        QCOMPARE(QString::fromStdString(prompt.notices.back()), QString("No project yet to export."));
        test::Populate(w);
        files.answers = {QString::fromStdString(dir.File("net.ksr"))};
        w.ExportSystem();
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("inputsoutputs.h"))));
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("net.ksr"))));
    }

    // Export ONNX...: the file, the check's lines and what was written.
    void exportOnnxChecksThenWrites() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.ExportOnnx();
        QCOMPARE(QString::fromStdString(prompt.notices.back()), QString("No project yet to export."));
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        int numbers = 0;
        w.chooseOnnxNumbers = [&](QWidget*) { return numbers; };
        files.answers = {QString::fromStdString(dir.File("loan.onnx"))};
        w.ExportOnnx();
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("loan.onnx"))));
        const std::string& told = prompt.notices.back();
        QVERIFY2(told.find("The network is written as the ONNX model loan.onnx.") == 0, told.c_str());
        QVERIFY2(told.find("verify (ONNX double): decided as the trainer decides: 30 of 30 scenarios") != std::string::npos, told.c_str());
        numbers = 1;
        files.answers = {QString::fromStdString(dir.File("loan_float.onnx"))};
        w.ExportOnnx();
        QVERIFY(QFile::exists(QString::fromStdString(dir.File("loan_float.onnx"))));
        QVERIFY2(prompt.notices.back().find("verify (ONNX float): largest difference") != std::string::npos,
                 prompt.notices.back().c_str());
        // Cancelling the numbers asks for no file.
        numbers = -1;
        const std::size_t asked = files.asked.size();
        w.ExportOnnx();
        QCOMPARE(files.asked.size(), asked);
    }

    // Export for Arduino...: the library folder inside the folder chosen, the
    // check's lines, and what to do with it.
    void exportForArduinoWritesALibrary() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        CSourceChoice choice{3, "loan"};
        w.chooseArduino = [&](QWidget*) { return choice; };
        files.answers = {QString::fromStdString(dir.Path())};
        w.ExportArduino();
        for (const char* file : {"library.properties", "src/loan_net.h", "src/loan_net.c", "examples/Decide/Decide.ino"})
            QVERIFY2(QFile::exists(QString::fromStdString(dir.File("loan_net/") + file)), file);
        const std::string& told = prompt.notices.back();
        QVERIFY2(told.find("The network is written as the Arduino library loan_net in ") == 0, told.c_str());
        QVERIFY2(told.find("verify (fixed): decided as the trainer decides: 30 of 30 scenarios") != std::string::npos, told.c_str());
        QVERIFY(test::ReadAll(dir.File("loan_net/src/loan_net.h")).find("const int32_t *inputs") != std::string::npos);
        // Cancelled: no folder is asked for.
        choice.kind = -1;
        const std::size_t asked = files.asked.size();
        w.ExportArduino();
        QCOMPARE(files.asked.size(), asked);
    }

    // Export C Source...: the number type first; float and fixed point are checked
    // and a scenario decided differently writes nothing unless the user says so.
    void exportCSourceChecksSmallNumberTypes() {
        test::TempDir dir;
        test::Window t;
        auto& [store, prompt, files, w] = t;
        int kind = 1;
        std::string prefix = "kestrine";
        w.chooseCSource = [&](QWidget*) { return CSourceChoice{kind, prefix}; };
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        const QString folder = QString::fromStdString(dir.File(""));
        files.answers = {folder};
        w.ExportCSource();
        QVERIFY(QFile::exists(folder + "/kestrine_net.c"));
        QVERIFY2(prompt.notices.back().find("verify (float): decided as the trainer decides: 30 of 30 scenarios") != std::string::npos,
                 prompt.notices.back().c_str());
        QVERIFY(QFile(folder + "/kestrine_net.h").open(QIODevice::ReadOnly));
        QVERIFY2(prompt.notices.back().find("float tables: ") != std::string::npos, prompt.notices.back().c_str());
        // Fixed point with integer inputs, under names of the user's: the header takes int32_t inputs
        // scaled by a power of two.
        kind = 3;
        prefix = "loan";
        const QString integers = QString::fromStdString(dir.File("integers"));
        QDir().mkpath(integers);
        files.answers = {integers};
        w.ExportCSource();
        QFile header(integers + "/loan_net.h");
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QByteArray text = header.readAll();
        QVERIFY(text.contains("LOAN_NET_INPUT_ONE"));
        QVERIFY(text.contains("loan_net_decide(const int32_t *inputs)"));
        QVERIFY2(prompt.notices.back().find("loan_net.h and loan_net.c") != std::string::npos, prompt.notices.back().c_str());
        prefix = "kestrine";
        QVERIFY2(prompt.notices.back().find("fixed-point tables: ") != std::string::npos, prompt.notices.back().c_str());
        QVERIFY2(prompt.notices.back().find("bytes of machine code with ") != std::string::npos, prompt.notices.back().c_str());
        // Fruit sorting in fixed point decides a near tie differently: asked, No writes nothing, Yes writes.
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/fruit_sorting.ksm"));
        kind = 2;
        const QString other = QString::fromStdString(dir.File("fixed"));
        QDir().mkpath(other);
        files.answers = {other};
        prompt.answers = {Answer::No};
        w.ExportCSource();
        QVERIFY(!QFile::exists(other + "/kestrine_net.c"));
        QVERIFY(prompt.asked.back().find("scenarios decided differently") != std::string::npos);
        QVERIFY(prompt.notices.back().find("Nothing was written") != std::string::npos);
        files.answers = {other};
        prompt.answers = {Answer::Yes};
        w.ExportCSource();
        QVERIFY(QFile::exists(other + "/kestrine_net.c"));
        // Cancelling the type asks for no folder.
        kind = -1;
        const std::size_t asked = files.asked.size();
        w.ExportCSource();
        QCOMPARE(files.asked.size(), asked);
        // The dialog itself names the files and refuses a prefix that is no C name.
        QTimer::singleShot(0, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->windowTitle() == "Export C Source") {
                    auto* name = d->findChild<QLineEdit*>();
                    name->setText("9lives");
                    QVERIFY(!d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
                    name->setText("pump_2");
                    QVERIFY(d->findChildren<QLabel*>().back()->text().startsWith("Writes pump_2_net.h and pump_2_net.c"));
                    d->findChild<QComboBox*>()->setCurrentIndex(1);
                    d->accept();
                }
        });
        const CSourceChoice chosen = ChooseCSource(&w);
        QCOMPARE(chosen.kind, 1);
        QCOMPARE(QString::fromStdString(chosen.prefix), QString("pump_2"));
    }

    void optionsDialog() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        // Cancel after spin clicks changes nothing.
        OnDialog<CdlgOptions>([](CdlgOptions& d) {
            d.learning->up[0]->click();
            d.reject();
        });
        w.OpenOptions();
        QVERIFY(!store.ReadInt(kSettingsSection, kKeyLearnRate));
        // No project open: OK still stores the defaults. 0.25 + one step shows 0.260, stores 259.
        OnDialog<CdlgOptions>([](CdlgOptions& d) {
            QCOMPARE(d.learning->boxes[0]->text(), QString("0.250"));
            test::Shot(d, "options-view");
            d.learning->up[0]->click();
            QCOMPARE(d.learning->boxes[0]->text(), QString("0.260"));
            d.learning->down[3]->click();
            QCOMPARE(d.learning->boxes[3]->text(), QString("1990"));
            d.accept();
        });
        w.OpenOptions();
        QCOMPARE(*store.ReadInt(kSettingsSection, kKeyLearnRate), 259);
        QCOMPARE(*store.ReadInt(kSettingsSection, kKeyResetMax), 1990);
        QVERIFY(qAbs(ReadTrainingDefaults(&store).learnRate - 0.259) < 1e-6);
        // New colours and options reach the project and the view at once.
        test::Populate(w);
        OnDialog<CdlgOptions>([](CdlgOptions& d) {
            d.view->background->SetColour(0x0000FF);  // red in COLORREF order
            d.view->connections->setChecked(true);
            d.view->smoothLines->setChecked(true);
            d.accept();
        });
        w.OpenOptions();
        QCOMPARE(w.Project().m_colours[kSlotBackground], COLORREF(0x0000FF));
        QCOMPARE(w.Project().Model()->m_colours[kSlotBackground], COLORREF(0x0000FF));
        QVERIFY(w.Project().m_bShowConnections);
        QVERIFY(w.Project().Model()->m_bSmoothLines);
        QVERIFY(qAbs(w.Project().Model()->m_dLearnRate - 0.26) < 1e-6);  // this run keeps 0.2599999...
        const QImage view = w.View().grab().toImage();
        QCOMPARE(view.pixelColor(view.width() - 5, view.height() / 2), QColor(255, 0, 0));
        test::Shot(w, "options-colours");
    }

    void connectionAndSensorDialogs() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::Populate(w);
        CReceptorMgr& m = *w.Project().Model();
        CReceptor* sensor = m.Sensors()[0];
        CConnection* c = sensor->m_outputLinks[0].connection;
        c->SetWeight(0.25);
        OnDialog<CdlgConnection>([](CdlgConnection& d) {
            QCOMPARE(d.weightBox->text(), QString("0.250"));
            test::Shot(d, "connection-dialog");
            for (int i = 0; i < 3; ++i) d.up->click();
            QCOMPARE(d.weightBox->text(), QString("0.280"));
            d.weightBox->setText("5");  // typed text is not read
            d.accept();
        });
        w.OpenProperties(kTargetConnection, c);
        QVERIFY(qAbs(c->Weight() - 0.28) < 1e-6);
        OnDialog<CdlgConnection>([](CdlgConnection& d) {
            d.setToZero->click();
            QCOMPARE(d.weightBox->text(), QString("0.000"));
            d.accept();
        });
        w.OpenProperties(kTargetConnection, c);
        QCOMPARE(c->Weight(), 0.0);
        // The sensor dialog lists the outgoing connections; Delete removes one after Yes.
        const std::size_t links = sensor->m_outputLinks.size();
        OnDialog<CdlgReceptorSensor>([&](CdlgReceptorSensor& d) {
            QCOMPARE(d.inputVariable->text(), QString("Speed"));
            QCOMPARE(d.connections->count(), int(links));
            QVERIFY(d.connections->item(0)->text().endsWith(", weight: 0.000"));
            test::Shot(d, "sensor-dialog");
            d.remove->click();  // nothing selected: nothing happens
            QCOMPARE(d.connections->count(), int(links));
            d.connections->setCurrentRow(0);
            prompt.answers = {Answer::Yes};
            d.remove->click();
            QCOMPARE(d.connections->count(), int(links) - 1);
            QCOMPARE(QString::fromStdString(prompt.asked.back()), QString("Are you sure you want to delete this connection?"));
            d.accept();
        });
        w.OpenProperties(kTargetSensor, sensor);
        QCOMPARE(sensor->m_outputLinks.size(), links - 1);
        // A sensor without an input shows -NA- twice.
        CReceptor bare(kSensor, 0, 99);
        CdlgReceptorSensor d(bare, w.Session());
        QCOMPARE(d.inputVariable->text(), QString("-NA-"));
        QCOMPARE(d.variableId->text(), QString("-NA-"));
    }

    void scenarioListSortsByEveryColumn() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::Populate(w);
        CProject& p = w.Project();
        CVariable& speed = *p.m_inputs.m_items[0];
        const std::vector<std::pair<const char*, double>> made = {
            {"Scenario: 10", 4.9}, {"Scenario: 9", 4.6}, {"scenario: 2", 4.8}, {"Scenario: 1", 4.4}, {"Scenario: 3", 4.9}};
        for (const auto& [name, value] : made) {
            speed.SetValue(value);
            p.Scenarios()->CreateScenario(nullptr)->m_name = name;
        }
        w.Session().MarkSaved();
        w.SelectListTab(2);
        auto column = [&](int c) {
            QStringList cells;
            for (int r = 0; r < w.ListModel().rowCount(); ++r) cells << test::ListCell(w, r, c);
            return cells.join(' ');
        };
        QCOMPARE(column(0), QString("Scenario: 10 Scenario: 9 scenario: 2 Scenario: 1 Scenario: 3"));  // as made
        QHeaderView& header = *w.List().header();
        const struct {
            int click;
            int shown;
            QString cells;
        } cases[] = {
            // Numbers by their value, not their whole part; equal values keep the order they were made in.
            {1, 1, "4.40 4.60 4.80 4.90 4.90"},
            {1, 0, "Scenario: 10 Scenario: 3 scenario: 2 Scenario: 9 Scenario: 1"},  // again: reversed
            {0, 0, "Scenario: 1 scenario: 2 Scenario: 3 Scenario: 9 Scenario: 10"},  // numbers in names in order
            {0, 0, "Scenario: 10 Scenario: 9 Scenario: 3 scenario: 2 Scenario: 1"},
        };
        for (const auto& c : cases) {
            emit header.sectionClicked(c.click);
            QCOMPARE(column(c.shown), c.cells);
            QVERIFY(header.isSortIndicatorShown());
            QCOMPARE(header.sortIndicatorSection(), c.click);
        }
        // The order is the list's: the project, its training order and its saved state stay.
        QCOMPARE(QString::fromStdString(p.Scenarios()->Scenarios().front()->m_name), QString("Scenario: 10"));
        QVERIFY(!w.Session().Modified());
        // The order holds when the list is filled again, and its rows stay its scenarios.
        w.FillList();
        QCOMPARE(column(0), QString("Scenario: 10 Scenario: 9 Scenario: 3 scenario: 2 Scenario: 1"));
        QCOMPARE(QString::fromStdString(w.ListModel().ScenarioAt(2)->m_name), QString("Scenario: 3"));
        // Only the scenarios not learned, or only the held-out ones, in the same order.
        const auto& list = p.Scenarios()->Scenarios();
        list[1]->m_fScore = 0.9f;  // "Scenario: 9" learned
        list[2]->m_bHeldOut = true;  // "scenario: 2" held out, decided wrong
        w.ListFilter().setCurrentIndex(1);
        QCOMPARE(column(0), QString("Scenario: 10 Scenario: 3 scenario: 2 Scenario: 1"));
        w.ListFilter().setCurrentIndex(2);
        QCOMPARE(column(0), QString("scenario: 2"));
        w.ListFilter().setCurrentIndex(0);
        QCOMPARE(w.ListModel().rowCount(), 5);
    }

    void scenarioListNotifications() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        CVariable& speed = ThreeScenarios(w);
        CProject& p = w.Project();
        QTreeView& list = w.List();
        // A click on an input column's header sorts by that input, ascending.
        emit list.header()->sectionClicked(1);
        QCOMPARE(test::ListCell(w, 0, 1), QString("2.00"));
        QCOMPARE(test::ListCell(w, 2, 1), QString("7.00"));
        // Double-click on a value cell slides the stored value; Escape gives the input its
        // value back but keeps the stored one.
        speed.SetValue(3.0);
        CScenario* first = w.ListModel().ScenarioAt(0);
        OnDialog<CdlgSliderInput>([](CdlgSliderInput& slider) {
            emit slider.slider->sliderMoved(slider.PositionOf(5.0));
            slider.reject();
        });
        w.OnScenarioCellDoubleClicked(0, 1);
        QCOMPARE(first->m_inputs[0].value, 5.0);
        QCOMPARE(speed.m_dValue, 3.0);
        QCOMPARE(test::ListCell(w, 0, 1), QString("5.00"));
        // Delete asks with the number selected; only on the Scenarios tab.
        list.setFocus();
        auto selectRow = [&](int row) {
            list.selectionModel()->select(w.ListModel().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        selectRow(0);
        prompt.answers = {Answer::No};
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(QString::fromStdString(prompt.asked.back()), QString("1 scenarios selected for deletion."));
        QCOMPARE(p.Scenarios()->Count(), 3);
        prompt.answers = {Answer::Yes};
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(p.Scenarios()->Count(), 2);
        QCOMPARE(test::ListRows(w), 2);
        w.SelectListTab(0);
        selectRow(0);
        const std::size_t questions = prompt.asked.size();
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(prompt.asked.size(), questions);
        QCOMPARE(p.m_inputs.Count(), 2);
    }

    void listKeepsItsRowAndAppliesOnlyWhatTheUserPicks() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        CVariable& speed = ThreeScenarios(w);
        QTreeView& list = w.List();
        list.setFocus();
        emit list.clicked(w.ListModel().index(0, 0));  // a click applies the row's scenario
        list.setCurrentIndex(w.ListModel().index(0, 0));
        QCOMPARE(speed.m_dValue, 7.0);
        QTest::keyClick(&list, Qt::Key_Down);  // so does a key that moves the row
        QCOMPARE(speed.m_dValue, 2.0);
        // The user sets the input by hand; refilling the list, and focus
        // leaving and coming back, keep the row and apply nothing.
        w.Session().SetInputValue(&speed, 9.5);
        w.FillList();
        QCOMPARE(list.currentIndex().row(), 1);
        w.TrainPage().startStop->setFocus();
        list.setFocus();
        w.SelectListTab(0);
        w.SelectListTab(2);
        QCOMPARE(speed.m_dValue, 9.5);
        QCOMPARE(list.currentIndex().row(), 1);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(speed.m_dValue, 5.0);
    }

    void evaluationDialogs() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        // The project's own scenarios: the figures eval gives on the command line.
        int opened = 0;
        OnDialog<CdlgEvaluation>([&opened](CdlgEvaluation& d) {
            ++opened;
            QVERIFY(d.summary->text().startsWith("30 cases, 23 decided right: accuracy 76.7%. Balanced accuracy 81.3%"));
            QCOMPARE(d.confusion->columnCount(), 4);
            QCOMPARE(d.confusion->verticalHeaderItem(0)->text(), QString("Decline"));
            QCOMPARE(d.confusion->item(0, 2)->text(), QString("6"));
            QCOMPARE(d.figures->item(1, 0)->text(), QString("0.875"));  // Approve's precision
            // Which inputs matter: a bar per input, the largest loss first, the same as text.
            QVERIFY(!d.importanceChart->isVisibleTo(&d));
            d.importanceButton->click();
            QVERIFY(d.importanceChart->isVisibleTo(&d));
            const QStringList lines = d.importanceChart->accessibleDescription().split('\n');
            QCOMPARE(lines.size(), 3);
            double previous = 1e9;
            for (const QString& line : lines) {
                const double lost = line.section(": ", 1).section(' ', 0, 0).toDouble();
                QVERIFY2(lost <= previous && line.contains(" points of accuracy lost"), qPrintable(line));
                previous = lost;
            }
            d.reject();
        });
        w.EvaluateScenarios();
        // A data file whose columns are in another order, with a column the model has no input for.
        test::TempDir dir;
        dir.Write("test.csv", "Years,Note,Debt,Income,Decision\n3,a,19,48,Decline\n15,b,25,110,Approve\n");
        files.answers = {QString::fromStdString(dir.File("test.csv"))};
        OnDialog<CdlgEvaluation>([&opened](CdlgEvaluation& d) {
            ++opened;
            QVERIFY(d.summary->text().startsWith("2 cases, "));
            QVERIFY(d.summary->text().contains("\"Note\" is not an input"));
            d.reject();
        });
        w.TestWithDataFile();
        QCOMPARE(opened, 2);
        // A file that does not fit is named, and no dialog opens.
        dir.Write("bad.csv", "A,B,Decision\n1,2,Approve\n");
        files.answers = {QString::fromStdString(dir.File("bad.csv"))};
        w.TestWithDataFile();
        QVERIFY(QString::fromStdString(prompt.notices.back()).contains("there is no column \"Income\""));
    }

    void crossValidationDialog() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        w.SetTrainingMethod(TrainingMethod::Rprop);
        const QString data = QString(KESTRINE_EXAMPLES) + "/loan_decision.csv";
        QString status, pooled;
        files.answers = {data};
        OnDialog<CdlgCrossval>([&](CdlgCrossval& d) {
            d.browse->click();
            QCOMPARE(d.file->text(), data);
            QCOMPARE(d.patience->value(), kFoldPatience);  // the Train page has none: the folds' own, shown
            d.folds->setValue(31);
            d.run->click();  // more folds than cases: said, nothing runs
            QVERIFY(d.status->text().contains("31 folds are more than the 30 cases"));
            QVERIFY(d.run->isEnabled());
            d.folds->setValue(5);
            d.run->click();
            QVERIFY(!d.run->isEnabled());
            QVERIFY(!d.patience->isEnabled());  // the run took it: it shows what the figures were made with
            QTRY_VERIFY_WITH_TIMEOUT(d.Finished(), 60000);
            status = d.status->text();
            CdlgEvaluation* figures = d.findChild<CdlgEvaluation*>();
            QVERIFY(figures && figures->isVisible());
            pooled = figures->summary->text();
            figures->reject();
            QCOMPARE(d.progress->value(), 5);
            QCOMPARE(d.Result().folds.size(), 5u);
            d.reject();
        });
        w.CrossValidateFile();
        QVERIFY2(status.startsWith("Mean accuracy "), qPrintable(status));
        // The file is offered again next time; so are the open project's own scenarios.
        QString own;
        OnDialog<CdlgCrossval>([&](CdlgCrossval& d) {
            QCOMPARE(d.file->text(), data);
            QVERIFY(!d.scenarios->isHidden());
            d.scenarios->setChecked(true);
            QVERIFY(!d.file->isEnabled());
            d.folds->setValue(3);
            d.run->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.Finished(), 60000);
            own = d.status->text();
            QCOMPARE(d.Result().folds.size(), 3u);
            for (CdlgEvaluation* figures : d.findChildren<CdlgEvaluation*>()) figures->reject();
            d.reject();
        });
        w.CrossValidateFile();
        QVERIFY2(own.startsWith("Mean accuracy "), qPrintable(own));
        QVERIFY2(own.contains("; balanced accuracy "), qPrintable(own));
        // Compare sizes: each pair on the same folds, and the best named.
        QString compared;
        std::size_t cells = 0;
        OnDialog<CdlgCrossval>([&](CdlgCrossval& d) {
            d.scenarios->setChecked(true);
            d.compare->setChecked(true);
            d.folds->setValue(3);
            d.run->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.Finished(), 120000);
            compared = d.status->text();
            cells = d.Cells().size();
            QCOMPARE(d.comparison->rowCount(), 15);
            QVERIFY(d.comparison->isVisible());
            QVERIFY(d.findChildren<CdlgEvaluation*>().isEmpty());  // no pooled figures of one pair alone
            d.reject();
        });
        w.CrossValidateFile();
        QCOMPARE(cells, 15u);  // Resilient Backprop: three sizes, five weight decays
        QVERIFY2(compared.startsWith("Best: ") && compared.contains("of 15 compared on the same 3 folds."),
                 qPrintable(compared));
        QVERIFY2(pooled.startsWith("30 cases, "), qPrintable(pooled));
        QVERIFY(pooled.contains("Pooled over 5 folds"));
    }

    void undoAndRedoInTheEditMenu() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/fruit_sorting.ksm"));
        QVERIFY(!w.UndoAction()->isEnabled());
        const std::size_t processors = w.Project().Model()->Processors().size();
        w.BuildPage().addProcessor->click();
        QCOMPARE(w.UndoAction()->text(), QString("Undo Add Processor"));
        QVERIFY(w.UndoAction()->isEnabled());
        QCOMPARE(w.UndoAction()->shortcut(), QKeySequence(QKeySequence::Undo));
        w.UndoAction()->trigger();
        QCOMPARE(w.Project().Model()->Processors().size(), processors);
        QCOMPARE(w.Panel().learned->text(), QString("12"));  // the trained network is back, and the list says so
        QCOMPARE(test::ListRows(w), 12);
        QCOMPARE(w.RedoAction()->text(), QString("Redo Add Processor"));
        w.RedoAction()->trigger();
        QCOMPARE(w.Project().Model()->Processors().size(), processors + 1);
        QCOMPARE(w.UndoAction()->text(), QString("Undo Add Processor"));
    }

    void deleteKeyInTheViewAsksFirst() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::Populate(w);
        CProject& p = w.Project();
        const int inputs = p.m_inputs.Count();
        p.m_inputs.ClearSelection();
        p.m_outputs.ClearSelection();
        p.m_inputs.Select(p.m_inputs.m_items[0].get());
        prompt.answers = {Answer::No};
        QTest::keyClick(&w.View(), Qt::Key_Delete);
        QCOMPARE(QString::fromStdString(prompt.asked.back()), QString("Delete the 1 selected input?"));
        QCOMPARE(p.m_inputs.Count(), inputs);
        prompt.answers = {Answer::Yes, Answer::Yes};
        QTest::keyClick(&w.View(), Qt::Key_Delete);
        QCOMPARE(p.m_inputs.Count(), inputs - 1);
    }

    void shrinkingDescriptorListDeletesItsScenarios() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        test::Populate(w);
        CProject& p = w.Project();
        VARIABLE_RECORD rec;
        rec.type = kDescriptorList;
        CVariable* colour = p.AddInput(rec, "Colour");
        for (int i = 0; i < 3; ++i) colour->AddItem("c" + std::to_string(i), i, i, false, 0xFFFFFF);
        p.AttachNewInput(colour, {0, 0});
        p.UpdateNetwork();
        for (int i = 0; i < 3; ++i) {
            colour->SetValue(i);
            p.Scenarios()->CreateScenario(nullptr);
        }
        OnDialog<CdlgVariable>([](CdlgVariable& d) {
            QCOMPARE(d.itemList->topLevelItemCount(), 3);
            emit d.itemList->itemClicked(d.itemList->topLevelItem(2), 0);
            d.deleteItem->click();
            d.accept();
        });
        w.EditInput(colour);
        // Exactly the scenario that used the removed item is gone.
        QCOMPARE(p.Scenarios()->Count(), 2);
        for (const auto& s : p.Scenarios()->Scenarios()) QVERIFY(s->m_inputs.back().value < 2.0);
        QCOMPARE(colour->ItemCount(), 2);
        QCOMPARE(colour->m_dMin, 0.0);
        QCOMPARE(colour->m_dMax, 2.0);
    }

    void helpPages() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        std::vector<QUrl> opened;
        w.openUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        // Without a configured address, the installed manual opens at the topic's page.
        const std::pair<const char*, const char*> topics[] = {
            {"Help", "index.html"}, {"WizHelp", "getting-started.html"}, {"halveklogo", "about.html"}};
        for (const auto& [topic, page] : topics) {
            w.OpenHelpPage(topic);
            QVERIFY(opened.back().isLocalFile());
            QCOMPARE(QFileInfo(opened.back().toLocalFile()).fileName(), QString(page));
            QVERIFY(QFile::exists(opened.back().toLocalFile()));
        }
        // No browser set up: the manual shows inside the program, its links followed there.
        w.openUrl = [](const QUrl&) { return false; };
        const std::size_t notices = prompt.notices.size();
        w.OpenHelpPage("WizHelp");
        CHelpViewer* viewer = w.findChild<CHelpViewer*>();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(QFileInfo(viewer->Page().toLocalFile()).fileName(), QString("getting-started.html"));
        QVERIFY(!viewer->browser->toPlainText().isEmpty());
        viewer->contents->click();
        QCOMPARE(QFileInfo(viewer->Page().toLocalFile()).fileName(), QString("index.html"));
        viewer->back->click();
        QCOMPARE(QFileInfo(viewer->Page().toLocalFile()).fileName(), QString("getting-started.html"));
        QCOMPARE(prompt.notices.size(), notices);
        w.openUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        store.WriteString(kSettingsSection, kKeyHelpAddress, "https://help.example.org");
        w.OpenHelpPage("Help");
        QCOMPARE(opened.back().toString(), QString("https://help.example.org/kestrinehelp.php?paramType=Help&paramVersion=1.00"));
        w.OpenUpdatePage();
        QCOMPARE(opened.back().toString(), QString("https://help.example.org/kestrineupdatecheck.php?paramver=1.0"));
    }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
