// The main window's flows that change the project through dialogs: adding
// and editing inputs, outputs and scenarios, deleting, exporting.
#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QFormLayout>
#include <QDialogButtonBox>
#include <QComboBox>

#include "files/c_export.h"
#include "files/header_file.h"
#include "files/messages.h"
#include "files/project_file.h"
#include "model/numeric.h"
#include "model/text.h"
#include "ui/dialogs/new_elements.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/dialogs/output_dialog.h"
#include "ui/dialogs/scenario_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "ui/dialogs/wizard.h"
#include "ui/main_window.h"
#include "ui/pages.h"
#include "ui/why_panel.h"
#include "ui/ui_messages.h"

namespace ks {

void CVeltrinoDlg::ExportSystem() {
    if (!m_project.m_bOpen) return m_prompt->Notify(msg::kNoProjectToExport);
    const QString path = ChooseFile({FileRequest::Save, "Export AI System for Integration", "Kestrine Runtime (*.ksr);;All Files (*.*)", "ksr", "*.ksr", {}});
    if (path.isEmpty()) return;
    FileResult header;
    // Writes the runtime file; the header file's own result comes back through the out-parameter.
    const FileResult runtime = m_session->ExportRuntime(QFileInfo(path).absoluteFilePath().toStdString(), &header);
    // A failure stops the user; success is told in the status strip, naming
    // the file written, and work goes on.
    if (!header.ok) m_prompt->Notify(header.message);
    if (!runtime.ok) return m_prompt->Notify(runtime.message);
    Tell(QString::fromStdString(Format(msg::kRuntimeReady, QFileInfo(path).fileName().toStdString().c_str())) +
         (header.ok ? " " + QString::fromStdString(header.message) : QString()));
}

CSourceChoice ChooseCSource(QWidget* parent, bool arduino) {
    QDialog dialog(parent);
    dialog.setWindowTitle(arduino ? "Export for Arduino" : "Export C Source");
    auto* form = new QFormLayout(&dialog);
    auto* numbers = new QComboBox;
    // An Arduino library offers what every board computes as checked (kinds 3 and 1).
    const std::vector<int> kinds = arduino ? std::vector<int>{3, 1} : std::vector<int>{0, 1, 2, 3};
    if (arduino)
        numbers->addItems({"Fixed point with integer inputs: for every board, AVR ones included",
                           "Float: single precision, for boards with a floating-point unit"});
    else
        numbers->addItems({"Double: decides exactly as the network here", "Float: single precision, for small devices",
                           "Fixed point: 16-bit integers, for devices without floating point",
                           "Fixed point with integer inputs: no floating point at all"});
    numbers->setAccessibleName("Numbers");
    form->addRow("Numbers:", numbers);
    auto* prefix = new QLineEdit("kestrine");
    prefix->setAccessibleName("Names start with");
    prefix->setToolTip("The C names and the files start with this: letters, digits and underscores");
    form->addRow("Names start with:", prefix);
    auto* files = new QLabel;
    files->setWordWrap(true);
    form->addRow(files);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // show runs on every edit of the prefix, so Ok is enabled only while IsValidCPrefix accepts
    // the text. For example, "kestrine" names kestrine_net.h, kestrine_net.c and
    // kestrine_net_decide().
    auto show = [&] {
        // The files it writes are named before it writes them.
        const std::string p = prefix->text().toStdString();
        const bool valid = IsValidCPrefix(p);
        const std::string writes =
            arduino ? "Writes the library " + p + "_net (a folder of that name in the folder you choose next): "
                          "library.properties, src/" + p + "_net.h and src/" + p + "_net.c, and the example "
                          "examples/Decide/Decide.ino; the decision is " + p + "_net_decide()."
                    : "Writes " + p + "_net.h and " + p + "_net.c; the decision is " + p + "_net_decide().";
        files->setText(valid ? QString::fromStdString(writes)
                             : QString("Not a C name: use letters, digits and underscores, not starting with a digit."));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    };
    QObject::connect(prefix, &QLineEdit::textChanged, &dialog, show);
    // Called once before exec so that the label and the button match the default prefix.
    show();
    // Cancel returns the default choice, whose kind is -1.
    if (dialog.exec() != QDialog::Accepted) return {};
    // The combo has exactly as many rows as kinds, so the index stays in range.
    return {kinds[static_cast<std::size_t>(numbers->currentIndex())], prefix->text().toStdString()};
}

int ChooseOnnxNumbers(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle("Export ONNX");
    auto* form = new QFormLayout(&dialog);
    auto* numbers = new QComboBox;
    numbers->addItems({"Double: decides exactly as the network here",
                       "Float: single precision, computed as the float C source computes"});
    numbers->setAccessibleName("Numbers");
    form->addRow("Numbers:", numbers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The combo's row is the answer itself (0 double, 1 float), and a cancel gives -1.
    return dialog.exec() == QDialog::Accepted ? numbers->currentIndex() : -1;
}

void CVeltrinoDlg::ExportCSource() {
    if (!m_project.m_bOpen) return m_prompt->Notify(msg::kNoProjectToExport);
    // Goes through the replaceable member rather than calling ChooseCSource directly.
    const CSourceChoice choice = chooseCSource(this);
    const int kind = choice.kind;
    if (kind < 0) return;
    // Kind 1 is Float, kinds 2 and 3 are Fixed, and 0 is Double. The last argument, kind == 3,
    // asks for integer inputs.
    const CNumberType type = kind == 1 ? CNumberType::Float : kind >= 2 ? CNumberType::Fixed : CNumberType::Double;
    const QString folder = ChooseFile({FileRequest::Folder, "Export C Source", {}, {}, {}, {}});
    if (folder.isEmpty()) return;
    // Float and fixed point are checked against the network first: every scenario and 100 000 inputs.
    std::vector<std::string> report;
    // The wait cursor covers the check and the write. AskWriteAnyway lifts it while asking and
    // sets it again, so the single restore after the call still balances.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileResult r = m_session->ExportCSource(folder.toStdString(), choice.prefix, type, &report,
                                                  AskWriteAnyway("Write the C source anyway?"), kind == 3);
    QApplication::restoreOverrideCursor();
    // The check's report lines follow the message whether or not the export was written.
    std::string text = r.ok ? "The network is written as C source: " + choice.prefix + "_net.h and " + choice.prefix +
                                  "_net.c in " + folder.toStdString() + "."
                            : r.message;
    for (const std::string& line : report) text += "\n" + line;
    m_prompt->Notify(text);
}

std::function<bool(const std::vector<std::string>&)> CVeltrinoDlg::AskWriteAnyway(const std::string& question) {
    // The check's lines, one per line, then a blank line, then the question. Only Yes lets the
    // export go on, and No refuses it.
    return [this, question](const std::vector<std::string>& lines) {
        QApplication::restoreOverrideCursor();
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        const bool anyway = m_prompt->Ask(text + "\n" + question, Buttons::YesNo) == Answer::Yes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return anyway;
    };
}

void CVeltrinoDlg::ExportOnnx() {
    if (!m_project.m_bOpen) return m_prompt->Notify(msg::kNoProjectToExport);
    const int numbers = chooseOnnxNumbers(this);
    if (numbers < 0) return;
    const QString path =
        ChooseFile({FileRequest::Save, "Export ONNX", "ONNX Model (*.onnx);;All Files (*.*)", "onnx", "*.onnx", {}});
    if (path.isEmpty()) return;
    // Checked against the network first: every scenario and 100 000 inputs.
    std::vector<std::string> report;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The export is given the application's version text, and Float only for row 1.
    const FileResult r = m_session->ExportOnnx(QFileInfo(path).absoluteFilePath().toStdString(),
                                               numbers == 1 ? CNumberType::Float : CNumberType::Double,
                                               QCoreApplication::applicationVersion().toStdString(), &report,
                                               AskWriteAnyway("Write the ONNX model anyway?"));
    QApplication::restoreOverrideCursor();
    std::string text = r.ok ? "The network is written as the ONNX model " + QFileInfo(path).fileName().toStdString() + "."
                            : r.message;
    for (const std::string& line : report) text += "\n" + line;
    m_prompt->Notify(text);
}

void CVeltrinoDlg::ExportArduino() {
    if (!m_project.m_bOpen) return m_prompt->Notify(msg::kNoProjectToExport);
    const CSourceChoice choice = chooseArduino(this);
    if (choice.kind < 0) return;
    const QString parent = ChooseFile({FileRequest::Folder, "Export for Arduino", {}, {}, {}, {}});
    if (parent.isEmpty()) return;
    // The library goes in its own folder under the one chosen. For example, parent /x and prefix
    // kestrine give /x/kestrine_net.
    const std::string library = choice.prefix + "_net";
    const std::string folder = parent.toStdString() + "/" + library;
    // Checked against the network first: every scenario and 100 000 inputs.
    std::vector<std::string> report;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileResult r =
        m_session->ExportArduino(folder, choice.prefix, choice.kind == 1 ? CNumberType::Float : CNumberType::Fixed,
                                 choice.kind == 3, &report, AskWriteAnyway("Write the Arduino library anyway?"));
    QApplication::restoreOverrideCursor();
    std::string text = r.ok ? "The network is written as the Arduino library " + library + " in " + parent.toStdString() +
                                  ". Copy that folder into your sketchbook's libraries folder; its example is "
                                  "File > Examples > " + library + " > Decide."
                            : r.message;
    for (const std::string& line : report) text += "\n" + line;
    m_prompt->Notify(text);
}

void CVeltrinoDlg::EditInput(CVariable* input) {
    // m_dialogBusy keeps a second input or output dialog from opening while one is up. A null
    // input means adding one, which needs an open project.
    if (m_dialogBusy) return;
    if (!input && !m_project.m_bOpen) return;
    if (m_session->RefusedDuringRun()) return;  // said before the dialog, not after it
    m_dialogBusy = true;
    if (input) {
        VARIABLE_RECORD rec;
        input->FillRecord(rec);
        // The record handed to the dialog has its description emptied.
        rec.description.clear();
        // For a descriptor-list input, the truncated value is the chosen entry's index; any other
        // type passes -1.
        const int current = input->m_iType == kDescriptorList ? Trunc32(input->m_dValue) : -1;
        CdlgVariable dialog(&rec, input->m_name, input->m_colour, input, current, this);
        // The edit is applied only on Accept, but busy is cleared and the panels refreshed either
        // way.
        if (dialog.exec() == QDialog::Accepted) m_session->EditInput(input, InputSpecFromDialog(dialog));
        m_dialogBusy = false;
        RefreshPanels();
        return;
    }
    // Adding needs the session's consent first, and a refusal must still clear m_dialogBusy.
    if (!m_session->ConfirmAddInput()) {
        m_dialogBusy = false;
        return;
    }
    CdlgVariable dialog(nullptr, "", 0xFFFFFF, nullptr, -1, this);
    if (dialog.exec() == QDialog::Accepted) m_session->AddInput(InputSpecFromDialog(dialog));
    m_dialogBusy = false;
    RefreshPanels();
}

void CVeltrinoDlg::EditOutput(COutput* output) {
    if (m_dialogBusy) return;
    if (!output && !m_project.m_bOpen) return;
    if (m_session->RefusedDuringRun()) return;
    m_dialogBusy = true;
    // created owns a new output until Accept moves it to the session; on Cancel it is destroyed
    // here. With 2 outputs, the offered name is "Output 2".
    std::unique_ptr<COutput> created;
    if (!output) {
        created = std::make_unique<COutput>();
        created->m_name = Format("Output %d", m_project.m_outputs.Count());
        created->m_colour = 0xFFFFFF;
        output = created.get();
    }
    CdlgOutput dialog(*output, this);
    if (dialog.exec() == QDialog::Accepted) {
        if (created) {
            created->m_name = dialog.m_name;
            m_session->AddOutput(std::move(created), dialog.m_colour);
        } else {
            m_session->EditOutput(output, dialog.m_name, dialog.m_colour);
        }
        // The scenario texts are refreshed only after an accepted dialog, for an added or an
        // edited output alike.
        RefreshScenarioTexts();
    }
    m_dialogBusy = false;
    RefreshPanels();
}

void CVeltrinoDlg::ChooseOutputAction(COutput* output) {
    // Without a ready project there is no question, and the output dialog opens directly. Yes
    // edits, No adds a scenario for the output's action, and Cancel only refreshes.
    if (!m_project.IsReady()) return EditOutput(output);
    const std::string name = output->m_name;
    const Answer a = m_prompt->Ask(Format(msg::kOutputActionQuestion, name.c_str(), name.c_str()), Buttons::YesNoCancel);
    if (a == Answer::Yes) {
        EditOutput(output);
    } else if (a == Answer::No) {
        // An output with no action cannot get a scenario, so the user is told instead.
        if (CReceptor* r = m_project.ActionForOutput(output))
            AddScenarioForOutput(r);
        else
            m_prompt->Notify(msg::kOutputNotAttached);
    }
    RefreshPanels();
}

void CVeltrinoDlg::DeleteSelectedInputs() {
    // With nothing selected, a hint goes to the status strip. With no project open, the session is
    // called anyway.
    if (m_project.m_bOpen && m_project.m_inputs.m_selection.empty())
        return Tell("Select the inputs to delete first: click them in the Inputs bar or on the Inputs tab.");
    m_session->DeleteSelectedInputs();
}

void CVeltrinoDlg::DeleteSelectedOutputs() {
    if (m_project.m_bOpen && m_project.m_outputs.m_selection.empty())
        return Tell("Select the outputs to delete first: click them in the Outputs bar or on the Outputs tab.");
    m_session->DeleteSelectedOutputs();
}

void CVeltrinoDlg::AddScenarioForOutput(CReceptor* action) {
    if (!m_project.IsReady()) return;
    // A null scenario from the session ends here. The new scenario is selected before the dialog
    // opens.
    CScenario* s = m_session->CreateScenario(action);
    if (!s) return;
    m_project.Scenarios()->Select(s);
    // If the dialog is cancelled or refused, the new scenario is deleted, so no unedited scenario
    // stays behind.
    if (!EditScenarios(s)) m_session->DeleteScenario(s);
    RefreshPanels();
}

bool CVeltrinoDlg::EditScenarios(CScenario* scenario) {
    CScenarioMgr* sm = m_project.Scenarios();
    if (!sm) return false;
    if (!scenario) {
        if (sm->m_selection.empty()) return false;
        // Without a scenario argument, the first selected one is edited. The selection's size is
        // passed to the dialog and the session as the count.
        scenario = sm->m_selection.front().scenario;
    }
    const int count = static_cast<int>(sm->m_selection.size());
    if (m_session->RefusedDuringRun()) return false;  // the run owns the scenarios
    // The training cursor is moved to the scenario under the lock, after the run check.
    m_session->Locked([&] { m_project.m_training.cursor = scenario; });
    CdlgScenario dialog(m_project, *scenario, count, this);
    // A cancel returns false without changing anything, which AddScenarioForOutput relies on.
    if (dialog.exec() != QDialog::Accepted) return false;
    m_session->EditScenarios(scenario, count, dialog.m_name, dialog.m_iTargetID);
    return true;
}

void CVeltrinoDlg::OpenSlider(CVariable* input) {
    // Every slider move sets the input's value through the session; the callback's bool is not
    // used.
    CdlgSliderInput slider(*input, [this, input](double value, bool) { m_session->SetInputValue(input, value); }, this);
    // The Why panel keeps working out the flip point while the slider is open, shown or not.
    CWhyPanel& why = *m_simulate->why;
    // The hold is kept for as long as the slider is open.
    const std::shared_ptr<void> hold = why.Hold();
    int index = 0;
    while (index < m_project.m_inputs.Count() && m_project.m_inputs.m_items[static_cast<std::size_t>(index)].get() != input) ++index;
    // The mark is empty whenever the Why panel has no flip point for that index yet.
    slider.flipMark = [&why, index]() -> std::optional<CdlgSliderInput::Mark> {
        const std::optional<CWhyPanel::FlipMark> f = why.FlipOf(index);
        if (!f) return std::nullopt;
        return CdlgSliderInput::Mark{f->value, f->text};
    };
    // Redrawn as each explanation arrives: while a drag holds the slider its own timer waits.
    QObject::connect(&why, &CWhyPanel::Explained, &slider, [&slider] { slider.UpdateMark(); });
    why.Refresh();
    // Places the slider 100 to the left of the input's anchor and 42 below its rectangle, mapped
    // from view to screen coordinates.
    const QPoint under = m_view->mapToGlobal(QPoint(input->m_anchor.x - 100, input->m_rect.bottom + 42));
    slider.move(under);
    slider.exec();
    // The network is updated once, after the slider closes.
    m_session->UpdateNetwork();
}

void CVeltrinoDlg::OpenOptions() {
    const auto& c = m_project.m_colours;
    CdlgOptions dialog(m_project, {c[kSlotBackground], c[kSlotLines], c[kSlotText]}, this);
    if (dialog.exec() == QDialog::Accepted) m_session->ApplyOptions(dialog.Options());
}

void CVeltrinoDlg::NewProjectWizard() {
    // The wizard may replace the project: training and simulation end first.
    StopActivity();
    CdlgWizProject wizard(*this);
    const bool finished = wizard.exec() == QDialog::Accepted;
    // A wizard that is cancelled after closing the previous project leaves none open, so the
    // window closes its side too.
    if (!finished && wizard.ClosedPrevious()) {
        CloseProject();
    } else if (finished || wizard.Created()) {
        // A project the wizard built stays open after Cancel too, and shows
        // what it is (scored, laid out, listed) as after Finish.
        const std::string name = m_project.m_name;
        if (finished && wizard.Approach() == kApproachBlank) {
            // An open project is offered for saving under its own name, not the one typed for the new project.
            if (!wizard.Created()) m_project.m_name = wizard.OriginalName();
            // If the user cancels the save offer, the open project stays and only the panels are
            // refreshed.
            if (!NewProject()) return RefreshPanels();  // the user kept the open project
            m_project.m_name = name;
            if (m_project.Model()) m_project.Model()->m_name = name;
        }
        m_session->ScoreScenarios();
        RefreshPanels();  // counts the learned scenarios
        m_view->Attach(&m_project, m_runner, m_prompt);
        m_project.m_name = name;
        // The project is laid out anew and the Scenarios tab is shown.
        m_view->Align();
        SelectListTab(2);
        m_savePath.clear();
        m_fileTitle.clear();  // a new project has no file yet
        m_filePath.clear();
        // A blank project has nothing to lose yet; one built in the wizard has never been saved.
        if (finished && wizard.Approach() == kApproachBlank)
            m_session->MarkSaved();
        else
            m_session->MarkNeverSaved();
    }
    // Runs in every case, including a cancelled wizard that created nothing.
    Redraw();
    RefreshPanels();
    ShowTitle();
}

}  // namespace ks
