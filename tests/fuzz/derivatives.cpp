// The derivative-file reader of "Eliminate dependent": a small valid invariant file and the input as
// its derivative file.
#include "dependence/dependence_driver.h"
#include "fuzz_support.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DependenceFiles files = dependencefiles(fuzz::inFolder("T"), DependentSource::All);
    static const char kInvariants[] =
        "\n1 2 1 \n1 2 0 \n1 0 2 \n\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n"
        "\n2 3 1 \n1 4 0 \n2 2 2 \n1 0 4 \n";
    fuzz::writeInput(files.invariants, reinterpret_cast<const std::uint8_t*>(kInvariants),
                     sizeof kInvariants - 1);
    fuzz::writeInput(files.derivatives, data, size);
    GenerationParameters p;
    AdditionalOptions o;
    o.derivativesOnDisk = DerivativesMode::Read;
    o.numberOfTests = 1;
    fuzz::QuietReporter r;
    independentinvariants(files, p, o, r);
    return 0;
}
