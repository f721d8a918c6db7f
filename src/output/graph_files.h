#pragma once
// "Draw graphs": reads a graph file and writes one EPS picture per graph. Two layouts are read:
// the generation's (an empty line and one line per edge slot, every entry a colour letter or blank
// and a node number) and a lettered layout that starts with "C" (per graph: edges, nodes, inner
// count, an optional permutation, then the first and the second ends of the edges).
#include <string>

#include "core/option_names.h"
#include "core/progress_reporter.h"
#include "formats/labels.h"
#include "output/graph_layout.h"

namespace kalvira {

struct DrawJob {
    std::string graphFile;
    std::string folder;  // ends with "/"
    std::string suffix;  // "_all", "_irred" or "_indep"
    Transformation transformation = Transformation::Rotation;
    Dimensionality dimensionality = Dimensionality::Dim2D;
    DrawingOptions options;
    formats::InvariantNumbers numbers;  // picture n of the file is graph<suffix><numbers.number(n)>
};

// Draws every graph of the file. Returns 0 when every graph was read and drawn, -1 after a stop
// (reporter.cancelled()) or when any error message was shown (the pictures made so far stay).
int writegraphs(ProgressReporter& reporter, const DrawJob& job);

}  // namespace kalvira
