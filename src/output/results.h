#pragma once
// The invariants of one output file as the results viewer and `kalvira show` present them: read
// with the eliminations' record reader, one entry per record (a damaged record becomes an entry
// with its message and the reading goes on with the next record), and their formulas (see
// formats/formula.h), which print as the LaTeX document writes them, for a screen (HTML with sub-
// and superscripts), a terminal (Unicode sub- and superscripts) or as plain text (m20*m02 - m11**2).
#include <set>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "formats/formula.h"
#include "generation/invariant.h"

namespace kalvira {

// The files of one latexSource value (all, irreducible or independent) of the template T (as
// makefilenames builds it), and where "Draw graphs" puts their pictures.
struct ResultFiles {
    std::string invariantFile;  // T + ".txt", "irred.txt" or "indep.txt"
    std::string graphFile;      // T + "g.txt", "girred.txt" or "gindep.txt"
    std::string pictureFolder;  // T + "/"
    std::string pictureSuffix;  // "_all", "_irred" or "_indep"
};
ResultFiles resultfiles(const std::string& nameTemplate, LatexSource latexSource);

// The files the window's or the command line's values point to (makefilenames on copies of the
// values); false when the path would be too long.
bool resultfilesof(const GenerationParameters& p, const std::string& lastSequenceName, ResultFiles& out);

struct ResultEntry {
    // The invariant's name number (I<label>): the same in the document, its picture graph_...<label>,
    // `show`, `evaluate` and `export` (see formats/labels.h).
    int label = 0;
    int record = 0;  // the record's position in the file (1 for the first)
    bool damaged = false;
    std::string message;  // why a damaged record cannot be shown
    Invariant inv;        // with its graph (pg) when the graph file gave one
    bool hasGraph = false;
    int weight = 0;  // sum of the moment orders of a term
    int degree = 0;  // number of factors of a term
    int components = 1;
    int shownTerms = 0;  // terms with a non-zero coefficient (fillers of tensor components left out)
    std::set<std::string> moments;  // the moments it holds, as their index lists ("20", "12,0,1")
};

struct ResultList {
    std::vector<ResultEntry> entries;
    std::vector<std::string> messages;  // everything the reader said (file-level warnings included)
    bool opened = false;                // the invariant file could be opened
    std::string labelsFile;             // the labels file that named the entries (empty: positions)
};

// Reads every record of the files. A record the reader refuses gets an entry with damaged set and
// the reader's message; the reading resumes after the next empty line (records are separated by
// one), and the graph file skips that record's graph.
ResultList readresults(const GenerationParameters& p, const ResultFiles& files);

// The equations of an entry, one per component (terms with coefficient 0 are left out; none for a
// damaged entry).
std::vector<formats::Formula> resultformulas(const ResultEntry& e, const GenerationParameters& p);

// The equations of an entry as the document writes them, one per component, for example
// "\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}" (terms with coefficient 0 are left out).
std::vector<std::string> latexequations(const ResultEntry& e, const GenerationParameters& p);

// The equations of an entry as plain text that Python and SymPy read, one per component, for example
// "Phi_1 = m20**2 + 2*m11**2 + m02**2" or "I_3 = -m30**2*m03**2 + ..." (a tensor-valued invariant:
// "P_3_1 = ..." for its first component). A moment is named "m" and its exponents (joined by "_" when
// one is 10 or more), then "_" and its contravariant values, then "_" and its covariant values:
// m20, m12_0_1, m20_1, m11_0_1.
std::vector<std::string> plainequations(const ResultEntry& e, const GenerationParameters& p);

// True when a search text matches the entry: an empty text matches everything; digits match the
// label; a moment ("m20", "m_{20}", "m12,0,1") matches the entries that hold it.
bool resultmatches(const ResultEntry& e, const std::string& search);

}  // namespace kalvira
