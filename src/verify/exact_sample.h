#pragma once
// Exact samples of a tensor field and the transformations that act on them.
//
// A sample is a few points x_k of the inner space, each with an integer field value F_k of c
// contravariant and d covariant indices over the outer space. Its moment with exponents e and index
// values i is sum_k x_k^e * F_k[i]. Everything is rational (GMP), so an invariant evaluated on a
// sample and on its transform must agree exactly.
#include <gmpxx.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kalvira {

using VerifyRandom = std::mt19937_64;

// A square rational matrix, row-major.
struct RationalMatrix {
    int n = 0;
    std::vector<mpq_class> a;

    RationalMatrix() = default;
    explicit RationalMatrix(int size) : n(size), a(static_cast<std::size_t>(size) * size) {}
    mpq_class& at(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
    const mpq_class& at(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};

RationalMatrix identitymatrix(int n);
RationalMatrix multiplymatrices(const RationalMatrix& x, const RationalMatrix& y);
RationalMatrix transposematrix(const RationalMatrix& x);
mpq_class determinant(const RationalMatrix& x);
// Inverse of the transpose; the matrix must be regular (every matrix made here is).
RationalMatrix inversetranspose(const RationalMatrix& x);

// A proper rotation with rational entries: from a Pythagorean triple in 2D, from an integer
// quaternion in 3D. Never the identity.
RationalMatrix randomrotation(int n, VerifyRandom& rng);
// An integer matrix of determinant 1 (a product of elementary matrices), not diagonal.
RationalMatrix randomunimodular(int n, VerifyRandom& rng);

// Multiplies one index of a tensor stored as a flat array by a matrix: the index at position `mode`
// (radix radices[mode], the first index the least significant digit) of the `count` values starting
// at data[offset] is replaced by sum_b m(a, b) * T[.. b ..].
void applytoindex(std::vector<mpq_class>& data, std::size_t offset, const std::vector<int>& radices, int mode,
                  const RationalMatrix& m);

struct FieldSample {
    int innerDim = 0, outerDim = 0, contraRank = 0, coRank = 0, points = 0;
    std::vector<mpq_class> x;  // points * innerDim coordinates
    std::vector<mpq_class> f;  // points * outerDim^(contraRank + coRank) field values
    std::size_t valuesPerPoint() const;
};

// Random sample with small integer coordinates and values. symmetric1/symmetric2 (0-based index
// positions, contravariant first, or -1) make every value symmetric in those two indices.
FieldSample randomsample(int innerDim, int outerDim, int contraRank, int coRank, int symmetric1,
                         int symmetric2, int points, VerifyRandom& rng);

// Coordinates by a, contravariant indices by b, covariant indices by bInverseTranspose.
FieldSample transformsample(const FieldSample& s, const RationalMatrix& a, const RationalMatrix& b,
                            const RationalMatrix& bInverseTranspose);

// The moment of one factor (innerDim exponents, then contraRank + coRank index values, all in range).
mpq_class samplemoment(const FieldSample& s, const std::int16_t* factor);

}  // namespace kalvira
