// The exact rank test: rows and choice as in the numeric test, exact moment values from the file,
// and the driver's use of it (the warning, the written result, the numeric option).
#include "dependence/exact_rank_test.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dependence/dependence_driver.h"
#include "dependence/program_random.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

namespace fs = std::filesystem;
using test::cat;
using test::makeInvariant;

const std::vector<std::int16_t> m20{2, 0}, m11{1, 1}, m02{0, 2}, m30{3, 0}, m21{2, 1};

struct ExactRun {
    std::vector<Invariant> f;
    MomentList lmi;
    ExactRankSetup setup;
    ExactRankResult result;
    test::RecordingReporter reporter;

    explicit ExactRun(std::vector<Invariant> invariants, std::vector<int> components = {})
        : f(std::move(invariants)) {
        EXPECT_EQ(buildmomentlist(f, lmi, reporter), 0);
        if (components.empty()) components.assign(f.size(), 1);
        for (const Invariant& inv : f) setup.f.push_back(&inv);
        setup.components = components;
        setup.lmi = &lmi;
        setup.dIn = f[0].innerDim;
        setup.p = f[0].contraRank;
        setup.q = f[0].coRank;
        setup.dOut = f[0].outerDim;
    }
    int run() { return exactranktest(setup, result, reporter); }
};

TEST(ExactRankTest, GreedyChoiceOfIndependentInvariants) {
    // I = m20 + m02, then I^2 (dependent), then J = m20 m02 - m11^2 (independent), then I J.
    const Invariant I = makeInvariant({}, {{1, m20}, {1, m02}});
    const Invariant I2 =
        makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {2, cat({m20, m02})}, {1, cat({m02, m02})}});
    const Invariant J = makeInvariant({.factors = 2}, {{1, cat({m20, m02})}, {-1, cat({m11, m11})}});
    const Invariant IJ = makeInvariant({.factors = 3}, {{1, cat({m20, m20, m02})},
                                                        {-1, cat({m20, m11, m11})},
                                                        {1, cat({m20, m02, m02})},
                                                        {-1, cat({m11, m11, m02})}});
    ExactRun r({I, I2, J, IJ});
    const std::uint64_t program = programRandState();
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.rank, 2);
    EXPECT_EQ(r.result.list, (std::vector<int>{1, 3}));
    EXPECT_EQ(r.result.pointRanks, (std::vector<int>{2, 2}));
    EXPECT_TRUE(r.reporter.messages.empty());
    EXPECT_EQ(r.reporter.polls, 2);
    EXPECT_EQ(r.reporter.lastProgress(), "Exact test 2 of polynomial dependencies of 4 invariants.");
    // The program's own random sequence is not touched.
    EXPECT_EQ(programRandState(), program);
    // The same points every run.
    ExactRankResult first = r.result;
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.list, first.list);
}

TEST(ExactRankTest, TensorRowsListFirstComponentsFirst) {
    // Two vector invariants (2 components each, one term per component) over m20, m02, m11:
    // V1 = (m20, m02), V2 = (m20, m11). Rows: V1c0 = e(m20), V2c0 = e(m20) (dependent),
    // V1c1 = e(m02), V2c1 = e(m11): the list is V1 (first component), then V2 (second component).
    const Invariant V1 = makeInvariant({.resultContraRank = 1}, {{1, m20}, {1, m02}});
    const Invariant V2 = makeInvariant({.resultContraRank = 1}, {{1, m20}, {1, m11}});
    ExactRun r({V1, V2}, {2, 2});
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.rank, 3);
    EXPECT_EQ(r.result.list, (std::vector<int>{1, 2}));
}

TEST(ExactRankTest, DecimalsOfTheMomentValuesFile) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t numerator;
        int decimals;
    } cases[] = {{"0.5", true, 5, 1},
                 {"12", true, 12, 0},
                 {"007.250", true, 7250, 3},
                 {"1.", true, 1, 0},
                 {"123456789012345678", true, 123456789012345678ULL, 0},
                 {"1234567890123456789", false, 0, 0},
                 {"1e-3", false, 0, 0},
                 {"0x1p3", false, 0, 0},
                 {"1.2.3", false, 0, 0},
                 {"", false, 0, 0},
                 {".", false, 0, 0}};
    for (const Case& c : cases) {
        std::uint64_t n = 0;
        int d = 0;
        EXPECT_EQ(decimalfraction(c.text, n, d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.numerator) << c.text;
            EXPECT_EQ(d, c.decimals) << c.text;
        }
    }
}

TEST(ExactRankTest, MomentValuesAreUsedExactly) {
    // I1 = m20^2 - m02^2 and I2 = m20^2 + m02^2 are dependent exactly where m20 m02 = 0.
    const Invariant I1 = makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {-1, cat({m02, m02})}});
    const Invariant I2 = makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {1, cat({m02, m02})}});
    test::TempDir dir;
    ExactRun r({I1, I2});
    r.setup.makeMomentValues = 1;
    r.setup.momentValuesFile = dir / "v.txt";
    auto file = [&](const std::string& m02value) {
        test::writeFile(r.setup.momentValuesFile,
                        "dimensions=2, contravariant=0, covariant=0, maxorder=2\n\nr r " + m02value +
                            " \nr r r \nr r r \n\n");
    };
    // m02 = 0.000 (zero as a decimal): dependent; m02 = 0.001: independent.
    file("0.000");
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.list, std::vector<int>{1});
    file("0.001");
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.list, (std::vector<int>{1, 2}));
    EXPECT_TRUE(r.reporter.messages.empty());
    // A value written in exponent form cannot be read exactly: the file and the entry are named.
    file("1e-3");
    EXPECT_EQ(r.run(), -1);
    ASSERT_EQ(r.reporter.messages.size(), 1u);
    EXPECT_EQ(r.reporter.messages[0].caption, "Error in independence test");
    EXPECT_EQ(r.reporter.messages[0].text,
              "The moment value '1e-3' (component block 1, exponent block 1, row 1, column 3) of the file '" +
                  r.setup.momentValuesFile +
                  "' is not a decimal number of at most 18 digits without an exponent, so the exact test "
                  "cannot use it.");
    // A file the numeric test would not read either gives no values, silently.
    test::writeFile(r.setup.momentValuesFile, "dimensions=2, contravariant=1, covariant=0, maxorder=2\n");
    r.reporter.messages.clear();
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.result.list, (std::vector<int>{1, 2}));
    EXPECT_TRUE(r.reporter.messages.empty());
}

TEST(ExactRankTest, StopEndsTheTest) {
    ExactRun r({makeInvariant({}, {{1, m20}, {1, m02}})});
    test::RecordingReporter stopper(1);
    EXPECT_EQ(exactranktest(r.setup, r.result, stopper), -1);
    EXPECT_TRUE(stopper.cancelled());
}

// Two linear invariants whose coefficients near 1e9 make the Jacobian [[1e9+1, 1e9], [1e9, 1e9-1]]
// (determinant -1): the numeric tests see rank 1, the exact test rank 2.
class NearTenToTheNine : public ::testing::Test {
  protected:
    void SetUp() override {
        resetProgramRandom();
        files = dependencefiles(dir / "set", DependentSource::All);
        test::writeFile(
            files.invariants,
            "\n1 2 1 \n1000000001 2 0 \n1000000000 0 2 \n\n1 2 1 \n1000000000 2 0 \n999999999 0 2 \n");
        test::writeFile(files.graphs, "\n 1 \n 1 \n\n 1 \n 1 \n");
        o.numberOfTests = 2;
    }
    test::TempDir dir;
    DependenceFiles files;
    GenerationParameters p;
    AdditionalOptions o;
    test::RecordingReporter r;
    DependenceCounts counts;
};

TEST_F(NearTenToTheNine, ExactResultWrittenWithOneWarning) {
    ASSERT_EQ(independentinvariants(files, p, o, r, &counts), 0);
    EXPECT_EQ(counts.numericRank, 1);
    EXPECT_EQ(counts.exactRank, 2);
    EXPECT_EQ(counts.independent, 2);
    EXPECT_EQ(test::readFile(files.labels), "2 1 ");  // the sort puts the smaller coefficients first
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Warning in independence test");
    EXPECT_EQ(r.messages[0].text,
              "The exact rank 2 differs from the numeric rank 1; the exact result is used.");
    EXPECT_EQ(r.lastStatistics(), "The number of independent invariants: 2 from 2.");
}

TEST_F(NearTenToTheNine, NumericOptionKeepsTheNumericResult) {
    o.rankTest = RankTest::Numeric;
    ASSERT_EQ(independentinvariants(files, p, o, r, &counts), 0);
    EXPECT_EQ(counts.independent, 1);
    EXPECT_EQ(counts.exactRank, -1);
    EXPECT_EQ(test::readFile(files.labels), "2 ");
    EXPECT_TRUE(r.messages.empty());
    // The numeric tests are the same in both runs: same tolerances in the statistics record.
    const std::string numeric = test::readFile(files.statistics);
    resetProgramRandom();
    o.rankTest = RankTest::Exact;
    test::RecordingReporter exact;
    ASSERT_EQ(independentinvariants(files, p, o, exact, &counts), 0);
    const std::string both = test::readFile(files.statistics);
    const std::string tail = numeric.substr(numeric.find("The used tolreance"));
    EXPECT_EQ(both.substr(both.rfind("The used tolreance")), tail);
}

}  // namespace
}  // namespace kalvira
