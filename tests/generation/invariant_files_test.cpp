// The text layouts of the invariant, graph, statistics and moment-values files.
#include "formats/invariant_files.h"

#include <gtest/gtest.h>

#include "formats/moment_values.h"
#include "formats/statistics.h"
#include "generation/invariant.h"
#include "generation_test_util.h"
#include "support/test_support.h"

namespace kalvira {

using formats::formatCoefficient;
using formats::formatGraphRecord;
using formats::formatMomentValues;
using formats::formatStatisticsBlock;
using formats::writemomentvalues;
namespace {

// Each term holds two factors of two exponents each, so invar is read in runs of four: (2,0,2,0),
// (1,1,1,1) and (0,2,0,2) are m20·m20, m11·m11 and m02·m02 under the coefficients 1, 2 and 1.
Invariant rotationPairInvariant() {
    // m20^2 + 2 m11^2 + m02^2 of the graph (1,2),(1,2).
    Invariant inv;
    inv.edges = 2;
    inv.terms = 3;
    inv.factors = 2;
    inv.innerDim = 2;
    inv.outerDim = 2;
    inv.coef = {1, 2, 1};
    inv.invar = {2, 0, 2, 0, 1, 1, 1, 1, 0, 2, 0, 2};
    return inv;
}

TEST(InvariantRecord, ThreeNumberHeaderAndTermLines) {
    // A record opens with an empty line, then a header of edges, terms and factors, then one line
    // per term with its coefficient followed by that term's slice of invar, each number followed
    // by a space.
    EXPECT_EQ(formatInvariantRecord(rotationPairInvariant(), false),
              "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n");
}

TEST(InvariantRecord, NineNumberHeaderWithLowerRanks) {
    Invariant inv;
    inv.edges = 1;
    inv.terms = 2;
    inv.factors = 1;
    inv.innerDim = 2;
    inv.contraRank = 1;
    inv.resultContraRank = 1;
    inv.outerDim = 2;
    inv.coef = {-1, 1};
    inv.invar = {1, 0, 0, 0, 1, 1};
    // With the flag set, the header has nine numbers: the ranks left unset come out as 0 between
    // the set ones. Each term line then carries three invar entries after its coefficient.
    EXPECT_EQ(formatInvariantRecord(inv, true), "\n1 2 1 2 1 0 1 0 2 \n-1 1 0 0 \n1 0 1 1 \n");
}

TEST(InvariantRecord, NoEdgesAreWrittenAsOne) {
    Invariant inv;
    inv.edges = 0;
    inv.terms = 1;
    inv.factors = 1;
    inv.innerDim = 2;
    inv.outerDim = 2;
    inv.coef = {1};
    inv.invar = {0, 0};
    // A graph without edges still reports 1 in the header's edge position.
    EXPECT_EQ(formatInvariantRecord(inv, false), "\n1 1 1 \n1 0 0 \n");
}

TEST(InvariantRecord, CoefficientsKeepAllTheirDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{-1, "-1"},
                          {999999, "999999"},
                          {-999999, "-999999"},
                          {1000000, "1000000"},
                          {1234567, "1234567"},
                          {-98765432101, "-98765432101"},
                          {0, "0"},
                          {4503599627370497, "4503599627370497"}};
    // 4503599627370497 is 2^52 + 1, still exact in a double, so it checks that every digit
    // survives. A six-significant-digit format would print 1234567 as 1.23457e+06.
    for (const Case& c : cases) EXPECT_EQ(formatCoefficient(c.value), c.text) << c.value;

    Invariant inv = rotationPairInvariant();
    inv.coef = {1234567, -2, 1};
    EXPECT_EQ(formatInvariantRecord(inv, false), "\n2 3 2 \n1234567 2 0 2 0 \n-2 1 1 1 1 \n1 0 2 0 2 \n");
}

TEST(GraphRecord, LettersOfTheColours) {
    // Rotation, three edges (1,1), (1,2), (2,2), all coordinate ends.
    const auto j = test::graph({{1, 1}, {1, 2}, {2, 2}}, 2);
    const std::vector<std::int32_t> col(6, ColourCoordinate);
    // Each output line lists one end position across all edges, and each cell is a colour letter
    // followed by the end's number. Coordinate ends get a blank letter, so the first line reads
    // the first ends 1, 1, 2.
    EXPECT_EQ(formatGraphRecord(j, col, 3, 2), "\n 1  1  2 \n 1  2  2 \n");

    // A triple edge with a contravariant, a covariant and a coordinate end, then a free edge.
    const auto k = test::graph({{1, 2, 3}, {2}}, 3);
    const std::vector<std::int32_t> kc = {ColourContravariant, ColourCovariant, ColourCoordinate,
                                          ColourCovariant,     ColourEmpty,     ColourEmpty};
    // Colours are given edge by edge, three slots per edge. The first column reads V, T and blank
    // for contravariant, covariant and coordinate. The free edge's unused slots print as A0.
    EXPECT_EQ(formatGraphRecord(k, kc, 2, 3), "\nV1 T2 \nT2 A0 \n 3 A0 \n");
}

TEST(GraphRecord, EmptySlotIsWrittenEmptyWhateverItsColour) {
    // The edge-wise colouring may leave a colour in the empty slot of a free edge.
    const auto j = test::graph({{1, 2}, {1}}, 2);
    const std::vector<std::int32_t> col = {ColourContravariant, ColourContravariant, ColourCovariant,
                                           ColourCovariant};
    // The second edge's unused slot carries ColourCovariant in col, yet it prints as A0.
    EXPECT_EQ(formatGraphRecord(j, col, 2, 2), "\nV1 T1 \nV2 A0 \n");
}

// With no edges, a single column remains, holding A1 above A0.
TEST(GraphRecord, NoEdges) { EXPECT_EQ(formatGraphRecord({}, {}, 0, 2), "\nA1 \nA0 \n"); }

TEST(StatisticsBlock, Layout) {
    EXPECT_EQ(
        formatStatisticsBlock(2, 10, 0, 3, 7, "1 minute, 1.5 seconds"),
        "\nStatistics for 2 edges of graphs:\n10 graphs, 0 zeros, 3 identical, 7 written, elapsed time 1 "
        "minute, 1.5 seconds.");
}

TEST(MomentValues, GoldenFiles) {
    struct Case {
        Dimensionality dimensionality;
        int contra, co, m;
        const char* golden;
    };
    const Case cases[] = {{Dimensionality::Dim2D, 1, 0, 2, "generation/momval_2d_vector_m2.txt"},
                          {Dimensionality::Dim3D, 0, 0, 1, "generation/momval_3d_scalar_m1.txt"}};
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string name = dir / "m.txt";
        ASSERT_EQ(writemomentvalues(name, c.dimensionality, c.contra, c.co, c.m), 0);
        // Writing into the temporary directory must succeed with 0 before the bytes are compared
        // with the stored file.
        EXPECT_EQ(test::readFile(name), test::readFile(test::fixture(c.golden))) << c.golden;
    }
}

TEST(MomentValues, CovariantIndexLinesAndMixedDimensions) {
    // A:3D,B:2D: two values per index, m + 1 blocks; covariant indices are named j.
    const std::string text = formatMomentValues(Dimensionality::Dim3D2D, 1, 1, 0);
    // Index values count with i0 fastest, giving four combinations of two values each. Each
    // combination is followed by an empty line, the r line and another empty line, once for the
    // single order 0.
    EXPECT_EQ(text,
              "dimensions=2, contravariant=1, covariant=1, maxorder=0\n"
              "i0=0 j0=0 \n\nr \n\n"
              "i0=1 j0=0 \n\nr \n\n"
              "i0=0 j0=1 \n\nr \n\n"
              "i0=1 j0=1 \n\nr \n\n");
}

TEST(MomentValues, UnwritableFileGivesMinusOne) {
    test::TempDir dir;
    // Naming a file in a directory that does not exist makes the write fail, which is reported as
    // -1.
    EXPECT_EQ(writemomentvalues(dir / "missing/m.txt", Dimensionality::Dim2D, 0, 0, 1), -1);
}

}  // namespace
}  // namespace kalvira
