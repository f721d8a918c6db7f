/*
 * Decides whether a coloured graph is admissible under the run's parameters. j gives each slot's
 * node number (positive when the slot is used) and col gives its colour, with the edges' slots of
 * width w laid end to end. judge counts the free ends against the result ranks, counts per node
 * its coordinate, contravariant and covariant ends against the minimum order, homogeneity and the
 * field's ranks, and applies edgeRuleHolds to every edge. testadmissibility runs the edge rules
 * last and admissiblecolouring runs them first. edgeadmissible and edgeadmissibleat apply only the
 * edge rules to one edge. Results are 1 for admissible, 0 for not, and -1 when the counters could
 * not be had.
 */
#include "generation/admissibility.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "generation/invariant.h"

namespace kalvira {

namespace {

// Whether the two slots join a coordinate end with a field-index end.
bool joinsCoordinateAndField(int a, int b) {
    return (a == ColourCoordinate && isFieldColour(b)) || (b == ColourCoordinate && isFieldColour(a));
}

// The edge rules of the transformation (alternating forms may not meet one index twice, pairings
// join a covariant with a coordinate or contravariant end, independent transformations keep
// coordinates and field indices apart) and of the mixed dimensionalities, for the edge whose slots
// start at b.
bool edgeRuleHolds(const std::int32_t* j, const std::int32_t* col, const GenerationParameters& p, int w,
                   int b) {
    const bool affine = p.transformation == Transformation::Affine;
    const bool independent = hasIndependentTransformations(p);
    // A slot holding 0 or a negative number is an empty end of the edge.
    auto used = [j](int i) { return j[i] > 0; };
    if (affine) {
        if (w == 2) {
            if (used(b) && used(b + 1)) {
                // A two-slot edge whose ends name the same node with the same colour is refused.
                if (j[b] == j[b + 1] && col[b] == col[b + 1]) return false;
                if (independent && joinsCoordinateAndField(col[b], col[b + 1])) return false;
            }
        } else if (used(b) && used(b + 1)) {
            // With all three ends used, no two may share node and colour. The colours must then be
            // either all covariant, or each coordinate or contravariant.
            if (used(b + 2)) {
                for (int x = 0; x < 3; ++x)
                    for (int y = x + 1; y < 3; ++y)
                        if (j[b + x] == j[b + y] && col[b + x] == col[b + y]) return false;
                const bool allCovariant = col[b] == ColourCovariant && col[b + 1] == ColourCovariant &&
                                          col[b + 2] == ColourCovariant;
                bool allCoordinateOrContravariant = true;
                for (int x = 0; x < 3; ++x)
                    if (col[b + x] != ColourCoordinate && col[b + x] != ColourContravariant)
                        allCoordinateOrContravariant = false;
                if (!allCovariant && !allCoordinateOrContravariant) return false;
            } else if (p.dimensionality == Dimensionality::Dim3D) {
                const int a = col[b], z = col[b + 1];
                const bool pairing =
                    (a == ColourCovariant && (z == ColourCoordinate || z == ColourContravariant)) ||
                    (z == ColourCovariant && (a == ColourCoordinate || a == ColourContravariant));
                if (!pairing) return false;
            }
        }
        if (independent && w == 3) {
            for (int x = 0; x < 3; ++x)
                for (int y = x + 1; y < 3; ++y)
                    if (used(b + x) && used(b + y) && joinsCoordinateAndField(col[b + x], col[b + y]))
                        return false;
            // Under independent transformations, a full triple must carry a single colour.
            if (used(b) && used(b + 1) && used(b + 2) && !(col[b] == col[b + 1] && col[b + 1] == col[b + 2]))
                return false;
        }
    } else {
        // Outside the affine case, three-slot edges and used covariant ends are always refused.
        if (w == 3) return false;
        if ((used(b) && col[b] == ColourCovariant) || (used(b + 1) && col[b + 1] == ColourCovariant))
            return false;
        if (independent && used(b) && used(b + 1)) {
            const int a = col[b], z = col[b + 1];
            if ((a == ColourCoordinate && z == ColourContravariant) ||
                (z == ColourCoordinate && a == ColourContravariant))
                return false;
        }
    }

    // The mixed dimensionalities restrict three-slot edges only. In Dim2D3D a triple has no
    // coordinate end and a pair no field end; Dim3D2D is the reverse.
    if (w == 3 && used(b) && used(b + 1)) {
        const bool triple = used(b + 2);
        if (p.dimensionality == Dimensionality::Dim2D3D) {
            if (triple) {
                for (int x = 0; x < 3; ++x)
                    if (col[b + x] == ColourCoordinate) return false;
            } else if (isFieldColour(col[b]) || isFieldColour(col[b + 1])) {
                return false;
            }
        } else if (p.dimensionality == Dimensionality::Dim3D2D) {
            if (triple) {
                for (int x = 0; x < 3; ++x)
                    if (isFieldColour(col[b + x])) return false;
            } else if (col[b] == ColourCoordinate || col[b + 1] == ColourCoordinate) {
                return false;
            }
        }
    }
    return true;
}

bool edgeRulesHold(const std::int32_t* j, const std::int32_t* col, const GenerationParameters& p, int w) {
    for (int e = 0; e < p.edgeCount; ++e)
        if (!edgeRuleHolds(j, col, p, w, e * w)) return false;
    return true;
}

// The test itself, for edges of w slots. With edgeRulesFirst the edge rules, which reject most colourings at
// little cost, come before the per-node counts; the verdict and the failures are the same either way, but
// `largestOrder` is then only set for an admissible colouring.
template <bool edgeRulesFirst, int w>
int judge(std::span<const std::int32_t> js, std::span<const std::int32_t> cols, const GenerationParameters& p,
          int& largestOrder, Fault* fault) {
    const std::int32_t* j = js.data();
    const std::int32_t* col = cols.data();
    const int edgeCount = p.edgeCount;
    const int slots = edgeCount * w;
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    const int rc = p.resultContravariantRank, rd = p.resultCovariantRank;

    // 1. Free ends (and the largest node on the way).
    int f1 = 0, f2 = 0, f3 = 0;
    // M is the largest node number, at least 1, so the counters always have rows for node 1.
    int M = 1;
    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * w;
        for (int t = 0; t < w; ++t) M = std::max(M, j[b + t]);
        // A free end is an edge whose first slot is used and second is empty; only the first
        // slot's colour is counted. Example: slots (3, 0) coloured coordinate add one to f1.
        if (j[b] <= 0 || j[b + 1] > 0) continue;
        if (col[b] == ColourCoordinate) ++f1;
        if (col[b] == ColourContravariant) ++f2;
        if (col[b] == ColourCovariant) ++f3;
    }
    // With lower ranks in effect the free ends may fall short of the result ranks; otherwise they
    // must match them exactly.
    if (lowerRanksInEffect(p)) {
        if (f1 + f2 > rc || f3 > rd) return 0;
    } else if (f1 + f2 != rc || f3 != rd) {
        return 0;
    }

    // 2. Per-node counters: on the stack for the usual small graphs, else in memory kept per
    // thread, so that nothing is allocated per colouring.
    if (scratch::injectedFailure("hst")) {
        setFault(fault, "Error in testadmissibility", "No memory for hst");
        return -1;
    }
    // rows = M + 1 is at most 65 here, so onStack holds all three blocks of counters.
    constexpr int kStackNodes = 64;
    int onStack[3 * (kStackNodes + 1)];
    int* order = onStack;
    const std::size_t rows = static_cast<std::size_t>(M) + 1;
    if (M > kStackNodes) {
        // The vector only grows and is reused by later calls on the same thread. On failure it is
        // cleared so that the next call retries the allocation.
        thread_local std::vector<int> hst;
        try {
            if (hst.size() < rows * 3) hst.resize(rows * 3);
        } catch (const std::exception&) {
            hst.clear();
            setFault(fault, "Error in testadmissibility", "No memory for hst");
            return -1;
        }
        order = hst.data();
    }
    // Returning here leaves largestOrder untouched, which is why it is set only for admissible
    // colourings in this mode.
    if (edgeRulesFirst && !edgeRulesHold(j, col, p, w)) return 0;

    std::fill_n(order, rows * 3, 0);
    // order, contra and co are three blocks of rows counters, indexed by node number 1..M; index 0
    // stays unused.
    int* contra = order + rows;
    int* co = contra + rows;
    bool fieldSlots = false;
    for (int i = 0; i < slots; ++i) {
        const int v = j[i];
        if (v <= 0) continue;
        switch (col[i]) {
            case ColourCoordinate:
                ++order[v];
                break;
            case ColourContravariant:
                ++contra[v];
                fieldSlots = true;
                break;
            case ColourCovariant:
                ++co[v];
                fieldSlots = true;
                break;
            // Any other colour adds to no counter.
            default:
                break;
        }
    }

    // 3. Orders, 4. homogeneity and 5. field indices, in one pass over the nodes.
    bool ok = true;
    int largest = 0;
    const int minimum = p.minimumMomentOrder;
    const bool homogeneous = p.homogeneity == Homogeneity::Only;
    for (int v = 1; v <= M; ++v) {
        const int o = order[v];
        largest = std::max(largest, o);
        ok &= o >= minimum;
        // Every node but the last must have a coordinate end unless some field end exists.
        // Example: M = 3, no field slots, orders 2, 0, 1 fails at node 2.
        ok &= v == M || o != 0 || fieldSlots;
        ok &= !homogeneous || o == order[1];
        // Each node must carry exactly the field's contravariant and covariant ranks.
        ok &= contra[v] == c && co[v] == d;
    }
    // In the edge-rules-last mode largestOrder is reported even for a colouring that is refused.
    if (!edgeRulesFirst || ok) largestOrder = largest;
    // 6. No edges.
    if (edgeCount == 0 && p.minimumMomentOrder > 0) ok = false;
    if (!ok) return 0;

    if (!edgeRulesFirst && !edgeRulesHold(j, col, p, w)) return 0;
    return 1;
}

}  // namespace

int testadmissibility(std::span<const std::int32_t> j, std::span<const std::int32_t> col,
                      const GenerationParameters& p, int& largestOrder, Fault* fault) {
    // Any edge width other than 2 is judged as 3.
    return edgeWidth(p) == 2 ? judge<false, 2>(j, col, p, largestOrder, fault)
                             : judge<false, 3>(j, col, p, largestOrder, fault);
}

bool edgeadmissible(std::span<const std::int32_t> edge, std::span<const std::int32_t> colours,
                    const GenerationParameters& p) {
    // With edgeCount set to 1, edgeRulesHold checks only the edge at the start of the given spans.
    GenerationParameters one = p;
    one.edgeCount = 1;
    return edgeRulesHold(edge.data(), colours.data(), one, edgeWidth(p));
}

bool edgeadmissibleat(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                      const GenerationParameters& p, int e) {
    const int w = edgeWidth(p);
    // Edge e's slots start at e * w in the whole graph's arrays.
    return edgeRuleHolds(j.data(), colours.data(), p, w, e * w);
}

int admissiblecolouring(std::span<const std::int32_t> j, std::span<const std::int32_t> col,
                        const GenerationParameters& p, int& largestOrder, Fault* fault) {
    // The verdict and faults match testadmissibility; only the order of the checks and the setting
    // of largestOrder differ.
    return edgeWidth(p) == 2 ? judge<true, 2>(j, col, p, largestOrder, fault)
                             : judge<true, 3>(j, col, p, largestOrder, fault);
}

}  // namespace kalvira
