#pragma once
// The names of the invariants of a set, one place for every output that names them (the document,
// `show`, the pictures, the results viewer, `evaluate` columns, `export` and Python).
//
// Invariant k of a set is named by a number: its position in its own file (1 for the first record),
// except in an independent set (Tindep.txt) that has its labels file (Tlabels.txt). That file,
// written by the dependence elimination, gives each independent invariant its number in the set the
// elimination read (Tirred.txt, or T.txt), so an independent invariant keeps the name it had there:
// I11 of the independent set is I11 of the irreducible set. The labels are used only when the file
// holds one distinct positive whole number per record; otherwise every output falls back to the
// positions, together.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/records.h"

namespace kalvira::formats {

// Writes one label of a labels file ("%d "), in the order of the records of the independent set.
void writelabel(std::FILE* f, int label);

// Reads the numbers of a labels file ("%d " each). Returns 0, or -1 with a message when the file
// cannot be read or holds anything but distinct whole numbers of at least 1.
int readlabelsfile(const std::string& path, std::vector<int>& labels, std::string& error);

// Counts the records of an invariant file (headers completed from `family`); -1 when the file
// cannot be opened or a record cannot be read.
long long countinvariantrecords(const std::string& invariantFile, const RecordFamily& family);

struct InvariantNumbers {
    std::vector<int> labels;  // from the labels file; empty: records are named by their positions
    std::string labelsFile;   // the labels file that gave them (empty: none)
    std::string warning;      // why a labels file that was given or found was not used
    // The number of record `record` (1-based).
    int number(int record) const {
        return record >= 1 && static_cast<std::size_t>(record) <= labels.size()
                   ? labels[static_cast<std::size_t>(record - 1)]
                   : record;
    }
    bool labelled() const { return !labels.empty(); }
};

// The numbers of the records of `invariantFile`: those of `labelsFile` when one is given, else of the
// labels file beside an independent set ("Xindep.txt" -> "Xlabels.txt") when it exists; the positions
// when there is none or it does not fit. `records` is the number of records when the caller knows it,
// or -1 to count them here with `family`.
InvariantNumbers invariantnumbers(const std::string& invariantFile, const RecordFamily& family,
                                  long long records = -1, const std::string& labelsFile = std::string());

}  // namespace kalvira::formats
