#pragma once
// Output folder and file names of one parameter set, every file name of a sequence derived from its
// template, and the byte copy used by "Add edge".
#include <string>
#include <utility>

#include "core/generation_parameters.h"

namespace kalvira {

// Longest path the program builds or accepts (bytes).
constexpr std::size_t kMaxPath = 259;

// The parameter name, for example "rotvecttsinvhmgo" (prefix and suffix included).
std::string parameterName(const GenerationParameters& p);
// Its inverse for the family: fills the transformation, the dimensionality, the ranks and the
// independent transformations of p from a file name that carries a parameter name (for example
// "out/afinv/afinv6indep.txt" gives affine, 2D, scalar). Returns true when the name was recognised.
// A field of rank 1 is named "vect" whatever its kind, and is read back as contravariant.
bool familyfromname(const std::string& path, GenerationParameters& p);

// Every file of one sequence, derived from its template T (folder + parameter name + edge count).
// A source picks one of the three invariant lists: 0 all (T.txt), 1 irreducible (Tirred.txt),
// 2 independent (Tindep.txt); a source outside 0..2 is taken as 0.
class SequenceFiles {
  public:
    explicit SequenceFiles(std::string nameTemplate) : template_(std::move(nameTemplate)) {}
    const std::string& nameTemplate() const { return template_; }

    std::string invariants(int source = 0) const;  // T.txt, Tirred.txt, Tindep.txt
    std::string graphs(int source = 0) const;      // Tg.txt, Tgirred.txt, Tgindep.txt
    std::string document(int source = 0) const;    // T.tex, Tirred.tex, Tindep.tex
    std::string pdf(int source = 0) const;         // T.pdf, Tirred.pdf, Tindep.pdf
    std::string invariants(LatexSource source) const { return invariants(toInt(source)); }
    std::string graphs(LatexSource source) const { return graphs(toInt(source)); }
    std::string document(LatexSource source) const { return document(toInt(source)); }
    std::string pdf(LatexSource source) const { return pdf(toInt(source)); }
    std::string statistics() const;      // T_statistics.txt
    std::string momentValues() const;    // T_momval.txt
    std::string derivatives() const;     // Tderiv.txt
    std::string labels() const;          // Tlabels.txt
    std::string picturesFolder() const;  // T/
    // The pictures folder as the document names it: the last part of T followed by "/".
    std::string graphicsFolder() const;
    // The picture name suffix of a source: "_all", "_irred", "_indep".
    static const char* pictureSuffix(int source);
    static const char* pictureSuffix(LatexSource source) { return pictureSuffix(toInt(source)); }

    // What a generation that did not finish leaves, under names of its own so that a complete
    // sequence of the same name stays as it was: T.partial.txt and Tg.partial.txt.
    std::string partialInvariants() const { return partialName(invariants()); }
    std::string partialGraphs() const { return partialName(graphs()); }
    // The lock file of the sequence's readers and writers (T.lock), there while one of them runs.
    std::string lockFile() const;
    // The partial name of an output file: "X.txt" -> "X.partial.txt" (other names get ".partial").
    static std::string partialName(const std::string& file);
    // Whether a file name is a partial name.
    static bool isPartialName(const std::string& file);
    // Whether a file name is the lock file of some sequence.
    static bool isLockFile(const std::string& file);

    // Splits an invariant file name into template and source ("Xindep.txt" -> "X", 2); false when
    // the name does not end with ".txt".
    static bool parseInvariantFile(const std::string& invariantFile, std::string& nameTemplate, int& source);
    // The graph file beside an invariant file: "Xindep.txt" -> "Xgindep.txt", "Xirred.txt" ->
    // "Xgirred.txt", "X.txt" -> "Xg.txt"; empty when the name does not end with ".txt".
    static std::string graphsBeside(const std::string& invariantFile);

  private:
    std::string template_;
};

// Longest ending SequenceFiles appends to a template ("_statistics.txt").
constexpr std::size_t kLongestFileSuffix = sizeof("_statistics.txt") - 1;

struct FileNames {
    std::string outputFolder;
    std::string nameTemplate;  // outputFolder + "/" + parameterName + edgeCount
};

// Builds the folder and the new template from `nameTemplate`, removing a trailing folder that
// equals the new parameter name or the previous one (`lastSequenceName`, replaced by the new
// name). Returns false (names untouched except lastSequenceName) when a path would exceed kMaxPath,
// that is when the new template followed by the longest file ending ("_statistics.txt") is longer.
bool makefilenames(const std::string& nameTemplate, std::string& lastSequenceName,
                   const GenerationParameters& p, int edgeCount, FileNames& out);

// Deletes the destination, then copies the source byte for byte; a missing source copies nothing.
void copyfile(const std::string& destination, const std::string& source);

}  // namespace kalvira
