// Exact ranks: modular arithmetic, the greedy choice of independent rows, and integer matrices
// whose dependence a floating-point tolerance gets wrong.
#include "numerics/exact_rank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvira {
namespace {

TEST(ExactRank, ModularArithmeticAndPrimes) {
    const std::uint64_t p = randomprime(12345);
    EXPECT_GT(p, std::uint64_t(1) << 61);
    EXPECT_LT(p, std::uint64_t(1) << 62);
    EXPECT_NE(randomprime(1), randomprime(std::uint64_t(1) << 40));
    EXPECT_EQ(mulmod(invmod(10, p), 10, p), 1u);
    EXPECT_EQ(addmod(p - 1, 2, p), 1u);
    // Doubles are taken with their exact values: whole numbers, negative numbers and fractions.
    struct Case {
        double x;
        std::uint64_t numerator, denominator;
        bool negative;
    } cases[] = {{0.0, 0, 1, false},
                 {7.0, 7, 1, false},
                 {-7.0, 7, 1, true},
                 {0.5, 1, 2, false},
                 {-0.375, 3, 8, true},
                 {1e15 + 1, 1000000000000001ULL, 1, false},
                 {std::ldexp(1.0, 70), 1, 1, false}};
    for (const Case& c : cases) {
        std::uint64_t got = 0;
        ASSERT_TRUE(doublemod(c.x, p, got)) << c.x;
        std::uint64_t want = mulmod(c.numerator, invmod(c.denominator, p), p);
        if (c.x == std::ldexp(1.0, 70)) {
            want = 1;
            for (int i = 0; i < 70; ++i) want = mulmod(want, 2, p);
        }
        if (c.negative && want != 0) want = p - want;
        EXPECT_EQ(got, want) << c.x;
    }
    std::uint64_t out = 0;
    EXPECT_FALSE(doublemod(INFINITY, p, out));
    EXPECT_FALSE(doublemod(NAN, p, out));
}

TEST(ExactRank, RowsIndependentOfTheRowsBeforeThem) {
    const std::uint64_t p = randomprime(99);
    struct Case {
        int rows, cols;
        std::vector<double> a;
        std::vector<int> independent;
    } cases[] = {
        // Row 1 is twice row 0; row 2 is new; row 3 = row 0 + row 2.
        {4, 3, {1, 2, 3, 2, 4, 6, 0, 1, 1, 1, 3, 4}, {0, 2}},
        // A zero row first is dependent (on nothing); the rows after it are taken.
        {3, 2, {0, 0, 1, 0, 0, 1}, {1, 2}},
        // More rows than columns: at most cols rows.
        {4, 2, {1, 1, 1, 2, 5, 7, 3, 3}, {0, 1}},
        {2, 3, {0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> m(c.a.size());
        for (std::size_t i = 0; i < c.a.size(); ++i) ASSERT_TRUE(doublemod(c.a[i], p, m[i]));
        EXPECT_EQ(independentrowsmod(m, c.rows, c.cols, p), c.independent);
        EXPECT_EQ(independentrowsinteger(c.a, c.rows, c.cols), c.independent);
    }
    EXPECT_TRUE(independentrowsinteger({}, 0, 3).empty());
    EXPECT_TRUE(independentrowsinteger({}, 3, 0).empty());
}

TEST(ExactRank, CoefficientsNearTenToTheNineAreDecidedExactly) {
    // (1e9 + 1, 1e9) and (1e9, 1e9 - 1) have determinant -1: independent, although the smaller
    // singular value (about 5e-10) is far below any tolerance near 1e-7.
    EXPECT_EQ(independentrowsinteger({1e9 + 1, 1e9, 1e9, 1e9 - 1}, 2, 2), (std::vector<int>{0, 1}));
    // Row 2 = 3 * row 0 - 2 * row 1 exactly, with entries of 1e9 and more.
    const double r0[] = {1e9 + 7, 1e9 + 3, 999999937}, r1[] = {1e9 + 1, 1e9 - 11, 1e9 + 5};
    std::vector<double> a(r0, r0 + 3);
    a.insert(a.end(), r1, r1 + 3);
    for (int j = 0; j < 3; ++j) a.push_back(3 * r0[j] - 2 * r1[j]);
    EXPECT_EQ(independentrowsinteger(a, 3, 3), (std::vector<int>{0, 1}));
}

TEST(ExactRank, IntegerReductionDecidesWhenThePrimeDividesAMinor) {
    // [[2^32, 1], [c, d]] with determinant 2^32 d - c = p, the prime of the modular look: of rank 1
    // modulo p, of rank 2 over the rationals.
    const std::uint64_t p = integerprime();
    const std::uint64_t c = (std::uint64_t(1) << 32) - (p & 0xffffffffULL);
    const std::uint64_t d = (p + c) >> 32;
    ASSERT_EQ((d << 32) - c, p);
    const std::vector<double> a = {std::ldexp(1.0, 32), 1.0, static_cast<double>(c), static_cast<double>(d)};
    std::vector<std::uint64_t> m(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(doublemod(a[i], p, m[i]));
    EXPECT_EQ(independentrowsmod(m, 2, 2, p), (std::vector<int>{0}));
    EXPECT_EQ(independentrowsinteger(a, 2, 2), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace kalvira
