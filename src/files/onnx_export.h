#pragma once
// The trained network as one ONNX model, standard operators of opset 13
// only: input `inputs` ([batch, inputs] in the header's order), outputs
// `decision` (int32, the output's ID as the runtime returns it; 0 when none)
// and `values` ([batch, outputs] in the outputs' order), in double or float.
// Every sum adds its links one by one in the trainer's order and each
// activation is made of elementary operators: in double the trainer's
// formulas, in float the float C export's (its own logistic, the same bits
// everywhere), so the small exports' emulation of that type checks it.
#include <string>
#include <vector>

#include "files/c_export_small.h"
#include "files/export_verify.h"

namespace ks {

class CProject;

// The model's bytes for a network laid out by BuildSmallNet (Double or
// Float), or an empty string with `refusal` saying why it cannot be written.
std::string BuildOnnxModel(const CProject& project, const SmallNet& net, const std::string& version,
                           std::string& refusal);

// The model, checked first (every scenario, the inputs' corners and
// midpoints and 100 000 random inputs decided by the graph's emulation and
// by the trainer): what the command line and the window write.
struct CheckedOnnx {
    std::string refusal;             // not empty: the network cannot be written as ONNX
    ExportCheck check;
    std::vector<std::string> lines;  // the check for people, each starting "verify (ONNX double): "
    bool agrees = true;              // no scenario decided differently
    std::string bytes;
};
CheckedOnnx MakeCheckedOnnx(CProject& project, CNumberType type, const std::string& version);

}  // namespace ks
