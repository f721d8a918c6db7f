/*
 * Describes single invariant records and compares them. Factor orders come from term 0 alone, as
 * the sum of each factor's inner-dimension exponents, and the weight and largest order derive from
 * those. resultcomponents counts result components from the dimensions or from the graph slots.
 * invariantkeyhash groups records with the same header and factor entries, and
 * proportionalcoefficients then decides between candidates.
 */
#include "formats/invariant_list.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kalvira::formats {

namespace {

// Folds v into h together with shifted copies of h, so each value is mixed with everything
// combined before it.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

std::vector<int> termzeroorders(const Invariant& inv) {
    std::vector<int> orders(std::max(0, inv.factors), 0);
    if (inv.terms <= 0 || inv.invar.empty()) return orders;
    const int width = inv.factorWidth();
    const std::int16_t* t0 = inv.term(0);
    for (int k = 0; k < inv.factors; ++k) {
        int o = 0;
        // Example: with innerDim 2 and factor entries 2 0 followed by index values, the order is
        // 2; index values past innerDim are not counted.
        for (int i = 0; i < inv.innerDim; ++i) o += t0[k * width + i];
        orders[k] = o;
    }
    return orders;
}

int invariantweight(const Invariant& inv) {
    long long w = 0;
    for (int o : termzeroorders(inv)) w += o;
    // Summed in long long and clamped, so a sum of many large orders cannot overflow int.
    return static_cast<int>(std::min<long long>(w, INT_MAX));
}

int largestfactororder(const Invariant& inv) {
    auto o = termzeroorders(inv);
    return o.empty() ? 0 : *std::max_element(o.begin(), o.end());
}

int resultcomponents(const Invariant& inv) {
    const int r = inv.resultContraRank + inv.resultCoRank;
    auto power = [r](int base) {
        int c = 1;
        for (int i = 0; i < r; ++i) c *= base;
        return c;
    };
    if (r <= 0) return 1;
    // With equal dimensions every free end contributes the same factor, so the graph is not
    // consulted.
    if (inv.innerDim == inv.outerDim) return power(inv.innerDim);
    if (inv.edges > 0 && !inv.pg.empty() && inv.pg.size() % inv.edges == 0) {
        const std::size_t rows = inv.pg.size() / inv.edges;
        if (rows >= 2) {
            int c = 1, freeEnds = 0;
            for (int e = 0; e < inv.edges; ++e) {
                const GraphSlot* s = &inv.pg[e * rows];
                // A free edge has a node only in its first slot and node 0 in every later slot;
                // the colour of that first slot picks the dimension.
                bool isFree = s[0].node > 0;
                for (std::size_t t = 1; t < rows; ++t) isFree = isFree && s[t].node == 0;
                if (!isFree) continue;
                // More free ends than the result ranks: the graph does not tell the components (and
                // the product would overflow).
                if (++freeEnds > r) break;
                c *= (s[0].colour == ColourCoordinate) ? inv.innerDim : inv.outerDim;
            }
            // Example: r 2, innerDim 3 and outerDim 2, with one coordinate and one contravariant
            // free end, give 3*2 = 6.
            if (freeEnds == r) return c;
        }
    }
    return power(inv.outerDim);
}

bool proportionalcoefficients(const Invariant& a, const Invariant& b, double tol, double* ratio) {
    const int n = std::min(a.terms, b.terms);
    int s = 0;
    while (s < n && a.coef[s] == 0.0 && b.coef[s] == 0.0) ++s;
    if (s == n) {
        if (ratio) *ratio = 1.0;
        return true;
    }
    if ((a.coef[s] == 0.0) != (b.coef[s] == 0.0)) return false;
    const double as = a.coef[s], bs = b.coef[s];
    // Whole-number coefficients (all generated ones) are compared exactly: their cross products are
    // whole numbers, so any tolerance below 1 means equality, and doubles would round products above
    // 2^53 (1e9 * 1e9 + 1 and 1e9 * 1e9 look the same).
    auto whole = [](double x) { return std::fabs(x) < 9.2e18 && x == std::floor(x); };
    bool exact = tol < 1.0;
    for (int t = 0; t < n && exact; ++t) exact = whole(a.coef[t]) && whole(b.coef[t]);
    for (int t = 0; t < n; ++t) {
        if (exact) {
            const __int128 x =
                static_cast<__int128>(static_cast<long long>(as)) * static_cast<long long>(b.coef[t]);
            const __int128 y =
                static_cast<__int128>(static_cast<long long>(bs)) * static_cast<long long>(a.coef[t]);
            if (x != y) return false;
        } else if (std::fabs(as * b.coef[t] - bs * a.coef[t]) > tol) {
            return false;
        }
    }
    // bs is non-zero here, because a zero at s on one side only returned false and both zero were
    // skipped.
    if (ratio) *ratio = as / bs;
    return true;
}

std::uint64_t invariantkeyhash(const Invariant& inv, bool withOuterDim) {
    std::uint64_t h = 1469598103934665603ULL;
    const std::int32_t head[] = {inv.terms,  inv.factors,          inv.innerDim,    inv.contraRank,
                                 inv.coRank, inv.resultContraRank, inv.resultCoRank};
    for (std::int32_t v : head) h = mix(h, static_cast<std::uint32_t>(v));
    if (withOuterDim) h = mix(h, static_cast<std::uint32_t>(inv.outerDim));
    // Entries four at a time.
    const std::size_t n = inv.invar.size();
    std::size_t i = 0;
    // Four 16-bit entries are packed into one 64-bit word, the first in the highest bits; the 0 to
    // 3 entries left over are mixed in one at a time.
    for (; i + 4 <= n; i += 4) {
        std::uint64_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 16) | static_cast<std::uint16_t>(inv.invar[i + k]);
        h = mix(h, v);
    }
    for (; i < n; ++i) h = mix(h, static_cast<std::uint16_t>(inv.invar[i]));
    return h;
}

}  // namespace kalvira::formats
