/*
 * Checks the parameter rules and the values derived from a generation's parameters. The validation
 * test starts each case from one rotation-vector baseline and lets the case change a few fields.
 * It then runs testparameters against a recording reporter, so both the return code and the exact
 * message box are checked. The other tests feed tables of settings into the free helpers, the
 * forcing of independent transformations and the default additional options.
 */
#include "core/generation_parameters.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/additional_options.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

// The starting point of every validation case is a 2D rotation with input contravariant rank 1,
// other fields at their defaults; the first case shows this passes unchanged.
GenerationParameters rotationVector() {
    GenerationParameters p;
    p.transformation = Transformation::Rotation;
    p.dimensionality = Dimensionality::Dim2D;
    p.inputContravariantRank = 1;
    return p;
}

// The name labels failures through SCOPED_TRACE, set edits the baseline in place, and message is
// the exact expected error text.
struct ValidationCase {
    const char* name;
    std::function<void(GenerationParameters&)> set;
    const char* message;  // nullptr: accepted
};

TEST(TestParameters, ChecksInOrderWithExactMessages) {
    const ValidationCase cases[] = {
        {"rotation vector", [](GenerationParameters&) {}, nullptr},
        {"rotation scalar 2D", [](GenerationParameters& p) { p.inputContravariantRank = 0; }, nullptr},
        {"rotation scalar 3D",
         [](GenerationParameters& p) {
             p.inputContravariantRank = 0;
             p.dimensionality = Dimensionality::Dim3D;
         },
         nullptr},
        {"contravariant result above input", [](GenerationParameters& p) { p.resultContravariantRank = 2; },
         "The output contavariant rank 2 cannot be greater than the input contavariant rank 1."},
        {"contravariant order check before the rotation check",
         [](GenerationParameters& p) {
             // Three rules fail at once here (contravariant order, covariant order, covariant rank
             // under rotation), yet only the contravariant message is expected, so testparameters
             // stops at its first failing check.
             p.resultContravariantRank = 3;
             p.inputCovariantRank = 1;
             p.resultCovariantRank = 2;
         },
         "The output contavariant rank 3 cannot be greater than the input contavariant rank 1."},
        {"covariant result above input, rotation: order check comes first",
         [](GenerationParameters& p) {
             // Both the covariant order check and the rotation ban on covariant ranks fail; the
             // expected text shows the order check runs first.
             p.inputCovariantRank = 1;
             p.resultCovariantRank = 2;
         },
         "The output covariant rank 2 cannot be greater than the input covariant rank 1"},
        {"covariant rank under rotation", [](GenerationParameters& p) { p.inputCovariantRank = 1; },
         "The covariant rank 1 cannot be used in rotation. Use only contravariant rank, please."},
        {"covariant rank under affine",
         [](GenerationParameters& p) {
             // Affine allows covariant ranks, so the input rank that rotation rejects passes here.
             p.transformation = Transformation::Affine;
             p.inputCovariantRank = 1;
             p.resultCovariantRank = 1;
         },
         nullptr},
        {"symmetric indices beyond the field rank",
         [](GenerationParameters& p) {
             // Indices must lie in 1 to contravariant plus covariant rank, here 1 + 0 = 1, so
             // index 2 is out of range.
             p.symmetricField = 1;
             p.symmetricIndex1 = 1;
             p.symmetricIndex2 = 2;
         },
         "If the tensor field is symmetric with respect to two indices, the indices 1 and 2 must be "
         "different, "
         "greater than 0 and less than or equal to the sum 1 of the contravariant rank and the covariant "
         "rank of "
         "the field."},
        {"symmetric equal indices",
         [](GenerationParameters& p) {
             // Affine with covariant rank 1 gives a sum of 2, so both indices are in range and
             // only their equality fails.
             p.transformation = Transformation::Affine;
             p.inputCovariantRank = 1;
             p.symmetricField = 1;
             p.symmetricIndex1 = 2;
             p.symmetricIndex2 = 2;
         },
         "If the tensor field is symmetric with respect to two indices, the indices 2 and 2 must be "
         "different, "
         "greater than 0 and less than or equal to the sum 2 of the contravariant rank and the covariant "
         "rank of "
         "the field."},
        {"symmetric index zero",
         [](GenerationParameters& p) {
             // With contravariant rank 3 the sum is 3, so index 3 is allowed and only index 0
             // breaks the rule.
             p.inputContravariantRank = 3;
             p.symmetricField = 1;
             p.symmetricIndex1 = 0;
             p.symmetricIndex2 = 3;
         },
         "If the tensor field is symmetric with respect to two indices, the indices 0 and 3 must be "
         "different, "
         "greater than 0 and less than or equal to the sum 3 of the contravariant rank and the covariant "
         "rank of "
         "the field."},
        {"symmetric valid indices over contravariant and covariant",
         [](GenerationParameters& p) {
             // Indices 2 and 1 are distinct and within 1..2, and the first index may be the larger
             // one.
             p.transformation = Transformation::Affine;
             p.inputCovariantRank = 1;
             p.symmetricField = 1;
             p.symmetricIndex1 = 2;
             p.symmetricIndex2 = 1;
         },
         nullptr},
        {"not symmetric: indices not looked at",
         [](GenerationParameters& p) {
             // symmetricField is not set, so even negative indices pass: the indices are checked
             // only for a symmetric field.
             p.symmetricIndex1 = -4;
             p.symmetricIndex2 = -4;
         },
         nullptr},
        {"mixed dimensionality with a scalar field",
         [](GenerationParameters& p) {
             // A scalar field, both ranks zero, is rejected when inner and outer dimensions
             // differ, in either order as the next case shows.
             p.inputContravariantRank = 0;
             p.dimensionality = Dimensionality::Dim2D3D;
         },
         "If the dimensions of the inner and outer transformations are different, the contravariant rank or "
         "the "
         "covariant rank must be greater than zero."},
        {"other mixed dimensionality with a scalar field",
         [](GenerationParameters& p) {
             p.inputContravariantRank = 0;
             p.dimensionality = Dimensionality::Dim3D2D;
         },
         "If the dimensions of the inner and outer transformations are different, the contravariant rank or "
         "the "
         "covariant rank must be greater than zero."},
        {"mixed dimensionality with a vector field",
         [](GenerationParameters& p) { p.dimensionality = Dimensionality::Dim3D2D; }, nullptr},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh baseline per case keeps one case's edits from leaking into the next.
        GenerationParameters p = rotationVector();
        c.set(p);
        test::RecordingReporter reporter;
        const int result = testparameters(p, reporter);
        if (!c.message) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(reporter.messages.empty());
            continue;
        }
        EXPECT_EQ(result, 1);
        // A wrong message count ends the whole test here, which keeps the messages[0] reads below
        // in bounds.
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].caption, "Error testinvequality");
        EXPECT_EQ(reporter.messages[0].text, c.message);
        EXPECT_EQ(reporter.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(reporter.messages[0].buttons, MessageButtons::Ok);
    }
}

// Edge width is 2 for every rotation and for affine 2D, and 3 for affine otherwise. Inner and
// outer dimension are the first and second number of the dimensionality, e.g. Dim2D3D gives 2 and
// 3. Both edgeWidth overloads must agree.
TEST(DerivedValues, EdgeWidthAndDimensions) {
    struct Case {
        Transformation transformation;
        Dimensionality dimensionality;
        int edgeWidth, inner, outer;
    };
    const Case cases[] = {
        {Transformation::Rotation, Dimensionality::Dim2D, 2, 2, 2},
        {Transformation::Rotation, Dimensionality::Dim3D, 2, 3, 3},
        {Transformation::Rotation, Dimensionality::Dim2D3D, 2, 2, 3},
        {Transformation::Rotation, Dimensionality::Dim3D2D, 2, 3, 2},
        {Transformation::Affine, Dimensionality::Dim2D, 2, 2, 2},
        {Transformation::Affine, Dimensionality::Dim3D, 3, 3, 3},
        {Transformation::Affine, Dimensionality::Dim2D3D, 3, 2, 3},
        {Transformation::Affine, Dimensionality::Dim3D2D, 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "transformation " << c.transformation << " dimensionality " << c.dimensionality);
        GenerationParameters p;
        p.transformation = static_cast<Transformation>(c.transformation);
        p.dimensionality = static_cast<Dimensionality>(c.dimensionality);
        EXPECT_EQ(edgeWidth(c.transformation, c.dimensionality), c.edgeWidth);
        EXPECT_EQ(edgeWidth(p), c.edgeWidth);
        EXPECT_EQ(innerDim(c.dimensionality), c.inner);
        EXPECT_EQ(outerDim(c.dimensionality), c.outer);
    }
}

// Every row fits nodeBound = edgeWidth × edgeCount + result rank, at least 1: affine Dim3D with 3
// edges and result rank 2 gives 3 × 3 + 2 = 11. The result rank is the sum of both result ranks.
// lowerRanksInEffect holds only where lowerRanksIncluded is set and that rank is above zero.
// factorWidth fits innerDim plus both input ranks, e.g. Dim2D3D with covariant rank 2 gives 2 + 2
// = 4.
TEST(DerivedValues, RanksBoundsAndFactorWidth) {
    struct Case {
        Transformation transformation;
        Dimensionality dimensionality;
        int contra, co, resultContra, resultCo, edges, lowerRanks;
        int rank;
        bool lowerInEffect;
        int nodeBound, factorWidth;
    };
    const Case cases[] = {
        // No edges and no result rank: the bound never drops below 1.
        {Transformation::Rotation, Dimensionality::Dim2D, 0, 0, 0, 0, 0, 1, 0, false, 1, 2},
        {Transformation::Rotation, Dimensionality::Dim2D, 1, 0, 0, 0, 4, 1, 0, false, 8, 3},
        {Transformation::Rotation, Dimensionality::Dim3D, 2, 0, 1, 0, 4, 1, 1, true, 9, 5},
        {Transformation::Rotation, Dimensionality::Dim3D, 2, 0, 1, 0, 4, 0, 1, false, 9, 5},
        {Transformation::Affine, Dimensionality::Dim3D, 1, 1, 1, 1, 3, 1, 2, true, 11, 5},
        {Transformation::Affine, Dimensionality::Dim2D3D, 0, 2, 0, 1, 2, 0, 1, false, 7, 4},
        {Transformation::Affine, Dimensionality::Dim3D2D, 1, 0, 0, 0, 5, 1, 0, false, 15, 4},
        // Absurd edge counts saturate instead of overflowing.
        {Transformation::Affine, Dimensionality::Dim3D, 1, 0, 0, 0, 2000000000, 0, 0, false, 2147483647, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ranks " << c.contra << "," << c.co << " -> " << c.resultContra
                                        << "," << c.resultCo << ", edges " << c.edges);
        GenerationParameters p;
        p.transformation = static_cast<Transformation>(c.transformation);
        p.dimensionality = static_cast<Dimensionality>(c.dimensionality);
        p.inputContravariantRank = c.contra;
        p.inputCovariantRank = c.co;
        p.resultContravariantRank = c.resultContra;
        p.resultCovariantRank = c.resultCo;
        p.edgeCount = c.edges;
        p.lowerRanksIncluded = c.lowerRanks;
        EXPECT_EQ(resultRank(p), c.rank);
        EXPECT_EQ(lowerRanksInEffect(p), c.lowerInEffect);
        // In the last row 3 × 2,000,000,000 exceeds the int range, so the expected bound is the
        // int maximum.
        EXPECT_EQ(nodeBound(p), c.nodeBound);
        EXPECT_EQ(factorWidth(p), c.factorWidth);
    }
}

// Total becomes Independent only for Dim2D3D and Dim3D2D; other dimensionalities keep their
// setting, and Independent is never switched back.
TEST(DerivedValues, MixedDimensionalityForcesIndependentTransformations) {
    const struct {
        Dimensionality dimensionality;
        Transformations before, after;
    } cases[] = {{Dimensionality::Dim2D, Transformations::Total, Transformations::Total},
                 {Dimensionality::Dim3D, Transformations::Total, Transformations::Total},
                 {Dimensionality::Dim2D3D, Transformations::Total, Transformations::Independent},
                 {Dimensionality::Dim3D2D, Transformations::Total, Transformations::Independent},
                 {Dimensionality::Dim2D, Transformations::Independent, Transformations::Independent},
                 {Dimensionality::Dim3D2D, Transformations::Independent, Transformations::Independent}};
    for (const auto& c : cases) {
        GenerationParameters p;
        p.dimensionality = c.dimensionality;
        p.independentTransformations = c.before;
        forceIndependentForMixed(p);
        EXPECT_EQ(p.independentTransformations, c.after) << "dimensionality " << toInt(c.dimensionality);
    }
}

TEST(AdditionalOptions, Defaults) {
    const AdditionalOptions o;
    EXPECT_EQ(o.includeBorder, 1);
    EXPECT_EQ(o.describeNodes, 0);
    EXPECT_EQ(o.charactersInLine, 83);
    EXPECT_EQ(o.linesInPage, 38);
    EXPECT_EQ(o.horizontalSize, 256);
    EXPECT_EQ(o.verticalSize, 256);
    EXPECT_EQ(o.nodeRadius, 5);
    EXPECT_EQ(o.edgeDistance, 8);
    EXPECT_EQ(o.edgeThickness, 1);
    // Each colour carries a name so a failing channel says which colour it belongs to.
    const struct {
        const char* name;
        Rgb colour;
        int red, green, blue;
    } colours[] = {{"coordinate", o.coordinateColor, 0, 0, 0},
                   {"contravariant", o.contravariantColor, 255, 0, 255},
                   {"covariant", o.covariantColor, 0, 255, 0}};
    for (const auto& c : colours) {
        EXPECT_EQ(c.colour.red, c.red) << c.name;
        EXPECT_EQ(c.colour.green, c.green) << c.name;
        EXPECT_EQ(c.colour.blue, c.blue) << c.name;
    }
    EXPECT_EQ(o.numberOfTests, 5);
    EXPECT_EQ(o.derivativesOnDisk, DerivativesMode::None);
    EXPECT_EQ(o.toleranceRref, 0.0);
    EXPECT_EQ(o.toleranceSvd, 0.0);
}

}  // namespace
}  // namespace kalvira
