#pragma once
// Command-line options shared by the commands: the window's fields in kebab case with the
// window's defaults, and the additional options.
#include <CLI/CLI.hpp>
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"

namespace kalvira {

// Every generation parameter that a command reads (all commands read the same set, so that the
// folder and file names agree between commands).
void addGenerationOptions(CLI::App* cmd, GenerationParameters& p);
// --non-complete and --homogeneity are part of addGenerationOptions; these add the rest.
void addDependenceOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o);
void addLatexOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o);
void addDrawingOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o);

// Applies what the options cannot express alone (the symmetric pair, the forced independent
// transformations of a mixed dimensionality). Returns an empty text or an error for the user.
std::string finishOptions(GenerationParameters& p);

// The default template: the current directory followed by "/".
std::string defaultTemplate();

// Holds option values that need parsing into several fields.
struct OptionScratch {
    std::string symmetric;                                            // "I,J"
    std::string coordinateColor, contravariantColor, covariantColor;  // "R,G,B"
};
OptionScratch& optionScratch();

// Parses "R,G,B" into a colour; false on a malformed text or a component outside 0..255.
bool parseColor(const std::string& text, Rgb& out);
// Parses a tolerance: a finite number of 0 or more; false otherwise.
bool parseTolerance(const std::string& text, double& out);

}  // namespace kalvira
