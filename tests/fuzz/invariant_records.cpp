// The invariant-record reader and what the reducibility elimination does with what it read: the
// input is the invariant file; its graph file is the same bytes.
#include "fuzz_support.h"
#include "reducibility/reducibility_driver.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReducibilityFiles files = reducibilityfiles(fuzz::inFolder("T"));
    fuzz::writeInput(files.invariants, data, size);
    fuzz::writeInput(files.graphs, data, size);
    GenerationParameters p;
    p.edgeCount = 2;  // as the replay of tests/fixtures/bad/ reads it
    p.eliminateNonComplete = static_cast<NonCompleteSets>(size % 2);
    fuzz::QuietReporter r;
    reduceinvariants(files, p, r);
    return 0;
}
