#pragma once
// "Create Latex": one LaTeX document of a file of invariants and the file of their graphs. Every
// invariant becomes one display per component, set on several rows (and cut into several
// displays at page-size intervals) when its estimated width exceeds a line, followed by its
// generating graph as an array and a reference to its picture.
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"
#include "formats/labels.h"
#include "generation/invariant.h"

namespace kalvira {

// Everything writelatex needs besides the reporter.
struct LatexJob {
    std::string invariantFile;
    std::string graphFile;
    std::string documentFile;
    std::string graphicsFolder;  // "rot4/": where LaTeX looks for the pictures
    std::string pictureSuffix;   // "_all", "_irred" or "_indep"
    // Fill-ins for headers that leave fields out, the symbol and the slots per graph edge.
    Transformation transformation = Transformation::Rotation;
    Dimensionality dimensionality = Dimensionality::Dim2D;
    int inputContravariantRank = 0;
    int inputCovariantRank = 0;
    int resultContravariantRank = 0;
    int resultCovariantRank = 0;
    int charactersInLine = AdditionalOptions{}.charactersInLine;
    int linesInPage = AdditionalOptions{}.linesInPage;
    // Record n is written as invariant numbers.number(n), its picture graph<suffix><that number>.
    formats::InvariantNumbers numbers;
    // Written after "\\begin{document}": which set the numbers refer to (empty: nothing).
    std::string numbering;
};

// The symbol of the invariants: "P" for tensor-valued ones, "T" or "V" for a tensor or vector field,
// \Phi for rotation and "I" for affine scalar invariants of a scalar field.
std::string invariantSymbol(const LatexJob& job);

// The document's opening lines (with the pictures folder when the graphs are drawn).
std::string latexpreamble(const LatexJob& job, bool withGraphs);

// The paragraph that says what the number of an invariant refers to: its position in `setFile`, or
// (numbers from a labels file) its number in the set the dependence elimination read, `labelledSet`
// (empty: not known; `nameTemplate` gives the candidates); pictureSuffix names the pictures.
std::string latexnumbering(const std::string& setFile, const formats::InvariantNumbers& numbers,
                           const std::string& labelledSet, const std::string& nameTemplate,
                           const std::string& pictureSuffix);

// The text of invariant n: a display per component, then (withGraph) its graph and picture.
// pageLines counts the lines of the current page across records.
std::string latexrecordtext(const Invariant& inv, int n, const std::string& symbol, const LatexJob& job,
                            bool withGraph, int& pageLines);

// Writes the document: the preamble, then record after record read, checked and transcribed.
// Returns 0 after a normal end (also when the graphs could not be used and a
// warning was shown), -1 after a failure (one message shown) or a stop (reporter.cancelled()).
int writelatex(ProgressReporter& reporter, const LatexJob& job);

// Estimated printed width of term t: full-size symbols (signs, coefficient digits, the letter m,
// parentheses around a power) count x each, indices count 1. For example 2*m11*m11 as a later
// term, "+2m_{11}^{2}", is 3 symbols and 2 index characters: width 7 at x = 1.5.
int termwidth(const Invariant& inv, int t, double x);

// Components as this writer counts them: innerDim raised to the result rank (not outerDim).
long long latexComponentCount(const Invariant& inv);

// The text of one term as it is written in a display (coefficient and factor groups); `first`
// is true for the first term of a component.
std::string latexTerm(const Invariant& inv, int t, bool first);

}  // namespace kalvira
