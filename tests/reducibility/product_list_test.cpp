// The completeness test and the product list.
#include "reducibility/product_list.h"

#include <gtest/gtest.h>

#include "helpers.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::InvlcList;
namespace {

// Sets only the three bounds buildproducts checks in these tests. A pair is multiplied only while
// the product's weight, degree and covariant rank stay within them, as the ConditionsLimitThePairs
// cases show; other fields keep their defaults.
ListExtremes extremes(int weight, int degree, int coRank = 0) {
    ListExtremes e;
    e.largestWeight = weight;
    e.largestDegree = degree;
    e.largestCoRank = coRank;
    return e;
}

// A one-term scalar invariant c m_ab of one edge and one factor; different (a, b) give different
// invariants of the same order a + b.
Invariant single(int a, int b, double c = 1) { return makeInvariant({.edges = 1}, {{c, {a, b}}}); }

TEST(BuildProducts, SquareInTheListIsMarkedAsAProduct) {
    // Three times I1 squared. I1 times itself collects to 1, 2, 1, so this record equals that
    // product up to the factor 3.
    Invariant square3 =
        makeInvariant({.edges = 2, .factors = 2}, {{3, {2, 0, 2, 0}}, {6, {2, 0, 0, 2}}, {3, {0, 2, 0, 2}}});
    InvlcList list;
    list.push_back(makenode(0, I2()));
    list.push_back(makenode(1, I1()));
    list.push_back(makenode(2, square3));
    RecordingReporter r;
    // With weight bound 4 and degree bound 2, only I1 x I1 qualifies (weight 4, degree 2); I2 x I1
    // has weight 6. Its product is already listed, so nothing is appended and the listed record
    // gets the descriptor.
    ASSERT_EQ(buildproducts(list, extremes(4, 2), r), 0);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0].pa.empty());
    EXPECT_TRUE(list[1].pa.empty());
    ASSERT_EQ(list[2].pa.size(), 1u);
    // Descriptors name list positions counted from 1: {2, 2} is I1, the second entry, times
    // itself. The coefficient is the listed record over the normalised product, 3 here.
    EXPECT_EQ(list[2].pa[0].pa, (std::vector<int>{2, 2}));
    EXPECT_DOUBLE_EQ(list[2].pa[0].coefficient, 3.0);
    EXPECT_EQ(r.progress, (std::vector<std::string>{}));  // the pair (1,1) is not multiplied: weight 8
}

TEST(BuildProducts, NewProductsAreAppendedAndMultipliedAgain) {
    InvlcList list;
    list.push_back(makenode(0, I1()));
    RecordingReporter r;
    // I1 has weight 2 and degree 1. The square appended at position 2 is paired again with I1 to
    // give I1^3, at weight 6 and degree 3, which are exactly the bounds.
    ASSERT_EQ(buildproducts(list, extremes(6, 3), r), 0);
    // I1^2 from (1,1), I1^3 from (1,2); (2,2) has weight 8.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[1].pa[0].pa, (std::vector<int>{1, 1}));
    EXPECT_EQ(list[2].pa[0].pa, (std::vector<int>{1, 2}));
    EXPECT_EQ(list[2].pa[0].coefficient, 1.0);
    EXPECT_EQ(list[2].inv.factors, 3);
    // (m20 + m02)^3 collected into four terms; the smallest absolute coefficient is 1, so
    // normalisation leaves 1, 3, 3, 1.
    EXPECT_EQ(list[2].inv.coef, (std::vector<double>{1, 3, 3, 1}));
    EXPECT_EQ(list[2].inv.mark, 0);
    EXPECT_TRUE(list[2].inv.pg.empty());
    // Only the first pair is reported here, and the count in the text is the list length when that
    // pair is reached.
    EXPECT_EQ(r.progress,
              (std::vector<std::string>{"product test of 1 invariants: invariant 1 x invariant 1"}));
}

TEST(BuildProducts, ConditionsLimitThePairs) {
    struct Case {
        const char* name;
        ListExtremes ext;
        int coRank;
        int mark0;
        std::size_t listSize;
    };
    // listSize 2 means the square of the single invariant was appended; 1 means the pair was
    // refused. The refusals come from weight 4 over bound 3, degree 2 over 1, covariant rank 2
    // over 1, or mark 2 on the invariant.
    const Case cases[] = {
        {"all pass", extremes(4, 2, 0), 0, 0, 1 + 1},
        {"weight", extremes(3, 2, 0), 0, 0, 1},
        {"degree", extremes(4, 1, 0), 0, 0, 1},
        {"covariant rank", extremes(4, 2, 1), 1, 0, 1},
        {"covariant rank allowed", extremes(4, 2, 2), 1, 0, 2},
        {"marked", extremes(4, 2, 0), 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The covariant cases need entries with a third, index value after the two moment orders,
        // so they use a two-term invariant of that shape instead of I1.
        Invariant inv = c.coRank ? makeInvariant({.edges = 1}, {{1, {2, 0, 0}}, {1, {0, 2, 1}}}) : I1();
        inv.coRank = c.coRank;
        // Mark 2 is what completenesstest leaves on an invariant it excludes, and the "marked"
        // case shows that such an invariant is not paired.
        inv.mark = c.mark0;
        InvlcList list;
        list.push_back(makenode(0, inv));
        RecordingReporter r;
        ASSERT_EQ(buildproducts(list, c.ext, r), 0);
        EXPECT_EQ(list.size(), c.listSize);
    }
}

TEST(BuildProducts, WeightBoundCountsMomentOrdersOnly) {
    // Vector field: X = m10^1 - m01^0 has weight 1, although the entries of its term 0 add up to 2.
    Invariant x = makeInvariant({.edges = 1, .contraRank = 1}, {{1, {1, 0, 1}}, {-1, {0, 1, 0}}});
    InvlcList list;
    list.push_back(makenode(0, x));
    RecordingReporter r;
    ASSERT_EQ(buildproducts(list, extremes(2, 2), r), 0);
    ASSERT_EQ(list.size(), 2u);
    // (m10^1 - m01^0)^2 collects to 1, -2, 1. It is appended because its moment-order weight 2
    // meets the bound; counting the index entries would have made it 4.
    EXPECT_EQ(list[1].inv.coef, (std::vector<double>{1, -2, 1}));
}

TEST(BuildProducts, MixedDimensionalityProductsCountTrueComponents) {
    // A:2D,B:3D vector invariant with a free coordinate end: 2 components (not 3 = outerDim).
    Invariant v = makeInvariant({.edges = 1, .outerDim = 3, .contraRank = 1, .resultContraRank = 1},
                                {{1, {1, 0, 2}}, {1, {0, 1, 2}}});
    InvlcList list;
    list.push_back(makenode(0, v, 2));
    RecordingReporter r;
    ASSERT_EQ(buildproducts(list, extremes(2, 2), r), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].components, 4);
    EXPECT_EQ(list[1].inv.resultContraRank, 2);
    // Four one-term components, in the order (first, first), (first, second), (second, first),
    // (second, second). The third shows m10 before m01 because the factors of a term are sorted.
    EXPECT_EQ(entriesof(list[1].inv),
              (std::vector<int>{1, 0, 2, 1, 0, 2, 1, 0, 2, 0, 1, 2, 1, 0, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

// A reporter whose clock moves 600 ms at every reading.
class TickingReporter : public RecordingReporter {
  public:
    using RecordingReporter::RecordingReporter;
    // Each reading advances the inherited clock by 600 ms and returns the new value, so
    // once-a-second progress skips every other reading after the first pair.
    std::int32_t elapsedMilliseconds() override { return clockMs += 600; }
};

TEST(BuildProducts, ProgressForTheFirstPairThenAtMostOnceASecond) {
    InvlcList list;
    list.push_back(makenode(0, single(2, 0)));
    list.push_back(makenode(1, single(1, 1)));
    list.push_back(makenode(2, single(0, 2)));
    TickingReporter r;
    ASSERT_EQ(buildproducts(list, extremes(4, 2), r), 0);
    // The 3 entries plus the six distinct products of pairs i <= j, all of weight 4. No product is
    // paired again, since that would exceed weight 4.
    EXPECT_EQ(list.size(), 9u);
    // Readings: start 600, then 1200 (first pair, shown), 1800, 2400 (shown), 3000, 3600 (shown), 4200.
    EXPECT_EQ(r.progress,
              (std::vector<std::string>{"product test of 3 invariants: invariant 1 x invariant 1",
                                        "product test of 5 invariants: invariant 1 x invariant 3",
                                        "product test of 7 invariants: invariant 2 x invariant 3"}));
    EXPECT_EQ(r.polls, 3);
}

TEST(BuildProducts, StopEndsTheStage) {
    InvlcList list;
    list.push_back(makenode(0, I1()));
    // A reporter built with 1 accepts the stop: buildproducts returns -1 and the first product is
    // never appended.
    RecordingReporter r(1);
    EXPECT_EQ(buildproducts(list, extremes(6, 3), r), -1);
    EXPECT_TRUE(r.cancelled());
    EXPECT_EQ(list.size(), 1u);
}

TEST(BuildProducts, TwoDimensionsCannotBeMultipliedByThree) {
    InvlcList list;
    list.push_back(makenode(0, I1()));
    list.push_back(makenode(1, makeInvariant({.edges = 1, .innerDim = 3}, {{1, {2, 0, 0}}})));
    RecordingReporter r;
    // The 2D I1 times the 3D invariant fails inside the multiplication, and buildproducts turns
    // this into one error message and -1.
    EXPECT_EQ(buildproducts(list, extremes(4, 2), r), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Error in tensor multiplication");
    EXPECT_EQ(r.messages[0].text, "It is not possible to multiply a 2D tensor by a 3D tensor.");
}

TEST(BuildProducts, ProductLookUpTreatsFillersAsTerms) {
    // A vector invariant with a filler in component 0 and its product with I1 read from a file: the
    // product has the filler at the same place, so it is recognised.
    Invariant v = makeInvariant({.edges = 1, .resultContraRank = 1},
                                {{1, {1, 0}}, {0, {0, 0}}, {1, {0, 1}}, {1, {1, 0}}});
    // v times I1. Component 0 holds its two real terms followed by two fillers, and component 1
    // holds four terms.
    Invariant vi1 = makeInvariant({.edges = 2, .factors = 2, .resultContraRank = 1}, {{1, {1, 0, 2, 0}},
                                                                                      {1, {1, 0, 0, 2}},
                                                                                      {0, {0, 0, 0, 0}},
                                                                                      {0, {0, 0, 0, 0}},
                                                                                      {1, {1, 0, 2, 0}},
                                                                                      {1, {1, 0, 0, 2}},
                                                                                      {1, {0, 1, 2, 0}},
                                                                                      {1, {0, 1, 0, 2}}});
    InvlcList list;
    list.push_back(makenode(0, v, 2));
    list.push_back(makenode(1, I1()));
    list.push_back(makenode(2, vi1, 2));
    RecordingReporter r;
    // With weight bound 3, v x I1 (weight 3) is found at position 3, v x v (weight 2) is new, and
    // I1 x I1 (weight 4) is not formed.
    ASSERT_EQ(buildproducts(list, extremes(3, 2), r), 0);
    // Only the square of v is new.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].pa[0].pa, (std::vector<int>{1, 1}));
    ASSERT_EQ(list[2].pa.size(), 1u);
    EXPECT_EQ(list[2].pa[0].pa, (std::vector<int>{1, 2}));
}

TEST(Completeness, HighestPassingOrderAndExclusions) {
    struct Case {
        const char* name;
        std::vector<Invariant> invs;
        // affine and independent go straight to completenesstest. complete is the order it must
        // return, marks the mark expected on each invariant, and weight and degree the bounds it
        // must leave.
        int affine, independent;
        int complete;
        std::vector<int> marks;
        int weight, degree;
    };
    Invariant cubic = single(3, 0);
    const Case cases[] = {
        // hsto[2] = 2 reaches 3 - 1; hsto[3] = 1 does not reach 4 - 1: order 3 is excluded.
        {"order 3 excluded", {I1(), I2(), cubic}, 0, 0, 2, {0, 0, 2}, 4, 2},
        // Affine: the allowance grows by 2 and order 3 passes with one invariant (4 - 3 = 1).
        {"affine allowance", {I1(), I2(), cubic}, 1, 0, 3, {0, 0, 0}, 4, 2},
        // Order 2 fails (1 < 2) but order 3 passes: the highest passing order counts.
        {"not a run", {I1(), cubic, single(2, 1), single(1, 2)}, 0, 0, 3, {0, 0, 0, 0}, 3, 1},
        // Nothing passes: complete order 0 and everything of a higher order is excluded.
        {"never complete", {I1()}, 0, 0, 0, {2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvlcList list;
        ListExtremes ext = extremes(99, 99);
        // Starting at 99 lets the loop lower smallestFactorOrder to the least moment order found
        // in any term 0; an invariant whose term 0 has no orders counts as 0.
        ext.smallestFactorOrder = 99;
        for (std::size_t i = 0; i < c.invs.size(); ++i) {
            list.push_back(makenode(static_cast<int>(i), c.invs[i]));
            ext.largestFactorOrder = std::max(ext.largestFactorOrder, largestfactororder(c.invs[i]));
            const std::vector<int> orders = termzeroorders(c.invs[i]);
            if (!orders.empty())
                ext.smallestFactorOrder =
                    std::min(ext.smallestFactorOrder, *std::min_element(orders.begin(), orders.end()));
            else
                ext.smallestFactorOrder = std::min(ext.smallestFactorOrder, 0);
        }
        RecordingReporter r;
        EXPECT_EQ(completenesstest(list, ext, c.affine, c.independent, r), c.complete);
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].inv.mark, c.marks[i]) << i;
        // The bounds are rewritten from the invariants left unmarked. I2 gives weight 4 and degree
        // 2, the order-3 singles give weight 3 and degree 1, and no passing invariant gives 0.
        EXPECT_EQ(ext.largestWeight, c.weight);
        EXPECT_EQ(ext.largestDegree, c.degree);
    }
}

TEST(Completeness, FieldComponentsAndThreeDimensions) {
    // 3D vector field: e = (a + 1)(a + 2) / 2 x 3 components; order 1 needs 9 - 3 = 6 invariants.
    InvlcList list;
    ListExtremes ext = extremes(0, 0);
    // Six one-term invariants: moment orders (1,0) for i < 3 and (0,1) after, each with index
    // value i % 3, so no two are alike.
    for (int i = 0; i < 6; ++i) {
        Invariant inv = makeInvariant({.edges = 1, .innerDim = 3, .contraRank = 1}, {{1, {1, 0, 0, i % 3}}});
        inv.invar[1] = static_cast<std::int16_t>(i / 3);  // distinct invariants, all of order 1
        inv.invar[0] = static_cast<std::int16_t>(1 - i / 3);
        list.push_back(makenode(i, inv));
    }
    ext.smallestFactorOrder = ext.largestFactorOrder = 1;
    RecordingReporter r;
    // Six invariants meet the 9 - 3 = 6 needed at order 1, so the complete order is 1.
    EXPECT_EQ(completenesstest(list, ext, 0, 0, r), 1);
    list.pop_back();
    // The marks left by the first call are cleared, so the second call starts from unmarked
    // invariants.
    for (auto& n : list) n.inv.mark = 0;
    EXPECT_EQ(completenesstest(list, ext, 0, 0, r), 0);
    // With five of the six, order 1 fails: 0 is returned and the order-1 invariants are marked 2.
    EXPECT_EQ(list[0].inv.mark, 2);
}

}  // namespace
}  // namespace kalvira::test
