#pragma once
// The commands of the window's buttons and the drivers that run them.
#include <functional>
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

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

// A command-level driver: works on the window's values (writing the new template back into
// p.nameTemplate), the last sequence name and the additional options.
using CommandDriver =
    std::function<CommandStatus(GenerationParameters& p, std::string& lastSequenceName,
                                const AdditionalOptions& options, ProgressReporter& reporter)>;

// The driver this build has for the command; empty when the command is not part of this build.
CommandDriver builtInDriver(KalviraCommand command);

// The button caption of a command, for example "Start new sequence".
const char* commandCaption(KalviraCommand command);

}  // namespace kalvira
