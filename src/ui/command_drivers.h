#pragma once
// The commands of the window's buttons and the drivers that run them.
#include "core/command_skeleton.h"

namespace kalvira {

enum class KalviraCommand {
    StartNewSequence,
    AddEdge,
    EliminateReducible,
    EliminateDependent,
    CreateLatex,
    DrawGraphs
};
constexpr int kKalviraCommandCount = 6;

// The driver this build has for the command; empty when the command is not part of this build.
CommandDriver builtInDriver(KalviraCommand command);

// The button caption of a command, for example "Start new sequence".
const char* commandCaption(KalviraCommand command);

}  // namespace kalvira
