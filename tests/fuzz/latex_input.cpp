// The readers of "Create Latex": the invariant file and its graph file (the same bytes).
#include "core/file_names.h"
#include "fuzz_support.h"
#include "output/latex.h"

using namespace kalvira;

// splitFamily takes the last three bytes as the family, so only the bytes before them are written,
// and they serve as both the invariant file and the graph file. The job copies the transformation,
// the dimensionality and all four ranks from that family.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SequenceFiles files(fuzz::inFolder("T"));
    LatexJob job;
    job.invariantFile = files.invariants();
    job.graphFile = files.graphs();
    job.documentFile = files.document();
    job.graphicsFolder = files.graphicsFolder();
    job.pictureSuffix = SequenceFiles::pictureSuffix(0);
    const fuzz::FamilyInput in = fuzz::splitFamily(data, size);
    job.transformation = in.p.transformation;
    job.dimensionality = in.p.dimensionality;
    job.inputContravariantRank = in.p.inputContravariantRank;
    job.inputCovariantRank = in.p.inputCovariantRank;
    job.resultContravariantRank = in.p.resultContravariantRank;
    job.resultCovariantRank = in.p.resultCovariantRank;
    // Both files are written before writelatex runs, since it opens them by the names set on the
    // job.
    fuzz::writeInput(job.invariantFile, in.data, in.size);
    fuzz::writeInput(job.graphFile, in.data, in.size);
    fuzz::QuietReporter r;
    writelatex(r, job);
    return 0;
}
