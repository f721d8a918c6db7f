#pragma once
// The one builder of small invariants for the tests: the header sizes by name, then the terms.
//
//   makeInvariant({.factors = 2, .contraRank = 1}, {{1, {2, 0, 1, 0, 2, 1}}, {-1, cat({m11, m11})}})
//
// Header-only, so that the support library itself needs no generation code.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "generation/invariant.h"

namespace kalvira::test {

// The header of an invariant; every size left out takes its default. outerDim 0 means "the same as
// innerDim".
struct InvariantShape {
    int edges = 0;
    int factors = 1;
    int innerDim = 2;
    int outerDim = 0;
    int contraRank = 0;
    int coRank = 0;
    int resultContraRank = 0;
    int resultCoRank = 0;
};

// One term: its coefficient and its factors * factorWidth entries, factor after factor.
struct Term {
    Term(double c, std::initializer_list<int> e) : coef(c) {
        for (int v : e) entries.push_back(static_cast<std::int16_t>(v));
    }
    Term(double c, std::vector<std::int16_t> e) : coef(c), entries(std::move(e)) {}

    double coef;
    std::vector<std::int16_t> entries;
};

// The invariant with the given header and terms (given component after component); terms is set
// from their count.
inline Invariant makeInvariant(const InvariantShape& shape, std::initializer_list<Term> terms) {
    Invariant inv;
    inv.edges = shape.edges;
    inv.factors = shape.factors;
    inv.innerDim = shape.innerDim;
    inv.outerDim = shape.outerDim == 0 ? shape.innerDim : shape.outerDim;
    inv.contraRank = shape.contraRank;
    inv.coRank = shape.coRank;
    inv.resultContraRank = shape.resultContraRank;
    inv.resultCoRank = shape.resultCoRank;
    for (const Term& t : terms) {
        inv.coef.push_back(t.coef);
        inv.invar.insert(inv.invar.end(), t.entries.begin(), t.entries.end());
    }
    inv.terms = static_cast<int>(inv.coef.size());
    return inv;
}

// The entries of several factors joined, first to last.
inline std::vector<std::int16_t> cat(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace kalvira::test
