#pragma once
// The moment-values file: the template the generation writes (every value an "r") and the values a
// user fills in, read back by the dependence elimination.
//
// The header line is "dimensions=D, contravariant=NC, covariant=NV, maxorder=M"; every component
// block starts with its labels i0=.. j0=.. (the digits of the block number in base D, least
// significant first) and holds the exponent blocks of the inner dimension dIn: one block of M+1
// rows for dIn = 2, M+1 blocks for dIn = 3, each row M+1 entries.
#include <cstdint>
#include <functional>
#include <string>

#include "core/option_names.h"

namespace kalvira::formats {

// The template for the largest moment order m: a header line, then per field component its index
// line and its blocks of "r " places. writemomentvalues returns 0, -1 when the file cannot be opened
// for writing, -2 when it cannot be written whole (the old file then stays as it was); *error (when
// given) receives the error number.
int writemomentvalues(const std::string& fileName, Dimensionality dimensionality, int inputContravariantRank,
                      int inputCovariantRank, int m, int* error = nullptr);
std::string formatMomentValues(Dimensionality dimensionality, int inputContravariantRank,
                               int inputCovariantRank, int m);

// Where a value stands in the file (0-based).
struct MomentValuePlace {
    int component = 0, block = 0, row = 0, column = 0;
};
// Called for every value: its moment (dIn exponents, then the p + q index values), the number, the
// text it was read from (null unless texts were asked for) and its place.
using MomentValueSink =
    std::function<void(const std::int32_t* moment, double value, std::string* text, const MomentValuePlace&)>;

// Reads a filled-in moment-values file for a field of ranks p and q and the inner dimension dIn. An
// entry "r" gives no value; otherwise the characters up to its first digit (signs included) are
// skipped and the number is read. Returns false when the file cannot be opened, its header is for
// another field, or it is damaged; take may have been called then, so a caller keeps what it was
// given only on true. A std::bad_alloc of take gives false too.
bool readMomentValuesFile(const std::string& fileName, int dIn, int p, int q, bool withTexts,
                          const MomentValueSink& take);

}  // namespace kalvira::formats
