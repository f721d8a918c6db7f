#include "cli/show.h"

#include <cctype>
#include <fstream>
#include <vector>

#include "output/results.h"

namespace kalvira {

namespace {

// Columns of a UTF-8 text: one per code point.
int columns(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// True when the file holds something besides white space.
bool holdstext(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char ch;
    while (in.get(ch))
        if (!std::isspace(static_cast<unsigned char>(ch))) return true;
    return false;
}

}  // namespace

std::string wrapformula(const std::string& formula, int width, const std::string& indent) {
    if (width <= 0 || columns(formula) <= width) return formula;
    // Pieces: the text up to the first operator, then every " + term" / " - term".
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = 1; at + 2 < formula.size(); ++at) {
        if (formula[at] == ' ' && (formula[at + 1] == '+' || formula[at + 1] == '-') &&
            formula[at + 2] == ' ') {
            pieces.push_back(formula.substr(start, at - start));
            start = at;
        }
    }
    pieces.push_back(formula.substr(start));
    std::string out, line;
    for (const std::string& piece : pieces) {
        if (!line.empty() && columns(line) + columns(piece) > width) {
            out += line + "\n";
            line = indent + piece.substr(1);  // the blank before the sign is not carried over
        } else {
            line += piece;
        }
    }
    return out + line;
}

CommandStatus showinvariants(const GenerationParameters& p, const ShowOptions& options, std::FILE* out,
                             std::FILE* err) {
    const ResultFiles files = resultfiles(p.nameTemplate, p.latexSource);
    const ResultList list = readresults(p, files);
    for (const std::string& m : list.messages) std::fprintf(err, "Warning in show: %s\n", m.c_str());
    if (!list.opened) return CommandStatus::Failed;
    // An empty file is a sequence without invariants; text in which no record can be found is not
    // an invariant file (evaluate and export refuse it the same way).
    if (list.entries.empty() && holdstext(files.invariantFile)) {
        std::fprintf(err, "Error in show: The invariant file '%s' holds no invariants.\n",
                     files.invariantFile.c_str());
        return CommandStatus::Failed;
    }

    bool damaged = false, found = false;
    for (const ResultEntry& e : list.entries) {
        if (options.label != 0 && e.label != options.label) continue;
        found = true;
        if (e.damaged) {
            damaged = true;
            std::fprintf(out, "n. %d: damaged record, not shown\n\n", e.label);
            std::fprintf(err, "Error in show: %s\n", e.message.c_str());
            continue;
        }
        std::fprintf(out, "n. %d: weight %d, degree %d, %d term%s%s\n", e.label, e.weight, e.degree,
                     e.shownTerms, e.shownTerms == 1 ? "" : "s",
                     e.components > 1 ? (", " + std::to_string(e.components) + " components").c_str() : "");
        // Plain formulas stay on one line each, so that they can be pasted into Python.
        if (options.plain)
            for (const std::string& eq : plainequations(e, p)) std::fprintf(out, "  %s\n", eq.c_str());
        else
            for (const formats::Formula& f : resultformulas(e, p))
                std::fprintf(out, "  %s\n", wrapformula(f.unicode(), options.width - 2, "      ").c_str());
        std::fprintf(out, "\n");
    }
    if (options.label != 0 && !found) {
        std::fprintf(err, "Error in show: The file '%s' has no invariant n. %d.\n",
                     files.invariantFile.c_str(), options.label);
        if (!list.labelsFile.empty())
            std::fprintf(err, "Its invariants keep the numbers the labels file '%s' gives them.\n",
                         list.labelsFile.c_str());
        return CommandStatus::Failed;
    }
    if (options.label == 0) {
        std::fprintf(out, "%zu invariant%s in %s\n", list.entries.size(), list.entries.size() == 1 ? "" : "s",
                     files.invariantFile.c_str());
        if (!list.labelsFile.empty())
            std::fprintf(out, "numbered as in the set the dependence elimination read (labels file %s)\n",
                         list.labelsFile.c_str());
    }
    return damaged ? CommandStatus::Failed : CommandStatus::Done;
}

}  // namespace kalvira
