// The readers of the exact verification: the input as invariant file and as its graph file.
#include "core/file_names.h"
#include "fuzz_support.h"
#include "verify/verify.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SequenceFiles files(fuzz::inFolder("T"));
    VerifyOptions o;
    o.file = files.invariants();
    o.graphFile = files.graphs();
    o.trials = 1;
    o.points = 2;
    const fuzz::FamilyInput in = fuzz::splitFamily(data, size);
    fuzz::writeInput(o.file, in.data, in.size);
    fuzz::writeInput(o.graphFile, in.data, in.size);
    GenerationParameters p = in.p;
    std::string last;
    fuzz::QuietReporter r;
    verifyinvariants(p, last, o, r);
    return 0;
}
