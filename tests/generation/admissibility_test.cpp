// testadmissibility: free ends, orders, field indices and the edge rules.
#include "generation/admissibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"
#include "generation_test_util.h"

namespace kalvira {
namespace {

// One colouring of one graph with its parameters, and the verdict testadmissibility must give. c,
// d, rc and rd are the field's and the result's contravariant and covariant ranks; independent and
// homogeneity are cast to their enums. An edge may list fewer nodes than the slot width, and its
// unused slots then take digit 0, as in "1110". expected is 1 for admissible and 0 for rejected.
struct Case {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int independent;
    int c, d, rc, rd, lowerRanks;
    int minimumOrder, homogeneity;
    std::vector<std::vector<int>> edges;
    const char* colours;  // one digit per slot
    int expected;
    int order;  // expected largest order; -7: not set (rejected by the free-end test)
};

using Judge = int (*)(std::span<const std::int32_t>, std::span<const std::int32_t>,
                      const GenerationParameters&, int&, Fault*);

// Starts from the scalar parameters with one edge per listed edge, then applies the case's ranks
// and options. It lays the edges out edgeWidth(p) slots apiece and subtracts '0' from each digit
// to get colours. order is preset to -7, so a judge that rejects before setting it leaves the
// marker the table expects.
int run(const Case& k, int& order, Fault* fault = nullptr, Judge judge = testadmissibility) {
    GenerationParameters p = test::scalarParameters(k.transformation, k.dimensionality,
                                                    static_cast<int>(k.edges.size()), k.minimumOrder);
    p.independentTransformations = static_cast<Transformations>(k.independent);
    p.inputContravariantRank = k.c;
    p.inputCovariantRank = k.d;
    p.resultContravariantRank = k.rc;
    p.resultCovariantRank = k.rd;
    p.lowerRanksIncluded = k.lowerRanks;
    p.homogeneity = static_cast<Homogeneity>(k.homogeneity);
    const auto j = test::graph(k.edges, edgeWidth(p));
    std::vector<std::int32_t> col;
    for (const char* s = k.colours; *s; ++s) col.push_back(*s - '0');
    EXPECT_EQ(col.size(), j.size()) << k.name;
    order = -7;
    return judge(j, col, p, order, fault);
}

constexpr Transformation R = Transformation::Rotation, A = Transformation::Affine;
constexpr Dimensionality D2 = Dimensionality::Dim2D, D3 = Dimensionality::Dim3D,
                         D23 = Dimensionality::Dim2D3D, D32 = Dimensionality::Dim3D2D;

// Worked example, first case: (1,1) and (1,2) put node 1 in three slots and node 2 in one, so the
// largest order is 3. Minimum order 1 is met and homogeneity 2 allows mixed orders, giving 1; with
// homogeneity 0 the same graph is rejected, still with order 3. In "a node of order 0", (1,3)
// leaves node 2 at order 0, which rejects the graph although the largest order is 1.
const Case kCases[] = {
    // Orders and homogeneity.
    {"rotation (1,1),(1,2)", R, D2, 0, 0, 0, 0, 0, 0, 1, 2, {{1, 1}, {1, 2}}, "1111", 1, 3},
    {"only homogeneous rejects mixed orders", R, D2, 0, 0, 0, 0, 0, 0, 1, 0, {{1, 1}, {1, 2}}, "1111", 0, 3},
    {"one node of order 4", R, D2, 0, 0, 0, 0, 0, 0, 4, 2, {{1, 1}, {1, 1}}, "1111", 1, 4},
    {"order below the minimum", R, D2, 0, 0, 0, 0, 0, 0, 5, 2, {{1, 1}, {1, 1}}, "1111", 0, 4},
    {"a node of order 0 in a scalar graph", R, D2, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 3}}, "11", 0, 1},
    {"the same nodes joined", R, D2, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 2}}, "11", 1, 1},
    // Field indices.
    {"two contravariant ends at node 1", R, D2, 0, 1, 0, 0, 0, 0, 1, 2, {{1, 2}, {1, 2}}, "2121", 0, 2},
    {"one contravariant end per node", R, D2, 0, 1, 0, 0, 0, 0, 1, 2, {{1, 2}, {1, 2}}, "2112", 1, 1},
    // Free ends without lower ranks.
    {"free coordinate end for result rank 1", R, D2, 0, 0, 0, 1, 0, 0, 1, 2, {{1, 1}, {1}}, "1110", 1, 3},
    {"free covariant end for result rank 1", R, D2, 0, 0, 0, 1, 0, 0, 1, 2, {{1, 1}, {1}}, "1130", 0, -7},
    {"no free end for result rank 1", R, D2, 0, 0, 0, 1, 0, 0, 1, 2, {{1, 1}, {1, 1}}, "1111", 0, -7},
    // Free ends with lower ranks, result ranks 1 and 1 (affine 2D, ranks 1 and 1 of the field).
    {"two contravariant free ends", A, D2, 0, 1, 1, 1, 1, 1, 0, 2, {{1, 2}, {1}, {2}}, "112020", 0, -7},
    // Passes the free-end test (the order is set), fails on the field indices.
    {"one contravariant and one covariant free end",
     A,
     D2,
     0,
     1,
     1,
     1,
     1,
     1,
     0,
     2,
     {{1, 2}, {1}, {2}},
     "113020",
     0,
     1},
    {"contravariant and covariant free ends",
     A,
     D2,
     0,
     1,
     1,
     1,
     1,
     1,
     0,
     2,
     {{1, 1}, {1}, {1}},
     "322030",
     0,
     0},
    {"no free edge", A, D2, 0, 1, 1, 1, 1, 1, 0, 2, {{1, 2}, {1, 2}}, "2233", 1, 0},
    // No edges.
    {"no edges, minimum order 0", R, D2, 0, 0, 0, 0, 0, 0, 0, 2, {}, "", 1, 0},
    {"no edges, minimum order 1", R, D2, 0, 0, 0, 0, 0, 0, 1, 2, {}, "", 0, 0},
    // Affine alternating forms and pairings.
    {"affine 2D loop", A, D2, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 1}}, "11", 0, 2},
    {"affine 2D edge", A, D2, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 2}}, "11", 1, 1},
    {"affine 2D loop joining different colours", A, D2, 0, 0, 1, 0, 0, 0, 0, 2, {{1, 1}}, "13", 1, 1},
    {"affine 3D triple with a repeated end", A, D3, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 1, 2}}, "111", 0, 2},
    {"affine 3D triple of coordinates", A, D3, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 2, 3}}, "111", 1, 1},
    {"affine 3D triple mixing covariant and coordinate",
     A,
     D3,
     0,
     0,
     1,
     0,
     0,
     0,
     0,
     2,
     {{1, 2, 3}, {1, 2, 3}},
     "313131",
     0,
     1},
    {"affine 3D triple of coordinate and contravariant ends",
     A,
     D3,
     0,
     1,
     0,
     0,
     0,
     0,
     0,
     2,
     {{1, 2, 3}, {1, 2, 3}},
     "212121",
     1,
     1},
    {"affine 3D pair edge that is no pairing", A, D3, 0, 0, 0, 0, 0, 0, 0, 2, {{1, 2}}, "110", 0, 1},
    {"affine 3D pairing", A, D3, 0, 1, 1, 0, 0, 0, 0, 2, {{1, 1}}, "230", 1, 0},
    {"affine 3D gradient pairing", A, D3, 0, 0, 1, 0, 0, 0, 0, 2, {{1, 1}}, "130", 1, 1},
    // Independent transformations keep coordinates and field indices apart.
    {"independent 2D coordinate with contravariant",
     A,
     D2,
     1,
     1,
     0,
     0,
     0,
     0,
     0,
     2,
     {{1, 2}, {1, 2}},
     "2112",
     0,
     1},
    {"independent 2D field edges", A, D2, 1, 1, 1, 0, 0, 0, 0, 2, {{1, 2}, {1, 2}}, "2233", 1, 0},
    {"independent 3D triple of mixed colours",
     A,
     D3,
     1,
     1,
     0,
     0,
     0,
     0,
     0,
     2,
     {{1, 2, 3}, {1, 2, 3}},
     "212121",
     0,
     1},
    {"independent 3D pairing of coordinate and covariant",
     A,
     D3,
     1,
     0,
     1,
     0,
     0,
     0,
     0,
     2,
     {{1, 1}},
     "130",
     0,
     1},
    // Rotation rules.
    {"rotation covariant end", R, D2, 0, 0, 1, 0, 0, 0, 0, 2, {{1, 1}}, "31", 0, 1},
    {"rotation independent coordinate with contravariant",
     R,
     D2,
     1,
     1,
     0,
     0,
     0,
     0,
     0,
     2,
     {{1, 2}, {1, 2}},
     "2112",
     0,
     1},
    {"rotation independent field edge", R, D2, 1, 1, 0, 0, 0, 0, 0, 2, {{1, 2}, {1, 2}}, "2211", 1, 1},
    // Mixed dimensionalities.
    {"A:2D,B:3D triple with a coordinate end", A, D23, 1, 0, 0, 0, 0, 0, 0, 2, {{1, 2, 3}}, "111", 0, 1},
    {"A:2D,B:3D triple of field ends", A, D23, 1, 1, 0, 0, 0, 0, 0, 2, {{1, 2, 3}}, "222", 1, 0},
    {"A:2D,B:3D pair edge of field ends", A, D23, 1, 1, 0, 0, 0, 0, 0, 2, {{1, 2}}, "220", 0, 0},
    {"A:3D,B:2D triple of field ends", A, D32, 1, 1, 0, 0, 0, 0, 0, 2, {{1, 2, 3}}, "222", 0, 0},
    {"A:3D,B:2D pair edge of coordinates", A, D32, 1, 0, 0, 0, 0, 0, 0, 2, {{1, 2}}, "110", 0, 1},
    {"A:3D,B:2D pair edge of field ends", A, D32, 1, 1, 0, 0, 0, 0, 0, 2, {{1, 2}}, "220", 1, 0},
};

TEST(TestAdmissibility, Cases) {
    for (const Case& k : kCases) {
        int order = 0;
        EXPECT_EQ(run(k, order), k.expected) << k.name;
        EXPECT_EQ(order, k.order) << k.name;
        // The walk's variant: the same verdict, and the same order for an admissible colouring.
        int walkOrder = -7;
        EXPECT_EQ(run(k, walkOrder, nullptr, admissiblecolouring), k.expected) << k.name;
        if (k.expected == 1) {
            EXPECT_EQ(walkOrder, k.order) << k.name;
        }
    }
}

// Calls f(j, colours) for every colouring a run examines, in the run's order (the steps of the
// run's walk: colourings, then free edges, then graphs, then lower result ranks).
template <typename F>
void forEachColouring(const GenerationParameters& p, F&& f) {
    // With lower ranks in effect no edges are reserved as free; otherwise min(result rank, edge
    // count) are, for example 1 of 4 edges for rank 1. Each turn advances the colouring, then the
    // free edges with a fresh first colouring, then the graph of the other n - freeEdges edges.
    // nextresultrank is tried only once the graphs run out, and the walk returns when both are
    // exhausted. The inner loop passes over graphs with no first colouring.
    const int n = p.edgeCount, w = edgeWidth(p), r = resultRank(p);
    int freeEdges = lowerRanksInEffect(p) ? 0 : std::min(r, n);
    std::vector<std::int32_t> j(static_cast<std::size_t>(n * w)), jm(j.size()), col(j.size());
    initialgraph(j, jm, col, n, w, freeEdges, p.transformation);
    firstcoloredge(j, col, p);
    for (;;) {
        f(j, col);
        if (nextcoloredge(j, col, p) == 1) continue;
        if (nextfreeedges(j, n, w, freeEdges) == 1 && firstcoloredge(j, col, p) == 1) continue;
        for (;;) {
            const int g =
                nextgraph(j, jm, n - freeEdges, w, nodeBound(p), p.transformation, p.dimensionality);
            if (g == 0 && nextresultrank(j, n, w, r, freeEdges) == 0) return;
            if (firstcoloredge(j, col, p) == 1) break;
        }
    }
}

// Every colouring of each small run is judged by both functions. ASSERT_EQ inside the lambda
// returns only from the lambda, so the walk goes on after a mismatch. Requiring both counts above
// zero makes each row exercise acceptance and rejection.
TEST(AdmissibleColouring, AgreesWithTheFullTestOnEveryColouringOfWholeRuns) {
    struct Options {
        const char* name;
        Transformation transformation;
        Dimensionality dimensionality;
        int independent, c, d, rc, rd, lowerRanks, minimumOrder, homogeneity, edges;
    };
    const Options table[] = {
        {"affine 2D scalar", A, D2, 0, 0, 0, 0, 0, 0, 2, 2, 6},
        {"affine 2D scalar, order 1", A, D2, 0, 0, 0, 0, 0, 0, 1, 2, 5},
        {"affine 2D tensor, result ranks, lower ranks", A, D2, 0, 1, 1, 1, 1, 1, 0, 2, 3},
        {"affine 2D vector, independent", A, D2, 1, 1, 1, 0, 0, 0, 1, 2, 4},
        {"affine 3D scalar", A, D3, 0, 0, 0, 0, 0, 0, 2, 2, 4},
        {"affine 3D tensor, result rank", A, D3, 0, 1, 1, 0, 1, 1, 1, 2, 3},
        {"affine 3D independent", A, D3, 1, 0, 1, 0, 0, 0, 1, 2, 3},
        {"A:2D,B:3D", A, D23, 1, 1, 1, 0, 0, 0, 0, 2, 3},
        {"A:3D,B:2D, free end", A, D32, 1, 1, 1, 1, 0, 1, 0, 2, 3},
        {"rotation 2D scalar, only homogeneous", R, D2, 0, 0, 0, 0, 0, 0, 2, 0, 5},
        {"rotation 2D vector, result rank, no lower ranks", R, D2, 0, 1, 0, 1, 0, 0, 1, 2, 4},
        {"rotation 3D independent", R, D3, 1, 2, 0, 0, 0, 0, 0, 2, 3},
    };
    for (const Options& o : table) {
        GenerationParameters p =
            test::scalarParameters(o.transformation, o.dimensionality, o.edges, o.minimumOrder);
        p.independentTransformations = static_cast<Transformations>(o.independent);
        p.inputContravariantRank = o.c;
        p.inputCovariantRank = o.d;
        p.resultContravariantRank = o.rc;
        p.resultCovariantRank = o.rd;
        p.lowerRanksIncluded = o.lowerRanks;
        p.homogeneity = static_cast<Homogeneity>(o.homogeneity);
        long admissible = 0, rejected = 0;
        forEachColouring(p, [&](const std::vector<std::int32_t>& j, const std::vector<std::int32_t>& col) {
            int order = -1, walkOrder = -1;
            const int full = testadmissibility(j, col, p, order);
            const int walk = admissiblecolouring(j, col, p, walkOrder);
            ASSERT_EQ(walk, full) << o.name;
            if (full == 1) {
                EXPECT_EQ(walkOrder, order) << o.name;
                ++admissible;
            } else {
                ++rejected;
            }
        });
        EXPECT_GT(admissible, 0) << o.name;
        EXPECT_GT(rejected, 0) << o.name;
    }
}

TEST(AdmissibleColouring, GraphsBeyondSixtyFourNodes) {
    // Cycles of n nodes, (1,2),(2,3),...,(n,1): every node of order 2. With one edge (n,1) made
    // (n,n) node 1 has order 1. Small and large graphs alternate, so that counters left over from a
    // larger graph would show.
    const GenerationParameters small = test::scalarParameters(R, D2, 2, 2);
    // The sizes straddle 64 (64 and 65) and 128 (130), so counters sized for sixty-four nodes
    // would show.
    for (int nodes : {10, 64, 65, 130, 70, 12}) {
        GenerationParameters p = test::scalarParameters(R, D2, nodes, 2);
        std::vector<std::vector<int>> edges;
        // v % nodes + 1 wraps the last edge to node 1: with 10 nodes the last edge is (10,1).
        for (int v = 1; v <= nodes; ++v) edges.push_back({v, v % nodes + 1});
        std::vector<std::int32_t> j = test::graph(edges, 2), col(j.size(), ColourCoordinate);
        for (auto judge : {testadmissibility, admissiblecolouring}) {
            int order = 0;
            EXPECT_EQ(judge(j, col, p, order, nullptr), 1) << nodes;
            EXPECT_EQ(order, 2) << nodes;
        }
        // The last slot, the second end of (n,1), becomes n. Node n then has order 3, the largest,
        // and node 1 drops to order 1, below the minimum order 2 passed to scalarParameters, so
        // the graph is rejected.
        j[j.size() - 1] = nodes;
        int order = 0;
        EXPECT_EQ(testadmissibility(j, col, p, order), 0) << nodes;
        EXPECT_EQ(order, 3) << nodes;
        // Only the verdict of admissiblecolouring is checked here.
        EXPECT_EQ(admissiblecolouring(j, col, p, order), 0) << nodes;
        // A double edge between two nodes, after the large graph.
        const std::vector<std::int32_t> pair = test::graph({{1, 2}, {1, 2}}, 2), coordinates(4, 1);
        // small has the two edges of the pair graph; both of its nodes reach order 2.
        EXPECT_EQ(testadmissibility(pair, coordinates, small, order), 1);
        EXPECT_EQ(order, 2);
    }
}

TEST(TestAdmissibility, ScratchFailure) {
    Fault fault;
    int order = 0;
    // The scratch request named "hst" fails, so run returns -1 and fills the fault. Clearing the
    // failure right after the call lets later allocations succeed.
    scratch::injectFailure("hst");
    EXPECT_EQ(run(kCases[0], order, &fault), -1);
    scratch::clearInjectedFailure();
    EXPECT_EQ(fault.caption, "Error in testadmissibility");
    EXPECT_EQ(fault.text, "No memory for hst");
}

}  // namespace
}  // namespace kalvira
