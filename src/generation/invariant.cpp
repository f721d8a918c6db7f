/*
 * Puts the factors and terms of a record into the canonical order, checks that order and the
 * canonical form, and ranks whole invariants. A term is `factors` consecutive factors of w + c + d
 * int16 entries: w exponents, then the c block, then the d block. compareterms is the base key.
 * compareTermFactors chains it over a term's factors, sortfactors and sorttermsInGroups write that
 * order, isCanonicalOrder and isCanonical check it, and compareinvariants uses it as some of its
 * later keys.
 */
#include "generation/invariant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "formats/invariant_list.h"

namespace kalvira {

int compareterms(const std::int16_t* a, const std::int16_t* b, int w, int c, int d) {
    // Order is the sum of the w exponents. Example: {2,0} against {1,1} ties at 2, then a[0] = 2 >
    // 1 puts a first (-1). The d block at w+c is compared before the c block at w.
    int oa = 0, ob = 0;
    for (int i = 0; i < w; ++i) {
        oa += a[i];
        ob += b[i];
    }
    if (oa != ob) return oa < ob ? -1 : 1;
    for (int i = 0; i < w; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
    for (int i = w + c; i < w + c + d; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    for (int i = w; i < w + c; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

int compareTermFactors(const std::int16_t* a, const std::int16_t* b, int factors, int w, int c, int d) {
    const int e = w + c + d;
    for (int k = 0; k < factors; ++k) {
        int r = compareterms(a + k * e, b + k * e, w, c, d);
        if (r != 0) return r;
    }
    return 0;
}

int sortfactors(std::int16_t* term, int factors, int w, int c, int d) {
    const int e = w + c + d;
    if (e == 0) return 0;
    // Strict < keeps the first of equal smallest factors. swap_ranges moves whole factors of e
    // entries.
    for (int i = 0; i + 1 < factors; ++i) {
        int best = i;
        for (int k = i + 1; k < factors; ++k)
            if (compareterms(term + k * e, term + best * e, w, c, d) < 0) best = k;
        if (best != i) std::swap_ranges(term + i * e, term + (i + 1) * e, term + best * e);
    }
    return 0;
}

int sortterms(Invariant& inv) { return sorttermsInGroups(inv, componentCountByOuterDim(inv)); }

int sorttermsInGroups(Invariant& inv, int groups) {
    const int tw = inv.termWidth();
    if (tw == 0 || inv.terms <= 0) return 0;
    // A count below 1 is treated as one group; s terms per group, by integer division.
    groups = std::max(1, groups);
    const int s = inv.terms / groups;
    const int w = inv.innerDim, c = inv.contraRank, d = inv.coRank;
    // Stable sort of each group by the factors, real terms before fillers (coefficient 0).
    std::vector<int> order(s);
    // The order is computed on copies, because the writes back into inv would overwrite terms
    // still to be read.
    std::vector<std::int16_t> invar(inv.invar.size());
    std::vector<double> coef(inv.coef.size());
    std::copy(inv.invar.begin(), inv.invar.end(), invar.begin());
    std::copy(inv.coef.begin(), inv.coef.end(), coef.begin());
    for (int g = 0; g < groups; ++g) {
        const int base = g * s;
        for (int j = 0; j < s; ++j) order[j] = base + j;
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            const bool xf = coef[x] == 0.0, yf = coef[y] == 0.0;
            // A real term goes before a filler. Two fillers compare equal, so the stable sort
            // keeps their relative order.
            if (xf != yf) return yf;
            if (xf) return false;
            return compareTermFactors(invar.data() + static_cast<std::size_t>(x) * tw,
                                      invar.data() + static_cast<std::size_t>(y) * tw, inv.factors, w, c,
                                      d) < 0;
        });
        for (int j = 0; j < s; ++j) {
            std::copy_n(invar.data() + static_cast<std::size_t>(order[j]) * tw, tw, inv.term(base + j));
            inv.coef[base + j] = coef[order[j]];
        }
    }
    return 0;
}

bool isCanonicalOrder(const Invariant& inv, int components) {
    const int tw = inv.termWidth(), w = inv.innerDim, c = inv.contraRank, d = inv.coRank;
    const int e = inv.factorWidth();
    if (inv.terms == 0) return true;
    // Terms must split evenly into components; zero terms pass before this check.
    if (components <= 0 || inv.terms % components != 0) return false;
    const int u = inv.terms / components;
    for (int g = 0; g < components; ++g) {
        for (int i = 0; i < u; ++i) {
            const int t = g * u + i;
            const std::int16_t* term = inv.term(t);
            if (inv.coef[t] == 0.0) {
                for (int k = 0; k < tw; ++k)
                    if (term[k] != 0) return false;
                // A filler must be all zeros and followed by a filler, so once a filler appears
                // every later term of the component is one too.
                if (i + 1 < u && inv.coef[t + 1] != 0.0) return false;  // fillers last
                continue;
            }
            for (int k = 0; k + 1 < inv.factors; ++k)
                if (compareterms(term + k * e, term + (k + 1) * e, w, c, d) > 0) return false;
            // Needs a strict increase over the previous real term, so a duplicate term fails.
            if (i > 0 && inv.coef[t - 1] != 0.0 &&
                compareTermFactors(inv.term(t - 1), term, inv.factors, w, c, d) >= 0)
                return false;
        }
    }
    return true;
}

bool isCanonical(const Invariant& inv, int components) {
    if (!isCanonicalOrder(inv, components)) return false;
    if (inv.terms == 0) return true;
    // components is positive here, because isCanonicalOrder has rejected non-positive counts when
    // terms is non-zero.
    const int u = inv.terms / components;
    for (int g = 0; g < components; ++g) {
        long long divisor = 0;
        for (int t = g * u; t < (g + 1) * u; ++t) {
            const double a = std::fabs(inv.coef[t]);
            // A fraction, or a value beyond the exact whole numbers of a double, is no whole number.
            if (a != std::floor(a) || a > 9007199254740992.0) return false;
            // Fillers add gcd(x, 0) = x, so they do not change the divisor. Coefficients 2, -4, 0
            // give divisor 2, which is not canonical. All-zero coefficients leave 0 and pass.
            divisor = std::gcd(divisor, static_cast<long long>(a));
        }
        if (divisor > 1) return false;
    }
    return true;
}

namespace {

// Only < is used, so the helper needs just operator< on T.
int sign(bool less, bool greater) { return less ? -1 : greater ? 1 : 0; }
template <typename T>
int cmp(T a, T b) {
    return sign(a < b, b < a);
}

}  // namespace

int compareinvariants(const Invariant& a, const Invariant& b, bool preferHomogeneous) {
    int v;
    // Each key returns at the first difference, and later keys are reached only on a full tie.
    if ((v = cmp(resultcomponents(a), resultcomponents(b)))) return v;
    if ((v = cmp(a.coRank, b.coRank))) return v;
    if ((v = cmp(a.contraRank, b.contraRank))) return v;
    if ((v = cmp(a.innerDim, b.innerDim))) return v;
    const std::vector<int> oa = termzeroorders(a), ob = termzeroorders(b);
    const int la = oa.empty() ? 0 : *std::max_element(oa.begin(), oa.end());
    const int lb = ob.empty() ? 0 : *std::max_element(ob.begin(), ob.end());
    if ((v = cmp(la, lb))) return v;
    if (preferHomogeneous) {
        // Every term-0 factor order equals the first one; an empty list counts as homogeneous.
        auto homogeneous = [](const std::vector<int>& o) {
            return std::all_of(o.begin(), o.end(), [&](int x) { return x == o.front(); });
        };
        // Homogeneous (0) before inhomogeneous (1).
        if ((v = cmp(homogeneous(oa) ? 0 : 1, homogeneous(ob) ? 0 : 1))) return v;
    }
    if ((v = cmp(a.factors, b.factors))) return v;
    long long wa = 0, wb = 0;
    for (int o : oa) wa += o;
    for (int o : ob) wb += o;
    if ((v = cmp(wa, wb))) return v;
    // By now factors are equal, so oa and ob index alike. The scan from the last factor lets the
    // last differing position decide.
    for (int k = a.factors - 1; k >= 0; --k)
        if ((v = cmp(oa[k], ob[k]))) return v;
    const int w = a.innerDim, c = a.contraRank, d = a.coRank;
    const bool termsA = a.terms > 0 && !a.invar.empty(), termsB = b.terms > 0 && !b.invar.empty();
    // Term 0 is compared only when both records have terms.
    if (termsA && termsB && (v = compareTermFactors(a.term(0), b.term(0), a.factors, w, c, d))) return v;
    if ((v = cmp(a.terms, b.terms))) return v;
    // Terms are equal in count here, so they are compared position by position.
    for (int t = 0; t < a.terms; ++t)
        if ((v = compareTermFactors(a.term(t), b.term(t), a.factors, w, c, d))) return v;
    double ma = 0.0, mb = 0.0;
    for (int t = 0; t < a.terms; ++t) {
        ma = std::max(ma, std::fabs(a.coef[t]));
        mb = std::max(mb, std::fabs(b.coef[t]));
    }
    // The largest absolute coefficient decides first, then the absolute values by position, and
    // only then the signs.
    if ((v = cmp(ma, mb))) return v;
    for (int t = 0; t < a.terms; ++t)
        if ((v = cmp(std::fabs(a.coef[t]), std::fabs(b.coef[t])))) return v;
    for (int t = 0; t < a.terms; ++t)
        if ((v = cmp(a.coef[t], b.coef[t]))) return v;
    return 0;
}

}  // namespace kalvira
