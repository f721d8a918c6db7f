/*
 * Expands one coloured graph into its invariant the slow, direct way, so that onegraph can be
 * checked against it. The edges are reordered and each gets a kind and a number of summation
 * values; the free edges fix how many components the result has. For each component, every
 * combination of summation values builds one whole term. Each term's factors are sorted by their
 * byte keys, then the terms are sorted by key, merged, and zero sums are dropped. The components
 * are packed into one record, each padded to the same term count U, and each component's
 * coefficients are divided by their greatest common divisor.
 */
#include "one_graph_reference.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "core/stop_poll.h"

namespace kalvira::test {

namespace {

// The six orderings of three values used by an Alternating3 edge; kPermutationSigns[s] is the
// parity of ordering s (+1 even, -1 odd), which becomes the sign of that combination.
constexpr int kPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
constexpr int kPermutationSigns[6] = {1, -1, -1, 1, 1, -1};

// Largest number of terms (all components) that one invariant may have.
constexpr std::uint64_t kMaxTerms = std::numeric_limits<std::int32_t>::max();
// Largest number of 16-bit entries of the expansion buffer of one component.
constexpr std::uint64_t kMaxExpansionEntries = std::uint64_t{1} << 30;

// Empty edges add nothing. A Free edge takes its value from the component's free index. All slots
// of a Sum edge share one summation value. Alternating edges give their slots distinct values and
// a sign.
enum class EdgeKind { Empty, Free, Sum, Alternating2, Alternating3 };

}  // namespace

// Returns null and sets the fault when a table cannot be taken or the counts exceed the limits.
// Otherwise componentsOut receives C, the number of components.
std::unique_ptr<Invariant> referenceOnegraph(std::span<const std::int32_t> jIn,
                                             std::span<const std::int32_t> colIn,
                                             const GenerationParameters& p, Fault* fault,
                                             int* componentsOut) {
    // Every early exit is "return fail(name)"; the name goes into the fault text verbatim, and the
    // allocation test expects those exact names.
    auto fail = [&](const char* variable) {
        setFault(fault, "Error in onegraph", std::string("No memory for ") + variable);
        return std::unique_ptr<Invariant>();
    };
    // A negative edge count acts as zero, so slots is 0 and every edge loop is skipped.
    const int edgeCount = std::max(0, p.edgeCount);
    const int ew = edgeWidth(p);
    // The slots are laid out edge by edge, ew per edge; a slot holds a 1-based node number, or a
    // value of zero or less when unused.
    const int slots = edgeCount * ew;
    const int w = innerDim(p.dimensionality), h = outerDim(p.dimensionality);
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    // Each factor has E entries: w coordinate exponents, then c contravariant index values, then d
    // covariant index values.
    const int E = w + c + d;
    const bool affine = p.transformation == Transformation::Affine;

    // 1. Working copies, edges ordered by decreasing number of used slots (stable).
    std::vector<std::int32_t> j, jc;
    if (!scratch::take(j, static_cast<std::size_t>(slots), "j")) return fail("j");
    if (!scratch::take(jc, static_cast<std::size_t>(slots), "jc")) return fail("jc");
    std::vector<int> usedSlots(static_cast<std::size_t>(edgeCount)),
        edgeOrder(static_cast<std::size_t>(edgeCount));
    for (int e = 0; e < edgeCount; ++e) {
        edgeOrder[e] = e;
        for (int t = 0; t < ew; ++t)
            if (jIn[e * ew + t] > 0) ++usedSlots[e];
    }
    // The stable sort puts edges with more used slots first and keeps the input order among
    // equals, so edge lists {1,1},{1} and {1},{1,1} are expanded identically.
    std::stable_sort(edgeOrder.begin(), edgeOrder.end(),
                     [&](int a, int b) { return usedSlots[a] > usedSlots[b]; });
    for (int e = 0; e < edgeCount; ++e)
        for (int t = 0; t < ew; ++t) {
            j[e * ew + t] = jIn[edgeOrder[e] * ew + t];
            jc[e * ew + t] = colIn[edgeOrder[e] * ew + t];
        }
    // M, the largest node number, is the number of factors per term; it is at least 1, so a graph
    // without edges gives one factor of order zero.
    int M = 1;
    for (int i = 0; i < slots; ++i) M = std::max(M, j[i]);

    // 2. Kind and multiplicity of every edge.
    std::vector<int> ca;
    if (!scratch::take(ca, static_cast<std::size_t>(edgeCount) + 1, "ca")) return fail("ca");
    std::vector<EdgeKind> kind(static_cast<std::size_t>(edgeCount));
    // V, the number of summation combinations per component, is the product of all ca values; it
    // is checked after each factor so the product stays bounded.
    std::uint64_t V = 1;
    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * ew;
        int used = 0;
        bool covariantEnd = false, otherEnd = false, fieldOnly = true;
        for (int t = 0; t < ew; ++t) {
            if (j[b + t] <= 0) continue;
            ++used;
            if (jc[b + t] == ColourCovariant) covariantEnd = true;
            if (jc[b + t] == ColourCoordinate || jc[b + t] == ColourContravariant) otherEnd = true;
            if (!isFieldColour(jc[b + t])) fieldOnly = false;
        }
        // Under affine transformations, an edge joining a covariant end to a coordinate or
        // contravariant end is a pairing and is summed; other multi-slot affine edges alternate.
        const bool pairing = affine && covariantEnd && otherEnd;
        if (used == 0) {
            kind[e] = EdgeKind::Empty;
            ca[e] = 1;
        } else if (used == 1) {
            kind[e] = EdgeKind::Free;
            ca[e] = 1;
        } else if (!affine) {
            kind[e] = EdgeKind::Sum;
            // Under rotation, edges whose ends are all field colours run over h values, and all
            // others over w.
            ca[e] = fieldOnly ? h : w;
        } else if (pairing) {
            // A pairing sums over the dimension of the paired space: three values in "3D", two in
            // the mixed dimensionalities (whose pairings live in a two-dimensional space) and in 2D.
            kind[e] = EdgeKind::Sum;
            ca[e] = p.dimensionality == Dimensionality::Dim3D ? 3 : 2;
        } else if (used == 2) {
            // Alternating2 gives its two slots the values s and 1-s, and negates the sign when s
            // is 1.
            kind[e] = EdgeKind::Alternating2;
            ca[e] = 2;
        } else {
            kind[e] = EdgeKind::Alternating3;
            ca[e] = 6;
        }
        V *= static_cast<std::uint64_t>(ca[e]);
        if (V > kMaxTerms) return fail("fp->invar");
    }

    // 3. Free edges: components and result ranks.
    std::uint64_t C = 1;
    int rcFree = 0, rdFree = 0;
    std::vector<int> freeBase;
    for (int e = 0; e < edgeCount; ++e) {
        if (kind[e] != EdgeKind::Free) continue;
        const int colour = jc[e * ew];
        int base = h;
        // The base of a free edge is its digit range: w for a coordinate end, h for a
        // contravariant or covariant end, 1 for any other colour. The result ranks count the free
        // contravariant-like and covariant ends.
        if (colour == ColourCoordinate) {
            base = w;
            ++rcFree;
        } else if (colour == ColourContravariant) {
            ++rcFree;
        } else if (colour == ColourCovariant) {
            ++rdFree;
        } else {
            base = 1;
        }
        freeBase.push_back(base);
        C *= static_cast<std::uint64_t>(base);
        if (C > kMaxTerms) return fail("fp->invar");
    }
    // Both the total term count and the expansion buffer are bounded before anything large is
    // taken; 13 triple edges (6^13 terms) fail here with "fp->invar".
    if (C * V > kMaxTerms ||
        V * static_cast<std::uint64_t>(M) * static_cast<std::uint64_t>(E + 2) > kMaxExpansionEntries)
        return fail("fp->invar");

    // 4. The record and the scratch tables.
    std::unique_ptr<Invariant> fp;
    try {
        fp = std::make_unique<Invariant>();
    } catch (const std::bad_alloc&) {
        return fail("fp");
    }
    // An injected failure lets the tests force the "fp" exit even though make_unique succeeded.
    if (scratch::injectedFailure("fp")) return fail("fp");
    // A term is M factors of E 16-bit entries, stored contiguously.
    const std::size_t termWidth = static_cast<std::size_t>(M) * E;
    // The V terms of the component being expanded, their signs and sort keys: written whole for
    // every component before they are read.
    scratch::Table<std::int16_t> expansion;
    scratch::Table<double> sign;
    if (!scratch::take(expansion, static_cast<std::size_t>(V) * termWidth, "fp->invar"))
        return fail("fp->invar");
    if (!scratch::take(sign, static_cast<std::size_t>(V), "fp->coef")) return fail("fp->coef");
    std::vector<int> si, hi, hn, jr, jo;
    if (!scratch::take(si, freeBase.size() + 1, "si")) return fail("si");
    if (!scratch::take(hi, static_cast<std::size_t>(edgeCount) + 1, "hi")) return fail("hi");
    if (!scratch::take(hn, static_cast<std::size_t>(M + 1) * 2, "hn")) return fail("hn");
    if (!scratch::take(jr, static_cast<std::size_t>(slots) + 1, "jr")) return fail("jr");
    if (!scratch::take(jo, static_cast<std::size_t>(slots) + 1, "jo")) return fail("jo");

    // Contravariant and covariant position of every slot at its node (1-based, slot order).
    for (int i = 0; i < slots; ++i) {
        const int v = j[i];
        if (v <= 0) continue;
        // hn counts, per node, the contravariant slots (even entries) and covariant slots (odd
        // entries) seen so far, giving each slot its 1-based position. For example, node 2's
        // second contravariant slot gets jr = 2 and is written to factor entry w + 1.
        if (jc[i] == ColourContravariant) jr[i] = ++hn[2 * v];
        if (jc[i] == ColourCovariant) jo[i] = ++hn[2 * v + 1];
    }

    // Symmetry applies only when there is more than one index and both named positions lie in
    // 1..c+d, because they are used to address the factor directly.
    const bool symmetric = p.symmetricField && c + d > 1 && p.symmetricIndex1 >= 1 &&
                           p.symmetricIndex1 <= c + d && p.symmetricIndex2 >= 1 && p.symmetricIndex2 <= c + d;

    // Puts value k at slot i of the term.
    auto put = [&](std::int16_t* term, int i, int k) {
        const int v = j[i];
        if (v <= 0) return;
        std::int16_t* factor = term + static_cast<std::size_t>(v - 1) * E;
        switch (jc[i]) {
            case ColourCoordinate:
                if (k >= 0 && k < w) ++factor[k];
                break;
            case ColourContravariant:
                if (jr[i] >= 1 && jr[i] <= c) factor[w + jr[i] - 1] = static_cast<std::int16_t>(k);
                break;
            case ColourCovariant:
                if (jo[i] >= 1 && jo[i] <= d) factor[w + c + jo[i] - 1] = static_cast<std::int16_t>(k);
                break;
            default:
                break;
        }
    };

    // Sort keys: every factor as big-endian 16-bit words whose byte order is the canonical order of
    // compareterms (order, coordinate exponents larger first, covariant then contravariant index
    // values smaller first), so that terms are sorted and merged by comparing bytes.
    const std::size_t factorKeyBytes = static_cast<std::size_t>(E + 2) * 2;
    const std::size_t keyBytes = factorKeyBytes * static_cast<std::size_t>(M);
    scratch::Table<unsigned char> keys;
    if (!scratch::take(keys, static_cast<std::size_t>(V) * keyBytes, "fp->invar")) return fail("fp->invar");
    std::vector<std::int16_t> raw(termWidth);
    std::vector<unsigned char> factorKeys(keyBytes);
    std::vector<int> factorOrder(static_cast<std::size_t>(M));
    auto encodeFactor = [&](const std::int16_t* f, unsigned char* out) {
        auto word = [&out](std::uint32_t v) {
            *out++ = static_cast<unsigned char>((v >> 8) & 0xFF);
            *out++ = static_cast<unsigned char>(v & 0xFF);
        };
        // Adding 0x8000 maps the int16 range onto 0..0xFFFF, so unsigned byte order follows signed
        // order; flipping the top bit of order does the same. Subtracting from 0xFFFF puts larger
        // exponents first: 2 becomes 0x7FFD and 0 becomes 0x7FFF.
        auto biased = [](std::int16_t v) { return static_cast<std::uint32_t>(v + 0x8000); };
        std::int32_t order = 0;
        for (int i = 0; i < w; ++i) order += f[i];
        const std::uint32_t o = static_cast<std::uint32_t>(order) ^ 0x80000000u;
        word(o >> 16);
        word(o & 0xFFFF);
        for (int i = 0; i < w; ++i) word(0xFFFF - biased(f[i]));
        for (int i = 0; i < d; ++i) word(biased(f[w + c + i]));
        for (int i = 0; i < c; ++i) word(biased(f[w + i]));
    };

    // Per component, only the real merged terms are kept; U becomes the largest of their counts.
    std::vector<std::vector<std::int16_t>> keptTerms(static_cast<std::size_t>(C));
    std::vector<std::vector<double>> keptCoef(static_cast<std::size_t>(C));
    scratch::Table<int> order;
    order.make(static_cast<std::size_t>(V));
    std::size_t U = 0;

    for (std::uint64_t g = 0; g < C; ++g) {
        // 5.1 Free-index values: g in mixed radix, first free edge least significant.
        std::uint64_t rest = g;
        for (std::size_t f = 0; f < freeBase.size(); ++f) {
            si[f] = static_cast<int>(rest % static_cast<std::uint64_t>(freeBase[f]));
            rest /= static_cast<std::uint64_t>(freeBase[f]);
        }
        // 5.2 Every combination of summation values (first edge fastest).
        std::fill(hi.begin(), hi.end(), 0);
        for (std::uint64_t x = 0; x < V; ++x) {
            stoppoint();
            std::int16_t* term = raw.data();
            std::fill(raw.begin(), raw.end(), 0);
            double coefficient = 1.0;
            int freeIndex = 0;
            for (int e = 0; e < edgeCount; ++e) {
                const int b = e * ew;
                const int s = hi[e];
                switch (kind[e]) {
                    case EdgeKind::Empty:
                        break;
                    case EdgeKind::Free:
                        put(term, b, si[freeIndex++]);
                        break;
                    case EdgeKind::Sum:
                        for (int t = 0; t < ew; ++t) put(term, b + t, s);
                        break;
                    case EdgeKind::Alternating2:
                        put(term, b, s);
                        put(term, b + 1, 1 - s);
                        if (s == 1) coefficient = -coefficient;
                        break;
                    case EdgeKind::Alternating3:
                        for (int t = 0; t < 3; ++t) put(term, b + t, kPermutations[s][t]);
                        coefficient *= kPermutationSigns[s];
                        break;
                }
            }
            // In the two named index positions the larger value is stored first, so terms that
            // differ only in their order merge; the (0,1) and (1,0) terms then add up to 2.
            if (symmetric)
                for (int v = 0; v < M; ++v) {
                    std::int16_t* factor = term + static_cast<std::size_t>(v) * E + w;
                    std::int16_t& a = factor[p.symmetricIndex1 - 1];
                    std::int16_t& z = factor[p.symmetricIndex2 - 1];
                    if (a < z) std::swap(a, z);
                }
            // The factors in canonical order, with their keys.
            for (int k = 0; k < M; ++k) {
                encodeFactor(term + static_cast<std::size_t>(k) * E, factorKeys.data() + k * factorKeyBytes);
                int at = k;
                while (at > 0 && std::memcmp(factorKeys.data() + factorOrder[at - 1] * factorKeyBytes,
                                             factorKeys.data() + k * factorKeyBytes, factorKeyBytes) > 0) {
                    factorOrder[at] = factorOrder[at - 1];
                    --at;
                }
                factorOrder[at] = k;
            }
            // Row x of expansion, keys and sign receives term x; every row is rewritten for each
            // component before it is read.
            std::int16_t* sorted = expansion.data() + x * termWidth;
            unsigned char* key = keys.data() + x * keyBytes;
            for (int k = 0; k < M; ++k) {
                std::copy_n(term + static_cast<std::size_t>(factorOrder[k]) * E, E,
                            sorted + static_cast<std::size_t>(k) * E);
                std::copy_n(factorKeys.data() + factorOrder[k] * factorKeyBytes, factorKeyBytes,
                            key + k * factorKeyBytes);
            }
            sign[x] = coefficient;
            // Next combination.
            for (int e = 0; e < edgeCount; ++e) {
                // The odometer counts with the first edge fastest; after V steps it wraps back to
                // all zeros.
                if (++hi[e] < ca[e]) break;
                hi[e] = 0;
            }
        }

        // 5.3 and 5.4: like terms merged (sorted into canonical order first), zeros dropped.
        for (std::uint64_t x = 0; x < V; ++x) order[x] = static_cast<int>(x);
        auto termOf = [&](int x) { return expansion.data() + static_cast<std::size_t>(x) * termWidth; };
        auto keyOf = [&](int x) { return keys.data() + static_cast<std::size_t>(x) * keyBytes; };
        // Ties are broken by index, so equal keys keep a fixed order. Because the comparator
        // polls, a stop can land inside the sort.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            stoppoint();
            const int r = std::memcmp(keyOf(a), keyOf(b), keyBytes);
            return r != 0 ? r < 0 : a < b;
        });
        std::vector<std::int16_t>& terms = keptTerms[g];
        std::vector<double>& coefs = keptCoef[g];
        // Each run of equal keys is merged into its first term with the summed sign; a zero sum
        // drops the term, as when a single affine edge cancels completely.
        for (std::size_t a = 0; a < order.size();) {
            stoppoint();
            std::size_t b = a + 1;
            double sum = sign[order[a]];
            while (b < order.size() && std::memcmp(keyOf(order[a]), keyOf(order[b]), keyBytes) == 0)
                sum += sign[order[b++]];
            if (sum != 0.0) {
                terms.insert(terms.end(), termOf(order[a]), termOf(order[a]) + termWidth);
                coefs.push_back(sum);
            }
            a = b;
        }
        U = std::max(U, coefs.size());
    }

    // 6 and 7. C components of U terms each, fillers after the real terms; the header.
    Invariant& inv = *fp;
    inv.edges = p.edgeCount;
    inv.terms = static_cast<std::int32_t>(C * U);
    inv.factors = M;
    inv.innerDim = w;
    inv.contraRank = c;
    inv.coRank = d;
    inv.resultContraRank = rcFree;
    inv.resultCoRank = rdFree;
    inv.outerDim = h;
    // At least one place is taken, so a result whose terms all cancel still has coef[0] equal to 0
    // and terms equal to 0.
    const std::size_t kept = std::max<std::size_t>(1, C * U);
    if (!scratch::take(inv.invar, kept * termWidth, "fp->invar")) return fail("fp->invar");
    if (!scratch::take(inv.coef, kept, "fp->coef")) return fail("fp->coef");
    for (std::uint64_t g = 0; g < C; ++g) {
        // Component g starts at place g * U; its places after the real terms are not written here.
        std::copy(keptTerms[g].begin(), keptTerms[g].end(), inv.invar.begin() + g * U * termWidth);
        std::copy(keptCoef[g].begin(), keptCoef[g].end(), inv.coef.begin() + g * U);
    }

    // 8 and 9. The terms are already in canonical order; the coefficients of every component lose
    // their greatest common divisor (over the real terms).
    for (std::uint64_t g = 0; g < C && U > 0; ++g) {
        const std::vector<double>& coefs = keptCoef[g];
        if (coefs.empty()) continue;
        long long divisor = 0;
        for (double value : coefs) divisor = std::gcd(divisor, std::llabs(static_cast<long long>(value)));
        if (divisor > 1)
            for (std::size_t i = 0; i < coefs.size(); ++i)
                inv.coef[g * U + i] /= static_cast<double>(divisor);
    }
    // The assert checks order, fillers and divisors in debug builds only.
    assert(isCanonical(inv, static_cast<int>(C)));
    if (componentsOut) *componentsOut = static_cast<int>(C);
    return fp;
}

}  // namespace kalvira::test
