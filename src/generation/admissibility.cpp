#include "generation/admissibility.h"

#include <algorithm>
#include <vector>

#include "generation/invariant.h"

namespace kalvira {

namespace {

// Whether the two slots join a coordinate end with a field-index end.
bool joinsCoordinateAndField(int a, int b) {
    return (a == ColourCoordinate && isFieldColour(b)) || (b == ColourCoordinate && isFieldColour(a));
}

}  // namespace

int testadmissibility(std::span<const std::int32_t> j, std::span<const std::int32_t> col,
                      const GenerationParameters& p, int& largestOrder, Fault* fault) {
    const int w = edgeWidth(p);
    const int edgeCount = p.edgeCount;
    const int slots = edgeCount * w;
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    const int rc = p.resultContravariantRank, rd = p.resultCovariantRank;
    const bool affine = p.transformation == Transformation::Affine;
    const bool independent = hasIndependentTransformations(p);
    auto used = [&](int i) { return j[i] > 0; };

    // 1. Free ends.
    int f1 = 0, f2 = 0, f3 = 0;
    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * w;
        if (!used(b) || used(b + 1)) continue;
        if (col[b] == ColourCoordinate) ++f1;
        if (col[b] == ColourContravariant) ++f2;
        if (col[b] == ColourCovariant) ++f3;
    }
    if (lowerRanksInEffect(p)) {
        if (f1 + f2 > rc || f3 > rd) return 0;
    } else if (f1 + f2 != rc || f3 != rd) {
        return 0;
    }

    // 2. Per-node counters.
    int M = 1;
    for (int i = 0; i < slots; ++i) M = std::max(M, j[i]);
    thread_local std::vector<int> hst;  // kept per thread: no allocation per colouring
    if (!scratch::take(hst, static_cast<std::size_t>(M + 1) * 3, "hst")) {
        setFault(fault, "Error in testadmissibility", "No memory for hst");
        return -1;
    }
    int* order = hst.data();
    int* contra = order + (M + 1);
    int* co = contra + (M + 1);
    bool fieldSlots = false;
    for (int i = 0; i < slots; ++i) {
        if (!used(i)) continue;
        if (col[i] == ColourCoordinate) ++order[j[i]];
        if (col[i] == ColourContravariant) ++contra[j[i]];
        if (col[i] == ColourCovariant) ++co[j[i]];
        if (isFieldColour(col[i])) fieldSlots = true;
    }

    // 3. Orders.
    bool ok = true;
    largestOrder = 0;
    for (int v = 1; v <= M; ++v) {
        largestOrder = std::max(largestOrder, order[v]);
        if (order[v] < p.minimumMomentOrder) ok = false;
        if (v != M && order[v] == 0 && !fieldSlots) ok = false;
    }
    // 4. Homogeneity.
    if (p.homogeneity == Homogeneity::Only)
        for (int v = 1; v <= M; ++v)
            if (order[v] != order[1]) ok = false;
    // 5. Field indices.
    for (int v = 1; v <= M; ++v)
        if (contra[v] != c || co[v] != d) ok = false;
    // 6. No edges.
    if (edgeCount == 0 && p.minimumMomentOrder > 0) ok = false;
    if (!ok) return 0;

    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * w;
        if (affine) {
            if (w == 2) {
                if (used(b) && used(b + 1)) {
                    if (j[b] == j[b + 1] && col[b] == col[b + 1]) return 0;
                    if (independent && joinsCoordinateAndField(col[b], col[b + 1])) return 0;
                }
            } else if (used(b) && used(b + 1)) {
                if (used(b + 2)) {
                    for (int x = 0; x < 3; ++x)
                        for (int y = x + 1; y < 3; ++y)
                            if (j[b + x] == j[b + y] && col[b + x] == col[b + y]) return 0;
                    const bool allCovariant = col[b] == ColourCovariant && col[b + 1] == ColourCovariant &&
                                              col[b + 2] == ColourCovariant;
                    bool allCoordinateOrContravariant = true;
                    for (int x = 0; x < 3; ++x)
                        if (col[b + x] != ColourCoordinate && col[b + x] != ColourContravariant)
                            allCoordinateOrContravariant = false;
                    if (!allCovariant && !allCoordinateOrContravariant) return 0;
                } else if (p.dimensionality == Dimensionality::Dim3D) {
                    const int a = col[b], z = col[b + 1];
                    const bool pairing =
                        (a == ColourCovariant && (z == ColourCoordinate || z == ColourContravariant)) ||
                        (z == ColourCovariant && (a == ColourCoordinate || a == ColourContravariant));
                    if (!pairing) return 0;
                }
            }
            if (independent && w == 3) {
                for (int x = 0; x < 3; ++x)
                    for (int y = x + 1; y < 3; ++y)
                        if (used(b + x) && used(b + y) && joinsCoordinateAndField(col[b + x], col[b + y]))
                            return 0;
                if (used(b) && used(b + 1) && used(b + 2) &&
                    !(col[b] == col[b + 1] && col[b + 1] == col[b + 2]))
                    return 0;
            }
        } else {
            if (w == 3) return 0;
            if ((used(b) && col[b] == ColourCovariant) || (used(b + 1) && col[b + 1] == ColourCovariant))
                return 0;
            if (independent && used(b) && used(b + 1)) {
                const int a = col[b], z = col[b + 1];
                if ((a == ColourCoordinate && z == ColourContravariant) ||
                    (z == ColourCoordinate && a == ColourContravariant))
                    return 0;
            }
        }

        if (w == 3 && used(b) && used(b + 1)) {
            const bool triple = used(b + 2);
            if (p.dimensionality == Dimensionality::Dim2D3D) {
                if (triple) {
                    for (int x = 0; x < 3; ++x)
                        if (col[b + x] == ColourCoordinate) return 0;
                } else if (isFieldColour(col[b]) || isFieldColour(col[b + 1])) {
                    return 0;
                }
            } else if (p.dimensionality == Dimensionality::Dim3D2D) {
                if (triple) {
                    for (int x = 0; x < 3; ++x)
                        if (isFieldColour(col[b + x])) return 0;
                } else if (col[b] == ColourCoordinate || col[b + 1] == ColourCoordinate) {
                    return 0;
                }
            }
        }
    }
    return 1;
}

}  // namespace kalvira
