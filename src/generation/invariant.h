#pragma once
// The canonical orders of the factors, terms and invariants of a record (the record itself is
// formats/invariant.h).
#include <cstdint>

#include "formats/invariant.h"

namespace kalvira {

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

// The order of the invariants of a written set (both eliminations): result components, coRank,
// contraRank, innerDim, largest factor order, (homogeneous first when preferHomogeneous), factors, weight,
// factor orders of term 0 (the last differing position decides), factors of term 0 by compareterms, terms,
// all terms by compareterms, largest absolute coefficient, absolute coefficients, signed coefficients;
// smaller first. Returns -1 when a comes first, 1 when b does, 0 when all keys are equal.
int compareinvariants(const Invariant& a, const Invariant& b, bool preferHomogeneous);

}  // namespace kalvira
