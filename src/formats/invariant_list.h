#pragma once
// The records of an invariant file as a list (the `invlc` nodes of the eliminations), the helpers
// that describe one record (weight, factor orders, components) and the look-ups of a read list
// (proportional coefficients, the key hash and its index).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/invariant.h"

namespace kalvira::formats {

// Records that an invariant equals coefficient x (product of the invariants pa[0]-1, pa[1]-1).
struct ProductDescriptor {
    int count = 2;
    std::vector<int> pa;  // list numbers plus 1 of the factors
    double coefficient = 1.0;
};

// One node of the list read from an invariant file (or a product appended to it).
struct invlc {
    int id = 0;  // list number, 0 for the first node
    Invariant inv;
    std::vector<ProductDescriptor> pa;  // empty: not (equal to) a product
    int components = 1;                 // number of result components (true count, see resultcomponents)
    bool hasGraph = false;              // a graph record was read for it (possibly with no edges)
};
using InvlcList = std::vector<invlc>;

// Factor orders of term 0 (zeros when the invariant has no terms), the weight (their sum) and the
// largest of them.
std::vector<int> termzeroorders(const Invariant& inv);
int invariantweight(const Invariant& inv);
int largestfactororder(const Invariant& inv);

// The number of result components of a tensor-valued invariant: innerDim^r when innerDim equals
// outerDim; for a mixed dimensionality, the product over the free edges of the graph (pg) of innerDim
// for a coordinate free end and outerDim for a contravariant or covariant one; outerDim^r when the
// graph does not tell (no graph, or its free edges do not match the ranks).
int resultcomponents(const Invariant& inv);

// Coefficient test of the duplicate and product look-ups, assuming equal terms counts: the
// coefficients of b are those of a times a constant within tol, |a(s) b(t) - b(s) a(t)| <= tol for
// every term t, s being the first term where a or b is non-zero (0 for ordinary invariants). When
// one of a(s), b(s) is zero and the other not, they do not match; two all-zero lists match.
// *ratio (when given) receives a(s) / b(s) (1 when both are all zero). Whole-number coefficients
// below 2^63 are compared exactly when tol < 1 (their cross products are whole numbers).
bool proportionalcoefficients(const Invariant& a, const Invariant& b, double tol, double* ratio = nullptr);

// Hash of the header numbers that must be identical plus every factor entry (not the coefficients).
// withOuterDim adds outerDim (product look-up); the duplicate test of the reader leaves it out.
std::uint64_t invariantkeyhash(const Invariant& inv, bool withOuterDim);

// Index of list members by invariantkeyhash, for the duplicate and product look-ups without a scan
// of the whole list. Buckets keep the members in insertion order.
struct InvariantIndex {
    bool withOuterDim = false;
    std::unordered_map<std::uint64_t, std::vector<int>> buckets;
    void add(std::uint64_t key, int member) { buckets[key].push_back(member); }
    const std::vector<int>* find(std::uint64_t key) const {
        auto it = buckets.find(key);
        return it == buckets.end() ? nullptr : &it->second;
    }
};

}  // namespace kalvira::formats
