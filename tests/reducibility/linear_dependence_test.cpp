// The linear-dependence test over classes and the invariant order.
#include "reducibility/linear_dependence.h"

#include <gtest/gtest.h>

#include "helpers.h"
#include "reducibility/multiplication.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::invlc;
using formats::InvlcList;
namespace {

invlc productnode(int id, const Invariant& a, const Invariant& b, int pa, int pb) {
    invlc n;
    n.id = id;
    EXPECT_EQ(multiplyinvariants(a, 1, b, 1, n.inv), 0);
    n.pa.push_back({2, {pa, pb}, 1.0});
    return n;
}

// B = (I2 + I1^2) / 2, normalised like a generated invariant.
Invariant Bsum() {
    return makeInvariant({.edges = 2, .factors = 2},
                         {{1, {2, 0, 2, 0}}, {1, {2, 0, 0, 2}}, {1, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}});
}

std::vector<int> dependents(const std::vector<ClassRecord>& prfl) {
    std::vector<int> v;
    for (std::size_t i = 0; i < prfl.size(); ++i)
        if (prfl[i].independentCount != 0) v.push_back(static_cast<int>(i));
    return v;
}

TEST(LinearDependence, LaterNonProductThatIsACombinationIsDependent) {
    InvlcList list;
    list.push_back(makenode(0, I1()));
    list.push_back(makenode(1, I2()));
    list.push_back(makenode(2, Bsum()));
    list.push_back(productnode(3, I1(), I1(), 1, 1));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{2}));
    EXPECT_EQ(prfl[2].independentCount, 2);
    EXPECT_EQ(prfl[0].classSize, 1);
    for (int i : {1, 2, 3}) EXPECT_EQ(prfl[i].classSize, 3);
    // One report per class, at its first member.
    EXPECT_EQ(r.progress,
              (std::vector<std::string>{"Test of linear dependencies of 4 invariants: invariant n. 1",
                                        "Test of linear dependencies of 4 invariants: invariant n. 2"}));
    EXPECT_EQ(r.polls, 2);

    // The same invariants in the other order: the later one (now I2) is the dependent one.
    std::swap(list[1].inv, list[2].inv);
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{2}));
}

TEST(LinearDependence, IndependentMembersStay) {
    InvlcList list;
    list.push_back(makenode(0, I2()));
    list.push_back(makenode(1, Bsum()));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_TRUE(dependents(prfl).empty());
    EXPECT_EQ(prfl[0].classSize, 2);
}

TEST(LinearDependence, WholeClassInTheNullSpaceExcludesNothing) {
    // Two members whose coefficients are all 0: r = n, independent count 0.
    InvlcList list;
    list.push_back(
        makenode(0, makeInvariant({.edges = 2, .factors = 2}, {{0, {2, 0, 2, 0}}, {0, {1, 1, 1, 1}}})));
    list.push_back(makenode(1, makeInvariant({.edges = 2, .factors = 2}, {{0, {2, 0, 0, 2}}})));
    for (RankTest rankTest : {RankTest::Exact, RankTest::Numeric}) {
        RecordingReporter r;
        std::vector<ClassRecord> prfl;
        ASSERT_EQ(lineardependencetest(list, prfl, r, rankTest), 0);
        EXPECT_EQ(prfl[0].classSize, 2);
        EXPECT_TRUE(dependents(prfl).empty());
    }
}

TEST(LinearDependence, VectorFieldTermsMeetInOneColumn) {
    // Vector field: S = m10^0 + m01^1, A2 = sum of m_{e_a}^b m_{e_a}^b, B = S^2 + A2. The column
    // order follows the order the terms are sorted in, so the index entries line up.
    Invariant s = makeInvariant({.edges = 1, .contraRank = 1}, {{1, {1, 0, 0}}, {1, {0, 1, 1}}});
    Invariant a2 = makeInvariant(
        {.edges = 2, .factors = 2, .contraRank = 1},
        {{1, {1, 0, 0, 1, 0, 0}}, {1, {1, 0, 1, 1, 0, 1}}, {1, {0, 1, 0, 0, 1, 0}}, {1, {0, 1, 1, 0, 1, 1}}});
    Invariant b = makeInvariant({.edges = 2, .factors = 2, .contraRank = 1}, {{2, {1, 0, 0, 1, 0, 0}},
                                                                              {2, {1, 0, 0, 0, 1, 1}},
                                                                              {1, {1, 0, 1, 1, 0, 1}},
                                                                              {1, {0, 1, 0, 0, 1, 0}},
                                                                              {2, {0, 1, 1, 0, 1, 1}}});
    InvlcList list;
    list.push_back(makenode(0, s));
    list.push_back(makenode(1, a2));
    list.push_back(makenode(2, b));
    list.push_back(productnode(3, s, s, 1, 1));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{2}));
}

TEST(LinearDependence, FillersAddNothing) {
    // The same vector invariant with and without filler terms padding a longer component.
    Invariant v = makeInvariant({.edges = 1, .resultContraRank = 1},
                                {{1, {1, 0}}, {0, {0, 0}}, {1, {0, 1}}, {1, {1, 0}}});
    Invariant w =
        makeInvariant({.edges = 1, .resultContraRank = 1},
                      {{1, {1, 0}}, {0, {0, 0}}, {0, {0, 0}}, {2, {0, 1}}, {2, {1, 0}}, {0, {0, 0}}});
    Invariant x = makeInvariant({.edges = 1, .resultContraRank = 1},
                                {{1, {1, 0}}, {1, {0, 1}}, {1, {1, 0}}, {0, {0, 0}}});
    InvlcList list;
    list.push_back(makenode(0, v, 2));
    list.push_back(makenode(1, x, 2));
    list.push_back(makenode(2, w, 2));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    // v = (m10, m01 + m10), x = (m10 + m01, m10), w = (m10, 2 m01 + 2 m10): independent, since
    // w - 2 v = (-m10, 0) is no combination of v and x.
    EXPECT_TRUE(dependents(prfl).empty());
    // A fourth member 2 v - x + w is dependent.
    Invariant y = makeInvariant({.edges = 1, .resultContraRank = 1},
                                {{2, {1, 0}}, {-1, {0, 1}}, {4, {0, 1}}, {3, {1, 0}}});
    list.push_back(makenode(3, y, 2));
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{3}));
    EXPECT_EQ(prfl[3].independentCount, 3);
}

TEST(LinearDependence, ClassKeyIgnoresIndexValuesOfTermZero) {
    invlc a = makenode(0, makeInvariant({.edges = 1, .contraRank = 1}, {{1, {1, 0, 0}}}));
    invlc b = makenode(1, makeInvariant({.edges = 1, .contraRank = 1}, {{1, {0, 1, 1}}}));
    EXPECT_EQ(classkey(a), classkey(b));
    invlc c = makenode(2, makeInvariant({.edges = 1, .contraRank = 1}, {{1, {2, 0, 0}}}));
    EXPECT_NE(classkey(a), classkey(c));
    invlc d = makenode(
        3,
        makeInvariant({.edges = 1, .outerDim = 3, .contraRank = 1, .resultContraRank = 1}, {{1, {1, 0, 0}}}),
        2);
    invlc e = makenode(
        4,
        makeInvariant({.edges = 1, .outerDim = 3, .contraRank = 1, .resultContraRank = 1}, {{1, {1, 0, 0}}}),
        3);
    EXPECT_NE(classkey(d), classkey(e));  // mixed dimensionality: other component counts
}

// Members with coefficients near 1e9: A = (1e9+1) m20^2 + 1e9 m11^2 and B = 1e9 m20^2 + (1e9-1) m11^2
// (determinant -1, independent), C = 3A - 2B (dependent).
Invariant nearA() {
    return makeInvariant({.edges = 2, .factors = 2}, {{1e9 + 1, {2, 0, 2, 0}}, {1e9, {1, 1, 1, 1}}});
}
Invariant nearB() {
    return makeInvariant({.edges = 2, .factors = 2}, {{1e9, {2, 0, 2, 0}}, {1e9 - 1, {1, 1, 1, 1}}});
}

TEST(LinearDependence, ExactTestWhereTheToleranceIsFooled) {
    InvlcList list;
    list.push_back(makenode(0, nearA()));
    list.push_back(makenode(1, nearB()));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    // The smaller singular value (about 2.5e-10) is below 1e-7: the numeric test invents a dependence.
    ASSERT_EQ(lineardependencetest(list, prfl, r, RankTest::Numeric), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{1}));
    ASSERT_EQ(lineardependencetest(list, prfl, r, RankTest::Exact), 0);
    EXPECT_TRUE(dependents(prfl).empty());
    // 3A - 2B is found dependent, with two independent members in its class.
    list.push_back(makenode(2, makeInvariant({.edges = 2, .factors = 2}, {{3e9 + 3 - 2e9, {2, 0, 2, 0}},
                                                                          {3e9 - 2e9 + 2, {1, 1, 1, 1}}})));
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{2}));
    EXPECT_EQ(prfl[2].independentCount, 2);
    EXPECT_TRUE(r.messages.empty());
}

TEST(LinearDependence, FractionsAreTestedNumericallyWithOneWarning) {
    // Two classes with a coefficient that is not a whole number (a hand-edited file): each is tested
    // numerically, and one warning says so.
    InvlcList list;
    list.push_back(makenode(0, makeInvariant({.edges = 1}, {{0.5, {2, 0}}, {0.5, {0, 2}}})));
    list.push_back(makenode(1, I1()));
    list.push_back(makenode(2, I2()));
    list.push_back(
        makenode(3, makeInvariant({.edges = 2, .factors = 2},
                                  {{0.25, {2, 0, 2, 0}}, {0.5, {1, 1, 1, 1}}, {0.25, {0, 2, 0, 2}}})));
    // nearA and nearB in a class of their own (another edge count).
    Invariant a = nearA(), b = nearB();
    a.edges = b.edges = 3;
    list.push_back(makenode(4, a));
    list.push_back(makenode(5, b));
    RecordingReporter r;
    std::vector<ClassRecord> prfl;
    ASSERT_EQ(lineardependencetest(list, prfl, r), 0);
    // Member 1 = 2 * member 0, member 3 = I2 / 4; nearA and nearB (whole numbers) are decided exactly.
    EXPECT_EQ(dependents(prfl), (std::vector<int>{1, 3}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Warning in reducibility test");
    EXPECT_EQ(r.messages[0].text,
              "Some coefficients are not whole numbers: the linear dependence of their invariants is tested "
              "numerically, with the tolerance 1e-7.");
    EXPECT_EQ(r.messages[0].icon, MessageIcon::Warning);
    // The numeric option tests every class numerically and says nothing.
    RecordingReporter numeric;
    ASSERT_EQ(lineardependencetest(list, prfl, numeric, RankTest::Numeric), 0);
    EXPECT_EQ(dependents(prfl), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(numeric.messages.empty());
}

TEST(LinearDependence, StopEndsTheTest) {
    InvlcList list;
    list.push_back(makenode(0, I2()));
    list.push_back(makenode(1, Bsum()));
    RecordingReporter r(1);
    std::vector<ClassRecord> prfl;
    EXPECT_EQ(lineardependencetest(list, prfl, r), -1);
    EXPECT_TRUE(r.cancelled());
}

TEST(CompareInvariants, KeysInTheirOrder) {
    struct Case {
        const char* name;
        Invariant a, b;
        bool prefer;
        int expected;
    };
    Invariant coRank = I1();
    coRank.coRank = 1;
    coRank.invar = {2, 0, 0, 0, 2, 0};
    const Case cases[] = {
        {"components", makeInvariant({.edges = 1, .resultContraRank = 1}, {{1, {1, 0}}, {1, {0, 1}}}), I1(),
         false, 1},
        {"covariant rank", coRank, I1(), false, 1},
        {"contravariant rank", makeInvariant({.edges = 1, .contraRank = 1}, {{1, {2, 0, 0}}}), I1(), false,
         1},
        {"inner dimension", makeInvariant({.edges = 1, .innerDim = 3}, {{1, {2, 0, 0}}}), I1(), false, 1},
        {"largest order", I2(), makeInvariant({.edges = 1}, {{1, {3, 0}}}), false, -1},
        {"homogeneous first", I2(), makeInvariant({.edges = 2, .factors = 2}, {{1, {1, 0, 2, 0}}}), true, -1},
        {"homogeneity not preferred: weight", I2(),
         makeInvariant({.edges = 2, .factors = 2}, {{1, {1, 0, 2, 0}}}), false, 1},
        {"factors", I1(), I2(), true, -1},
        {"last differing order position",
         makeInvariant({.edges = 3, .factors = 3}, {{1, {0, 0, 2, 0, 2, 0}}}),
         makeInvariant({.edges = 3, .factors = 3}, {{1, {1, 0, 1, 0, 2, 0}}}), false, 1},
        {"term zero by compareterms", makeInvariant({.edges = 1}, {{1, {2, 0}}}),
         makeInvariant({.edges = 1}, {{1, {1, 1}}}), false, -1},
        {"terms", makeInvariant({.edges = 1}, {{1, {2, 0}}, {1, {0, 2}}}),
         makeInvariant({.edges = 1}, {{1, {2, 0}}}), false, 1},
        {"all terms", I1(), makeInvariant({.edges = 1}, {{1, {2, 0}}, {1, {1, 1}}}), false, 1},
        {"largest coefficient", makeInvariant({.edges = 1}, {{1, {2, 0}}, {2, {0, 2}}}),
         makeInvariant({.edges = 1}, {{1, {2, 0}}, {-3, {0, 2}}}), false, -1},
        {"absolute coefficients", makeInvariant({.edges = 1}, {{2, {2, 0}}, {1, {0, 2}}}),
         makeInvariant({.edges = 1}, {{1, {2, 0}}, {2, {0, 2}}}), false, 1},
        {"signed coefficients", makeInvariant({.edges = 1}, {{1, {2, 0}}, {-1, {0, 2}}}), I1(), false, -1},
        {"equal", I2(), I2(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareinvariants(c.a, c.b, c.prefer), c.expected);
        EXPECT_EQ(compareinvariants(c.b, c.a, c.prefer), -c.expected);
    }
}

}  // namespace
}  // namespace kalvira::test
