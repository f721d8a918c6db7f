// The readers of the exact verification: the input as invariant file and as its graph file.
#include "fuzz_support.h"
#include "verify/verify.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VerifyOptions o;
    o.file = fuzz::inFolder("T.txt");
    o.graphFile = fuzz::inFolder("Tg.txt");
    o.trials = 1;
    o.points = 2;
    fuzz::writeInput(o.file, data, size);
    fuzz::writeInput(o.graphFile, data, size);
    GenerationParameters p;
    std::string last;
    fuzz::QuietReporter r;
    verifyinvariants(p, last, o, r);
    return 0;
}
