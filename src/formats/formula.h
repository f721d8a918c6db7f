#pragma once
// The formula of an invariant as a small expression value: terms of a coefficient and powers of
// moments. It prints as the LaTeX of the document, as Unicode for a terminal (m₂₀² + 2m₁₁²), as HTML
// for the window (<i>m</i><sub>20</sub><sup>2</sup>), as plain text that Python and SymPy read
// (m20**2 + 2*m11**2), and in the notations of `export` (its LaTeX table, the sums of products of
// its Python and C code, its JSON terms); every command and front end prints from it.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/invariant.h"

namespace kalvira::formats {

// A moment raised to a power: its exponents (one per inner axis) and the index values of the field
// (contravariant, then covariant), as the invariant file stores them, and the field component they
// name (fieldComponent).
struct MomentPower {
    std::vector<int> exponents;
    std::vector<int> contravariant;
    std::vector<int> covariant;
    int power = 1;
    int component = 0;
};

// A coefficient times a product of moment powers (equal factors in a row are one power).
struct FormulaTerm {
    double coefficient = 0.0;
    std::vector<MomentPower> moments;
};

// How generated code writes a sum of products (Formula::code): the empty sum, what comes before each
// term, the brackets of a coefficient and of a lookup in the moment table ("m[0, 2, 0]").
struct CodeSyntax {
    const char* zero;
    const char* termBreak;
    const char* coefficientOpen;
    const char* coefficientClose;
    const char* lookupOpen;
    const char* lookupClose;
};

// One equation: the symbol (as LaTeX names it: "\\Phi", "I", "P", "T" or "V"), the component of a
// tensor-valued invariant (counted from 1; 0 for a scalar one), the invariant's number and its terms.
struct Formula {
    std::string symbol;
    int component = 0;
    int label = 0;
    std::vector<FormulaTerm> terms;

    // "\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}", "P^{(2)}_{3}=(m_{20}^{(1)})^{2}+m_{12,0,1(1)}".
    std::string latex() const;
    // "Φ₁ = m₂₀² + 2m₁₁² + m₀₂²".
    std::string unicode() const;
    // "Φ<sub>1</sub> = <i>m</i><sub>20</sub><sup>2</sup> + ...".
    std::string html() const;
    // "Phi_1 = m20**2 + 2*m11**2 + m02**2", "P_3_2 = m20_1**2 + m12_0_1_1": a moment is "m" and its
    // exponents (joined by "_" when one is 10 or more), then "_" and its contravariant values, then
    // "_" and its covariant values.
    std::string plain() const;

    // The polynomial alone as the LaTeX table of `export` writes it: "m_{20}^{2} + \allowbreak 2
    // m_{11}^{2}", "-{m^{12}_{20}}^{2}": the index values counted from 1 before the exponents, exact
    // coefficients (exactCoefficient) followed by a blank.
    std::string latexTable() const;
    // The polynomial as the generated code of `export` writes it: one term a line (each after
    // syntax.termBreak, from the second on after "+ "), the exact coefficient in the syntax's brackets,
    // then " * " and a lookup of the moment table (component, exponents) for each factor, a power
    // written as that many factors; syntax.zero when there are no terms.
    std::string code(const CodeSyntax& syntax) const;
    // The terms as the JSON of `export` lists them: "[[1, [[0, 2, 0], [0, 2, 0]]], ...]", a term
    // [coefficient, factors] and a factor [component, exponents...], a power written as that many
    // factors.
    std::string jsonTerms() const;
};

// A number with as many digits as it takes to read back the same double ("%.17g"): the coefficients
// of `export`, whose code must compute what `evaluate` computes.
std::string exactCoefficient(double value);

// The field component a factor of an invariant refers to: its index values (contravariant, then
// covariant) as the digits of a number in base outerDim, the first index the lowest digit. It is the
// component's place in a moment table of `evaluate` and `export`.
int fieldComponent(const Invariant& inv, const std::int16_t* factor);

// The exponents of a moment as its subscript writes them: run together when each is below 10
// ("20"), else separated by commas ("12,0,1"). The viewer searches moments by this text.
std::string exponentText(const std::vector<int>& exponents);

// Term t of an invariant.
FormulaTerm formulaTerm(const Invariant& inv, int t);

// The equations of an invariant, one per component (its terms cut into `components` equal runs),
// with the terms whose coefficient is 0 (fillers of tensor components) left out.
std::vector<Formula> invariantFormulas(const Invariant& inv, const std::string& symbol, int label,
                                       int components);

// A term as the document writes it: its sign (none for the first term of an equation, and none for a
// coefficient of 0), coefficient and moments.
std::string latexTerm(const FormulaTerm& term, bool first);

}  // namespace kalvira::formats
