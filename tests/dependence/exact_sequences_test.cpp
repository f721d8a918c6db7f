// Generated families reduced and tested end to end with the exact decisions, checked against an
// exact Jacobian-rank oracle written apart from the program: the independent set has full rank
// and every other irreducible invariant of the run lies in its span.
#include <gtest/gtest.h>

#include <filesystem>

#include "dependence/dependence_driver.h"
#include "dependence/program_random.h"
#include "generation/generation_driver.h"
#include "jacobian_oracle.h"
#include "reducibility/reducibility_driver.h"
#include "support/test_support.h"

namespace kalvira {

using formats::invlc;
namespace {

struct Family {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int contra, resultContra, independentTransformations, edges;
    int irreducible, independent;   // expected counts, or -1
    const char* fixture = nullptr;  // irreducible invariants kept as a fixture instead of generated
};

std::ostream& operator<<(std::ostream& os, const Family& f) { return os << f.name; }

class ExactFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(ExactFamilies, IndependentSetHasFullRankAndSpansTheIrreducible) {
    const Family& fam = GetParam();
    test::TempDir dir;
    GenerationParameters p;
    p.transformation = static_cast<Transformation>(fam.transformation);
    p.dimensionality = static_cast<Dimensionality>(fam.dimensionality);
    p.inputContravariantRank = fam.contra;
    p.resultContravariantRank = fam.resultContra;
    p.independentTransformations = static_cast<Transformations>(fam.independentTransformations);
    p.lowerRanksIncluded = 0;
    p.minimumMomentOrder = 2;
    p.dependentSource = DependentSource::Irreducible;
    p.edgeCount = 1;
    p.nameTemplate = dir.str() + "/";
    std::string last;
    test::RecordingReporter r;
    DependenceFiles files;
    if (fam.fixture) {
        files = dependencefiles(dir / "set", DependentSource::Irreducible);
        std::filesystem::copy_file(test::fixture(std::string("dependence/") + fam.fixture + "_irred.txt"),
                                   files.invariants);
        std::filesystem::copy_file(test::fixture(std::string("dependence/") + fam.fixture + "_girred.txt"),
                                   files.graphs);
    } else {
        ASSERT_EQ(startnewsequence(p, last, AdditionalOptions(), r), CommandStatus::Done);
        for (int e = 2; e <= fam.edges; ++e)
            ASSERT_EQ(addedge(p, last, AdditionalOptions(), r), CommandStatus::Done);
        ASSERT_EQ(eliminatereducible(p, last, AdditionalOptions(), r), CommandStatus::Done);
        files = dependencefiles(p.nameTemplate, DependentSource::Irreducible);
    }
    p.edgeCount = fam.edges;  // the sequence's edge count bounds the records its readers accept
    AdditionalOptions o;
    o.numberOfTests = 2;
    DependenceCounts counts;
    resetProgramRandom();
    ASSERT_EQ(independentinvariants(files, p, o, r, &counts), 0);

    using test::JacobianOracle;
    const std::vector<invlc> irred = JacobianOracle::read(files.invariants, p);
    const std::vector<invlc> indep = JacobianOracle::read(files.independent, p);
    ASSERT_FALSE(indep.empty());
    std::vector<const invlc*> s, all;
    for (const invlc& n : indep) s.push_back(&n);
    for (const invlc& n : indep) all.push_back(&n);
    for (const invlc& n : irred) all.push_back(&n);
    const test::OracleResult setRank = JacobianOracle::rank(s), allRank = JacobianOracle::rank(all);
    EXPECT_EQ(counts.independent, static_cast<int>(indep.size()));
    EXPECT_EQ(counts.exactRank, setRank.rank);
    if (fam.resultContra == 0) {
        // Scalar invariants: the written set is independent, and nothing irreducible adds to it.
        EXPECT_EQ(setRank.rank, static_cast<int>(indep.size()));
        EXPECT_EQ(allRank.rank, static_cast<int>(indep.size()));
    } else {
        // Tensor invariants (one row per component): nothing irreducible adds to their rows.
        EXPECT_EQ(allRank.rank, setRank.rank);
    }
    if (fam.irreducible >= 0) {
        EXPECT_EQ(static_cast<int>(irred.size()), fam.irreducible);
    }
    if (fam.independent >= 0) {
        EXPECT_EQ(counts.independent, fam.independent);
    }
    // Invariance groups take parameters away: rotations of the plane one, SL(2) three.
    if (fam.dimensionality == Dimensionality::Dim2D && fam.contra == 0 && fam.resultContra == 0) {
        EXPECT_LE(counts.independent,
                  counts.moments - (fam.transformation == Transformation::Affine ? 3 : 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, ExactFamilies,
    ::testing::Values(
        // The numeric tests find 55 (SVD) and 56 (RREF) independent rotation invariants here; the
        // 176 irreducible invariants up to 7 edges are a fixture (their generation is slow in a debug
        // build).
        Family{"Rotation2DScalar7Edges", Transformation::Rotation, Dimensionality::Dim2D, 0, 0, 0, 7, 176, 55,
               "rot2d_7edges"},
        // 18 irreducible affine invariants up to weight 6, as in the published table.
        Family{"Affine2DScalar6Edges", Transformation::Affine, Dimensionality::Dim2D, 0, 0, 0, 6, 18, 17},
        Family{"Rotation3DScalar4Edges", Transformation::Rotation, Dimensionality::Dim3D, 0, 0, 0, 4, -1, -1},
        Family{"Affine3DScalar3Edges", Transformation::Affine, Dimensionality::Dim3D, 0, 0, 0, 3, -1, -1},
        Family{"Rotation2DVectorField3Edges", Transformation::Rotation, Dimensionality::Dim2D, 1, 0, 0, 3, -1,
               -1},
        Family{"Rotation2DVectorValued3Edges", Transformation::Rotation, Dimensionality::Dim2D, 1, 1, 0, 3,
               -1, -1},
        Family{"Mixed2D3DVectorField3Edges", Transformation::Rotation, Dimensionality::Dim2D3D, 1, 0, 1, 3,
               -1, -1}),
    [](const ::testing::TestParamInfo<Family>& family) { return std::string(family.param.name); });

}  // namespace
}  // namespace kalvira
