// The program's random generator, the value table, the moment-values file and the rank tests.
#include "dependence/rank_tests.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dependence/derivatives.h"
#include "dependence/program_random.h"
#include "formats/moment_values.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira {

using formats::writemomentvalues;
namespace {

using test::cat;
using test::makeInvariant;

// An independent copy of the generator's rule for the expectations below.
struct Lcg {
    std::uint32_t state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 32767u);
    }
};

TEST(ProgramRandom, SequenceStartsAt41AndContinuesAcrossCalls) {
    resetProgramRandom();
    EXPECT_EQ(programRandValue(), 41.0 / 32768.0);
    const int expected[] = {18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(programRandNext(), e);
    double values[4];
    programRandFill(values, 4);
    Lcg lcg;
    for (int i = 0; i < 10; ++i) lcg.next();
    for (double v : values) EXPECT_EQ(v, lcg.next() / 32768.0);
    EXPECT_EQ(programRandState(), lcg.state);
    resetProgramRandom();
    EXPECT_EQ(programRandNext(), 41);
}

TEST(ValueTable, SlotsNumberExponentsThenIndexValues) {
    ValueTable t;
    ASSERT_TRUE(t.shape(2, 2, 3, 1, kMaxValueSlots));
    EXPECT_EQ(t.S, 27u);  // (2+1)^2 * 3
    struct Case {
        std::int32_t m[3];
        std::size_t slot;
    } cases[] = {{{0, 0, 0}, 0}, {{0, 0, 2}, 2}, {{0, 1, 0}, 3}, {{1, 0, 1}, 10}, {{2, 2, 2}, 26}};
    for (const Case& c : cases) {
        EXPECT_TRUE(t.hasSlot(c.m));
        EXPECT_EQ(t.slot(c.m), c.slot);
    }
    const std::int32_t outside[][3] = {{3, 0, 0}, {0, -1, 0}, {0, 0, 3}};
    for (const auto& m : outside) EXPECT_FALSE(t.hasSlot(m));
    EXPECT_FALSE(t.shape(32767, 3, 3, 2, kMaxValueSlots));  // far too large: refused, not overflowed
}

class MomentValues : public ::testing::Test {
  protected:
    std::string write(const std::string& text) {
        test::writeFile(dir / "momval.txt", text);
        return dir / "momval.txt";
    }
    test::TempDir dir;
    std::vector<std::pair<std::size_t, double>> values;
};

TEST_F(MomentValues, TemplateValuesGoToTheirSlots) {
    // 2D vector field, maxorder 1: component 0 (i0=0) and component 1 (i0=1), one block of 2 x 2.
    const std::string name = write(
        "dimensions=2, contravariant=1, covariant=0, maxorder=1\n"
        "i0=0 \n\nr 0.5 \nr r \n\n"
        "i0=1 \n\n-0.25 r \nr 3e2 \n\n");
    ValueTable t;
    ASSERT_TRUE(t.shape(1, 2, 2, 1, kMaxValueSlots));
    ASSERT_TRUE(readmomentvalues(name, t, 1, 0, values));
    const std::int32_t a[] = {0, 1, 0}, b[] = {0, 0, 1}, c[] = {1, 1, 1};
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], std::make_pair(t.slot(a), 0.5));
    EXPECT_EQ(values[1], std::make_pair(t.slot(b), 0.25));  // the sign is skipped
    EXPECT_EQ(values[2], std::make_pair(t.slot(c), 300.0));
    // Moments above the largest exponent of the run have no slot and are ignored.
    ValueTable small;
    ASSERT_TRUE(small.shape(0, 2, 2, 1, kMaxValueSlots));
    ASSERT_TRUE(readmomentvalues(name, small, 1, 0, values));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], std::make_pair(small.slot(b), 0.25));
}

TEST_F(MomentValues, MixedDimensionalitiesAreReadAsWritten) {
    // A:3D,B:2D: labels in base 2 (the outer dimension), M + 1 blocks of (b, j, k) exponents.
    std::string text = "dimensions=2, contravariant=1, covariant=0, maxorder=1\n";
    for (int c = 0; c < 2; ++c) {
        text += "i0=" + std::to_string(c) + " \n\n";
        for (int b = 0; b < 2; ++b) text += b == 1 && c == 1 ? "r r \nr 7 \n\n" : "r r \nr r \n\n";
    }
    ValueTable t;
    ASSERT_TRUE(t.shape(1, 3, 2, 1, kMaxValueSlots));
    ASSERT_TRUE(readmomentvalues(write(text), t, 1, 0, values));
    const std::int32_t m[] = {1, 1, 1, 1};
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], std::make_pair(t.slot(m), 7.0));

    // A:2D,B:3D: labels in base 3, one block.
    text = "dimensions=3, contravariant=1, covariant=0, maxorder=1\n";
    for (int c = 0; c < 3; ++c)
        text += "i0=" + std::to_string(c) + " \n\n" + (c == 2 ? "r 4 \nr r \n\n" : "r r \nr r \n\n");
    ValueTable u;
    ASSERT_TRUE(u.shape(1, 2, 3, 1, kMaxValueSlots));
    ASSERT_TRUE(readmomentvalues(write(text), u, 1, 0, values));
    const std::int32_t n[] = {0, 1, 2};
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], std::make_pair(u.slot(n), 4.0));
}

TEST_F(MomentValues, EveryFailureGivesNoValues) {
    ValueTable t;
    ASSERT_TRUE(t.shape(1, 2, 2, 1, kMaxValueSlots));
    const std::string good = "i0=0 \n\n1 2 \n3 4 \n\ni0=1 \n\n5 6 \n7 8 \n\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"three header numbers", "dimensions=2, contravariant=1, covariant=0\n" + good},
        {"wrong label digit",
         "dimensions=2, contravariant=1, covariant=0, maxorder=1\ni0=1 \n\n1 2 \n3 4 \n\n"},
        {"wrong label number",
         "dimensions=2, contravariant=1, covariant=0, maxorder=1\ni1=0 \n\n1 2 \n3 4 \n\n"},
        {"ends early",
         "dimensions=2, contravariant=1, covariant=0, maxorder=1\ni0=0 \n\n1 2 \n3 4 \n\ni0=1 \n\n5 6 \n"},
        {"other field", "dimensions=2, contravariant=0, covariant=1, maxorder=1\nj0=0 \n\n1 2 \n3 4 \n\n"},
        {"other dimension", "dimensions=4, contravariant=1, covariant=0, maxorder=1\n" + good},
        {"infinite value",
         "dimensions=2, contravariant=1, covariant=0, maxorder=1\ni0=0 \n\n1e999 2 \n3 4 \n\n"},
    };
    for (const Case& c : cases) {
        values.assign(1, {0, 1.0});
        EXPECT_FALSE(readmomentvalues(write(c.text), t, 1, 0, values)) << c.what;
        EXPECT_TRUE(values.empty()) << c.what;
    }
    EXPECT_FALSE(readmomentvalues(dir / "absent.txt", t, 1, 0, values));
    // The complete file is read.
    EXPECT_TRUE(readmomentvalues(write("dimensions=2, contravariant=1, covariant=0, maxorder=1\n" + good), t,
                                 1, 0, values));
    EXPECT_EQ(values.size(), 8u);
}

// Everything the rank tests need for a set of 2D scalar invariants.
struct TestRun {
    std::vector<Invariant> f;
    DerivativeTable dm;
    MomentList lmi;
    RankTestSetup setup;
    RankTestResult result;
    test::RecordingReporter reporter;

    explicit TestRun(std::vector<Invariant> invariants, std::vector<int> components = {})
        : f(std::move(invariants)) {
        EXPECT_EQ(buildmomentlist(f, lmi, reporter), 0);
        if (components.empty()) components.assign(f.size(), 1);
        dm.reset(static_cast<int>(f.size()), lmi.G);
        for (std::size_t j = 0; j < f.size(); ++j) dm.rows[j] = differentiateall(f[j], lmi, components[j]);
        setup.dm = &dm;
        setup.lmi = &lmi;
        setup.v = static_cast<int>(f.size());
        setup.components = components;
        setup.dIn = f[0].innerDim;
        setup.p = f[0].contraRank;
        setup.q = f[0].coRank;
        setup.dOut = f[0].outerDim;
    }
    int run() {
        resetProgramRandom();
        return runranktests(setup, result, reporter);
    }
    int warnings() const {
        int n = 0;
        for (const auto& m : reporter.messages) n += m.caption == "Warning in independence test";
        return n;
    }
};

const std::vector<std::int16_t> m20{2, 0}, m11{1, 1}, m02{0, 2}, m30{3, 0}, m21{2, 1};

TEST(RankTests, InvariantAndItsSquareGiveOneIndependent) {
    // I = m20 + m02 and I^2 = m20^2 + 2 m20 m02 + m02^2.
    TestRun r(
        {makeInvariant({}, {{1, m20}, {1, m02}}),
         makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {2, cat({m20, m02})}, {1, cat({m02, m02})}})});
    r.setup.tests = 5;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.warnings(), 0);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(r.result.lbis[t], std::vector<int>{1}) << t;
        EXPECT_EQ(r.result.rankSvd[t], 1);
        EXPECT_EQ(r.result.rankRref[t], 1);
    }
    EXPECT_EQ(r.result.chosen, 0);
    // The progress line names every test; one poll per test.
    EXPECT_EQ(r.reporter.polls, 5);
    EXPECT_EQ(r.reporter.lastProgress(), "5th test of polynomial dependencies of 2 invariants.");
}

// A setup without its moments or derivatives is refused with the message, not read.
TEST(RankTests, MissingMomentsOrDerivativesAreRefused) {
    for (bool dropDerivatives : {false, true}) {
        TestRun r({makeInvariant({}, {{1, m20}, {1, m02}})});
        if (dropDerivatives)
            r.setup.dm = nullptr;
        else
            r.setup.lmi = nullptr;
        EXPECT_EQ(r.run(), -1) << dropDerivatives;
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].text, "The derivatives do not fit the moments of the invariants.");
    }
}

TEST(RankTests, InvariantsInDistinctMomentsAreIndependentInEveryTest) {
    TestRun r({makeInvariant({.factors = 2}, {{1, cat({m20, m02})}, {-1, cat({m11, m11})}}),
               makeInvariant({.factors = 2}, {{1, cat({m30, m30})}, {3, cat({m21, m21})}})});
    r.setup.tests = 4;
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.reporter.messages.empty());
    for (const auto& list : r.result.lbis) EXPECT_EQ(list, (std::vector<int>{1, 2}));
}

TEST(RankTests, DefaultTolerancesAreComputedOnceAndKept) {
    // d(m20)/dm20 = 1: a 1 x 1 matrix [1] whatever the values, so both defaults are 2^-52.
    TestRun r({makeInvariant({}, {{1, m20}})});
    r.setup.tests = 3;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.toleranceSvd, std::ldexp(1.0, -52));
    EXPECT_EQ(r.result.toleranceRref, std::ldexp(1.0, -52));
    // Given tolerances are used unchanged.
    r.setup.toleranceSvd = 0.125;
    r.setup.toleranceRref = 0.25;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.toleranceSvd, 0.125);
    EXPECT_EQ(r.result.toleranceRref, 0.25);
}

// Value of the moment m20 in test t (1-based) for a table of S slots with m20 in slot `slot`.
double drawnValue(int t, std::size_t S, std::size_t slot) {
    Lcg lcg;
    const std::size_t index = (t - 1) * S + slot;
    int out = 0;
    for (std::size_t i = 0; i <= index; ++i) out = lcg.next();
    return out / 32768.0;
}

TEST(RankTests, OneRankWarningNamingTheFirstTestThatDiffers) {
    // I = m20^2: its only entry is 2 m20. An SVD tolerance of 0.5 drops it whenever m20 <= 0.25,
    // while the reduction keeps it: the ranks differ exactly in those tests.
    TestRun r({makeInvariant({.factors = 2}, {{1, cat({m20, m20})}})});
    const int T = 12;
    r.setup.tests = T;
    r.setup.toleranceSvd = 0.5;
    r.setup.toleranceRref = 1e-300;
    ASSERT_EQ(r.lmi.F, 2);
    const std::size_t S = 9, slot = 6;  // (2, 0) in base 3
    std::vector<int> differing;
    for (int t = 1; t <= T; ++t)
        if (2 * drawnValue(t, S, slot) <= 0.5) differing.push_back(t);
    ASSERT_GE(differing.size(), 2u) << "the sequence must give at least two such tests";
    ASSERT_EQ(r.run(), 0);
    for (int t = 1; t <= T; ++t) {
        const bool differs = std::find(differing.begin(), differing.end(), t) != differing.end();
        EXPECT_EQ(r.result.rankSvd[t - 1], differs ? 0 : 1) << t;
        EXPECT_EQ(r.result.rankRref[t - 1], 1) << t;
    }
    ASSERT_EQ(r.reporter.messages.size(), 1u);
    EXPECT_EQ(r.reporter.messages[0].caption, "Warning in independence test");
    EXPECT_EQ(r.reporter.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(r.reporter.messages[0].text,
              "Test " + std::to_string(differing[0]) +
                  ": the rank of the independence matrix from SVD 0 and from RREF 1 "
                  "differs.");
}

TEST(RankTests, OneComparisonWarningAndTheTestWithTheMostInvariantsIsChosen) {
    // I1 = m20^2 (entry 2 m20) and I2 = m02 (entry 1). A reduction tolerance of 0.5 drops I1 in the
    // tests where m20 <= 0.25: their list is (2) instead of (1, 2).
    TestRun r({makeInvariant({.factors = 2}, {{1, cat({m20, m20})}}), makeInvariant({}, {{1, m02}})});
    const int T = 12;
    r.setup.tests = T;
    r.setup.toleranceSvd = 1e-300;
    r.setup.toleranceRref = 0.5;
    const std::size_t S = 9, slot = 6;
    std::vector<std::vector<int>> expected;
    for (int t = 1; t <= T; ++t)
        expected.push_back(2 * drawnValue(t, S, slot) <= 0.5 ? std::vector<int>{2} : std::vector<int>{1, 2});
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.lbis, expected);
    // The first later test whose list differs from the first test's, at its first differing place.
    std::string warning;
    for (int t = 2; t <= T && warning.empty(); ++t)
        for (std::size_t i = 0; i < expected[t - 1].size(); ++i)
            if (i >= expected[0].size() || expected[t - 1][i] != expected[0][i]) {
                warning = "The results differ. The invariant " + std::to_string(expected[t - 1][i]) +
                          " from the test " + std::to_string(t) + " differs from the invariant " +
                          std::to_string(i < expected[0].size() ? expected[0][i] : 0) + " from the test 1.";
                break;
            }
    ASSERT_FALSE(warning.empty()) << "the sequence must give differing tests";
    std::vector<std::string> texts;
    for (const auto& m : r.reporter.messages) texts.push_back(m.text);
    // Ranks differ too in those tests (the SVD keeps I1): one warning of each kind at most.
    ASSERT_LE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), warning);
    int chosen = 0;
    for (int t = 1; t < T; ++t)
        if (expected[t].size() > expected[chosen].size()) chosen = t;
    EXPECT_EQ(r.result.chosen, chosen);
    EXPECT_EQ(r.result.lbis[r.result.chosen], (std::vector<int>{1, 2}));
}

TEST(RankTests, TensorRowsListFirstComponentsFirst) {
    // Vector invariants (2 components of one term each): A = (m20, m11), B = (m20, m30), C = (m02, m02).
    // Rows A0 B0 C0 A1 B1 C1: B0 repeats A0, so the pivots are A0, C0, A1, B1, C1 and the list is
    // (1, 3, 2): B is first found in the second component.
    auto vec = [](const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
        return makeInvariant({.contraRank = 1, .resultContraRank = 1},
                             {{1, {a[0], a[1], 0}}, {1, {b[0], b[1], 1}}});
    };
    TestRun r({vec(m20, m11), vec(m20, m30), vec(m02, m02)}, {2, 2, 2});
    r.setup.tests = 2;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.lbis[0], (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(r.result.rankRref[0], 5);
    EXPECT_EQ(r.result.rankSvd[0], 5);
}

TEST(RankTests, InvariantsWithFewerComponentsContributeFewerRows) {
    // A scalar S = m20 (one row) beside a vector V = (m20, m02) (two rows): rows S0, V0, V1.
    Invariant s = makeInvariant({.contraRank = 1}, {{1, {2, 0, 0}}});
    Invariant v = makeInvariant({.contraRank = 1, .resultContraRank = 1}, {{1, {2, 0, 0}}, {1, {0, 2, 1}}});
    TestRun r({s, v}, {1, 2});
    r.setup.tests = 1;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.lbis[0], (std::vector<int>{1, 2}));
    EXPECT_EQ(r.result.rankRref[0], 2);
}

TEST(RankTests, MomentValuesReplaceDrawnValuesInEveryTest) {
    // I1 = m20^2 - m02^2 (entries 2 m20, -2 m02) and I2 = m20^2 + m02^2 (2 m20, 2 m02) are
    // dependent exactly when m20 m02 = 0. Fixing m02 = 0 in the file makes I2 dependent in every test.
    TestRun r({makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {-1, cat({m02, m02})}}),
               makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {1, cat({m02, m02})}})});
    test::TempDir dir;
    test::writeFile(dir / "v.txt",
                    "dimensions=2, contravariant=0, covariant=0, maxorder=2\n\n\nr r 0 \nr r r \nr r r \n\n");
    r.setup.tests = 3;
    r.setup.makeMomentValues = 1;
    r.setup.momentValuesFile = dir / "v.txt";
    ASSERT_EQ(r.run(), 0);
    for (const auto& list : r.result.lbis) EXPECT_EQ(list, std::vector<int>{1});
    // Without the file, drawn values only, and no message.
    r.setup.momentValuesFile = dir / "absent.txt";
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(r.reporter.messages.empty());
    for (const auto& list : r.result.lbis) EXPECT_EQ(list, (std::vector<int>{1, 2}));
}

TEST(RankTests, AStopEndsTheTests) {
    TestRun r({makeInvariant({}, {{1, m20}})});
    r.setup.tests = 5;
    test::RecordingReporter stopper(2);
    resetProgramRandom();
    EXPECT_EQ(runranktests(r.setup, r.result, stopper), -1);
    EXPECT_TRUE(stopper.cancelled());
    EXPECT_EQ(stopper.questions, std::vector<std::string>{"Stop operation ?"});
    EXPECT_EQ(stopper.lastProgress(), "2th test of polynomial dependencies of 1 invariants.");
}

}  // namespace
}  // namespace kalvira

namespace kalvira {
namespace {

TEST(RankTests, DecompositionThatDoesNotConvergeIsNotRepeated) {
    // I = m20^3 and J = m02^2 with m20 = 1e300 from the moment-values file: the entry 3 m20^2
    // overflows, and the decomposition of a matrix with an infinite entry does not converge. The
    // message comes once; the later tests reuse the singular values of the failed call.
    std::vector<std::int16_t> cube;
    for (int i = 0; i < 3; ++i) cube.insert(cube.end(), m20.begin(), m20.end());
    TestRun r({test::makeInvariant({.factors = 3}, {{1, cube}}),
               test::makeInvariant({.factors = 2}, {{1, {0, 2, 0, 2}}})});
    test::TempDir dir;
    test::writeFile(
        dir / "v.txt",
        "dimensions=2, contravariant=0, covariant=0, maxorder=2\n\n\nr r r \nr r r \n1e300 r r \n\n");
    r.setup.makeMomentValues = 1;
    r.setup.momentValuesFile = dir / "v.txt";
    auto svdMessages = [&]() {
        int n = 0;
        for (const auto& m : r.reporter.messages) n += m.caption == "Singilar value decomposition error";
        r.reporter.messages.clear();
        return n;
    };
    r.setup.tests = 1;
    ASSERT_EQ(r.run(), 0);
    const int once = svdMessages();
    ASSERT_GE(once, 1);
    r.setup.tests = 3;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(svdMessages(), once);
    EXPECT_EQ(r.result.rankSvd[1], r.result.rankSvd[0]);
    EXPECT_EQ(r.result.rankSvd[2], r.result.rankSvd[0]);
}

}  // namespace
}  // namespace kalvira

#include "core/generation_parameters.h"
#include "formats/moment_values.h"

namespace kalvira {
namespace {

TEST(MomentValuesTemplate, EveryDimensionalityReadsTheGenerationsTemplate) {
    // The generation's template, with one place filled in: the entry in the last row of the last
    // block of the last component (exponents (m, 0) or (m, m, 0), index values all outerDim - 1).
    struct Case {
        Dimensionality dimensionality;
        int contra, co;
    } cases[] = {{Dimensionality::Dim2D, 1, 0},
                 {Dimensionality::Dim3D, 0, 1},
                 {Dimensionality::Dim2D3D, 1, 0},
                 {Dimensionality::Dim3D2D, 1, 1},
                 {Dimensionality::Dim3D2D, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimensionality);
        test::TempDir dir;
        const std::string name = dir / "momval.txt";
        const int m = 2;
        ASSERT_EQ(writemomentvalues(name, c.dimensionality, c.contra, c.co, m), 0);
        std::string text = test::readFile(name);
        ASSERT_EQ(text.substr(text.size() - 2), "\n\n");
        const std::size_t last = text.rfind('\n', text.size() - 3) + 1;  // first place of the last row
        ASSERT_EQ(text[last], 'r');
        text[last] = '5';
        test::writeFile(name, text);
        const int dIn = innerDim(c.dimensionality), dOut = outerDim(c.dimensionality);
        ValueTable t;
        ASSERT_TRUE(t.shape(m, dIn, dOut, c.contra + c.co, kMaxValueSlots));
        std::vector<std::pair<std::size_t, double>> values;
        ASSERT_TRUE(readmomentvalues(name, t, c.contra, c.co, values));
        std::int32_t key[8] = {};
        if (dIn == 2) {
            key[0] = m;  // (j, k) = (m, 0)
            key[1] = 0;
        } else {
            key[0] = m;  // (b, j, k) = (m, m, 0)
            key[1] = m;
            key[2] = 0;
        }
        for (int i = 0; i < c.contra + c.co; ++i) key[dIn + i] = dOut - 1;
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0], std::make_pair(t.slot(key), 5.0));
    }
}

}  // namespace
}  // namespace kalvira

namespace kalvira::test {
namespace {

// The steps of the rank tests that need no moments: the row layout, the pivots, the choice.
TEST(RankTestSteps, RowsPivotsAndTheChosenTest) {
    const JacobianRows rows = jacobianrows({1, 3, 2});
    EXPECT_EQ(rows.rowInvariant, (std::vector<int>{0, 1, 2, 1, 2, 1}));
    EXPECT_EQ(rows.rowOf[1], (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(rows.rowOf[2], (std::vector<int>{3, 5}));

    // Pivot rows 4, 1, 2, 6: invariant 2 (row 4), invariant 1; rows 2 and 6 repeat invariant 2.
    const int jb[] = {4, 1, 2, 6};
    EXPECT_EQ(pivotinvariants(rows, jb, 4), (std::vector<int>{2, 1}));
    EXPECT_EQ(pivotinvariants(rows, jb, 1), (std::vector<int>{2}));

    RankTestResult result;
    result.lbis = {{1, 2}, {1, 3, 4}, {1, 3, 4}};
    result.rnks = {2, 3, 3};
    RecordingReporter r;
    choosetest(result, r);
    EXPECT_EQ(result.chosen, 1);  // the first of the largest
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(
        r.messages[0].text,
        "The results differ. The invariant 3 from the test 2 differs from the invariant 2 from the test 1.");
}

}  // namespace
}  // namespace kalvira::test
