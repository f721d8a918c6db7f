// The elimination on sequences made by the generation (and the reducibility elimination), and the
// component counts of mixed dimensionalities.
#include <gtest/gtest.h>

#include <filesystem>

#include "dependence/dependence_driver.h"
#include "dependence/program_random.h"
#include "generation/generation_driver.h"
#include "reducibility/reducibility_driver.h"
#include "reducibility/reduction_list.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira {

using formats::invlc;
using formats::InvlcList;
namespace {

namespace fs = std::filesystem;

// Generates the invariants of p (edgeCount edges) and their irreducible subset under T.
void makeSequence(const GenerationParameters& p, const std::string& T) {
    test::RecordingReporter r;
    ASSERT_EQ(allgraphs(r, T + ".txt", T + "g.txt", T + "_statistics.txt", T + "_momval.txt", p, 1), 0);
    ASSERT_EQ(reduceinvariants(reducibilityfiles(T), p, r), 0);
}

TEST(Sequences, Rotation2DCountIsPlausibleAndStable) {
    test::TempDir dir;
    GenerationParameters p;
    p.edgeCount = 4;
    const std::string T = dir / "rot4";
    makeSequence(p, T);
    AdditionalOptions o;
    DependenceCounts all, irred;
    test::RecordingReporter r;
    resetProgramRandom();
    ASSERT_EQ(independentinvariants(dependencefiles(T, DependentSource::All), p, o, r, &all), 0);
    const std::string independent = test::readFile(T + "indep.txt");
    ASSERT_EQ(independentinvariants(dependencefiles(T, DependentSource::Irreducible), p, o, r, &irred), 0);
    const std::string irredIndependent = test::readFile(T + "indep.txt");
    EXPECT_TRUE(r.messages.empty());
    // Rotations of the plane have one parameter: at most G - 1 independent invariants.
    EXPECT_GT(all.independent, 0);
    EXPECT_LE(all.independent, all.moments - 1);
    EXPECT_LT(all.independent, all.tested);
    // Removing products does not change what is independent.
    EXPECT_EQ(irred.independent, all.independent);
    EXPECT_LE(irred.tested, all.tested);

    // The independent invariants are independent of each other: all of them survive a second run.
    ASSERT_EQ(independentinvariants(dependencefiles(T, DependentSource::All), p, o, r), 0);
    DependenceFiles again = dependencefiles(dir / "again", DependentSource::All);
    fs::copy_file(T + "indep.txt", again.invariants);
    fs::copy_file(T + "gindep.txt", again.graphs);
    DependenceCounts second;
    ASSERT_EQ(independentinvariants(again, p, o, r, &second), 0);
    EXPECT_EQ(second.tested, all.independent);
    EXPECT_EQ(second.independent, all.independent);
    EXPECT_EQ(test::readFile(again.independent), independent);

    // Derivatives written and read back give the same independent set.
    o.derivativesOnDisk = DerivativesMode::Write;
    resetProgramRandom();
    ASSERT_EQ(independentinvariants(dependencefiles(T, DependentSource::All), p, o, r), 0);
    EXPECT_EQ(test::readFile(T + "indep.txt"), independent);
    const std::string labels = test::readFile(T + "labels.txt");
    o.derivativesOnDisk = DerivativesMode::Read;
    resetProgramRandom();
    ASSERT_EQ(independentinvariants(dependencefiles(T, DependentSource::All), p, o, r), 0);
    EXPECT_EQ(test::readFile(T + "indep.txt"), independent);
    EXPECT_EQ(test::readFile(T + "labels.txt"), labels);
    EXPECT_TRUE(r.messages.empty());
}

// A:2D,B:3D vector invariants of a vector field: one whose free end is a field index (3
// components of 4 terms) and one whose free end is a coordinate index (2 components of 12 terms).
class Mixed : public ::testing::Test {
  protected:
    void SetUp() override {
        p.dimensionality = Dimensionality::Dim2D3D;
        p.independentTransformations = Transformations::Independent;
        p.inputContravariantRank = 1;
        p.resultContravariantRank = 1;
        p.edgeCount = 4;
    }
    std::vector<invlc> read(bool withGraphs) {
        InvlcList list;
        ListExtremes ext;
        test::RecordingReporter r;
        EXPECT_EQ(
            readinvariantlist(test::fixture("dependence/mixed.txt"),
                              withGraphs ? test::fixture("dependence/mixedg.txt") : "", p, r, list, ext),
            0);
        return list;
    }
    GenerationParameters p;
};

TEST_F(Mixed, ComponentsFromTheGraphOrFromTheSortedTerms) {
    for (bool graphs : {true, false}) {
        SCOPED_TRACE(graphs);
        const std::vector<invlc> list = read(graphs);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(dependencecomponents(list[0].inv, graphs), 3);
        EXPECT_EQ(dependencecomponents(list[1].inv, graphs), 2);
    }
    // A graph that does not fit the terms is not trusted: the terms decide.
    std::vector<invlc> list = read(true);
    std::swap(list[0].inv.pg, list[1].inv.pg);
    EXPECT_EQ(dependencecomponents(list[0].inv, true), 3);
    EXPECT_EQ(dependencecomponents(list[1].inv, true), 2);
}

TEST_F(Mixed, CountsThatCannotBeToldAreZero) {
    using test::makeInvariant;
    // One term per component, all in increasing order: 2 and 3 components both fit.
    const Invariant ambiguous = makeInvariant(
        {.outerDim = 3, .contraRank = 1, .resultContraRank = 1},
        {{1, {3, 0, 0}}, {1, {2, 1, 0}}, {1, {1, 2, 0}}, {1, {0, 3, 0}}, {1, {0, 3, 1}}, {1, {0, 3, 2}}});
    EXPECT_EQ(dependencecomponents(ambiguous, false), 0);
    // A filler before a real term fits no split (2 or 3 components of 6 terms).
    const Invariant filler = makeInvariant(
        {.outerDim = 3, .contraRank = 1, .resultContraRank = 1},
        {{0, {0, 0, 0}}, {1, {3, 0, 0}}, {1, {2, 1, 0}}, {1, {1, 2, 0}}, {1, {0, 3, 0}}, {1, {0, 3, 1}}});
    EXPECT_EQ(dependencecomponents(filler, false), 0);
    // 5 terms divide into neither 2 nor 3 components.
    Invariant five = ambiguous;
    five.terms = 5;
    five.coef.pop_back();
    five.invar.resize(15);
    EXPECT_EQ(dependencecomponents(five, false), 0);
    // Equal dimensions: the power, whatever the order of the terms.
    const Invariant plane =
        makeInvariant({.contraRank = 1, .resultContraRank = 1}, {{1, {0, 3, 1}}, {1, {3, 0, 0}}});
    EXPECT_EQ(dependencecomponents(plane, false), 2);
    EXPECT_EQ(dependencecomponents(makeInvariant({}, {{1, {2, 0}}}), false), 1);
}

TEST_F(Mixed, SameResultWithAndWithoutGraphs) {
    test::TempDir dir;
    AdditionalOptions o;
    std::string outputs[2];
    for (int graphs = 0; graphs < 2; ++graphs) {
        DependenceFiles files = dependencefiles(dir / ("m" + std::to_string(graphs)), DependentSource::All);
        fs::copy_file(test::fixture("dependence/mixed.txt"), files.invariants);
        if (graphs) fs::copy_file(test::fixture("dependence/mixedg.txt"), files.graphs);
        test::RecordingReporter r;
        DependenceCounts c;
        resetProgramRandom();
        ASSERT_EQ(independentinvariants(files, p, o, r, &c), 0);
        EXPECT_EQ(c.tested, 2);
        EXPECT_EQ(c.independent, 2);
        outputs[graphs] = test::readFile(files.independent) + test::readFile(files.labels);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace kalvira
