#pragma once
// Graphs with a given number of edges, in the program's fixed order.
//
// A graph is an EdgeArray: edgeCount * edgeWidth node numbers, slot t of edge e at
// e * edgeWidth + t, 0 for an empty slot. Full edges come first (triple edges before pair edges in
// a three-slot layout), the R free edges (one used slot) are always the last R edges.
#include <cstdint>
#include <span>

#include "core/option_names.h"
#include "generation/scratch.h"

namespace kalvira {

// The bounds jm of the slots: under rotation slot i (counted over all slots) has the bound i + 1,
// under the affine transformation slot t of edge e has the bound e + t + 1.
void graphbounds(std::span<std::int32_t> jm, int edgeCount, int edgeWidth, Transformation transformation);

// The first graph: every slot of j and colours is 1, jm holds the bounds; in the last R edges the
// slots 1 .. edgeWidth-1 are 0 in all three arrays (free edges on node 1).
void initialgraph(std::span<std::int32_t> j, std::span<std::int32_t> jm, std::span<std::int32_t> colours,
                  int edgeCount, int edgeWidth, int freeEdgeCount, Transformation transformation);

// Advances the first n (non-free) edges (of edgeWidth 2 or 3 slots) to the next graph: the last slot that can
// still be raised is raised, the later slots restart from it, and graphs that leave a node number out are
// skipped. In a three-slot layout, when the triple edges are exhausted one triple edge becomes a
// pair edge. Returns 1 when it advanced, 0 when exhausted, -1 when its scratch table could not be
// allocated ("No memory for jf", caption "Error in nextgraph"; j unchanged).
// With stopAtFirstColumn set it returns 2 right after a step of the first column of the full edges
// or of the number of triple edges (before any gap test): the walk of one chunk of graphs with the
// same first column ends there.
int nextgraph(std::span<std::int32_t> j, std::span<const std::int32_t> jm, int n, int edgeWidth,
              int nodeBound, Transformation transformation, Dimensionality dimensionality,
              Fault* fault = nullptr, bool stopAtFirstColumn = false);

// Advances the nodes of the R free edges like the digits of a counter (last free edge fastest) up
// to the largest node of the non-free part. Returns 1 when it advanced, 0 when exhausted.
int nextfreeedges(std::span<std::int32_t> j, int edgeCount, int edgeWidth, int freeEdgeCount);

// Makes one more edge free and restarts the graph (every full slot 1, the free edges on node 1).
// Returns 1 when it did, 0 when R already equals the result rank r or edgeCount.
int nextresultrank(std::span<std::int32_t> j, int edgeCount, int edgeWidth, int resultRank,
                   int& freeEdgeCount);

}  // namespace kalvira
