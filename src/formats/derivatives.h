#pragma once
// The derivative file (deriv.txt) that lets a later dependence run skip the differentiation, written
// and read in one place. Its text: a header line "\n v G innerDim contraRank coRank resultContraRank
// resultCoRank \n", then the v*G derivatives, invariant by invariant and moment by moment, each a
// record "\n edges terms factors \n" and per term a line with its coefficient in full
// (formatCoefficient) and the factors' entries, w of them per factor, each followed by a blank. A
// derivative without terms is the record "\n0 0 factors \n". What the numbers must match is the
// dependence run's check.
#include <cstdint>
#include <cstdio>

#include "formats/invariant.h"

namespace kalvira::formats {

// The header numbers of the file in their order: v, G and the run's five header numbers.
constexpr int kDerivativeHeaderNumbers = 7;

void writederivativeheader(std::FILE* f, const long long (&numbers)[kDerivativeHeaderNumbers]);
// A derivative without terms, of `factors` factors.
void writezeroderivative(std::FILE* f, int factors);
// A derivative with its terms; every factor is written with w entries (entries beyond the factor's
// width as 0).
void writederivative(std::FILE* f, const Invariant& di, int w);

// Reads the header numbers; false when the file does not start with them.
bool readderivativeheader(std::FILE* f, long long (&numbers)[kDerivativeHeaderNumbers]);
// Reads the three numbers that open a derivative record; false when they are not there.
bool readderivativerecord(std::FILE* f, long long& edges, long long& terms, long long& factors);
// Reads one term: the coefficient, then factors * w entries into entries. False when a number is
// missing, the coefficient is not finite or an entry is beyond 16 bits.
bool readderivativeterm(std::FILE* f, int factors, int w, double& coef, std::int16_t* entries);

}  // namespace kalvira::formats
