#pragma once
// Whether one coloured graph describes an invariant of the chosen kind.
#include <cstdint>
#include <span>

#include "core/generation_parameters.h"
#include "generation/scratch.h"

namespace kalvira {

// Tests, in order: the free ends against the result ranks; the order of every node (at least
// minimumMomentOrder; equal orders for "only homogeneous"); exactly c contravariant and d covariant
// ends per node; the edge rules of the transformation (alternating forms may not meet one index
// twice, pairings join a covariant with a coordinate or contravariant end, independent
// transformations keep coordinates and field indices apart) and of the mixed dimensionalities.
// Returns 1 (admissible), 0 (not) or -1 when the scratch table could not be allocated ("No memory
// for hst", caption "Error in testadmissibility"). `largestOrder` receives the largest node order
// whenever the free-end test has passed. A slot is used when its node number is above 0.
int testadmissibility(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                      const GenerationParameters& p, int& largestOrder, Fault* fault = nullptr);

// The same verdict and the same failures as testadmissibility, for the walk over every colouring:
// the edge rules, which reject most colourings cheaply, are tested before the per-node counts, and
// `largestOrder` is only set when the colouring is admissible (returns 1).
int admissiblecolouring(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                        const GenerationParameters& p, int& largestOrder, Fault* fault = nullptr);

// Whether one edge (edgeWidth slots of node numbers and their colours) passes the edge rules of
// the transformation and of the mixed dimensionalities, the rules that admissiblecolouring applies
// to every edge alone.
bool edgeadmissible(std::span<const std::int32_t> edge, std::span<const std::int32_t> colours,
                    const GenerationParameters& p);

// The same rules for edge e of a whole graph (j, colours: edgeCount * edgeWidth slots).
bool edgeadmissibleat(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                      const GenerationParameters& p, int e);

}  // namespace kalvira
