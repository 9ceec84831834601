// Starting, opening, saving and closing projects.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <thread>

#include "files/project_file.h"

#include "files/messages.h"
#include "model/settings_store.h"
#include "model/text.h"
#include "ui/main_window.h"
#include "ui/ui_messages.h"

namespace ks {

QString CVeltrinoDlg::ChooseFile(FileRequest request) {
    // Relative paths the user types resolve against the start directory.
    QDir::setCurrent(m_startDir);
    if (request.directory.isEmpty()) request.directory = m_startDir;
    const QString path = chooseFile(this, request);
    QDir::setCurrent(m_startDir);
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

bool CVeltrinoDlg::SaveProject() {
    return m_savePath.empty() ? SaveProjectAs() : SaveProjectTo(QString::fromStdString(m_savePath));
}

bool CVeltrinoDlg::SaveProjectAs() {
    if (!m_project.m_bOpen) {
        m_prompt->Notify(msg::kNothingToSave);
        return false;
    }
    // The dialog offers the file the project came from, so Save after Open
    // is Enter (and the dialog's own question about replacing it).
    const QString offered = m_filePath.isEmpty() ? QString("*.ksm") : QFileInfo(m_filePath).fileName();
    const QString folder = m_filePath.isEmpty() ? QString() : QFileInfo(m_filePath).absolutePath();
    const QString path =
        ChooseFile({FileRequest::Save, "Save As", "Kestrine Models (*.ksm);;All Files (*.*)", "ksm", offered, folder});
    return !path.isEmpty() && SaveProjectTo(path);
}

bool CVeltrinoDlg::SaveProjectTo(const QString& path) {
    const FileResult r = m_session->Save(path.toStdString());
    if (!r.ok) {
        m_prompt->Notify(r.message);
        return false;
    }
    m_savePath = path.toStdString();
    m_session->MarkSaved();
    m_fileTitle = QFileInfo(path).completeBaseName();
    m_filePath = path;
    RememberProject(path, true);
    ShowTitle();
    // Told in the status strip: a box after every save would stop the user.
    Tell(QString::fromStdString(Format(msg::kFileSaved, m_fileTitle.toStdString().c_str())));
    return true;
}

bool CVeltrinoDlg::OfferToSave() {
    // Only changes are worth a question; the project stays open until what
    // replaces it is there.
    if (!m_project.m_bOpen || !HasUnsavedChanges()) return true;
    switch (m_prompt->Ask(msg::kSaveBeforeNew, Buttons::YesNoCancel)) {
    // A save that is cancelled or fails keeps the project: nothing is dropped unsaved.
    case Answer::Yes: return SaveProject();
    case Answer::No: return true;
    default: return false;
    }
}

QStringList CVeltrinoDlg::RecentProjects() const {
    if (!m_settings) return {};
    const std::string kept = m_settings->ReadString(kSettingsSection, kKeyRecentProjects).value_or(std::string());
    return QString::fromStdString(kept).split('\n', Qt::SkipEmptyParts);
}

void CVeltrinoDlg::RememberProject(const QString& path, bool keep) {
    if (!m_settings) return;
    QStringList recent = RecentProjects();
    const QString full = QFileInfo(path).absoluteFilePath();
    recent.removeAll(full);
    if (keep) recent.prepend(full);
    while (recent.size() > 8) recent.removeLast();
    m_settings->WriteString(kSettingsSection, kKeyRecentProjects, recent.join('\n').toStdString());
}

bool CVeltrinoDlg::OpenRecentProject(const QString& path) {
    StopActivity();
    if (!OfferToSave()) return false;
    if (!QFileInfo::exists(path)) {
        RememberProject(path, false);
        m_prompt->Notify("The project " + path.toStdString() + " is no longer there; it is taken off the list.");
        return false;
    }
    return OpenProjectFile(path.toStdString());
}

void CVeltrinoDlg::Tell(const QString& text) {
    m_told = text;
    m_toldTimer.setSingleShot(true);
    m_toldTimer.start(8000);
    m_client->update();
}

void CVeltrinoDlg::ShowTitle() {
    setWindowTitle(m_fileTitle.isEmpty() || !m_project.m_bOpen ? QString(msg::kWindowTitle) + (m_project.m_bOpen ? "[*]" : "")
                                                             : m_fileTitle + "[*] - " + msg::kWindowTitle);
    setWindowModified(m_project.m_bOpen && m_session->Modified());
}


bool CVeltrinoDlg::HasUnsavedChanges() { return m_session->Modified(); }

bool CVeltrinoDlg::OfferToSaveChanges(const char* question) {
    if (!HasUnsavedChanges()) return true;
    switch (m_prompt->Ask(question, Buttons::YesNoCancel)) {
    case Answer::Yes: return SaveProject();
    case Answer::No: return true;
    default: return false;
    }
}

void CVeltrinoDlg::CloseProject() {
    StopActivity();
    m_session->CloseProject();
    m_savePath.clear();
    m_fileTitle.clear();
    m_filePath.clear();
    AttachProject();
    FillList();
}

bool CVeltrinoDlg::NewOrOpenProject(int type) {
    StopActivity();
    if (!OfferToSave()) return false;
    if (type == kProjectLoaded) {
        const QString path = ChooseFile({FileRequest::Open, "Open Project", "Kestrine Models (*.ksm);;All Files (*.*)", "ksm", "*.ksm", {}});
        // Only existing files whose extension is exactly "ksm" are read; the
        // open project is replaced only by one that was read whole.
        if (path.isEmpty() || !QFileInfo::exists(path) || QFileInfo(path).suffix() != "ksm") return false;
        return OpenProjectFile(path.toStdString());
    }
    CloseProject();
    m_session->NewProject();
    AttachProject();
    m_session->MarkSaved();  // an untouched new project has nothing to lose
    return true;
}

FileResult CVeltrinoDlg::ReadProjectShowingProgress(const std::string& path, CProject& loaded, bool& scored) {
    // A small file is read at once; a big one on a thread of its own, while
    // the window stays drawn and says how far the reading is.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size < m_backgroundLoadBytes) return ReadProjectFile(path, loaded);
    LoadProgress progress;
    FileResult result;
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        // The thread also scores the scenarios, as the window's own opening would.
        CProject fresh;
        result = ReadProjectFile(path, fresh, &progress);
        if (result.ok) {
            InstallLoaded(fresh, path, loaded);
            loaded.ScoreScenariosKeepingInputs();
            scored = true;
        }
        finished = true;
    });
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    QProgressDialog dialog(QString("Opening %1...").arg(name), "Cancel", 0, 1000, this);
    dialog.setWindowTitle("Open Project");
    dialog.setWindowModality(Qt::ApplicationModal);  // nothing else happens to the window meanwhile
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(0);
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { progress.cancelled = true; });
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(30);
    connect(&poll, &QTimer::timeout, &wait, [&] {
        const std::uint64_t total = progress.total, done = progress.done;
        if (total > 0) dialog.setValue(static_cast<int>(done * 1000 / total));
        if (finished) wait.quit();
    });
    dialog.show();
    poll.start();
    wait.exec();
    reader.join();
    return result;
}

bool CVeltrinoDlg::OpenProjectFile(const std::string& path) {
    StopActivity();
    CProject loaded;
    bool scored = false;
    const FileResult r = ReadProjectShowingProgress(path, loaded, scored);
    if (!r.ok) {
        if (!r.message.empty()) m_prompt->Notify(r.message);  // empty: the user cancelled
        return false;
    }
    {
        // The loaded project shows on the Scenarios tab, filled once as the session reports the change.
        const QSignalBlocker quiet(m_listTabs);
        m_listTab = 2;
        m_listTabs->setCurrentIndex(2);
    }
    m_session->OpenLoaded(loaded, path, scored);
    m_fileTitle = QFileInfo(QString::fromStdString(path)).completeBaseName();
    m_filePath = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    RememberProject(m_filePath, true);
    const int inputsOffset = m_project.m_inputs.m_iOffset, outputsOffset = m_project.m_outputs.m_iOffset;
    m_savePath.clear();
    m_view->Attach(&m_project, m_runner, m_prompt);
    m_project.m_inputs.m_iOffset = inputsOffset;  // the loaded bars keep their scroll
    m_project.m_outputs.m_iOffset = outputsOffset;
    m_view->CentreBarsThatFit();
    m_view->FitNetwork(true);  // in the middle of this view, and whole if it is wider
    m_view->m_bDrawingEnabled = true;
    RefreshPanels();
    Redraw();
    m_session->MarkSaved();
    ShowTitle();
    return true;
}

}  // namespace ks
