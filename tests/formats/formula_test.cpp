// The formula value of an invariant in every notation the program prints: the document's LaTeX, HTML
// for the window, Unicode for a terminal, plain text for Python, and the export's LaTeX table, code
// and JSON terms.
#include "formats/formula.h"

#include <gtest/gtest.h>

#include "support/invariant_builder.h"

namespace kalvira {
namespace {

using formats::CodeSyntax;
using formats::Formula;
using formats::MomentPower;

TEST(Formula, PrintsInEveryNotation) {
    struct Case {
        Formula formula;
        const char *latex, *html, *unicode, *plain, *table, *code, *json;
    };
    const MomentPower m20{{2, 0}, {}, {}, 2}, m11{{1, 1}, {}, {}, 2}, m02{{0, 2}, {}, {}, 2};
    const Case cases[] = {
        {{"\\Phi", 0, 1, {{1, {m20}}, {2, {m11}}, {1, {m02}}}},
         "\\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}",
         "Φ<sub>1</sub> = <i>m</i><sub>20</sub><sup>2</sup> + 2<i>m</i><sub>11</sub><sup>2</sup> + "
         "<i>m</i><sub>02</sub><sup>2</sup>",
         "Φ₁ = m₂₀² + 2m₁₁² + m₀₂²",
         "Phi_1 = m20**2 + 2*m11**2 + m02**2",
         "m_{20}^{2} + \\allowbreak 2 m_{11}^{2} + \\allowbreak m_{02}^{2}",
         "|1 * m[0, 2, 0] * m[0, 2, 0]|+ 2 * m[0, 1, 1] * m[0, 1, 1]|+ 1 * m[0, 0, 2] * m[0, 0, 2]",
         "[[1, [[0, 2, 0], [0, 2, 0]]], [2, [[0, 1, 1], [0, 1, 1]]], [1, [[0, 0, 2], [0, 0, 2]]]]"},
        {{"I", 0, 2, {{-3, {{{2, 0}, {}, {}, 1}, {{0, 2}, {}, {}, 1}}}, {-1, {m11}}}},
         "I_{2}=-3m_{20}m_{02}-m_{11}^{2}",
         "I<sub>2</sub> = -3<i>m</i><sub>20</sub><i>m</i><sub>02</sub> - "
         "<i>m</i><sub>11</sub><sup>2</sup>",
         "I₂ = -3m₂₀m₀₂ - m₁₁²",
         "I_2 = -3*m20*m02 - m11**2",
         "-3 m_{20}m_{02} - \\allowbreak m_{11}^{2}",
         "|-3 * m[0, 2, 0] * m[0, 0, 2]|+ -1 * m[0, 1, 1] * m[0, 1, 1]",
         "[[-3, [[0, 2, 0], [0, 0, 2]]], [-1, [[0, 1, 1], [0, 1, 1]]]]"},
        // Moments of a field with indices: the document writes the index values as the file has them,
        // the export's table counts them from 1 and its code looks up their component.
        {{"P", 2, 3, {{1, {{{2, 0}, {1}, {}, 2, 1}}}, {1, {{{12, 0, 1}, {}, {1}, 1, 1}}}}},
         "P^{(2)}_{3}=(m_{20}^{(1)})^{2}+m_{12,0,1(1)}",
         "P<sup>(2)</sup><sub>3</sub> = (<i>m</i><sub>20</sub><sup>(1)</sup>)<sup>2</sup> + "
         "<i>m</i><sub>12,0,1(1)</sub>",
         "P⁽²⁾₃ = (m₂₀⁽¹⁾)² + m₁₂,₀,₁₍₁₎",
         "P_3_2 = m20_1**2 + m12_0_1_1",
         "{m^{2}_{20}}^{2} + \\allowbreak m^{2}_{1201}",
         "|1 * m[1, 2, 0] * m[1, 2, 0]|+ 1 * m[1, 12, 0, 1]",
         "[[1, [[1, 2, 0], [1, 2, 0]]], [1, [[1, 12, 0, 1]]]]"},
        {{"V", 0, 4, {{2, {{{1, 0}, {0}, {}, 12}}}}},
         "V_{4}=2(m_{10}^{(0)})^{12}",
         "V<sub>4</sub> = 2(<i>m</i><sub>10</sub><sup>(0)</sup>)<sup>12</sup>",
         "V₄ = 2(m₁₀⁽⁰⁾)¹²",
         "V_4 = 2*m10_0**12",
         "2 {m^{1}_{10}}^{12}",
         "|2 * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * "
         "m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0] * m[0, 1, 0]",
         "[[2, [[0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0], "
         "[0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0]]]]"},
        // A first coefficient of -1 is a bare sign; the export writes coefficients that read back
        // exactly; no terms is 0.
        {{"I", 0, 5, {{-1, {{{3, 0}, {}, {}, 1}}}, {0.5, {{{0, 3}, {}, {}, 1}}}, {-1.0 / 3, {m11}}}},
         "I_{5}=-m_{30}+0.5m_{03}-0.333333m_{11}^{2}",
         "I<sub>5</sub> = -<i>m</i><sub>30</sub> + 0.5<i>m</i><sub>03</sub> - 0.333333<i>m</i><sub>11</sub>"
         "<sup>2</sup>",
         "I₅ = -m₃₀ + 0.5m₀₃ - 0.333333m₁₁²",
         "I_5 = -m30 + 0.5*m03 - 0.333333*m11**2",
         "-m_{30} + \\allowbreak 0.5 m_{03} - \\allowbreak 0.33333333333333331 m_{11}^{2}",
         "|-1 * m[0, 3, 0]|+ 0.5 * m[0, 0, 3]|+ -0.33333333333333331 * m[0, 1, 1] * m[0, 1, 1]",
         "[[-1, [[0, 3, 0]]], [0.5, [[0, 0, 3]]], [-0.33333333333333331, [[0, 1, 1], [0, 1, 1]]]]"},
        {{"T", 1, 6, {}},
         "T^{(1)}_{6}=0",
         "T<sup>(1)</sup><sub>6</sub> = 0",
         "T⁽¹⁾₆ = 0",
         "T_6_1 = 0",
         "0",
         "ZERO",
         "[]"},
    };
    const CodeSyntax syntax{"ZERO", "|", "", "", "m[", "]"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latex);
        EXPECT_EQ(c.formula.latex(), c.latex);
        EXPECT_EQ(c.formula.html(), c.html);
        EXPECT_EQ(c.formula.unicode(), c.unicode);
        EXPECT_EQ(c.formula.plain(), c.plain);
        EXPECT_EQ(c.formula.latexTable(), c.table);
        EXPECT_EQ(c.formula.code(syntax), c.code);
        EXPECT_EQ(c.formula.jsonTerms(), c.json);
    }
    // The C syntax brackets the coefficient and looks up through the table's macro.
    EXPECT_EQ(cases[1].formula.code({" 0.0", "\n  ", "(", ")", "KALVIRA_M(", ")"}),
              "\n  (-3) * KALVIRA_M(0, 2, 0) * KALVIRA_M(0, 0, 2)\n  + (-1) * KALVIRA_M(0, 1, 1) * "
              "KALVIRA_M(0, 1, 1)");
}

// A record's formulas: equal factors in a row are one power, each moment knows its field component
// (index values as digits in base outerDim, the first the lowest), fillers are left out and the terms
// are cut into the components.
TEST(Formula, FromAnInvariantRecord) {
    // 2D vector field (contravariant rank 1), vector-valued: components of two terms each, one a filler.
    Invariant inv = test::makeInvariant({.factors = 2, .outerDim = 2, .contraRank = 1, .resultContraRank = 1},
                                        {{2, {2, 0, 1, 2, 0, 1}},
                                         {-1, {1, 1, 0, 0, 2, 1}},
                                         {1, {1, 0, 1, 1, 0, 1}},
                                         {0, {0, 0, 0, 0, 0, 0}}});
    const std::vector<Formula> formulas = formats::invariantFormulas(inv, "P", 7, 2);
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0].latex(), "P^{(1)}_{7}=2(m_{20}^{(1)})^{2}-m_{11}^{(0)}m_{02}^{(1)}");
    EXPECT_EQ(formulas[0].jsonTerms(), "[[2, [[1, 2, 0], [1, 2, 0]]], [-1, [[0, 1, 1], [1, 0, 2]]]]");
    EXPECT_EQ(formulas[1].latexTable(), "{m^{2}_{10}}^{2}");
    EXPECT_EQ(formulas[1].terms.size(), 1u);
}

}  // namespace
}  // namespace kalvira
