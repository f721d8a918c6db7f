// The order of the graphs: nextgraph, nextfreeedges, nextresultrank.
#include "generation/graph_enumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "generation_test_util.h"

namespace kalvira {
namespace {

// "(1,1),(1,2)" style text of the first n edges.
std::string text(const std::vector<std::int32_t>& j, int n, int w) {
    std::string s;
    for (int e = 0; e < n; ++e) {
        if (e) s += ",";
        s += "(";
        for (int t = 0; t < w; ++t) s += (t ? "," : "") + std::to_string(j[e * w + t]);
        s += ")";
    }
    return s;
}

// Collects the initial graph with no free edges, then every state nextgraph reports with 1. The
// loop stops on any other return, and the check below requires that return to be 0 rather than the
// -1 of a failure.
std::vector<std::string> allGraphs(int edges, int w, Transformation transformation,
                                   Dimensionality dimensionality) {
    std::vector<std::int32_t> j(edges * w), jm(edges * w), col(edges * w);
    initialgraph(j, jm, col, edges, w, 0, transformation);
    std::vector<std::string> out{text(j, edges, w)};
    // The node bound is the slot count, kept at least 1 when there are no slots.
    const int bound = std::max(1, edges * w);
    int r;
    while ((r = nextgraph(j, jm, edges, w, bound, transformation, dimensionality)) == 1)
        out.push_back(text(j, edges, w));
    EXPECT_EQ(r, 0);
    return out;
}

TEST(NextGraph, RotationTwoEdgesGivesTheTenGraphsInOrder) {
    const std::vector<std::string> expected = {"(1,1),(1,1)", "(1,1),(1,2)", "(1,2),(1,2)", "(1,2),(1,3)",
                                               "(1,1),(2,2)", "(1,1),(2,3)", "(1,2),(2,2)", "(1,2),(2,3)",
                                               "(1,2),(3,3)", "(1,2),(3,4)"};
    EXPECT_EQ(allGraphs(2, 2, Transformation::Rotation, Dimensionality::Dim2D), expected);
}

TEST(NextGraph, AffineTwoEdgesGivesEightGraphs) {
    const std::vector<std::string> expected = {"(1,1),(1,1)", "(1,1),(1,2)", "(1,2),(1,2)", "(1,2),(1,3)",
                                               "(1,1),(2,2)", "(1,1),(2,3)", "(1,2),(2,2)", "(1,2),(2,3)"};
    // The affine list is the rotation list without its last two graphs, (1,2),(3,3) and
    // (1,2),(3,4).
    EXPECT_EQ(allGraphs(2, 2, Transformation::Affine, Dimensionality::Dim2D), expected);
}

TEST(NextGraph, GapsAreSkipped) {
    // From (1,2),(1,3) raising the last slot would give (1,2),(1,4) without node 3; the next
    // gap-free state follows instead.
    std::vector<std::int32_t> j = {1, 2, 1, 3}, jm = {1, 2, 3, 4};
    // Traced through plainNextGraph with bounds {1,2,3,4}: raising slot 1 of edge 1 gives
    // (1,2),(1,4), which uses {1,2,4} with largest 4 and is rejected. That slot is then at its
    // bound, and so is slot 1 of edge 0, so slot 0 of edge 1 rises to 2 and column 1 is copied
    // from column 0, giving (1,1),(2,2).
    ASSERT_EQ(nextgraph(j, jm, 2, 2, 4, Transformation::Rotation, Dimensionality::Dim2D), 1);
    EXPECT_EQ(text(j, 2, 2), "(1,1),(2,2)");
    // With three edges of width 2 no node exceeds 6, so each digit character is a whole node
    // number and indexes seen directly. Every node from 1 to a graph's largest must then appear.
    for (const std::string& g : allGraphs(3, 2, Transformation::Rotation, Dimensionality::Dim2D)) {
        std::vector<bool> seen(7);
        int largest = 0;
        for (char ch : g)
            if (ch >= '1' && ch <= '6') {
                seen[ch - '0'] = true;
                largest = std::max(largest, ch - '0');
            }
        for (int v = 1; v <= largest; ++v) EXPECT_TRUE(seen[v]) << g;
    }
}

TEST(NextGraph, AffineThreeDimensionalTwoEdges) {
    // Triple edges first; then one triple edge and one pair edge from (1,1,1),(1,1,0), the pair
    // edge advancing first without a gap test and restarting at (1,1,0) whenever the triple edge
    // advances (so a triangle with a pairing loop, (1,2,3),(1,1,0), is reached); then two pair
    // edges from (1,1,0),(1,1,0).
    const std::vector<std::string> expected = {
        "(1,1,1),(1,1,1)", "(1,1,1),(1,1,2)", "(1,1,2),(1,1,2)", "(1,1,2),(1,1,3)", "(1,1,1),(1,2,2)",
        "(1,1,1),(1,2,3)", "(1,1,2),(1,2,2)", "(1,1,2),(1,2,3)", "(1,1,3),(1,2,3)", "(1,1,3),(1,2,4)",
        "(1,1,2),(1,3,3)", "(1,1,2),(1,3,4)", "(1,2,2),(1,2,2)", "(1,2,2),(1,2,3)", "(1,2,3),(1,2,3)",
        "(1,2,3),(1,2,4)", "(1,2,2),(1,3,3)", "(1,2,2),(1,3,4)", "(1,2,3),(1,3,3)", "(1,2,3),(1,3,4)",
        "(1,1,1),(2,2,2)", "(1,1,1),(2,2,3)", "(1,1,2),(2,2,2)", "(1,1,2),(2,2,3)", "(1,1,3),(2,2,3)",
        "(1,1,3),(2,2,4)", "(1,1,1),(2,3,3)", "(1,1,1),(2,3,4)", "(1,1,2),(2,3,3)", "(1,1,2),(2,3,4)",
        "(1,1,3),(2,3,3)", "(1,1,3),(2,3,4)", "(1,2,2),(2,2,2)", "(1,2,2),(2,2,3)", "(1,2,3),(2,2,3)",
        "(1,2,3),(2,2,4)", "(1,2,2),(2,3,3)", "(1,2,2),(2,3,4)", "(1,2,3),(2,3,3)", "(1,2,3),(2,3,4)",
        "(1,1,1),(1,1,0)", "(1,1,1),(1,2,0)", "(1,1,1),(1,3,0)", "(1,1,1),(2,3,0)", "(1,1,2),(1,1,0)",
        "(1,1,2),(1,2,0)", "(1,1,2),(1,3,0)", "(1,1,2),(2,3,0)", "(1,1,3),(1,2,0)", "(1,1,3),(1,3,0)",
        "(1,1,3),(2,3,0)", "(1,2,2),(1,1,0)", "(1,2,2),(1,2,0)", "(1,2,2),(1,3,0)", "(1,2,2),(2,3,0)",
        "(1,2,3),(1,1,0)", "(1,2,3),(1,2,0)", "(1,2,3),(1,3,0)", "(1,2,3),(2,3,0)", "(1,1,0),(1,1,0)",
        "(1,1,0),(1,2,0)", "(1,1,0),(1,3,0)", "(1,2,0),(1,2,0)", "(1,2,0),(1,3,0)", "(1,2,0),(2,3,0)",
    };
    EXPECT_EQ(allGraphs(2, 3, Transformation::Affine, Dimensionality::Dim3D), expected);
}

TEST(NextGraph, MixedDimensionalityResetsThePairEdges) {
    // A:2D,B:3D: when the triple edge advances, the pair edge restarts at (1,1,0).
    std::vector<std::int32_t> j = {1, 1, 1, 2, 3, 0}, jm(6);
    graphbounds(jm, 2, 3, Transformation::Affine);
    // The pair edge (2,3,0) is at its bounds, so the triple edge rises to (1,1,2). Because the run
    // is affine and not plain 2D, the pair edge restarts.
    ASSERT_EQ(nextgraph(j, jm, 2, 3, 6, Transformation::Affine, Dimensionality::Dim2D3D), 1);
    EXPECT_EQ(text(j, 2, 3), "(1,1,2),(1,1,0)");
}

// The steps of nextgraph written out plainly (every state of the counter, then the gap-free test),
// as the reference for the version that leaps over states that cannot become gap-free.
int plainNextGraph(std::vector<std::int32_t>& j, const std::vector<std::int32_t>& jm, int n, int w,
                   Transformation transformation, Dimensionality dimensionality) {
    auto at = [&](int e, int t) -> std::int32_t& { return j[e * w + t]; };
    auto bound = [&](int e, int t) { return jm[e * w + t]; };
    // p counts pair edges, width-3 edges with slot 1 set and slot 2 empty. The code takes them to
    // be the last p edges, so edges m .. n-1 are pair edges and 0 .. m-1 full edges.
    int p = 0;
    if (w == 3)
        for (int e = 0; e < n; ++e) p += at(e, 1) > 0 && at(e, 2) == 0;
    int m = n - p;
    for (;;) {
        // Pair edges are the fastest counter: slot 1 before slot 0, last edge first. A raised slot
        // 0 is copied into both slots of later pair edges, while a raised slot 1 sets their slot 1
        // to the larger of it and their own slot 0. The state is reported without the gap test.
        if (p > 0)
            for (int c = 1; c >= 0; --c)
                for (int e = n - 1; e >= m; --e)
                    if (at(e, c) < bound(e, c)) {
                        ++at(e, c);
                        for (int f = e + 1; f < n; ++f) {
                            if (c == 0) at(f, 0) = at(e, 0);
                            at(f, 1) = c == 0 ? at(f, 0) : std::max(at(e, 1), at(f, 0));
                        }
                        return 1;
                    }
        // Once the pair edges are exhausted, the full edges count over all w columns, the last
        // column fastest. Later edges in the raised column restart from the raised value, or from
        // their own previous column if that is larger, and every later column of the full edges is
        // overwritten with this one.
        bool found = false;
        for (int c = w - 1; c >= 0 && !found; --c)
            for (int e = m - 1; e >= 0 && !found; --e)
                if (at(e, c) < bound(e, c)) {
                    ++at(e, c);
                    for (int f = e + 1; f < m; ++f)
                        at(f, c) = c == 0 ? at(e, 0) : std::max(at(e, c), at(f, c - 1));
                    for (int cc = c + 1; cc < w; ++cc)
                        for (int f = 0; f < m; ++f) at(f, cc) = at(f, c);
                    // In an affine run other than plain 2D, each rise of a full edge restarts
                    // every pair edge at (1,1,0); otherwise the pair edges keep their values.
                    if (transformation == Transformation::Affine && dimensionality != Dimensionality::Dim2D &&
                        p > 0)
                        for (int f = m; f < n; ++f) {
                            at(f, 0) = 1;
                            at(f, 1) = 1;
                            at(f, 2) = 0;
                        }
                    found = true;
                }
        // With the full counter exhausted, a width-3 graph turns one more full edge into a pair
        // edge and restarts from all ones with pair edges at (1,1,0), reported at once. For
        // example, (1,2,3),(2,3,4) is followed by (1,1,1),(1,1,0). Only with w of 2 or no full
        // edge left is the walk over.
        if (!found) {
            if (w == 3 && m > 0) {
                --m;
                ++p;
                for (int e = 0; e < n; ++e) {
                    at(e, 0) = at(e, 1) = 1;
                    at(e, 2) = e < m ? 1 : 0;
                }
                return 1;
            }
            return 0;
        }
        // Gap test, reached only after a full-edge rise, with empty slots ignored: the distinct
        // nodes must number as many as the largest. Otherwise the loop counts on.
        std::set<int> used;
        int largest = 0;
        for (int i = 0; i < n * w; ++i)
            if (j[i] > 0) {
                used.insert(j[i]);
                largest = std::max(largest, j[i]);
            }
        if (static_cast<int>(used.size()) == largest) return 1;
    }
}

TEST(NextGraph, LeapsOnlyOverStatesThatAreNotGapFree) {
    struct Case {
        int edges, w;
        Transformation transformation;
        Dimensionality dimensionality;
    };
    // Each case is compared state by state to the end, so nextgraph's leaps must land exactly on
    // the next gap-free state of the plain walk.
    const Case cases[] = {{6, 2, Transformation::Affine, Dimensionality::Dim2D},
                          {5, 2, Transformation::Rotation, Dimensionality::Dim2D},
                          {4, 3, Transformation::Affine, Dimensionality::Dim3D},
                          {4, 3, Transformation::Affine, Dimensionality::Dim2D3D}};
    for (const Case& c : cases) {
        std::vector<std::int32_t> j(c.edges * c.w), jm(c.edges * c.w), col(c.edges * c.w);
        initialgraph(j, jm, col, c.edges, c.w, 0, c.transformation);
        std::vector<std::int32_t> reference = j;
        long count = 0;
        for (;;) {
            const int g = nextgraph(j, jm, c.edges, c.w, 64, c.transformation, c.dimensionality);
            const int r = plainNextGraph(reference, jm, c.edges, c.w, c.transformation, c.dimensionality);
            // Returns are compared before states, so an early end or a failure on either side is
            // reported with its step.
            ASSERT_EQ(g, r) << count;
            if (g == 0) break;
            ASSERT_EQ(text(j, c.edges, c.w), text(reference, c.edges, c.w)) << count;
            ++count;
        }
        // More than 100 compared steps per case keeps the check from passing on a walk that ends
        // early.
        EXPECT_GT(count, 100) << c.edges;
    }
}

TEST(NextGraph, GapTestBeyondSixtyFourNodes) {
    // Rotation, 40 edges: (1,2),(3,4),...,(73,74) and then the loops (75,75),(77,77),(79,79). The
    // walk to the end passes gap-free graphs of up to 80 nodes and graphs with gaps among 75 .. 80.
    const int n = 40, w = 2;
    std::vector<std::int32_t> j(n * w), jm(n * w), col(n * w);
    initialgraph(j, jm, col, n, w, 0, Transformation::Rotation);
    // Nodes are written straight into j, leaving jm as initialgraph made it. Edges 0 to 36 each
    // join two new nodes, and edges 37 to 39 are loops on 75, 77 and 79, so the start already
    // lacks 76 and 78.
    for (int e = 0; e < n; ++e) {
        j[e * w] = 2 * e + 1;
        j[e * w + 1] = e < 37 ? 2 * e + 2 : 2 * e + 1;
    }
    std::vector<std::int32_t> reference = j;
    int beyond = 0, steps = 0;
    for (;;) {
        const int g = nextgraph(j, jm, n, w, n * w, Transformation::Rotation, Dimensionality::Dim2D);
        const int r = plainNextGraph(reference, jm, n, w, Transformation::Rotation, Dimensionality::Dim2D);
        ASSERT_EQ(g, r) << steps;
        if (g == 0) break;
        ASSERT_EQ(text(j, n, w), text(reference, n, w)) << steps;
        ++steps;
        // beyond counts reported graphs whose largest node is at least 64, proving the comparison
        // reaches node numbers past 63.
        if (*std::max_element(j.begin(), j.end()) >= 64) ++beyond;
    }
    EXPECT_GT(beyond, 0);
}

TEST(NextGraph, NoEdgesIsExhaustedAtOnce) {
    std::vector<std::int32_t> none;
    // With no edges the walk ends on the first call, and nextresultrank has no edge to make free.
    EXPECT_EQ(nextgraph(none, none, 0, 2, 1, Transformation::Rotation, Dimensionality::Dim2D), 0);
    int R = 0;
    EXPECT_EQ(nextresultrank(none, 0, 2, 0, R), 0);
}

TEST(NextGraph, ScratchFailureLeavesTheGraphUnchanged) {
    std::vector<std::int32_t> j = {1, 1, 1, 2}, jm = {1, 2, 3, 4};
    // The allocation of the scratch named jf is made to fail. It is cleared right after the call
    // so no later call sees it, and the graph must still read (1,1),(1,2).
    scratch::injectFailure("jf");
    Fault fault;
    EXPECT_EQ(nextgraph(j, jm, 2, 2, 4, Transformation::Rotation, Dimensionality::Dim2D, &fault), -1);
    scratch::clearInjectedFailure();
    EXPECT_EQ(fault.caption, "Error in nextgraph");
    EXPECT_EQ(fault.text, "No memory for jf");
    EXPECT_EQ(text(j, 2, 2), "(1,1),(1,2)");
}

TEST(NextFreeEdges, CountsUpToTheLargestNode) {
    // Non-free part using nodes 1 to 3, one free edge on node 1.
    std::vector<std::int32_t> j = {1, 2, 2, 3, 1, 0};
    // Edge 2 is the one free edge (R = 1). Its node j[4] counts from 1 up to the largest node of
    // the other edges, 3 here, and the call after that returns 0.
    ASSERT_EQ(nextfreeedges(j, 3, 2, 1), 1);
    EXPECT_EQ(j[4], 2);
    ASSERT_EQ(nextfreeedges(j, 3, 2, 1), 1);
    EXPECT_EQ(j[4], 3);
    EXPECT_EQ(nextfreeedges(j, 3, 2, 1), 0);
    // The non-free part now uses nodes 1 to 4: the count goes on from the inherited placement.
    j[3] = 4;
    ASSERT_EQ(nextfreeedges(j, 3, 2, 1), 1);
    EXPECT_EQ(j[4], 4);
    EXPECT_EQ(nextfreeedges(j, 3, 2, 1), 0);
}

TEST(NextFreeEdges, LastFreeEdgeIsTheFastestDigit) {
    // Two free edges over a non-free part with nodes 1 and 2: each counts 1 to 2 and the last
    // changes fastest, giving four placements counting the start.
    std::vector<std::int32_t> j = {1, 2, 1, 0, 1, 0};
    std::vector<std::string> placements;
    do placements.push_back(std::to_string(j[2]) + std::to_string(j[4]));
    while (nextfreeedges(j, 3, 2, 2) == 1);
    EXPECT_EQ(placements, (std::vector<std::string>{"11", "12", "21", "22"}));
}

TEST(NextResultRank, AddsFreeEdgesUpToTheResultRank) {
    std::vector<std::int32_t> j = {1, 2, 2, 3, 3, 4};
    int R = 0;
    // Each call makes one more edge free, counted from the end. Non-free edges restart at (1,1)
    // and free edges at (1,0). Once R equals the result rank 2, the call returns 0 and R stays.
    ASSERT_EQ(nextresultrank(j, 3, 2, 2, R), 1);
    EXPECT_EQ(R, 1);
    EXPECT_EQ(text(j, 3, 2), "(1,1),(1,1),(1,0)");
    ASSERT_EQ(nextresultrank(j, 3, 2, 2, R), 1);
    EXPECT_EQ(R, 2);
    EXPECT_EQ(text(j, 3, 2), "(1,1),(1,0),(1,0)");
    EXPECT_EQ(nextresultrank(j, 3, 2, 2, R), 0);
    EXPECT_EQ(R, 2);
    // Never more free edges than edges.
    std::vector<std::int32_t> one = {1, 1};
    int r1 = 1;
    // R already equals the one edge, so a result rank of 3 adds nothing.
    EXPECT_EQ(nextresultrank(one, 1, 2, 3, r1), 0);
}

TEST(InitialGraph, FreeEdgesHangOnNodeOne) {
    std::vector<std::int32_t> j(9), jm(9), col(9);
    // The non-free edges start at (1,1,1) and the free edge at (1,0,0), with colour 1 in used
    // slots and 0 in empty ones. The bounds are 1,2,3 and 2,3,4 for the full edges and 3 for the
    // free edge's used slot.
    initialgraph(j, jm, col, 3, 3, 1, Transformation::Affine);
    EXPECT_EQ(j, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(jm, (std::vector<std::int32_t>{1, 2, 3, 2, 3, 4, 3, 0, 0}));
    EXPECT_EQ(col, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1, 1, 0, 0}));
    std::vector<std::int32_t> r(4), rm(4), rc(4);
    initialgraph(r, rm, rc, 2, 2, 0, Transformation::Rotation);
    // For rotation with two width-2 edges the bounds run 1 to 4 in slot order.
    EXPECT_EQ(rm, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kalvira
