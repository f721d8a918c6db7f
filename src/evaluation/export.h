#pragma once
// Turns a set of invariants into code or data that computes them elsewhere: a Python module (NumPy),
// a C file, a JSON description, or a LaTeX table.
//
// Every generated program takes a moment table in the layout of MomentTable: the moment of component
// k with exponents (e1, e2[, e3]) at [k][e1][e2][e3], order+1 entries per exponent. The Python and C
// code also compute that table from an array (central moments with the centroid rule of moments.h),
// so the values agree with `kalvira evaluate` up to rounding.
#include <string>

#include "core/option_names.h"
#include "evaluation/invariant_values.h"

namespace kalvira {

// Writes the set in the format to `text`. Returns 0, or -1 with a message.
int exportinvariants(const InvariantSet& set, ExportFormat format, std::string& text, std::string& error);

// A JSON string literal of `s`: quotes and backslashes escaped, control bytes as \u00XX.
std::string jsonString(const std::string& s);

}  // namespace kalvira
