#pragma once
// One invariant polynomial and the canonical orders of its factors and terms.
//
// Factor k of term t occupies the factorWidth entries starting at ((t * factors) + k) * factorWidth:
// innerDim coordinate exponents, then contraRank contravariant index values, then coRank covariant
// index values. A tensor-valued invariant holds C components of U terms each (terms = C * U),
// component g in terms g*U .. g*U+U-1. A component with fewer real terms than U is padded with
// filler terms (coefficient 0, every entry 0) that always stand after its real terms.
#include <cstdint>
#include <string>
#include <vector>

namespace kalvira {

enum : int { ColourEmpty = 0, ColourCoordinate = 1, ColourContravariant = 2, ColourCovariant = 3 };
// A field index (contravariant or covariant), as opposed to a coordinate or an empty slot.
inline bool isFieldColour(int colour) { return colour == ColourContravariant || colour == ColourCovariant; }

struct GraphSlot {
    std::int16_t node = 0;
    std::int16_t colour = 0;
};

struct Invariant {
    std::int32_t edges = 0;
    std::int32_t terms = 0;
    std::int32_t factors = 0;
    std::int32_t innerDim = 0;
    std::int32_t contraRank = 0;
    std::int32_t coRank = 0;
    std::int32_t resultContraRank = 0;
    std::int32_t resultCoRank = 0;
    std::int32_t outerDim = 0;
    std::vector<double> coef;         // terms coefficients (whole numbers)
    std::vector<std::int16_t> invar;  // terms * factors * factorWidth entries
    std::vector<GraphSlot> pg;        // edgeWidth * edges slots (slot t of edge e at e*edgeWidth+t), or empty
    std::int32_t mark = 0;

    int factorWidth() const { return innerDim + contraRank + coRank; }
    int termWidth() const { return factors * factorWidth(); }
    std::int16_t* term(int t) { return invar.data() + static_cast<std::size_t>(t) * termWidth(); }
    const std::int16_t* term(int t) const { return invar.data() + static_cast<std::size_t>(t) * termWidth(); }
};

// Compares two factors: moment order (smaller first), coordinate exponents (larger first),
// covariant index values (smaller first), contravariant index values (smaller first).
// Returns -1, 0 or 1.
int compareterms(const std::int16_t* a, const std::int16_t* b, int w, int c, int d);

// Whether the invariant, read as `components` components of terms/components terms each, is in the
// canonical form the expansion makes: in every component the factors of a term in compareterms
// order, the real terms in strictly increasing order followed only by fillers (coefficient 0, all
// entries 0), and whole-number coefficients without a common divisor greater than 1.
bool isCanonical(const Invariant& inv, int components);

// The order part of the canonical form alone: in every component the factors of a term in
// compareterms order, the real terms strictly increasing, fillers (coefficient 0, all entries 0)
// only after them. The coefficients are not looked at; multiplication keeps this order but divides
// by the smallest coefficient instead of the common divisor.
bool isCanonicalOrder(const Invariant& inv, int components);

// Compares two terms factor by factor with compareterms.
int compareTermFactors(const std::int16_t* a, const std::int16_t* b, int factors, int w, int c, int d);

// Sorts the factors of one term in place (selection sort: the first of the smallest goes first).
// Returns 0.
int sortfactors(std::int16_t* term, int factors, int w, int c, int d);

// Sorts the terms of every component of the invariant in place. The components are
// outerDim^(resultContraRank + resultCoRank) groups of terms/groups terms. Filler terms
// (coefficient 0) stay after the real terms of their group. Returns 0.
int sortterms(Invariant& inv);

// Sorts the terms of each of `groups` equal groups of consecutive terms (terms/groups each), fillers
// after the real terms of their group. The generation groups by the true component count of the
// invariant, which for a mixed dimensionality with a free coordinate index differs from
// outerDim^(result ranks). Returns 0.
int sorttermsInGroups(Invariant& inv, int groups);

// Number of components as readers compute it from the header: outerDim^(result ranks).
int componentCountByOuterDim(const Invariant& inv);

// Whole-number coefficient written with all its digits ("%g" below 10^6, "%.0f" above).
std::string formatCoefficient(double value);

}  // namespace kalvira
