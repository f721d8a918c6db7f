// The readers of "Create Latex": the invariant file and its graph file (the same bytes).
#include "core/file_names.h"
#include "fuzz_support.h"
#include "output/latex.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SequenceFiles files(fuzz::inFolder("T"));
    LatexJob job;
    job.invariantFile = files.invariants();
    job.graphFile = files.graphs();
    job.documentFile = files.document();
    job.graphicsFolder = files.graphicsFolder();
    job.pictureSuffix = SequenceFiles::pictureSuffix(0);
    if (size > 0) {
        job.transformation = static_cast<Transformation>(data[0] & 1);
        job.dimensionality = static_cast<Dimensionality>((data[0] >> 1) & 3);
    }
    fuzz::writeInput(job.invariantFile, data, size);
    fuzz::writeInput(job.graphFile, data, size);
    fuzz::QuietReporter r;
    writelatex(r, job);
    return 0;
}
