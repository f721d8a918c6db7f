/*
 * Builds Formula values from an Invariant's terms and prints them in several notations. LaTeX,
 * Unicode and HTML share one printer switched by Notation, while plain text, the LaTeX table, code
 * and JSON each have their own loop. formulaTerm merges runs of equal factors into one power for
 * display; code and JSON expand each power back into single factors through eachFactor. Display
 * forms use formatCoefficient, while the table, code and JSON forms use exactCoefficient (%.17g)
 * so the value can be read back exactly.
 */
#include "formats/formula.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvira::formats {

namespace detail {
namespace {

enum class Notation { Latex, Unicode, Html };

// An index list: run together when every value is below 10, else separated by `separator`. Plain
// text also separates a negative value (a minus sign between digits would read as a subtraction).
std::string indexList(const std::vector<int>& values, const char* separator, bool plain) {
    // For example, {2,0} gives "20", {12,3} gives "12,3", and in plain text {1,-1} gives "1_-1"
    // instead of "1-1".
    bool together = true;
    for (int v : values)
        if (v >= 10 || (plain && v < 0)) together = false;
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && !together) out += separator;
        out += std::to_string(values[i]);
    }
    return out;
}

// UTF-8 sub- and superscript forms of the characters of an index.
std::string unicodeScript(char c, bool super) {
    static const char* const kSub[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
    static const char* const kSuper[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    // Digits index their table by offset from '0'; a character without a script form is returned
    // unchanged.
    if (c >= '0' && c <= '9') return super ? kSuper[c - '0'] : kSub[c - '0'];
    switch (c) {
        case '(':
            return super ? "⁽" : "₍";
        case ')':
            return super ? "⁾" : "₎";
        case '+':
            return super ? "⁺" : "₊";
        case '-':
            return super ? "⁻" : "₋";
        default:
            return std::string(1, c);
    }
}

// A sub- or superscript.
std::string script(const std::string& text, bool super, Notation n) {
    switch (n) {
        case Notation::Latex:
            return (super ? "^{" : "_{") + text + "}";
        case Notation::Html:
            return (super ? "<sup>" : "<sub>") + text + (super ? "</sup>" : "</sub>");
        case Notation::Unicode: {
            std::string out;
            for (char c : text) out += unicodeScript(c, super);
            return out;
        }
    }
    // Reached only for a value outside the three enumerators.
    return text;
}

// The sign and coefficient of a term as LaTeX writes them: "-" for -1, nothing (first) or "+" for
// 1, else the coefficient with a "+" before a later positive one; nothing for 0.
std::string latexCoefficient(double c, bool first) {
    if (c == 0.0) return {};
    if (c == -1.0) return "-";
    if (c == 1.0) return first ? "" : "+";
    // A negative coefficient other than -1 carries its own minus sign from formatCoefficient, so
    // only a positive later one needs the "+".
    return (!first && c > 0 ? "+" : "") + formatCoefficient(c);
}

// The same on a screen: a sign between terms is spaced (" + ", " - "), the sign of the first term
// is not; every sign of a later term's text counts as one between terms.
std::string screenCoefficient(double c, bool first) {
    std::string out;
    bool atStart = first;
    for (char ch : latexCoefficient(c, first)) {
        if ((ch == '+' || ch == '-') && !atStart)
            out += ch == '+' ? " + " : " - ";
        else
            out += ch;
        // Only the first character of the first term stays unspaced; every later sign, including
        // all signs of a later term, gets spaces.
        atStart = false;
    }
    return out;
}

std::string printTerm(const FormulaTerm& term, bool first, Notation n) {
    std::string out = n == Notation::Latex ? latexCoefficient(term.coefficient, first)
                                           : screenCoefficient(term.coefficient, first);
    const char* letter = n == Notation::Html ? "<i>m</i>" : "m";
    for (const MomentPower& m : term.moments) {
        // A power of a moment with an upper index is set in parentheses.
        const bool parenthesized = m.power > 1 && !m.contravariant.empty();
        if (parenthesized) out += "(";
        std::string lower = indexList(m.exponents, ",", false);
        // For example, exponents {2,0} with covariant {1} give the lower index "20(1)", so LaTeX
        // prints "m_{20(1)}".
        if (!m.covariant.empty()) lower += "(" + indexList(m.covariant, ",", false) + ")";
        out += letter + script(lower, false, n);
        if (!m.contravariant.empty())
            out += script("(" + indexList(m.contravariant, ",", false) + ")", true, n);
        if (parenthesized) out += ")";
        if (m.power > 1) out += script(std::to_string(m.power), true, n);
    }
    return out;
}

std::string printFormula(const Formula& f, Notation n) {
    // Only the LaTeX command "\Phi" is replaced by the Greek letter, and only outside LaTeX; any
    // other symbol is printed as given.
    std::string out = n == Notation::Latex || f.symbol != "\\Phi" ? f.symbol : std::string("Φ");
    // A component of 0 marks a scalar result and gets no superscript; tensor components are
    // numbered from 1.
    if (f.component > 0) out += script("(" + std::to_string(f.component) + ")", true, n);
    out += script(std::to_string(f.label), false, n);
    out += n == Notation::Latex ? "=" : " = ";
    for (std::size_t t = 0; t < f.terms.size(); ++t) out += printTerm(f.terms[t], t == 0, n);
    // A formula whose terms were all dropped prints as "symbol = 0".
    if (f.terms.empty()) out += "0";
    return out;
}

std::string plainMoment(const MomentPower& m) {
    // For example, exponents {2,0}, contravariant {0,1} and power 2 give "m20_01**2".
    std::string name = "m" + indexList(m.exponents, "_", true);
    if (!m.contravariant.empty()) name += "_" + indexList(m.contravariant, "_", true);
    if (!m.covariant.empty()) name += "_" + indexList(m.covariant, "_", true);
    if (m.power > 1) name += "**" + std::to_string(m.power);
    return name;
}

// A moment as the export's LaTeX table writes it: "m_{20}", "m^{12}_{20}" (the index values counted
// from 1), a power "m_{20}^{2}" or "{m^{12}_{20}}^{2}".
std::string tableMoment(const MomentPower& m) {
    std::string out = "m";
    if (!m.contravariant.empty() || !m.covariant.empty()) {
        out += "^{";
        for (int v : m.contravariant) out += std::to_string(v + 1);
        for (int v : m.covariant) out += std::to_string(v + 1);
        out += "}";
    }
    out += "_{";
    for (int e : m.exponents) out += std::to_string(e);
    out += "}";
    if (m.power > 1) {
        if (!m.contravariant.empty() || !m.covariant.empty()) out = "{" + out + "}";
        out += "^{" + std::to_string(m.power) + "}";
    }
    return out;
}

// Every factor of a term in order, a power as that many factors: what the code and the JSON of the
// export look up one by one.
template <typename Visit>
void eachFactor(const FormulaTerm& term, Visit visit) {
    for (const MomentPower& m : term.moments)
        for (int p = 0; p < m.power; ++p) visit(m);
}

}  // namespace
}  // namespace detail

std::string Formula::latex() const { return detail::printFormula(*this, detail::Notation::Latex); }
std::string Formula::unicode() const { return detail::printFormula(*this, detail::Notation::Unicode); }
std::string Formula::html() const { return detail::printFormula(*this, detail::Notation::Html); }

std::string Formula::plain() const {
    std::string out = (symbol == "\\Phi" ? std::string("Phi") : symbol) + "_" + std::to_string(label);
    if (component > 0) out += "_" + std::to_string(component);
    out += " =";
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const double c = terms[t].coefficient;
        // The sign is written here, so only the magnitude follows; a magnitude of 1 is left out,
        // and a term whose product stays empty then prints "1".
        out += c < 0 ? (t == 0 ? " -" : " - ") : (t == 0 ? " " : " + ");
        std::string product;
        if (std::fabs(c) != 1.0) product = formatCoefficient(std::fabs(c));
        for (const MomentPower& m : terms[t].moments)
            product += (product.empty() ? "" : "*") + detail::plainMoment(m);
        out += product.empty() ? "1" : product;
    }
    if (terms.empty()) out += " 0";
    return out;
}

std::string Formula::latexTable() const {
    std::string out;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const double c = terms[t].coefficient;
        if (t > 0)
            out += c < 0 ? " - \\allowbreak " : " + \\allowbreak ";
        else if (c < 0)
            out += "-";
        const double magnitude = std::fabs(c);
        // A constant term (no moments) always prints its coefficient, even when it is 1.
        if (magnitude != 1.0 || terms[t].moments.empty()) out += exactCoefficient(magnitude) + " ";
        for (const MomentPower& m : terms[t].moments) out += detail::tableMoment(m);
    }
    if (terms.empty()) out += "0";
    return out;
}

std::string Formula::code(const CodeSyntax& syntax) const {
    std::string out;
    // With no terms only syntax.zero is emitted; otherwise every term, the first included, starts
    // with termBreak.
    if (terms.empty()) out += syntax.zero;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        out += syntax.termBreak;
        if (t > 0) out += "+ ";
        // The coefficient is always written, even when it is 1, with its own sign inside the
        // coefficient brackets; "+ " only joins the terms.
        out += syntax.coefficientOpen + exactCoefficient(terms[t].coefficient) + syntax.coefficientClose;
        detail::eachFactor(terms[t], [&](const MomentPower& m) {
            out += " * ";
            out += syntax.lookupOpen + std::to_string(m.component);
            for (int e : m.exponents) out += ", " + std::to_string(e);
            out += syntax.lookupClose;
        });
    }
    return out;
}

std::string Formula::jsonTerms() const {
    std::string out = "[";
    for (std::size_t t = 0; t < terms.size(); ++t) {
        // The output shape is [[coef, [[component, e...], ...]], ...], one inner list per factor,
        // so a power p appears p times.
        out += (t ? ", [" : "[") + exactCoefficient(terms[t].coefficient) + ", [";
        bool firstFactor = true;
        detail::eachFactor(terms[t], [&](const MomentPower& m) {
            out += (firstFactor ? "[" : ", [") + std::to_string(m.component);
            for (int e : m.exponents) out += ", " + std::to_string(e);
            out += "]";
            firstFactor = false;
        });
        out += "]]";
    }
    return out + "]";
}

std::string exponentText(const std::vector<int>& exponents) {
    return detail::indexList(exponents, ",", false);
}

std::string exactCoefficient(double value) {
    char text[64];
    // 17 significant digits are enough for any double to read back as the same value.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

int fieldComponent(const Invariant& inv, const std::int16_t* factor) {
    int component = 0, digit = 1;
    // The upper and then lower indices after the innerDim exponents are read as digits in base
    // outerDim, least significant first: with outerDim 2, indices (1,0) give 1 and (0,1) give 2.
    for (int j = 0; j < inv.contraRank + inv.coRank; ++j, digit *= inv.outerDim)
        component += factor[inv.innerDim + j] * digit;
    return component;
}

FormulaTerm formulaTerm(const Invariant& inv, int t) {
    FormulaTerm term;
    term.coefficient = inv.coef[static_cast<std::size_t>(t)];
    const int width = inv.factorWidth();
    const std::int16_t* factors = inv.term(t);
    auto factor = [&](int i) { return factors + static_cast<std::size_t>(i) * width; };
    for (int i = 0; i < inv.factors;) {
        // Equal factors in a row are one power.
        int power = 1;
        // Only consecutive equal factors merge; an equal factor appearing later in the term starts
        // its own MomentPower.
        while (i + power < inv.factors && std::equal(factor(i), factor(i) + width, factor(i + power)))
            ++power;
        const std::int16_t* f = factor(i);
        const std::int16_t* contra = f + inv.innerDim;
        const std::int16_t* co = contra + inv.contraRank;
        MomentPower m;
        // A factor holds innerDim exponents, then contraRank upper indices, then coRank lower
        // indices.
        m.exponents.assign(f, contra);
        m.contravariant.assign(contra, co);
        m.covariant.assign(co, co + inv.coRank);
        m.power = power;
        m.component = fieldComponent(inv, f);
        term.moments.push_back(std::move(m));
        i += power;
    }
    return term;
}

std::vector<Formula> invariantFormulas(const Invariant& inv, const std::string& symbol, int label,
                                       int components) {
    std::vector<Formula> out;
    const bool tensor = inv.resultContraRank + inv.resultCoRank > 0;
    const int count = components > 0 ? components : 1;
    // Terms lie in consecutive blocks of perComponent, one block per component: 12 terms over 3
    // components give terms 0-3, 4-7 and 8-11.
    const int perComponent = inv.terms / count;
    for (int j = 0; j < count; ++j) {
        Formula f;
        f.symbol = symbol;
        f.component = tensor ? j + 1 : 0;
        f.label = label;
        for (int k = 0; k < perComponent; ++k) {
            const int t = j * perComponent + k;
            // Terms with coefficient 0 are dropped, so a component can end up with no terms and
            // print as 0.
            if (inv.coef[static_cast<std::size_t>(t)] != 0.0) f.terms.push_back(formulaTerm(inv, t));
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::string latexTerm(const FormulaTerm& term, bool first) {
    // Prints one term on its own in LaTeX; first decides whether a leading "+" is written.
    return detail::printTerm(term, first, detail::Notation::Latex);
}

}  // namespace kalvira::formats
