#pragma once
// The completeness test (which orders the set of invariants is complete up to) and the product list
// (every admissible product of two list entries, recognised in the list or appended to it).
#include "core/progress_reporter.h"
#include "reducibility/reduction_list.h"

namespace kalvira {

// Stage 1. Counts the nodes per largest factor order (hsto), finds the highest order a from the
// smallest to the largest factor order whose count reaches the expected one (components of the
// field times a + 1 in 2D or (a + 1)(a + 2) / 2 in 3D, less 4, 3 or 1 for a = 0, 1 or more, plus 2
// when affine, doubled when independent), sets mark 2 on every node whose largest factor order lies
// above it, and replaces ext.largestWeight and ext.largestDegree by those of the other nodes.
// Returns the complete order, or -1 when hsto cannot be allocated ("Cannot allocate memory for
// hsto", caption "Error in completeness test"); nothing is changed then.
int completenesstest(formats::InvlcList& list, ListExtremes& ext, bool affine, bool independent,
                     ProgressReporter& r);

// Stage 2. For every node P from the head and every node Q from P to the current end (products
// appended on the way are multiplied too), when weight(P) + weight(Q) <= largest weight (moment
// orders only), P.factors + Q.factors <= largest degree, 2 * P.coRank <= largest covariant rank and
// neither is marked: multiplies them and looks the product up (same header numbers but edges, same
// component count, identical entries, coefficients proportional within 1e-7). A match gets a
// descriptor [P + 1, Q + 1] with the coefficient node / product; otherwise the product is appended
// with the descriptor [P + 1, Q + 1] and coefficient 1. Progress ("product test of %d invariants:
// invariant %d x invariant %d") and the stop poll for the first pair and then at most once a second.
// Returns 0, or -1 after a stop or a failure (message shown).
int buildproducts(formats::InvlcList& list, const ListExtremes& ext, ProgressReporter& r);

}  // namespace kalvira
