// The moment-values reader of the rank tests: a small valid invariant file of a 2D vector field
// and the input as its moment-values file.
#include "dependence/dependence_driver.h"
#include "fuzz_support.h"

using namespace kalvira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DependenceFiles files = dependencefiles(fuzz::inFolder("T"), DependentSource::All);
    static const char kInvariants[] =
        "\n1 2 1 \n1 1 0 0 \n1 0 1 1 \n\n2 2 2 \n1 1 0 0 1 0 0 \n-1 0 1 1 1 0 1 \n";
    fuzz::writeInput(files.invariants, reinterpret_cast<const std::uint8_t*>(kInvariants),
                     sizeof kInvariants - 1);
    fuzz::writeInput(files.momentValues, data, size);
    GenerationParameters p;
    p.inputContravariantRank = 1;
    p.makeMomentValues = 1;
    AdditionalOptions o;
    o.numberOfTests = 1;
    fuzz::QuietReporter r;
    independentinvariants(files, p, o, r);
    return 0;
}
