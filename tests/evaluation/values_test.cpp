// Invariant files as the commands write them, their values, exact group actions, and the family
// check.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/file_names.h"
#include "evaluation/export.h"
#include "evaluation/invariant_values.h"
#include "formats/formula.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

std::string fixtureFile(const std::string& name) { return test::fixture("evaluation/" + name); }

// familyfromname fills the parameters from the file name, and readinvariantset reads the file
// against them. Failures are only EXPECTed, so a bad fixture still returns a set and the test's
// own checks report what is missing.
InvariantSet readSet(const std::string& name) {
    GenerationParameters p;
    EXPECT_TRUE(familyfromname(name, p));
    InvariantSet set;
    std::string error;
    EXPECT_EQ(readinvariantset(fixtureFile(name), p, set, error), 0) << error;
    return set;
}

// The invariants are compiled and the moments computed up to the same set.maxOrder, so every
// moment a compiled term looks up is in the table. The result holds one value per entry of
// c.degree, which is one per output name.
std::vector<double> valuesOf(const InvariantSet& set, const Field& f, bool normalize = false) {
    CompiledInvariants c;
    std::string error;
    EXPECT_EQ(compileinvariants(set, set.maxOrder, c, error), 0) << error;
    MomentTable t;
    EXPECT_EQ(computemoments(f, set.maxOrder, true, 2, t, error), 0) << error;
    std::vector<double> v(c.degree.size());
    // Only the precise moments and the mass reach the evaluation; normalize is passed through
    // unchanged.
    EXPECT_EQ(evaluateinvariants(c, t.precise.data(), t.mass, normalize, v.data(), error), 0) << error;
    return v;
}

void expectSameValues(const std::vector<double>& a, const std::vector<double>& b, double tol,
                      const std::string& what) {
    // The size check comes first because the loop indexes b by a's indices; ASSERT_EQ leaves only
    // this helper, so the test goes on and reports any further failures.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(std::fabs(a[i] - b[i]), tol * std::max(std::fabs(a[i]), 1e-300)) << what << " value " << i;
}

TEST(InvariantValues, ReadsLabelsGraphsAndFamilyFromTheCommandsFiles) {
    InvariantSet rot = readSet("rotinv3indep.txt");
    EXPECT_EQ(rot.invariants.size(), 7u);
    EXPECT_EQ(rot.names.front(), "I1");
    EXPECT_EQ(rot.maxOrder, 6);
    EXPECT_FALSE(rot.labelsFile.empty());
    EXPECT_FALSE(rot.graphFile.empty());
    InvariantSet af = readSet("afinv6indep.txt");
    // The labels skip 10: the tenth invariant of the source was dependent.
    EXPECT_EQ(af.labels.size(), 17u);
    EXPECT_EQ(af.labels[9], 11);
    EXPECT_EQ(af.names[9], "I11");
    InvariantSet colour = readSet("af2D3Dvectadifbinvzo5indep.txt");
    EXPECT_EQ(colour.innerDim, 2);
    EXPECT_EQ(colour.outerDim, 3);
    EXPECT_EQ(colour.fieldComponents(), 3);
}

// A 9 x 8 image with a single component needs 72 values; the integer pixels from a fixed seed make
// the run repeatable.
TEST(InvariantValues, PolynomialsAreEvaluatedOnTheMomentTable) {
    InvariantSet rot = readSet("rotinv3indep.txt");
    Field f;
    f.shape = {9, 8, 1};
    std::mt19937 g(3);
    for (int i = 0; i < 72; ++i) f.values.push_back(std::uniform_int_distribution<int>(0, 255)(g));
    MomentTable t;
    std::string error;
    // The table is built again here so the test can read single moments and rebuild I1 and I2 by
    // hand from them.
    ASSERT_EQ(computemoments(f, 6, true, 1, t, error), 0);
    const std::vector<double> v = valuesOf(rot, f);
    const double m20 = t.at(0, 2, 0), m11 = t.at(0, 1, 1), m02 = t.at(0, 0, 2);
    EXPECT_NEAR(v[0], m20 + m02, 1e-12 * std::fabs(v[0]));
    EXPECT_NEAR(v[1], m20 * m20 + 2 * m11 * m11 + m02 * m02, 1e-12 * v[1]);
    const std::vector<double> n = valuesOf(rot, f, true);
    // I1 has one factor of order 2: normalised by m00^(2/2 + 1).
    EXPECT_NEAR(n[0], v[0] / (t.mass * t.mass), 1e-12 * std::fabs(n[0]));
}

// A point set, its image under an exact map, and the invariants that must not change.
struct GroupCase {
    // A is applied to the 2D point coordinates. B is applied to the three values of each point and
    // is left all zero when a point carries one value.
    const char* set;
    int components;
    double A[2][2];
    double B[3][3];
};

TEST(InvariantValues, ExactGroupActionsKeepTheValues) {
    // Every matrix is an integer matrix and every coordinate an integer, so each image point is
    // exact. The rotation and the two integer maps have determinant 1, the mirror -1, and B has
    // determinant 1 (2*1 - 1*1, times 1).
    const GroupCase cases[] = {
        {"rotinv3indep.txt", 1, {{0, -1}, {1, 0}}, {}},  // rotation by 90 degrees
        {"rotinv3indep.txt", 1, {{1, 0}, {0, -1}}, {}},  // mirror
        {"afinv6indep.txt", 1, {{2, 1}, {1, 1}}, {}},    // integer, determinant 1
        {"afinv6indep.txt", 1, {{1, 3}, {0, 1}}, {}},    // shear
        {"af2D3Dvectadifbinvzo5indep.txt", 3, {{0, -1}, {1, 0}}, {{2, 1, 0}, {1, 1, 0}, {0, 0, 1}}},
    };
    std::mt19937 g(17);
    for (const GroupCase& c : cases) {
        InvariantSet set = readSet(c.set);
        Field a;
        a.pointSet = true;
        a.dims = 2;
        a.components = c.components;
        // Coordinates fall in [-20, 20] and values in 1..9. The values are positive, so the total
        // mass is never zero.
        for (int i = 0; i < 40; ++i) {
            a.coords.push_back(std::uniform_int_distribution<int>(-20, 20)(g));
            a.coords.push_back(std::uniform_int_distribution<int>(-20, 20)(g));
            for (int k = 0; k < c.components; ++k)
                a.values.push_back(std::uniform_int_distribution<int>(1, 9)(g));
        }
        a.shape = {40, 1, 1};
        // Copying a keeps the values unchanged for the single-component cases; only the
        // coordinates are then rewritten.
        Field b = a;
        for (int i = 0; i < 40; ++i) {
            const double x = a.coords[2 * i], y = a.coords[2 * i + 1];
            // The shift by (5, -3) is added after the linear map, so each invariant must also keep
            // its value under translation.
            b.coords[2 * i] = c.A[0][0] * x + c.A[0][1] * y + 5;
            b.coords[2 * i + 1] = c.A[1][0] * x + c.A[1][1] * y - 3;
            if (c.components == 3)
                for (int k = 0; k < 3; ++k) {
                    double v = 0;
                    // The three values of point i sit at 3*i .. 3*i+2, and each new value is row k
                    // of B applied to them.
                    for (int j = 0; j < 3; ++j) v += c.B[k][j] * a.values[3 * i + j];
                    b.values[3 * i + k] = v;
                }
        }
        expectSameValues(valuesOf(set, a), valuesOf(set, b), 1e-9, c.set);
    }
}

// Vector-valued invariants of a vector field under a rotation of both the points and the vectors
// (A = B, any angle: the point set is moved exactly up to rounding): each result turns like a vector.
TEST(InvariantValues, VectorInvariantsTurnWithTheField) {
    InvariantSet set = readSet("rotvecttsnormlr3indep.txt");
    // Four invariants but eight names: each vector-valued invariant yields two outputs, suffixed
    // _0 and _1.
    ASSERT_EQ(set.invariants.size(), 4u);
    EXPECT_EQ(set.names,
              (std::vector<std::string>{"I1_0", "I1_1", "I2_0", "I2_1", "I3_0", "I3_1", "I4_0", "I4_1"}));
    std::mt19937 g(23);
    std::uniform_real_distribution<double> u(-3, 3);
    Field a;
    a.pointSet = true;
    a.dims = 2;
    a.components = 2;
    for (int i = 0; i < 30; ++i)
        for (int k = 0; k < 2; ++k) a.coords.push_back(u(g)), a.values.push_back(u(g));
    a.shape = {30, 1, 1};
    // The angle is not a multiple of 90 degrees, so the moved coordinates are no longer integers
    // and agreement holds only up to rounding.
    const double c = std::cos(0.5236), s = std::sin(0.5236);
    Field b = a;
    for (int i = 0; i < 30; ++i) {
        b.coords[2 * i] = c * a.coords[2 * i] - s * a.coords[2 * i + 1] + 2;
        b.coords[2 * i + 1] = s * a.coords[2 * i] + c * a.coords[2 * i + 1] - 1;
        // The vectors are rotated by the same c and s as the points but not translated.
        b.values[2 * i] = c * a.values[2 * i] - s * a.values[2 * i + 1];
        b.values[2 * i + 1] = s * a.values[2 * i] + c * a.values[2 * i + 1];
    }
    const std::vector<double> va = valuesOf(set, a), vb = valuesOf(set, b);
    // Outputs come in pairs, so the expected pair is va's pair rotated by c and s. The tolerance
    // scales with the pair's length, so a zero pair must stay zero.
    for (std::size_t i = 0; i < va.size(); i += 2) {
        const double x = c * va[i] - s * va[i + 1], y = s * va[i] + c * va[i + 1];
        const double norm = std::hypot(va[i], va[i + 1]);
        EXPECT_NEAR(vb[i], x, 1e-9 * norm) << set.names[i];
        EXPECT_NEAR(vb[i + 1], y, 1e-9 * norm) << set.names[i];
    }
}

// checkfamily takes the set, the data's dimension, its values per sample and a file name. It
// returns an empty string when they fit the set, and otherwise a message naming the file in
// quotes.
TEST(InvariantValues, FamilyMismatchSaysWhatToDo) {
    InvariantSet rot = readSet("rotinv3indep.txt");
    InvariantSet colour = readSet("af2D3Dvectadifbinvzo5indep.txt");
    EXPECT_EQ(checkfamily(rot, 2, 1, "a.png"), "");
    EXPECT_EQ(checkfamily(colour, 2, 3, "a.png"), "");
    const std::string scalarOnColour = checkfamily(rot, 2, 3, "photo.jpg");
    EXPECT_NE(scalarOnColour.find("'photo.jpg'"), std::string::npos);
    EXPECT_NE(scalarOnColour.find("--channel"), std::string::npos);
    EXPECT_NE(scalarOnColour.find("--grey"), std::string::npos);
    EXPECT_NE(checkfamily(rot, 3, 1, "stack.tif").find("are 3D"), std::string::npos);
    EXPECT_NE(checkfamily(colour, 2, 1, "grey.png").find("3 values per sample"), std::string::npos);
}

TEST(InvariantValues, DamagedOrEmptyInvariantFilesAreRefused) {
    test::TempDir dir;
    test::writeFile(dir / "empty.txt", "\n\n");
    // The indep file holds one invariant, while the labels file beside it (same stem, labels
    // suffix) holds two numbers.
    test::writeFile(dir / "badlabelsindep.txt", "\n1 2 1 \n1 2 0 \n1 0 2 \n");
    test::writeFile(dir / "badlabelslabels.txt", "4 5 ");
    GenerationParameters p;
    InvariantSet set;
    std::string error;
    EXPECT_EQ(readinvariantset(dir / "missing.txt", p, set, error), -1);
    EXPECT_NE(error.find("cannot be opened"), std::string::npos);
    EXPECT_EQ(readinvariantset(dir / "empty.txt", p, set, error), -1);
    EXPECT_NE(error.find("holds no invariants"), std::string::npos);
    // Labels that do not fit do not stop the read: a warning is set and the single invariant is
    // named I1 by position.
    ASSERT_EQ(readinvariantset(dir / "badlabelsindep.txt", p, set, error), 0) << error;
    EXPECT_NE(set.warning.find("labels"), std::string::npos);
    EXPECT_EQ(set.names, std::vector<std::string>{"I1"});
}

// Every format of `export` prints the polynomials from the one formula value: each output's table
// row, code and JSON terms are its formula's, and a row of a vector field stays byte for byte what the
// table has always held (index values counted from 1 before the exponents).
TEST(Export, EveryFormatPrintsTheFormulaValue) {
    for (const char* name : {"rotinv3indep.txt", "af2D3Dvectadifbinvzo5indep.txt"}) {
        SCOPED_TRACE(name);
        const InvariantSet set = readSet(name);
        std::string table, python, c, json, error;
        ASSERT_EQ(exportinvariants(set, ExportFormat::LatexTable, table, error), 0) << error;
        ASSERT_EQ(exportinvariants(set, ExportFormat::Python, python, error), 0) << error;
        ASSERT_EQ(exportinvariants(set, ExportFormat::C, c, error), 0) << error;
        ASSERT_EQ(exportinvariants(set, ExportFormat::Json, json, error), 0) << error;
        // output walks set.names across all invariants; a vector-valued invariant advances it once
        // per component formula.
        std::size_t output = 0;
        for (std::size_t i = 0; i < set.invariants.size(); ++i)
            for (const formats::Formula& f :
                 formats::invariantFormulas(set.invariants[i], "I", set.labels[i], set.components[i])) {
                // at is the output's position, used as the array index in the Python v[] and the C
                // out[] lines.
                const std::string at = std::to_string(output), outputName = set.names[output++];
                // A table row starts with the output name and the invariant's factor count, then
                // further on the term count and the formula's LaTeX, ending in a LaTeX line break.
                EXPECT_NE(
                    table.find("\n" + outputName + " & " + std::to_string(set.invariants[i].factors) + " & "),
                    std::string::npos);
                EXPECT_NE(
                    table.find(" & " + std::to_string(f.terms.size()) + " & $" + f.latexTable() + "$ \\\\\n"),
                    std::string::npos)
                    << outputName;
                // In the Python syntax, coefficients are written bare and moments are read as
                // m[...] on indented continuation lines.
                EXPECT_NE(python.find("    v[" + at + "] = (" +
                                      f.code({"0.0", "\n        ", "", "", "m[", "]"}) + ")\n"),
                          std::string::npos)
                    << outputName;
                EXPECT_NE(c.find("    out[" + at +
                                 "] =" + f.code({" 0.0", "\n        ", "(", ")", "KALVIRA_M(", ")"}) + ";\n"),
                          std::string::npos)
                    << outputName;
                EXPECT_NE(json.find("\"terms\": " + f.jsonTerms() + "}"), std::string::npos) << outputName;
            }
        // The formulas of all invariants together must account for every output of the set, no
        // more and no fewer.
        EXPECT_EQ(output, set.outputs());
        if (set.contraRank == 1) {
            // This row has six terms, one per ordering of the superscripts 1, 2, 3 over the three
            // moments, with alternating signs; the superscripts show index values counted from 1.
            EXPECT_NE(
                table.find("\nI1 & 3 & 2 & 6 & $m^{1}_{00}m^{2}_{10}m^{3}_{01} - \\allowbreak "
                           "m^{1}_{00}m^{3}_{10}m^{2}_{01} - \\allowbreak m^{2}_{00}m^{1}_{10}m^{3}_{01} + "
                           "\\allowbreak m^{2}_{00}m^{3}_{10}m^{1}_{01} + \\allowbreak "
                           "m^{3}_{00}m^{1}_{10}m^{2}_{01} - \\allowbreak m^{3}_{00}m^{2}_{10}m^{1}_{01}$ "
                           "\\\\\n"),
                std::string::npos)
                << table;
        }
    }
}

}  // namespace
}  // namespace kalvira
