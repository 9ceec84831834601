// kestrine-cli: the whole engine from the command line, for scripts and CI.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/commands.h"
#include "files/number_text.h"

using namespace ks::cli;

namespace {

// A number option between lo and hi: NaN and infinities are refused by name
// (a plain range check lets NaN through, every comparison with it being false).
CLI::Validator Between(double lo, double hi, bool openLow = false) {
    // CLI11 treats the returned text as the refusal message and an empty text as a pass. The empty
    // description keeps the help line bare, and "between" is only the validator's name.
    return CLI::Validator([=](std::string& text) { return ks::CheckNumberInRange(text, lo, hi, openLow); }, "", "between");
}

// A fraction strictly between 0 and 1 (a share held out), with one text for every refusal.
CLI::Validator Fraction() {
    // Every refusal gets the same message, whatever CheckNumberInRange would have said, so a user
    // sees one rule for --holdout.
    return CLI::Validator(
        [](std::string& text) {
            // openLow is true, so 0 is refused, but 1 still passes this range check. The test on
            // the next line takes 1 out: "1" passes here, stod gives 1.0, and it is refused.
            const std::string why = ks::CheckNumberInRange(text, 0, 1, true);
            // The && runs stod only after the text has passed the range check. Text such as "abc"
            // or "nan" never reaches stod, where it would throw or slip through.
            if (why.empty() && std::stod(text) < 1.0) return std::string();
            return "must be above 0 and below 1 (not " + text + ")";
        },
        "", "fraction");
}

// Seeds: the generator keeps 31 bits, so larger seeds would repeat smaller ones' runs.
CLI::Validator Seed() { return Between(0, 2147483647); }


// Each command's options, added to the program's parser.
CLI::App* AddNew(CLI::App& app, NewOptions& o) {
    // Each Add function binds options by reference into a struct owned by main, so the struct must
    // outlive app.parse. The function returns the subcommand so main can test whether it was the
    // one chosen.
    auto* cmd = app.add_subcommand("new", "Create a new trainable project and save it");
    // With required(), a missing -o makes parse throw a ParseError, which main turns into kUsage.
    cmd->add_option("-o,--output", o.output, "Project file to write (.ksm)")->required();
    cmd->add_option("--name", o.name, "Name of the model");
    // Without --seed the field stays unset; the commands fall back to 1 (see ApplyTrainOptions),
    // so two runs repeat each other.
    cmd->add_option("--seed", o.seed, "Seed of the random generator (default 1)")->check(Seed());
    cmd->add_flag("--force", o.force, "Write even when the output's name says another kind of file");
    return cmd;
}

// The same option names (--seed, --force, --names and so on) are registered again on each
// subcommand, each bound to its own command's struct, so they never share a value.
CLI::App* AddImport(CLI::App& app, ImportOptions& o) {
    auto* cmd = app.add_subcommand("import", "Build a project from a delimited text file and save it");
    cmd->add_option("data", o.data, "Comma, semicolon or tab delimited file")->required();
    cmd->add_option("-o,--output", o.output, "Project file to write (.ksm)")->required();
    cmd->add_flag("--names", o.names, "The first column holds scenario names");
    cmd->add_option("--seed", o.seed, "Seed of the random generator (default 1)")->check(Seed());
    cmd->add_flag("--bias", o.bias, "Give every processor and action receptor a bias receptor");
    cmd->add_flag("--no-header", o.noHeader, "The first row is data; the columns are named Column 1, ...");
    // IsMember refuses any word outside the three before the command runs. An empty field means
    // none was given.
    cmd->add_option("--missing", o.missing,
                    "Rows with a missing value (empty, NA, N/A, ?, nan, inf): keep (as 0 or their text, the "
                    "default), drop or refuse")
        ->check(CLI::IsMember({"keep", "drop", "refuse"}));
    cmd->add_flag("-q,--quiet", o.quiet, "No summary (warnings still go to standard error)");
    cmd->add_flag("--force", o.force, "Write even when the output's name says another kind of file");
    return cmd;
}

// The options that shape how well a network decides new cases, for train and crossval.
void AddGeneralisation(CLI::App* cmd, TrainOptions& o) {
    // Shared by train, which binds TrainOptions directly, and crossval, which binds
    // CrossvalOptions::train. tune binds neither: it takes a list of weight decays and its own
    // --class-weights.
    cmd->add_option("--weight-decay", o.weightDecay,
                    "rprop: pull the weights towards 0 by this much (an L2 penalty on the summed error; 0: none); a run "
                    "under it settles, ending 100 cycles after it last learned more")
        ->check(Between(0, 1e6));
    // Only "balanced" turns class weighting on in TrainingParametersOf. An empty value there lets
    // an import's recommendation decide.
    cmd->add_option("--class-weights", o.classWeights,
                    "balanced: each decision's cases count as much in all as another's (by the inverse of its "
                    "share); none: every case alike")
        ->check(CLI::IsMember({"balanced", "none"}));
}

// Optional fields here stay empty unless given, so TrainingParametersOf keeps the project's stored
// learn rate, momentum, reset limit and batch size when an option is absent.
CLI::App* AddTrain(CLI::App& app, TrainOptions& o) {
    auto* cmd = app.add_subcommand("train", "Train a project until every scenario is learned or a limit is reached");
    cmd->add_option("file", o.file, "Project file (.ksm)")->required();
    cmd->add_option("-o,--output", o.output, "Where to save the trained project (default: in place)");
    cmd->add_option("--seed", o.seed, "Seed of the random generator (default 1)")->check(Seed());
    // 2147483647 is the largest 32-bit signed value, the same ceiling used for the reset limit and
    // patience.
    cmd->add_option("--max-cycles", o.maxCycles, "Stop after this many cycles")->check(Between(1, 2147483647));
    cmd->add_option("--threads", o.threads,
                    "Threads for resilient back-propagation on big data (default: one per core); any count gives "
                    "the same result")
        ->check(Between(1, 256));
    // The true makes the low end open, as in Fraction: 0 seconds is refused, and 0.5 is accepted.
    cmd->add_option("--max-seconds", o.maxSeconds, "Stop after this many seconds")->check(Between(0, 1e7, true));
    cmd->add_option("--learn-rate", o.learnRate, "Learn rate for this run")->check(Between(0, 10, true));
    // Momentum may be exactly 0 or 1 here, since the low end stays closed.
    cmd->add_option("--momentum", o.momentum, "Momentum for this run")->check(Between(0, 1));
    cmd->add_option("--batch-size", o.batchSize, "Batch size for this run")->check(Between(1, 1000000));
    cmd->add_option("--reset-limit", o.resetLimit, "Reset limit for this run")->check(Between(1, 2147483647));
    cmd->add_flag("--use-momentum", o.useMomentum, "Apply changes with momentum");
    cmd->add_flag("--error-correction", o.errorCorrection, "Turn on error correction");
    cmd->add_flag("-q,--quiet", o.quiet, "No progress display");
    cmd->add_option("--method", o.method,
                    "winner or rprop (resilient back-propagation); default: the method last chosen in the "
                    "window; if none, as the import recommends (rprop with its weight decay and class weights) for "
                    "a network built that way (a bias receptor for every processor and action), else winner")
        ->check(CLI::IsMember({"winner", "rprop"}));
    // Fraction already refuses 0 and 1; Train checks the range once more before it touches any
    // file.
    cmd->add_option("--holdout", o.holdout,
                    "Keep this fraction of the scenarios out of training (stratified, by --seed, default 1) "
                    "and report how well the network decides them")
        ->check(Fraction());
    // The check starts at 0, so a negative value never comes from this option.
    // TrainingParametersOf reads a negative patience as "not given" and asks DefaultRunPatience,
    // which depends on the method.
    cmd->add_option("--patience", o.patience,
                    "Stop after this many cycles without a better held-out (or learned) figure; with rprop and "
                    "--holdout also when the held-out error rose this many times in a row (default 500 with rprop, "
                    "two and a half reset limits with winner, so every run ends; 0: never stop on a plateau)")
        ->check(Between(0, 2147483647));
    // Added after --method so the help lists the general options at the end.
    AddGeneralisation(cmd, o);
    cmd->add_option("--curve", o.curve, "Write the learning curve (one row per cycle) to this CSV file");
    cmd->add_flag("--json", o.json, "Print the result as one JSON object");
    cmd->add_flag("--force", o.force, "Write even when an output's name says another kind of file");
    return cmd;
}

// The data file and how each fold is built and trained: what crossval and tune share.
void AddFoldOptions(CLI::App* cmd, CrossvalOptions& o, const char* folds) {
    cmd->add_option("data", o.data, "Comma, semicolon or tab delimited file (the import's format)")->required();
    // At least 2 folds, because each fold is trained on the other folds' rows.
    cmd->add_option("--folds", o.folds, folds)->check(Between(2, 1000));
    cmd->add_option("--seed", o.train.seed, "Seed of the folds, the weights and training (default 1)")->check(Seed());
    cmd->add_option("--method", o.train.method, "winner or rprop; default: rprop, as recommended for imported data")
        ->check(CLI::IsMember({"winner", "rprop"}));
    // CLI11's "!" syntax makes --no-bias set the same bool to false; the later of the two given
    // wins.
    cmd->add_flag("--bias,!--no-bias", o.bias,
                  "Give every processor and action receptor a bias receptor (the default; --no-bias: none)");
    cmd->add_flag("--names", o.names, "The first column holds scenario names");
    cmd->add_flag("--no-header", o.noHeader, "The first row is data");
    cmd->add_option("--missing", o.missing, "Rows with a missing value: keep, drop or refuse")
        ->check(CLI::IsMember({"keep", "drop", "refuse"}));
    cmd->add_option("--max-cycles", o.train.maxCycles, "Stop each fold's training after this many cycles")
        ->check(Between(1, 2147483647));
    cmd->add_option("--max-seconds", o.train.maxSeconds, "Stop each fold's training after this many seconds")
        ->check(Between(0, 1e7, true));
    // Unlike train, patience starts at 1 here, so no fold can be told to run without a plateau
    // stop.
    cmd->add_option("--patience", o.train.patience,
                    "Stop a fold after this many cycles without more learned (default 500: every fold ends)")
        ->check(Between(1, 2147483647));
    cmd->add_flag("--json", o.train.json, "Print the figures as one JSON object");
}

// Crossval adds the generalisation options on o.train and its own network size and importance
// options after the shared fold options.
CLI::App* AddCrossval(CLI::App& app, CrossvalOptions& o) {
    auto* cmd = app.add_subcommand(
        "crossval", "K-fold cross-validation of a data file: each fold imported and trained from the other folds' rows");
    AddFoldOptions(cmd, o, "Number of folds (default 10)");
    AddGeneralisation(cmd, o.train);
    cmd->add_option("--processors", o.processors,
                    "Processor receptors of each fold's network (default: one more than the inputs, as the import "
                    "builds it)")
        ->check(Between(1, 10000));
    cmd->add_flag("--importance", o.importance,
                  "Also each input's importance: the accuracy each fold's network loses on its own rows when the "
                  "input's values are shuffled");
    // CLI::Range checks integers directly, unlike the text-based Between.
    cmd->add_option("--repeats", o.repeats, "Shuffles per input and fold for --importance (default 5)")
        ->check(CLI::Range(1, 1000));
    cmd->add_flag("-q,--quiet", o.train.quiet, "No line per fold on standard error");
    return cmd;
}

// tune reuses crossval's option struct and fold options, so the folds are built the same way. Only
// the grid lists and --class-weights are its own.
CLI::App* AddTune(CLI::App& app, TuneOptions& o) {
    CrossvalOptions& cv = o.crossval;
    // Set before parsing, so 5 holds unless --folds is given. CLI11 writes to the field only when
    // the option appears.
    cv.folds = 5;
    auto* cmd = app.add_subcommand(
        "tune", "Cross-validate a small grid of network sizes and weight decays on the same folds; print the best");
    AddFoldOptions(cmd, cv, "Number of folds (default 5)");
    // With delimiter(','), "--processors 4,8,16" yields three values, and the check runs on each
    // piece.
    cmd->add_option("--processors", o.processors,
                    "Processor counts to try, comma separated (default: half, once and twice one more than the inputs)")
        ->delimiter(',')
        ->check(Between(1, 10000));
    cmd->add_option("--weight-decay", o.weightDecays, "Weight decays to try, comma separated (default: 0,0.3,1,3,6)")
        ->delimiter(',')
        ->check(Between(0, 1e6));
    // Bound directly into cv.train because AddGeneralisation would also add a single
    // --weight-decay, which clashes with the list above.
    cmd->add_option("--class-weights", cv.train.classWeights,
                    "balanced: decisions weighed alike, and the best chosen by mean balanced accuracy; none: every "
                    "case alike")
        ->check(CLI::IsMember({"balanced", "none"}));
    cmd->add_flag("-q,--quiet", cv.train.quiet, "No line per setting on standard error");
    return cmd;
}

CLI::App* AddEval(CLI::App& app, EvalOptions& o) {
    auto* cmd = app.add_subcommand("eval", "How well the network decides its scenarios, or the cases of a data file");
    cmd->add_option("file", o.file, "Project file (.ksm)")->required();
    cmd->add_option("--data", o.data, "Data file to test on (the import's format; columns matched by name)");
    cmd->add_flag("-v,--verbose", o.verbose, "One line per case: name, target, decision (and score)");
    cmd->add_flag("--importance", o.importance,
                  "Also each input's importance: the accuracy lost when its values are shuffled among the cases");
    cmd->add_option("--repeats", o.repeats, "Shuffles per input for --importance (default 5)")->check(CLI::Range(1, 1000));
    cmd->add_option("--seed", o.seed, "Seed of the shuffles for --importance (default 1)");
    cmd->add_flag("--json", o.json, "Print the figures as one JSON object");
    return cmd;
}

// explain requires both the project and --data; --background is optional and falls back to the
// project's scenarios.
CLI::App* AddExplain(CLI::App& app, ExplainOptions& o) {
    auto* cmd = app.add_subcommand("explain", "Why the network decides each row of a data file as it does");
    cmd->add_option("file", o.file, "Project file (.ksm)")->required();
    cmd->add_option("--data", o.data, "Data file of the rows to explain (the import's format; columns matched by name)")
        ->required();
    cmd->add_option("--rows", o.rows, "Only these rows, counted from 1: A or A-B");
    cmd->add_option("--background", o.background,
                    "Data file of the cases the contributions are measured against (default: the project's scenarios)");
    // The bounds are spelled as int64 so that Range compares in the option's own width.
    cmd->add_option("--samples", o.samples,
                    "Beyond --exact-up-to inputs: permutations sampled at most (default 200000)")
        ->check(CLI::Range(std::int64_t{128}, std::int64_t{100000000}));
    // 0 is accepted here; the command then keeps sampling until the --samples cap.
    cmd->add_option("--error", o.error, "Beyond --exact-up-to inputs: sample until every standard error is at most this (default 0.01)")
        ->check(CLI::Range(0.0, 1.0));
    // 20 is the ceiling for exact contributions, which go over every subset: 13 inputs means 8192
    // subsets.
    cmd->add_option("--exact-up-to", o.exactUpTo,
                    "Exact contributions (every subset of the inputs) up to this many inputs, sampled beyond (default 13)")
        ->check(CLI::Range(0, 20));
    cmd->add_option("--seed", o.seed, "Seed of the sampled permutations (default 1)");
    cmd->add_flag("--json", o.json, "Print the explanations as one JSON object");
    return cmd;
}

// `verify` receives the --verify flag, whose default depends on --c-type.
CLI::App* AddExport(CLI::App& app, ExportOptions& o, CLI::Option*& verify) {
    auto* cmd = app.add_subcommand("export", "Write the runtime file and inputsoutputs.h beside it, or C source");
    cmd->add_option("file", o.file, "Project file (.ksm)")->required();
    cmd->add_option("-o,--output", o.output, "Runtime file to write (.ksr)");
    cmd->add_flag("--force", o.force, "Write even when the output's name says another kind of file");
    cmd->add_option("--c-source", o.cSourceDir, "Also write the network as C source into this folder");
    cmd->add_option("--arduino", o.arduinoDir,
                    "Also write the network as an Arduino library into this folder (library.properties, src/, "
                    "examples/Decide/Decide.ino), in fixed point with fixed-point inputs unless --c-type float");
    cmd->add_option("--c-prefix", o.cPrefix, "Name of the C files and function (default kestrine)");
    cmd->add_option("--target", o.target,
                    "Build the float or fixed C source (or the Arduino library) for this device with its compiler and "
                    "run the scenarios on its emulator first: prints the program memory, RAM and stack the network "
                    "takes and, for avr, the cycles of a decision; a network that does not fit, or decides a scenario "
                    "differently there, writes nothing unless --force")
        ->check(CLI::IsMember({"avr", "cortex-m4"}));
    cmd->add_option("--onnx", o.onnx,
                    "Also write the network as an ONNX model (opset 13), checked first as --verify checks the C "
                    "source");
    cmd->add_option("--onnx-type", o.onnxType,
                    "Numbers of the ONNX model: double (the trainer's operations) or float (the float C export's)")
        ->check(CLI::IsMember({"double", "float"}))
        ->default_str("double");
    cmd->add_option("--c-type", o.cType,
                    "Numbers of the C source: double (the trainer's, bit for bit), float (single precision, "
                    "no double) or fixed (16-bit integers, no floating point inside the network)")
        ->check(CLI::IsMember({"double", "float", "fixed"}))
        ->default_str("double");
    cmd->add_option("--c-input", o.cInput,
                    "Inputs of the fixed-point C source: double (scaled on entry in floating point) or fixed "
                    "(int32_t values times NAME_NET_INPUT_ONE, scaled in integers: no floating point at all)")
        ->check(CLI::IsMember({"double", "fixed"}))
        ->default_str("double");
    // Storing the handle is the reason for the reference parameter above. main reads
    // verify->count() after parsing.
    verify = cmd->add_flag("--verify,!--no-verify", o.verify,
                           "Decide every scenario, the corners and midpoints of the inputs and 100000 "
                           "random inputs with the trainer and with the C source (default: on for float "
                           "and fixed); a scenario decided differently refuses the export unless --force");
    return cmd;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kestrine from the command line: build, train, evaluate and export neural models."};
    // Exactly one subcommand must be given, so the dispatch below runs a single command.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("kestrine-cli ") + KESTRINE_VERSION);
    // A word that is no command is named, rather than reported as a missing command.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string word = argv[1];
        // This list must match the subcommands registered below. A command added there but not
        // here is refused before CLI11 ever sees it.
        static const char* kCommands[] = {"new", "import", "info", "train", "crossval", "tune", "eval", "explain", "export", "run", "demo"};
        bool known = false;
        // known stays true once any name matches; an empty argument matches none and is refused.
        for (const char* c : kCommands) known = known || word == c;
        if (!known) {
            std::fprintf(stderr, "kestrine-cli: usage: '%s' is not a command; the commands are new, import, info, train, "
                                 "crossval, tune, eval, explain, export, run and demo\n", word.c_str());
            return kUsage;
        }
    }

    // Each options struct lives in main's frame for the whole run, because the parser writes into
    // it by reference.
    NewOptions newOpts;
    auto* cmdNew = AddNew(app, newOpts);
    ImportOptions importOpts;
    auto* cmdImport = AddImport(app, importOpts);

    // info, run and demo take so few options that they bind plain locals instead of a struct.
    std::string infoFile;
    bool infoJson = false;
    auto* cmdInfo = app.add_subcommand("info", "Show what a project holds");
    cmdInfo->add_option("file", infoFile, "Project file (.ksm)")->required();
    cmdInfo->add_flag("--json", infoJson, "Print JSON");

    TrainOptions trainOpts;
    auto* cmdTrain = AddTrain(app, trainOpts);
    CrossvalOptions cvOpts;
    auto* cmdCrossval = AddCrossval(app, cvOpts);
    TuneOptions tuneOpts;
    auto* cmdTune = AddTune(app, tuneOpts);
    EvalOptions evalOpts;
    auto* cmdEval = AddEval(app, evalOpts);
    ExplainOptions explainOpts;
    auto* cmdExplain = AddExplain(app, explainOpts);
    ExportOptions exportOpts;
    CLI::Option* verifyFlag = nullptr;
    auto* cmdExport = AddExport(app, exportOpts, verifyFlag);

    std::string runModel, runBatch;
    std::vector<std::string> runPairs;
    auto* cmdRun = app.add_subcommand("run", "Decide with the runtime library: ID=VALUE pairs or --batch FILE");
    cmdRun->add_option("model", runModel, "Runtime file (.ksr)")->required();
    // This positional takes every remaining word, so all ID=VALUE pairs land in runPairs.
    cmdRun->add_option("pairs", runPairs, "Input values as ID=VALUE (IDs from inputsoutputs.h)");
    cmdRun->add_option("--batch", runBatch, "File of lines of ID=VALUE pairs; prints one output ID per line");

    std::string demoDir;
    auto* cmdDemo = app.add_subcommand("demo", "Import, train and export an example, then decide every case three ways");
    cmdDemo->add_option("--dir", demoDir, "Folder for the files (default: a new temporary folder)");

    // In CLI11 the help and version exceptions are ParseErrors too. They must be caught first, or
    // --help would print a usage error and return kUsage.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help or version text and returns CLI11's exit code for it.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "kestrine-cli: usage: %s\n", e.what());
        std::fprintf(stderr, "Run 'kestrine-cli --help' for the commands and their options.\n");
        // Every other parse failure, such as an unknown option, a failed check or a missing
        // required value, ends with kUsage before any file is touched.
        return kUsage;
    }

    // A subcommand tests true once it was parsed. Since exactly one is required, at most one
    // branch runs.
    if (*cmdNew) return New(newOpts);
    if (*cmdImport) return Import(importOpts);
    if (*cmdInfo) return Info(infoFile, infoJson);
    if (*cmdTrain) return Train(trainOpts);
    if (*cmdEval) return Eval(evalOpts);
    if (*cmdExplain) return Explain(explainOpts);
    if (*cmdCrossval) return Crossval(cvOpts);
    if (*cmdTune) return Tune(tuneOpts);
    if (*cmdExport) {
        // Applies only when neither --verify nor --no-verify was typed. For example, --c-type
        // float or --c-type fixed turns verification on, as does --arduino with the default
        // double, while a plain double export leaves it off.
        if (verifyFlag->count() == 0) exportOpts.verify = exportOpts.cType != "double" || !exportOpts.arduinoDir.empty();
        // The Arduino number type follows --c-type only when --c-type was typed; otherwise it
        // keeps the struct's own, which the help describes as fixed point.
        if (cmdExport->get_option("--c-type")->count() > 0) exportOpts.arduinoType = exportOpts.cType;
        // Arduino inputs take --c-input when it was given, or when the Arduino type is not fixed.
        // With --arduino alone they keep the struct's own, which the help describes as fixed-point
        // inputs.
        if (cmdExport->get_option("--c-input")->count() > 0 || exportOpts.arduinoType != "fixed")
            exportOpts.arduinoInput = exportOpts.cInput;
        return Export(exportOpts);
    }
    if (*cmdRun) return Run(runModel, runPairs, runBatch);
    if (*cmdDemo) return Demo(demoDir);
    return kUsage;
}
