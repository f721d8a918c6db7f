/*
 * Multiplies two invariants term by term into one product invariant and records such products on
 * list nodes. productbytes estimates the memory a product needs, so that multiplyinvariants can
 * refuse it against memoryBudget before anything is allocated. multiplyinvariants then pairs every
 * component of the left factor with every component of the right, collects equal terms in
 * canonical order and pads all components to one length. addproductdescriptor appends a two-factor
 * descriptor to a node.
 */
#include "reducibility/multiplication.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory_budget.h"
#include "core/stop_poll.h"

namespace kalvira {

using formats::invlc;
using formats::ProductDescriptor;

// This is an upper bound, since every pair of terms may survive collection. For example, 10 and 20
// terms with 3+2 factors of width 4 give 200 x (5·4·2 + 8) = 9600 bytes, plus the vector headers
// of each component.
double productbytes(const Invariant& L, int nL, const Invariant& R, int nR) {
    const double components = static_cast<double>(std::max(1, nL)) * std::max(1, nR);
    const double termBytes =
        (static_cast<double>(L.factors) + R.factors) * L.factorWidth() * sizeof(std::int16_t) +
        sizeof(double);
    // Per component its entries and coefficients (two vectors); every pair of terms at most once.
    return components * 2 * sizeof(std::vector<double>) +
           static_cast<double>(std::max(0, L.terms)) * std::max(0, R.terms) * termBytes;
}

int multiplyinvariants(const Invariant& L, int nL, const Invariant& R, int nR, Invariant& out) {
    // Only invariants with the same dimensions and field ranks multiply; their result ranks may
    // differ and are added.
    if (L.innerDim != R.innerDim || L.outerDim != R.outerDim || L.contraRank != R.contraRank ||
        L.coRank != R.coRank)
        return kMultiplyDifferentKinds;
    // A scalar invariant counts as one component, so its terms are divided by 1.
    nL = std::max(1, nL);
    nR = std::max(1, nR);
    const int w = L.factorWidth();
    if (static_cast<double>(productbytes(L, nL, R, nR)) > static_cast<double>(memoryBudget()))
        return kMultiplyNoMemory;
    const int c = L.contraRank, d = L.coRank, dimIn = L.innerDim;
    // Components hold equal numbers of terms: component i of L is made of its terms i·tL through
    // i·tL+tL−1.
    const int tL = L.terms / nL, tR = R.terms / nR;
    const int F = L.factors + R.factors;
    const std::size_t lw = static_cast<std::size_t>(L.factors) * w,
                      rw = static_cast<std::size_t>(R.factors) * w;
    const std::size_t T = static_cast<std::size_t>(F) * w;
    try {
        // Real terms of every product component, collected and in canonical order.
        std::vector<std::vector<std::int16_t>> compEntries(static_cast<std::size_t>(nL) * nR);
        std::vector<std::vector<double>> compCoef(compEntries.size());
        std::vector<std::int16_t> buf;
        std::vector<double> coefs;
        std::vector<std::size_t> order;
        std::size_t H = 0;
        for (int i = 0; i < nL; ++i) {
            for (int j = 0; j < nR; ++j) {
                buf.clear();
                coefs.clear();
                for (int k = 0; k < tL; ++k) {
                    const int lt = i * tL + k;
                    if (L.coef[lt] == 0.0) continue;  // filler
                    for (int l = 0; l < tR; ++l) {
                        stoppoint();
                        const int rt = j * tR + l;
                        if (R.coef[rt] == 0.0) continue;
                        const std::size_t at = buf.size();
                        // The left factors come first, then the right ones. sortfactors puts the F
                        // factors of the new term into factor order, so that equal products
                        // compare equal under memcmp.
                        buf.insert(buf.end(), L.term(lt), L.term(lt) + lw);
                        buf.insert(buf.end(), R.term(rt), R.term(rt) + rw);
                        sortfactors(buf.data() + at, F, dimIn, c, d);
                        coefs.push_back(L.coef[lt] * R.coef[rt]);
                    }
                }
                const std::size_t n = coefs.size();
                order.resize(n);
                for (std::size_t x = 0; x < n; ++x) order[x] = x;
                // Equal terms end up adjacent in their original order, so summing them in that
                // order adds exactly as the pairwise collection does.
                std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                    stoppoint();
                    return compareTermFactors(buf.data() + x * T, buf.data() + y * T, F, dimIn, c, d) < 0;
                });
                // Component (i, j) of the product has index i·nR + j; with nR = 3, i = 1 and j = 2
                // give 5.
                std::vector<std::int16_t>& ents = compEntries[static_cast<std::size_t>(i) * nR + j];
                std::vector<double>& cf = compCoef[static_cast<std::size_t>(i) * nR + j];
                for (std::size_t x = 0; x < n;) {
                    stoppoint();
                    const std::int16_t* term = buf.data() + order[x] * T;
                    double sum = coefs[order[x]];
                    std::size_t y = x + 1;
                    while (y < n &&
                           std::memcmp(buf.data() + order[y] * T, term, T * sizeof(std::int16_t)) == 0) {
                        sum += coefs[order[y]];
                        ++y;
                    }
                    // A term whose summed coefficients cancel to exactly 0 is dropped.
                    if (sum != 0.0) {
                        ents.insert(ents.end(), term, term + T);
                        cf.push_back(sum);
                    }
                    x = y;
                }
                // H, the length of the longest collected component, becomes the length of every
                // component.
                H = std::max(H, cf.size());
            }
        }
        const std::size_t comps = compEntries.size();
        // p.terms is a 32-bit count, so a comps·H above INT_MAX is refused as no memory.
        if (H > 0 && comps > static_cast<std::size_t>(INT_MAX) / H) return kMultiplyNoMemory;
        Invariant p;
        p.edges = L.edges + R.edges;
        p.terms = static_cast<std::int32_t>(comps * H);
        p.factors = F;
        p.innerDim = L.innerDim;
        p.contraRank = L.contraRank;
        p.coRank = L.coRank;
        p.resultContraRank = L.resultContraRank + R.resultContraRank;
        p.resultCoRank = L.resultCoRank + R.resultCoRank;
        p.outerDim = L.outerDim;
        // Shorter components are padded up to H with zero entries and coefficient 0, which are the
        // fillers that other loops skip.
        p.invar.assign(comps * H * T, 0);
        p.coef.assign(comps * H, 0.0);
        for (std::size_t g = 0; g < comps; ++g) {
            std::copy(compEntries[g].begin(), compEntries[g].end(), p.invar.begin() + g * H * T);
            std::copy(compCoef[g].begin(), compCoef[g].end(), p.coef.begin() + g * H);
        }
        // Collected per component in the canonical order (the coefficients are divided below by the
        // smallest one, not by their common divisor, so only the order is the canonical one).
        assert(isCanonicalOrder(p, static_cast<int>(comps)));
        // The divisor is the smallest absolute coefficient, fillers included; when it is 0, no
        // scaling is done. For example, coefficients 2, −4 and 6 become 1, −2 and 3.
        if (!p.coef.empty()) {
            double m = std::fabs(p.coef[0]);
            for (double v : p.coef) m = std::min(m, std::fabs(v));
            if (m > 0.0)
                for (double& v : p.coef) v /= m;
        }
        out = std::move(p);
        return 0;
    } catch (const std::bad_alloc&) {
        // Failed allocations and over-long vectors both report kMultiplyNoMemory, and out is left
        // as it was.
        return kMultiplyNoMemory;
    } catch (const std::length_error&) {
        return kMultiplyNoMemory;
    }
}

// Returns -1 and leaves node.pa unchanged when the descriptor cannot be allocated.
int addproductdescriptor(invlc& node, int a, int b, double coefficient) {
    try {
        ProductDescriptor pd;
        pd.count = 2;
        pd.pa = {a, b};
        pd.coefficient = coefficient;
        node.pa.push_back(std::move(pd));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

}  // namespace kalvira
