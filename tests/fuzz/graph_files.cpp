// The graph-file reader of "Draw graphs" (both layouts) and the drawing of what it read.
#include "output/graph_files.h"

#include "core/file_names.h"
#include "fuzz_support.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SequenceFiles files(fuzz::inFolder("T"));
    DrawJob job;
    job.graphFile = files.graphs();
    job.folder = files.picturesFolder();
    job.suffix = SequenceFiles::pictureSuffix(0);
    // The first byte picks the transformation and dimensionality (edge slots 2 or 3).
    if (size > 0) {
        job.transformation = static_cast<Transformation>(data[0] & 1);
        job.dimensionality = static_cast<Dimensionality>((data[0] >> 1) & 3);
    }
    fuzz::writeInput(job.graphFile, data, size);
    fuzz::QuietReporter r;
    writegraphs(r, job);
    return 0;
}
