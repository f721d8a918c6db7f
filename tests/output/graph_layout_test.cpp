// Node placement, strokes of edges, loops and arcs, triple edges and permutations.
#include "output/graph_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Rows of a graph from its edges (first end, second end) with one colour per end.
EdgeRows rowsOf(std::initializer_list<std::array<int, 4>> edges) {
    EdgeRows rows;
    rows.resize(static_cast<int>(edges.size()));
    int e = 0;
    for (const auto& [a, b, ca, cb] : edges) {
        rows.node[0][e] = a;
        rows.node[1][e] = b;
        rows.colour[0][e] = ca;
        rows.colour[1][e] = cb;
        ++e;
    }
    return rows;
}

DrawingOptions defaults() { return drawingOptions(AdditionalOptions{}); }

struct Layout {
    RecordingReporter reporter;
    PointList points;
    std::vector<Segment> segments;
    int result = 0;
    Layout(const EdgeRows& rows, int inner = 0, const std::vector<int>* permutation = nullptr, int graph = 1,
           DrawingOptions o = defaults()) {
        result = layoutgraph(reporter, graph, rows, inner, permutation, o, points, segments);
    }
};

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

TEST(PlaceNodes, OuterEllipse) {
    struct Case {
        const char* name;
        int nodes;
        std::vector<std::array<int, 4>> expected;  // x, y, label x, label y per index
    };
    const Case cases[] = {
        {"one node at the centre", 1, {{128, 128, 138, 138}}},
        // theta = pi and 2 pi: left and right of the centre at H/3.
        {"two nodes", 2, {{43, 128, 18, 133}, {213, 128, 228, 133}}},
        // A triangle with one corner straight up (small y), the first node down to the left.
        {"three nodes", 3, {{54, 171, 32, 186}, {128, 43, 123, 28}, {202, 171, 214, 186}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointList points = placenodes(c.nodes, 1, 0, nullptr, defaults());
        ASSERT_EQ(points.size(), c.expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.expected[i][0]) << i;
            EXPECT_EQ(points[i].y, c.expected[i][1]) << i;
            EXPECT_EQ(points[i].labelX, c.expected[i][2]) << i;
            EXPECT_EQ(points[i].labelY, c.expected[i][3]) << i;
            EXPECT_EQ(points[i].label, static_cast<int>(i) + 1);
        }
    }
}

TEST(PlaceNodes, InnerEllipseAndSizes) {
    DrawingOptions o = defaults();
    o.horizontalSize = 300;
    o.verticalSize = 180;
    // Two auxiliary centres (numbers -1 and 0) on the inner ellipse (H/9, V/9), turned by 2pi/5/2;
    // two drawn nodes on the outer one.
    const PointList points = placenodes(4, -1, 2, nullptr, o);
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 2; ++k) {
        const double theta = (2 * k + 1) * pi / 2 + pi / 2 + (2 * pi / 5) / 2;
        EXPECT_EQ(points[k].x, static_cast<int>(std::floor(std::cos(theta) * 300 / 9.0 + 150 + 0.5)));
        EXPECT_EQ(points[k].y, static_cast<int>(std::floor(std::sin(theta) * 180 / 9.0 + 90 + 0.5)));
        EXPECT_LE(points[k].label, 0);
    }
    EXPECT_EQ(points[2].x, 50);  // 150 - 300/3
    EXPECT_EQ(points[3].x, 250);
    EXPECT_EQ(points[2].y, 90);
    // Drawn nodes on the inner ellipse use H/6.
    const PointList drawn = placenodes(2, 1, 2, nullptr, o);
    EXPECT_EQ(drawn[0].x, static_cast<int>(std::floor(std::cos(pi) * 50 + 150 + 0.5)));
    EXPECT_EQ(drawn[1].x, static_cast<int>(std::floor(std::cos(2 * pi) * 50 + 150 + 0.5)));
}

TEST(PlaceNodes, PermutationOrdersThePlacement) {
    const std::vector<int> p{2, 1};
    const PointList points = placenodes(2, 1, 0, &p, defaults());
    EXPECT_EQ(points[1].x, 43);  // node 2 is placed first: on the left
    EXPECT_EQ(points[0].x, 213);
    EXPECT_EQ(points[0].label, 1);
    EXPECT_EQ(points[1].label, 2);
}

TEST(PairSegments, OneStraightEdge) {
    Layout l(rowsOf({{1, 2, 1, 1}}));
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.segments.size(), 1u);
    const Segment& s = l.segments[0];
    EXPECT_EQ(s.radius, 0.0);
    EXPECT_EQ(s.startX, 43);
    EXPECT_EQ(s.startY, 128);
    EXPECT_EQ(s.endX, 213);
    EXPECT_EQ(s.endY, 128);
    EXPECT_EQ(s.colour, 1);
}

TEST(PairSegments, TwoColouredStraightEdgeMeetsAtTheMidpoint) {
    // Ends listed the other way round: the colour at the smaller node comes first.
    Layout l(rowsOf({{2, 1, 2, 1}}));
    ASSERT_EQ(l.segments.size(), 2u);
    EXPECT_EQ(l.segments[0].colour, 1);
    EXPECT_EQ(l.segments[0].startX, 43);
    EXPECT_EQ(l.segments[0].endX, 128);
    EXPECT_EQ(l.segments[0].endY, 128);
    EXPECT_EQ(l.segments[1].colour, 2);
    EXPECT_EQ(l.segments[1].startX, 128);
    EXPECT_EQ(l.segments[1].endX, 213);
}

// Checks that an arc passes through both nodes and that its middle lies `bulge` from the chord's
// midpoint; returns the side (+1 below the chord, -1 above) of the arc's middle.
int checkArc(const Segment& s, double xa, double ya, double xb, double yb, double bulge) {
    const double r = std::fabs(s.radius);
    EXPECT_NEAR(distance(s.endX, s.endY, xa, ya), r, 1e-9);
    EXPECT_NEAR(distance(s.endX, s.endY, xb, yb), r, 1e-9);
    const double mx = (xa + xb) / 2, my = (ya + yb) / 2;
    EXPECT_NEAR(r - distance(s.endX, s.endY, mx, my), bulge, 1e-9);
    // The arc's middle: on the circle, at the mean of its angles (degrees, layout coordinates).
    const double mid = (s.first + s.second) / 2 * std::acos(-1.0) / 180;
    const double px = s.endX + r * std::cos(mid), py = s.endY + r * std::sin(mid);
    EXPECT_NEAR(distance(px, py, mx, my), bulge, 1e-9);
    return py > my ? 1 : -1;
}

TEST(PairSegments, ParallelEdgesFanOut) {
    {
        SCOPED_TRACE("two edges bulge d/2 to either side");
        Layout l(rowsOf({{1, 2, 1, 1}, {1, 2, 1, 1}}));
        ASSERT_EQ(l.segments.size(), 2u);
        EXPECT_LT(l.segments[0].radius, 0);  // B = -d/2
        EXPECT_GT(l.segments[1].radius, 0);  // B = +d/2
        const int a = checkArc(l.segments[0], 43, 128, 213, 128, 4);
        const int b = checkArc(l.segments[1], 43, 128, 213, 128, 4);
        EXPECT_EQ(a, -b);
        // The positive offset lies on the side of the normal (-dy, dx) = (0, 170): larger y.
        EXPECT_EQ(b, 1);
    }
    {
        SCOPED_TRACE("three edges: a straight one between two arcs bulging d");
        Layout l(rowsOf({{1, 2, 1, 1}, {1, 2, 1, 1}, {1, 2, 1, 1}}));
        ASSERT_EQ(l.segments.size(), 3u);
        EXPECT_EQ(l.segments[1].radius, 0.0);
        EXPECT_EQ(checkArc(l.segments[0], 43, 128, 213, 128, 8),
                  -checkArc(l.segments[2], 43, 128, 213, 128, 8));
    }
}

TEST(PairSegments, TwoColouredArcHalves) {
    Layout l(rowsOf({{1, 2, 1, 1}, {1, 2, 1, 3}}));
    ASSERT_EQ(l.segments.size(), 3u);
    const Segment& whole = l.segments[0];
    const Segment& h1 = l.segments[1];
    const Segment& h2 = l.segments[2];
    EXPECT_EQ(whole.colour, 1);
    EXPECT_EQ(h1.colour, 1);
    EXPECT_EQ(h2.colour, 3);
    EXPECT_EQ(h1.startX, 43);
    EXPECT_EQ(h2.startX, 213);
    EXPECT_EQ(h1.second, h2.second);  // both halves end at the middle angle
    EXPECT_DOUBLE_EQ(h1.second, (h1.first + h2.first) / 2);
    EXPECT_EQ(h2.radius, -h1.radius);
    EXPECT_EQ(h1.endX, h2.endX);
}

TEST(PairSegments, LoopsHangAwayFromTheCentre) {
    {
        SCOPED_TRACE("one node with two loops: at the centre, loops below with radii d and 2d");
        Layout l(rowsOf({{1, 1, 1, 1}, {1, 1, 1, 1}}));
        ASSERT_EQ(l.points.size(), 1u);
        EXPECT_EQ(l.points[0].x, 128);
        EXPECT_EQ(l.points[0].labelX, 138);
        ASSERT_EQ(l.segments.size(), 2u);
        for (int n = 0; n < 2; ++n) {
            const Segment& s = l.segments[n];
            EXPECT_DOUBLE_EQ(s.radius, 8.0 * (n + 1));
            EXPECT_DOUBLE_EQ(s.endX, 128);
            EXPECT_DOUBLE_EQ(s.endY, 128 + 8.0 * (n + 1));
            EXPECT_DOUBLE_EQ(s.first, 270);  // a full circle from the node round to the node
            EXPECT_DOUBLE_EQ(s.second, -90);
        }
    }
    {
        SCOPED_TRACE("a loop at an outer node points away from the centre");
        Layout l(rowsOf({{1, 2, 1, 1}, {2, 2, 2, 2}}));
        ASSERT_EQ(l.segments.size(), 2u);
        const Segment& s = l.segments[1];
        EXPECT_DOUBLE_EQ(s.endX, 213 + 8);
        EXPECT_DOUBLE_EQ(s.endY, 128);
        EXPECT_DOUBLE_EQ(s.first - s.second, 360);
        EXPECT_EQ(s.colour, 2);
    }
}

TEST(SplitTriples, StarsFromCentres) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> nodes;  // per edge, slots 0..2
        std::vector<std::array<int, 2>> expected;
        int added, centres;
    };
    const Case cases[] = {
        {"one triple edge, no free edge: centre 0", {{1, 2, 3}}, {{0, 1}, {0, 2}, {0, 3}}, 2, 1},
        {"a free edge keeps node 0: centres from -1",
         {{1, 2, 3}, {4, 0, 0}},
         {{-1, 1}, {-1, 2}, {-1, 3}, {4, 0}},
         2,
         1},
        {"two triple edges and an ordinary one",
         {{1, 2, 3}, {0, 3, 4}, {4, 5, 6}},
         {{0, 1}, {0, 2}, {0, 3}, {3, 4}, {-1, 4}, {-1, 5}, {-1, 6}},
         4,
         2},
        {"no triple edge: unchanged", {{1, 2, 0}, {2, 3, 0}}, {{1, 2}, {2, 3}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeRows rows;
        rows.resize(static_cast<int>(c.nodes.size()), 3);
        for (std::size_t e = 0; e < c.nodes.size(); ++e)
            for (int s = 0; s < 3; ++s) {
                rows.node[s][e] = c.nodes[e][s];
                rows.colour[s][e] = c.nodes[e][s] > 0 ? s + 1 : 0;
            }
        int added = -1, centres = -1;
        ASSERT_EQ(splittriples(rows, added, centres), 0);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(centres, c.centres);
        ASSERT_EQ(rows.edges, static_cast<int>(c.expected.size()));
        for (std::size_t e = 0; e < c.expected.size(); ++e) {
            EXPECT_EQ(rows.node[0][e], c.expected[e][0]) << e;
            EXPECT_EQ(rows.node[1][e], c.expected[e][1]) << e;
        }
    }
}

TEST(SplitTriples, SpokesTakeTheColourOfTheirSlot) {
    EdgeRows rows;
    rows.resize(1, 3);
    rows.node[0][0] = 1, rows.node[1][0] = 2, rows.node[2][0] = 3;
    rows.colour[0][0] = 1, rows.colour[1][0] = 2, rows.colour[2][0] = 3;
    int added = 0, centres = 0;
    ASSERT_EQ(splittriples(rows, added, centres), 0);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(rows.colour[0][e], e + 1);
        EXPECT_EQ(rows.colour[1][e], e + 1);
    }
    // Drawn: the centre node 0 is placed (at the picture's centre, as the only inner node) but has
    // no label; three straight spokes lead to the three outer nodes.
    Layout l(rows, centres);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.points.size(), 4u);
    EXPECT_EQ(l.points[0].label, 0);
    EXPECT_EQ(l.points[0].x, 128);
    EXPECT_EQ(l.points[0].y, 128);
    ASSERT_EQ(l.segments.size(), 3u);
    for (const Segment& s : l.segments) {
        EXPECT_EQ(s.radius, 0.0);
        EXPECT_EQ(s.startX, 128);
        EXPECT_NEAR(distance(s.startX, s.startY, s.endX, s.endY), 256 / 3.0, 1.0);
    }
}

TEST(Permutation, Messages) {
    const EdgeRows path = rowsOf({{1, 2, 1, 1}, {2, 3, 1, 1}, {3, 4, 1, 1}, {4, 5, 1, 1}});
    struct Case {
        const char* name;
        std::vector<int> permutation;
        int graph;
        const char* text;
    };
    const Case cases[] = {
        {"node 5 twice, node 4 left out",
         {1, 2, 3, 5, 5},
         1,
         "In permutation of the graph number 1 is 1 missing node!"},
        {"two nodes left out",
         {1, 2, 3, 3, 9},
         2,
         "In permutation of the graph number 2 is 2 missing nodes!"},
        {"shorter than the nodes", {1, 2, 3}, 3, "The permutation of the graph 3 has too few nodes!"},
        {"empty", {}, 4, "The permutation of the graph 4 has too few nodes!"},
        // Values after the first T are not used for placement and cannot stand in for them.
        {"the missing node named only after the first T values",
         {1, 2, 3, 5, 5, 4},
         5,
         "In permutation of the graph number 5 is 1 missing node!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l(path, 0, &c.permutation, c.graph);
        EXPECT_EQ(l.result, -1);
        ASSERT_EQ(l.reporter.messages.size(), 1u);
        EXPECT_EQ(l.reporter.messages[0].caption, "Error in OneGraph");
        EXPECT_EQ(l.reporter.messages[0].text, c.text);
        EXPECT_EQ(l.reporter.messages[0].icon, MessageIcon::Error);
    }
    const std::vector<int> longer{5, 4, 3, 2, 1, 7};
    Layout ok(path, 0, &longer);
    EXPECT_EQ(ok.result, 0);
    EXPECT_TRUE(ok.reporter.messages.empty());
}

TEST(Permutation, GraphWithNodeZero) {
    // Value v stands for the v-th node index: with a free end (node 0) value 1 is node 0.
    const EdgeRows rows = rowsOf({{1, 0, 1, 0}});
    const std::vector<int> p{2, 1};
    Layout l(rows, 0, &p);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.points[1].label, 1);
    EXPECT_EQ(l.points[1].x, 43);  // node 1 placed first
    EXPECT_EQ(l.points[0].label, 0);
    ASSERT_EQ(l.segments.size(), 2u);  // a coloured half and a white half
    EXPECT_EQ(l.segments[0].colour, 0);
    EXPECT_EQ(l.segments[1].colour, 1);
}

TEST(MissingNodes, CountsUnnamedIndices) {
    EXPECT_EQ(missingnodes({1, 2, 3}, 3), 0);
    EXPECT_EQ(missingnodes({3, 3, 3}, 3), 2);
    EXPECT_EQ(missingnodes({0, -1, 4}, 3), 3);
}

TEST(MakePairTable, CountsAndColoursPerPair) {
    PairTable t;
    ASSERT_EQ(makepairtable(rowsOf({{3, 2, 2, 1}, {2, 3, 1, 3}, {2, 2, 1, 1}}), t), 0);
    EXPECT_EQ(t.nmin, 2);
    EXPECT_EQ(t.nmax, 3);
    EXPECT_EQ(t.nodeCount(), 2);
    EXPECT_EQ(t.multiplicity, 2);
    const auto& pair = t.records.at({0, 1});
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], std::make_pair(1, 2));  // colour at node 2 first
    EXPECT_EQ(pair[1], std::make_pair(1, 3));
    EXPECT_EQ(t.records.at({0, 0}).size(), 1u);
    EdgeRows none;
    EXPECT_EQ(makepairtable(none, t), -1);
}

}  // namespace
}  // namespace kalvira::test
