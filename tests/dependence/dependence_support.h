#pragma once
// Builders of small invariants for the dependence tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "generation/invariant.h"

namespace kalvira::test {

struct TermItem {
    double coef;
    std::vector<std::int16_t> entries;  // factors * factorWidth entries
};

// An invariant of the given layout; terms are given component after component.
inline Invariant makeInvariant(int factors, std::initializer_list<TermItem> terms, int innerDim = 2,
                               int contraRank = 0, int coRank = 0, int resultContraRank = 0,
                               int resultCoRank = 0, int outerDim = 2, int edges = 0) {
    Invariant inv;
    inv.edges = edges;
    inv.factors = factors;
    inv.innerDim = innerDim;
    inv.contraRank = contraRank;
    inv.coRank = coRank;
    inv.resultContraRank = resultContraRank;
    inv.resultCoRank = resultCoRank;
    inv.outerDim = outerDim;
    for (const TermItem& t : terms) {
        inv.coef.push_back(t.coef);
        inv.invar.insert(inv.invar.end(), t.entries.begin(), t.entries.end());
    }
    inv.terms = static_cast<int>(inv.coef.size());
    return inv;
}

}  // namespace kalvira::test
