#pragma once
// One invariant record as the files hold it: the nine header numbers, the coefficients, the factor
// entries and the graph slots.
//
// Factor k of term t occupies the factorWidth entries starting at ((t * factors) + k) * factorWidth:
// innerDim coordinate exponents, then contraRank contravariant index values, then coRank covariant
// index values. A tensor-valued invariant holds C components of U terms each (terms = C * U),
// component g in terms g*U .. g*U+U-1. A component with fewer real terms than U is padded with
// filler terms (coefficient 0, every entry 0) that always stand after its real terms.
#include <cstdint>
#include <string>
#include <vector>

namespace kalvira::formats {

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

// Number of components as readers compute it from the header: outerDim^(result ranks).
int componentCountByOuterDim(const Invariant& inv);

// Whole-number coefficient written with all its digits ("%g" below 10^6, "%.0f" above).
std::string formatCoefficient(double value);

}  // namespace kalvira::formats

namespace kalvira {
// The record is the vocabulary of every layer, so it is named there without the prefix.
using formats::ColourContravariant;
using formats::ColourCoordinate;
using formats::ColourCovariant;
using formats::ColourEmpty;
using formats::GraphSlot;
using formats::Invariant;
using formats::isFieldColour;
}  // namespace kalvira
