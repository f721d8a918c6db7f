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
    // The last bytes pick the transformation and dimensionality (edge slots 2 or 3).
    const fuzz::FamilyInput in = fuzz::splitFamily(data, size);
    job.transformation = in.p.transformation;
    job.dimensionality = in.p.dimensionality;
    fuzz::writeInput(job.graphFile, in.data, in.size);
    fuzz::QuietReporter r;
    writegraphs(r, job);
    return 0;
}
