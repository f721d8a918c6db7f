// testadmissibility: free ends, orders, field indices and the edge rules.
#include "generation/admissibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generation_test_util.h"

namespace kalvira {
namespace {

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

int run(const Case& k, int& order, Fault* fault = nullptr) {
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
    return testadmissibility(j, col, p, order, fault);
}

constexpr Transformation R = Transformation::Rotation, A = Transformation::Affine;
constexpr Dimensionality D2 = Dimensionality::Dim2D, D3 = Dimensionality::Dim3D,
                         D23 = Dimensionality::Dim2D3D, D32 = Dimensionality::Dim3D2D;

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
    }
}

TEST(TestAdmissibility, ScratchFailure) {
    Fault fault;
    int order = 0;
    scratch::injectFailure("hst");
    EXPECT_EQ(run(kCases[0], order, &fault), -1);
    scratch::clearInjectedFailure();
    EXPECT_EQ(fault.caption, "Error in testadmissibility");
    EXPECT_EQ(fault.text, "No memory for hst");
}

}  // namespace
}  // namespace kalvira
