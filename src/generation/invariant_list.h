#pragma once
// The distinct invariants of one generation run and the identity test.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "generation/generation_driver.h"
#include "generation/invariant.h"
#include "generation/scratch.h"

namespace kalvira {

// The invariants found so far in one run, in the order found (running number = position + 1),
// with an index by a hash of the header numbers and the factor entries so that the identity test
// looks only at candidates that can be equal.
struct InvariantList {
    std::vector<std::unique_ptr<Invariant>> items;
    std::unordered_multimap<std::uint64_t, std::size_t> index;
    std::size_t size() const { return items.size(); }
};

// Hash of what two equal invariants share exactly: edges, terms, factors, outerDim, factor entries.
std::uint64_t invariantHash(const Invariant& inv);

// Whether `n` equals `o` for the identity test: the same edges, terms, factors and outerDim, the
// same factor entries, and coefficients proportional without a tolerance (q from the first term
// with a non-zero coefficient; every coefficient of n equals q times that of o as doubles).
bool sameInvariant(const Invariant& n, const Invariant& o);

// An invariant is zero when it has no term with a non-zero coefficient.
bool isZeroInvariant(const Invariant& inv);

// Counts a missing or zero invariant as a zero and a repeat of a listed one as identical
// (returns 0; the invariant is dropped); otherwise counts it as written, appends it to the list
// (which owns it) and returns 1. A failure to grow the list gives "No memory for fc" (caption
// "Error testinvequality") in `fault` and returns 0. `position` (optional) receives -1 for a zero,
// the list position of the listed invariant that n repeats or was appended as, or -2 after a failure.
int testinvequality(InvariantList& list, std::unique_ptr<Invariant> n, GenerationCounters& counters,
                    Fault* fault = nullptr, std::int32_t* position = nullptr);

}  // namespace kalvira
