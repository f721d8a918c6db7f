// Colourings of a graph: firstcoloredge and nextcoloredge, end by end and edge-wise.
#include "generation/edge_colouring.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "generation_test_util.h"

namespace kalvira {
namespace {

std::string text(const std::vector<std::int32_t>& col) {
    std::string s;
    for (int v : col) s += static_cast<char>('0' + v);
    return s;
}

GenerationParameters colouringParameters(Transformation transformation, Dimensionality dimensionality,
                                         int independent, int edges, int c, int d) {
    GenerationParameters p = test::scalarParameters(transformation, dimensionality, edges, 0);
    p.independentTransformations = static_cast<Transformations>(independent);
    p.inputContravariantRank = c;
    p.inputCovariantRank = d;
    return p;
}

// Every colouring from firstcoloredge through nextcoloredge until it returns 0.
std::vector<std::string> allColourings(const std::vector<std::int32_t>& j, const GenerationParameters& p,
                                       int* firstResult = nullptr) {
    std::vector<std::int32_t> col(j.size());
    const int first = firstcoloredge(j, col, p);
    if (firstResult) *firstResult = first;
    std::vector<std::string> out{text(col)};
    int r;
    while ((r = nextcoloredge(j, col, p)) == 1) {
        out.push_back(text(col));
        if (out.size() > 100000) break;
    }
    EXPECT_EQ(r, 0);
    return out;
}

// Every colouring of the used slots with exactly c contravariant and d covariant ends per node.
std::set<std::string> exactColourings(const std::vector<std::int32_t>& j, int c, int d) {
    std::set<std::string> out;
    std::vector<std::int32_t> col(j.size());
    int nodes = 0;
    for (int v : j) nodes = std::max(nodes, v);
    std::function<void(std::size_t)> place = [&](std::size_t i) {
        if (i == j.size()) {
            std::vector<int> contra(nodes + 1), co(nodes + 1);
            for (std::size_t k = 0; k < j.size(); ++k) {
                if (col[k] == ColourContravariant) ++contra[j[k]];
                if (col[k] == ColourCovariant) ++co[j[k]];
            }
            for (int v = 1; v <= nodes; ++v)
                if (contra[v] != c || co[v] != d) return;
            out.insert(text(col));
            return;
        }
        if (j[i] == 0) {
            col[i] = ColourEmpty;
            place(i + 1);
            return;
        }
        for (int colour : {ColourCoordinate, ColourContravariant, ColourCovariant}) {
            col[i] = colour;
            place(i + 1);
        }
    };
    place(0);
    return out;
}

TEST(FirstColourEdge, ScalarFieldHasOneColouring) {
    const auto j = test::graph({{1, 1}, {1, 2}}, 2);
    int first = -2;
    EXPECT_EQ(
        allColourings(j, colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 0, 0),
                      &first),
        (std::vector<std::string>{"1111"}));
    EXPECT_EQ(first, 1);
}

TEST(NextColourEdge, RotationVectorFieldGivesFourColourings) {
    const auto j = test::graph({{1, 2}, {1, 2}}, 2);
    EXPECT_EQ(
        allColourings(j, colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 1, 0)),
        (std::vector<std::string>{"2211", "1221", "2112", "1122"}));
}

TEST(ColourEdge, GraphsBeyondSixtyFourNodes) {
    // Cycles (1,2),(2,3),...,(n,1) with one contravariant and one covariant end per node: every
    // node's first end (slot order) is contravariant, its second covariant; the first step moves
    // node 1's contravariant end to its other end. A small graph follows each large one, so that
    // counters or node tables left over from a larger graph would show.
    for (int nodes : {30, 65, 140, 70}) {
        std::vector<std::vector<int>> edges;
        for (int v = 1; v <= nodes; ++v) edges.push_back({v, v % nodes + 1});
        const auto j = test::graph(edges, 2);
        const auto p = colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, nodes, 1, 1);
        std::string middle;
        for (int v = 2; v <= nodes; ++v) middle += "23";
        std::vector<std::int32_t> col(j.size());
        ASSERT_EQ(firstcoloredge(j, col, p), 1) << nodes;
        EXPECT_EQ(text(col), "2" + middle + "3") << nodes;
        ASSERT_EQ(nextcoloredge(j, col, p), 1) << nodes;
        EXPECT_EQ(text(col), "3" + middle + "2") << nodes;
        EXPECT_EQ(
            allColourings(test::graph({{1, 2}, {1, 2}}, 2),
                          colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 1, 0)),
            (std::vector<std::string>{"2211", "1221", "2112", "1122"}));
    }
}

TEST(FirstColourEdge, NodeWithTooFewEndsGivesZero) {
    // Node 2 has one end, the field has contravariant rank 2.
    const auto j = test::graph({{1, 1}, {1, 2}}, 2);
    std::vector<std::int32_t> col(4);
    EXPECT_EQ(firstcoloredge(
                  j, col, colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 2, 0)),
              0);
    EXPECT_EQ(text(col), "2212");
}

TEST(FirstColourEdge, EndByEndContravariantThenCovariant) {
    const auto j = test::graph({{1, 1}, {1, 2}, {2, 2}}, 2);
    std::vector<std::int32_t> col(6);
    EXPECT_EQ(firstcoloredge(j, col,
                             colouringParameters(Transformation::Affine, Dimensionality::Dim2D, 0, 3, 1, 1)),
              1);
    EXPECT_EQ(text(col), "231231");
}

TEST(FirstColourEdge, EdgeWiseAffine2D) {
    // c = 1, d = 0, graph (1,2): the edge becomes contravariant.
    std::vector<std::int32_t> col(2);
    EXPECT_EQ(firstcoloredge(test::graph({{1, 2}}, 2), col,
                             colouringParameters(Transformation::Affine, Dimensionality::Dim2D, 1, 1, 1, 0)),
              1);
    EXPECT_EQ(text(col), "22");
    // A loop is tested once per node but counted twice: it takes the colour, and its node ends
    // with two contravariant ends.
    EXPECT_EQ(firstcoloredge(test::graph({{1, 1}}, 2), col,
                             colouringParameters(Transformation::Affine, Dimensionality::Dim2D, 1, 1, 1, 0)),
              0);
    EXPECT_EQ(text(col), "22");
}

TEST(FirstColourEdge, EdgeWiseThreeSlotLayouts) {
    struct Case {
        Dimensionality dimensionality;
        std::vector<std::vector<int>> edges;
        int c, d;
        const char* colours;
        int result;
    };
    const Case cases[] = {
        // 3D: triple edges, then pair edges.
        {Dimensionality::Dim3D, {{1, 2, 3}, {1, 2}, {3, 3}}, 1, 1, "222330330", 0},
        {Dimensionality::Dim3D, {{1, 2, 3}, {1, 2, 3}}, 1, 1, "222333", 1},
        // A:2D,B:3D: only triple edges carry field indices.
        {Dimensionality::Dim2D3D, {{1, 2, 3}, {1, 2, 3}, {1, 2}}, 1, 1, "222333110", 1},
        // A:3D,B:2D: only pair edges carry field indices.
        {Dimensionality::Dim3D2D, {{1, 1, 2}, {1, 2}, {1, 2}}, 1, 1, "111220330", 1},
    };
    for (const Case& c : cases) {
        const auto j = test::graph(c.edges, 3);
        std::vector<std::int32_t> col(j.size());
        const auto p = colouringParameters(Transformation::Affine, c.dimensionality, 1,
                                           static_cast<int>(c.edges.size()), c.c, c.d);
        EXPECT_EQ(firstcoloredge(j, col, p), c.result) << c.colours;
        EXPECT_EQ(text(col), c.colours);
    }
}

TEST(NextColourEdge, EndByEndReachesEveryExactColouringOnce) {
    // For a contravariant rank up to 1 every colouring with exactly c contravariant and d
    // covariant ends per node comes, and none twice.
    const std::vector<std::vector<std::vector<int>>> graphs = {{{1, 2}, {1, 2}, {1, 1}},
                                                               {{1, 2}, {2, 3}, {1, 3}},
                                                               {{1, 1}, {1, 2}, {2, 2}},
                                                               {{1, 2}, {1, 2}, {1, 2}, {1, 2}}};
    for (int c = 0; c <= 1; ++c)
        for (int d = 0; d <= 2; ++d)
            for (const auto& g : graphs) {
                const auto j = test::graph(g, 2);
                const auto p = colouringParameters(Transformation::Affine, Dimensionality::Dim2D, 0,
                                                   static_cast<int>(g.size()), c, d);
                const auto seq = allColourings(j, p);
                std::set<std::string> distinct(seq.begin(), seq.end());
                EXPECT_EQ(distinct.size(), seq.size()) << "c=" << c << " d=" << d;
                const std::set<std::string> reference = exactColourings(j, c, d);
                std::set<std::string> exact;
                for (const std::string& s : seq)
                    if (reference.count(s)) exact.insert(s);
                EXPECT_EQ(exact, reference) << "c=" << c << " d=" << d;
            }
}

TEST(NextColourEdge, EndByEndThreeSlotLayout) {
    // Affine 3D with total transformations colours end by end over three-slot edges.
    const auto j = test::graph({{1, 2, 3}, {1, 2}, {3, 3}}, 3);
    const auto p = colouringParameters(Transformation::Affine, Dimensionality::Dim3D, 0, 3, 1, 1);
    const auto seq = allColourings(j, p);
    std::set<std::string> distinct(seq.begin(), seq.end());
    EXPECT_EQ(distinct.size(), seq.size());
    const std::set<std::string> reference = exactColourings(j, 1, 1);
    std::set<std::string> exact;
    for (const std::string& s : seq)
        if (reference.count(s)) exact.insert(s);
    EXPECT_EQ(exact, reference);
}

TEST(NextColourEdge, CovariantChoicesRunLikeACounter) {
    // c = 0, d = 1, graph (1,2),(1,2): node 1's covariant end is the fastest digit.
    const auto j = test::graph({{1, 2}, {1, 2}}, 2);
    EXPECT_EQ(
        allColourings(j, colouringParameters(Transformation::Affine, Dimensionality::Dim2D, 0, 2, 0, 1)),
        (std::vector<std::string>{"3311", "1331", "3113", "1133"}));
}

TEST(NextColourEdge, ContravariantRankTwoWalksTheLastEndOnly) {
    // The first c - 1 contravariant ends of a node stay; colourings that would move them are not
    // produced. Nothing repeats.
    const auto j = test::graph({{1, 1}, {1, 1}}, 2);
    EXPECT_EQ(
        allColourings(j, colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 2, 0)),
        (std::vector<std::string>{"2211", "2121", "2112"}));
}

TEST(NextColourEdge, EdgeWiseSequences) {
    struct Case {
        Dimensionality dimensionality;
        int w;
        std::vector<std::vector<int>> edges;
        int c, d;
        std::vector<std::string> colourings;
    };
    const Case cases[] = {
        // 2D: the contravariant move, then the covariant edges restart (t counted after the move).
        {Dimensionality::Dim2D, 2, {{1, 2}, {1, 2}}, 1, 1, {"2233", "1122"}},
        // 2D with a free edge: its empty slot takes the colour, and the free edge joins the walk.
        {Dimensionality::Dim2D, 2, {{1, 2}, {1, 2}, {1}}, 1, 1, {"223310", "112211", "111122"}},
        // 2D covariant move: a covariant edge before the last coordinate edge moves onto it.
        {Dimensionality::Dim2D, 2, {{1, 2}, {1, 2}}, 0, 1, {"3311", "1133"}},
        // 3D.
        {Dimensionality::Dim3D, 3, {{1, 2, 3}, {1, 2, 3}}, 1, 1, {"222333", "111222"}},
        // A:2D,B:3D and A:3D,B:2D: a covariant edge and an earlier contravariant one swap.
        {Dimensionality::Dim2D3D, 3, {{1, 2, 3}, {1, 2, 3}}, 1, 1, {"222333", "333222"}},
        {Dimensionality::Dim3D2D, 3, {{1, 2}, {1, 2}}, 1, 1, {"220330", "330220"}},
        {Dimensionality::Dim2D3D, 3, {{1, 2, 3}, {1, 2, 3}}, 1, 0, {"222111"}},
    };
    for (const Case& c : cases) {
        const auto j = test::graph(c.edges, c.w);
        const auto p = colouringParameters(Transformation::Affine, c.dimensionality, 1,
                                           static_cast<int>(c.edges.size()), c.c, c.d);
        EXPECT_EQ(allColourings(j, p), c.colourings) << c.colourings.front();
    }
}

TEST(ColourEdge, ScratchFailure) {
    const auto j = test::graph({{1, 2}, {1, 2}}, 2);
    std::vector<std::int32_t> col(4);
    const auto p = colouringParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 2, 1, 0);
    Fault fault;
    scratch::injectFailure("jf");
    EXPECT_EQ(firstcoloredge(j, col, p, &fault), -1);
    scratch::clearInjectedFailure();
    EXPECT_EQ(fault.caption, "Error in firstcoloredge");
    EXPECT_EQ(fault.text, "No memory for jf");
    ASSERT_EQ(firstcoloredge(j, col, p), 1);
    scratch::injectFailure("jf");
    EXPECT_EQ(nextcoloredge(j, col, p, &fault), -1);
    scratch::clearInjectedFailure();
    EXPECT_EQ(fault.caption, "Error in nextcoloredge");
    EXPECT_EQ(fault.text, "No memory for jf");
    EXPECT_EQ(text(col), "2211");
}

}  // namespace
}  // namespace kalvira
