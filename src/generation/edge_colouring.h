#pragma once
// Colourings of a graph: which index of its factor every used slot stands for.
//
// ColourArray: one colour per slot of the EdgeArray (ColourEmpty, ColourCoordinate,
// ColourContravariant, ColourCovariant). Every node must carry exactly c = inputContravariantRank
// contravariant and d = inputCovariantRank covariant ends; its other ends are coordinate ends.
// Under the affine transformation with independent transformations the colouring is edge-wise
// (all used slots of an edge share one colour), otherwise end by end.
#include <cstdint>
#include <span>

#include "core/generation_parameters.h"
#include "generation/invariant.h"
#include "generation/scratch.h"

namespace kalvira {

// The first colouring of the graph in j (p supplies edgeCount, the ranks, the transformation, the
// dimensionality and independentTransformations). End by end, every node's first c ends (slot
// order) become contravariant and its next d ends covariant. Returns 1 when every node got exactly
// c contravariant and d covariant ends, 0 when not, -1 when its scratch memory could not be
// allocated ("No memory for jf", caption "Error in firstcoloredge").
int firstcoloredge(std::span<const std::int32_t> j, std::span<std::int32_t> colours,
                   const GenerationParameters& p, Fault* fault = nullptr);

// Steps to the next colouring of the same graph. Returns 1 when it did (the new colouring may
// still have wrong counts per node), 0 when the colourings of this graph are exhausted, -1 when
// scratch memory could not be allocated ("No memory for jf", caption "Error in nextcoloredge").
//
// End by end the colourings run like a counter: the covariant ends are the fastest digits (for a
// fixed placement of the contravariant ends every choice of d covariant ends among each node's
// other ends comes once, lowest node fastest, each node's choices in lexicographic slot order);
// then the contravariant move: the last contravariant end of the lowest node that can move walks
// to the next free end of that node, the nodes before it restart from their first c ends, and the
// covariant ends restart from every node's first d free ends.
int nextcoloredge(std::span<const std::int32_t> j, std::span<std::int32_t> colours,
                  const GenerationParameters& p, Fault* fault = nullptr);

// Passing over colourings that cannot be admissible, end by end: nextcoloredge's colourings are a
// counter whose digits are, lowest first, the covariant choice of every node and then the place of
// every node's last contravariant end. When the colouring in `colours` fails the admissibility test
// for a reason that every colouring keeping its digits from some digit on shares (an edge that fails
// the edge rules: the digits its ends' colours depend on; the node orders: all), moves `colours` to
// the last colouring before that digit moves and returns the number of colourings moved over (each
// of them not admissible), which nextcoloredge would have stepped through one by one. Returns 0 and
// leaves `colours` as it is when there is nothing to pass over (and for edge-wise colourings).
std::uint64_t skipcolourings(std::span<const std::int32_t> j, std::span<std::int32_t> colours,
                             const GenerationParameters& p);

}  // namespace kalvira
