#pragma once
// The linear-dependence test over classes of list entries of the same kind, and the invariant
// order used to write the survivors is compareinvariants (generation/invariant.h).
#include <vector>

#include "core/additional_options.h"
#include "core/progress_reporter.h"
#include "formats/invariant_list.h"
#include "generation/invariant.h"

namespace kalvira {

// Per list entry: the size of its class (0 = not yet in a class) and, for an entry found to be a
// linear combination of other members, the number of independent members of its class (n - r).
struct ClassRecord {
    int classSize = 0;
    int independentCount = 0;
};

// Key of the class of an entry: edges, factors, innerDim, contraRank, coRank, the result ranks,
// outerDim, the number of result components and the factor orders of term 0 (the orders are the
// same in every term of an invariant; index values are not part of the key).
std::vector<int> classkey(const formats::invlc& node);

// Stage 3. For each class of two or more entries (products first, then the others, each in list
// order), builds the matrix of the members' coefficients over the union of their terms (one row per
// distinct term of a component, the last non-product in matrix column 1, the first product in
// column n), takes the right singular vectors of singular values below 1e-7 as the null space,
// reduces them to row echelon form (tolerance 1e-7) and marks the member of every pivot column as
// dependent: prfl[member].independentCount = n - r. prfl is resized to the list. Progress ("Test of
// linear dependencies of %d invariants: invariant n. %d") and the stop poll once per class.
// Returns 0, or -1 after a stop or a failure (message shown).
// With RankTest::Exact (the default) the same members are chosen by exact arithmetic on the whole-number
// coefficients: a member is dependent when it is a linear combination of the members before it
// (products first, then the others in list order). A class holding a coefficient that is not a whole
// number (a hand-edited file) is tested numerically as above, with one warning per call.
int lineardependencetest(const formats::InvlcList& list, std::vector<ClassRecord>& prfl, ProgressReporter& r,
                         RankTest rankTest = RankTest::Exact);

}  // namespace kalvira
