// Singular value decomposition: the edge cases, the defining properties on random matrices of every
// shape, the iteration limit and its message, and what NaN or infinite input gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/numerics_support.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

using test::Dense;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 2.220446049250313e-16;
const std::string kCaption = "Singilar value decomposition error";

struct Svd {
    int result = 0;
    Dense u;                // m x n
    std::vector<double> w;  // n, zero-based
    Dense v;                // n x n
    test::RecordingReporter reporter;
};

// Decomposes a copy of A and returns the pieces zero-based.
void decompose(const Dense& A, int maxIterations, Svd& out) {
    const int m = static_cast<int>(A.size()), n = static_cast<int>(A[0].size());
    Matrix a = test::rowStorage(A);
    Matrix v(n, n);
    std::vector<double> w(n + 1, -99.0);
    ASSERT_TRUE(a && v);
    out.result = svdcmp(a.get(), m, n, w.data(), v.get(), maxIterations, out.reporter);
    out.u.assign(m, std::vector<double>(n));
    out.v.assign(n, std::vector<double>(n));
    out.w.assign(w.begin() + 1, w.end());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) out.u[i][j] = a[i + 1][j + 1];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.v[i][j] = v[i + 1][j + 1];
}

double frobenius(const Dense& x) {
    double s = 0.0;
    for (const auto& row : x)
        for (double e : row) s += e * e;
    return std::sqrt(s);
}

// ||A - U diag(w) V^T||_F / ||A||_F (absolute when A is zero).
double reconstructionError(const Dense& A, const Svd& s) {
    const std::size_t m = A.size(), n = A[0].size();
    Dense diff(m, std::vector<double>(n));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double x = 0.0;
            for (std::size_t k = 0; k < n; ++k) x += s.u[i][k] * s.w[k] * s.v[j][k];
            diff[i][j] = A[i][j] - x;
        }
    const double norm = frobenius(A);
    return frobenius(diff) / (norm > 0 ? norm : 1.0);
}

// Largest deviation of the Gram matrix of the chosen columns of X from the identity.
double gramDeviation(const Dense& X, const std::vector<std::size_t>& cols) {
    double worst = 0.0;
    for (std::size_t p : cols)
        for (std::size_t q : cols) {
            double dot = 0.0;
            for (const auto& row : X) dot += row[p] * row[q];
            worst = std::max(worst, std::fabs(dot - (p == q ? 1.0 : 0.0)));
        }
    return worst;
}

std::vector<std::size_t> allColumns(std::size_t n) {
    std::vector<std::size_t> c(n);
    for (std::size_t j = 0; j < n; ++j) c[j] = j;
    return c;
}

int countAbove(const std::vector<double>& w, double tol) {
    return static_cast<int>(std::count_if(w.begin(), w.end(), [tol](double x) { return x > tol; }));
}

TEST(Svdcmp, ZeroMatrixGivesZeroValuesAndIdentityFactors) {
    const struct { int m, n; } shapes[] = {{3, 3}, {2, 4}, {4, 2}, {1, 1}};
    for (const auto& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.m) + " x " + std::to_string(sh.n));
        Svd s;
        decompose(Dense(sh.m, std::vector<double>(sh.n, 0.0)), 0, s);
        EXPECT_EQ(s.result, 0);
        EXPECT_TRUE(s.reporter.messages.empty());
        for (double x : s.w) EXPECT_EQ(x, 0.0);
        for (int i = 0; i < sh.m; ++i)
            for (int j = 0; j < sh.n; ++j) EXPECT_EQ(s.u[i][j], i == j ? 1.0 : 0.0) << i << "," << j;
        for (int i = 0; i < sh.n; ++i)
            for (int j = 0; j < sh.n; ++j) EXPECT_EQ(s.v[i][j], i == j ? 1.0 : 0.0) << i << "," << j;
    }
}

TEST(Svdcmp, DiagonalWithNegativeEntryGivesAbsoluteValueAndNegatedColumn) {
    // Each column reflection sends the diagonal entry d to -sign(d)|d|, so U = -I and w[j] = -d[j]
    // before the sign fix; a negative w[j] (d[j] > 0) is made positive by negating column j of V.
    const double d[] = {3, -2, 5, -0.5};
    Dense A(4, std::vector<double>(4, 0.0));
    for (int j = 0; j < 4; ++j) A[j][j] = d[j];
    Svd s;
    decompose(A, 0, s);
    EXPECT_EQ(s.result, 0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(s.w[j], std::fabs(d[j])) << j;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.u[i][j], i == j ? -1.0 : 0.0) << i << "," << j;
            EXPECT_EQ(s.v[i][j], i == j ? (d[j] > 0 ? -1.0 : 1.0) : 0.0) << i << "," << j;
        }
    }
}

TEST(Svdcmp, TwoEqualRowsGiveOneZeroValue) {
    const Dense cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {4, 5, 7}},
        {{2, -1, 0, 3, 1}, {1, 1, 1, 0, 2}, {0, 4, -2, 1, 1}, {5, 0, 1, 1, -3}, {1, 1, 1, 0, 2}},
        {{0.5, -7}, {0.5, -7}},
    };
    for (const Dense& A : cases) {
        Svd s;
        decompose(A, 0, s);
        EXPECT_EQ(s.result, 0);
        const double wmax = *std::max_element(s.w.begin(), s.w.end());
        EXPECT_EQ(countAbove(s.w, 1e-13 * wmax), static_cast<int>(A[0].size()) - 1);
        EXPECT_LT(reconstructionError(A, s), 1e-13);
    }
}

TEST(Svdcmp, PowerOfTwoScalingScalesOnlyTheValues) {
    // Every step is homogeneous and the negligibility test compares against anorm, so scaling A by
    // 2^k scales w by exactly 2^k and leaves U and V bit for bit unchanged.
    std::mt19937_64 rng(20240601);
    const Dense A = test::randomDense(rng, 7, 5);
    Svd base;
    decompose(A, 0, base);
    for (int k : {400, -400}) {
        Dense B = A;
        for (auto& row : B)
            for (double& x : row) x = std::ldexp(x, k);
        Svd s;
        decompose(B, 0, s);
        EXPECT_EQ(s.result, 0);
        for (std::size_t j = 0; j < s.w.size(); ++j) EXPECT_EQ(s.w[j], std::ldexp(base.w[j], k)) << k;
        EXPECT_EQ(s.u, base.u) << k;
        EXPECT_EQ(s.v, base.v) << k;
    }
}

TEST(Svdcmp, RandomMatricesOfEveryShapeDecompose) {
    const struct {
        int m, n;
    } shapes[] = {{1, 1}, {1, 4},  {3, 1},   {3, 7},   {4, 9},   {5, 5},
                  {8, 8}, {10, 3}, {25, 25}, {30, 12}, {12, 30}, {60, 40}};
    std::mt19937_64 rng(12345);
    for (const auto& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.m) + " x " + std::to_string(sh.n));
        const Dense A = test::randomDense(rng, sh.m, sh.n);
        Svd s;
        decompose(A, 0, s);
        ASSERT_EQ(s.result, 0);
        EXPECT_TRUE(s.reporter.messages.empty());
        for (double x : s.w) EXPECT_GE(x, 0.0);
        EXPECT_LT(reconstructionError(A, s), 1e-12);
        EXPECT_LT(gramDeviation(s.v, allColumns(sh.n)), 1e-12);
        // Columns of U that belong to non-zero values are orthonormal; with m < n at least n - m
        // values are zero.
        const double wmax = *std::max_element(s.w.begin(), s.w.end());
        std::vector<std::size_t> nonzero;
        for (std::size_t j = 0; j < s.w.size(); ++j)
            if (s.w[j] > 1e-13 * wmax) nonzero.push_back(j);
        EXPECT_EQ(static_cast<int>(nonzero.size()), std::min(sh.m, sh.n));
        EXPECT_LT(gramDeviation(s.u, nonzero), 1e-12);
    }
}

TEST(Svdcmp, RankWithToleranceMatchesRrefRankOnBuiltRanks) {
    // A = B C with B m x r and C r x n random has rank r.
    const struct {
        int m, n, r;
    } cases[] = {{6, 6, 3},  {10, 4, 2}, {4, 10, 3},   {12, 12, 12},
                 {15, 9, 5}, {9, 15, 1}, {20, 20, 19}, {7, 5, 0}};
    std::mt19937_64 rng(777);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " x " + std::to_string(c.n) + " rank " + std::to_string(c.r));
        Dense A(c.m, std::vector<double>(c.n, 0.0));
        if (c.r > 0) A = test::multiply(test::randomDense(rng, c.m, c.r), test::randomDense(rng, c.r, c.n));

        Svd s;
        decompose(A, 0, s);
        ASSERT_EQ(s.result, 0);
        const double wmax = *std::max_element(s.w.begin(), s.w.end());
        const int svdRank = countAbove(s.w, std::max(c.m, c.n) * kEps * wmax);

        Matrix a = test::columnStorage(A);
        double tol = -1.0;
        int rank = 0;
        std::vector<int> jb(std::min(c.m, c.n) + 1, 0);
        rref(a.get(), c.n, c.m, &tol, jb.data(), &rank);

        EXPECT_EQ(svdRank, c.r);
        EXPECT_EQ(rank, c.r);
    }
}

TEST(Svdcmp, IterationLimitOneOnTwoByTwoShowsOneMessage) {
    const Dense A = {{1, 1}, {0, 1}};
    Svd s;
    decompose(A, 1, s);
    EXPECT_EQ(s.result, -1);
    ASSERT_EQ(s.reporter.messages.size(), 1u);
    EXPECT_EQ(s.reporter.messages[0].caption, kCaption);
    EXPECT_EQ(s.reporter.messages[0].text, "no convergence in 1 svdcmp iterations");
    EXPECT_EQ(s.reporter.messages[0].icon, MessageIcon::Error);
    // The outputs are complete: V is still orthogonal and w non-negative.
    EXPECT_LT(gramDeviation(s.v, allColumns(2)), 1e-14);
    for (double x : s.w) EXPECT_GE(x, 0.0);

    // The default limit converges to the golden ratio and its inverse.
    Svd full;
    decompose(A, 0, full);
    EXPECT_EQ(full.result, 0);
    EXPECT_TRUE(full.reporter.messages.empty());
    std::vector<double> w = full.w;
    std::sort(w.begin(), w.end());
    const double phi = (1 + std::sqrt(5.0)) / 2;
    EXPECT_NEAR(w[0], 1 / phi, 1e-15);
    EXPECT_NEAR(w[1], phi, 1e-15);
    EXPECT_LT(reconstructionError(A, full), 1e-15);
}

TEST(Svdcmp, EveryValueThatFailsGivesItsOwnMessage) {
    // One sweep cannot bring a superdiagonal entry of a random matrix below rounding level, so with
    // a limit of 1 every value but the top one (w[1], which has no superdiagonal) fails.
    std::mt19937_64 rng(99);
    const Dense A = test::randomDense(rng, 4, 4);
    Svd s;
    decompose(A, 1, s);
    EXPECT_EQ(s.result, -1);
    ASSERT_EQ(s.reporter.messages.size(), 3u);
    for (const auto& msg : s.reporter.messages) {
        EXPECT_EQ(msg.caption, kCaption);
        EXPECT_EQ(msg.text, "no convergence in 1 svdcmp iterations");
    }
    for (double x : s.w) EXPECT_GE(x, 0.0);  // given-up values are made non-negative too
    EXPECT_LT(gramDeviation(s.v, allColumns(4)), 1e-13);
    EXPECT_LT(gramDeviation(s.u, allColumns(4)), 1e-13);
}

TEST(Svdcmp, NonFiniteEntriesStopAtTheIterationLimit) {
    // A NaN (an infinite entry turns into NaN in the scaling) makes no entry negligible, so each
    // value but w[1] runs to the limit: n - 1 messages, result -1, w holding NaN.
    const struct {
        const char* name;
        Dense A;
        int maxIterations;
        const char* text;
    } cases[] = {
        {"NaN 3x3", {{1, 2, 3}, {4, kNaN, 6}, {7, 8, 10}}, 0, "no convergence in 100 svdcmp iterations"},
        {"inf 3x3", {{1, 2, 3}, {4, 5, 6}, {7, 8, kInf}}, 0, "no convergence in 100 svdcmp iterations"},
        {"NaN 4x2", {{kNaN, 1}, {2, 3}, {4, 5}, {6, 7}}, 100, "no convergence in 100 svdcmp iterations"},
        {"-inf 2x5", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, -kInf}}, 7, "no convergence in 7 svdcmp iterations"},
        {"NaN, negative limit", {{kNaN, 1}, {1, 1}}, -5, "no convergence in 100 svdcmp iterations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Svd s;
        decompose(c.A, c.maxIterations, s);
        EXPECT_EQ(s.result, -1);
        ASSERT_EQ(s.reporter.messages.size(), c.A[0].size() - 1);
        for (const auto& msg : s.reporter.messages) {
            EXPECT_EQ(msg.caption, kCaption);
            EXPECT_EQ(msg.text, c.text);
        }
        EXPECT_TRUE(std::any_of(s.w.begin(), s.w.end(), [](double x) { return std::isnan(x); }));
    }
}

TEST(Svdcmp, SingleColumnWithNaNHasNothingToIterate) {
    // One column has no superdiagonal: the value counts as converged and comes back as NaN.
    Svd s;
    decompose({{1}, {kNaN}, {2}}, 0, s);
    EXPECT_EQ(s.result, 0);
    EXPECT_TRUE(s.reporter.messages.empty());
    EXPECT_TRUE(std::isnan(s.w[0]));
}

TEST(Svdcmp, MissingWorkVectorIsReportedAndLeavesTheMatrixAlone) {
    Matrix a = test::rowStorage({{1, 2}, {3, 4}});
    Matrix v(2, 2);
    double w[3] = {0, -1, -1};
    test::RecordingReporter reporter;
    {
        test::FailingAllocator failing(1);
        EXPECT_EQ(svdcmp(a.get(), 2, 2, w, v.get(), 0, reporter, failing), -1);
        EXPECT_EQ(failing.live(), 0);
    }
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, kCaption);
    EXPECT_EQ(reporter.messages[0].text, "No memory for svdcmp work vector");
    EXPECT_EQ(reporter.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(a[2][1], 3.0);
    EXPECT_EQ(w[1], -1.0);
}

TEST(Svdcmp, RefusesEmptyShapesQuietly) {
    Matrix a(1, 1), v(1, 1);
    double w[2] = {0, 0};
    test::RecordingReporter reporter;
    EXPECT_EQ(svdcmp(a.get(), 0, 1, w, v.get(), 0, reporter), -1);
    EXPECT_EQ(svdcmp(a.get(), 1, 0, w, v.get(), 0, reporter), -1);
    EXPECT_TRUE(reporter.messages.empty());
}

}  // namespace
}  // namespace kalvira
