// The invariant-record reader and what the reducibility elimination does with what it read, in the
// family and edge count of the input's last bytes (fuzz_support.h): the rest is the invariant file,
// and its graph file is the same bytes.
#include "fuzz_support.h"
#include "reducibility/reducibility_driver.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReducibilityFiles files = reducibilityfiles(fuzz::inFolder("T"));
    const fuzz::FamilyInput in = fuzz::splitFamily(data, size);
    fuzz::writeInput(files.invariants, in.data, in.size);
    fuzz::writeInput(files.graphs, in.data, in.size);
    const GenerationParameters& p = in.p;
    fuzz::QuietReporter r;
    reduceinvariants(files, p, r);
    return 0;
}
