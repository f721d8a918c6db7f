// Reduction to reduced row echelon form: tolerance, pivot choice, pivot list, stop, bad entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/numerics_support.h"

namespace kalvira {
namespace {

using test::Dense;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 2.220446049250313e-16;

// Runs rref on M (given by rows) with the pivot list requested; returns the reduced M.
struct Reduced {
    Dense m;
    double tol;
    std::vector<int> jb;
    int rank;
};
Reduced reduce(const Dense& rows, double tol, int rankBefore = 0, int jbSentinel = -1) {
    const int nrows = static_cast<int>(rows.size()), ncols = static_cast<int>(rows[0].size());
    Matrix a = test::columnStorage(rows);
    Reduced r{{}, tol, std::vector<int>(std::max(ncols, nrows) + 1, jbSentinel), rankBefore};
    rref(a.get(), ncols, nrows, &r.tol, r.jb.data(), &r.rank);
    r.m = test::fromColumnStorage(a, nrows, ncols);
    return r;
}

TEST(Rref, ZeroMatrixWithDefaultToleranceHasNoPivots) {
    const Reduced r = reduce({{0, 0, 0}, {0, 0, 0}}, -1.0);
    EXPECT_EQ(r.tol, 0.0);  // written back
    EXPECT_EQ(r.rank, 0);
    for (int x : r.jb) EXPECT_EQ(x, -1);
    EXPECT_EQ(r.m, (Dense{{0, 0, 0}, {0, 0, 0}}));
}

TEST(Rref, ThreeByThreeExampleHasPivotsOneAndThree) {
    // Columns (1,1,1), (2,2,2), (0,1,0).
    const Reduced r = reduce({{1, 2, 0}, {1, 2, 1}, {1, 2, 0}}, 0.0);
    EXPECT_EQ(r.tol, 0.0);
    EXPECT_EQ(r.rank, 2);
    EXPECT_EQ(r.jb[0], 1);
    EXPECT_EQ(r.jb[1], 3);
    EXPECT_EQ(r.jb[2], -1);
    EXPECT_EQ(r.m, (Dense{{1, 2, 0}, {0, 0, 1}, {0, 0, 0}}));
}

TEST(Rref, DefaultToleranceIsSizeTimesEpsilonTimesInfinityNorm) {
    struct Case {
        Dense rows;
        double norm;  // largest absolute row sum
    } cases[] = {
        {{{1, -2, 3}, {4, 5, -6}}, 15.0},  // 2 x 3: max(3, 2) = 3
        {{{1, 0}, {0, -7}, {2, 2}}, 7.0},  // 3 x 2
        {{{0.5}}, 0.5},                    // 1 x 1
    };
    for (const auto& c : cases) {
        const int size = static_cast<int>(std::max(c.rows.size(), c.rows[0].size()));
        const Reduced r = reduce(c.rows, -3.0);
        EXPECT_EQ(r.tol, size * kEps * c.norm);
    }
    // Zero and positive tolerances are used unchanged.
    EXPECT_EQ(reduce({{1, 2}, {3, 4}}, 0.0).tol, 0.0);
    EXPECT_EQ(reduce({{1, 2}, {3, 4}}, 0.25).tol, 0.25);
}

TEST(Rref, PivotRowIsTheFirstOfTheLargestMagnitudes) {
    // With tol 0.5 the second column's remainder is negligible, so row 1 of the result shows which
    // row became the pivot row: its second entry is that row's (divided by the pivot).
    struct Case {
        double top, bottom;  // first column
        double expected;     // M(1, 2) afterwards
    } cases[] = {
        {1, -1, 0.25},     // equal magnitudes: the upper row
        {-1, 1, -0.25},    // equal magnitudes, other signs: still the upper row
        {1, -2, -0.0625},  // strictly larger below: the lower row, 0.125 / -2
        {-4, 2, -0.0625},  // strictly larger above: 0.25 / -4
    };
    for (const auto& c : cases) {
        const Reduced r = reduce({{c.top, 0.25}, {c.bottom, 0.125}}, 0.5);
        EXPECT_EQ(r.m[0][0], 1.0);
        EXPECT_EQ(r.m[0][1], c.expected) << c.top << " / " << c.bottom;
        EXPECT_EQ(r.m[1][0], 0.0);
        EXPECT_EQ(r.m[1][1], 0.0);  // negligible remainder set to 0
        EXPECT_EQ(r.rank, 1);
    }
}

TEST(Rref, ColumnEqualToTheToleranceIsNegligible) {
    const Reduced r = reduce({{0.5, 3}, {-0.25, 1}}, 0.5);
    // Column 1 is dropped (0.5 <= 0.5) and zeroed; column 2 becomes the first pivot.
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.jb[0], 2);
    EXPECT_EQ(r.m, (Dense{{0, 1}, {0, 0}}));
}

TEST(Rref, MoreColumnsThanRowsStopsAfterThePivotInTheLastRow) {
    // tol 0.5: columns 3 and 4 are never examined, so their small entries are not zeroed and the
    // pivot list stops at two entries.
    const Reduced r = reduce({{2, 0, 0.25, 1}, {0, 4, 0.125, 2}}, 0.5);
    EXPECT_EQ(r.rank, 2);
    EXPECT_EQ(r.jb[0], 1);
    EXPECT_EQ(r.jb[1], 2);
    EXPECT_EQ(r.jb[2], -1);
    EXPECT_EQ(r.jb[3], -1);
    EXPECT_EQ(r.m, (Dense{{1, 0, 0.125, 0.5}, {0, 1, 0.03125, 0.5}}));
}

TEST(Rref, WithoutPivotListTheRankIsNotWritten) {
    Matrix a = test::columnStorage({{2, 1}, {1, 3}});
    double tol = -1.0;
    int rank = -5;
    rref(a.get(), 2, 2, &tol, nullptr, &rank);
    EXPECT_EQ(rank, -5);
    EXPECT_GT(tol, 0.0);
    // The reduction itself still happens.
    EXPECT_EQ(test::fromColumnStorage(a, 2, 2), (Dense{{1, 0}, {0, 1}}));
}

TEST(Rref, RankIsWrittenAtEachPivotOverTheCallersValue) {
    // A caller that forgets to zero the rank sees its value only when no pivot exists.
    EXPECT_EQ(reduce({{0, 0}, {0, 0}}, 0.0, 9).rank, 9);
    EXPECT_EQ(reduce({{0, 1}, {0, 0}}, 0.0, 9).rank, 1);
}

TEST(Rref, NaNIsNeverAPivot) {
    // Column 1: the NaN in row 1 is passed over for the 3 below it.
    Reduced r = reduce({{kNaN, 1}, {3, 6}}, 0.0);
    EXPECT_EQ(r.jb[0], 1);
    EXPECT_EQ(r.m[0][0], 1.0);
    EXPECT_EQ(r.m[0][1], 2.0);           // row 2 (3, 6) / 3 moved up
    EXPECT_TRUE(std::isnan(r.m[1][0]));  // NaN - NaN * 1 stays in the finished column
    EXPECT_EQ(r.m[1][1], 0.0);           // the NaN remainder of column 2 is no pivot: zeroed
    EXPECT_EQ(r.rank, 1);

    // A column of NaN alone gives no pivot and is zeroed like a negligible one.
    r = reduce({{kNaN, 2}, {kNaN, 0}}, 0.0);
    EXPECT_EQ(r.jb[0], 2);
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.m, (Dense{{0, 1}, {0, 0}}));
}

TEST(Rref, NaNRowsDoNotEnterTheDefaultTolerance) {
    const Reduced r = reduce({{kNaN, 1}, {2, -3}}, -1.0);
    EXPECT_EQ(r.tol, 2 * kEps * 5.0);  // only row 2 counts
}

TEST(Rref, NaNToleranceAsksForTheDefault) {
    const Reduced r = reduce({{1, 2}, {3, 4}}, kNaN);
    EXPECT_EQ(r.tol, 2 * kEps * 7.0);
    EXPECT_EQ(r.rank, 2);
}

TEST(Rref, InfiniteEntryMakesTheDefaultToleranceInfinite) {
    // Nothing exceeds an infinite tolerance: no pivot, the matrix is zeroed, and the caller sees the
    // infinite tolerance written back.
    const Reduced r = reduce({{kInf, 1}, {2, 3}}, -1.0);
    EXPECT_EQ(r.tol, kInf);
    EXPECT_EQ(r.rank, 0);
    EXPECT_EQ(r.m, (Dense{{0, 0}, {0, 0}}));
}

}  // namespace
}  // namespace kalvira
