#pragma once
// Small builders shared by the reducibility tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/invariant.h"
#include "reducibility/reduction_list.h"
#include "support/invariant_builder.h"

namespace kalvira::test {

inline formats::invlc makenode(int id, Invariant inv, int components = 1) {
    formats::invlc n;
    n.id = id;
    n.inv = std::move(inv);
    n.components = components;
    return n;
}

inline std::vector<int> entriesof(const Invariant& inv) {
    return std::vector<int>(inv.invar.begin(), inv.invar.end());
}

// The 2D rotation invariants of a scalar field used throughout: I1 = m20 + m02, I2 = m20^2 + 2 m11^2
// + m02^2.
inline Invariant I1() { return makeInvariant({.edges = 1}, {{1, {2, 0}}, {1, {0, 2}}}); }
inline Invariant I2() {
    return makeInvariant({.edges = 2, .factors = 2},
                         {{1, {2, 0, 2, 0}}, {2, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}});
}

inline GenerationParameters scalar2D() {
    GenerationParameters p;
    p.transformation = Transformation::Rotation;
    p.dimensionality = Dimensionality::Dim2D;
    p.lowerRanksIncluded = 0;
    return p;
}

}  // namespace kalvira::test
