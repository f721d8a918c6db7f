/*
 * Derives the result component count from the record's header and writes whole-number coefficients
 * as text, both as free functions over the invariant record.
 */
#include "formats/invariant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kalvira::formats {

int componentCountByOuterDim(const Invariant& inv) {
    // outerDim^(result ranks), computed in integers and clamped so that a damaged header cannot
    // overflow.
    long long count = 1;
    const long long rank = static_cast<long long>(inv.resultContraRank) + inv.resultCoRank;
    for (long long i = 0; i < rank && count <= std::numeric_limits<int>::max(); ++i) count *= inv.outerDim;
    if (count < 1) return 1;
    return static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
}

std::string formatCoefficient(double value) {
    char buf[64];
    // %g keeps six significant digits, so 999999 prints whole but 1234567 would become
    // 1.23457e+06; %.0f writes every digit of the larger values.
    if (std::fabs(value) < 1e6)
        std::snprintf(buf, sizeof buf, "%g", value);
    else
        std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

}  // namespace kalvira::formats
