#pragma once
// The subcommands of kestrine-cli. Each returns the process exit code.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/prompt.h"
#include "model/text.h"
#include "model/training_defaults.h"
#include "training/run_monitor.h"

namespace ks {
class CProject;
class CSession;
struct CrossvalResult;
struct DataTable;
struct EvaluationReport;
struct Importance;
}

namespace ks::cli {

// 3: a limit or a plateau ended training before every scenario was learned;
// 4: a signal (Ctrl-C, SIGTERM) ended it (the best state is saved either way).
enum ExitCode : int { kOk = 0, kFailed = 1, kUsage = 2, kStoppedByLimit = 3, kInterrupted = 4 };

// The command-line tool answers nothing interactively: notices go to stderr,
// questions are answered Yes.
class ConsolePrompt : public IPrompt {
public:
    Answer Ask(const std::string&, Buttons) override { return Answer::Yes; }
    void Notify(const std::string& text) override { std::fprintf(stderr, "kestrine-cli: %s\n", text.c_str()); }
};

// A text from a data file as a terminal may show it: control characters
// (an escape sequence that would clear the screen or retitle the window)
// become visible as \xHH.
std::string Visible(const std::string& text);

// Prints "kestrine-cli: <what>: <why>" to stderr and returns kFailed.
int Fail(const std::string& what, const std::string& why);
// Prints "kestrine-cli: <message>" (a message that names its file) and returns kFailed.
int Report(const std::string& message);

// What a command writes, for the checks before anything is written.
enum class OutputKind { Project, Runtime, Text };
// Refuses (printing why) an output that is a folder, the same file as one of
// the inputs, or, unless forced, has the extension of another kind of file
// (a project written to d.csv). Returns kOk or kFailed.
int CheckOutput(const std::string& output, OutputKind kind, const std::vector<std::string>& inputs, bool force);
// Refuses (printing why) outputs of one command that are the same file,
// through links and whether they exist yet or not, whatever --force says.
int CheckDistinctOutputs(const std::vector<std::string>& outputs);

struct NewOptions {
    std::string output;
    std::string name;
    std::uint32_t seed = 1;
    bool force = false;
};
int New(const NewOptions& o);

struct ImportOptions {
    std::string data;
    std::string output;
    bool names = false;
    bool bias = false;
    bool noHeader = false;
    bool quiet = false;
    std::string missing = "keep";  // keep, drop or refuse
    std::uint32_t seed = 1;
    bool force = false;
};
int Import(const ImportOptions& o);

int Info(const std::string& file, bool json);

struct TrainOptions {
    std::string file;
    std::string output;
    std::optional<std::uint32_t> seed;
    std::int32_t maxCycles = 0;
    double maxSeconds = 0.0;
    std::optional<double> learnRate, momentum;
    std::optional<std::int32_t> batchSize, resetLimit;
    bool useMomentum = false;
    bool errorCorrection = false;
    bool quiet = false;
    std::string method;  // "winner" or "rprop"; empty: the stored choice
    std::optional<double> holdout;  // fraction of the scenarios kept out of training
    // Cycles without a better figure before stopping: -1 (not given) stops
    // after kFoldPatience so no run waits for ever; 0: no plateau stop.
    std::int32_t patience = -1;
    std::int32_t threads = 0;   // resilient back-propagation's threads (0: one per core)
    std::optional<double> weightDecay;  // resilient back-propagation's L2 penalty
    std::string classWeights;           // "balanced" or "none"; empty: none
    std::string curve;          // CSV file for the learning curve
    bool json = false;
    bool force = false;
};
int Train(const TrainOptions& o);

// What train and crossval share. The training parameters of the project as
// the options change them (learn rate, method, patience, ...); then those
// given to the project, with the seed.
TrainingParameters TrainingParametersOf(const CProject& p, const TrainOptions& o);
void ApplyTrainOptions(CProject& p, const TrainOptions& o);
// Trains the project until the monitor or the training ends it, showing
// progress on standard error unless quiet (one updating line on a terminal,
// else a line every 5 seconds). Ctrl-C and SIGTERM end the run at the end of
// the current cycle. Afterwards the best state is restored and every
// scenario evaluated. False when training could not start.
bool TrainToEnd(CSession& session, CRunMonitor& monitor, bool quiet);
// The flag Ctrl-C and SIGTERM set once the handlers are installed.
const std::atomic<bool>& StopSignals();
// Writes the learning curve as CSV; an empty text or why it failed.
std::string WriteCurve(const std::string& path, const std::vector<RunFigures>& curve, bool heldOut);

// crossval trains each fold as recommended for imported data (resilient
// back-propagation, bias receptors, weight decay) unless told otherwise.
struct CrossvalOptions {
    std::string data;
    std::int32_t folds = 10;
    bool names = false, noHeader = false, bias = true;
    std::string missing = "keep";
    std::int32_t processors = 0;  // each fold's processors (0: as the import builds them, one more than inputs)
    TrainOptions train;  // seed (default 1), method, limits, patience, quiet, json
    bool importance = false;  // also each input's importance on the folds' own rows
    int repeats = 5;          // shuffles per input and fold
};
int Crossval(const CrossvalOptions& o);

// What crossval and tune share. Reads and checks the data file for the
// folds (kOk, or the exit code with the reason printed); the training of
// every fold (the recommendation where the options say nothing); the folds
// cross-validated with `processors` processors (0: as imported), a line per
// fold on standard error with `progress`.
int ReadCrossvalData(const CrossvalOptions& o, DataTable& table);
TrainOptions FoldTrainOptions(const CrossvalOptions& o, const DataTable& table);
CrossvalResult CrossvalWith(const CrossvalOptions& o, const DataTable& table, const TrainOptions& train,
                            std::int32_t processors, bool progress);
// Prints "kestrine-cli: usage: <why>" and returns kUsage.
int Usage(const std::string& why);

// kestrine-cli tune: cross-validates every pair of a small grid of
// processor counts and weight decays on the same folds, prints the table and
// the best pair.
struct TuneOptions {
    CrossvalOptions crossval;           // data, folds (default 5), seed, import settings, training
    std::vector<std::int32_t> processors;  // empty: half, once and twice the import's count
    std::vector<double> weightDecays;      // empty: 0, 0.3, 1, 3 and 6
};
int Tune(const TuneOptions& o);

struct EvalOptions {
    std::string file;
    std::string data;  // a data file to test on; empty: the project's own scenarios
    bool verbose = false;
    bool json = false;
    bool importance = false;  // also the accuracy lost when each input is shuffled
    int repeats = 5;
    std::uint64_t seed = 1;
};
int Eval(const EvalOptions& o);

struct ExplainOptions {
    std::string file;
    std::string data;        // the rows to explain
    std::string background;  // empty: the project's scenarios
    std::string rows;        // "A" or "A-B", from 1; empty: all
    std::uint64_t seed = 1;
    std::int64_t samples = 200000;  // permutations at most, beyond exactUpTo inputs
    double error = 0.01;            // the standard error sampling stops at
    int exactUpTo = 13;             // inputs up to which every subset is taken
    bool json = false;
};
int Explain(const ExplainOptions& o);

// Loads a project file into p; on failure prints why and sets the exit code.
bool Load(const std::string& path, ks::CProject& p, int& code);
// A number for JSON: non-finite values have no JSON spelling and are null.
std::string JsonNumber(double v);
// The figures of an evaluation as a JSON object (without unknown-target counts).
std::string ReportJson(const EvaluationReport& r);
// The figures as text lines: accuracy, the confusion matrix, per output and macro.
void PrintReport(const EvaluationReport& r);
// Each input's importance, most important first: ", \"importance\": [...]"
// for JSON, or lines for people naming the spread (`spread`).
std::string ImportanceText(const Importance& m, const std::vector<std::string>& names, const std::string& spread, bool json);
// Saves through the safe writer; on failure prints why and returns kFailed.
int SaveProject(const std::string& path, const CProject& p);

struct ExportOptions {
    std::string file;
    std::string output;  // the runtime file; empty: C source or ONNX only
    std::string onnx;    // the ONNX model to write; empty: none
    std::string onnxType = "double";  // double or float
    std::string cSourceDir;
    std::string arduinoDir;  // an Arduino library to write; empty: none
    std::string arduinoType = "fixed", arduinoInput = "fixed";  // its numbers (--c-type and --c-input when given)
    std::string cPrefix = "kestrine";
    std::string target;  // avr or cortex-m4: measure the small export there; empty: not
    std::string cType = "double";  // double, float or fixed
    std::string cInput = "double";  // double, or fixed (with cType fixed: the inputs as integers too)
    bool verify = false;            // decide alike before writing (on by default for float and fixed)
    bool force = false;
};
int Export(const ExportOptions& o);

// Decides with the runtime library: one set of ID=VALUE pairs, or a batch
// file of such lines.
int Run(const std::string& model, const std::vector<std::string>& pairs, const std::string& batch);

// Import, train, export and decide every case three ways, then report.
int Demo(const std::string& dir);

}  // namespace ks::cli
