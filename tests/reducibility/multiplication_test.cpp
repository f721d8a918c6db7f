// Products of invariants: terms, collection of like terms, fillers, normalisation, component order.
#include "reducibility/multiplication.h"

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "helpers.h"

namespace kalvira::test {

using formats::invlc;
namespace {

struct Expected {
    std::vector<double> coef;
    std::vector<int> entries;
};

void expectProduct(const Invariant& p, const Expected& e) {
    EXPECT_EQ(p.coef, e.coef);
    EXPECT_EQ(entriesof(p), e.entries);
    EXPECT_EQ(p.terms, static_cast<int>(e.coef.size()));
}

TEST(Multiply, ScalarProducts) {
    struct Case {
        const char* name;
        Invariant left, right;
        Expected product;
    };
    const Case cases[] = {
        // The square: like terms m20 m02 and m02 m20 are collected into 2 m20 m02.
        {"square", I1(), I1(), {{1, 2, 1}, {2, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2}}},
        // (m20 + m02)(m20 - m02): the mixed terms cancel and are removed.
        {"cancel",
         I1(),
         makeInvariant({.edges = 1}, {{1, {2, 0}}, {-1, {0, 2}}}),
         {{1, -1}, {2, 0, 2, 0, 0, 2, 0, 2}}},
        // (2 m20 + 2 m02)^2 = 4, 8, 4 divided by the smallest absolute coefficient.
        {"normalised",
         makeInvariant({.edges = 1}, {{2, {2, 0}}, {2, {0, 2}}}),
         makeInvariant({.edges = 1}, {{2, {2, 0}}, {2, {0, 2}}}),
         {{1, 2, 1}, {2, 0, 2, 0, 2, 0, 0, 2, 0, 2, 0, 2}}},
        // Factors of the product are sorted (order first) and terms follow sortterms: I2 x m10.
        {"sorted",
         makeInvariant({.edges = 1}, {{3, {1, 0}}, {-6, {0, 1}}}),
         makeInvariant({.edges = 1}, {{1, {2, 0}}, {1, {1, 1}}}),
         {{1, 1, -2, -2}, {1, 0, 2, 0, 1, 0, 1, 1, 0, 1, 2, 0, 0, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invariant p;
        ASSERT_EQ(multiplyinvariants(c.left, 1, c.right, 1, p), 0);
        expectProduct(p, c.product);
        EXPECT_EQ(p.factors, c.left.factors + c.right.factors);
        EXPECT_EQ(p.edges, c.left.edges + c.right.edges);
        EXPECT_EQ(p.resultContraRank, 0);
        EXPECT_TRUE(p.pg.empty());
        EXPECT_EQ(p.mark, 0);
    }
}

// A 2D vector invariant of a scalar field with one term per component: component v is m_{e_v}.
Invariant vector2D(double c0 = 1, double c1 = 1) {
    return makeInvariant({.edges = 1, .resultContraRank = 1}, {{c0, {1, 0}}, {c1, {0, 1}}});
}

TEST(Multiply, TensorProductsKeepTheComponentOrder) {
    Invariant p;
    // Vector times scalar: two components, each the component times I1.
    ASSERT_EQ(multiplyinvariants(vector2D(), 2, I1(), 1, p), 0);
    EXPECT_EQ(p.resultContraRank, 1);
    expectProduct(p, {{1, 1, 1, 1}, {1, 0, 2, 0, 1, 0, 0, 2, 0, 1, 2, 0, 0, 1, 0, 2}});
    // Vector times vector: (first, first), (first, second), (second, first), (second, second).
    Invariant v2 = makeInvariant({.edges = 1, .resultContraRank = 1}, {{1, {3, 0}}, {1, {0, 3}}});
    ASSERT_EQ(multiplyinvariants(vector2D(), 2, v2, 2, p), 0);
    EXPECT_EQ(p.resultContraRank, 2);
    expectProduct(p, {{1, 1, 1, 1}, {1, 0, 3, 0, 1, 0, 0, 3, 0, 1, 3, 0, 0, 1, 0, 3}});
}

TEST(Multiply, ShortComponentsArePaddedWithFillersAndLeftUnscaled) {
    // Component 0 has one term and a filler, component 1 two terms; times 2 m20.
    Invariant v = makeInvariant({.edges = 1, .resultContraRank = 1},
                                {{1, {1, 0}}, {0, {0, 0}}, {1, {0, 1}}, {1, {1, 0}}});
    Invariant s = makeInvariant({.edges = 1}, {{2, {2, 0}}});
    Invariant p;
    ASSERT_EQ(multiplyinvariants(v, 2, s, 1, p), 0);
    // Fillers stand after the real terms of their component; no division since a filler is 0.
    expectProduct(p, {{2, 0, 2, 2}, {1, 0, 2, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, 2, 0}});
    // The product of two padded invariants: operand fillers contribute nothing.
    ASSERT_EQ(multiplyinvariants(v, 2, v, 2, p), 0);
    EXPECT_EQ(p.terms, 4 * 3);
    EXPECT_EQ(p.coef, (std::vector<double>{1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 2, 1}));
    for (int t : {1, 2, 5, 8})
        for (int e = 0; e < 4; ++e) EXPECT_EQ(p.term(t)[e], 0) << t;
}

TEST(Multiply, FactorsWithIndicesSortByCompareterms) {
    // Vector field (contraRank 1): S = m10^0 + m01^1 squared.
    Invariant s = makeInvariant({.edges = 1, .contraRank = 1}, {{1, {1, 0, 0}}, {1, {0, 1, 1}}});
    Invariant p;
    ASSERT_EQ(multiplyinvariants(s, 1, s, 1, p), 0);
    expectProduct(p, {{1, 2, 1}, {1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1}});
}

TEST(Multiply, OperandsOfDifferentKindsGiveNothing) {
    Invariant p;
    Invariant three = makeInvariant({.edges = 1, .innerDim = 3}, {{1, {2, 0, 0}}});
    EXPECT_EQ(multiplyinvariants(I1(), 1, three, 1, p), kMultiplyDifferentKinds);
    Invariant vec = makeInvariant({.edges = 1, .contraRank = 1}, {{1, {2, 0, 0}}});
    EXPECT_EQ(multiplyinvariants(I1(), 1, vec, 1, p), kMultiplyDifferentKinds);
    Invariant outer = I1();
    outer.outerDim = 3;
    EXPECT_EQ(multiplyinvariants(I1(), 1, outer, 1, p), kMultiplyDifferentKinds);
}

// 2^15 x 2^15 components fit an int, but their storage alone would take about 50 GB: the product is
// refused before anything is allocated.
TEST(Multiply, ProductsBeyondTheMemoryBudgetAreRefusedFirst) {
    Invariant big = I1();
    big.resultContraRank = 15;
    const int n = 1 << 15;
    if (productbytes(big, n, big, n) <= static_cast<double>(memoryBudget()))
        GTEST_SKIP() << "this machine has the memory for the product";
    Invariant p;
    EXPECT_EQ(multiplyinvariants(big, n, big, n, p), kMultiplyNoMemory);
    EXPECT_LT(productbytes(I1(), 1, I2(), 1), 1e4);
}

TEST(ProductDescriptor, AppendsInOrder) {
    invlc n = makenode(0, I1());
    ASSERT_EQ(addproductdescriptor(n, 1, 2, 0.5), 0);
    ASSERT_EQ(addproductdescriptor(n, 3, 3, 1.0), 0);
    ASSERT_EQ(n.pa.size(), 2u);
    EXPECT_EQ(n.pa[0].count, 2);
    EXPECT_EQ(n.pa[0].pa, (std::vector<int>{1, 2}));
    EXPECT_EQ(n.pa[0].coefficient, 0.5);
    EXPECT_EQ(n.pa[1].pa, (std::vector<int>{3, 3}));
}

}  // namespace
}  // namespace kalvira::test
