#pragma once
// The reducibility elimination's reading of a set: readinvariantlist reads the whole file through
// formats/invariant_reader.h with progress and a stop poll per record, the extremes of term 0, and
// the duplicate test (an invariant that is a multiple of an earlier one is dropped).
#include <string>

#include "core/generation_parameters.h"
#include "core/progress_reporter.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"

namespace kalvira {

// Whether a record read with the parameters p can stand in a sequence of their family: the
// dimensions and the ranks of the field are the family's, the ranks of the result at most the
// family's, the edges at most p.edgeCount (when it is above 0), and its terms are those of one graph:
// every term uses the same number of edge ends (moment orders plus the field's index ends), at most
// edges x slots per edge and at least two per edge (one per free edge of the result) of them, and
// at most one factor uses none. Returns an empty text or the
// reason. The product list grows with every record, so the reducibility elimination refuses a
// record that no generation of the family writes.
std::string familyproblem(const Invariant& inv, const GenerationParameters& p);

// Extremes of the list that the completeness test and the product list need.
struct ListExtremes {
    int tested = 0;  // invariants read, duplicates included
    int largestWeight = 0;
    int largestDegree = 0;
    int largestCoRank = 0;
    int largestFactorOrder = 0;
    int smallestFactorOrder = 0;
    int factorWidth = 0;         // of the last invariant read
    bool graphFileRead = false;  // the graph file was opened
};

// Reads the whole invariant file (and graph file) into list, dropping every invariant that is a
// multiple of an earlier one (coefficients within 1e-7 after scaling). Returns 0, or -1 after a
// stop or a failure (message shown; list and extremes are then unspecified). An invariant file
// that cannot be opened gives "The file '%s' cannot be open.". With checkFamily, a record for which
// familyproblem finds a reason ends the reading with "The invariant n. %d in the file '%s' cannot
// occur in this sequence: <reason>.".
int readinvariantlist(const std::string& invariantFile, const std::string& graphFile,
                      const GenerationParameters& p, ProgressReporter& r, formats::InvlcList& list,
                      ListExtremes& ext, bool checkFamily = false);

}  // namespace kalvira
