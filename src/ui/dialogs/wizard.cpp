/*
 * Drives the New Project wizard as a stack of pages in one dialog. BuildPages makes each page
 * once, MakePage registers it by number in m_pages, and ShowPage switches to it, sets its title
 * from kTitles and enables the buttons for it. Next and Previous move by m_iPage and the approach
 * chosen on the name page: guided goes through inputs, outputs and training data, imported through
 * the file import, and blank ends with Finish. All changes go through the host's session on
 * m_project. MayReplaceProject closes any open project before a new one is made, and reject
 * restores the name when nothing was created or closed.
 */
#include "ui/dialogs/wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/project.h"
#include "model/prompt.h"
#include "model/text.h"
#include "ui/dialogs/new_elements.h"
#include "ui/dialogs/output_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "session/session.h"
#include "training/recommendation.h"
#include "ui/pictures.h"
#include "ui/project_lists.h"
#include "ui/ui_messages.h"

namespace ks {

namespace {

// Runs `act` when Delete is pressed in a widget (the key reaches the list, not the dialog).
class DeleteKeyFilter : public QObject {
public:
    // The filter is given the watched widget as parent, so it lives exactly as long as that
    // widget.
    DeleteKeyFilter(QObject* parent, std::function<void()> act) : QObject(parent), m_act(std::move(act)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Only Delete is taken, and returning true stops the widget seeing it; every other event
        // goes on.
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Delete) return false;
        m_act();
        return true;
    }

private:
    std::function<void()> m_act;
};

void OnDeleteKey(QWidget& w, std::function<void()> act) { w.installEventFilter(new DeleteKeyFilter(&w, std::move(act))); }

// ShowPage reads titles with at(), so each page it shows needs an entry here or the lookup throws.
const std::map<int, const char*> kTitles = {
    {CdlgWizProject::kWelcome, "New Project Wizard - Welcome"},
    {CdlgWizProject::kName, "New Project Wizard - Set Name and Password (step 1 of 4)"},
    {CdlgWizProject::kInputs, "New Project Wizard - Add Inputs (step 2 of 4)"},
    {CdlgWizProject::kOutputs, "New Project Wizard - Add Outputs (step 3 of 4)"},
    {CdlgWizProject::kTrainData, "New Project Wizard - Add Training Data (step 4 of 4)"},
    {CdlgWizProject::kFinished, "New Project Wizard - Done!"},
    {CdlgWizProject::kImport, "New Project Wizard - Import Data"},
    {CdlgWizProject::kImported, "New Project Wizard - Imported Training Data (step 4 of 4)"},
};

QLabel* Paragraph(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return label;
}

// The area takes no focus, so Tab passes over long text to the buttons.
QScrollArea* Scrolling(QLabel* text) {
    auto* area = new QScrollArea;
    area->setWidget(text);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

// Lists start without selection; MakeEditable turns on extended selection for the ones that can be
// edited.
QTreeWidget* List() {
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

}  // namespace

// The project's name on entry is kept, because the name page writes into the project before
// anything is created, and reject puts it back.
CdlgWizProject::CdlgWizProject(IWizardHost& host)
    : QDialog(host.HostWidget()),
      m_window(host),
      m_project(host.Session().Project()),
      m_originalName(host.Session().Project().m_name) {
    resize(760, 500);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* side = new QLabel;
    side->setPixmap(QPixmap::fromImage(pictures::WizardSide(160, 420)));
    side->setFixedWidth(164);
    side->setAlignment(Qt::AlignTop);
    body->addWidget(side);
    m_stack = new QStackedWidget;
    body->addWidget(m_stack, 1);
    outer->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    help = new QPushButton("Get Help Online");
    previous = new QPushButton("< Previous");
    next = new QPushButton("Next >");
    finish = new QPushButton("Finish");
    cancel = new QPushButton("Cancel");
    buttons->addWidget(help);
    buttons->addStretch(1);
    for (QPushButton* b : {previous, next, finish, cancel}) buttons->addWidget(b);
    outer->addLayout(buttons);
    // Enter presses the default button (Next > or Finish) wherever the focus
    // is; only a click or Space on it presses Cancel.
    for (QPushButton* b : {help, previous, next, finish, cancel}) b->setAutoDefault(false);
    next->setDefault(true);
    connect(help, &QPushButton::clicked, this, [this] { m_window.OpenHelpPage("WizHelp"); });
    connect(previous, &QPushButton::clicked, this, [this] { Previous(); });
    connect(next, &QPushButton::clicked, this, [this] { Next(); });
    connect(finish, &QPushButton::clicked, this, [this] { Finish(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    BuildPages();
    ShowPage(kWelcome);
}

// Each page gets a vertical layout with a bold heading at 1.5 times the font and the step's
// picture. The Build functions cast w->layout() to QVBoxLayout on the strength of this.
QWidget* CdlgWizProject::MakePage(int page, const char* heading) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(heading);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    top->addWidget(title, 1);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(pictures::WizardStep(page)));
    top->addWidget(picture);
    layout->addLayout(top);
    // The page is stored under its number for ShowPage, and added to the stack that shows it.
    m_pages[page] = w;
    m_stack->addWidget(w);
    return w;
}

void CdlgWizProject::BuildPages() {
    BuildStartPages();
    BuildElementPages();
    BuildImportPages();
}

// Welcome, and the name with the way to begin.
void CdlgWizProject::BuildStartPages() {
    QWidget* w = MakePage(kWelcome, "New AI System Wizard");
    w->layout()->addWidget(Paragraph(
        "Deploying an AI system capable of making decisions on its own takes four steps. First, give the project a "
        "name and choose how to begin. Second, describe the inputs: the information each decision is based on. "
        "Third, describe the outputs: the decisions the system can make. Fourth, give it training data: example "
        "cases, each with its inputs and the right decision.\n\nAfter the wizard, the system learns from those cases "
        "on the Train tab; you try it on the Simulate tab and export it for your own application from the File menu."));
    static_cast<QVBoxLayout*>(w->layout())->addStretch(1);

    w = MakePage(kName, "Getting Started");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Name:"));
    nameBox = new QLineEdit;
    nameBox->setAccessibleName("Name");
    row->addWidget(nameBox, 1);
    static_cast<QVBoxLayout*>(w->layout())->addLayout(row);
    w->layout()->addWidget(Paragraph(
        "Please select the approach that is best for your project. Have the wizard guide you through the steps, or "
        "simply start on your own in the work area. You may also import your own data and have the system built from "
        "existing training data set."));
    approaches[kApproachGuided] = new QRadioButton("Let the Project Wizard guide me");
    approaches[kApproachBlank] = new QRadioButton("New blank project");
    approaches[kApproachImported] = new QRadioButton("New project based on imported training data");
    // Each radio button passes its own approach number to SetApproach.
    for (int a : {kApproachGuided, kApproachBlank, kApproachImported}) {
        w->layout()->addWidget(approaches[a]);
        connect(approaches[a], &QRadioButton::clicked, this, [this, a] { SetApproach(a); });
    }
    approaches[kApproachGuided]->setChecked(true);
    static_cast<QVBoxLayout*>(w->layout())->addStretch(1);
}

// The guided steps: inputs, outputs and training data.
void CdlgWizProject::BuildElementPages() {
    QWidget* w = MakePage(kInputs, "Create the Inputs (information to process)");
    w->layout()->addWidget(Paragraph("Add one input for each piece of information a decision depends on."));
    addInput = new QPushButton("Add Input");
    inputsList = List();
    inputsList->setAccessibleName("Inputs");
    inputsList->setStyleSheet("QTreeWidget { background: rgb(228, 228, 228); }");
    w->layout()->addWidget(addInput);
    w->layout()->addWidget(inputsList);
    connect(addInput, &QPushButton::clicked, this, [this] { OnAddInput(); });
    // The kind numbers 0, 1 and 2 choose inputs, outputs or scenarios in MakeEditable and
    // FillList.
    MakeEditable(*inputsList, 0);

    w = MakePage(kOutputs, "Create the Outputs (decisions to make)");
    w->layout()->addWidget(Paragraph("Add one output for each decision the system can make."));
    addOutput = new QPushButton("Add Output");
    outputsList = List();
    outputsList->setAccessibleName("Outputs");
    w->layout()->addWidget(addOutput);
    w->layout()->addWidget(outputsList);
    connect(addOutput, &QPushButton::clicked, this, [this] { OnAddOutput(); });
    MakeEditable(*outputsList, 1);

    w = MakePage(kTrainData, "Create Training Data");
    w->layout()->addWidget(Paragraph(
        "Give the system example cases to learn from. \"Create Endpoint Scenarios\" makes one case for every "
        "combination of the inputs' extreme values; \"Add Scenario\" adds one case from the inputs' current values."));
    auto* buttons = new QHBoxLayout;
    createEndpoints = new QPushButton("Create Endpoint Scenarios");
    addScenario = new QPushButton("Add Scenario");
    buttons->addWidget(createEndpoints);
    buttons->addWidget(addScenario);
    buttons->addStretch(1);
    static_cast<QVBoxLayout*>(w->layout())->addLayout(buttons);
    scenarioList = List();
    scenarioList->setAccessibleName("Scenarios");
    w->layout()->addWidget(scenarioList);
    MakeEditable(*scenarioList, 2);
    connect(createEndpoints, &QPushButton::clicked, this, [this] {
        // Without an open project and a model there is nothing to build endpoints from, so the
        // click does nothing.
        if (!m_project.m_bOpen || !m_project.Model()) return;
        m_window.Session().CreateEndpointScenarios();
        FillScenarioList(*scenarioList);
    });
    connect(addScenario, &QPushButton::clicked, this, [this] {
        // A scenario needs at least one action to point at as its output.
        if (!m_project.m_bOpen || !m_project.Model() || m_project.Model()->Actions().empty()) return;
        m_window.AddScenarioForOutput(nullptr);
        FillScenarioList(*scenarioList);
    });
}

// The end of the guided steps, and the import of a data file with what it read.
void CdlgWizProject::BuildImportPages() {
    QWidget* w = MakePage(kFinished, "Congratulations. You are Finished.");
    summary = Paragraph(QString());
    static_cast<QVBoxLayout*>(w->layout())->addWidget(Scrolling(summary), 1);

    w = MakePage(kImport, "Import Data. Build and Train from Data");
    w->layout()->addWidget(Paragraph(
        "Choose a delimited text file: the first row names the columns, every other row is one case, and the last "
        "column holds the decision. The inputs, outputs, network and scenarios are built from it."));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Import File:"));
    importFile = new QLineEdit;
    importFile->setReadOnly(true);
    importFile->setAccessibleName("Import File");
    importFile->setPlaceholderText("Choose a file with Browse...");
    // Read-only, and looks it: the file is chosen with Browse.
    QPalette shown = importFile->palette();
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    importFile->setPalette(shown);
    row->addWidget(importFile, 1);
    browse = new QPushButton("Browse...");
    row->addWidget(browse);
    static_cast<QVBoxLayout*>(w->layout())->addLayout(row);
    scenarioNames = new QCheckBox("First Column Contains Scenario Names");
    w->layout()->addWidget(scenarioNames);
    noHeader = new QCheckBox("The first row is data (no row of column names)");
    w->layout()->addWidget(noHeader);
    row = new QHBoxLayout;
    row->addWidget(new QLabel("Rows with a missing value:"));
    missingValues = new QComboBox;
    missingValues->addItem("Keep them (a missing number counts as 0)");
    missingValues->addItem("Leave them out");
    missingValues->addItem("Refuse the file");
    row->addWidget(missingValues, 1);
    static_cast<QVBoxLayout*>(w->layout())->addLayout(row);
    recommended = new QCheckBox("Build and train as recommended for data (bias receptors, Resilient Backprop)");
    recommended->setToolTip("Bias receptors, Resilient Backprop with Weight Decay, and balanced Class Weights when a "
                            "decision is rare: what decides new cases best in measurement. Clear it for the plain "
                            "network and the Train page as it is");
    recommended->setChecked(true);
    w->layout()->addWidget(recommended);
    // Import options go straight into m_import as they change; Browse later keeps them.
    connect(noHeader, &QCheckBox::toggled, this, [this](bool on) { m_import.m_bNoHeader = on; });
    // The combo index becomes a MissingValues value, so the three items must stay in the enum's
    // order.
    connect(missingValues, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_import.m_missing = static_cast<MissingValues>(index); });
    // The file's first lines, to check it is the one meant and how it is laid out.
    preview = new QPlainTextEdit;
    preview->setReadOnly(true);
    preview->setAccessibleName("First lines of the file");
    preview->setPlaceholderText("The first lines of the chosen file show here.");
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setMaximumHeight(72);
    preview->setMinimumHeight(40);  // the preview gives way, never the picture of the layout
    w->layout()->addWidget(preview);
    layoutPicture = new QLabel;
    layoutPicture->setPixmap(QPixmap::fromImage(pictures::ImportLayout(false)));
    // The picture's own height is the minimum, so it is never cropped; the preview above is what
    // shrinks.
    layoutPicture->setMinimumHeight(layoutPicture->pixmap().height());
    w->layout()->addWidget(layoutPicture);
    static_cast<QVBoxLayout*>(w->layout())->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // The scenario-names option also swaps the layout picture, which shows a name column only when
    // it is on.
    connect(scenarioNames, &QCheckBox::toggled, this, [this](bool on) {
        m_import.m_bScenarioNames = on;
        layoutPicture->setPixmap(QPixmap::fromImage(pictures::ImportLayout(on)));
    });

    w = MakePage(kImported, "Imported Training Data");
    w->layout()->addWidget(Paragraph("These scenarios were read from the file. The system will learn from them."));
    importSummary = new QLabel;
    importSummary->setWordWrap(true);
    importSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    importSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // A file of many columns gives a long summary: it scrolls rather than
    // growing the wizard past the screen.
    static_cast<QVBoxLayout*>(w->layout())->addWidget(Scrolling(importSummary), 1);
    importedList = List();
    importedList->setAccessibleName("Imported scenarios");
    static_cast<QVBoxLayout*>(w->layout())->addWidget(importedList, 1);
}

void CdlgWizProject::ShowPage(int page) {
    m_iPage = page;
    m_stack->setCurrentWidget(m_pages.at(page));
    setWindowTitle(kTitles.at(page));
    // Every page starts with Previous and Next on and Finish off; the cases below change only what
    // differs.
    previous->setEnabled(true);
    next->setEnabled(true);
    finish->setEnabled(false);
    switch (page) {
    case kWelcome: previous->setEnabled(false); break;
    case kName:
        nameBox->setText(QString::fromStdString(m_project.m_name));
        nameBox->setFocus();
        nameBox->selectAll();  // typing replaces the suggested name
        SetApproach(m_iApproach);
        break;
    case kInputs:
        FillInputs();
        // Going on needs an open project with at least one input; the outputs page needs at least
        // one output.
        next->setEnabled(m_project.m_bOpen && m_project.m_inputs.Count() > 0);
        break;
    case kOutputs:
        FillOutputs();
        next->setEnabled(m_project.m_outputs.Count() > 0);
        break;
    case kTrainData: FillScenarioList(*scenarioList); break;
    case kFinished:
        summary->setText(SummaryText());
        m_pages[kFinished]->layout()->activate();  // the wrapped text takes its height at once
        next->setEnabled(false);
        finish->setEnabled(true);
        break;
    // The imported page lists the scenarios the import just read.
    case kImported: FillScenarioList(*importedList); break;
    default: break;
    }
    UpdateDefaultButton();
    // Focus never rests on Cancel or a disabled button: a key meant for the
    // page must not cancel the wizard.
    QWidget* focused = focusWidget();
    // The focus stays where it is if it sits on a usable, visible, tabbable widget other than
    // Cancel.
    if (focused && focused != cancel && focused->isEnabled() && focused->isVisibleTo(this) &&
        (focused->focusPolicy() & Qt::TabFocus))
        return;
    // Otherwise it goes to Finish, then Next, then the page's first tabbable widget, and last to
    // Previous.
    if (finish->isEnabled()) return finish->setFocus();
    if (next->isEnabled()) return next->setFocus();
    for (QWidget* child : m_pages.at(page)->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(m_pages.at(page)))
            return child->setFocus();
    previous->setFocus();
}

void CdlgWizProject::UpdateDefaultButton() {
    // Enter presses whichever of Finish and Next > can be pressed.
    finish->setDefault(finish->isEnabled());
    next->setDefault(!finish->isEnabled());
}

void CdlgWizProject::SetApproach(int approach) {
    m_iApproach = approach;
    approaches[approach]->setChecked(true);
    finish->setEnabled(false);
    const bool named = !nameBox->text().isEmpty();  // read now: typing later does not update the buttons
    // Blank has no further pages, so Next is off and Finish is on only once a name is there.
    // Guided and imported turn Next on when named; with an empty name Next keeps whatever state it
    // had.
    if (approach == kApproachBlank) {
        next->setEnabled(false);
        if (named) finish->setEnabled(true);
    } else if (named) {
        next->setEnabled(true);
    }
    UpdateDefaultButton();
}

bool CdlgWizProject::MayReplaceProject() {
    // With no project open there is nothing to ask about or close.
    if (!m_project.m_bOpen) return true;
    // Any answer but Yes stops the wizard on its page.
    if (m_window.Session().Prompt().Ask(msg::kWizardCloseQuestion, Buttons::YesNo) != Answer::Yes) return false;
    // Closing is agreed; unsaved changes are still offered for saving first.
    if (!m_window.OfferToSaveChanges(msg::kUnsavedBeforeClose)) return false;
    m_window.CloseProject();
    // Recorded so reject does not write the old name into whatever project is open after this one
    // was closed.
    m_bClosedPrevious = true;
    return true;
}

void CdlgWizProject::StartGuidedProject() {
    // The name is set after NewProject, so it names the new project.
    m_window.Session().NewProject();
    m_project.m_name = nameBox->text().toStdString();
    // Marks that a project now exists, so reject leaves its name alone.
    m_bCreated = true;
}

bool CdlgWizProject::StartImportedProject() {
    const bool recommend = recommended->isChecked();
    // recommend is passed on here as well; the lines below only report it and set the Train page.
    m_window.Session().ImportProject(m_import, recommend);  // a refusal is told through the prompt, naming the file
    // On failure the wizard closes whatever project the import left open and returns false, so
    // Next stays on the import page.
    if (!m_import.m_report.ok) {
        m_window.CloseProject();
        return false;
    }
    // A name the user typed on the name page names the project; the
    // suggested one gives way to the file's title.
    if (const QString typed = nameBox->text().trimmed(); nameBox->isModified() && !typed.isEmpty())
        m_project.m_name = typed.toStdString();
    QStringList lines;
    for (const std::string& line : ImportSummary(m_import, m_project)) lines << QString::fromStdString(line);
    const TrainingRecommendation r = RecommendTraining(m_project);
    QString advice = "Recommended for this data: bias receptors, Resilient Backprop";
    // The decay is shown only when positive. A rare decision making 5% of the cases is written as
    // "5.0%", one decimal.
    if (r.weightDecay > 0.0) advice += QString(" with Weight Decay %1").arg(r.weightDecay);
    if (r.classWeights == ClassWeights::Balanced)
        advice += QString(", balanced Class Weights (\"%1\" decides only %2% of the cases)")
                      .arg(QString::fromStdString(r.rareDecision))
                      .arg(100.0 * r.rareShare, 0, 'f', 1);
    advice += recommend ? ". Taken: the network has bias receptors and the Train page is set so."
                        : ". Not taken: the network and the Train page are as they were.";
    lines << advice;
    importSummary->setText(lines.join("\n"));
    // Only when the box is ticked are the recommended weight decay, class weights and method
    // written into the session; the watch is read, changed and set back whole.
    if (recommend) {
        CSession& session = m_window.Session();
        TrainingWatch watch = session.Watch();
        watch.weightDecay = r.weightDecay;
        watch.classWeights = r.classWeights;
        session.SetWatch(watch);
        session.SetTrainingMethod(r.method);
    }
    m_bCreated = true;
    return true;
}

void CdlgWizProject::Next() {
    switch (m_iPage) {
    case kWelcome:
        // A suggested name; the name page selects it, so typing replaces it.
        m_project.m_name = "Project Name";
        ShowPage(kName);
        break;
    case kName:
        // Blank does nothing on Next here; it ends with Finish.
        if (m_iApproach == kApproachGuided) {
            if (!MayReplaceProject()) return;
            StartGuidedProject();
            ShowPage(kInputs);
        } else if (m_iApproach == kApproachImported) {
            m_project.m_name = nameBox->text().toStdString();
            ShowPage(kImport);
            // Set after ShowPage, which turns Next on. Next is kept only if a file was already
            // chosen and still exists.
            next->setEnabled(m_import.m_bFileChosen && QFileInfo::exists(QString::fromStdString(m_import.m_path)));
        }
        break;
    case kInputs: ShowPage(kOutputs); break;
    case kOutputs:
        // EnsureProcessors runs before the training data page, whose buttons work on the model.
        m_window.Session().EnsureProcessors();
        ShowPage(kTrainData);
        break;
    case kTrainData: ShowPage(kFinished); break;
    case kImport:
        // The file is checked again, because it may have gone since Browse chose it.
        if (!m_import.m_bFileChosen || !QFileInfo::exists(QString::fromStdString(m_import.m_path))) return;
        if (!MayReplaceProject()) return;
        if (!StartImportedProject()) return;  // stays on this page to choose another file
        ShowPage(kImported);
        break;
    case kImported: ShowPage(kFinished); break;
    default: break;
    }
}

void CdlgWizProject::Previous() {
    // kWelcome has no entry, so Previous does nothing there; kTrainData is handled apart, as its
    // way back depends on the approach.
    static const std::map<int, int> back = {{kName, kWelcome},  {kInputs, kName},   {kOutputs, kInputs},
                                            {kFinished, kTrainData}, {kImport, kName}, {kImported, kImport}};
    if (m_iPage == kTrainData)
        ShowPage(m_iApproach == kApproachImported ? kImport : kOutputs);
    else if (auto it = back.find(m_iPage); it != back.end())
        ShowPage(it->second);
}

void CdlgWizProject::Finish() {
    // Only the blank approach takes the name here; the other approaches set it on Next.
    if (m_iApproach == kApproachBlank) m_project.m_name = nameBox->text().toStdString();
    accept();
}

void CdlgWizProject::reject() {
    // Cancelling must not leave the open project renamed by the wizard's name page.
    if (!m_bCreated && !m_bClosedPrevious) m_project.m_name = m_originalName;
    QDialog::reject();
}

void CdlgWizProject::FillInputs() {
    FillList(*inputsList, 0, m_project);
    // The inputs list is fitted over its first six columns.
    for (int c = 0; c < 6; ++c) inputsList->resizeColumnToContents(c);
}

void CdlgWizProject::FillOutputs() {
    FillList(*outputsList, 1, m_project);
}

void CdlgWizProject::MakeEditable(QTreeWidget& list, int kind) {
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setToolTip(kind == 2 ? "Double-click a scenario to edit it; Delete deletes the selected ones"
                              : "Double-click to edit; Delete deletes the selected rows");
    // refill reads the project into the list again after every edit or delete. The list is
    // captured by reference, as it is a widget of this dialog.
    auto refill = [this, kind, &list] {
        if (kind == 0) FillInputs();
        if (kind == 1) FillOutputs();
        if (kind == 2) FillScenarioList(list);
    };
    connect(&list, &QTreeWidget::itemDoubleClicked, this, [this, kind, &list, refill](QTreeWidgetItem* item) {
        // A row stands for the project item at the same index, since the list is filled in the
        // project's order.
        const int row = list.indexOfTopLevelItem(item);
        if (kind == 0 && row >= 0 && row < m_project.m_inputs.Count())
            m_window.EditInput(m_project.m_inputs.m_items[static_cast<std::size_t>(row)].get());
        else if (kind == 1 && row >= 0 && row < m_project.m_outputs.Count())
            m_window.EditOutput(m_project.m_outputs.m_items[static_cast<std::size_t>(row)].get());
        else if (kind == 2)
            if (CScenario* s = ScenarioOf(item)) {
                // Only the clicked scenario is selected before it is edited, so the edit does not
                // reach other scenarios chosen earlier.
                m_project.Scenarios()->ClearSelection();
                m_project.Scenarios()->Select(s);
                m_window.EditScenarios(s);
            }
        refill();
    });
    OnDeleteKey(list, [this, kind, &list, refill] {
        CSession& session = m_window.Session();
        // Marks the selected rows' items in the project's list (rows follow its order).
        auto selectRows = [&list](auto& items) {
            // The project's own selection is rebuilt from the list's selected rows. A row beyond
            // the project's count is skipped.
            items.ClearSelection();
            for (QTreeWidgetItem* item : list.selectedItems()) {
                const int row = list.indexOfTopLevelItem(item);
                if (row >= 0 && row < items.Count()) items.Select(items.m_items[static_cast<std::size_t>(row)].get());
            }
            // Returns whether anything was marked, so the session is asked to delete only when the
            // selection is not empty.
            return !items.m_selection.empty();
        };
        if (kind == 0) {
            if (selectRows(m_project.m_inputs)) session.DeleteSelectedInputs();
        } else if (kind == 1) {
            if (selectRows(m_project.m_outputs)) session.DeleteSelectedOutputs();
        } else if (CScenarioMgr* sm = m_project.Scenarios()) {
            sm->ClearSelection();
            for (QTreeWidgetItem* item : list.selectedItems())
                if (CScenario* s = ScenarioOf(item)) sm->Select(s);
            if (!sm->m_selection.empty()) session.DeleteScenarioSelection();
        }
        refill();
    });
}

void CdlgWizProject::FillScenarioList(QTreeWidget& list) {
    FillList(list, 2, m_project);
    for (int c = 0; c < list.columnCount(); ++c) list.resizeColumnToContents(c);
}

void CdlgWizProject::OnAddInput() {
    CdlgVariable dialog(nullptr, "", 0xFFFFFF, nullptr, -1, this);
    // Cancelling the input dialog attaches nothing.
    if (dialog.exec() != QDialog::Accepted) return;
    m_window.Session().AttachInput(InputSpecFromDialog(dialog));
    ShowPage(kInputs);
}

void CdlgWizProject::OnAddOutput() {
    auto output = std::make_unique<COutput>();
    // The default name counts the outputs already there: with two outputs the new one is "Output
    // 2".
    output->m_name = Format("Output %d", m_project.m_outputs.Count());
    output->m_colour = 0xFFFFFF;
    CdlgOutput dialog(*output, this);
    // The new output is dropped with the unique_ptr when the dialog is cancelled.
    if (dialog.exec() != QDialog::Accepted) return;  // the new output goes with the dialog
    output->m_name = dialog.m_name;
    // Ownership of the output passes to the session, with the colour chosen in the dialog.
    m_window.Session().AttachOutput(std::move(output), dialog.m_colour);
    ShowPage(kOutputs);
}

void CdlgWizProject::OnBrowse() {
    // The first filter shows every kind of data file, so a .csv file is not hidden.
    const QString path = m_window.ChooseFile({FileRequest::Open, "Import Data",
                                              "Data Files (*.txt *.dat *.csv);;Data Files - TXT (*.txt);;"
                                              "Data Files - DAT (*.dat);;Data Files - CSV (*.csv);;All Files (*.*)",
                                              "txt", {}, {}});
    // A cancelled choice, or a path that does not exist, leaves the earlier choice as it was.
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    // The scenario-names setting is saved across Choose and put back, so m_import stays in step
    // with the checkbox.
    const bool names = m_import.m_bScenarioNames;
    m_import.Choose(path.toStdString());
    m_import.m_bScenarioNames = names;
    importFile->setText(path);
    next->setEnabled(true);
    next->setFocus();  // a file chosen, Enter goes on (on Browse... it would ask for a file again)
    QFile file(path);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        while (lines.size() < 6 && !file.atEnd()) lines << QString::fromUtf8(file.readLine(400)).trimmed();
    preview->setPlainText(lines.join('\n'));
}

QString CdlgWizProject::SummaryText() const {
    const bool open = m_project.m_bOpen;
    // A closed project counts 0 inputs and 0 outputs; the scenario count comes from ScenarioCount
    // either way.
    const int inputs = open ? m_project.m_inputs.Count() : 0;
    const int outputs = open ? m_project.m_outputs.Count() : 0;
    const int scenarios = m_project.ScenarioCount();
    QString first = "You have successfully constructed an AI system with";
    first += QString::asprintf(" %d inputs", inputs) + "," + QString::asprintf(" %d outputs", outputs) + " and" +
             QString::asprintf(" %d scenarios", scenarios);
    first += ". From here, you will have the AI system learn from the scenarios you provided.";
    first += " And if you plan to integrate the trained AI system into a host application,";
    first += " you would select the \"Export System\" command from the File menu.";
    const QString second =
        "With the structure of the AI system defined, and the initial input scenarios defined,"
        " you can proceed to the next step which is to train the model to compute the desired"
        " output when a given scenario is encountered. This is done in the work area by using the"
        " button commands on the Training Tab to the right of te display.";
    return first + "\n\n" + second;
}

}  // namespace ks
