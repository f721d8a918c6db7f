#pragma once
// Command-line options shared by the commands: the window's fields in kebab case with the
// window's defaults, and the additional options.
#include <CLI/CLI.hpp>
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"

namespace kalvira {

// Holds option values that need parsing into several fields. Each parse has its own, so that the
// command line can run twice in one process.
struct OptionScratch {
    std::string symmetric;                                            // "I,J"
    std::string coordinateColor, contravariantColor, covariantColor;  // "R,G,B"
};

// Every generation parameter that a command reads (all commands read the same set, so that the
// folder and file names agree between commands).
void addGenerationOptions(CLI::App* cmd, GenerationParameters& p, OptionScratch& text);
// The options that name the field of a set of invariants (transformation, dimensionality, ranks):
// part of addGenerationOptions, and the only ones of evaluate and export.
void addFamilyOptions(CLI::App* cmd, GenerationParameters& p);
// --non-complete and --homogeneity are part of addGenerationOptions; these add the rest.
void addDependenceOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o);
void addLatexOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o);
void addDrawingOptions(CLI::App* cmd, GenerationParameters& p, AdditionalOptions& o, OptionScratch& text);
// --rank-test exact|numeric (part of addDependenceOptions; "reduce" adds it alone).
void addRankTestOption(CLI::App* cmd, AdditionalOptions& o);

// Applies what the options cannot express alone (the symmetric pair, the forced independent
// transformations of a mixed dimensionality). Returns an empty text or an error for the user.
std::string finishOptions(GenerationParameters& p, const OptionScratch& text);
// Takes the colours given as text (--coordinate-color and the others) into o.
void applyColors(AdditionalOptions& o, const OptionScratch& text);

// The default template: the current directory followed by "/".
std::string defaultTemplate();

// --threads N of the commands that run on several threads (0, the default: one per core).
void addThreadsOption(CLI::App* cmd, AdditionalOptions& o);
// --no-isomorphism-cache of the generating commands: expand every admissible colouring (the plain
// path, for comparison; the output is the same).
void addIsomorphismCacheOption(CLI::App* cmd, bool& noCache);
// --checkpoint-interval SECONDS of the generating commands.
void addCheckpointOption(CLI::App* cmd, double& seconds);
// --no-skipping of the generating commands: walk every graph and colouring, also those that cannot
// give an admissible colouring (for comparison; the output is the same).
void addSkippingOption(CLI::App* cmd, bool& noSkipping);

// Parses "R,G,B" into a colour; false on a malformed text or a component outside 0..255.
bool parseColor(const std::string& text, Rgb& out);
// Parses a tolerance: a finite number of 0 or more; false otherwise.
bool parseTolerance(const std::string& text, double& out);

// Parses a list of picture formats ("eps,svg,png", any non-empty subset) into PictureEps,
// PictureSvg and PicturePng bits; false on a malformed text.
bool parsePictureFormats(const std::string& text, int& formats);

// --pdf of latex and pipeline: compile the document to PDF.
void addPdfOption(CLI::App* cmd, bool& pdf);

// --label and --plain of show.
struct ShowOptions;
void addShowOptions(CLI::App* cmd, ShowOptions& s);

// Columns of the terminal behind `f`, 0 when it is not a terminal.
int terminalColumns(std::FILE* f);

}  // namespace kalvira
