#pragma once
// Multiplication of invariants: the (tensor) product of two invariants in the canonical form the
// reader gives, and the product descriptor that marks a list node as a product.
#include "generation/invariant.h"
#include "reducibility/reduction_list.h"

namespace kalvira {

// Results of multiplyinvariants besides 0.
constexpr int kMultiplyNoMemory = -1;
constexpr int kMultiplyDifferentKinds = -2;  // innerDim, outerDim, contraRank or coRank differ

// Product of L (nL result components) and R (nR components): component i of L times component j of
// R is product component i * nR + j. Every product term has the factors of the L term followed by
// those of the R term, sorted by sortfactors; like terms are collected, zero sums removed, every
// component is padded with filler terms (coefficient 0, all entries 0) after its real terms to the
// longest component, the coefficients are divided by the smallest absolute coefficient when that
// is not 0 (so never when a filler is present), and the terms of each component stand in the order
// of sortterms. Filler terms of the operands contribute nothing. Returns 0 with out set (no graph,
// mark 0), kMultiplyDifferentKinds or kMultiplyNoMemory.
// kMultiplyNoMemory is also the answer, before anything is made, when productbytes exceeds
// memoryBudget().
int multiplyinvariants(const Invariant& L, int nL, const Invariant& R, int nR, Invariant& out);

// The most memory the product of L (nL components) and R (nR components) can take while it is made:
// every pair of terms once, and the storage of every product component.
double productbytes(const Invariant& L, int nL, const Invariant& R, int nR);

// Appends to node's descriptor list a descriptor with count 2, pa = [a, b] and the coefficient.
// Returns 0, or -1 when memory runs out (nothing appended).
int addproductdescriptor(formats::invlc& node, int a, int b, double coefficient);

}  // namespace kalvira
