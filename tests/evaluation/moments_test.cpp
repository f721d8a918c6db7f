// Moments against exact integer arithmetic, independence of the thread count, the centroid rule of
// fields, and the refusals.
#include "evaluation/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace kalvira {
namespace {

using i128 = __int128;

// Multiplies in 128-bit integers so the powers of the exact check stay exact; e = 0 gives 1, and
// ipow(3, 4) is 81.
i128 ipow(i128 b, int e) {
    i128 r = 1;
    for (int i = 0; i < e; ++i) r *= b;
    return r;
}

// Fills a row-major 2D field with uniform integers in [0, maxValue] from a seeded generator, so
// one seed always gives the same field; the values are whole numbers held as doubles, which lets
// the exact check convert them to i128, and maxValue 0 gives an all-zero field.
Field grid2(int rows, int cols, int comps, std::uint32_t seed, int maxValue) {
    Field f;
    f.dims = 2;
    f.shape = {rows, cols, 1};
    f.components = comps;
    std::mt19937 g(seed);
    std::uniform_int_distribution<int> d(0, maxValue);
    f.values.resize(static_cast<std::size_t>(rows) * cols * comps);
    for (double& v : f.values) v = d(g);
    return f;
}

// Exact central moments: with S0 = sum f and S_a = sum x_a f (integers), the moment with exponents e
// times S0^|e| is sum f prod (S0 x_a - S_a)^e_a, an integer. The computed moment is compared with it.
struct ExactCase {
    const char* name;
    Field field;
    // Highest total exponent e0 + e1 + e2 that is checked, passed as the order to computemoments.
    int order;
};

struct Errors {
    double relative = 0;  // |computed - exact| / |exact|, over the moments that are not 0
    double absolute = 0;  // |computed - exact| / (the same sum of |f| |x - c|^e): the sum's conditioning
};

// Sums S0 and S_a exactly, asks computemoments for central moments on two threads, then for every
// exponent set up to the order builds the exact integer sum and compares it with the computed
// moment scaled by S0^|e|, so the rational centroid S_a / S0 is never divided out.
Errors worstErrors(const ExactCase& c) {
    const Field& f = c.field;
    const int d = f.dims;
    const std::int64_t n = f.samples();
    // Point sets return their stored (integer) coordinate; grids derive row-major indices, e.g.
    // sample 37 of shape {4, 5, 3} gives 37 / 15 = 2, 37 / 3 % 5 = 2 and 37 % 3 = 1.
    auto coord = [&](std::int64_t s, int a) -> i128 {
        if (f.pointSet) return static_cast<i128>(f.coords[static_cast<std::size_t>(s * d + a)]);
        if (d == 2) return a == 0 ? s / f.shape[1] : s % f.shape[1];
        if (a == 0) return s / (f.shape[1] * f.shape[2]);
        if (a == 1) return s / f.shape[2] % f.shape[1];
        return s % f.shape[2];
    };
    i128 s0 = 0, s[3] = {0, 0, 0};
    for (std::int64_t i = 0; i < n; ++i) {
        const i128 v = static_cast<i128>(f.values[static_cast<std::size_t>(i)]);
        s0 += v;
        for (int a = 0; a < d; ++a) s[a] += v * coord(i, a);
    }
    MomentTable t;
    std::string error;
    // The third argument true asks for central moments, 2 is the thread count, and 0 means
    // success; a failure is reported but the comparison still runs.
    EXPECT_EQ(computemoments(f, c.order, true, 2, t, error), 0) << error;
    Errors worst;
    const int M = c.order;
    for (int e0 = 0; e0 <= M; ++e0)
        for (int e1 = 0; e0 + e1 <= M; ++e1)
            for (int e2 = 0; e0 + e1 + e2 <= M; ++e2) {
                // A 2D field has no third axis; since e2 starts at 0, breaking keeps only e2 = 0.
                if (d == 2 && e2 > 0) break;
                const int e[3] = {e0, e1, e2};
                i128 exact = 0, magnitude = 0;
                for (std::int64_t i = 0; i < n; ++i) {
                    i128 term = static_cast<i128>(f.values[static_cast<std::size_t>(i)]);
                    // For the 7 x 6 image of order 8, S0 is at most 630, so each factor stays near
                    // 4000 and a term near 1e30, well inside the i128 range.
                    for (int a = 0; a < d; ++a) term *= ipow(s0 * coord(i, a) - s[a], e[a]);
                    exact += term;
                    magnitude += term < 0 ? -term : term;
                }
                // The exact sum equals the moment times S0^(e0+e1+e2), so the computed double is
                // scaled up in long double instead of dividing the integer.
                const long double scale = std::pow(static_cast<long double>(s0), e0 + e1 + e2);
                const long double got = static_cast<long double>(t.m[t.index(0, e)]) * scale;
                const long double diff = std::fabs(got - static_cast<long double>(exact));
                // The absolute ratio measures the error against the sum of |terms|, which stays
                // meaningful when terms cancel; the relative ratio skips exact zeros, where it
                // would divide by 0.
                if (magnitude > 0)
                    worst.absolute = std::max(
                        worst.absolute, static_cast<double>(diff / static_cast<long double>(magnitude)));
                if (exact != 0)
                    worst.relative =
                        std::max(worst.relative,
                                 static_cast<double>(diff / std::fabs(static_cast<long double>(exact))));
            }
    return worst;
}

TEST(Moments, CentralMomentsMatchExactRationalsToRounding) {
    Field points;
    points.pointSet = true;
    points.dims = 2;
    std::mt19937 g(5);
    std::uniform_int_distribution<int> c(-40, 90), w(1, 9);
    // Twenty-five weighted points with integer coordinates in [-40, 90] and weights 1 to 9, so the
    // mass is positive and the integer arithmetic applies.
    for (int i = 0; i < 25; ++i) {
        points.coords.push_back(c(g));
        points.coords.push_back(c(g));
        points.values.push_back(w(g));
    }
    points.shape = {25, 1, 1};
    // grid2 only supplies a field: dims, shape and values are all replaced, giving a 4 x 5 x 3
    // volume of whole numbers 0 to 15, e.g. i = 3 gives 21 % 16 = 5.
    Field volume = grid2(4, 5, 1, 3, 15);
    volume.dims = 3;
    volume.shape = {4, 5, 3};
    volume.values.resize(60);
    for (std::size_t i = 0; i < 60; ++i) volume.values[i] = static_cast<double>((i * 7) % 16);
    const ExactCase cases[] = {
        {"image 7x6, order 8", grid2(7, 6, 1, 1, 15), 8},
        {"image 3x40, order 6", grid2(3, 40, 1, 2, 15), 6},
        {"volume 4x5x3, order 6", volume, 6},
        {"points, order 6", points, 6},
    };
    for (const ExactCase& exact : cases) {
        const Errors worst = worstErrors(exact);
        // Measured: relative errors up to about 1e-14 for odd moments whose terms cancel, and at most
        // about 2.5e-16 of the sum of the terms' magnitudes (the rounding of the final double).
        EXPECT_LT(worst.relative, 1e-13) << exact.name;
        EXPECT_LT(worst.absolute, 5e-16) << exact.name;
        RecordProperty(exact.name, std::to_string(worst.relative));
        std::printf("%s: largest relative error %.3g, largest error relative to the sum of |terms| %.3g\n",
                    exact.name, worst.relative, worst.absolute);
    }
}

// Compares the tables byte for byte with the one-thread result, so any change in summation order
// that moves a last bit fails; the volume holds real values in [0, 1) so rounding really happens.
TEST(Moments, SameBytesForEveryThreadCount) {
    Field img = grid2(300, 211, 1, 7, 255);
    Field colour = grid2(130, 97, 3, 8, 255);
    Field vol = grid2(1, 1, 1, 9, 100);
    vol.dims = 3;
    vol.shape = {17, 23, 29};
    vol.values.resize(17 * 23 * 29);
    std::mt19937 g(4);
    for (double& v : vol.values) v = std::uniform_real_distribution<double>(0, 1)(g);
    for (const Field* f : {&img, &colour, &vol}) {
        MomentTable one, other;
        std::string error;
        ASSERT_EQ(computemoments(*f, 7, true, 1, one, error), 0) << error;
        for (int threads : {2, 3, 8}) {
            ASSERT_EQ(computemoments(*f, 7, true, threads, other, error), 0) << error;
            ASSERT_EQ(one.m.size(), other.m.size());
            EXPECT_EQ(std::memcmp(one.m.data(), other.m.data(), one.m.size() * sizeof(double)), 0) << threads;
            EXPECT_EQ(one.centroid, other.centroid);
        }
    }
}

// Mapping every value of a field by one invertible matrix B keeps the centroid and maps the moments
// linearly: m'_k = sum_j B_kj m_j. This holds also when the channels are linearly dependent.
TEST(Moments, CentroidOfAFieldIgnoresAMapOfItsValues) {
    const double B[3][3] = {{0.8, 0.3, -0.2}, {0.1, 1.2, 0.4}, {-0.3, 0.2, 0.9}};
    Field independent = grid2(40, 31, 3, 11, 255);
    Field dependent = grid2(40, 31, 3, 12, 255);
    // Channel 1 becomes twice channel 0 and channel 2 becomes three times it, so every sample's
    // values lie on one line.
    for (std::size_t p = 0; p < dependent.values.size() / 3; ++p) {
        dependent.values[3 * p + 1] = 2 * dependent.values[3 * p];  // rank-2 value space
        dependent.values[3 * p + 2] = dependent.values[3 * p] + dependent.values[3 * p + 1];
    }
    for (const Field* f : {&independent, &dependent}) {
        Field mapped = *f;
        // Each sample's three values v become B v: value k is the sum over j of B[k][j] v_j.
        for (std::size_t p = 0; p < f->values.size() / 3; ++p)
            for (int k = 0; k < 3; ++k) {
                double v = 0;
                for (int j = 0; j < 3; ++j) v += B[k][j] * f->values[3 * p + j];
                mapped.values[3 * p + k] = v;
            }
        MomentTable a, b;
        std::string error;
        ASSERT_EQ(computemoments(*f, 4, true, 2, a, error), 0) << error;
        ASSERT_EQ(computemoments(mapped, 4, true, 2, b, error), 0) << error;
        EXPECT_NEAR(a.centroid[0], b.centroid[0], 1e-9);
        EXPECT_NEAR(a.centroid[1], b.centroid[1], 1e-9);
        // The checks index component k's entry i at k * T + i, so T is the number of entries of
        // one component.
        const std::size_t T = a.stride();
        for (std::size_t i = 0; i < T; ++i)
            for (int k = 0; k < 3; ++k) {
                double expect = 0, scale = 0;
                for (int j = 0; j < 3; ++j) {
                    expect += B[k][j] * a.m[j * T + i];
                    scale += std::fabs(B[k][j] * a.m[j * T + i]);
                }
                // The tolerance scales with the sum of |terms| of the expected combination, and
                // the tiny constant keeps all-zero entries from demanding exact equality.
                EXPECT_NEAR(b.m[k * T + i], expect, 1e-10 * scale + 1e-300) << i << " " << k;
            }
    }
}

// With the third argument false the moments are raw: sums of r^p c^q f over rows r and columns c
// counted from the first sample, and the order-zero entry equals the mass.
TEST(Moments, RawMomentsAreSumsAboutTheFirstSample) {
    Field f = grid2(5, 4, 1, 21, 9);
    MomentTable t;
    std::string error;
    ASSERT_EQ(computemoments(f, 3, false, 1, t, error), 0);
    for (int p = 0; p <= 3; ++p)
        for (int q = 0; p + q <= 3; ++q) {
            double sum = 0;
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 4; ++c) sum += std::pow(r, p) * std::pow(c, q) * f.values[r * 4 + c];
            EXPECT_DOUBLE_EQ(t.at(0, p, q), sum);
        }
    EXPECT_DOUBLE_EQ(t.mass, t.at(0, 0, 0));
}

TEST(Moments, RefusesZeroMassAndBadOrders) {
    // maxValue 0 gives all zeros, while the cancelling field has non-zero values whose sum 1 - 1 -
    // 1 + 1 is still 0; both lack a centroid, and the optional last argument names the file in the
    // error.
    Field black = grid2(6, 6, 1, 1, 0);
    Field cancelling = grid2(2, 2, 1, 1, 0);
    cancelling.values = {1, -1, -1, 1};
    Field empty;
    MomentTable t;
    std::string error;
    for (const Field* f : {&black, &cancelling}) {
        EXPECT_EQ(computemoments(*f, 2, true, 1, t, error, "black.png"), -1);
        EXPECT_NE(error.find("'black.png' have zero total mass"), std::string::npos) << error;
    }
    EXPECT_EQ(computemoments(black, 2, false, 1, t, error), 0) << "raw moments need no centroid";
    EXPECT_EQ(computemoments(empty, 2, true, 1, t, error), -1);
    EXPECT_NE(error.find("empty"), std::string::npos);
    EXPECT_EQ(computemoments(black, kMaxMomentOrder + 1, true, 1, t, error), -1);
    EXPECT_NE(error.find("out of range"), std::string::npos);
}

}  // namespace
}  // namespace kalvira
