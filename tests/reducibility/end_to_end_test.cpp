// A generated sequence reduced end to end: nothing written is a product of listed invariants or a
// linear combination of products and other written invariants of its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "generation/generation_driver.h"
#include "helpers.h"
#include "reducibility/linear_dependence.h"
#include "reducibility/multiplication.h"
#include "reducibility/reducibility_driver.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::invlc;
using formats::InvlcList;
namespace {

// Rank of a set of coefficient vectors over the terms (Gaussian elimination with partial pivoting).
int rankof(const std::vector<const Invariant*>& members) {
    // Each distinct term entry vector found among nonzero coefficients becomes one column; a term
    // is looked up by a linear search over the keys seen so far.
    std::vector<std::vector<std::int16_t>> keys;
    auto column = [&](const std::int16_t* e, int width) {
        std::vector<std::int16_t> k(e, e + width);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k) return static_cast<int>(i);
        keys.push_back(k);
        return static_cast<int>(keys.size()) - 1;
    };
    std::vector<std::vector<double>> rows;
    for (const Invariant* inv : members) {
        // A member adds at most one new column per term, so keys.size() plus its term count is
        // enough room for its row; earlier rows are padded to the final key count afterwards.
        std::vector<double> row(keys.size() + inv->terms, 0.0);
        for (int t = 0; t < inv->terms; ++t) {
            // Zero coefficients, such as filler terms, are skipped so they neither open a column
            // nor add to one.
            if (inv->coef[t] == 0.0) continue;
            const int c = column(inv->term(t), inv->termWidth());
            if (c >= static_cast<int>(row.size())) row.resize(c + 1, 0.0);
            // Terms with the same entries add up in one column rather than overwriting each other.
            row[c] += inv->coef[t];
        }
        rows.push_back(row);
    }
    for (auto& row : rows) row.resize(keys.size(), 0.0);
    // Gauss-Jordan elimination: the largest absolute entry at or below row rank is the pivot, and
    // columns whose best pivot is under 1e-9 are skipped. For example, I1 and 2 I1 give rows [1,1]
    // and [2,2]; [2,2] becomes the pivot, the other row becomes [0,0], and the rank is 1. With no
    // members there are no rows and the rank is 0.
    int rank = 0;
    for (std::size_t c = 0; c < keys.size() && rank < static_cast<int>(rows.size()); ++c) {
        std::size_t p = rank;
        for (std::size_t i = rank; i < rows.size(); ++i)
            if (std::fabs(rows[i][c]) > std::fabs(rows[p][c])) p = i;
        if (std::fabs(rows[p][c]) < 1e-9) continue;
        std::swap(rows[p], rows[rank]);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (static_cast<int>(i) == rank) continue;
            const double f = rows[i][c] / rows[rank][c];
            // Entries left of c are already zero in the pivot row, so elimination starts at column
            // c.
            for (std::size_t k = c; k < keys.size(); ++k) rows[i][k] -= f * rows[rank][k];
        }
        ++rank;
    }
    return rank;
}

// Each parameter is a transformation and the edge count the generated sequence is grown to.
class EndToEnd : public ::testing::TestWithParam<std::pair<Transformation, int>> {};

TEST_P(EndToEnd, GeneratedSequenceReducesToIrreducibleInvariants) {
    const auto [transformation, edges] = GetParam();
    TempDir dir;
    GenerationParameters p = scalar2D();
    p.transformation = transformation;
    p.edgeCount = 1;
    p.minimumMomentOrder = 2;
    p.nameTemplate = dir.str() + "/";
    std::string last;
    RecordingReporter r;
    // A sequence with minimum moment order 2 is generated at one edge, then edges are added one at
    // a time until the edge count is reached, and the result is reduced.
    ASSERT_EQ(startnewsequence(p, last, AdditionalOptions(), r), CommandStatus::Done);
    for (int e = 2; e <= edges; ++e) ASSERT_EQ(addedge(p, last, AdditionalOptions(), r), CommandStatus::Done);
    ASSERT_EQ(p.edgeCount, edges);
    ASSERT_EQ(eliminatereducible(p, last, AdditionalOptions(), r), CommandStatus::Done);
    EXPECT_TRUE(r.messages.empty());

    const ReducibilityFiles files = reducibilityfiles(p.nameTemplate);
    InvlcList all, irred;
    ListExtremes ext, ext2;
    ASSERT_EQ(readinvariantlist(files.invariants, files.graphs, p, r, all, ext), 0);
    ASSERT_EQ(readinvariantlist(files.irreducible, files.irreducibleGraphs, p, r, irred, ext2), 0);
    ASSERT_FALSE(irred.empty());
    EXPECT_LT(irred.size(), all.size());
    // The statistics line is checked against the count of written invariants and the count tested
    // in the input list.
    EXPECT_EQ(ext2.tested, static_cast<int>(irred.size()));  // nothing written twice
    EXPECT_EQ(r.lastStatistics(), "The number of irreducible invariants: " + std::to_string(irred.size()) +
                                      " from " + std::to_string(ext.tested) + ".");

    // The first invariant (m20 + m02 under rotation, m20 m02 - m11^2 under the affine
    // transformation) is written; its square is in the input but not written.
    const Invariant i1 = all[0].inv;
    // Only under rotation are the first invariant's entries known to equal I1.
    if (transformation == Transformation::Rotation) {
        EXPECT_EQ(i1.invar, I1().invar);
    }
    // Same shape and entries with coefficients proportional within 1e-7, so a rescaled copy still
    // counts as the same invariant.
    auto proportionalto = [](const Invariant& x, const Invariant& y) {
        return x.terms == y.terms && x.factors == y.factors && x.invar == y.invar &&
               proportionalcoefficients(x, y, 1e-7);
    };
    auto writtencount = [&](const Invariant& x) {
        int n = 0;
        for (const invlc& w : irred) n += proportionalto(w.inv, x);
        return n;
    };
    EXPECT_EQ(writtencount(i1), 1);
    Invariant square;
    ASSERT_EQ(multiplyinvariants(i1, 1, i1, 1, square), 0);
    bool inInput = false;
    for (const invlc& n : all) inInput = inInput || proportionalto(n.inv, square);
    EXPECT_TRUE(inInput);
    EXPECT_EQ(writtencount(square), 0);

    // Every product of listed invariants within the degree and weight of the list: products of a
    // product and a listed invariant, until nothing new comes.
    std::vector<Invariant> products;
    // Products are kept within the list's largest degree and weight, so the closure below ends.
    auto fits = [&](const Invariant& a, const Invariant& b) {
        return a.factors + b.factors <= ext.largestDegree &&
               invariantweight(a) + invariantweight(b) <= ext.largestWeight;
    };
    auto addproduct = [&](const Invariant& a, const Invariant& b) {
        Invariant prod;
        ASSERT_EQ(multiplyinvariants(a, 1, b, 1, prod), 0);
        for (const Invariant& q : products)
            if (proportionalto(q, prod)) return;
        products.push_back(std::move(prod));
    };
    // b starts at a, so each square is included once.
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = a; b < all.size(); ++b)
            if (fits(all[a].inv, all[b].inv)) addproduct(all[a].inv, all[b].inv);
    // An index loop is used because addproduct appends to products during the loop. The explicit
    // copy keeps the first argument valid if that append reallocates the vector.
    for (std::size_t k = 0; k < products.size(); ++k)
        for (const invlc& b : all)
            if (fits(products[k], b.inv)) addproduct(Invariant(products[k]), b.inv);
    // More than three distinct products are expected.
    EXPECT_GT(products.size(), 3u);
    for (const Invariant& prod : products) EXPECT_EQ(writtencount(prod), 0);

    // Within every kind (factor orders), the written invariants span, together with the products,
    // exactly what the listed invariants span, and none of them is a combination of the others and
    // of the products.
    auto kindof = [](const Invariant& x) { return termzeroorders(x); };
    std::vector<std::vector<int>> kinds;
    for (const invlc& n : all)
        if (std::find(kinds.begin(), kinds.end(), kindof(n.inv)) == kinds.end())
            kinds.push_back(kindof(n.inv));
    // Invariants of different kinds cannot combine, so ranks are compared kind by kind.
    for (const std::vector<int>& kind : kinds) {
        std::vector<const Invariant*> prods, listed, written;
        for (const Invariant& q : products)
            if (kindof(q) == kind) prods.push_back(&q);
        for (const invlc& n : all)
            if (kindof(n.inv) == kind) listed.push_back(&n.inv);
        for (const invlc& w : irred)
            if (kindof(w.inv) == kind) written.push_back(&w.inv);
        std::vector<const Invariant*> withListed = prods, withWritten = prods;
        withListed.insert(withListed.end(), listed.begin(), listed.end());
        withWritten.insert(withWritten.end(), written.begin(), written.end());
        const int base = rankof(prods);
        // Each written invariant raises the rank by one above the products, so none is a
        // combination of the products and the other written ones.
        EXPECT_EQ(rankof(withWritten), base + static_cast<int>(written.size())) << kind.size() << " factors";
        // Equal ranks mean the written invariants, with the products, lose nothing that the full
        // list spans.
        EXPECT_EQ(rankof(withListed), rankof(withWritten)) << kind.size() << " factors";
    }
}

// The affine run is grown to more edges than the rotation run.
INSTANTIATE_TEST_SUITE_P(Sequences, EndToEnd,
                         ::testing::Values(std::make_pair(Transformation::Rotation, 4),
                                           std::make_pair(Transformation::Affine, 6)));

}  // namespace
}  // namespace kalvira::test
