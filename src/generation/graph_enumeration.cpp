#include "generation/graph_enumeration.h"

#include <algorithm>
#include <cstdint>

#include "core/generation_parameters.h"
#include "core/stop_poll.h"

namespace kalvira {

void graphbounds(std::span<std::int32_t> jm, int edgeCount, int edgeWidth, Transformation transformation) {
    for (int e = 0; e < edgeCount; ++e)
        for (int t = 0; t < edgeWidth; ++t) {
            const int i = e * edgeWidth + t;
            jm[i] = transformation == Transformation::Affine ? e + t + 1 : i + 1;
        }
}

void initialgraph(std::span<std::int32_t> j, std::span<std::int32_t> jm, std::span<std::int32_t> colours,
                  int edgeCount, int edgeWidth, int freeEdgeCount, Transformation transformation) {
    const int slots = edgeCount * edgeWidth;
    std::fill_n(j.begin(), slots, 1);
    std::fill_n(colours.begin(), slots, 1);
    graphbounds(jm, edgeCount, edgeWidth, transformation);
    for (int e = std::max(0, edgeCount - freeEdgeCount); e < edgeCount; ++e)
        for (int t = 1; t < edgeWidth; ++t) {
            const int i = e * edgeWidth + t;
            j[i] = 0;
            jm[i] = 0;
            colours[i] = 0;
        }
}

namespace {

// The last column of the full edges moves fastest, never decreases along the edges, and every step
// of it leaves the later entries at least as large as the raised one. So once a node number between
// two neighbouring entries of that column (or below the first) occurs in no other column, no later
// state with the same entries up to there is gap-free: this puts those entries and every later one
// on their bounds (the last such state), so that the next step leaves them. Returns true when it
// did. Only states the steps can produce are touched (the column non-decreasing, small node numbers).
bool skipDeadTail(std::span<std::int32_t> j, std::span<const std::int32_t> jm, int m, int w) {
    const int c = w - 1;
    auto at = [&](int e, int t) -> std::int32_t& { return j[static_cast<std::size_t>(e) * w + t]; };
    std::uint64_t covered = 0;
    for (int e = 0; e < m; ++e) {
        if (e > 0 && at(e, c) < at(e - 1, c)) return false;
        if (at(e, c) >= 63 || jm[static_cast<std::size_t>(e) * w + c] < at(e, c)) return false;
        for (int t = 0; t < c; ++t) {
            const int v = at(e, t);
            if (v < 0 || v >= 63) return false;
            covered |= std::uint64_t{1} << v;
        }
    }
    int previous = 0;
    for (int g = 0; g < m; ++g) {
        const int b = at(g, c);
        if (b > previous + 1) {
            // The node numbers previous + 1 .. b - 1.
            const std::uint64_t between =
                ((std::uint64_t{1} << b) - 1) & ~((std::uint64_t{2} << previous) - 1);
            if ((between & ~covered) != 0) {
                for (int h = g; h < m; ++h) at(h, c) = jm[static_cast<std::size_t>(h) * w + c];
                return true;
            }
        }
        previous = std::max(previous, b);
    }
    return false;
}

}  // namespace

int nextgraph(std::span<std::int32_t> j, std::span<const std::int32_t> jm, int n, int edgeWidth,
              int nodeBound, Transformation transformation, Dimensionality dimensionality, Fault* fault,
              bool stopAtFirstColumn) {
    const int w = edgeWidth;
    auto at = [&](int e, int t) -> std::int32_t& { return j[static_cast<std::size_t>(e) * w + t]; };
    auto bound = [&](int e, int t) { return jm[static_cast<std::size_t>(e) * w + t]; };

    // Node numbers never exceed the slot count; the table is sized for both to stay safe.
    thread_local std::vector<unsigned char> seen;  // kept per thread: no allocation per graph
    if (!scratch::take(seen, static_cast<std::size_t>(std::max(nodeBound, n * w)) + 2, "jf")) {
        setFault(fault, "Error in nextgraph", "No memory for jf");
        return -1;
    }

    int p = 0;
    if (w == 3)
        for (int e = 0; e < n; ++e)
            if (at(e, 1) > 0 && at(e, 2) == 0) ++p;
    int m = n - p;

    for (;;) {
        stoppoint();
        // Pair part: the pair edges advance first, without the gap test.
        if (p > 0) {
            for (int c = 1; c >= 0; --c)
                for (int e = n - 1; e >= m; --e)
                    if (at(e, c) < bound(e, c)) {
                        ++at(e, c);
                        for (int f = e + 1; f < n; ++f) {
                            if (c == 0) {
                                at(f, 0) = at(e, 0);
                                at(f, 1) = at(f, 0);
                            } else {
                                at(f, 1) = std::max(at(e, 1), at(f, 0));
                            }
                        }
                        return 1;
                    }
        }

        // Full part: the last slot below its bound, last column first.
        bool found = false;
        for (int c = w - 1; c >= 0 && !found; --c)
            for (int e = m - 1; e >= 0; --e)
                if (at(e, c) < bound(e, c)) {
                    ++at(e, c);
                    for (int f = e + 1; f < m; ++f)
                        at(f, c) = c == 0 ? at(e, 0) : std::max(at(e, c), at(f, c - 1));
                    for (int cc = c + 1; cc < w; ++cc)
                        for (int f = 0; f < m; ++f) at(f, cc) = at(f, c);
                    // The pair edges restart whenever the triple part advances, so that every
                    // triple part meets every pair part (also in "3D", where a triangle with a
                    // pairing loop would otherwise never be reached).
                    if (transformation == Transformation::Affine && dimensionality != Dimensionality::Dim2D &&
                        p > 0)
                        for (int f = m; f < n; ++f) {
                            at(f, 0) = 1;
                            at(f, 1) = 1;
                            at(f, 2) = 0;
                        }
                    found = true;
                    if (stopAtFirstColumn && c == 0) return 2;
                    break;
                }

        if (!found) {
            if (w == 3 && m > 0) {
                --m;
                ++p;
                for (int e = 0; e < m; ++e) at(e, 0) = at(e, 1) = at(e, 2) = 1;
                for (int e = m; e < n; ++e) {
                    at(e, 0) = at(e, 1) = 1;
                    at(e, 2) = 0;
                }
                return stopAtFirstColumn ? 2 : 1;
            }
            return 0;
        }

        if (p == 0 && skipDeadTail(j, jm, m, w)) continue;

        // Gap-free test over the non-free edges: every node number from 1 to the largest occurs.
        int largest = 0;
        std::uint64_t mask = 0;
        for (int e = 0; e < n; ++e)
            for (int t = 0; t < w; ++t) {
                const int v = at(e, t);
                largest = std::max(largest, v);
                if (v > 0 && v < 64) mask |= std::uint64_t{1} << v;
            }
        bool gapFree;
        if (largest < 64) {
            gapFree = mask == ((std::uint64_t{2} << largest) - 2);
        } else {
            std::fill(seen.begin(), seen.end(), 0);
            for (int e = 0; e < n; ++e)
                for (int t = 0; t < w; ++t) {
                    const int v = at(e, t);
                    if (v > 0 && static_cast<std::size_t>(v) < seen.size()) seen[v] = 1;
                }
            gapFree = true;
            for (int v = 1; v <= largest && gapFree; ++v)
                if (static_cast<std::size_t>(v) >= seen.size() || !seen[v]) gapFree = false;
        }
        if (gapFree) return 1;
    }
}

int nextfreeedges(std::span<std::int32_t> j, int edgeCount, int edgeWidth, int freeEdgeCount) {
    const int f = edgeCount - freeEdgeCount;
    int c = 0;
    for (int i = 0; i < f * edgeWidth; ++i) c = std::max(c, j[i]);
    for (int e = edgeCount - 1; e >= f; --e)
        if (j[static_cast<std::size_t>(e) * edgeWidth] < c) {
            ++j[static_cast<std::size_t>(e) * edgeWidth];
            for (int g = e + 1; g < edgeCount; ++g) j[static_cast<std::size_t>(g) * edgeWidth] = 1;
            return 1;
        }
    return 0;
}

int nextresultrank(std::span<std::int32_t> j, int edgeCount, int edgeWidth, int resultRank,
                   int& freeEdgeCount) {
    if (freeEdgeCount >= resultRank || freeEdgeCount >= edgeCount) return 0;
    ++freeEdgeCount;
    const int d = edgeCount - freeEdgeCount;
    for (int e = 0; e < edgeCount; ++e)
        for (int t = 0; t < edgeWidth; ++t)
            j[static_cast<std::size_t>(e) * edgeWidth + t] = (e < d || t == 0) ? 1 : 0;
    return 1;
}

}  // namespace kalvira
