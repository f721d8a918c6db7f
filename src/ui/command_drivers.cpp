#include "ui/command_drivers.h"

#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"

namespace kalvira {

CommandDriver builtInDriver(KalviraCommand command) {
    switch (command) {
        case KalviraCommand::StartNewSequence:
            return [](GenerationParameters& p, std::string& last, const AdditionalOptions&,
                      ProgressReporter& r) { return startnewsequence(p, last, r); };
        case KalviraCommand::AddEdge:
            return [](GenerationParameters& p, std::string& last, const AdditionalOptions&,
                      ProgressReporter& r) { return addedge(p, last, r); };
        case KalviraCommand::EliminateReducible:
            return [](GenerationParameters& p, std::string& last, const AdditionalOptions& o,
                      ProgressReporter& r) { return eliminatereducible(p, last, o, r); };
        case KalviraCommand::EliminateDependent:
            return eliminatedependent;
        case KalviraCommand::CreateLatex:
            return createlatex;
        case KalviraCommand::DrawGraphs:
            break;
    }
    return drawgraphs;
}

const char* commandCaption(KalviraCommand command) {
    switch (command) {
        case KalviraCommand::StartNewSequence:
            return "Start new sequence";
        case KalviraCommand::AddEdge:
            return "Add edge";
        case KalviraCommand::EliminateReducible:
            return "Eliminate reducible";
        case KalviraCommand::EliminateDependent:
            return "Eliminate dependent";
        case KalviraCommand::CreateLatex:
            return "Create Latex";
        case KalviraCommand::DrawGraphs:
            break;
    }
    return "Draw graphs";
}

}  // namespace kalvira
