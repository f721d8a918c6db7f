#pragma once
// Small builders shared by the reducibility tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/invariant.h"
#include "reducibility/invariant_reader.h"

namespace kalvira::test {

struct TermItem {
    double coef;
    std::vector<int> entries;
};

// An invariant of a 2D field of contravariant rank c (rotation unless said otherwise), with the terms
// given; result ranks rc and rd.
inline Invariant makeinv(int edges, int factors, std::initializer_list<TermItem> terms, int c = 0, int rc = 0,
                         int dim = 2, int rd = 0, int outer = -1) {
    Invariant inv;
    inv.edges = edges;
    inv.factors = factors;
    inv.innerDim = dim;
    inv.contraRank = c;
    inv.coRank = 0;
    inv.resultContraRank = rc;
    inv.resultCoRank = rd;
    inv.outerDim = outer < 0 ? dim : outer;
    for (const TermItem& t : terms) {
        inv.coef.push_back(t.coef);
        for (int e : t.entries) inv.invar.push_back(static_cast<std::int16_t>(e));
    }
    inv.terms = static_cast<int>(inv.coef.size());
    return inv;
}

inline invlc makenode(int id, Invariant inv, int components = 1) {
    invlc n;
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
inline Invariant I1() { return makeinv(1, 1, {{1, {2, 0}}, {1, {0, 2}}}); }
inline Invariant I2() { return makeinv(2, 2, {{1, {2, 0, 2, 0}}, {2, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}}); }

inline GenerationParameters scalar2D() {
    GenerationParameters p;
    p.transformation = Transformation::Rotation;
    p.dimensionality = Dimensionality::Dim2D;
    p.lowerRanksIncluded = 0;
    return p;
}

}  // namespace kalvira::test
