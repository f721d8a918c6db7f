// The exact matrices and samples behind the verification.
#include "verify/exact_sample.h"

#include <gtest/gtest.h>

#include <vector>

#include "verify/verify_reader.h"

namespace kalvira {
namespace {

// True only when each entry equals 1 on the diagonal and 0 elsewhere.
bool isidentity(const RationalMatrix& m) {
    for (int i = 0; i < m.n; ++i)
        for (int j = 0; j < m.n; ++j)
            if (m.at(i, j) != (i == j ? 1 : 0)) return false;
    return true;
}

TEST(ExactSample, RotationsAreProperAndNotTrivial) {
    // Fixed seeds make every run draw the same matrices.
    VerifyRandom rng(7);
    for (int n : {2, 3})
        for (int k = 0; k < 20; ++k) {
            SCOPED_TRACE(n);
            const RationalMatrix r = randomrotation(n, rng);
            // R times R transposed equal to I, with determinant 1, makes r a proper rotation with
            // exact rational entries.
            EXPECT_TRUE(isidentity(multiplymatrices(r, transposematrix(r))));
            EXPECT_EQ(determinant(r), 1);
            // No entry is 0 or +-1 in 2D; in 3D at least some entries are proper fractions.
            int fractions = 0;
            // get_den() != 1 adds one for each non-integer entry.
            for (const mpq_class& e : r.a) fractions += e.get_den() != 1;
            EXPECT_GE(fractions, n == 2 ? 4 : 2);
        }
}

TEST(ExactSample, UnimodularMatricesHaveDeterminantOne) {
    VerifyRandom rng(11);
    for (int n : {2, 3})
        for (int k = 0; k < 20; ++k) {
            const RationalMatrix m = randomunimodular(n, rng);
            EXPECT_EQ(determinant(m), 1);
            bool offdiagonal = false;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    EXPECT_EQ(m.at(i, j).get_den(), 1);
                    if (i != j && m.at(i, j) != 0) offdiagonal = true;
                }
            // At least one non-zero off-diagonal entry rules out a diagonal, trivial matrix.
            EXPECT_TRUE(offdiagonal);
            // B^T times its inverse transpose is the identity.
            EXPECT_TRUE(isidentity(multiplymatrices(transposematrix(m), inversetranspose(m))));
        }
}

TEST(ExactSample, DeterminantAndInverseOfAKnownMatrix) {
    RationalMatrix m(2);
    m.at(0, 0) = 2;
    m.at(0, 1) = 1;
    m.at(1, 0) = 1;
    m.at(1, 1) = 1;
    // 2*1 - 1*1 = 1.
    EXPECT_EQ(determinant(m), 1);
    const RationalMatrix t = inversetranspose(m);  // inverse is [[1,-1],[-1,2]]
    EXPECT_EQ(t.at(0, 0), 1);
    EXPECT_EQ(t.at(0, 1), -1);
    EXPECT_EQ(t.at(1, 0), -1);
    EXPECT_EQ(t.at(1, 1), 2);
    m.at(1, 1) = mpq_class(1, 2);
    // With m(1,1) = 1/2 the determinant is 2*(1/2) - 1*1 = 0.
    EXPECT_EQ(determinant(m), 0);
}

TEST(ExactSample, ApplyToIndexActsOnTheChosenDigit) {
    // A 2 x 3 tensor T[i + 2 j] (i of radix 2 least significant): multiply index j by a permutation
    // matrix that sends j to j+1 mod 3, and index i by [[0,1],[1,0]].
    std::vector<mpq_class> t = {0, 1, 10, 11, 20, 21};
    RationalMatrix p3(3), p2(2);
    p3.at(1, 0) = 1;
    p3.at(2, 1) = 1;
    p3.at(0, 2) = 1;
    p2.at(0, 1) = 1;
    p2.at(1, 0) = 1;
    applytoindex(t, 0, {2, 3}, 1, p3);
    // New T[., j] = sum_k p3(j, k) T[., k], so j=0 takes old j=2 (20, 21), j=1 takes old j=0 and
    // j=2 takes old j=1.
    EXPECT_EQ(t, (std::vector<mpq_class>{20, 21, 0, 1, 10, 11}));
    applytoindex(t, 0, {2, 3}, 0, p2);
    // p2 swaps the two values of i inside each j, so 20, 21 becomes 21, 20.
    EXPECT_EQ(t, (std::vector<mpq_class>{21, 20, 1, 0, 11, 10}));
}

TEST(ExactSample, MomentsTransformAsTensors) {
    // Vector-valued moment m_00^(i) = sum F_k^i must change by B; covector m_00(i) by B^-T; the
    // first-order moments m_10, m_01 of a scalar field by A.
    VerifyRandom rng(3);
    const RationalMatrix a = randomunimodular(3, rng), b = randomunimodular(2, rng);
    const RationalMatrix bt = inversetranspose(b);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // kind 0 is a scalar field, kind 1 a vector (c = 1), kind 2 a covector (d = 1).
        const int c = kind == 1 ? 1 : 0, d = kind == 2 ? 1 : 0;
        const FieldSample s = randomsample(3, 2, c, d, -1, -1, 5, rng);
        const FieldSample s2 = transformsample(s, a, b, bt);
        // Three first-order moments for the scalar field in 3D coordinates, two value components
        // for the 2D vector or covector.
        const int n = kind == 0 ? 3 : 2;
        std::vector<mpq_class> before(n), after(n);
        for (int i = 0; i < n; ++i) {
            std::int16_t f[4] = {0, 0, 0, 0};
            if (kind == 0)
                f[i] = 1;
            else
                f[3] = static_cast<std::int16_t>(i);
            before[i] = samplemoment(s, f);
            after[i] = samplemoment(s2, f);
        }
        // Applies the expected law to the moments before the change; exact arithmetic lets the
        // comparison be strict equality.
        applytoindex(before, 0, {n}, 0, kind == 0 ? a : kind == 1 ? b : bt);
        EXPECT_EQ(before, after);
    }
}

TEST(ExactSample, SymmetricSamplesStaySymmetric) {
    VerifyRandom rng(5);
    const RationalMatrix b = randomunimodular(3, rng);
    // Rank 3 contravariant, symmetric in the first and third index.
    const FieldSample s = randomsample(2, 3, 3, 0, 0, 2, 4, rng);
    const FieldSample s2 = transformsample(s, identitymatrix(2), b, inversetranspose(b));
    for (const FieldSample* x : {&s, &s2})
        for (int k = 0; k < x->points; ++k)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int l = 0; l < 3; ++l)
                        EXPECT_EQ(x->f[k * 27 + i + 3 * j + 9 * l], x->f[k * 27 + l + 3 * j + 9 * i]);
    // Not everything equal: the sample is not degenerate.
    EXPECT_NE(s.f[1], s.f[3]);
}

TEST(ExactSample, MomentOfAKnownSample) {
    FieldSample s;
    s.innerDim = 2;
    s.outerDim = 2;
    s.points = 2;
    s.x = {2, 3, -1, 5};
    s.f = {7, -2};
    const std::int16_t m21[2] = {2, 1};
    // Points (2, 3) and (-1, 5) with values 7 and -2: 7*2^2*3 + (-2)*(-1)^2*5 = 84 - 10 = 74.
    EXPECT_EQ(samplemoment(s, m21), 7 * 4 * 3 + (-2) * 1 * 5);
}

TEST(ExactSample, ExactNumbers) {
    struct Case {
        const char* text;
        bool ok;
        mpq_class value;
    };
    const Case cases[] = {{"-1", true, -1},
                          {"2", true, 2},
                          {"1e+06", true, 1000000},
                          {"1.5e+06", true, 1500000},
                          {"+3.25", true, mpq_class(13, 4)},
                          {"-0", true, 0},
                          {"123456789012345678901", true, mpq_class("123456789012345678901")},
                          {"", false, 0},
                          {"-", false, 0},
                          {"1x", false, 0},
                          {"1e", false, 0},
                          {"1e9999", false, 0},
                          {"nan", false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // v starts at 99 so a successful parse has to overwrite it; on failure v is not checked.
        mpq_class v = 99;
        EXPECT_EQ(parseexactnumber(k.text, v), k.ok);
        if (k.ok) {
            EXPECT_EQ(v, k.value);
        }
    }
}

}  // namespace
}  // namespace kalvira
