#pragma once
// The file layer's own texts, shown to the user exactly as written.

namespace ks::msg {

inline constexpr const char* kNothingToSave = "Nothing to save yet. Select New Project, or Open Project to begin.";
inline constexpr const char* kFileSaved = "Your file \"%s\" is saved";
inline constexpr const char* kSaveBeforeNew =
    "You have a project currently open. Would you like to save this project before you start a new one?";
inline constexpr const char* kNoProjectToExport = "No project yet to export.";
inline constexpr const char* kRuntimeReady = "Your runtime AI System \"%s\" is ready.";
inline constexpr const char* kHeaderNotCreated = "Couldn't create the header file!";
inline constexpr const char* kHeaderWritten =
    "Successfully defined and wrote %d variables and %d outputs to the Export Header File: %s.";
inline constexpr const char* kProjectFilter = "Kestrine Models (*.ksm)|*.ksm|All Files (*.*)|*.*||";
inline constexpr const char* kRuntimeFilter = "Kestrine Runtime (*.ksr)|*.ksr|All Files (*.*)|*.*||";
inline constexpr const char* kHeaderFileName = "inputsoutputs.h";
// Refusals, completed by the caller with what was asked ("cannot export P: ...").
inline constexpr const char* kNoNetwork = "the project has no network";
inline constexpr const char* kNotACPrefix = "the C prefix \"%s\" is not a C identifier (letters, digits and _)";
inline constexpr const char* kCannotWriteIn = "The network cannot be written in %s: %s.";
inline constexpr const char* kExportWouldDecideDifferently =
    "Nothing was written: the C source would decide some scenarios differently from the network.";
inline constexpr const char* kOnnxWouldDecideDifferently =
    "Nothing was written: the ONNX model would decide some scenarios differently from the network.";

// Why a project file cannot be read or a set of files written (a path, then the reason).
inline constexpr const char* kCannotOpen = "cannot open %s: %s";
inline constexpr const char* kCannotRead = "cannot read %s: %s";
inline constexpr const char* kCannotWriteInFolder = "cannot write in %s: %s";
inline constexpr const char* kNotARegularFile = "not a regular file";
inline constexpr const char* kItIsAFolder = "it is a folder";
inline constexpr const char* kFileTooLarge = "the file is too large";
// Why the small exports refuse a network.
inline constexpr const char* kRangeBeyondInt32 = "an input's range reaches %g, beyond a 32-bit integer";
inline constexpr const char* kRangeTooNarrow = "an input's range is too narrow for fixed-point inputs; export with double inputs";
inline constexpr const char* kNoFixedPointValue = "receptor %d sends %g, which has no fixed-point value";
inline constexpr const char* kValueBeyond16Bits = "a value of %g does not fit 16 bits";
inline constexpr const char* kWeightNotFinite = "a weight that is not a finite number has no fixed-point value";
inline constexpr const char* kWeightsTooLarge = "the weights are too large for 16-bit fixed point with a 32-bit sum";
inline constexpr const char* kUnboundedOutputs = "fixed point needs receptors whose output is bounded; linear: %s";
inline constexpr const char* kOnnxNumbers = "the ONNX model is written in double or float numbers";
inline constexpr const char* kDecidesNothing = "the network has no action receptor with an output, so it decides nothing";
// Why a build or a run on a device was not measured.
inline constexpr const char* kToolNotInstalled = "%s is not installed (Debian: %s)";
inline constexpr const char* kNoBuildFolder = "no folder for the build";

}  // namespace ks::msg
