/*
 * Constant C strings that callers pass on unchanged. Those holding %d are format strings that need
 * one integer, a scenario count, filled in before they are shown. kCannotHoldOut is a prefix: a
 * caller appends the reason the held-out split was refused to it.
 */
#pragma once
// Texts of the user operations, shown exactly as written (by the window as
// message boxes, by the command-line tool as lines).

namespace ks::msg {

inline constexpr const char* kInputsOnlyToSensors = "Inputs can only be attached to Sensory Receptors.";
inline constexpr const char* kSensorAlreadyAttached = "This Sensory Receptor already has an attachment.";
inline constexpr const char* kOutputsOnlyToActions = "Outputs can only be attached to Action Receptors.";
inline constexpr const char* kActionAlreadyAttached = "This Action Receptor already has an attachment.";
// The %d is the number of scenarios that would all be removed.
inline constexpr const char* kDeleteAllScenarios = "Are you sure you want to delete all %d scenarios?";
inline constexpr const char* kAddInputQuestion =
    "There are %d scenarios for this model that will need to be updated by adding a new input. If you continue, "
    "this new input will be added to all current scenarios at its current value. This will require retraining the "
    "system. Do you want to continue?";
inline constexpr const char* kDeleteInputsQuestion =
    "There are %d scenarios for this model that will need to be updated by removing the associated input values. "
    "This will require retraining the system. Do you want to continue?";
inline constexpr const char* kDeleteOutputsQuestion =
    "There are %d scenarios for this model that currently have this output as a target. Those scenarios will be "
    "deleted. This will require retraining the system. Do you want to continue?";
inline constexpr const char* kStopTrainingFirst =
    "Training is running. Stop it before changing the network, the inputs, the outputs or the scenarios.";
// The trailing space lets the reason follow directly, as in msg::kCannotHoldOut + refused.
inline constexpr const char* kCannotHoldOut = "Training cannot hold scenarios out: ";  // + why
inline constexpr const char* kScenariosSelectedForDeletion = "%d scenarios selected for deletion.";

}  // namespace ks::msg
