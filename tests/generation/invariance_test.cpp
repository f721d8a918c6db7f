// A sanity guard: generated invariants evaluated on the moments of a point set keep their value
// when the points are rotated (or, for the affine invariants, moved by a linear map of
// determinant 1), in exact integer arithmetic.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "generation/generation_driver.h"
#include "generation_test_util.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

using Big = __int128;

struct Point {
    long x, y;
};

struct Polynomial {
    int edges = 0;
    std::vector<long> coef;
    std::vector<std::vector<std::pair<int, int>>> terms;  // exponent pairs of every factor
};

// Reads a scalar 2D invariant file with three-number headers.
std::vector<Polynomial> readInvariants(const std::string& text) {
    std::istringstream in(text);
    std::vector<Polynomial> out;
    int edges, terms, factors;
    while (in >> edges >> terms >> factors) {
        Polynomial p;
        p.edges = edges;
        for (int t = 0; t < terms; ++t) {
            double c;
            in >> c;
            p.coef.push_back(static_cast<long>(c));
            std::vector<std::pair<int, int>> term;
            for (int k = 0; k < factors; ++k) {
                int a, b;
                in >> a >> b;
                term.emplace_back(a, b);
            }
            p.terms.push_back(term);
        }
        out.push_back(p);
    }
    return out;
}

Big moment(const std::vector<Point>& points, int p, int q) {
    Big sum = 0;
    for (const Point& pt : points) {
        Big v = 1;
        for (int i = 0; i < p; ++i) v *= pt.x;
        for (int i = 0; i < q; ++i) v *= pt.y;
        sum += v;
    }
    return sum;
}

Big evaluate(const Polynomial& poly, const std::vector<Point>& points) {
    Big value = 0;
    for (std::size_t t = 0; t < poly.terms.size(); ++t) {
        Big product = poly.coef[t];
        for (const auto& [p, q] : poly.terms[t]) product *= moment(points, p, q);
        value += product;
    }
    return value;
}

std::vector<Polynomial> generated(Transformation transformation, int edges) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    const std::string t = dir / "t";
    EXPECT_EQ(allgraphs(reporter, t + ".txt", t + "g.txt", t + "s.txt", t + "m.txt",
                        test::scalarParameters(transformation, Dimensionality::Dim2D, edges, 1), 1),
              0);
    return readInvariants(test::readFile(t + ".txt"));
}

std::vector<Point> randomPoints() {
    std::mt19937 random(20240607);
    std::uniform_int_distribution<long> coordinate(-6, 6);
    std::vector<Point> points(7);
    for (Point& p : points) p = {coordinate(random), coordinate(random)};
    return points;
}

TEST(Invariance, RotationInvariantsKeepTheirValueUnderAnExactRotation) {
    // The rotation by cos = 3/5, sin = 4/5, scaled by 5 to stay in integers: every term has 2 * edges
    // coordinate exponents in all, so the value is multiplied by 25^edges.
    const std::vector<Point> points = randomPoints();
    std::vector<Point> rotated;
    for (const Point& p : points) rotated.push_back({3 * p.x - 4 * p.y, 4 * p.x + 3 * p.y});
    int checked = 0;
    for (int edges : {2, 3}) {
        const auto invariants = generated(Transformation::Rotation, edges);
        ASSERT_FALSE(invariants.empty());
        Big scale = 1;
        for (int i = 0; i < edges; ++i) scale *= 25;
        for (const Polynomial& poly : invariants) {
            const Big before = evaluate(poly, points), after = evaluate(poly, rotated);
            EXPECT_TRUE(after == scale * before)
                << static_cast<long double>(before) << " " << static_cast<long double>(after);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
    // The check can fail: a single moment is not invariant.
    EXPECT_FALSE(moment(rotated, 2, 0) == 25 * moment(points, 2, 0));
}

TEST(Invariance, AffineInvariantsKeepTheirValueUnderAShear) {
    // x' = 2x + y, y' = x + y has determinant 1.
    const std::vector<Point> points = randomPoints();
    std::vector<Point> moved;
    for (const Point& p : points) moved.push_back({2 * p.x + p.y, p.x + p.y});
    for (int edges : {2, 3}) {
        const auto invariants = generated(Transformation::Affine, edges);
        ASSERT_FALSE(invariants.empty());
        for (const Polynomial& poly : invariants)
            EXPECT_TRUE(evaluate(poly, moved) == evaluate(poly, points)) << edges;
    }
}

}  // namespace
}  // namespace kalvira
