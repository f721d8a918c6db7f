/*
 * Turns an invariant set into text in one of five forms: a Python module, a C source file, its C
 * header, a JSON description or a LaTeX table. exportinvariants rejects an empty set, builds the
 * output list once with outputsOf, pairing each output with its name, degree, weight and formula,
 * and passes it to the writer of the chosen form. The C source and header both embed cDefinitions,
 * so their sizes and table macros agree. Every writer prints formulas through Formula, as code
 * under a CodeSyntax, as JSON terms or as LaTeX.
 */
#include "evaluation/export.h"

#include <cstdio>
#include <sstream>

#include "formats/formula.h"

namespace kalvira {

namespace {

using formats::exactCoefficient;
using formats::Formula;

// One output value: its name, its number, its component (counted from 0), its degree and W, and its
// formula, which every format prints.
struct Output {
    std::string name;
    // label is the invariant's label from the set and component counts the output within its
    // invariant; weight comes from outputterms and degree from the invariant's factor count.
    int label = 0, component = 0, degree = 0, weight = 0;
    Formula formula;
};

// The formulas of an invariant are built when its component 0 arrives, and each entry of that
// invariant moves its own formula out, so an invariant's entries must follow its component 0.
// Names are taken from set.names by the running count of outputs, so set.names is in output order.
std::vector<Output> outputsOf(const InvariantSet& set) {
    std::vector<Output> outs;
    std::vector<Formula> formulas;
    for (const OutputTerms& ot : outputterms(set)) {
        const Invariant& inv = set.invariants[ot.invariant];
        // The formulas of an invariant, one per component, cut as outputterms cuts its terms.
        if (ot.component == 0)
            formulas =
                formats::invariantFormulas(inv, "I", set.labels[ot.invariant], set.components[ot.invariant]);
        Output o;
        o.name = set.names[outs.size()];
        o.label = set.labels[ot.invariant];
        o.component = ot.component;
        o.degree = inv.factors;
        o.weight = ot.weight;
        o.formula = std::move(formulas[static_cast<std::size_t>(ot.component)]);
        outs.push_back(std::move(o));
    }
    return outs;
}

// lead is the comment marker of the target, "%" for LaTeX and " *" inside C block comments, so
// with "%" the first line starts "% Invariants of".
std::string header(const InvariantSet& set, const char* lead) {
    std::ostringstream s;
    s << lead << " Invariants of '" << set.file << "', written by kalvira export.\n"
      << lead << " " << set.outputs() << " values; " << set.innerDim
      << "D coordinates; field of contravariant rank " << set.contraRank << " and covariant rank "
      << set.coRank << " in " << set.outerDim << "D (" << set.fieldComponents()
      << " value(s) per sample); moments up to order " << set.maxOrder << ".\n";
    return s.str();
}

// The sums of products of the generated Python and C code.
constexpr formats::CodeSyntax kPythonSyntax{"0.0", "\n        ", "", "", "m[", "]"};
// The last two strings bracket each moment reference: numpy indexing m[...] in Python, the
// KALVIRA_M macro written by cDefinitions in C.
constexpr formats::CodeSyntax kCSyntax{" 0.0", "\n        ", "(", ")", "KALVIRA_M(", ")"};

// ---------- Python ----------

std::string python(const InvariantSet& set, const std::vector<Output>& outs) {
    // The text treats d as 2 unless it is 3, both for the exponent list it documents and for the
    // branch moments() takes. DIMS, ORDER, COMPONENTS and the per-output lists NAMES, DEGREES and
    // WEIGHTS are module constants that moments() and the normalisation read at run time.
    const int d = set.innerDim;
    std::ostringstream s;
    s << "\"\"\"Invariants of '" << set.file << "', written by kalvira export.\n\n"
      << "invariants(m, mass=1.0, normalize=False) computes the " << outs.size()
      << " values from a moment table m, where\nm[k, e1, e2" << (d == 3 ? ", e3" : "")
      << "] is the central moment of component k with exponents e1, e2" << (d == 3 ? ", e3" : "")
      << ";\nmoments(array) computes that table and the mass from a NumPy array whose axes are the\n"
         "coordinates (and, for COMPONENTS > 1, a last axis of the field's values).\n"
         "normalize divides each value by |mass|^(WEIGHTS/DIMS + DEGREES).\n\"\"\"\n"
      << "import numpy as np\n\n"
      << "DIMS = " << d << "\nORDER = " << set.maxOrder << "\nCOMPONENTS = " << set.fieldComponents() << "\n";
    s << "NAMES = [";
    for (std::size_t i = 0; i < outs.size(); ++i) s << (i ? ", " : "") << jsonString(outs[i].name);
    s << "]\nDEGREES = [";
    for (std::size_t i = 0; i < outs.size(); ++i) s << (i ? ", " : "") << outs[i].degree;
    s << "]\nWEIGHTS = [";
    for (std::size_t i = 0; i < outs.size(); ++i) s << (i ? ", " : "") << outs[i].weight;
    s << "]\n\n\n";
    // With one component the values themselves are the weights and the mass; with several, each
    // sample's weight is f^T S^+ f, eigenvalues at or below 1e-12 of the largest being dropped
    // from the pseudo-inverse, and mass is the sum of the sample norms. Centroids come from these
    // weights, the table from powers of (index - centroid) up to order on each axis, and a zero
    // total weight raises ValueError. invariants() also accepts a one-component table without its
    // leading axis.
    s << R"PY(def moments(array, order=ORDER):
    """Central moments up to `order` and the mass of an array (see the module text)."""
    a = np.asarray(array, dtype=np.float64)
    if COMPONENTS == 1 and a.ndim == DIMS:
        a = a[..., np.newaxis]
    if a.ndim != DIMS + 1 or a.shape[-1] != COMPONENTS:
        raise ValueError("expected an array with %d coordinate axes and %d value(s) per sample" % (DIMS, COMPONENTS))
    if not np.all(np.isfinite(a)):
        raise ValueError("the array holds values that are not finite")
    flat = a.reshape(-1, COMPONENTS)
    if COMPONENTS == 1:
        w = flat[:, 0]
        mass = w.sum()
    else:
        # Weights that no invertible map of the values changes: w = f^T S^+ f, S = sum f f^T.
        lam, vec = np.linalg.eigh(flat.T @ flat)
        top = np.abs(lam).max()
        keep = lam > 1e-12 * top if top > 0 else np.zeros(lam.shape, dtype=bool)
        inv = np.zeros_like(lam)
        inv[keep] = 1.0 / lam[keep]
        sp = (vec * inv) @ vec.T
        w = np.einsum("nk,kl,nl->n", flat, sp, flat)
        mass = np.sqrt((flat * flat).sum(axis=1)).sum()
    wsum = w.sum()
    if wsum == 0:
        raise ValueError("zero total mass: the centroid is undefined")
    w = w.reshape(a.shape[:-1])
    powers = []
    for axis in range(DIMS):
        x = np.arange(a.shape[axis], dtype=np.float64)
        shape = [1] * DIMS
        shape[axis] = -1
        c = (w * x.reshape(shape)).sum() / wsum
        powers.append((x - c)[:, np.newaxis] ** np.arange(order + 1))
    m = np.zeros((COMPONENTS,) + (order + 1,) * DIMS)
    for k in range(COMPONENTS):
        if DIMS == 2:
            m[k] = powers[0].T @ a[..., k] @ powers[1]
        else:
            m[k] = np.einsum("ia,jb,kc,ijk->abc", powers[0], powers[1], powers[2], a[..., k], optimize=True)
    return m, mass


def invariants(m, mass=1.0, normalize=False):
    """The values of the invariants (in NAMES order) for the moment table m."""
    m = np.asarray(m, dtype=np.float64)
    if m.ndim == DIMS:
        m = m[np.newaxis]
    v = np.empty(len(NAMES))
)PY";
    // Each output becomes one assignment inside invariants(); the parentheses keep the expression
    // valid across the newline-and-indent string of kPythonSyntax.
    for (std::size_t i = 0; i < outs.size(); ++i)
        s << "    v[" << i << "] = (" << outs[i].formula.code(kPythonSyntax) << ")\n";
    // Value i is divided by |mass|^(WEIGHTS[i]/DIMS + DEGREES[i]); weight 2, DIMS 2 and degree 3
    // give |mass|^4.
    s << "    if normalize:\n"
         "        v /= np.abs(mass) ** (np.array(WEIGHTS) / DIMS + np.array(DEGREES))\n"
         "    return v\n";
    return s.str();
}

// ---------- C ----------

// The sizes and the table layout, shared by the C file and its header.
std::string cDefinitions(const InvariantSet& set, const std::vector<Output>& outs) {
    // KALVIRA_STRIDE counts the doubles of one component's table, (ORDER+1)^DIMS, and
    // KALVIRA_TABLE_SIZE is COMPONENTS times it; order 4, 2 dimensions and 3 components give 25
    // and 75.
    const int d = set.innerDim;
    std::ostringstream s;
    s << "#define KALVIRA_DIMS " << d << "\n#define KALVIRA_ORDER " << set.maxOrder
      << "\n#define KALVIRA_COMPONENTS " << set.fieldComponents() << "\n#define KALVIRA_OUTPUTS "
      << outs.size() << "\n";
    s << "#define KALVIRA_STRIDE ((size_t)(KALVIRA_ORDER + 1) * (KALVIRA_ORDER + 1)"
      << (d == 3 ? " * (KALVIRA_ORDER + 1)" : "") << ")\n";
    // The same product, computed here so the comment in the generated file shows the number.
    std::size_t size = static_cast<std::size_t>(set.fieldComponents());
    for (int e = 0; e < d; ++e) size *= static_cast<std::size_t>(set.maxOrder + 1);
    s << "/* Doubles of a moment table: KALVIRA_COMPONENTS * (KALVIRA_ORDER + 1)^KALVIRA_DIMS = " << size
      << ". */\n#define KALVIRA_TABLE_SIZE ((size_t)KALVIRA_COMPONENTS * KALVIRA_STRIDE)\n";
    // The table is laid out component first, then exponents with the last fastest: with order 4 in
    // 2D, KALVIRA_M(1, 2, 3) is m[25 + 2*5 + 3] = m[38].
    if (d == 2)
        s << "#define KALVIRA_M(k, a, b) m[(size_t)(k) * KALVIRA_STRIDE + (size_t)(a) * (KALVIRA_ORDER + 1) "
             "+ (b)]\n\n";
    else
        s << "#define KALVIRA_M(k, a, b, c) \\\n  m[(size_t)(k) * KALVIRA_STRIDE + ((size_t)(a) * "
             "(KALVIRA_ORDER + 1) + "
             "(b)) * (KALVIRA_ORDER + 1) + (c)]\n\n";
    return s.str();
}

std::string cHeader(const InvariantSet& set, const std::vector<Output>& outs) {
    std::ostringstream s;
    // The header repeats the definitions and declares the two tables and two functions that cCode
    // defines; stddef.h supplies size_t for the declarations and macros.
    s << "/*\n"
      << header(set, " *") << " *\n"
      << " * The declarations of the C file that `kalvira export --format c` writes beside this header.\n"
         " * m points to KALVIRA_TABLE_SIZE doubles (a moment table), out to KALVIRA_OUTPUTS doubles.\n */\n"
      << "#ifndef KALVIRA_INVARIANTS_H\n#define KALVIRA_INVARIANTS_H\n\n#include <stddef.h>\n\n"
      << cDefinitions(set, outs)
      << "extern const char* const kalvira_names[KALVIRA_OUTPUTS];\n"
         "extern const double kalvira_exponents[KALVIRA_OUTPUTS];\n"
         "/* The values of the invariants from the moment table m (KALVIRA_TABLE_SIZE doubles). */\n"
         "void kalvira_invariants(const double* m, double mass, int normalize, double* out);\n"
         "/* The central moment table m (KALVIRA_TABLE_SIZE doubles) and the mass of a row-major array of\n"
         " * shape[0] x ... x shape[KALVIRA_DIMS-1] samples of KALVIRA_COMPONENTS values; -1 for zero mass. "
         "*/\n"
         "int kalvira_moments(const double* data, const size_t* shape, double* m, double* mass);\n\n"
         "#endif\n";
    return s.str();
}

// The comment at the top of the C file: what the set is and how the two functions are called.
std::string cFileComment(const InvariantSet& set) {
    // thirdExponent adds ", e3" to the documented exponent list only for 3D sets.
    const int d = set.innerDim;
    const char* thirdExponent = d == 3 ? ", e3" : "";
    std::ostringstream s;
    s << "/*\n"
      << header(set, " *") << " *\n"
      << " * kalvira_invariants(m, mass, normalize, out) computes the values from a moment table m: the\n"
         " * central moment of component k with exponents (e1, e2"
      << thirdExponent << ") is KALVIRA_M(k, e1, e2" << thirdExponent
      << "),\n"
         " * a table of KALVIRA_TABLE_SIZE doubles.\n"
         " * kalvira_moments(data, shape, m, &mass) computes that table from a row-major array of\n"
         " * shape[0] x ... x shape[KALVIRA_DIMS-1] samples of KALVIRA_COMPONENTS values each; it returns "
         "-1\n"
         " * when the total mass is zero. normalize divides value i by |mass|^kalvira_exponents[i].\n */\n";
    return s.str();
}

// kalvira_names and kalvira_exponents: the name of each value and the power of |mass| that
// normalisation divides it by.
std::string cNameTables(const std::vector<Output>& outs, int innerDim) {
    std::ostringstream s;
    s << "const char* const kalvira_names[KALVIRA_OUTPUTS] = {";
    for (std::size_t i = 0; i < outs.size(); ++i) s << (i ? ", " : "") << jsonString(outs[i].name);
    s << "};\nconst double kalvira_exponents[KALVIRA_OUTPUTS] = {";
    for (std::size_t i = 0; i < outs.size(); ++i) {
        // The cast keeps the division in floating point, so the exponent may be fractional: weight
        // 3, innerDim 2 and degree 2 give 3.5, the same exponent the Python module computes.
        const double exponent = static_cast<double>(outs[i].weight) / innerDim + outs[i].degree;
        s << (i ? ", " : "") << exactCoefficient(exponent);
    }
    s << "};\n\n";
    return s.str();
}

// kalvira_invariants: one sum of products of KALVIRA_M entries for each value.
std::string cInvariantsFunction(const std::vector<Output>& outs) {
    std::ostringstream s;
    s << "void kalvira_invariants(const double* m, double mass, int normalize, double* out) {\n";
    // One assignment per output in output order, so out[i] pairs with kalvira_names[i] and
    // kalvira_exponents[i].
    for (std::size_t i = 0; i < outs.size(); ++i)
        s << "    out[" << i << "] =" << outs[i].formula.code(kCSyntax) << ";\n";
    // pow and fabs here, like sqrt in the moments code, need the math.h that cCode includes.
    s << "    if (normalize)\n"
         "        for (int i = 0; i < KALVIRA_OUTPUTS; ++i) out[i] /= pow(fabs(mass), "
         "kalvira_exponents[i]);\n}\n\n";
    return s.str();
}

// kalvira_moments and its helpers, the same for every set (the sizes come from the definitions).
constexpr const char* kCMomentsCode = R"C(#if KALVIRA_COMPONENTS > 1
/* Pseudo-inverse of the symmetric matrix s (n x n) by Jacobi rotations. */
static void kalvira_pinv(double* s, int n, double* out) {
    double v[KALVIRA_COMPONENTS * KALVIRA_COMPONENTS];
    for (int i = 0; i < n * n; ++i) v[i] = (i % (n + 1) == 0) ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0, all = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                all += s[i * n + j] * s[i * n + j];
                if (i != j) off += s[i * n + j] * s[i * n + j];
            }
        if (off <= 1e-30 * all) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (s[p * n + q] == 0.0) continue;
                double tau = (s[q * n + q] - s[p * n + p]) / (2.0 * s[p * n + q]);
                double t = (tau >= 0 ? 1.0 : -1.0) / (fabs(tau) + sqrt(1.0 + tau * tau));
                double c = 1.0 / sqrt(1.0 + t * t), sn = t * c;
                for (int k = 0; k < n; ++k) {
                    double a = s[k * n + p], b = s[k * n + q];
                    s[k * n + p] = c * a - sn * b;
                    s[k * n + q] = sn * a + c * b;
                }
                for (int k = 0; k < n; ++k) {
                    double a = s[p * n + k], b = s[q * n + k];
                    s[p * n + k] = c * a - sn * b;
                    s[q * n + k] = sn * a + c * b;
                }
                for (int k = 0; k < n; ++k) {
                    double a = v[k * n + p], b = v[k * n + q];
                    v[k * n + p] = c * a - sn * b;
                    v[k * n + q] = sn * a + c * b;
                }
            }
    }
    double top = 0.0;
    for (int i = 0; i < n; ++i)
        if (fabs(s[i * n + i]) > top) top = fabs(s[i * n + i]);
    for (int i = 0; i < n * n; ++i) out[i] = 0.0;
    for (int e = 0; e < n; ++e) {
        double l = s[e * n + e];
        if (!(top > 0) || l <= 1e-12 * top) continue;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) out[i * n + j] += v[i * n + e] * v[j * n + e] / l;
    }
}
#endif

/* Centroid weight of one sample: its value, or f^T S^+ f for several values. */
static double kalvira_weight(const double* f, const double* sp) {
#if KALVIRA_COMPONENTS > 1
    double w = 0.0;
    for (int i = 0; i < KALVIRA_COMPONENTS; ++i)
        for (int j = 0; j < KALVIRA_COMPONENTS; ++j) w += f[i] * sp[i * KALVIRA_COMPONENTS + j] * f[j];
    return w;
#else
    (void)sp;
    return f[0];
#endif
}

int kalvira_moments(const double* data, const size_t* shape, double* m, double* mass) {
    const int K = KALVIRA_COMPONENTS, M = KALVIRA_ORDER, D = KALVIRA_DIMS;
    size_t n = 1;
    for (int a = 0; a < D; ++a) n *= shape[a];
    double sp[KALVIRA_COMPONENTS * KALVIRA_COMPONENTS];
    for (int i = 0; i < K * K; ++i) sp[i] = 0.0;
#if KALVIRA_COMPONENTS > 1
    double s[KALVIRA_COMPONENTS * KALVIRA_COMPONENTS];
    for (int i = 0; i < K * K; ++i) s[i] = 0.0;
    for (size_t p = 0; p < n; ++p)
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j) s[i * K + j] += data[p * K + i] * data[p * K + j];
    kalvira_pinv(s, K, sp);
#endif
    long double wsum = 0.0L, msum = 0.0L, first[3] = {0.0L, 0.0L, 0.0L};
    for (size_t p = 0; p < n; ++p) {
        const double* f = data + p * K;
        double w = kalvira_weight(f, sp), norm = 0.0;
        for (int k = 0; k < K; ++k) norm += f[k] * f[k];
        size_t rest = p;
        for (int a = D - 1; a >= 0; --a) {
            first[a] += w * (long double)(rest % shape[a]);
            rest /= shape[a];
        }
        wsum += w;
        msum += K > 1 ? sqrt(norm) : w;
    }
    *mass = (double)msum;
    if (wsum == 0.0L) return -1;
    double c[3];
    for (int a = 0; a < D; ++a) c[a] = (double)(first[a] / wsum);
    for (size_t i = 0; i < (size_t)K * KALVIRA_STRIDE; ++i) m[i] = 0.0;
    long double acc[KALVIRA_COMPONENTS * KALVIRA_STRIDE];
    for (size_t i = 0; i < (size_t)K * KALVIRA_STRIDE; ++i) acc[i] = 0.0L;
    for (size_t p = 0; p < n; ++p) {
        long double pw[3][KALVIRA_ORDER + 1];
        size_t rest = p;
        for (int a = D - 1; a >= 0; --a) {
            long double x = (long double)(rest % shape[a]) - c[a];
            rest /= shape[a];
            pw[a][0] = 1.0L;
            for (int e = 1; e <= M; ++e) pw[a][e] = pw[a][e - 1] * x;
        }
        for (int k = 0; k < K; ++k) {
            long double f = data[p * K + k];
            if (f == 0.0L) continue;
            for (int a = 0; a <= M; ++a)
                for (int b = 0; a + b <= M; ++b) {
#if KALVIRA_DIMS == 2
                    acc[(size_t)k * KALVIRA_STRIDE + (size_t)a * (M + 1) + b] += f * pw[0][a] * pw[1][b];
#else
                    for (int e = 0; a + b + e <= M; ++e)
                        acc[(size_t)k * KALVIRA_STRIDE + ((size_t)a * (M + 1) + b) * (M + 1) + e] +=
                            f * pw[0][a] * pw[1][b] * pw[2][e];
#endif
                }
        }
    }
    for (size_t i = 0; i < (size_t)K * KALVIRA_STRIDE; ++i) m[i] = (double)acc[i];
    return 0;
}
)C";

// The moments code is the same text for every set and depends only on the KALVIRA_ macros. For
// several components it forms S = sum f f^T, diagonalises it by Jacobi rotations (at most 100
// sweeps, stopping once the off-diagonal squares fall to 1e-30 of all squares), drops eigenvalues
// at or below 1e-12 of the largest, weights each sample by f^T S^+ f and takes the sum of sample
// norms as mass.
std::string cCode(const InvariantSet& set, const std::vector<Output>& outs) {
    // The definitions precede everything that uses the macros. The moments function splits each
    // flat sample index with the last axis fastest, sums in long double, fills only entries whose
    // exponents total at most ORDER, and returns -1, with *mass already set, when the total weight
    // is zero.
    return cFileComment(set) + "#include <math.h>\n#include <stddef.h>\n\n" + cDefinitions(set, outs) +
           cNameTables(outs, set.innerDim) + cInvariantsFunction(outs) + kCMomentsCode;
}

// ---------- JSON ----------

std::string json(const InvariantSet& set, const std::vector<Output>& outs) {
    // The set's shape, a layout string explaining the term encoding, and per output its label,
    // component, degree, weight and the terms from jsonTerms; strings pass through jsonString.
    std::ostringstream s;
    s << "{\n  \"file\": " << jsonString(set.file) << ",\n  \"innerDim\": " << set.innerDim
      << ",\n  \"outerDim\": " << set.outerDim << ",\n  \"contravariantRank\": " << set.contraRank
      << ",\n  \"covariantRank\": " << set.coRank << ",\n  \"components\": " << set.fieldComponents()
      << ",\n  \"order\": " << set.maxOrder << ",\n  \"layout\": \"each factor is [component, e1, e2"
      << (set.innerDim == 3 ? ", e3" : "")
      << "]: the central moment of that field component with those exponents; a term is [coefficient, "
         "factors]; normalisation divides by |mass|^(weight/innerDim + degree)\",\n  \"invariants\": [";
    for (std::size_t i = 0; i < outs.size(); ++i) {
        const Output& o = outs[i];
        s << (i ? "," : "") << "\n    {\"name\": " << jsonString(o.name) << ", \"label\": " << o.label
          << ", \"component\": " << o.component << ", \"degree\": " << o.degree
          << ", \"weight\": " << o.weight << ", \"terms\": " << o.formula.jsonTerms() << "}";
    }
    s << "\n  ]\n}\n";
    return s.str();
}

// ---------- LaTeX table ----------

std::string latex(const InvariantSet& set, const std::vector<Output>& outs) {
    // The five-column longtable repeats its column heads on each page through \endhead; the Terms
    // column is the formula's term count and the polynomial is set in math mode.
    std::ostringstream s;
    s << header(set, "%")
      << "% Needs \\usepackage{longtable}. m_{pq} is a central moment; a superscript gives the\n"
      << "% field's index values (counted from 1).\n";
    s << "\\begin{longtable}{llllp{0.62\\textwidth}}\n"
      << "Invariant & Degree & Weight & Terms & Polynomial \\\\\n\\hline\n\\endhead\n";
    for (const Output& o : outs)
        s << o.name << " & " << o.degree << " & " << o.weight << " & " << o.formula.terms.size() << " & $"
          << o.formula.latexTable() << "$ \\\\\n";
    s << "\\end{longtable}\n";
    return s.str();
}

}  // namespace

int exportinvariants(const InvariantSet& set, ExportFormat format, std::string& text, std::string& error) {
    // An empty set is an error and leaves text as it was; otherwise text is replaced, error is
    // left as it was and 0 is returned.
    if (set.invariants.empty()) {
        error = "There are no invariants to export.";
        return -1;
    }
    const std::vector<Output> outs = outputsOf(set);
    switch (format) {
        case ExportFormat::Python:
            text = python(set, outs);
            break;
        case ExportFormat::C:
            text = cCode(set, outs);
            break;
        case ExportFormat::CHeader:
            text = cHeader(set, outs);
            break;
        case ExportFormat::Json:
            text = json(set, outs);
            break;
        case ExportFormat::LatexTable:
            text = latex(set, outs);
            break;
    }
    return 0;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace kalvira
