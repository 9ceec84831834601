// Starting, opening, saving, closing and exporting the session's project.
#include <filesystem>

#include "files/arduino_export.h"
#include "files/byte_io.h"
#include "files/c_export.h"
#include "files/code_size.h"
#include "files/c_export_small.h"
#include "files/export_verify.h"
#include "files/data_import.h"
#include "files/header_file.h"
#include "files/messages.h"
#include "files/onnx_export.h"
#include "files/project_file.h"
#include "model/text.h"
#include "session/session.h"

namespace ks {

void CSession::NewProject() {
    // The run is stopped before anything is cleared, and ForgetRun drops the session's monitor,
    // the last run's figures and the undo history that described the old project.
    m_runner.Stop();
    ForgetRun();
    m_runner.Locked([&] {
        m_project.ClearProject();
        m_project.m_name.clear();
        m_project.NewProject(kProjectNew);
        m_project.m_bAutoAssembly = true;
        m_project.UpdateNetwork();
    });
    // Every kind of change except input values is reported, because the whole project was
    // replaced.
    Changed(kChangedProject | kChangedElements | kChangedLayout | kChangedNetwork | kChangedScenarios | kChangedTraining);
}

void CSession::ImportProject(CDataImport& request, bool withBiases) {
    m_runner.Stop();
    ForgetRun();
    m_runner.Locked([&] {
        NewImportedProject(m_project, request, m_prompt);
        // Processors are ensured before the biases are added, so the processor kind already has
        // receptors to receive a bias.
        m_project.EnsureProcessors();
        if (withBiases && m_project.Model()) {
            for (std::int32_t kind : {kProcessor, kAction}) ::ks::AddBiasToKind(*m_project.Model(), kind);
            m_project.Model()->ClearSelection();
        }
        m_project.UpdateNetwork();
        // Marks held-out scenarios as the next run would; the reason it returns on a refusal is
        // not passed on here, and the marks are then left cleared.
        MarkHeldOutPart();
    });
    Changed(kChangedProject | kChangedElements | kChangedLayout | kChangedNetwork | kChangedScenarios | kChangedTraining);
}

void CSession::CloseProject() {
    m_runner.Stop();  // joins the training thread before anything is deleted
    ForgetRun();
    m_runner.Locked([&] { m_project.ClearProject(); });
    Changed(kChangedProject | kChangedElements | kChangedLayout | kChangedNetwork | kChangedScenarios | kChangedTraining);
}

FileResult CSession::Open(const std::string& path) {
    // The file is read into a separate project without the lock, so a failed read leaves the open
    // project and any run untouched.
    CProject fresh;
    const FileResult r = ReadProjectFile(path, fresh);
    if (r.ok) OpenLoaded(fresh, path);
    return r;
}

void CSession::OpenLoaded(CProject& fresh, const std::string& path, bool scored) {
    m_runner.Stop();
    // The run is stopped before the loaded project replaces the current one, so no training cycle
    // sees the swap.
    m_runner.Locked([&] { InstallLoaded(fresh, path, m_project); });
    ForgetRun();
    // A project file keeps no scores: the list and the panel show what the loaded network knows.
    // The counts the window shows are the project's own: made again here
    // (the same evaluation that scoring ends with, so nothing else changes).
    m_runner.Locked([&] {
        // When the reading thread has already scored, only the forward pass and counts are redone;
        // otherwise every scenario is scored, and the inputs keep their values.
        if (scored)
            m_project.UpdateNetwork();
        else
            m_project.ScoreScenariosKeepingInputs();
        MarkHeldOutPart();
    });
    Changed(kChangedProject | kChangedElements | kChangedNetwork | kChangedScenarios | kChangedTraining);
}

std::vector<std::uint8_t> CSession::Image() {
    // With no project open the image is empty.
    if (!m_project.m_bOpen) return {};
    return m_runner.Locked([&] { return ProjectBytes(m_project); });
}

FileResult CSession::Save(const std::string& path) {
    if (!m_project.m_bOpen) return {false, msg::kNothingToSave, {}};
    // The whole write happens under the lock, so a run waits and the saved weights come from a
    // single moment.
    return m_runner.Locked([&] { return SaveProjectFile(path, m_project); });
}

FileResult CSession::ExportRuntime(const std::string& path, FileResult* header) {
    if (!m_project.m_bOpen) return {false, msg::kNoProjectToExport, {}};
    const auto slash = path.find_last_of('/');
    // Only '/' separates folders: "a/b/net.rt" gives "a/b/", and a bare "net.rt" gives an empty
    // folder, so the header goes beside it under msg::kHeaderFileName.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const FileResult h = m_runner.Locked([&] { return WriteHeaderFile(folder + msg::kHeaderFileName, m_project); });
    // The header's result goes only to the caller's slot, and the runtime file is written whatever
    // it was.
    if (header) *header = h;
    return m_runner.Locked([&] { return SaveRuntimeFile(path, m_project); });
}

FileResult CSession::ExportCSource(const std::string& folder, const std::string& prefix, CNumberType type,
                                   std::vector<std::string>* report,
                                   const std::function<bool(const std::vector<std::string>&)>& writeAnyway,
                                   bool fixedInputs) {
    // Double precision is written directly, with no comparison against the trainer.
    if (type == CNumberType::Double) return m_runner.Locked([&] { return WriteCSource(folder, m_project, prefix); });
    if (!IsValidCPrefix(prefix)) return WriteCSource(folder, m_project, prefix);  // says why
    if (!m_runner.Locked([&] { return m_project.Model() != nullptr; }))
        return {false, Format(msg::kCannotWriteIn, NumberTypeName(type), msg::kNoNetwork), {}};
    const CheckedCSource checked =
        m_runner.Locked([&] { return MakeCheckedCSource(m_project, type, prefix, true, fixedInputs); });
    if (!checked.refusal.empty())
        return {false, Format(msg::kCannotWriteIn, NumberTypeName(type), checked.refusal.c_str()), {}};
    if (report) *report = checked.lines;
    // An empty writeAnyway counts as a no, so a disagreeing check writes nothing.
    if (!checked.agrees && !(writeAnyway && writeAnyway(checked.lines)))
        return {false, msg::kExportWouldDecideDifferently, {}};
    const CSource& c = checked.source;
    // The folder gets one trailing slash: "out" becomes "out/", while "out/" and "" stay as they
    // are.
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Header and source go through one atomic write.
    const FileResult written = WriteFilesAtomically({{dir + c.headerName, {c.header.begin(), c.header.end()}},
                                                     {dir + c.sourceName, {c.source.begin(), c.source.end()}}});
    // Sizes are added only after a successful write, and the code size is measured from the source
    // file just written.
    if (written.ok && report && !checked.sizes.empty()) {
        report->push_back(checked.sizes);
        report->push_back(DescribeCodeSize(MeasureCodeSize(dir + c.sourceName)));
    }
    return written;
}

FileResult CSession::ExportOnnx(const std::string& path, CNumberType type, const std::string& version,
                                std::vector<std::string>* report,
                                const std::function<bool(const std::vector<std::string>&)>& writeAnyway) {
    // Unlike the C exports, no prefix is checked; only a network is needed.
    if (!m_runner.Locked([&] { return m_project.Model() != nullptr; }))
        return {false, Format(msg::kCannotWriteIn, "ONNX", msg::kNoNetwork), {}};
    const CheckedOnnx checked = m_runner.Locked([&] { return MakeCheckedOnnx(m_project, type, version); });
    if (!checked.refusal.empty()) return {false, Format(msg::kCannotWriteIn, "ONNX", checked.refusal.c_str()), {}};
    if (report) *report = checked.lines;
    if (!checked.agrees && !(writeAnyway && writeAnyway(checked.lines)))
        return {false, msg::kOnnxWouldDecideDifferently, {}};
    return WriteFilesAtomically({{path, {checked.bytes.begin(), checked.bytes.end()}}});
}

FileResult CSession::ExportArduino(const std::string& folder, const std::string& prefix, CNumberType type,
                                   bool fixedInputs, std::vector<std::string>* report,
                                   const std::function<bool(const std::vector<std::string>&)>& writeAnyway) {
    const std::string what = "an Arduino library";
    // The number type and input combination is checked first, before the prefix or the network.
    if (const std::string why = ArduinoRefusal(type, fixedInputs); !why.empty())
        return {false, Format(msg::kCannotWriteIn, what.c_str(), why.c_str()), {}};
    if (!IsValidCPrefix(prefix)) return WriteCSource(folder, m_project, prefix);  // says why
    if (!m_runner.Locked([&] { return m_project.Model() != nullptr; }))
        return {false, Format(msg::kCannotWriteIn, what.c_str(), msg::kNoNetwork), {}};
    const CheckedCSource checked = m_runner.Locked([&] { return MakeCheckedCSource(m_project, type, prefix, true, fixedInputs); });
    if (!checked.refusal.empty()) return {false, Format(msg::kCannotWriteIn, what.c_str(), checked.refusal.c_str()), {}};
    if (report) *report = checked.lines;
    if (!checked.agrees && !(writeAnyway && writeAnyway(checked.lines)))
        return {false, msg::kExportWouldDecideDifferently, {}};
    std::error_code ec;
    for (const std::string& sub : ArduinoLibraryFolders(folder))
        if (std::filesystem::create_directories(sub, ec); !std::filesystem::is_directory(sub))
            return {false, "cannot create the folder " + sub + (ec ? ": " + ec.message() : std::string()), {}};
    const std::vector<FileToWrite> files =
        m_runner.Locked([&] { return ArduinoLibraryFiles(m_project, type, fixedInputs, checked.source, folder); });
    return WriteFilesAtomically(files);
}

// ------------------------------------------------------------------- undo

UndoStep CSession::Capture(const std::string& name) {
    UndoStep step;
    step.name = name;
    // The step keeps the change counter it was taken at, so Restore can tell whether the restored
    // state is the saved one.
    step.state = m_state;
    m_runner.Locked([&] {
        // Written in pieces: a big project's scenarios are never held twice.
        step.image = m_history.Keep(ProjectHeadBytes(m_project), [&](const UndoHistory::Sink& sink) {
            EmitScenarioBytes(m_project, UndoHistory::kChunkBytes, sink);
        });
        if (const CReceptorMgr* m = m_project.Model())
            for (const auto& r : m->m_receptors) step.labels.emplace_back(r->m_ID, r->m_label);
    });
    return step;
}

bool CSession::Restore(const UndoStep& step) {
    // Name, type and model name are saved first, because installing the read image replaces them
    // and they are put back afterwards.
    const std::string name = m_project.m_name;
    const std::int32_t type = m_project.m_iProjectType;
    const std::string modelName = m_project.Model() ? m_project.Model()->m_name : std::string();
    // Read from the step's pieces: a big project's image is never joined whole.
    CProject fresh;
    const FileResult r = ReadProjectPieces(step.image.head, step.image.chunks, "undo", fresh);
    if (r.ok) m_runner.Locked([&] { InstallLoaded(fresh, "undo", m_project); });
    // A failed read returns before anything is installed, so the project stays as it was.
    if (!r.ok) return false;
    m_lastRun = RunSummary{};  // it described the project as it was
    m_runner.Locked([&] {
        m_project.m_name = name;
        m_project.m_iProjectType = type;
        if (CReceptorMgr* m = m_project.Model()) {
            m->m_name = modelName;
            for (const auto& [id, label] : step.labels)
                if (CReceptor* r = m->FindReceptor(id)) r->m_label = label;
        }
        // The image holds no scores, so the scenarios are scored again against the restored
        // network.
        m_project.ScoreScenariosKeepingInputs();
        MarkHeldOutPart();
    });
    Changed(kChangedProject | kChangedElements | kChangedLayout | kChangedNetwork | kChangedScenarios | kChangedTraining);
    m_state = step.state;  // the project is again as it was then: saved then, saved now
    ToldModified();        // the change above told "modified" before the state was known
    return true;
}

bool CSession::Step(UndoHistory::Way way) {
    if (!m_history.Can(way) || Training() || !m_project.m_bOpen) return false;
    UndoStep step = m_history.Take(way);
    // The present state is captured before Restore overwrites the project, and it is stored under
    // the taken step's name.
    UndoStep current = Capture(step.name);
    // A state that cannot be read back is dropped rather than half applied.
    if (!Restore(step)) return false;
    // The captured present goes back to the history only after a successful restore.
    m_history.PutBack(way, std::move(current));
    return true;
}

bool CSession::Undo() { return Step(UndoHistory::Way::Undo); }

bool CSession::Redo() { return Step(UndoHistory::Way::Redo); }

}  // namespace ks
