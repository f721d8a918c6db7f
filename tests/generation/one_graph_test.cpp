// onegraph: expansion, canonical form, fillers, components, the affine 3D pairing; the same records
// as the plain expansion over whole runs; stops inside one expansion.
#include "generation/one_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/stop_poll.h"
#include "formats/invariant_files.h"
#include "generation_test_util.h"
#include "one_graph_reference.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

GenerationParameters params(Transformation transformation, Dimensionality dimensionality, int edges,
                            int c = 0, int d = 0) {
    GenerationParameters p = test::scalarParameters(transformation, dimensionality, edges, 0);
    p.inputContravariantRank = c;
    p.inputCovariantRank = d;
    p.independentTransformations =
        mixedDimensionality(dimensionality) ? Transformations::Independent : Transformations::Total;
    return p;
}

std::vector<std::int32_t> colours(const char* digits) {
    std::vector<std::int32_t> col;
    for (const char* s = digits; *s; ++s) col.push_back(*s - '0');
    return col;
}

// The term lines of the record (without the header).
std::string terms(const Invariant& inv) {
    const std::string record = formatInvariantRecord(inv, false);
    return record.substr(record.find('\n', 1) + 1);
}

TEST(OneGraph, RotationPairOfEdges) {
    const auto p = params(Transformation::Rotation, Dimensionality::Dim2D, 2);
    auto inv = onegraph(test::graph({{1, 2}, {1, 2}}, 2), colours("1111"), p);
    ASSERT_TRUE(inv);
    EXPECT_EQ(formatInvariantRecord(*inv, true),
              "\n2 3 2 2 0 0 0 0 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n");
}

TEST(OneGraph, AffineSingleEdgeCancels) {
    auto inv = onegraph(test::graph({{1, 2}}, 2), colours("11"),
                        params(Transformation::Affine, Dimensionality::Dim2D, 1));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->terms, 0);
    ASSERT_EQ(inv->coef.size(), 1u);
    EXPECT_EQ(inv->coef[0], 0.0);
}

TEST(OneGraph, AffinePairIsDividedByItsCommonDivisor) {
    // The expansion gives 2 m20 m02 - 2 m11 m11.
    auto inv = onegraph(test::graph({{1, 2}, {1, 2}}, 2), colours("1111"),
                        params(Transformation::Affine, Dimensionality::Dim2D, 2));
    ASSERT_TRUE(inv);
    EXPECT_EQ(terms(*inv), "1 2 0 0 2 \n-1 1 1 1 1 \n");
}

TEST(OneGraph, ExpansionsAreCanonicalAndDisorderIsSeen) {
    // 2 m20 m02 - 2 m11 m11, divided by 2: canonical as made.
    auto inv = onegraph(test::graph({{1, 2}, {1, 2}}, 2), colours("1111"),
                        params(Transformation::Affine, Dimensionality::Dim2D, 2));
    ASSERT_TRUE(inv);
    ASSERT_EQ(inv->terms, 2);
    EXPECT_TRUE(isCanonical(*inv, 1));
    EXPECT_FALSE(isCanonical(*inv, 3));  // 3 components cannot split 2 terms

    Invariant swappedTerms = *inv;  // the terms out of order
    std::swap_ranges(swappedTerms.term(0), swappedTerms.term(0) + swappedTerms.termWidth(),
                     swappedTerms.term(1));
    std::swap(swappedTerms.coef[0], swappedTerms.coef[1]);
    EXPECT_FALSE(isCanonical(swappedTerms, 1));

    Invariant swappedFactors = *inv;  // m02 m20 instead of m20 m02
    std::int16_t* t0 = swappedFactors.term(0);
    std::swap_ranges(t0, t0 + swappedFactors.factorWidth(), t0 + swappedFactors.factorWidth());
    EXPECT_FALSE(isCanonical(swappedFactors, 1));

    Invariant doubled = *inv;  // a common divisor left in
    for (double& c : doubled.coef) c *= 2;
    EXPECT_FALSE(isCanonical(doubled, 1));

    Invariant half = *inv;  // a fraction is no whole number, whatever its integer part
    half.coef[0] = 1.5;
    EXPECT_FALSE(isCanonical(half, 1));
    EXPECT_TRUE(isCanonicalOrder(half, 1));  // the order part does not look at coefficients
    EXPECT_TRUE(isCanonicalOrder(doubled, 1));
    EXPECT_FALSE(isCanonicalOrder(swappedTerms, 1));
    EXPECT_FALSE(isCanonicalOrder(swappedFactors, 1));

    Invariant fillerFirst = *inv;  // a filler before a real term
    std::fill(fillerFirst.term(0), fillerFirst.term(0) + fillerFirst.termWidth(), 0);
    fillerFirst.coef[0] = 0.0;
    EXPECT_FALSE(isCanonical(fillerFirst, 1));
    EXPECT_FALSE(isCanonicalOrder(fillerFirst, 1));
}

TEST(OneGraph, RotationVectorFieldEdge) {
    // One edge (1,2) joining two contravariant ends: the index runs over 2 values.
    auto inv = onegraph(test::graph({{1, 2}}, 2), colours("22"),
                        params(Transformation::Rotation, Dimensionality::Dim2D, 1, 1, 0));
    ASSERT_TRUE(inv);
    EXPECT_EQ(terms(*inv), "1 0 0 0 0 0 0 \n1 0 0 1 0 0 1 \n");
}

TEST(OneGraph, SymmetricIndicesAreStoredLargerFirst) {
    // Contravariant rank 2, both edges (1,2) contravariant: the factor indices (0,1) become (1,0)
    // and merge with the (1,0) terms.
    auto p = params(Transformation::Rotation, Dimensionality::Dim2D, 2, 2, 0);
    const auto j = test::graph({{1, 2}, {1, 2}}, 2);
    auto plain = onegraph(j, colours("2222"), p);
    p.symmetricField = 1;
    p.symmetricIndex1 = 1;
    p.symmetricIndex2 = 2;
    auto symmetric = onegraph(j, colours("2222"), p);
    ASSERT_TRUE(plain && symmetric);
    EXPECT_EQ(terms(*plain),
              "1 0 0 0 0 0 0 0 0 \n1 0 0 0 1 0 0 0 1 \n1 0 0 1 0 0 0 1 0 \n1 0 0 1 1 0 0 1 1 \n");
    EXPECT_EQ(terms(*symmetric), "1 0 0 0 0 0 0 0 0 \n2 0 0 1 0 0 0 1 0 \n1 0 0 1 1 0 0 1 1 \n");
}

TEST(OneGraph, Affine3DPairingSumsOverThreeValues) {
    // A (1,1)-tensor field of order 0: the trace T^i_i has three terms.
    auto trace = onegraph(test::graph({{1, 1}}, 3), colours("230"),
                          params(Transformation::Affine, Dimensionality::Dim3D, 1, 1, 1));
    ASSERT_TRUE(trace);
    EXPECT_EQ(terms(*trace), "1 0 0 0 0 0 \n1 0 0 0 1 1 \n1 0 0 0 2 2 \n");
    // The divergence of a covariant vector field: m100_0 + m010_1 + m001_2.
    auto divergence = onegraph(test::graph({{1, 1}}, 3), colours("130"),
                               params(Transformation::Affine, Dimensionality::Dim3D, 1, 0, 1));
    ASSERT_TRUE(divergence);
    EXPECT_EQ(terms(*divergence), "1 1 0 0 0 \n1 0 1 0 1 \n1 0 0 1 2 \n");
    // The mixed dimensionalities pair in a two-dimensional space: two values.
    auto mixed = onegraph(test::graph({{1, 1}}, 3), colours("230"),
                          params(Transformation::Affine, Dimensionality::Dim3D2D, 1, 1, 1));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->terms, 2);
}

TEST(OneGraph, Affine3DTraceIsInvariant) {
    // T' = A T A^-1 for A = [[1,2,0],[0,1,3],[0,0,1]] (integer inverse); the trace of the
    // expansion must not change, while a sum over two values does.
    auto inv = onegraph(test::graph({{1, 1}}, 3), colours("230"),
                        params(Transformation::Affine, Dimensionality::Dim3D, 1, 1, 1));
    ASSERT_TRUE(inv);
    using M3 = std::array<std::array<long, 3>, 3>;
    const M3 a = {{{1, 2, 0}, {0, 1, 3}, {0, 0, 1}}};
    const M3 inverse = {{{1, -2, 6}, {0, 1, -3}, {0, 0, 1}}};
    const M3 t = {{{2, 5, -1}, {7, 3, 4}, {-6, 8, 9}}};
    auto mul = [](const M3& x, const M3& y) {
        M3 z{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) z[i][k] += x[i][l] * y[l][k];
        return z;
    };
    const M3 moved = mul(mul(a, t), inverse);
    auto value = [&](const M3& m) {
        long sum = 0;
        for (int term = 0; term < inv->terms; ++term)
            sum += static_cast<long>(inv->coef[term]) * m[inv->term(term)[3]][inv->term(term)[4]];
        return sum;
    };
    EXPECT_EQ(value(moved), value(t));
    EXPECT_NE(moved[0][0] + moved[1][1], t[0][0] + t[1][1]);
}

TEST(OneGraph, FillersStandAfterTheRealTermsOfTheirComponent) {
    // Affine 2D, contravariant rank 2, two free coordinate ends: component 0 keeps 2 terms, the
    // others 4; its places 2 and 3 are fillers (coefficient 0, all entries 0).
    auto p = params(Transformation::Affine, Dimensionality::Dim2D, 4, 2, 0);
    p.resultContravariantRank = 2;
    int components = 0;
    auto inv =
        onegraph(test::graph({{1, 2}, {1, 2}, {1}, {2}}, 2), colours("22221010"), p, nullptr, &components);
    ASSERT_TRUE(inv);
    EXPECT_EQ(components, 4);
    EXPECT_EQ(inv->terms, 16);
    EXPECT_EQ(inv->resultContraRank, 2);
    const std::string lines = terms(*inv);
    const std::string component0 =
        "1 1 0 0 0 1 0 1 1 \n-1 1 0 0 1 1 0 1 0 \n0 0 0 0 0 0 0 0 0 \n0 0 0 0 0 0 0 0 0 \n";
    EXPECT_EQ(lines.substr(0, component0.size()), component0);
    for (int g = 0; g < 4; ++g) {
        int real = 0;
        for (int t = 0; t < 4; ++t) {
            const double coef = inv->coef[g * 4 + t];
            if (coef != 0.0) {
                EXPECT_EQ(real, t) << "a real term after a filler in component " << g;
                ++real;
            } else {
                for (int k = 0; k < inv->termWidth(); ++k) EXPECT_EQ(inv->term(g * 4 + t)[k], 0);
            }
        }
        EXPECT_EQ(real, g == 0 || g == 3 ? 2 : 4) << g;
    }
}

TEST(OneGraph, MixedDimensionalityCountsComponentsByTheKindOfFreeEnd) {
    // Rotation A:3D,B:2D, vector field: the free coordinate end gives 3 components (innerDim),
    // each summing the contravariant index over 2 values.
    auto p = params(Transformation::Rotation, Dimensionality::Dim3D2D, 2, 1, 0);
    p.resultContravariantRank = 1;
    int components = 0;
    auto inv = onegraph(test::graph({{1, 2}, {1}}, 2), colours("2210"), p, nullptr, &components);
    ASSERT_TRUE(inv);
    EXPECT_EQ(components, 3);
    EXPECT_EQ(terms(*inv),
              "1 0 0 0 0 1 0 0 0 \n1 0 0 0 1 1 0 0 1 \n"
              "1 0 0 0 0 0 1 0 0 \n1 0 0 0 1 0 1 0 1 \n"
              "1 0 0 0 0 0 0 1 0 \n1 0 0 0 1 0 0 1 1 \n");
}

TEST(OneGraph, FreeIndexDigitsFollowTheKindOfEachFreeEnd) {
    // A:3D,B:2D, a contravariant free end before a coordinate free end on one node: the
    // contravariant digit runs over 2 values, the coordinate digit over 3, first free edge fastest.
    auto p = params(Transformation::Rotation, Dimensionality::Dim3D2D, 2, 1, 0);
    p.resultContravariantRank = 2;
    int components = 0;
    auto inv = onegraph(test::graph({{1}, {1}}, 2), colours("2010"), p, nullptr, &components);
    ASSERT_TRUE(inv);
    ASSERT_EQ(components, 6);
    ASSERT_EQ(inv->terms, 6);
    for (int g = 0; g < 6; ++g) {
        const std::int16_t* f = inv->term(g);
        EXPECT_EQ(f[g / 2], 1) << g;
        EXPECT_EQ(f[0] + f[1] + f[2], 1) << g;
        EXPECT_EQ(f[3], g % 2) << g;
    }
}

TEST(OneGraph, EdgeOrderOfTheInputDoesNotMatter) {
    auto p = params(Transformation::Rotation, Dimensionality::Dim2D, 2);
    p.resultContravariantRank = 1;
    auto a = onegraph(test::graph({{1, 1}, {1}}, 2), colours("1110"), p);
    auto b = onegraph(test::graph({{1}, {1, 1}}, 2), colours("1011"), p);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(formatInvariantRecord(*a, true), formatInvariantRecord(*b, true));
    EXPECT_EQ(terms(*a), "1 3 0 \n1 1 2 \n1 2 1 \n1 0 3 \n");
}

TEST(OneGraph, NoEdgesGiveTheMomentOfOrderZero) {
    auto inv = onegraph({}, {}, params(Transformation::Rotation, Dimensionality::Dim2D, 0));
    ASSERT_TRUE(inv);
    EXPECT_EQ(formatInvariantRecord(*inv, false), "\n1 1 1 \n1 0 0 \n");
}

TEST(OneGraph, AllocationFailuresGiveNothingAndTheirMessage) {
    const auto p = params(Transformation::Rotation, Dimensionality::Dim2D, 2);
    for (const char* name : {"j", "jc", "ca", "fp", "fp->invar", "fp->coef", "si", "hi", "hn", "jr", "jo"}) {
        Fault fault;
        scratch::injectFailure(name);
        auto inv = onegraph(test::graph({{1, 2}, {1, 2}}, 2), colours("1111"), p, &fault);
        scratch::clearInjectedFailure();
        EXPECT_FALSE(inv) << name;
        EXPECT_EQ(fault.caption, "Error in onegraph");
        EXPECT_EQ(fault.text, std::string("No memory for ") + name);
    }
}

TEST(OneGraph, HugeExpansionIsRefusedInsteadOfOverflowing) {
    // 13 triple edges would need 6^13 terms per component.
    auto p = params(Transformation::Affine, Dimensionality::Dim3D, 13);
    std::vector<std::vector<int>> edges(13, std::vector<int>{1, 2, 3});
    Fault fault;
    auto inv = onegraph(test::graph(edges, 3), std::vector<std::int32_t>(39, ColourCoordinate), p, &fault);
    EXPECT_FALSE(inv);
    EXPECT_EQ(fault.text, "No memory for fp->invar");
}

struct Family {
    const char* what;
    GenerationParameters p;
};

Family family(const char* what, Transformation transformation, Dimensionality dimensionality, int edges,
              int c, int d, int resultC = 0, int resultD = 0, int symmetric = 0) {
    GenerationParameters p = params(transformation, dimensionality, edges, c, d);
    p.minimumMomentOrder = 0;
    p.resultContravariantRank = resultC;
    p.resultCovariantRank = resultD;
    p.lowerRanksIncluded = 1;
    if (symmetric) {
        p.symmetricField = 1;
        p.symmetricIndex1 = 1;
        p.symmetricIndex2 = 2;
    }
    return {what, p};
}

TEST(OneGraph, WholeRunsExpandAsThePlainExpansionDoes) {
    using enum Transformation;
    using enum Dimensionality;
    const Family families[] = {
        family("rotation 2D scalar", Rotation, Dim2D, 4, 0, 0),
        family("affine 2D scalar", Affine, Dim2D, 4, 0, 0),
        family("affine 3D scalar", Affine, Dim3D, 4, 0, 0),
        family("rotation 3D vector", Rotation, Dim3D, 3, 1, 0),
        family("rotation 2D symmetric rank 2", Rotation, Dim2D, 3, 2, 0, 0, 0, 1),
        family("affine 3D symmetric rank 2", Affine, Dim3D, 2, 2, 0, 0, 0, 1),
        family("affine 2D mixed-variant, vector result", Affine, Dim2D, 3, 1, 1, 1, 0),
        family("affine 3D pairings", Affine, Dim3D, 3, 1, 1),
        family("rotation 2D rank-2 result", Rotation, Dim2D, 3, 0, 0, 2, 0),
        family("affine 2D covector result", Affine, Dim2D, 3, 1, 0, 0, 1),
        family("rotation 2D3D vector", Rotation, Dim2D3D, 3, 1, 0, 1, 0),
        family("affine 3D2D mixed-variant", Affine, Dim3D2D, 2, 1, 1, 1, 0),
    };
    // What the table is for: components of free indices, like terms that add up and that cancel.
    bool sawComponents = false, sawSums = false, sawZero = false;
    for (const Family& f : families) {
        const std::vector<test::Coloured> graphs = test::admissibleColourings(f.p);
        ASSERT_FALSE(graphs.empty()) << f.what;
        for (const test::Coloured& g : graphs) {
            int components = 0, referenceComponents = 0;
            const auto inv = onegraph(g.j, g.colours, f.p, nullptr, &components);
            const auto ref = test::referenceOnegraph(g.j, g.colours, f.p, nullptr, &referenceComponents);
            ASSERT_TRUE(inv && ref) << f.what;
            EXPECT_EQ(components, referenceComponents) << f.what;
            EXPECT_EQ(formatInvariantRecord(*inv, true), formatInvariantRecord(*ref, true)) << f.what;
            EXPECT_EQ(inv->invar, ref->invar) << f.what;
            EXPECT_EQ(inv->coef, ref->coef) << f.what;
            sawComponents = sawComponents || components > 1;
            sawSums = sawSums || std::any_of(inv->coef.begin(), inv->coef.end(),
                                             [](double v) { return std::abs(v) > 1; });
            sawZero = sawZero || inv->terms == 0;
        }
    }
    EXPECT_TRUE(sawComponents);
    EXPECT_TRUE(sawSums);
    EXPECT_TRUE(sawZero);
}

// The larger graphs of the affine scalar tables, where the expansion sums the combinations with one
// alternating edge held and relabels their terms: a sample of them against the plain expansion,
// and a graph whose terms cancel in part (coefficients other than 1) among them.
TEST(OneGraph, RelabelledSumsAreThePlainSumsOnLargerGraphs) {
    using enum Transformation;
    using enum Dimensionality;
    GenerationParameters affine3D = params(Affine, Dim3D, 5, 0, 0), affine2D = params(Affine, Dim2D, 7, 0, 0);
    affine3D.minimumMomentOrder = affine2D.minimumMomentOrder = 2;
    bool sawSums = false;
    for (const GenerationParameters& p : {affine3D, affine2D}) {
        const std::vector<test::Coloured> graphs = test::admissibleColourings(p);
        ASSERT_GT(graphs.size(), 20u);
        for (std::size_t k = 0; k < graphs.size(); k += 11) {
            const test::Coloured& g = graphs[k];
            const auto inv = onegraph(g.j, g.colours, p);
            const auto ref = test::referenceOnegraph(g.j, g.colours, p);
            ASSERT_TRUE(inv && ref);
            EXPECT_EQ(inv->invar, ref->invar);
            EXPECT_EQ(inv->coef, ref->coef);
            EXPECT_EQ(formatInvariantRecord(*inv, true), formatInvariantRecord(*ref, true));
            sawSums = sawSums || std::any_of(inv->coef.begin(), inv->coef.end(),
                                             [](double v) { return std::abs(v) > 1; });
        }
    }
    EXPECT_TRUE(sawSums);
}

// A clock that moves on by 100 ms at every look, so that every stop check of the run polls.
class FastClockReporter : public test::RecordingReporter {
  public:
    using RecordingReporter::RecordingReporter;
    std::int32_t elapsedMilliseconds() override { return clockMs += 100; }
};

TEST(OneGraph, AStopIsSeenWhereverItFallsInALongExpansion) {
    // Five alternating forms over three nodes and a free coordinate end: three components of 6^5
    // terms each.
    const GenerationParameters p = params(Transformation::Affine, Dimensionality::Dim3D, 6);
    const auto j = test::graph({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1}}, 3);
    const auto col = colours("111111111111111100");
    FastClockReporter counting;
    const auto reference = test::referenceOnegraph(j, col, p);
    int polls = 0;
    {
        RunStop stop(counting, "Stop operation ?");
        const auto inv = onegraph(j, col, p);
        polls = counting.polls;
        ASSERT_TRUE(inv && reference);
        EXPECT_EQ(formatInvariantRecord(*inv, true), formatInvariantRecord(*reference, true));
    }
    ASSERT_GT(polls, 8);
    // The count of units before the first look may differ by one look between runs.
    for (int at : {1, polls / 4, polls / 2, 3 * polls / 4, polls - 1}) {
        FastClockReporter stopping(at);
        RunStop stop(stopping, "Stop operation ?");
        EXPECT_THROW(onegraph(j, col, p), RunStopped) << at;
        EXPECT_EQ(stopping.polls, at);
    }
}

}  // namespace
}  // namespace kalvira
