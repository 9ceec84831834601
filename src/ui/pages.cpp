/*
 * Builds the side pages of the main window (Build, Train, Simulate) and the lower-left panel of
 * counts and the knowledge bar. A few local helpers are shared: Button adds a captioned button,
 * Command gives a button and a menu entry one QAction whose enabled state the button mirrors,
 * NameAfter ties a caption to its field, and a wheel filter keeps unfocused fields from changing.
 * Each page turns clicks into CSession calls or into signals for the window. Its Update method
 * re-derives every enabled state from whether the project is open and whether training runs,
 * blocking signals while it shows stored values so that showing them never writes them back.
 */
#include "ui/pages.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "session/session.h"
#include "training/training_runner.h"
#include "ui/pictures.h"
#include "ui/spin_arrows.h"
#include "ui/why_panel.h"

namespace ks {

// A field named by the label before it: the label points at it (Alt+letter,
// screen readers) and the field's accessible name is the caption without its
// colon and line breaks.
void NameAfter(QLabel* label, QWidget* field) {
    // The buddy makes the label's Alt+letter mnemonic move the focus to the field.
    label->setBuddy(field);
    QString name = label->text();
    // The hyphenated break goes before the plain one, or "Know-\nledge\nLevel:" would become
    // "Know- ledge Level:" instead of "Knowledge Level:", which the next line then cuts to
    // "Knowledge Level".
    name.remove('&').replace("-\n", "").replace('\n', ' ');
    if (name.endsWith(':')) name.chop(1);
    field->setAccessibleName(name.trimmed());
}

namespace {

// The button is created without a parent and the layout adopts it. The caller keeps the returned
// pointer for connections and enabling. An icon is set only when a name is given.
QPushButton* Button(QLayout* layout, const char* caption, const char* tip, const char* icon = nullptr) {
    auto* b = new QPushButton(caption);
    b->setToolTip(tip);
    if (icon) b->setIcon(pictures::ButtonIcon(icon));
    b->setCursor(Qt::PointingHandCursor);
    layout->addWidget(b);
    return b;
}

// A command the page's button and the window's menu share: one action (with
// the menu's text), whose enabled state the button follows.
QAction* Command(QWidget* owner, QPushButton* button, const char* menuText) {
    // The action belongs to `owner`, so it lives as long as the page. It carries the menu's text,
    // which may differ from the button's caption.
    auto* a = new QAction(menuText, owner);
    // Slots are connected to the action's triggered signal, never to the button's clicked, so the
    // button and the menu entry run the same code.
    QObject::connect(button, &QPushButton::clicked, a, &QAction::trigger);
    // QAction emits changed on setEnabled among other changes. The button copies the action's
    // state each time, so code only ever enables or disables the action.
    QObject::connect(a, &QAction::changed, button, [a, button] { button->setEnabled(a->isEnabled()); });
    return a;
}

// The mouse wheel over a field the user is not editing scrolls the page: it
// must never change a training setting on its way down the column.
class WheelScrollsThePage : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event for the field. Returning false lets the field handle it as
    // usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QWidget*>(watched);
        // Only wheel events over a field without focus are diverted. Once a click or Tab has
        // focused the field, the wheel changes its value as Qt normally does.
        if (event->type() != QEvent::Wheel || !field || field->hasFocus()) return false;
        // Straight to the scrolling page: a wheel event passed on by hand does not climb the parents.
        for (QWidget* up = field->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                // Only the nearest scroll-area ancestor gets the event, at its viewport. With no
                // scroll area above, the loop finds nothing, but the event is still swallowed, so
                // the field keeps its value.
                QCoreApplication::sendEvent(area->viewport(), event);
                break;
            }
        return true;
    }
};

// Every spin box and list box of `page`: the wheel changes it only once it
// has the focus (a click or Tab gives it), and never takes the focus.
void WheelOnlyWhenFocused(QWidget* page) {
    // One filter serves every field. Its parent is the page, so it is destroyed with the page.
    auto* filter = new WheelScrollsThePage(page);
    // findChildren sees only the widgets that exist now, so this must run after the page has built
    // all its fields. A spin box added later would still take the wheel.
    const auto fields = page->findChildren<QWidget*>();
    for (QWidget* w : fields)
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) {
            // StrongFocus lets a click or Tab give the focus, but not the wheel, so scrolling past
            // a field never focuses it and never unlocks its wheel.
            w->setFocusPolicy(Qt::StrongFocus);
            w->installEventFilter(filter);
        }
}

// A section heading: the caption, then a sunken horizontal rule across the rest of the row.
void Group(QVBoxLayout* layout, const char* caption) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The stretch factor 1 gives the rule all the row's spare width, so the caption keeps its
    // natural size.
    row->addWidget(line, 1);
    layout->addLayout(row);
}


}  // namespace

// ------------------------------------------------------------------ Build page

cdlgToolsPage::cdlgToolsPage(CSession& session) : m_session(session) {
    // One column, top to bottom in the order added: groups, their buttons, the runtime button, the
    // check box, then a stretch that keeps them at the top.
    auto* layout = new QVBoxLayout(this);
    Group(layout, "Input");
    newInput = Button(layout, "New Input", "Add an input: a value the network reads");
    deleteInput = Button(layout, "Delete Input", "Delete the inputs selected in the inputs bar");
    Group(layout, "Output");
    newOutput = Button(layout, "New Output", "Add an output: a decision the network can make");
    deleteOutput = Button(layout, "Delete Output", "Delete the outputs selected in the outputs bar");
    Group(layout, "Structure");
    addProcessor = Button(layout, "Add Processor", "Add a hidden processor (the weights start afresh)");
    lessProcessors = Button(layout, "Less Processors", "Remove a hidden processor");
    processorBias = Button(layout, "Processor Bias", "Give every processor a bias receptor");
    actionBias = Button(layout, "Action Bias", "Give every action receptor a bias receptor");
    removeBias = Button(layout, "Remove Bias", "Remove every bias receptor");
    alignAll = Button(layout, "Align All", "Lay the network out again in tidy columns");
    layout->addSpacing(8);
    createRuntime = Button(layout, "Create Runtime", "Export the trained network for your own application");
    modelView = new QCheckBox("Model View");
    modelView->setToolTip("Show the network as a layered model");
    layout->addWidget(modelView);
    layout->addStretch(1);
    // The actions are made after their buttons because Command connects to the buttons it is
    // given.
    commands.newInput = Command(this, newInput, "Add Input...");
    commands.deleteInputs = Command(this, deleteInput, "Delete Selected Inputs");
    commands.newOutput = Command(this, newOutput, "Add Output...");
    commands.deleteOutputs = Command(this, deleteOutput, "Delete Selected Outputs");
    commands.addProcessor = Command(this, addProcessor, "Add Processor");
    commands.lessProcessors = Command(this, lessProcessors, "Less Processors");
    commands.processorBias = Command(this, processorBias, "Add Bias to Processors");
    commands.actionBias = Command(this, actionBias, "Add Bias to Action Receptors");
    commands.removeBias = Command(this, removeBias, "Remove All Bias");
    // Disabling each action emits changed, which also disables its button. The page stays inert
    // until UpdateBuildPage sees an open project.
    for (QAction* a : commands.All()) a->setEnabled(false);

    // Input commands are passed on as signals for the window to handle. Processor and bias
    // commands go straight to the session.
    connect(commands.newInput, &QAction::triggered, this, &cdlgToolsPage::newInputRequested);
    connect(commands.deleteInputs, &QAction::triggered, this, &cdlgToolsPage::deleteInputsRequested);
    // New Output checks for an open project here. New Input leaves that check to whoever handles
    // its signal.
    connect(commands.newOutput, &QAction::triggered, this, [this] {
        if (m_session.Project().m_bOpen) emit newOutputRequested();
    });
    connect(commands.deleteOutputs, &QAction::triggered, this, &cdlgToolsPage::deleteOutputsRequested);
    connect(commands.addProcessor, &QAction::triggered, this, [this] { m_session.AddProcessor(); });
    connect(commands.lessProcessors, &QAction::triggered, this, [this] { m_session.RemoveProcessor(); });
    connect(commands.processorBias, &QAction::triggered, this, [this] { m_session.AddBiasToKind(kProcessor); });
    connect(commands.actionBias, &QAction::triggered, this, [this] { m_session.AddBiasToKind(kAction); });
    connect(commands.removeBias, &QAction::triggered, this, [this] { m_session.RemoveBiases(); });
    // Align All and Create Runtime have no shared action, so UpdateBuildPage enables them
    // directly.
    connect(alignAll, &QPushButton::clicked, this, [this] {
        if (m_session.Project().m_bOpen) emit alignRequested();
    });
    connect(createRuntime, &QPushButton::clicked, this, &cdlgToolsPage::exportRequested);
    // Any change of the box (a click, the keyboard, an accessibility tool) changes the project.
    connect(modelView, &QCheckBox::toggled, this, [this](bool on) {
        // The comparison skips the session call when the box only repeats the project's state.
        // Together with the blocker in UpdateBuildPage, this means only a real change reaches
        // SetModelView.
        if (on != m_session.Project().m_bModelView) m_session.SetModelView(on);
    });
}

// Called whenever the project or the training state may have changed. It recomputes everything
// from the session and keeps no state of its own.
void cdlgToolsPage::UpdateBuildPage() {
    CProject& p = m_session.Project();
    // What a run forbids is off on the page and in the menus alike.
    const bool enabled = p.m_bOpen && !m_session.Training();
    for (QAction* a : commands.All()) a->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{alignAll, createRuntime, modelView}) w->setEnabled(enabled);
    // Without the blocker, setChecked would emit toggled and run the handler that writes to the
    // project.
    const QSignalBlocker quiet(modelView);
    modelView->setChecked(p.m_bModelView);
}

// ------------------------------------------------------------------ Train page

CdlgToolsPageTrain::CdlgToolsPageTrain(CSession& session) : m_session(session) {
    // The page scrolls when the column is shorter than its controls, rather
    // than squeezing them until their captions are unreadable.
    auto* pageLayout = new QVBoxLayout(this);
    // No margins, so the scroll area fills the whole page. The content's margins come from `outer`
    // below.
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // A resizable widget makes the content follow the viewport's size instead of keeping its own.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // as wide as the column, never wider
    scroll->setWidget(content);
    pageLayout->addWidget(scroll);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(4, 4, 4, 4);
    // Order matters: both boxes must exist before ConnectControls connects their widgets, and
    // WheelOnlyWhenFocused comes last because it only finds widgets that already exist.
    BuildTrainingBox(outer);
    BuildTestingBox(outer);
    outer->addStretch(1);
    ConnectControls();
    WheelOnlyWhenFocused(this);
}

// The run's commands, the method and the winner rule's values.
void CdlgToolsPageTrain::BuildTrainingBox(QVBoxLayout* outer) {
    auto* box = new QGroupBox("Training");
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    startStop = Button(layout, "Start / Stop Learning", "Start training, or stop it and keep what was learned", "start");
    erase = Button(layout, "Erase Knowledge", "Give every connection a new random weight", "erase");
    // Erase is the only button in this box with a shared action. Its triggered signal, not the
    // click, emits eraseRequested.
    eraseCommand = Command(this, erase, "Erase Knowledge");
    createScenarios = Button(layout, "Create Scenarios", "Create All End Point Scenarios", "create");
    addScenario = Button(layout, "Add Scenario", "Store the inputs as they are now as a new scenario", "add");
    editScenario = Button(layout, "Edit Scenario", "Edit the selected scenarios", "edit");
    deleteSelected = Button(layout, "Delete Selected", "Delete the selected scenarios", "delete");
    deleteAll = Button(layout, "Delete All", "Delete every scenario", "delete");
    auto* params = new QGroupBox("Training Parameters");
    layout->addWidget(params);
    auto* grid = new QVBoxLayout(params);
    grid->setContentsMargins(4, 4, 4, 4);
    // The method on a row of its own: beside its label the column would cut its name.
    auto* methodLabel = new QLabel("Method:");
    grid->addWidget(methodLabel);
    method = new QComboBox;
    NameAfter(methodLabel, method);
    method->addItem("Winner Learning");
    method->addItem("Resilient Backprop");
    // The combo box asks for room for about ten characters plus the icon rather than its longest
    // item, so it fits the narrow column.
    method->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    method->setMinimumContentsLength(10);
    method->setToolTip("Winner Learning: the classic rule with the four parameters below; Resilient Backprop: "
                       "adapts its own steps, usually far faster");
    grid->addWidget(method);
    // The index i identifies a row everywhere: labels, tips, values[i], up[i] and down[i], the
    // TrainingValue cast passed to Spin, and ShowTrainingValues' slots (0 learn rate, 1 momentum,
    // 2 batch, 3 reset limit). These orders must stay in step.
    const char* labels[4] = {"Learn Rate:", "Momentum:", "Batch Size:", "Reset Limit:"};
    const char* tips[4] = {"How far each step of the winner rule moves the weights",
                           "How much of the previous change each step keeps (with Use Momentum)",
                           "Scenarios added to the working set at a time",
                           "Cycles without progress before a stuck network is shaken"};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        auto* label = new QLabel(labels[i]);
        row->addWidget(label, 1);
        values[i] = new QLineEdit;
        NameAfter(label, values[i]);
        // The text cannot be typed. It changes only through the arrows, which go through the
        // session and then show the stored value again.
        values[i]->setReadOnly(true);
        values[i]->setFixedWidth(40);
        values[i]->setToolTip(tips[i]);
        row->addWidget(values[i]);
        // The accessible name comes from NameAfter, called just above, so the arrows get the row's
        // field name only because that call comes first.
        AddSpinArrows(row, up[i], down[i], this, [this, i](int change) { Spin(static_cast<TrainingValue>(i), change < 0 ? SpinArrow::Up : SpinArrow::Down); }, values[i]->accessibleName());
        grid->addLayout(row);
    }
    // These boxes' toggled signals are connected in ConnectControls, which runs after both boxes
    // are built.
    useMomentum = new QCheckBox("Use Momentum");
    errorCorrection = new QCheckBox("Error Correction");
    useMomentum->setToolTip("Apply each change with momentum");
    errorCorrection->setToolTip("Do not strengthen a path that already favours a stronger rival");
    grid->addWidget(useMomentum);
    grid->addWidget(errorCorrection);

}

// The held-out part, the stop on a plateau, the threads and the last run's figures.
void CdlgToolsPageTrain::BuildTestingBox(QVBoxLayout* outer) {
    // How well the network decides cases it has not learned from.
    auto* testing = new QGroupBox("How Good Is It");
    outer->addWidget(testing);
    auto* tests = new QVBoxLayout(testing);
    tests->setContentsMargins(4, 4, 4, 4);
    // Each call adds one row: the caption takes the spare width and a 66-pixel spin box follows.
    // The lambda captures `tests` by reference, so it is used only while this method runs.
    auto spinRow = [&](const char* label, int lo, int hi, int step, const char* tip) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        auto* caption = new QLabel(label);
        row->addWidget(caption, 1);
        auto* box = new QSpinBox;
        NameAfter(caption, box);
        box->setRange(lo, hi);
        box->setSingleStep(step);
        box->setToolTip(tip);
        box->setFixedWidth(66);
        row->addWidget(box);
        tests->addLayout(row);
        return box;
    };
    // 0 to 90 in steps of 5. At the minimum 0 the box shows the special text "none" instead of a
    // number.
    holdOut = spinRow("Hold Out %:", 0, 90, 5,
                      "Keep this share of each output's scenarios out of training, to test the network on (0: none)");
    holdOut->setSpecialValueText("none");
    // The seed starts at 1 and has no special text, so every value picks a set of held-out
    // scenarios.
    holdOutSeed = spinRow("Seed:", 1, 999999, 1, "Which scenarios are held out: the same seed holds out the same ones");
    patience = spinRow("Patience:", 0, 1000000, 50,
                       "Stop after this many cycles without a better held-out (or learned) figure (0: never)");
    patience->setSpecialValueText("off");
    // 0 shows as "all", matching the tooltip's "one per core".
    threads = spinRow("Threads:", 0, 64, 1,
                      "Threads for resilient back-propagation on big data (0: one per core); any number learns the same");
    threads->setSpecialValueText("all");
    maxCycles = spinRow("Max Cycles:", 0, 100000000, 100, "A run stops after this many cycles and keeps its best state (0: no limit)");
    maxCycles->setSpecialValueText("none");
    maxSeconds = spinRow("Max Seconds:", 0, 10000000, 10, "A run stops after this many seconds and keeps its best state (0: no limit)");
    maxSeconds->setSpecialValueText("none");
    // Two settings that shape how well the network decides new cases.
    weightDecay = new QDoubleSpinBox;
    weightDecay->setRange(0.0, 1000.0);
    weightDecay->setDecimals(3);
    weightDecay->setSingleStep(0.1);
    // The special text replaces the minimum, 0.000, so no decay reads "none".
    weightDecay->setSpecialValueText("none");
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        auto* caption = new QLabel("Weight Decay:");
        row->addWidget(caption, 1);
        NameAfter(caption, weightDecay);
        weightDecay->setToolTip("Resilient Backprop: pull the weights towards 0 by this much, so the network decides "
                                "new cases better (for imported data of 50 cases or more the import recommends 1 "
                                "to 6, by its inputs and decisions; 0: none)");
        weightDecay->setFixedWidth(66);
        row->addWidget(weightDecay);
        tests->addLayout(row);
    }
    classWeights = new QCheckBox("Balanced Class Weights");
    classWeights->setToolTip("Each output's scenarios count as much in all as another's, so a rare decision is "
                             "learned too (judge it by the balanced accuracy)");
    tests->addWidget(classWeights);
    trainingFigure = new QLabel;
    heldOutFigure = new QLabel;
    stopFigure = new QLabel;
    // Word wrap lets a long stop sentence break inside the narrow column instead of widening it.
    for (QLabel* l : {trainingFigure, heldOutFigure, stopFigure}) {
        l->setWordWrap(true);
        tests->addWidget(l);
    }
    trainingFigure->setToolTip("Training scenarios the network decides right");
    heldOutFigure->setToolTip("Held-out scenarios, never trained on, the network decides right");
    stopFigure->setToolTip("Why the last run ended; the best state it saw is kept");
    curve = Button(tests, "Learning Curve...", "Show how the figures changed while training ran");
    // The stored values are set before the connections below exist, so filling the boxes does not
    // call store and write them straight back.
    const TrainingWatch watch = m_session.Watch();
    holdOut->setValue(watch.holdoutPercent);
    holdOutSeed->setValue(watch.seed);
    patience->setValue(watch.patience);
    threads->setValue(watch.threads);
    maxCycles->setValue(watch.maxCycles);
    maxSeconds->setValue(watch.maxSeconds);
    weightDecay->setValue(watch.weightDecay);
    classWeights->setChecked(watch.classWeights == ClassWeights::Balanced);
    // Each change rebuilds the whole watch from all eight controls and hands it to the session in
    // one call, so no setting is ever written on its own.
    auto store = [this] {
        m_session.SetWatch({holdOut->value(), holdOutSeed->value(), patience->value(), threads->value(),
                            maxCycles->value(), maxSeconds->value(), weightDecay->value(),
                            classWeights->isChecked() ? ClassWeights::Balanced : ClassWeights::None});
    };
    // valueChanged fires for each arrow step and each typed digit, so the session sees every
    // intermediate value.
    for (QSpinBox* box : {holdOut, holdOutSeed, patience, threads, maxCycles, maxSeconds})
        connect(box, &QSpinBox::valueChanged, this, store);
    connect(weightDecay, &QDoubleSpinBox::valueChanged, this, store);
    connect(classWeights, &QCheckBox::toggled, this, store);
    connect(curve, &QPushButton::clicked, this, &CdlgToolsPageTrain::curveRequested);
}

void CdlgToolsPageTrain::ConnectControls() {
    // activated fires only for a choice made by the user. UpdateTrainPage's setCurrentIndex emits
    // no activated, so showing the method never sets it.
    connect(method, &QComboBox::activated, this, [this](int index) {
        // The index follows the item order above: 0 is Winner Learning and 1 is Resilient
        // Backprop.
        m_session.SetTrainingMethod(index == 1 ? TrainingMethod::Rprop : TrainingMethod::Winner);
    });
    connect(startStop, &QPushButton::clicked, this, &CdlgToolsPageTrain::startStopRequested);
    connect(eraseCommand, &QAction::triggered, this, &CdlgToolsPageTrain::eraseRequested);
    // The shown values read the project, so they are read again after it gains scenarios.
    connect(createScenarios, &QPushButton::clicked, this, [this] {
        m_session.CreateEndpointScenarios();
        ShowTrainingValues();
    });
    connect(addScenario, &QPushButton::clicked, this, &CdlgToolsPageTrain::addScenarioRequested);
    connect(editScenario, &QPushButton::clicked, this, &CdlgToolsPageTrain::editScenarioRequested);
    connect(deleteSelected, &QPushButton::clicked, this, [this] { m_session.DeleteSelectedScenarios(); });
    connect(deleteAll, &QPushButton::clicked, this, [this] { m_session.DeleteAllScenarios(); });
    // UpdateTrainPage runs after the session change so the momentum row's enabled state follows
    // the new setting.
    connect(useMomentum, &QCheckBox::toggled, this, [this](bool on) {
        m_session.SetUseMomentum(on);
        UpdateTrainPage();
    });
    connect(errorCorrection, &QCheckBox::toggled, this, [this](bool on) {
        m_session.SetErrorCorrection(on);
        UpdateTrainPage();
    });
}

// The session changes the value, then the page reads it back rather than computing the new figure
// itself.
void CdlgToolsPageTrain::Spin(TrainingValue which, SpinArrow arrow) {
    m_session.SpinTrainingValue(which, arrow);
    ShowTrainingValues();
}

void CdlgToolsPageTrain::ShowTrainingValues() {
    CProject& p = m_session.Project();
    // The training thread lowers the learn rate when it rescues a run: read under the lock.
    double learnRate = 0.0, momentum = 0.0;
    int batch = 0, reset = 0;
    // Only the reads happen inside the lambda. Formatting and setText happen after it returns, so
    // the lock is held as briefly as possible.
    m_session.Locked([&] {
        // A closed project gives no model, so the rates read 0. Batch size and reset limit also
        // need IsReady, because they dereference the scenarios and the model.
        const CReceptorMgr* m = p.m_bOpen ? p.Model() : nullptr;
        const bool ready = p.IsReady();
        // The rate passes through float first, so the page shows the float-rounded value. For
        // example, 0.1 becomes 0.100000001 and then "0.100".
        learnRate = m ? static_cast<double>(static_cast<float>(m->m_dLearnRate)) : 0.0;
        momentum = m ? m->m_dMomentum : 0.0;
        batch = ready ? p.Scenarios()->m_iBatchSize : 0;
        reset = ready ? p.Model()->m_iResetLimit : 0;
    });
    values[0]->setText(QString::asprintf("%0.3f", learnRate));
    values[1]->setText(QString::asprintf("%0.3f", momentum));
    values[2]->setText(QString::asprintf("%d", batch));
    values[3]->setText(QString::asprintf("%d", reset));
}

void CdlgToolsPageTrain::UpdateTrainPage() {
    ShowTrainingValues();
    CProject& p = m_session.Project();
    const bool open = p.m_bOpen, ready = p.IsReady();
    // These first, broad settings are narrowed further below by momentum, selection, training and
    // method. The later lines win, so they must stay after these.
    for (int i = 0; i < 4; ++i) values[i]->setEnabled(open);
    // The Learn Rate arrows are always enabled (unless the method has no learn rate, below).
    up[0]->setEnabled(true);
    down[0]->setEnabled(true);
    for (int i = 1; i < 4; ++i) {
        up[i]->setEnabled(open);
        down[i]->setEnabled(open);
    }
    // Erase follows only whether a project is open. The training check is not made here.
    eraseCommand->setEnabled(open);
    for (QWidget* w : std::initializer_list<QWidget*>{useMomentum, errorCorrection, startStop, createScenarios,
                                                      addScenario, editScenario, deleteSelected, deleteAll})
        w->setEnabled(open);
    // Momentum counts as on only when the project is ready and its model has it switched on.
    const bool momentum = ready && p.Model()->m_bUseMomentum;
    {
        // Showing the project's state is no change of it.
        const QSignalBlocker quiet1(useMomentum), quiet2(errorCorrection);
        errorCorrection->setChecked(ready && p.Model()->m_bErrorCorrection);
        useMomentum->setChecked(momentum);
    }
    // The momentum row follows the check box. The Resilient Backprop branch below can still turn
    // it off.
    values[1]->setEnabled(momentum);
    up[1]->setEnabled(momentum);
    down[1]->setEnabled(momentum);
    // Edit and Delete Selected need at least one selected scenario, which overrides the enabling
    // for an open project above.
    const bool selection = ready && !p.Scenarios()->m_selection.empty();
    editScenario->setEnabled(selection);
    deleteSelected->setEnabled(selection);
    // Start/Stop needs at least one scenario to train on, as does Delete All.
    const bool scenarios = ready && p.Scenarios()->Count() > 0;
    deleteAll->setEnabled(scenarios);
    startStop->setEnabled(scenarios);
    // During a run, these five buttons are off whatever the lines above decided.
    if (m_session.Training())
        for (QWidget* w : std::initializer_list<QWidget*>{createScenarios, editScenario, deleteSelected, deleteAll, addScenario})
            w->setEnabled(false);
    // Resilient back-propagation has no learn rate, momentum, batch or reset limit.
    const bool rprop = p.m_trainingMethod == TrainingMethod::Rprop;
    // Setting the index emits no activated, so the method handler does not fire.
    method->setCurrentIndex(rprop ? 1 : 0);
    method->setEnabled(!m_session.Training());
    // This also turns off the Learn Rate arrows that the earlier lines always enable.
    if (rprop) {
        for (int i = 0; i < 4; ++i) {
            values[i]->setEnabled(false);
            up[i]->setEnabled(false);
            down[i]->setEnabled(false);
        }
        useMomentum->setEnabled(false);
    }
    // Hold-out, seed, patience, threads and the limits cannot change during a run.
    for (QSpinBox* box : {holdOut, holdOutSeed, patience, threads, maxCycles, maxSeconds}) box->setEnabled(!m_session.Training());
    // The import's recommendation may have set these: shown as stored.
    const TrainingWatch watch = m_session.Watch();
    {
        // Blocking keeps store from firing and writing the whole watch back while the page only
        // shows it.
        const QSignalBlocker quiet(weightDecay), quietToo(classWeights);
        weightDecay->setValue(watch.weightDecay);
        classWeights->setChecked(watch.classWeights == ClassWeights::Balanced);
    }
    weightDecay->setEnabled(rprop && !m_session.Training());  // the winner rule has no weight decay
    classWeights->setEnabled(!m_session.Training());
    // With no running snapshot, the figures come from the last run, or show dashes if there was
    // none.
    ShowFigures(nullptr);
}

// Three cases, in order: a running snapshot that is watched shows its latest figures, otherwise a
// valid last run shows its best figures and why it stopped, otherwise dashes.
void CdlgToolsPageTrain::ShowFigures(const TrainingSnapshot* running) {
    // For example, 45 right of 60 gives "75.0% (45 of 60)". When `of` is 0 it gives "-" and never
    // divides.
    auto share = [](std::int32_t right, std::int32_t of) {
        return of > 0 ? QString::asprintf("%.1f%% (%d of %d)", 100.0 * right / of, right, of) : QString("-");
    };
    bool heldOut = false;
    RunFigures f;
    QString stop;
    if (running && running->watched) {
        f = running->latest;
        heldOut = running->hasHeldOut;
        stop = "Training...";
    } else if (const RunSummary& last = m_session.LastRun(); last.valid) {
        f = last.best;
        heldOut = last.hasHeldOut;
        // The figures shown are the best state, but the cycle passed is the latest one, so the
        // sentence can name a later cycle than the figures come from.
        stop = "Stopped: " + QString::fromStdString(StopSentence(last.reason, last.best, last.latest.cycle, "by you"));
    } else {
        trainingFigure->setText("Training: -");
        heldOutFigure->setText("Held out: -");
        stopFigure->clear();
        return;
    }
    trainingFigure->setText("Training: " + share(f.learned, f.trainingCases));
    heldOutFigure->setText("Held out: " + (heldOut ? share(f.heldOutCorrect, f.heldOutCases) : QString("none")));
    stopFigure->setText(stop);
}

// --------------------------------------------------------------- Simulate page

CdlgToolsPageSimulate::CdlgToolsPageSimulate(CSession& session) : m_session(session) {
    // The group box holds the four buttons. The Why panel takes the rest of the height through its
    // stretch factor of 1.
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox("Simulation");
    outer->addWidget(box);
    auto* layout = new QVBoxLayout(box);
    start = Button(layout, "Start Sim", "Run the simulation: the inputs change by themselves", "start");
    stop = Button(layout, "Stop Sim", "Stop the simulation", "stop");
    step = Button(layout, "Step Sim", "One simulation tick", "step");
    reset = Button(layout, "Reset Sim", "Every input to its minimum, the tick count to 1", "reset");
    auto* whyBox = new QGroupBox("Why");
    auto* whyLayout = new QVBoxLayout(whyBox);
    // The panel is given the session and is redrawn by UpdateSimulatePage through Refresh.
    why = new CWhyPanel(session);
    whyLayout->addWidget(why);
    outer->addWidget(whyBox, 1);
    // Start, Stop and Step are shared with the menu through actions. Reset is a plain button,
    // enabled directly.
    startCommand = Command(this, start, "Start Simulation");
    stopCommand = Command(this, stop, "Stop Simulation");
    stepCommand = Command(this, step, "Single Step ");
    connect(startCommand, &QAction::triggered, this, &CdlgToolsPageSimulate::startRequested);
    connect(stopCommand, &QAction::triggered, this, &CdlgToolsPageSimulate::stopRequested);
    connect(stepCommand, &QAction::triggered, this, &CdlgToolsPageSimulate::stepRequested);
    connect(reset, &QPushButton::clicked, this, &CdlgToolsPageSimulate::resetRequested);
}

void CdlgToolsPageSimulate::UpdateSimulatePage() {
    CProject& p = m_session.Project();
    const bool enabled = p.m_bOpen && !m_session.Training();
    // Start, Stop and Step are enabled together. The page does not check whether a simulation is
    // already running.
    for (QAction* a : {startCommand, stopCommand, stepCommand}) a->setEnabled(enabled);
    reset->setEnabled(enabled);
    why->Refresh();
}

// ------------------------------------------------------------ lower-left panel

void CdlgPanelLowerLeft::Show(QLineEdit* field, const QString& text) {
    // Unchanged text returns at once, so the font and cursor stay as they are.
    if (field->text() == text) return;
    QFont f = font();
    // The usable width is the field minus its frame on both sides minus 4 pixels. With a frame
    // width of 2, a 44-pixel field leaves 36.
    const int room = field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
    while (QFontMetrics(f).horizontalAdvance(text) > room && f.pointSizeF() > 5) f.setPointSizeF(f.pointSizeF() - 0.5);
    // The shrinking starts from the panel's font, not the field's current one, so a shorter text
    // gets the full size back. It goes down in 0.5-point steps and stops at 5 points even if the
    // text still does not fit.
    field->setFont(f);
    field->setText(text);
    // Moving the cursor to 0 shows the start of a text that is still too long.
    field->setCursorPosition(0);
}

CdlgPanelLowerLeft::CdlgPanelLowerLeft() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* fields = new QVBoxLayout;
    // Each call adds one read-only, centred 44-pixel field beside its caption, starting at "0".
    // Show measures against this width.
    auto field = [&](const char* label) {
        auto* row = new QHBoxLayout;
        auto* caption = new QLabel(label);
        row->addWidget(caption, 1);
        auto* edit = new QLineEdit("0");
        NameAfter(caption, edit);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(44);
        row->addWidget(edit);
        fields->addLayout(row);
        return edit;
    };
    inputs = field("Inputs:");
    outputs = field("Outputs:");
    scenarios = field("Scenarios:");
    learned = field("Learned:");
    time = field("Time:");
    inputs->setToolTip("Inputs of the project");
    outputs->setToolTip("Outputs of the project");
    scenarios->setToolTip("Example cases of the project");
    learned->setToolTip("Scenarios the network decides right as it is now");
    time->setToolTip("Time of the last training run (minutes:seconds)");
    // Time starts as "00:00" in its minutes:seconds form, while the counts start at "0".
    time->setText("00:00");
    logo = new QPushButton;
    logo->setIcon(pictures::AppIcon());
    logo->setIconSize(QSize(40, 40));
    logo->setFlat(true);
    logo->setToolTip("Help");
    logo->setAccessibleName("Kestrine help");
    fields->addWidget(logo, 0, Qt::AlignLeft);
    // The help code maps this topic to the about page when it shows the installed manual.
    connect(logo, &QPushButton::clicked, this, [this] { emit helpRequested("halveklogo"); });
    layout->addLayout(fields, 1);
    auto* bar = new QVBoxLayout;
    // The broken, hyphenated caption and its smaller font keep the bar's column narrow.
    auto* caption = new QLabel("Know-\nledge\nLevel:");
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    caption->setFont(small);
    bar->addWidget(caption);
    knowledge = new QProgressBar;
    knowledge->setAccessibleName("Knowledge Level");
    knowledge->setAccessibleDescription("Scenarios learned of all scenarios");
    knowledge->setOrientation(Qt::Vertical);
    knowledge->setTextVisible(false);
    // The range 0 to 1 with a value of 0 makes the bar start empty.
    knowledge->setRange(0, 1);
    knowledge->setValue(0);
    bar->addWidget(knowledge, 1, Qt::AlignHCenter);
    layout->addLayout(bar);
}

}  // namespace ks
