#pragma once
// The polynomial of one admissible coloured graph, in canonical form.
#include <cstdint>
#include <memory>
#include <span>

#include "core/generation_parameters.h"
#include "generation/invariant.h"
#include "generation/scratch.h"

namespace kalvira {

// How onegraph expands an edge with these ends (`width` slots of nodes and colours; a node 0 is an
// unused slot): no end, one end (a free index), a sum over one common value (every rotation edge,
// and an affine pairing of a covariant end with a coordinate or contravariant end), or an
// alternating form of two or three ends (any other affine edge), whose sign follows the slot order.
enum class EdgeKind { Empty, Free, Sum, Alternating2, Alternating3 };
EdgeKind edgeKind(const std::int32_t* nodes, const std::int32_t* colours, int width, bool affine);

// Expands the coloured graph (j, colours) into its polynomial: every edge sums over the values of
// the indices it contracts (a dot product or a pairing over the dimension of its space, an
// alternating form over the permutations of its slots with their signs), every free edge fixes one
// free index to the component being computed. The terms are brought into canonical form: factors
// sorted, like terms merged, terms sorted within each component, fillers (coefficient 0, every
// entry 0) after the real terms of components that have fewer terms than the largest, and the
// coefficients of each component divided by their greatest common divisor.
//
// The number of components is the product over the free edges of innerDim (coordinate end) or
// outerDim (field-index end); the first free edge is the least significant digit of the component
// number. It is returned through `components` when given. An invariant whose terms all cancel has
// terms 0 and one coefficient 0.
//
// A pure function of its inputs (p supplies edgeCount, transformation, dimensionality, the input
// ranks and the symmetry). Returns nothing after a failed allocation, with the message in `fault`
// (caption "Error in onegraph", e.g. "No memory for fp->invar").
std::unique_ptr<Invariant> onegraph(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                                    const GenerationParameters& p, Fault* fault = nullptr,
                                    int* components = nullptr);

}  // namespace kalvira
