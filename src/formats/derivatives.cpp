/*
 * Writes and reads the text records of the derivative file with stdio: a seven-number header, then
 * for each derivative a three-number record followed by its term lines. Each writer has a matching
 * reader, and the caller must use them in file order: header, then record, then that record's
 * terms. The readers take whitespace-separated numbers through fscanf, so the newlines and blanks
 * the writers emit only lay the text out and are not needed for reading back.
 */
#include "formats/derivatives.h"

#include <cmath>

namespace kalvira::formats {

namespace {

// %lld skips leading whitespace, so a number is found whether it follows a blank or a newline; a
// missing, malformed or end-of-file number gives false.
bool readLong(std::FILE* f, long long& value) { return std::fscanf(f, "%lld", &value) == 1; }

}  // namespace

void writederivativeheader(std::FILE* f, const long long (&n)[kDerivativeHeaderNumbers]) {
    std::fprintf(f, "\n%lld %lld %lld %lld %lld %lld %lld \n", n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
}

void writezeroderivative(std::FILE* f, int factors) { std::fprintf(f, "\n0 0 %d \n", factors); }

void writederivative(std::FILE* f, const Invariant& di, int w) {
    const int fw = di.factorWidth();
    std::fprintf(f, "\n%d %d %d \n", di.edges, di.terms, di.factors);
    for (int t = 0; t < di.terms; ++t) {
        std::fprintf(f, "%s ", formatCoefficient(di.coef[t]).c_str());
        const std::int16_t* term = di.invar.data() + static_cast<std::size_t>(t) * di.termWidth();
        for (int k = 0; k < di.factors; ++k)
            for (int e = 0; e < w; ++e) std::fprintf(f, "%d ", e < fw ? term[k * fw + e] : 0);
        std::fputs("\n", f);
    }
}

bool readderivativeheader(std::FILE* f, long long (&numbers)[kDerivativeHeaderNumbers]) {
    for (long long& n : numbers)
        if (!readLong(f, n)) return false;
    return true;
}

bool readderivativerecord(std::FILE* f, long long& edges, long long& terms, long long& factors) {
    return readLong(f, edges) && readLong(f, terms) && readLong(f, factors);
}

bool readderivativeterm(std::FILE* f, int factors, int w, double& coef, std::int16_t* entries) {
    if (std::fscanf(f, "%lf", &coef) != 1 || !std::isfinite(coef)) return false;
    // The count is taken in long long so factors * w cannot overflow int; entries must have room
    // for that many values.
    const long long count = static_cast<long long>(factors) * w;
    for (long long i = 0; i < count; ++i) {
        long long x;
        if (!readLong(f, x) || x < INT16_MIN || x > INT16_MAX) return false;
        entries[i] = static_cast<std::int16_t>(x);
    }
    return true;
}

}  // namespace kalvira::formats
