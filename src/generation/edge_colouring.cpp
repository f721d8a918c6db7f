#include "generation/edge_colouring.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "generation/admissibility.h"

namespace kalvira {

namespace {

bool edgeWise(const GenerationParameters& p) { return isAffine(p) && hasIndependentTransformations(p); }

int largestNode(std::span<const std::int32_t> j, int slots) {
    int m = 0;
    for (int i = 0; i < slots; ++i) m = std::max(m, j[i]);
    return m;
}

// Scratch memory kept per thread, so that stepping through colourings allocates nothing.
std::vector<int>& tableMemory() {
    thread_local std::vector<int> memory;
    return memory;
}

struct NodeTable {
    std::vector<int>& memory = tableMemory();
    int* start = nullptr;
    int* pos = nullptr;
    int* avail = nullptr;
    int* chosen = nullptr;
    int maxNode = 0;

    // The ends of every node in slot order (positions pos[start[v]] .. pos[start[v+1]-1]) and two
    // work rows, all in one scratch block.
    // `scratch`: the table stands for nextcoloredge's scratch table (a test may make it fail).
    bool build(std::span<const std::int32_t> j, int slots, bool scratch = true) {
        maxNode = largestNode(j, slots);
        const std::size_t n = static_cast<std::size_t>(slots);
        const std::size_t nodes = static_cast<std::size_t>(maxNode) + 1;
        // The block keeps its memory between calls; only the node starts need clearing.
        if (scratch && scratch::injectedFailure("jf")) return false;
        const std::size_t size = nodes + 1 + 2 * n + std::max(n, nodes);
        try {
            if (memory.size() < size) memory.resize(size);
        } catch (const std::exception&) {
            memory.clear();
            return false;
        }
        start = memory.data();
        std::fill_n(start, nodes + 1, 0);
        pos = start + nodes + 1;
        avail = pos + n;
        chosen = avail + n;
        for (int i = 0; i < slots; ++i)
            if (j[i] > 0) ++start[j[i] + 1];
        for (int v = 1; v <= maxNode + 1; ++v) start[v] += start[v - 1];
        // chosen[] holds the fill cursor of every node while the table is built.
        std::copy(start, start + nodes, chosen);
        for (int i = 0; i < slots; ++i)
            if (j[i] > 0) pos[chosen[j[i]]++] = i;
        return true;
    }
    int begin(int v) const { return start[v]; }
    int end(int v) const { return start[v + 1]; }
};

// Edge-wise first colouring: one pass of one colour over the edges of one kind. An edge takes the
// colour when its used slots are all coordinate and every node of it still lacks ends of that
// colour; a node met twice by the edge is counted twice.
void edgePass(std::span<const std::int32_t> j, std::span<std::int32_t> col, int edgeCount, int w,
              int usedSlots, int colour, int rank, std::span<int> count) {
    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * w;
        bool fits = true;
        for (int t = 0; t < w; ++t) {
            const bool used = t < usedSlots;
            if (used ? col[b + t] != ColourCoordinate : col[b + t] != ColourEmpty) fits = false;
        }
        if (!fits) continue;
        for (int t = 0; t < usedSlots; ++t)
            if (count[j[b + t]] >= rank) fits = false;
        if (!fits) continue;
        for (int t = 0; t < usedSlots; ++t) {
            col[b + t] = colour;
            ++count[j[b + t]];
        }
    }
}

}  // namespace

int firstcoloredge(std::span<const std::int32_t> j, std::span<std::int32_t> col,
                   const GenerationParameters& p, Fault* fault) {
    const int w = edgeWidth(p);
    const int edgeCount = p.edgeCount;
    const int slots = edgeCount * w;
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;

    // The counters of contravariant and covariant ends per node: on the stack for the usual small
    // graphs, else in memory kept per thread. Either way nothing is allocated per graph.
    if (scratch::injectedFailure("jf")) {
        setFault(fault, "Error in firstcoloredge", "No memory for jf");
        return -1;
    }
    if (c == 0 && d == 0) {
        // No field ends: every used slot is a coordinate end, and every node has its zero of each.
        for (int i = 0; i < slots; ++i) col[i] = j[i] > 0 ? ColourCoordinate : ColourEmpty;
        return 1;
    }
    const int M = largestNode(j, slots);
    constexpr int kStackNodes = 64;
    int onStack[2 * kStackNodes];
    int* counters = onStack;
    const std::size_t nodes = static_cast<std::size_t>(M) + 1;
    if (nodes > kStackNodes) {
        thread_local std::vector<int> memory;
        try {
            if (memory.size() < 2 * nodes) memory.resize(2 * nodes);
        } catch (const std::exception&) {
            memory.clear();
            setFault(fault, "Error in firstcoloredge", "No memory for jf");
            return -1;
        }
        counters = memory.data();
    }
    std::fill_n(counters, 2 * nodes, 0);
    std::span<int> contra(counters, nodes), co(counters + nodes, nodes);

    for (int i = 0; i < slots; ++i) col[i] = j[i] > 0 ? ColourCoordinate : ColourEmpty;

    if (edgeWise(p)) {
        if (w == 2) {
            edgePass(j, col, edgeCount, w, 2, ColourContravariant, c, contra);
            edgePass(j, col, edgeCount, w, 2, ColourCovariant, d, co);
        } else {
            if (p.dimensionality == Dimensionality::Dim3D || p.dimensionality == Dimensionality::Dim2D3D) {
                edgePass(j, col, edgeCount, w, 3, ColourContravariant, c, contra);
                edgePass(j, col, edgeCount, w, 3, ColourCovariant, d, co);
            }
            if (p.dimensionality == Dimensionality::Dim3D || p.dimensionality == Dimensionality::Dim3D2D) {
                edgePass(j, col, edgeCount, w, 2, ColourContravariant, c, contra);
                edgePass(j, col, edgeCount, w, 2, ColourCovariant, d, co);
            }
        }
    } else {
        for (int i = 0; i < slots; ++i) {
            const int v = j[i];
            if (v <= 0) continue;
            if (contra[v] < c && col[i] == ColourCoordinate) {
                col[i] = ColourContravariant;
                ++contra[v];
            }
            if (co[v] < d && col[i] == ColourCoordinate) {
                col[i] = ColourCovariant;
                ++co[v];
            }
        }
    }

    for (int v = 1; v <= M; ++v)
        if (contra[v] != c || co[v] != d) return 0;
    return 1;
}

namespace {

// Edge-wise steps. An edge's kind is read from the colours of its slots 0 and 1 (and slot 2, which
// may be empty); free edges join in once their empty slot 1 has taken a colour.
bool slotsAre(std::span<const std::int32_t> col, int b, int colour, bool slot2MayBeEmpty, int w) {
    if (col[b] != colour || col[b + 1] != colour) return false;
    if (w == 2) return true;
    return col[b + 2] == colour || (slot2MayBeEmpty && col[b + 2] == ColourEmpty);
}

int nextEdgeWise2D(std::span<std::int32_t> col, int edgeCount, int c, int d) {
    auto is = [&](int e, int colour) { return col[2 * e] == colour && col[2 * e + 1] == colour; };
    auto paint = [&](int e, int colour) { col[2 * e] = col[2 * e + 1] = colour; };
    if (d > 0) {
        int h = -1;
        for (int e = edgeCount - 1; e >= 0 && h < 0; --e)
            if (is(e, ColourCoordinate)) h = e;
        int o = -1;
        for (int e = h - 1; e >= 0 && o < 0; --e)
            if (is(e, ColourCovariant)) o = e;
        if (h >= 0 && o >= 0) {
            paint(o, ColourCoordinate);
            paint(h, ColourCovariant);
            return 1;
        }
    }
    if (c <= 0) return 0;
    int h = -1;
    for (int e = edgeCount - 1; e >= 0 && h < 0; --e)
        if (is(e, ColourCoordinate) || is(e, ColourCovariant)) h = e;
    int o = -1;
    for (int e = h - 1; e >= 0 && o < 0; --e)
        if (is(e, ColourContravariant)) o = e;
    if (h < 0 || o < 0) return 0;
    paint(o, ColourCoordinate);
    paint(h, ColourContravariant);
    int t = 0;
    for (int e = 0; e < edgeCount; ++e)
        if (is(e, ColourCovariant)) ++t;
    for (int e = 0; e < edgeCount; ++e)
        if (col[2 * e] != ColourContravariant && col[2 * e + 1] != ColourContravariant)
            paint(e, t-- > 0 ? ColourCovariant : ColourCoordinate);
    return 1;
}

int nextEdgeWise3D(std::span<std::int32_t> col, int edgeCount, int c, int d) {
    auto is = [&](int e, int colour) { return slotsAre(col, 3 * e, colour, true, 3); };
    // Recolours slots 0 and 1, and slot 2 when it holds `from` (or, with from = -1, any colour but
    // empty).
    auto paint = [&](int e, int colour, int from) {
        const int b = 3 * e;
        col[b] = col[b + 1] = colour;
        if (from < 0 ? col[b + 2] != ColourEmpty : col[b + 2] == from) col[b + 2] = colour;
    };
    if (d > 0) {
        int h = -1;
        for (int e = edgeCount - 1; e >= 0 && h < 0; --e)
            if (is(e, ColourCoordinate)) h = e;
        int o = -1;
        for (int e = h - 1; e >= 0 && o < 0; --e)
            if (is(e, ColourCovariant)) o = e;
        if (h >= 0 && o >= 0) {
            paint(o, ColourCoordinate, ColourCovariant);
            paint(h, ColourCovariant, ColourCoordinate);
            return 1;
        }
    }
    if (c <= 0) return 0;
    int h = -1;
    for (int e = edgeCount - 1; e >= 0 && h < 0; --e)
        if (is(e, ColourCoordinate) || is(e, ColourCovariant)) h = e;
    int o = -1;
    for (int e = h - 1; e >= 0 && o < 0; --e)
        if (is(e, ColourContravariant)) o = e;
    if (h < 0 || o < 0) return 0;
    paint(o, ColourCoordinate, ColourContravariant);
    paint(h, ColourContravariant, -1);
    int t = 0;
    for (int e = 0; e < edgeCount; ++e)
        if (is(e, ColourCovariant)) ++t;
    for (int e = 0; e < edgeCount; ++e)
        if (col[3 * e] != ColourContravariant && col[3 * e + 1] != ColourContravariant)
            paint(e, t-- > 0 ? ColourCovariant : ColourCoordinate, -1);
    return 1;
}

// Mixed dimensionalities: a covariant edge and an earlier contravariant edge of the same kind
// exchange their colours.
int nextEdgeWiseMixed(std::span<std::int32_t> col, int edgeCount, int d, bool tripleEdges) {
    if (d <= 0) return 0;
    auto is = [&](int e, int colour) {
        const int b = 3 * e;
        if (tripleEdges) return col[b] == colour && col[b + 1] == colour && col[b + 2] == colour;
        return col[b] == colour && col[b + 1] == colour && col[b + 2] == ColourEmpty;
    };
    auto paint = [&](int e, int colour) {
        const int b = 3 * e;
        col[b] = col[b + 1] = colour;
        if (tripleEdges) col[b + 2] = colour;
    };
    int h = -1;
    for (int e = edgeCount - 1; e >= 0 && h < 0; --e)
        if (is(e, ColourCovariant)) h = e;
    int o = -1;
    for (int e = h - 1; e >= 0 && o < 0; --e)
        if (is(e, ColourContravariant)) o = e;
    if (h < 0 || o < 0) return 0;
    paint(o, ColourCovariant);
    paint(h, ColourContravariant);
    return 1;
}

}  // namespace

int nextcoloredge(std::span<const std::int32_t> j, std::span<std::int32_t> col, const GenerationParameters& p,
                  Fault* fault) {
    const int w = edgeWidth(p);
    const int edgeCount = p.edgeCount;
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;

    if (edgeWise(p)) {
        if (w == 2) return nextEdgeWise2D(col, edgeCount, c, d);
        switch (p.dimensionality) {
            case Dimensionality::Dim2D3D:
                return nextEdgeWiseMixed(col, edgeCount, d, true);
            case Dimensionality::Dim3D2D:
                return nextEdgeWiseMixed(col, edgeCount, d, false);
            default:
                return nextEdgeWise3D(col, edgeCount, c, d);
        }
    }

    const int slots = edgeCount * w;
    if (c == 0 && d == 0) {
        // No field ends: the first colouring is the only one. The scratch table is still taken (a
        // minimal one), so that a shortage of memory shows here as in the general case.
        if (scratch::injectedFailure("jf")) {
            setFault(fault, "Error in nextcoloredge", "No memory for jf");
            return -1;
        }
        return 0;
    }
    NodeTable table;
    if (!table.build(j, slots)) {
        setFault(fault, "Error in nextcoloredge", "No memory for jf");
        return -1;
    }

    // Puts the covariant ends of node v on its first d ends that are not contravariant; returns the
    // number placed.
    auto restartCovariant = [&](int v) {
        int placed = 0;
        for (int k = table.begin(v); k < table.end(v); ++k) {
            int& colour = col[table.pos[k]];
            if (colour == ColourContravariant) continue;
            colour = placed < d ? ColourCovariant : ColourCoordinate;
            if (colour == ColourCovariant) ++placed;
        }
        return placed;
    };

    int* avail = table.avail;
    int* chosen = table.chosen;
    // Covariant digits: the next choice of covariant ends of the lowest node that has one.
    if (d > 0)
        for (int v = 1; v <= table.maxNode; ++v) {
            int k = 0, s = 0;
            for (int i = table.begin(v); i < table.end(v); ++i) {
                const int colour = col[table.pos[i]];
                if (colour == ColourContravariant) continue;
                if (colour == ColourCovariant) chosen[s++] = k;
                avail[k++] = table.pos[i];
            }
            int i = s - 1;
            while (i >= 0 && chosen[i] >= k - (s - i)) --i;
            if (i < 0) continue;
            ++chosen[i];
            for (int q = i + 1; q < s; ++q) chosen[q] = chosen[q - 1] + 1;
            for (int q = 0; q < k; ++q) col[avail[q]] = ColourCoordinate;
            for (int q = 0; q < s; ++q) col[avail[chosen[q]]] = ColourCovariant;
            for (int u = 1; u < v; ++u) restartCovariant(u);
            return 1;
        }

    // Contravariant move; covariant ends count as free ends here.
    for (int v = 1; v <= table.maxNode; ++v) {
        int last = -1;
        for (int i = table.begin(v); i < table.end(v); ++i)
            if (col[table.pos[i]] == ColourContravariant) last = i;
        if (last < 0) continue;
        int next = -1;
        for (int i = last + 1; i < table.end(v) && next < 0; ++i)
            if (col[table.pos[i]] != ColourContravariant) next = i;
        if (next < 0) continue;
        col[table.pos[next]] = ColourContravariant;
        col[table.pos[last]] = ColourCoordinate;
        for (int u = 1; u < v; ++u) {
            int placed = 0;
            for (int i = table.begin(u); i < table.end(u); ++i)
                col[table.pos[i]] = placed++ < c ? ColourContravariant : ColourCoordinate;
        }
        bool reached = false;
        for (int u = 1; u <= table.maxNode; ++u)
            if (restartCovariant(u) == d) reached = true;
        return (d == 0 || reached) ? 1 : 0;
    }
    return 0;
}

namespace {

std::uint64_t binomial(int n, int r) {
    if (r < 0 || n < r) return 0;
    std::uint64_t b = 1;
    for (int i = 1; i <= r; ++i)
        b = b * static_cast<std::uint64_t>(n - r + i) / static_cast<std::uint64_t>(i);
    return b;
}

}  // namespace

std::uint64_t skipcolourings(std::span<const std::int32_t> j, std::span<std::int32_t> col,
                             const GenerationParameters& p) {
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    if (edgeWise(p) || (c == 0 && d == 0)) return 0;
    const int w = edgeWidth(p);
    const int edgeCount = p.edgeCount;
    const int slots = edgeCount * w;
    NodeTable table;
    try {
        if (!table.build(j, slots, false)) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    const int M = table.maxNode;
    const int top = 2 * M;  // the digit above all: the colouring does not matter

    // Digits: 0 .. M-1 the covariant choice of nodes 1 .. M, M .. 2M-1 the place of the last
    // contravariant end of nodes 1 .. M; a lower digit moves faster.
    int level = -1;
    // A reason that does not depend on the colours: every node has exactly c contravariant and d
    // covariant ends (a free end counts as an end of its node), so its order is its degree less
    // c + d.
    const int minimum = p.minimumMomentOrder;
    const bool homogeneous = p.homogeneity == Homogeneity::Only;
    for (int v = 1; v <= M; ++v) {
        const int k = table.end(v) - table.begin(v);
        if (k < c + d) return 0;
        const int order = k - c - d;
        if (order < minimum || (homogeneous && order != table.end(1) - table.begin(1) - c - d)) level = top;
    }
    // The place of slot i among the ends of its node.
    auto place = [&](int i) {
        const int v = j[i];
        int q = 0;
        for (int k = table.begin(v); table.pos[k] != i; ++k) ++q;
        return q;
    };
    // The lowest digit the colour of the end in slot i depends on: every colouring that keeps the
    // digits from there on gives it the same colour. The covariant choice of its node for an end
    // that is not contravariant (the contravariant places above stay), the node's contravariant
    // place for the others (an end among a node's first c - 1 is contravariant in every colouring).
    auto digitOf = [&](int i) {
        const int v = j[i];
        if (col[i] != ColourContravariant) return d > 0 ? v - 1 : M + v - 1;
        return place(i) >= c - 1 ? M + v - 1 : top;
    };
    // The free ends (slot 0 of an edge whose slot 1 is empty). The test asks for exactly rc
    // contravariant or coordinate free ends and rd covariant ones, or (lower ranks) at most so many.
    // Every free end is one of the two, so with F free ends it fails exactly when more than
    // `fewest[0]` are not covariant or more than `fewest[1]` are covariant, where fewest is (rc, rd)
    // with lower ranks, else (min(rc, F - rd), min(rd, F - rc)): a negative bound fails always.
    // More than b ends of a kind stay so in every colouring that keeps the colours of b + 1 of them,
    // those whose colours depend on the highest digits.
    {
        // The free edges are the last ones, at most the result rank of them; more than fit here
        // are left to the walk.
        constexpr int kMostFree = 32;
        int digits[2][kMostFree];
        int found[2] = {0, 0};
        bool fits = true;
        for (int e = edgeCount - 1; e >= 0; --e) {
            const int i = e * w;
            if (j[i] <= 0 || j[i + 1] > 0) continue;
            const int kind = col[i] == ColourCovariant ? 1 : 0;
            if (found[kind] == kMostFree) {
                fits = false;
                break;
            }
            digits[kind][found[kind]++] = digitOf(i);
        }
        const int freeEnds = found[0] + found[1];
        const int rc = p.resultContravariantRank, rd = p.resultCovariantRank;
        const bool lower = lowerRanksInEffect(p);
        const int fewest[2] = {lower ? rc : std::min(rc, freeEnds - rd),
                               lower ? rd : std::min(rd, freeEnds - rc)};
        for (int kind = 0; kind < 2 && fits; ++kind) {
            const int b = fewest[kind];
            if (b < 0) {
                level = top;
            } else if (found[kind] > b) {
                int* first = digits[kind];
                std::nth_element(first, first + b, first + found[kind], std::greater<int>());
                level = std::max(level, first[b]);
            }
        }
    }
    // An edge that fails the edge rules fails in every colouring that keeps the colours of its ends.
    for (int e = 0; e < edgeCount && level < top; ++e) {
        if (edgeadmissibleat(j, col, p, e)) continue;
        int lowest = top;
        for (int t = 0; t < w; ++t) {
            const int i = e * w + t;
            if (j[i] > 0) lowest = std::min(lowest, digitOf(i));
        }
        level = std::max(level, lowest);
    }
    if (level <= 0) return 0;

    // The digits below `level`, their values and radices (lowest first): the colourings that follow
    // this one before the digit `level` moves are the rest of that block.
    std::uint64_t size = 1, rank = 0;
    auto covariantDigit = [&](int v, std::uint64_t& radix) {
        // Lexicographic rank of the chosen covariant ends among the node's other ends.
        const int k = table.end(v) - table.begin(v) - c;
        radix = binomial(k, d);
        std::uint64_t r = 0;
        int q = 0, i = 0, previous = -1;
        for (int s = table.begin(v); s < table.end(v); ++s) {
            const int colour = col[table.pos[s]];
            if (colour == ColourContravariant) continue;
            if (colour == ColourCovariant) {
                for (int x = previous + 1; x < q; ++x) r += binomial(k - 1 - x, d - 1 - i);
                previous = q;
                ++i;
            }
            ++q;
        }
        return r;
    };
    auto contravariantDigit = [&](int v, std::uint64_t& radix) {
        const int k = table.end(v) - table.begin(v);
        radix = static_cast<std::uint64_t>(k - c + 1);
        int last = 0;
        for (int s = table.begin(v); s < table.end(v); ++s)
            if (col[table.pos[s]] == ColourContravariant) last = s - table.begin(v);
        return static_cast<std::uint64_t>(last - (c - 1));
    };
    for (int x = 0; x < level; ++x) {
        std::uint64_t radix = 1, value = 0;
        if (x < M) {
            if (d == 0) continue;
            value = covariantDigit(x + 1, radix);
        } else {
            if (c == 0) continue;
            value = contravariantDigit(x - M + 1, radix);
        }
        rank += value * size;
        size *= radix;
    }
    const std::uint64_t skipped = size - 1 - rank;
    if (skipped == 0) return 0;

    // The last colouring of the block: the digits below `level` at their largest. The contravariant
    // places first (the covariant choices are made among the other ends).
    for (int x = M; x < level && c > 0; ++x) {
        const int v = x - M + 1;
        for (int s = table.begin(v); s < table.end(v); ++s) {
            const int q = s - table.begin(v);
            col[table.pos[s]] = (q < c - 1 || s == table.end(v) - 1) ? ColourContravariant : ColourCoordinate;
        }
    }
    for (int x = 0; x < std::min(level, M) && d > 0; ++x) {
        const int v = x + 1;
        int others = 0;
        for (int s = table.begin(v); s < table.end(v); ++s)
            if (col[table.pos[s]] != ColourContravariant) ++others;
        int q = 0;
        for (int s = table.begin(v); s < table.end(v); ++s) {
            int& colour = col[table.pos[s]];
            if (colour == ColourContravariant) continue;
            colour = q++ >= others - d ? ColourCovariant : ColourCoordinate;
        }
    }
    return skipped;
}

}  // namespace kalvira
