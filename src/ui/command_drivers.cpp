/*
 * Maps each button command to its driver function and to its caption, with one switch per lookup.
 */
#include "ui/command_drivers.h"

#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"

namespace kalvira {

CommandDriver builtInDriver(KalviraCommand command) {
    switch (command) {
        case KalviraCommand::StartNewSequence:
            return startnewsequence;
        case KalviraCommand::AddEdge:
            return addedge;
        case KalviraCommand::EliminateReducible:
            return eliminatereducible;
        case KalviraCommand::EliminateDependent:
            return eliminatedependent;
        case KalviraCommand::CreateLatex:
            return createlatex;
        case KalviraCommand::DrawGraphs:
            // DrawGraphs leaves the switch to share the final return. That return also answers any
            // value outside the enumerators, so the function never ends without giving a driver.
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
            // The same pattern: DrawGraphs and any out-of-range value get the last caption.
            break;
    }
    return "Draw graphs";
}

}  // namespace kalvira
