#include "generation/graph_enumeration.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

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
// state with the same entries up to there is gap-free: such a state is dead, and its tail is put on
// its bounds (the last such state), so that the next step leaves it. Only states the steps can
// produce are judged (the column non-decreasing, node numbers below 63); the others are Unsure.
// One pass over the slots gives both that verdict and the gap test of a live state.
enum class Screen { Dead, GapFree, Gap, Unsure };

template <int w>
Screen screenFullEdges(std::int32_t* j, const std::int32_t* jm, int m) {
    constexpr int c = w - 1;
    std::uint64_t covered = 0, column = 0;
    int previous = 0;
    for (int e = 0; e < m; ++e) {
        const std::int32_t* row = j + static_cast<std::size_t>(e) * w;
        const int b = row[c];
        if (b < previous || b >= 63 || jm[static_cast<std::size_t>(e) * w + c] < b) return Screen::Unsure;
        previous = b;
        column |= std::uint64_t{1} << b;
        for (int t = 0; t < c; ++t) {
            const int v = row[t];
            if (v < 0 || v >= 63) return Screen::Unsure;
            covered |= std::uint64_t{1} << v;
        }
    }
    previous = 0;
    for (int g = 0; g < m; ++g) {
        const int b = j[static_cast<std::size_t>(g) * w + c];
        if (b > previous + 1) {
            // The node numbers previous + 1 .. b - 1.
            const std::uint64_t between =
                ((std::uint64_t{1} << b) - 1) & ~((std::uint64_t{2} << previous) - 1);
            if ((between & ~covered) != 0) {
                for (int h = g; h < m; ++h)
                    j[static_cast<std::size_t>(h) * w + c] = jm[static_cast<std::size_t>(h) * w + c];
                return Screen::Dead;
            }
        }
        previous = b;
    }
    // Gap-free: the used node numbers are exactly 1 .. largest.
    const std::uint64_t used = (covered | column) & ~std::uint64_t{1};
    return (used & (used + 2)) == 0 ? Screen::GapFree : Screen::Gap;
}

// The table of node numbers of the gap test beyond the bit mask, kept per thread.
std::vector<unsigned char>& seenTable() {
    thread_local std::vector<unsigned char> seen;
    return seen;
}

// Whether every node number from 1 to the largest occurs in the n * w slots, node numbers from
// `limit` on counting as missing. Node numbers below 64 go into a bit mask; larger ones (more than
// thirty edges) use the table of seenTable(), which then holds at least `limit` entries.
bool gapFreeSlots(const std::int32_t* j, int slots, std::size_t limit) {
    int largest = 0;
    std::uint64_t mask = 0;
    for (int i = 0; i < slots; ++i) {
        const int v = j[i];
        largest = std::max(largest, v);
        if (v > 0 && v < 64) mask |= std::uint64_t{1} << v;
    }
    if (largest < 64) return mask == ((std::uint64_t{2} << largest) - 2);
    if (static_cast<std::size_t>(largest) >= limit) return false;
    std::vector<unsigned char>& seen = seenTable();
    std::fill_n(seen.begin(), limit, 0);
    for (int i = 0; i < slots; ++i) {
        const int v = j[i];
        if (v > 0) seen[static_cast<std::size_t>(v)] = 1;
    }
    for (int v = 1; v <= largest; ++v)
        if (!seen[static_cast<std::size_t>(v)]) return false;
    return true;
}

// The steps of nextgraph for edges of w slots (after its table is made); `tableSize` bounds the node
// numbers of the gap test.
template <int w>
int walkGraphs(std::int32_t* const J, const std::int32_t* const B, int n, std::size_t tableSize,
               Transformation transformation, Dimensionality dimensionality, bool stopAtFirstColumn) {
    auto at = [J](int e, int t) -> std::int32_t& { return J[static_cast<std::size_t>(e) * w + t]; };
    auto bound = [B](int e, int t) { return B[static_cast<std::size_t>(e) * w + t]; };

    int p = 0;
    if (w == 3)
        for (int e = 0; e < n; ++e)
            if (at(e, 1) > 0 && at(e, 2) == 0) ++p;
    int m = n - p;
    const bool resetPairs =
        transformation == Transformation::Affine && dimensionality != Dimensionality::Dim2D && p > 0;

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
                    if (resetPairs)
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

        if (p == 0) {
            const Screen screen = screenFullEdges<w>(J, B, m);
            if (screen == Screen::Dead || screen == Screen::Gap) continue;
            if (screen == Screen::GapFree) return 1;
        }

        // Gap-free test over the non-free edges: every node number from 1 to the largest occurs.
        if (gapFreeSlots(J, n * w, tableSize)) return 1;
    }
}

}  // namespace

int nextgraph(std::span<std::int32_t> j, std::span<const std::int32_t> jm, int n, int edgeWidth,
              int nodeBound, Transformation transformation, Dimensionality dimensionality, Fault* fault,
              bool stopAtFirstColumn) {
    const int w = edgeWidth;
    // The table of node numbers is only needed from 64 on; below that a bit mask does the gap test,
    // so that the common walk touches no memory of its own. A shortage shows before any step.
    if (scratch::injectedFailure("jf")) {
        setFault(fault, "Error in nextgraph", "No memory for jf");
        return -1;
    }
    const std::size_t tableSize = static_cast<std::size_t>(std::max(nodeBound, n * w)) + 2;
    if (tableSize > 64 && seenTable().size() != tableSize) {
        try {
            seenTable().assign(tableSize, 0);
        } catch (const std::exception&) {
            seenTable().clear();
            setFault(fault, "Error in nextgraph", "No memory for jf");
            return -1;
        }
    }

    return w == 2 ? walkGraphs<2>(j.data(), jm.data(), n, tableSize, transformation, dimensionality,
                                  stopAtFirstColumn)
                  : walkGraphs<3>(j.data(), jm.data(), n, tableSize, transformation, dimensionality,
                                  stopAtFirstColumn);
}

int nextfreeedges(std::span<std::int32_t> j, int edgeCount, int edgeWidth, int freeEdgeCount) {
    if (freeEdgeCount <= 0) return 0;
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
