#pragma once
// The list of distinct moments (lmi) of a set of invariants, in the order of their first
// appearance: invariants in order, then terms, then factors. A moment is the factorWidth entries
// of a factor (coordinate exponents, then contravariant and covariant index values); two factors
// denote the same moment exactly when all their entries are equal.
#include <cstdint>
#include <vector>

#include "core/progress_reporter.h"
#include "generation/invariant.h"

namespace kalvira {

class MomentList {
  public:
    int G = 0;  // number of distinct moments
    int w = 0;  // entries per moment: largest innerDim + largest contraRank + largest coRank
    int F = 0;  // largest entry of all moments (exponents and index values alike), at least 0
    std::vector<std::int32_t> entries;  // moment g at entries[g*w .. g*w+w-1]

    const std::int32_t* moment(int g) const { return entries.data() + static_cast<std::size_t>(g) * w; }
    // Index of the moment with these w entries, or -1.
    int find(const std::int32_t* key) const;
    // Index of the moment whose first `width` entries are those of a factor (the remaining entries
    // of the moment 0), or -1.
    int findFactor(const std::int16_t* factor, int width) const;
    // Appends the moment unless it is listed; returns its index.
    int insert(const std::int32_t* key);
    void clear();

  private:
    std::size_t hashOf(const std::int32_t* key) const;
    void grow();
    std::vector<int> table_;  // open addressing: moment index or -1
};

// Builds the moment list of the invariants f. Filler terms (coefficient exactly 0, which pad the
// shorter components of a tensor invariant) contribute no moment. A factor narrower than w fills
// the remaining entries with 0. Returns 0, or -1 after "Cannot allocate memory for lmi" (caption
// "Error in independence test"). An empty list (G = 0) is not an error here.
int buildmomentlist(const std::vector<Invariant>& f, MomentList& lmi, ProgressReporter& reporter);

}  // namespace kalvira
