#pragma once
// Symbolic derivatives of invariants with respect to moments, and the reading and writing of the
// derivative file that lets a later run skip the differentiation (its text is formats/derivatives.h;
// what a run accepts from it is checked here).
//
// A derivative is an Invariant record: edges 0, factors one less than the invariant's, the
// invariant's header numbers, and its C components packed a term places apart (terms = C * a, a the
// largest number of derivative terms in one component; shorter components are padded with zero
// terms). A term with k factors equal to the moment gives one term: k times its coefficient, its
// factors without the last one equal to the moment. Example: d(m1*m2 + 3*m1^2)/dm1 = m2 + 6*m1.
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_reporter.h"
#include "dependence/moment_list.h"
#include "generation/invariant.h"

namespace kalvira {

// The run's five header numbers: innerDim, contraRank, coRank, resultContraRank, resultCoRank.
using RunHeader = std::array<int, 5>;

// Derivative of p with respect to the moment m (its first p.factorWidth() entries are compared),
// p's terms taken as `components` components of terms/components places. Filler terms
// (coefficient 0) contribute nothing.
Invariant differentiate(const Invariant& p, const std::int32_t* m, int components);

// The derivatives of v invariants with respect to G moments. Only derivatives with terms are kept:
// the others are zero whatever the moment values.
struct DerivativeTable {
    int v = 0, G = 0;
    // rows[j]: the non-zero derivatives of invariant j as (moment index, derivative), moments
    // increasing.
    std::vector<std::vector<std::pair<int, Invariant>>> rows;
    // factors[j]: the factor count of every derivative of invariant j (one less than its own).
    std::vector<int> factors;

    void reset(int v, int G);
    // Derivative of invariant j by moment k, or null when it has no terms.
    const Invariant* find(int j, int k) const;
};

// The non-zero derivatives of p with respect to the moments of lmi, in moment order, in one pass
// over p's terms. Each equals differentiate() for its moment; every moment left out gives a
// derivative without terms.
std::vector<std::pair<int, Invariant>> differentiateall(const Invariant& p, const MomentList& lmi,
                                                        int components);

// Writes deriv.txt (its text is formats/derivatives.h): the header (v, G, the run's header numbers),
// then the v*G derivatives, invariant by invariant and moment by moment, factors of w entries. Returns 0, or
// -1 after a message (the open failure through showFileOpenError).
int writederivatives(const std::string& fileName, const RunHeader& header, const DerivativeTable& dm, int w,
                     ProgressReporter& reporter);
// The same text written to an open file (a temporary output that the caller commits); write
// errors are left for the caller's checked close.
void writederivatives(std::FILE* fp, const RunHeader& header, const DerivativeTable& dm, int w);

// What a derivative file must match to be read.
struct DerivativeCheck {
    const std::vector<Invariant>* f = nullptr;     // the v invariants in the run's order
    const std::vector<int>* components = nullptr;  // their component counts
    const MomentList* lmi = nullptr;               // the run's moments
    int outerDim = 2;                              // outer dimension of the dimensionality
};

// Reads deriv.txt into dm through formats/derivatives.h. The header must give v, G and the run's header
// numbers; every record must be a derivative the run can use (factor count one less than its invariant's, no
// more terms than the invariant, whole components, factors that are moments of the run or zero fillers).
// Otherwise "The file '%hs' does not contain the proper derivatives. Compute derivatives again, please."
// (caption "Error in independence test") and -1. A file that cannot be opened is reported through
// showFileOpenError. Returns 0 on success.
int readderivatives(const std::string& fileName, int v, int G, const RunHeader& header,
                    const DerivativeCheck& check, DerivativeTable& dm, ProgressReporter& reporter);

}  // namespace kalvira
