/*
 * Implements the new, import, info and export subcommands of kestrine-cli, along with the checks
 * and error printers they share. Every command checks its outputs with CheckOutput before doing
 * any work, then builds or loads a CProject and writes it last. New and Import build through a
 * CSession over a QSettingsStore and a ConsolePrompt, and save through SaveProject. Export
 * collects every file it would write into one list, which must hold distinct paths, and writes
 * them with WriteFilesAtomically only after all checks pass. Errors go to standard error as
 * "kestrine-cli: ..." and come back as the ExitCode values.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "files/arduino_export.h"
#include "files/c_export.h"
#include "files/code_size.h"
#include "files/export_verify.h"
#include "files/data_import.h"
#include "files/device_run.h"
#include "files/header_file.h"
#include "files/messages.h"
#include "files/onnx_export.h"
#include "files/project_file.h"
#include "model/project.h"
#include "model/prompt.h"
#include "model/random.h"
#include "model/text.h"
#include "qt/qsettings_store.h"
#include "session/session.h"
#include "training/recommendation.h"

namespace ks::cli {

namespace {

// The view an import lays the network out for (Align All fits it to the window's).
constexpr std::int32_t kViewWidth = 720;
constexpr std::int32_t kViewHeight = 420;

}  // namespace

// Any failure returns kFailed through Report. The path is not prepended because SaveProjectFile's
// message already names the file.
int SaveProject(const std::string& path, const CProject& p) {
    const FileResult r = SaveProjectFile(path, p);
    if (!r.ok) return Report(r.message);  // it names the file
    return kOk;
}

// Leaves code untouched on success. Export starts code at kOk, so its final return is kOk once the
// load has worked.
bool Load(const std::string& path, CProject& p, int& code) {
    const FileResult r = LoadProjectFile(path, p);
    if (!r.ok) {
        code = Report(r.message);
        return false;
    }
    return true;
}




// Joins the two parts with ": ", e.g. Fail("importing d.csv", "no such file") prints
// "kestrine-cli: importing d.csv: no such file".
int Fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "kestrine-cli: %s: %s\n", what.c_str(), why.c_str());
    return kFailed;
}

int Report(const std::string& message) {
    std::fprintf(stderr, "kestrine-cli: %s\n", message.c_str());
    return kFailed;
}

// Usage errors exit with kUsage (2), while Fail and Report exit with kFailed (1), so a script can
// tell a bad command line from a failed command.
int Usage(const std::string& why) {
    std::fprintf(stderr, "kestrine-cli: usage: %s\n", why.c_str());
    return kUsage;
}

namespace {

// Looks only at the file name, so a dot in a folder ("v1.2/model") gives no extension. A name
// whose only dot is its first character (".ksm") also has none. Example: "out/Model.KSM" gives
// ".ksm", and "notes" gives "".
std::string LowerExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string e = name.substr(dot);
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// Extensions that say what a file is; a write of another kind to one of them is a slip.
const char* KindOfExtension(const std::string& e) {
    if (e == ".ksm") return "a project file";
    if (e == ".ksr") return "a runtime file";
    if (e == ".csv" || e == ".tsv" || e == ".txt" || e == ".data") return "a data file";
    if (e == ".h" || e == ".c") return "C source";
    if (e == ".json") return "a JSON file";
    return nullptr;
}

}  // namespace

// The checks run in order: folder, same file as an input, writable, then the extension. Force
// skips only the extension check; the first three refuse whatever --force says.
int CheckOutput(const std::string& output, OutputKind kind, const std::vector<std::string>& inputs, bool force) {
    std::error_code ec;
    if (std::filesystem::is_directory(output, ec)) return Report("cannot write " + output + ": it is a folder");
    for (const std::string& in : inputs) {
        // Empty inputs are skipped; callers pass o.output even when no runtime file is asked for.
        if (in.empty()) continue;
        if (const FileResult r = CheckNotSameFile(in, output); !r.ok) return Report(r.message);
        // The same check by name, for an output that does not exist yet (a link to an input's name).
        if (ResolvedPath(in) == ResolvedPath(output))
            return Report("cannot write " + output + ": it is the same file as " + in + ", which the command also uses");
    }
    if (const FileResult r = CheckWritable(output); !r.ok) return Report(r.message);
    if (force) return kOk;
    const std::string e = LowerExtension(output);
    const char* says = KindOfExtension(e);
    // Project and Runtime outputs must carry exactly their own extension if they carry a known
    // one. Text outputs are refused only when named like a project or runtime file.
    const char* wanted = kind == OutputKind::Project ? ".ksm" : kind == OutputKind::Runtime ? ".ksr" : nullptr;
    // Examples: a Project to "d.csv" says "a data file", and ".csv" is not ".ksm", so it slips. A
    // Text output to "a.json" is no slip. A Text output to "a.ksr" is a slip. An unknown or
    // missing extension ("a.bin", "a") makes says null, so it is never a slip.
    const bool slip = says && (wanted ? e != wanted : (e == ".ksm" || e == ".ksr"));
    if (slip)
        return Report(Format("not writing %s: its name says %s (%s); use --force to write it anyway", output.c_str(), says,
                             e.c_str()));
    return kOk;
}

// Only bytes below 0x20 and 0x7F are rewritten; bytes from 0x80 up pass unchanged, so UTF-8 names
// stay readable. Example: a tab becomes the four characters "\x09".
std::string Visible(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += Format("\\x%02X", u);
        else
            out += c;
    }
    return out;
}

// Compares the resolved path of every pair and reports the first pair that match. With n outputs
// this makes n(n-1)/2 comparisons.
int CheckDistinctOutputs(const std::vector<std::string>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (!outputs[i].empty() && ResolvedPath(outputs[i]) == ResolvedPath(outputs[j]))
                return Report("cannot write " + outputs[i] + " and " + outputs[j] +
                              ": they are the same file, and one would replace the other");
    return kOk;
}

int New(const NewOptions& o) {
    // Checked before anything is built, so a bad output name costs no work.
    if (CheckOutput(o.output, OutputKind::Project, {}, o.force) != kOk) return kFailed;
    QSettingsStore store;
    // Seeded before the project and session are made, so whatever they draw while building the
    // network follows o.seed.
    SeedRandom(o.seed);
    CProject p(&store);
    ConsolePrompt prompt;
    CSession session(p, prompt, &store);
    session.NewProject();
    p.m_name = o.name;
    return SaveProject(o.output, p);
}

int Import(const ImportOptions& o) {
    // The data file counts as an input, so the import cannot be written over its own data.
    if (CheckOutput(o.output, OutputKind::Project, {o.data}, o.force) != kOk) return kFailed;
    QSettingsStore store;
    CDataImport import;
    import.Choose(o.data);
    if (!import.m_bFileChosen) return Fail("importing " + o.data, "no such file");
    import.m_bScenarioNames = o.names;
    import.m_bNoHeader = o.noHeader;
    // Any other word, including the default "keep", leaves CDataImport's own missing-value
    // setting.
    if (o.missing == "drop")
        import.m_missing = MissingValues::Drop;
    else if (o.missing == "refuse")
        import.m_missing = MissingValues::Refuse;
    SeedRandom(o.seed);
    CProject p(&store);
    ConsolePrompt prompt;  // says why a file is refused, naming it
    CSession session(p, prompt, &store);
    // Failures are printed by the ConsolePrompt during the import, so the check below only needs
    // to return kFailed.
    session.ImportProject(import, o.bias);
    if (!import.m_report.ok) return kFailed;
    // Lays the network out for the fixed view before UpdateNetwork, so the saved project holds the
    // aligned positions.
    p.AlignInView(kViewWidth, kViewHeight);
    p.UpdateNetwork();
    // What was built goes to standard output, the warnings to standard error.
    for (const std::string& line : ImportSummary(import, p)) {
        // rfind at position 0 is a starts-with test. Warnings reach standard error even with
        // --quiet; only the summary lines are silenced.
        if (line.rfind("warning: ", 0) == 0)
            std::fprintf(stderr, "kestrine-cli: %s\n", line.c_str());
        else if (!o.quiet)
            std::printf("%s\n", Visible(line).c_str());
    }
    // The recommendation is derived from the freshly imported project before it is saved.
    if (!o.quiet) std::printf("%s\n", Visible(RecommendationSentence(RecommendTraining(p))).c_str());
    return SaveProject(o.output, p);
}

namespace {


// Red is the low byte. Example: 0x00336699 gives R 0x99, G 0x66, B 0x33, so "#996633".
std::string Hex(COLORREF c) {  // 0x00BBGGRR as #RRGGBB
    return Format("#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

// %.17g keeps enough digits to read the same double back, e.g. 0.1 prints as 0.10000000000000001.
// NaN and the infinities print as null.
std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

int Info(const std::string& file, bool json) {
    // The scenarios are counted where they lie, not built: a million of them
    // is summed up in the time of reading the file and the memory of its network.
    CProject fresh, p;
    ProjectSummary summary;
    // Fills the scenario count in summary while reading into fresh, then installs fresh as p, so
    // the figures below come from p and summary together.
    if (const FileResult r = ReadProjectSummary(file, fresh, summary); !r.ok) return Report(r.message);
    InstallLoaded(fresh, file, p);
    const CReceptorMgr& m = *p.Model();
    const long long scenarios = summary.scenarios;
    if (json) {
        // Both lists open with "["; their closing "]" is in the final format string. A size above
        // 1 means an item is already there and needs a comma first.
        std::string in = "[", out = "[";
        for (const auto& v : p.m_inputs.m_items) {
            if (in.size() > 1) in += ", ";
            in += Format("{\"name\": %s, \"id\": %d, \"type\": %s", JsonString(v->m_name).c_str(), v->m_ID,
                         JsonString(VariableTypeName(v->m_iType)).c_str());
            // A descriptor list has named items in place of a numeric range, so it gets "items"
            // instead of "minimum" and "maximum".
            if (v->m_iType == kDescriptorList) {
                in += ", \"items\": [";
                for (std::size_t i = 0; i < v->m_items.size(); ++i)
                    in += (i ? ", " : "") + JsonString(v->m_items[i]->text);
                in += "]";
            } else {
                in += ", \"minimum\": " + JsonNumber(v->m_dMin) + ", \"maximum\": " + JsonNumber(v->m_dMax);
            }
            in += ", \"value\": " + JsonNumber(v->m_dValue) + "}";
        }
        for (const auto& o : p.m_outputs.m_items) {
            if (out.size() > 1) out += ", ";
            out += Format("{\"name\": %s, \"id\": %d, \"colour\": \"%s\"}", JsonString(o->m_name).c_str(), o->m_ID,
                          Hex(o->m_colour).c_str());
        }
        std::printf(
            "{\"name\": %s, \"inputs\": %d, \"outputs\": %d, \"receptors\": %zu, \"sensors\": %d, "
            "\"processors\": %d, \"biases\": %d, \"actions\": %d, \"connections\": %zu, \"scenarios\": %lld, "
            "\"model_type\": %d, \"learn_rate\": %s, \"momentum\": %s, \"reset_limit\": %d, "
            "\"tolerance\": %s, \"input_list\": %s], \"output_list\": %s]}\n",
            JsonString(p.m_name).c_str(), p.m_inputs.Count(), p.m_outputs.Count(), m.m_receptors.size(),
            m.CountReceptors(kSensor), m.CountReceptors(kProcessor), m.CountReceptors(kBias),
            m.CountReceptors(kAction), m.m_connections.size(), scenarios, m.m_iModelType,
            JsonNumber(m.m_dLearnRate).c_str(), JsonNumber(m.m_dMomentum).c_str(), m.m_iResetLimit,
            JsonNumber(m.m_dTolerance).c_str(), in.c_str(), out.c_str());
        return kOk;
    }
    // Names and values come from data files, so they pass through Visible before reaching the
    // terminal.
    std::printf("name: %s\n", Visible(p.m_name).c_str());
    std::printf("inputs: %d\noutputs: %d\n", p.m_inputs.Count(), p.m_outputs.Count());
    std::printf("receptors: %zu (sensors %d, processors %d, biases %d, actions %d)\n", m.m_receptors.size(),
                m.CountReceptors(kSensor), m.CountReceptors(kProcessor), m.CountReceptors(kBias),
                m.CountReceptors(kAction));
    std::printf("connections: %zu\nscenarios: %lld\n", m.m_connections.size(), scenarios);
    std::printf("learn rate: %g\nmomentum: %g\nreset limit: %d\ntolerance: %g\n", m.m_dLearnRate, m.m_dMomentum,
                m.m_iResetLimit, m.m_dTolerance);
    for (const auto& v : p.m_inputs.m_items) {
        std::string line = Format("input \"%s\" (ID %d): %s", v->m_name.c_str(), v->m_ID, VariableTypeName(v->m_iType));
        if (v->m_iType == kDescriptorList) {
            line += ", items:";
            for (std::size_t i = 0; i < v->m_items.size(); ++i) line += (i ? ", " : " ") + v->m_items[i]->text;
        } else if (v->m_iType != kBoolean) {
            line += Format(" from %g to %g", v->m_dMin, v->m_dMax);
        }
        std::printf("%s; value %s\n", Visible(line).c_str(), Visible(v->ValueText()).c_str());
    }
    for (const auto& o : p.m_outputs.m_items)
        std::printf("output \"%s\" (ID %d): colour %s\n", Visible(o->m_name).c_str(), o->m_ID, Hex(o->m_colour).c_str());
    return kOk;
}

// Builds the small export for the device --target names and runs the
// scenarios there (as many as its memory holds beside the network): prints
// the figures; refuses, unless --force, a network that does not fit or
// decides a scenario differently there. A missing compiler is said, and the
// export goes on.
int MeasureOnTarget(const ExportOptions& o, CProject& p, CNumberType type, bool fixedInput, const CheckedCSource& checked) {
    // Any target word other than "avr" is measured as Cortex-M4.
    const DeviceTarget target = o.target == "avr" ? DeviceTarget::Avr : DeviceTarget::CortexM4;
    const DeviceLimits limits = LimitsOf(target);
    // Tables larger than the device's program memory are refused before its compiler is asked.
    if (static_cast<long>(checked.tableBytes) > limits.flash && !o.force)
        return Report(Format("nothing written: the network does not fit %s: its tables alone take %zu bytes of program "
                             "memory where it has %ld (--force writes it anyway)",
                             limits.name, checked.tableBytes, limits.flash));
    std::string refusal;
    const SmallNet net = BuildSmallNet(p, type, refusal, fixedInput);
    if (!refusal.empty()) return Report("cannot export " + o.file + ": " + refusal);
    // At least 1, so a network with no inputs cannot divide by zero below.
    const std::size_t inputs = std::max<std::size_t>(p.m_inputs.m_items.size(), 1);
    // On AVR the row cap shrinks as inputs grow. With 3 inputs, 4096/12 = 341 is clamped to 100.
    // With 20 inputs, 4096/80 = 51. With 2000 inputs the quotient is 0 and is clamped to 1.
    // Cortex-M4 always takes up to 200.
    const std::size_t most = target == DeviceTarget::Avr ? std::clamp<std::size_t>(4096 / (4 * inputs), 1, 100) : 200;
    std::vector<std::vector<double>> rows;
    if (const CScenarioMgr* sm = p.Scenarios())
        for (const auto& s : sm->Scenarios())
            if (rows.size() < most) rows.push_back(ScenarioInputs(p, *s));
    const DeviceRun run = RunOnDevice(target, checked.source, net, o.cPrefix, rows);
    for (const std::string& line : DescribeDeviceRun(target, run)) std::printf("%s\n", line.c_str());
    // A failed build with a log means the compiler ran and refused the code. A failed build with
    // no log means no compiler, and the export continues.
    if (!run.built && !run.log.empty() && !o.force)  // the compiler is there and refused it
        return Report("nothing written: " + run.why + " (--force writes it anyway):\n" + run.log);
    if (!run.built) return kOk;
    // A negative stack figure adds nothing to the RAM total.
    const long ram = run.ram + std::max(run.stack, 0L);
    if ((run.flash > limits.flash || ram > limits.ram) && !o.force)
        return Report(Format("nothing written: the network does not fit %s: %ld bytes of program memory and %ld of RAM "
                             "where it has %ld and %ld (--force writes it anyway)",
                             limits.name, run.flash, ram, limits.flash, limits.ram));
    if (!run.ran) return kOk;
    // If the device returned a different number of decisions than rows sent, the count starts at
    // the row count. Then each compared row whose device decision differs from EmulateSmallNet
    // adds one.
    std::size_t differ = run.decisions.size() == rows.size() ? 0 : rows.size();
    for (std::size_t i = 0; i < rows.size() && i < run.decisions.size(); ++i)
        differ += run.decisions[i] != EmulateSmallNet(net, rows[i].data());
    if (differ > 0 && !o.force)
        return Report(Format("nothing written: %zu of %zu scenarios were decided on the emulated device otherwise than "
                             "the export's check expects (--force writes it anyway)",
                             differ, rows.size()));
    return kOk;
}

namespace {

// The options that cannot go together, or 0 (kOk) if they can.
int ExportUsageError(const ExportOptions& o) {
    // At least one of the four outputs must be asked for.
    if (o.output.empty() && o.cSourceDir.empty() && o.onnx.empty() && o.arduinoDir.empty()) {
        std::fprintf(stderr, "kestrine-cli: usage: export needs -o FILE.ksr, --c-source DIR, --onnx FILE.onnx, "
                             "--arduino DIR or more\n");
        return kUsage;
    }
    // --target measures compiled C, so it needs C source or an Arduino library to measure.
    if (!o.target.empty() && o.cSourceDir.empty() && o.arduinoDir.empty()) {
        std::fprintf(stderr, "kestrine-cli: usage: --target measures the C source or the Arduino library: give --c-source "
                             "DIR with --c-type float or fixed, or --arduino DIR\n");
        return kUsage;
    }
    if (!o.target.empty() && !o.cSourceDir.empty() && o.cType == "double") {
        std::fprintf(stderr, "kestrine-cli: usage: --target measures float or fixed-point C source: add --c-type float or "
                             "--c-type fixed\n");
        return kUsage;
    }
    // Integer inputs need fixed point: of the C source (or of nothing else asked for) and of the library.
    const bool cSourceNotFixed = o.cType != "fixed" && (!o.cSourceDir.empty() || o.arduinoDir.empty());
    if (o.cInput == "fixed" && (cSourceNotFixed || (!o.arduinoDir.empty() && o.arduinoType != "fixed"))) {
        std::fprintf(stderr, "kestrine-cli: usage: --c-input fixed needs --c-type fixed (the others take inputs in their own type)\n");
        return kUsage;
    }
    return kOk;
}

// --c-type's (and the Arduino library's) word: double, float or fixed.
CNumberType NumberTypeOf(const std::string& word) {
    // Any word other than "float" or "fixed" gives Double.
    return word == "float" ? CNumberType::Float : word == "fixed" ? CNumberType::Fixed : CNumberType::Double;
}

// The runtime file and the header beside it.
int AddRuntimeFiles(const ExportOptions& o, CProject& p, std::vector<FileToWrite>& files, std::string& headerPath,
                    int& inputs, int& outputs) {
    if (CheckOutput(o.output, OutputKind::Runtime, {o.file}, o.force) != kOk) return kFailed;
    // The header goes in the runtime file's folder. Example: "out/m.ksr" puts it at "out/" plus
    // msg::kHeaderFileName, while "m.ksr" puts it in the current folder. Only '/' is taken as a
    // separator.
    const auto slash = o.output.find_last_of('/');
    headerPath = (slash == std::string::npos ? std::string() : o.output.substr(0, slash + 1)) + msg::kHeaderFileName;
    // Forced, so the header's fixed name skips the extension test. It is still refused if it is
    // the project or the runtime file itself.
    if (CheckOutput(headerPath, OutputKind::Text, {o.file, o.output}, true) != kOk) return kFailed;
    const std::string header = BuildHeaderText(p, &inputs, &outputs);
    files.push_back({headerPath, {header.begin(), header.end()}});
    files.push_back({o.output, RuntimeBytes(p)});
    return kOk;
}

int AddCSourceFiles(const ExportOptions& o, CProject& p, std::vector<FileToWrite>& files, std::string& sizes) {
    std::error_code ec;
    // A failure here is judged by the is_directory check; ec only adds its message to the report.
    std::filesystem::create_directories(o.cSourceDir, ec);
    if (!std::filesystem::is_directory(o.cSourceDir))
        return Report("cannot create the folder " + o.cSourceDir + (ec ? ": " + ec.message() : std::string()));
    const CNumberType type = NumberTypeOf(o.cType);
    // The source is generated and checked against the project's scenarios before any path is added
    // to files.
    const CheckedCSource checked = MakeCheckedCSource(p, type, o.cPrefix, o.verify, o.cInput == "fixed");
    if (!checked.refusal.empty()) return Report("cannot export " + o.file + " as " + o.cType + " C source: " + checked.refusal);
    for (const std::string& line : checked.lines) std::printf("%s\n", line.c_str());
    if (!checked.agrees && !o.force)
        return Report("nothing written: a scenario would be decided differently by the " + o.cType +
                      " C source (--force writes it anyway)");
    const CSource& c = checked.source;
    sizes = checked.sizes;
    // Measured before the C files join the list. A refusal on the device returns kFailed, and
    // Export then writes nothing at all.
    if (!o.target.empty() && MeasureOnTarget(o, p, type, o.cInput == "fixed", checked) != kOk) return kFailed;
    for (const auto& [name, text] : {std::pair{c.headerName, c.header}, std::pair{c.sourceName, c.source}}) {
        const std::string path = o.cSourceDir + "/" + name;
        if (CheckOutput(path, OutputKind::Text, {o.file, o.output}, true) != kOk) return kFailed;
        files.push_back({path, {text.begin(), text.end()}});
    }
    return kOk;
}

int AddArduinoFiles(const ExportOptions& o, CProject& p, std::vector<FileToWrite>& files) {
    std::error_code ec;
    for (const std::string& folder : ArduinoLibraryFolders(o.arduinoDir)) std::filesystem::create_directories(folder, ec);
    for (const std::string& folder : ArduinoLibraryFolders(o.arduinoDir))
        if (!std::filesystem::is_directory(folder))
            return Report("cannot create the folder " + folder + (ec ? ": " + ec.message() : std::string()));
    const CNumberType type = NumberTypeOf(o.arduinoType);
    const bool fixedInput = o.arduinoInput == "fixed";
    // Verification is always on for the library, whatever --verify says.
    const CheckedCSource checked = MakeCheckedCSource(p, type, o.cPrefix, true, fixedInput);
    if (!checked.refusal.empty())
        return Report("cannot export " + o.file + " as an Arduino library in " + o.arduinoType + ": " + checked.refusal);
    for (const std::string& line : checked.lines) std::printf("%s\n", line.c_str());
    if (!checked.agrees && !o.force)
        return Report("nothing written: a scenario would be decided differently by the Arduino library (--force "
                      "writes it anyway)");
    // When both C source and a library are asked for, only the C source's call measures on the
    // target, so the device is run once.
    if (!o.target.empty() && o.cSourceDir.empty() &&
        MeasureOnTarget(o, p, type, fixedInput, checked) != kOk)
        return kFailed;
    for (FileToWrite& f : ArduinoLibraryFiles(p, type, fixedInput, checked.source, o.arduinoDir)) {
        if (CheckOutput(f.path, OutputKind::Text, {o.file, o.output}, true) != kOk) return kFailed;
        files.push_back(std::move(f));
    }
    return kOk;
}

int AddOnnxFile(const ExportOptions& o, CProject& p, std::vector<FileToWrite>& files) {
    if (CheckOutput(o.onnx, OutputKind::Text, {o.file, o.output}, o.force) != kOk) return kFailed;
    // Any onnxType other than "float" exports in double.
    const CheckedOnnx onnx = MakeCheckedOnnx(p, o.onnxType == "float" ? CNumberType::Float : CNumberType::Double, KESTRINE_VERSION);
    if (!onnx.refusal.empty()) return Report("cannot export " + o.file + " as ONNX: " + onnx.refusal);
    for (const std::string& line : onnx.lines) std::printf("%s\n", line.c_str());
    if (!onnx.agrees && !o.force)
        return Report("nothing written: a scenario would be decided differently by the ONNX model (--force writes it anyway)");
    files.push_back({o.onnx, {onnx.bytes.begin(), onnx.bytes.end()}});
    return kOk;
}

// What was written, once it is.
void ReportExported(const ExportOptions& o, CProject& p, const std::string& headerPath, int inputs, int outputs,
                    const std::string& sizes) {
    // Only the runtime export writes the header that NamesNotValidInHeader judges.
    if (!o.output.empty())
        if (const std::vector<std::string> bad = NamesNotValidInHeader(p); !bad.empty()) {
            std::string list;
            // Quotes at most five names, and the rest are counted. Example: seven bad names print
            // five quoted names then " and 2 more".
            for (std::size_t i = 0; i < bad.size() && i < 5; ++i) list += (i ? ", \"" : "\"") + bad[i] + "\"";
            if (bad.size() > 5) list += Format(" and %zu more", bad.size() - 5);
            std::fprintf(stderr,
                         "kestrine-cli: warning: %s uses names that are not C identifiers (%s), so it will not compile "
                         "as it is; the header export --c-source writes (%s_net.h) has valid names for every input "
                         "and output\n",
                         headerPath.c_str(), list.c_str(), o.cPrefix.c_str());
        }
    if (!o.output.empty()) {
        std::printf("%s\n", Format(msg::kHeaderWritten, inputs, outputs, headerPath.c_str()).c_str());
        std::printf(msg::kRuntimeReady, p.m_name.c_str());
        std::printf("\n");
    }
    if (!o.cSourceDir.empty())
        std::printf("C source written: %s/%s_net.h and %s_net.c\n", o.cSourceDir.c_str(), o.cPrefix.c_str(),
                    o.cPrefix.c_str());
    if (!o.onnx.empty()) std::printf("ONNX model written: %s\n", o.onnx.c_str());
    if (!o.arduinoDir.empty())
        std::printf("Arduino library written: %s (example: examples/Decide/Decide.ino)\n", o.arduinoDir.c_str());
    // sizes is filled only by AddCSourceFiles, so the C file named below exists once it is
    // non-empty.
    if (!sizes.empty()) {
        std::printf("%s\n", sizes.c_str());
        // The code's size depends on the compiler and the target: measured with the one asked for.
        std::printf("%s\n", DescribeCodeSize(MeasureCodeSize(o.cSourceDir + "/" + o.cPrefix + "_net.c")).c_str());
    }
}

}  // namespace

int Export(const ExportOptions& o) {
    // Option conflicts are caught before the project is read.
    if (const int usage = ExportUsageError(o); usage != kOk) return usage;
    if (!o.arduinoDir.empty())
        if (const std::string why = ArduinoRefusal(NumberTypeOf(o.arduinoType), o.arduinoInput == "fixed"); !why.empty())
            return Report("cannot export " + o.file + " as an Arduino library: " + why);
    // The prefix names the generated C files and symbols, so it is checked only when C source or a
    // library is asked for.
    if ((!o.cSourceDir.empty() || !o.arduinoDir.empty()) && !IsValidCPrefix(o.cPrefix))
        return Report(Format(msg::kNotACPrefix, o.cPrefix.c_str()));
    CProject p;
    int code = kOk;
    if (!Load(o.file, p, code)) return code;
    if (!p.Model()) return Report("cannot export " + o.file + ": " + msg::kNoNetwork);
    // Everything is checked and made before anything is written, and written
    // all or nothing: a failed export leaves no part of itself behind.
    std::vector<FileToWrite> files;
    std::string headerPath, sizes;
    int inputs = 0, outputs = 0;
    // Each Add step appends to files in this order: runtime and header, C source, Arduino, then
    // ONNX. The first failure returns before anything is written.
    if (!o.output.empty() && AddRuntimeFiles(o, p, files, headerPath, inputs, outputs) != kOk) return kFailed;
    if (!o.cSourceDir.empty() && AddCSourceFiles(o, p, files, sizes) != kOk) return kFailed;
    if (!o.arduinoDir.empty() && AddArduinoFiles(o, p, files) != kOk) return kFailed;
    if (!o.onnx.empty() && AddOnnxFile(o, p, files) != kOk) return kFailed;
    std::vector<std::string> paths;
    for (const FileToWrite& f : files) paths.push_back(f.path);
    // Paths from different Add steps can still meet, e.g. an ONNX file named like a generated C
    // file, so all of them are compared together before writing.
    if (CheckDistinctOutputs(paths) != kOk) return kFailed;
    if (const FileResult r = WriteFilesAtomically(files); !r.ok) return Report(r.message);
    ReportExported(o, p, headerPath, inputs, outputs, sizes);
    return code;
}


}  // namespace ks::cli
