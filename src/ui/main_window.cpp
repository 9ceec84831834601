/*
 * Runs the main window: it builds a painted client area, the model view, a list with its tabs and
 * filter, and three tool pages, and wires their signals and the menu commands to one CSession that
 * owns the project's edits, undo history and training runner. Training runs on the runner's thread
 * while a timer on this thread takes a snapshot of each shown cycle and copies it into the panels,
 * the view, the Train page and the learning curve. That timer also ends a run the runner finished
 * by itself. StopActivity stops both timers and joins the training thread; undo, redo and closing
 * call it before they go on. The session reports edits back through onChanged, whose flags decide
 * whether the view re-aligns, the bars are laid out again or the list is refilled.
 */
#include "ui/main_window.h"
#include "ui/learning_curve.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QLineEdit>
#include <QComboBox>
#include <QFileInfo>
#include <QMenuBar>
#include <QScreen>
#include <QMessageBox>
#include <QShortcut>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "files/c_export.h"
#include "files/messages.h"
#include "model/text.h"
#include "training/simulation.h"
#include "ui/dialogs/output_dialog.h"
#include "ui/dialogs/receptor_dialogs.h"
#include "ui/dialogs/scenario_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "ui/graphics.h"
#include "model/numeric.h"
#include "ui/pictures.h"
#include "ui/ui_messages.h"

namespace ks {

namespace {

// OnTrainingTimer resets the timer's interval after each tick to twice that tick's cost, clamped
// to this value and 1000 ms. A tick that took 10 ms keeps 50 ms, one that took 70 ms gives 140 ms,
// and one that took 800 ms gives 1000 ms.
constexpr int kTrainingTickMs = 50;  // the shortest period of the training figures

// The client area paints the background, the two bands and the status strip.
class ClientArea : public QWidget {
public:
    // Holds the window by reference and reads the project, session and view afresh at each paint,
    // so it keeps no copy of their state. The window must outlive it.
    explicit ClientArea(CVeltrinoDlg& w) : m_window(w) {}

protected:
    // Both bands are derived from the view's geometry. The title band is the view grown by 4 px on
    // each side and by 20 px above it, where the caption is drawn. The controls rectangle starts
    // 11 px right of the view; it is 600 px wide in layout mode 2 (the three pages side by side)
    // and 200 px otherwise, and it ends 32 px above the bottom, over the status strip.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(0xF0F0F0));
        CProject& project = m_window.Project();
        const QRect view = m_window.View().geometry();
        const QRect title = view.adjusted(-4, -20, 4, 4);
        const int wide = m_window.LayoutMode() == 2;
        const QRect controls(view.right() + 11, view.top(), wide ? 600 : 200, height() - 32 - view.top());
        const QRect controlsBand = controls.adjusted(-4, -20, 4, 4);
        p.fillRect(title, ToQColor(0x996633));
        p.fillRect(controlsBand, ToQColor(0x996633));
        QFont f("Arial");
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Qt::white);
        QString text = "Start New Project";
        // Learning Mode is checked first, so a running training run names the mode even if the
        // simulation flag is still set. With no open project and no run, the band reads "Start New
        // Project".
        if (m_window.Session().Training())
            text = QString("Project: %1 - Learning Mode").arg(QString::fromStdString(project.m_name));
        else if (project.m_bOpen && m_window.View().m_bSimulationRunning)
            text = QString("Project: %1 - Simulation Mode").arg(QString::fromStdString(project.m_name));
        else if (project.m_bOpen)
            text = QString("Project: %1 - Build Mode").arg(QString::fromStdString(project.m_name));
        p.drawText(QRect(title.left(), title.top() + 2, title.width(), 20), Qt::AlignCenter, text);
        // What is painted is also told: the band's text is this area's name.
        if (accessibleName() != text) setAccessibleName(text);
        p.drawText(QRect(controlsBand.left(), controlsBand.top() + 2, controlsBand.width(), 20), Qt::AlignCenter, "Controls");
        // Filling the controls rectangle in grey over the brown band leaves a 4 px frame around it
        // and a 20 px heading strip above it.
        p.fillRect(controls, ToQColor(0xF0F0F0));
        DrawStatusStrip(p);
    }

private:
    // Why the last run ended while its figures stand; the inputs count otherwise.
    QString StripMiddleText() {
        const RunSummary& last = m_window.Session().LastRun();
        if (last.valid && !m_window.Session().Training()) {
            // A kept state below every scenario learned is not called "all learned".
            if (last.reason == StopReason::AllLearned && last.best.learned < last.best.trainingCases)
                return QString("  Stopped: kept cycle %1").arg(last.best.cycle);
            return QString("  Stopped: %1").arg(last.reason == StopReason::Interrupted ? "by you" : StopReasonName(last.reason));
        }
        return QString::asprintf("  Inputs: %d", m_window.Project().m_inputs.Count());
    }
    // The strip is five cells of width w = (width - 16) / 5. The outer two cells sit 2 px from the
    // edges, the second and fourth sit 8 px inside them, and the middle cell takes what is left
    // with 4 px gaps. Example: at width 1100, w is 216, c1 starts at 2, c2 at 226, c3 at 446 with
    // width 208, c4 at 658 and c5 at 882.
    void DrawStatusStrip(QPainter& p) {
        const QRect strip(0, height() - 24, width(), 24);
        p.fillRect(strip, ToQColor(0xF0F0F0));
        const int w = (width() - 16) / 5;
        const int top = strip.top() + 2, h = strip.height() - 4;
        const QRect c1(strip.left() + 2, top, w, h), c5(strip.right() + 1 - 2 - w, top, w, h);
        const QRect c2(c1.right() + 1 + 8, top, w, h), c4(c5.left() - 8 - w, top, w, h);
        const QRect c3(c2.right() + 1 + 4, top, c4.left() - 4 - (c2.right() + 1 + 4), h);
        CProject& project = m_window.Project();
        const QString texts[5] = {
            QString("  %1").arg(QString::fromStdString(project.m_name)),
            QString::asprintf("  Sim Tick: %d", m_window.Session().SimulationTicks()),
            StripMiddleText(),
            QString::asprintf("  Receptors: %d", project.m_iReceptorCount),
            QString::asprintf("  Connections: %d", project.m_iConnectionCount),
        };
        const QRect cells[5] = {c1, c2, c3, c4, c5};
        // This band is painted before the cell loop, and the loop then skips cells 1 to 3, so the
        // message is not overdrawn. The text is elided to the band's width less the 6 px inner
        // margins.
        if (!m_window.Told().isEmpty()) {
            // What was just told spans the middle three cells until it expires.
            const QRect told = c2.united(c4);
            p.fillRect(told, ToQColor(0xFFF6CC));
            p.setPen(Qt::black);
            QFont f("Arial");
            f.setPixelSize(12);
            p.setFont(f);
            p.drawText(told.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(m_window.Told(), Qt::ElideRight, told.width() - 12));
        }
        // The description lists the told message first, then all five cell texts without their
        // leading spaces, joined with "; ". As with the name, it is set only when it changed.
        QStringList told;
        if (!m_window.Told().isEmpty()) told << m_window.Told();  // screen readers hear it too
        for (const QString& t : texts) told << t.trimmed();
        if (const QString d = told.join("; "); accessibleDescription() != d) setAccessibleDescription(d);
        QFont f("Arial");
        f.setPixelSize(12);
        p.setFont(f);
        for (int i = 0; i < 5; ++i) {
            if (!m_window.Told().isEmpty() && i >= 1 && i <= 3) continue;
            // Dark lines on the top and left and white ones on the bottom and right give each cell
            // a sunken bevel.
            p.setPen(ToQColor(0x5C5C5C));
            p.drawLine(cells[i].topLeft(), cells[i].topRight());
            p.drawLine(cells[i].topLeft(), cells[i].bottomLeft());
            p.setPen(Qt::white);
            p.drawLine(cells[i].bottomLeft(), cells[i].bottomRight());
            p.drawLine(cells[i].topRight(), cells[i].bottomRight());
            p.setPen(Qt::black);
            p.drawText(cells[i], Qt::AlignVCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(texts[i], Qt::ElideRight, cells[i].width()));
        }
    }
    CVeltrinoDlg& m_window;
};

}  // namespace

// settings and prompt may be null. A stored training method of 1 selects Rprop; any other value,
// or a missing store, leaves the project's default.
CVeltrinoDlg::CVeltrinoDlg(ISettingsStore* settings, IPrompt* prompt, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_project(settings), m_startDir(QDir::currentPath()) {
    if (settings && settings->ReadInt(kSettingsSection, kKeyTrainingMethod).value_or(0) == 1)
        m_project.m_trainingMethod = TrainingMethod::Rprop;
    // With no prompt given, the window makes its own QtPrompt and owns it through m_ownPrompt.
    // This must happen before the session is built, because the session keeps a reference to
    // *m_prompt.
    if (!prompt) {
        m_ownPrompt = std::make_unique<QtPrompt>(this);
        prompt = m_ownPrompt.get();
    }
    m_prompt = prompt;
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // m_runner points into the session, so it stays valid only while m_session lives.
    m_session = std::make_unique<CSession>(m_project, *m_prompt, settings);
    m_runner = &m_session->Runner();
    // These callbacks capture this and use m_view and m_client, which are created below. They must
    // not fire before those members exist.
    m_session->layoutBars = [this] { m_view->LayoutBarsHeld(false); };
    m_session->onChanged = [this](unsigned changes) { OnSessionChanged(changes); };
    m_session->onModified = [this] { ShowTitle(); };
    // The told message lasts until this timer fires. Clearing it and repainting gives the middle
    // cells of the strip back to their own texts.
    connect(&m_toldTimer, &QTimer::timeout, this, [this] {
        m_told.clear();
        m_client->update();
    });
    setWindowTitle(msg::kWindowTitle);
    setWindowIcon(pictures::AppIcon());
    // The client area is created first and made the central widget, so the view, tabs, list and
    // pages below can be its children and be positioned by LayoutControls.
    m_client = new ClientArea(*this);
    setCentralWidget(m_client);
    m_view = new CDisplay(m_client);
    m_view->SetSession(m_session.get());
    m_listTabs = new QTabBar(m_client);
    // The captions keep their look; a screen reader hears them without the padding.
    for (const char* t : {"   Inputs", "   Outputs   ", "   Scenarios"})
        m_listTabs->setAccessibleTabName(m_listTabs->addTab(t), QString(t).trimmed());
    m_listFilter = new QComboBox(m_client);
    // The order of these items must match CProjectListModel::Rows, because the index is cast
    // straight to that enum when the filter changes. SelectListTab shows the filter only on the
    // Scenarios tab.
    m_listFilter->addItems({"All scenarios", "Not learned", "Held out"});
    m_listFilter->setAccessibleName("Show scenarios");
    m_listFilter->setToolTip("Which scenarios the list shows");
    m_list = new QTreeView(m_client);
    m_listModel = new CProjectListModel(m_project, this);
    m_list->setModel(m_listModel);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);  // rows are laid out without measuring each one
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAlternatingRowColors(false);
    m_collapse = new QToolButton(m_client);
    m_collapse->setText("^");
    m_collapse->setAccessibleName("Collapse the view");
    m_toolTabs = new QTabBar(m_client);
    for (const char* t : {"  Build", "  Train", "  Simulate"})
        m_toolTabs->setAccessibleTabName(m_toolTabs->addTab(t), QString(t).trimmed());
    m_toolTabs->setExpanding(true);
    m_toolTabs->setUsesScrollButtons(false);
    m_toolTabs->setStyleSheet("QTabBar::tab { min-width: 40px; padding: 4px 0px; }");
    QFont tabFont = m_toolTabs->font();
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.9);  // three tabs in 200 pixels: "  Simulate" shows whole
    m_toolTabs->setFont(tabFont);
    // The pages are built without a parent and then reparented to the client area in one loop.
    // CreateMenus runs after them because it reuses their commands.
    m_build = new cdlgToolsPage(*m_session);
    m_train = new CdlgToolsPageTrain(*m_session);
    m_simulate = new CdlgToolsPageSimulate(*m_session);
    m_panel = new CdlgPanelLowerLeft;
    for (QWidget* w : std::initializer_list<QWidget*>{m_build, m_train, m_simulate, m_panel}) w->setParent(m_client);
    CreateMenus();

    m_view->onEdited = [this] { RefreshPanels(); FillList(); m_client->update(); };
    // Delete in the view deletes the selected inputs or outputs, asking as the menu commands do.
    m_view->setFocusPolicy(Qt::StrongFocus);  // reached by Tab too: arrows move between the tiles
    // When inputs and outputs are both selected, only the inputs are deleted. Example: 2 inputs
    // and 1 output selected asks "Delete the 2 selected inputs?" and leaves the output alone.
    // Nothing is asked while no project is open or training runs.
    m_view->onDelete = [this] {
        if (!m_project.m_bOpen || m_session->Training()) return;
        // The outputs bar's selection also marks the decision on show, so a
        // key press never deletes without a question.
        const std::size_t inputs = m_project.m_inputs.m_selection.size(), outputs = m_project.m_outputs.m_selection.size();
        if (inputs == 0 && outputs == 0) return;
        const std::string what = inputs ? Format("the %zu selected input%s", inputs, inputs == 1 ? "" : "s")
                                        : Format("the %zu selected output%s", outputs, outputs == 1 ? "" : "s");
        if (m_prompt->Ask("Delete " + what + "?", Buttons::YesNo) != Answer::Yes) return;
        if (inputs)
            DeleteSelectedInputs();
        else
            DeleteSelectedOutputs();
    };
    m_view->onOpen = [this](int type, ViewObject object) { OpenProperties(type, object); };
    m_view->onSlider = [this](CVariable* input) { OpenSlider(input); };
    // Attach runs after the view's callbacks are set, so anything the view reports while attaching
    // already reaches the window.
    m_view->Attach(&m_project, m_runner, m_prompt);

    connect(m_listTabs, &QTabBar::currentChanged, this, [this](int t) { SelectListTab(t); });
    connect(m_listFilter, &QComboBox::currentIndexChanged, this, [this](int shown) {
        // The list model is filtered first and then FillList rebuilds what is shown from it.
        m_listModel->Filter(static_cast<CProjectListModel::Rows>(shown));
        FillList();
    });
    connect(m_toolTabs, &QTabBar::currentChanged, this, [this](int t) { SelectToolTab(t); });
    connect(m_collapse, &QToolButton::clicked, this, [this] { ToggleCollapse(); });
    ConnectScenarioList();
    ConnectPages();
    connect(&m_simulationTimer, &QTimer::timeout, this, [this] { StepSimulation(); });
    connect(&m_trainingTimer, &QTimer::timeout, this, [this] { OnTrainingTimer(); });
    // The simulation steps every 50 ms. The training interval only starts at kTrainingTickMs; each
    // tick resets it.
    m_simulationTimer.setInterval(50);
    m_trainingTimer.setInterval(kTrainingTickMs);

    // Below this the model view, the list and the Controls column no longer fit side by side.
    setMinimumSize(960, 500);  // a 1024 by 600 screen holds the whole window
    // Never taller or wider than the screen's free area (with room for the
    // window manager's frame): a small laptop shows it whole.
    QSize start(1100, 720);
    // Example: a free area of 1366 by 728 bounds the start size to 1100 by 688. The minimum of 960
    // by 500 is applied afterwards, so it wins on a screen smaller than that.
    if (const QScreen* here = screen()) {
        const QRect free = here->availableGeometry();
        start = start.boundedTo(QSize(free.width() - 16, free.height() - 40)).expandedTo(minimumSize());
    }
    resize(start);
    // The first tab added is current, so moving to tab 2 emits currentChanged. Because that signal
    // is already connected, SelectListTab(2) runs here too.
    m_listTabs->setCurrentIndex(2);
    LayoutControls();
    RefreshPanels();
    FillList();
    m_view->Align();
}

// The timers stop first so that no tick can ask the runner for a snapshot while it is being
// stopped.
CVeltrinoDlg::~CVeltrinoDlg() {
    m_trainingTimer.stop();
    m_simulationTimer.stop();
    m_runner->Stop();  // joins the training thread before the project goes
}

// EndTraining runs before the runner is stopped, so the session ends the run, with its kept state,
// while the thread still exists. The runner's Stop then covers the case where no run was active.
void CVeltrinoDlg::StopActivity() {
    m_simulationTimer.stop();
    m_view->m_bSimulationRunning = false;
    // A run ends as the Stop button ends it: the network keeps the best state
    // the run saw, and the pages leave the learning state (also when the
    // caller then keeps the project, as a cancelled New or Open does).
    if (m_session->Training()) EndTraining();
    m_trainingTimer.stop();
    m_runner->Stop();  // joins the training thread
    // The list goes back to its own scores, whether or not OnStartStopLearning froze copies for a
    // run.
    m_listModel->SetLiveScores(nullptr);  // the scores are the list's own again
}

// Each page only emits requests; the window carries them out, so the menus and the pages reach the
// same methods.
void CVeltrinoDlg::ConnectPages() {
    connect(m_build, &cdlgToolsPage::newInputRequested, this, [this] { EditInput(nullptr); });
    connect(m_build, &cdlgToolsPage::deleteInputsRequested, this, [this] { DeleteSelectedInputs(); });
    connect(m_build, &cdlgToolsPage::newOutputRequested, this, [this] { EditOutput(nullptr); });
    connect(m_build, &cdlgToolsPage::deleteOutputsRequested, this, [this] { DeleteSelectedOutputs(); });
    connect(m_build, &cdlgToolsPage::alignRequested, this, [this] { m_view->Align(); });
    connect(m_build, &cdlgToolsPage::exportRequested, this, [this] { ExportSystem(); });
    connect(m_train, &CdlgToolsPageTrain::startStopRequested, this, [this] { OnStartStopLearning(); });
    connect(m_train, &CdlgToolsPageTrain::curveRequested, this, [this] { ShowLearningCurve(); });
    connect(m_train, &CdlgToolsPageTrain::eraseRequested, this, [this] { EraseKnowledge(); });
    connect(m_train, &CdlgToolsPageTrain::addScenarioRequested, this, [this] { AddScenarioForOutput(nullptr); });
    connect(m_train, &CdlgToolsPageTrain::editScenarioRequested, this, [this] { EditScenarios(nullptr); });
    connect(m_simulate, &CdlgToolsPageSimulate::startRequested, this, [this] { StartSimulation(); });
    connect(m_simulate, &CdlgToolsPageSimulate::stopRequested, this, [this] { StopSimulation(); });
    connect(m_simulate, &CdlgToolsPageSimulate::stepRequested, this, [this] { StepSimulation(); });
    connect(m_simulate, &CdlgToolsPageSimulate::resetRequested, this, [this] { ResetSimulation(); });
    connect(m_panel, &CdlgPanelLowerLeft::helpRequested, this, [this](const QString& topic) { OpenHelpPage(topic); });
}

// Both commands stay off during training even when history exists. Their texts name the step, as
// "Undo " plus the session's name for it, and go back to plain "Undo" or "Redo" when there is
// none.
void CVeltrinoDlg::UpdateUndoActions() {
    const bool idle = !m_session->Training();
    const std::string undo = m_session->UndoName(), redo = m_session->RedoName();
    m_undoAction->setText(undo.empty() ? QString("Undo") : QString::fromStdString("Undo " + undo));
    m_redoAction->setText(redo.empty() ? QString("Redo") : QString::fromStdString("Redo " + redo));
    m_undoAction->setEnabled(idle && !undo.empty());
    m_redoAction->setEnabled(idle && !redo.empty());
}

// Any simulation is stopped before the project is read back. A false result from the session means
// there was nothing to apply, and the view is left as it is.
void CVeltrinoDlg::UndoRedo(bool undo) {
    if (m_session->Training()) return;  // a run starts the history afresh when it ends
    StopActivity();
    if (!(undo ? m_session->Undo() : m_session->Redo())) return;
    // The project was read back: nothing the view held of the old one stays.
    const int inputsOffset = m_project.m_inputs.m_iOffset, outputsOffset = m_project.m_outputs.m_iOffset;
    m_view->Attach(&m_project, m_runner, m_prompt);
    m_project.m_inputs.m_iOffset = inputsOffset;
    m_project.m_outputs.m_iOffset = outputsOffset;
    m_view->LayoutBars(false);
    FillList();
    RefreshPanels();
    Redraw();
    UpdateUndoActions();
}

// A layout change re-aligns the whole view and takes precedence over element or value changes,
// which only lay out the bars again. The list is refilled only when elements or scenarios changed.
void CVeltrinoDlg::OnSessionChanged(unsigned changes) {
    if (changes & kChangedLayout)
        m_view->Align();
    else if (changes & (kChangedElements | kChangedValues))
        m_view->LayoutBars(false);
    if (changes & (kChangedElements | kChangedScenarios)) FillList();
    Redraw();
    RefreshPanels();
    // m_undoAction is null until CreateMenus runs, and onChanged is set before it.
    if (m_undoAction) UpdateUndoActions();
    ShowTitle();
}

void CVeltrinoDlg::CreateMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    // The usual keys of a desktop program; an ampersand marks each item's
    // letter for the keyboard.
    file->addAction("&New Project...", QKeySequence::New, this, [this] { NewProjectWizard(); });
    file->addAction("&Open Project...", QKeySequence::Open, this, [this] { NewOrOpenProject(kProjectLoaded); });
    QMenu* recent = file->addMenu("Open &Recent");
    // The submenu is rebuilt each time it opens, so it always reflects the current recent list.
    // Entries are numbered from 1, with the number as the keyboard letter; an empty list shows one
    // disabled item.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] {
        recent->clear();
        int n = 0;
        for (const QString& path : RecentProjects()) {
            const QFileInfo f(path);
            recent->addAction(QString("&%1 %2  (%3)").arg(++n).arg(f.fileName(), f.absolutePath()), this,
                              [this, path] { OpenRecentProject(path); });
        }
        if (n == 0) recent->addAction("No projects yet")->setEnabled(false);
    });
    file->addAction("&Close Project", QKeySequence("Ctrl+W"), this, [this] {
        // The project closes only when OfferToSaveChanges returns true; a false result leaves it
        // open.
        if (OfferToSaveChanges(msg::kUnsavedBeforeClose)) CloseProject();
    });
    file->addAction("&Save", QKeySequence::Save, this, [this] { SaveProject(); });
    file->addAction("Save &As...", QKeySequence("Ctrl+Shift+S"), this, [this] { SaveProjectAs(); });
    file->addAction("&Export AI System for Integration...", this, [this] { ExportSystem(); });
    file->addAction("Export C So&urce...", this, [this] { ExportCSource(); });
    file->addAction("Ex&port ONNX...", this, [this] { ExportOnnx(); });
    file->addAction("Export for Ar&duino...", this, [this] { ExportArduino(); });
    file->addSeparator();
    file->addAction("E&xit", QKeySequence("Ctrl+Q"), this, [this] { close(); });  // closeEvent joins the training thread
    // The Build page's accelerators act on the Build page.
    const cdlgToolsPage::Commands& build = m_build->commands;
    // Each shortcut belongs to the window, so its keys work wherever focus is in it. It acts by
    // triggering the page's own action.
    auto shortcut = [this](const QKeySequence& keys, QAction* command) {
        auto* sc = new QShortcut(keys, this);
        connect(sc, &QShortcut::activated, command, &QAction::trigger);  // nothing while the command is off
    };
    shortcut(QKeySequence("Ctrl+Shift+O"), build.newOutput);  // Ctrl+O opens, as everywhere
    // The network's scale, around the middle of the view.
    const auto zoom = [this](const QKeySequence& keys, double factor) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, factor] {
            if (factor == 0.0) {
                m_view->FitNetwork(true);
                m_view->Draw();
            } else
                m_view->ZoomAt(m_view->rect().center(), factor);
        });
    };
    zoom(QKeySequence("Ctrl+="), 1.25);
    zoom(QKeySequence("Ctrl++"), 1.25);
    zoom(QKeySequence("Ctrl+-"), 0.8);
    zoom(QKeySequence("Ctrl+0"), 0.0);
    shortcut(QKeySequence("Ctrl+I"), build.newInput);
    // The keypad modifier keeps these two apart from Ctrl++ and Ctrl+- on the main keyboard, which
    // zoom.
    shortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), build.addProcessor);
    shortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), build.lessProcessors);
    QMenu* edit = menuBar()->addMenu("&Edit");
    m_undoAction = edit->addAction("&Undo", QKeySequence::Undo, this, [this] { UndoRedo(true); });
    m_redoAction = edit->addAction("&Redo", QKeySequence("Ctrl+Shift+Z"), this, [this] { UndoRedo(false); });
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateUndoActions(); });
    UpdateUndoActions();
    QMenu* construction = menuBar()->addMenu("&Construction");
    for (QAction* command : {build.newInput, build.newOutput, build.deleteInputs, build.deleteOutputs, build.processorBias,
                             build.actionBias, build.removeBias})
        construction->addAction(command);
    QMenu* training = menuBar()->addMenu("&Training");
    // OnStartStopLearning toggles, so each key checks the state first: F5 only starts, and only
    // when the Start button is enabled, while Shift+F5 only stops a running run.
    training->addAction("&Start Training", QKeySequence("F5"), this, [this] {
        if (!m_session->Training() && m_train->startStop->isEnabled()) OnStartStopLearning();
    });
    training->addAction("S&top Training", QKeySequence("Shift+F5"), this, [this] {
        if (m_session->Training()) OnStartStopLearning();
    });
    training->addAction(m_train->eraseCommand);
    training->addAction("&Learning Curve...", this, [this] { ShowLearningCurve(); });
    training->addAction("&Evaluate...", this, [this] { EvaluateScenarios(); });
    training->addAction("Test With &Data File...", this, [this] { TestWithDataFile(); });
    training->addAction("&Cross-Validate...", this, [this] { CrossValidateFile(); });
    QMenu* simulation = menuBar()->addMenu("&Simulation");
    for (QAction* command : {m_simulate->startCommand, m_simulate->stopCommand, m_simulate->stepCommand})
        simulation->addAction(command);
    QMenu* tools = menuBar()->addMenu("T&ools");
    tools->addAction("&Options...", this, [this] { OpenOptions(); });
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Online &Help...", QKeySequence::HelpContents, this, [this] { OpenHelpPage("Help"); });
    help->addAction("Check for &Updates...", this, [this] { OpenUpdatePage(); });
    help->addAction("&About Kestrine...", this, [this] {
        QMessageBox box(QMessageBox::NoIcon, "About Halvek Kestrine", "Halvek Kestrine 1.0", QMessageBox::Ok, this);
        box.setIconPixmap(pictures::AppIcon().pixmap(48, 48));
        box.exec();
    });
}

// The base class runs first, so the client area has its new size when LayoutControls reads it.
void CVeltrinoDlg::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    LayoutControls();
}

// A cancel at the save question keeps the window open and running. Otherwise activity is stopped
// and the training thread joined before the close is accepted.
void CVeltrinoDlg::closeEvent(QCloseEvent* e) {
    if (!OfferToSaveChanges(msg::kUnsavedBeforeExit)) return e->ignore();
    StopActivity();
    e->accept();
}

// Above 1340 px of client width the layout switches to mode 2, where the three pages stand side by
// side. Heights: at H = 700 the view is max(min(470, 420), min(470, 420)) = 420; at H = 1000 it is
// max(420, min(770, 600)) = 600; at H = 500 it is 270. A collapsed view is 160 high whatever H is.
void CVeltrinoDlg::LayoutControls() {
    const int W = m_client->width(), H = m_client->height();
    m_layoutMode = W > 1340 ? 2 : 0;
    // The view takes the width the pages leave (never less than 720 where the
    // window has it) and up to three fifths of the height; a low window keeps
    // room for the list under it (the view gives up height first).
    const int pagesWidth = m_layoutMode == 2 ? 600 : 200, x = CDisplay::kCorner.x();
    const int viewWidth = std::max(std::min(W - 38, 720), W - x - 11 - pagesWidth - 8);
    const int viewHeight = std::max(std::min(H - 230, 420), std::min(H - 230, H * 3 / 5));
    m_view->Resize(viewWidth, m_collapsed ? 160 : viewHeight);
    const QRect v = m_view->geometry();
    const int L = v.left(), R = v.right() + 1, B = v.bottom() + 1;
    // Under the view, the list and its tabs start 160 px in, past the lower-left panel. The filter
    // (120 px) and the collapse button (22 px) fill the right end of the tabs' row.
    m_listTabs->setGeometry(L + 160, B + 6, R - L - 184 - 124, 26);
    m_listFilter->setGeometry(R - 22 - 124, B + 6, 120, 24);
    m_collapse->setGeometry(R - 22, B + 6, 22, 22);
    m_list->setGeometry(L + 160, B + 30, R - L - 160, std::max(0, H - B - 54));
    const int pagesX = R + 11;
    m_toolTabs->setGeometry(pagesX, 30, 200, 26);
    const int pageTop = m_layoutMode == 2 ? 30 : 56;
    for (QWidget* page : std::initializer_list<QWidget*>{m_build, m_train, m_simulate})
        page->setFixedSize(200, std::max(0, H - 32 - pageTop));
    if (m_layoutMode == 2) {
        m_toolTabs->hide();
        m_build->move(pagesX, pageTop);
        m_train->move(pagesX + 200, pageTop);
        m_simulate->move(pagesX + 400, pageTop);
    } else {
        m_toolTabs->show();
        for (QWidget* page : std::initializer_list<QWidget*>{m_build, m_train, m_simulate}) page->move(pagesX, pageTop);
    }
    // The lower-left panel takes the height under the view less 50 px and is hidden when fewer
    // than 2 px remain.
    const int panelHeight = H - B - 50;
    m_panel->setGeometry(8, B + 16, L + 148, std::max(0, panelHeight));
    m_panel->setVisible(panelHeight >= 2);
    ShowToolPages();
    m_view->Draw();
    m_client->update();
}

// In mode 2 every page is visible; otherwise only the selected one is. The Train page is refreshed
// whenever it is the selected tab, so it shows current figures.
void CVeltrinoDlg::ShowToolPages() {
    QWidget* pages[3] = {m_build, m_train, m_simulate};
    for (int i = 0; i < 3; ++i) pages[i]->setVisible(m_layoutMode == 2 || i == m_toolTab);
    if (m_toolTab == 1) m_train->UpdateTrainPage();
}

void CVeltrinoDlg::SelectToolTab(int tab) {
    m_toolTab = tab;
    ShowToolPages();
}

void CVeltrinoDlg::SelectListTab(int tab) {
    m_listTab = tab;
    // The check stops a second setCurrentIndex when this runs from the tab bar's own signal.
    if (m_listTabs->currentIndex() != tab) m_listTabs->setCurrentIndex(tab);
    // The list is named after what it lists, for a screen reader.
    m_list->setAccessibleName(m_listTabs->accessibleTabName(tab));
    m_listFilter->setVisible(tab == 2);
    FillList();
    m_view->m_bDrawingEnabled = true;
}

// The view is told it is collapsed before the layout runs, and focus goes to the list, which gains
// the height.
void CVeltrinoDlg::ToggleCollapse() {
    m_collapsed = !m_collapsed;
    m_collapse->setText(m_collapsed ? "v" : "^");
    m_collapse->setAccessibleName(m_collapsed ? "Expand the view" : "Collapse the view");
    m_view->m_bCollapsed = m_collapsed;
    LayoutControls();
    m_list->setFocus();
}

// The page updates run first, then the panel's figures, which the session reads in one go.
void CVeltrinoDlg::RefreshPanels() {
    m_build->UpdateBuildPage();
    m_train->UpdateTrainPage();
    m_simulate->UpdateSimulatePage();
    // Read in one go under the training lock: the thread writes the time and the counts.
    const PanelFigures f = m_session->Figures();
    m_panel->Show(m_panel->inputs, QString::number(f.inputs));
    m_panel->Show(m_panel->outputs, QString::number(f.outputs));
    m_panel->Show(m_panel->scenarios, QString::number(f.scenarios));
    m_panel->Show(m_panel->learned, QString::number(f.learned));
    // The upper bound is at least 1: with no scenarios, a 0 to 0 range would turn the progress bar
    // into a busy indicator.
    m_panel->knowledge->setRange(0, std::max(f.scenarios, 1));
    m_panel->knowledge->setValue(f.learned);
    m_panel->Show(m_panel->time, QString::fromStdString(f.elapsedText));
    m_client->update();
}

void CVeltrinoDlg::Redraw() {
    m_view->Draw();
    m_client->update();
}

// ------------------------------------------------------------------ training

void CVeltrinoDlg::OnStartStopLearning() {
    // About to start: the list reads copies of the scores before the thread
    // writes them (the session reports the start once the thread runs).
    const bool starting = !m_session->Training();
    // Whether a run was starting is read before the call, since the call changes the state.
    if (starting) FreezeListScores();
    const int r = m_session->StartStopTraining();  // a stop has ended the run already
    // A negative result means the call stopped a run, so the window does its after-training work.
    // A positive result means a run started, and the tick timer begins at its shortest period.
    // Zero with a start attempted means nothing started, so the frozen copies of the scores are
    // released.
    if (r < 0) {
        AfterTraining();
    } else if (r > 0) {
        RefreshPanels();
        m_trainingTimer.start(kTrainingTickMs);
    } else if (starting) {
        m_listModel->SetLiveScores(nullptr);
    }
}

// The scope guard sets the next interval when the tick returns, so the measured time covers the
// snapshot, the panels, the curve and the publish.
void CVeltrinoDlg::OnTrainingTimer() {
    if (m_runner->IsRunning()) {
        // A tick waits for the cycle it shows. On a big project that is most
        // of a 50 ms period: the next tick comes after twice what this one
        // took, so the window (and a screen reader asking it) always has time.
        QElapsedTimer took;
        took.start();
        const auto next = qScopeGuard([&] {
            m_trainingTimer.setInterval(static_cast<int>(std::clamp<qint64>(2 * took.elapsed(), kTrainingTickMs, 1000)));
        });
        // The fields and the picture of one cycle: the view renders while the figures are copied.
        m_runner->Snapshot(m_snapshot, [&] { m_view->RenderHeld(); });
        m_panel->Show(m_panel->learned, QString::number(m_snapshot.learned));
        m_panel->Show(m_panel->time, QString::fromStdString(m_snapshot.elapsedText));
        m_panel->knowledge->setValue(m_snapshot.learned);
        m_train->ShowFigures(&m_snapshot);
        // The curve is redrawn only while its dialog is visible; a hidden or never-opened curve
        // costs nothing per tick.
        if (m_curve && m_curve->isVisible()) m_curve->Show(m_snapshot);
        if (m_project.m_bUpdateTableWhileLearning) RefreshLearnedColumn();
        m_view->Publish();
        m_client->update();
        return;
    }
    // The run ended by itself (the user's Stop does not come here): say so
    // from this thread rather than posting from the training thread.
    QApplication::beep();
    EndTraining();
    Redraw();
}

// The session ends the run first; AfterTraining then refreshes the window from the result.
void CVeltrinoDlg::EndTraining() {
    m_session->EndTraining();
    AfterTraining();
}

// The timer stops here as well, because this path also runs when the session stopped the run
// itself. An open curve gets one last snapshot, so it shows the run's final figures and its kept
// state.
void CVeltrinoDlg::AfterTraining() {
    m_trainingTimer.stop();
    m_view->m_bSimulationRunning = false;
    RefreshScenarioTexts();
    RefreshPanels();
    m_train->ShowFigures(nullptr);
    if (m_curve && m_curve->isVisible()) {
        m_runner->Snapshot(m_snapshot);
        m_curve->Show(m_snapshot);
    }
}

// The dialog is made once, with the window as its Qt parent, and reused. Its save dialog filters
// on "*." plus the suffix it passes. A successful save is told in the status strip; a failure goes
// to the prompt.
void CVeltrinoDlg::ShowLearningCurve() {
    if (!m_curve) {
        m_curve = new CLearningCurve(this);
        m_curve->chooseFile = [this](const QString& title, const QString& filter, const QString& suffix) {
            return ChooseFile({FileRequest::Save, title, filter, suffix, "*." + suffix, {}});
        };
        m_curve->told = [this](const QString& text, bool ok) {
            if (ok)
                Tell(text);
            else
                m_prompt->Notify(text.toStdString());
        };
    }
    // A snapshot is taken even when no run is going, so the curve shows whatever the runner last
    // held.
    m_runner->Snapshot(m_snapshot);
    m_curve->Show(m_snapshot);
    m_curve->show();
    m_curve->raise();
}

void CVeltrinoDlg::SetTrainingMethod(TrainingMethod method) { m_session->SetTrainingMethod(method); }

// Nothing happens with no open project or no model. The view's current gesture is reset before the
// knowledge is erased, and the scenario texts are refreshed afterwards.
void CVeltrinoDlg::EraseKnowledge() {
    if (!m_project.m_bOpen || !m_project.Model()) return;
    m_view->Gesture().Reset();
    m_session->EraseKnowledge();
    RefreshScenarioTexts();
}

// ---------------------------------------------------------------- simulation

void CVeltrinoDlg::StartSimulation() {
    // Nothing starts when no project is open. The flag is set before the timer starts, so the band
    // shows Simulation Mode from the first redraw.
    if (!m_project.m_bOpen) return;
    m_view->m_bSimulationRunning = true;
    m_simulationTimer.start();
    RefreshPanels();
    Redraw();  // the band above the view says the simulation runs
}

void CVeltrinoDlg::StopSimulation() {
    m_view->m_bSimulationRunning = false;
    m_simulationTimer.stop();
    RefreshPanels();
    Redraw();
}

// The simulation timer and the Step button share this call; the session does the stepping.
void CVeltrinoDlg::StepSimulation() { m_session->SimulationStep(); }

void CVeltrinoDlg::ResetSimulation() { m_session->SimulationReset(); }

// ------------------------------------------------------------------ projects

void CVeltrinoDlg::AttachProject() {
    // The view is attached to the project first; the list then moves to the Scenarios tab and the
    // panels and title are refreshed.
    m_view->Attach(&m_project, m_runner, m_prompt);
    m_view->Align();
    SelectListTab(2);
    RefreshPanels();
    ShowTitle();
}

// get_if gives a pointer to the held pointer, or null when the variant holds another type. A
// target whose object does not match does nothing, except for the bars, which need no object. The
// view's gesture is reset first so the dialog does not interrupt a drag.
void CVeltrinoDlg::OpenProperties(int type, ViewObject object) {
    m_view->Gesture().Reset();
    CVariable* const* input = std::get_if<CVariable*>(&object);
    COutput* const* output = std::get_if<COutput*>(&object);
    CReceptor* const* receptor = std::get_if<CReceptor*>(&object);
    CConnection* const* connection = std::get_if<CConnection*>(&object);
    switch (type) {
    case kTargetInputsBar: EditInput(nullptr); break;
    case kTargetInput:
        if (input) EditInput(*input);
        break;
    case kTargetOutput:
        if (output) ChooseOutputAction(*output);
        break;
    case kTargetOutputsBar:
        if (m_project.m_bOpen) EditOutput(nullptr);
        break;
    case kTargetSensor: {
        // The sensor and connection dialogs change the network, so they do not open when the
        // session refuses edits during a run.
        if (!receptor || m_session->RefusedDuringRun()) break;
        CdlgReceptorSensor dialog(**receptor, *m_session, this);
        dialog.exec();
        RefreshPanels();
        Redraw();
        break;
    }
    // These three show fixed property dialogs, and nothing is applied afterwards.
    case kTargetProcessor: CdlgReceptorPlain("Processor Receptor Properties", this).exec(); break;
    case kTargetBias: CdlgReceptorPlain("Bias Receptor Properties", this).exec(); break;
    case kTargetAction: CdlgReceptorPlain("Action Receptor Properties", this).exec(); break;
    case kTargetConnection: {
        if (!connection || m_session->RefusedDuringRun()) break;
        CConnection* c = *connection;
        CdlgConnection dialog(*c, this);
        // The weight goes through the session rather than onto the connection directly, and only
        // when the dialog is accepted; the view is redrawn either way.
        if (dialog.exec() == QDialog::Accepted) m_session->SetWeight(c, dialog.m_dWeight);
        Redraw();
        break;
    }
    default: break;
    }
}

}  // namespace ks
