#include "generation/canonical_form.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <vector>

// nauty's header is C; its thread-local storage keyword is spelled the C way.
#if defined(__cplusplus) && !defined(_Thread_local)
#define _Thread_local thread_local
#endif
#include <nauty.h>

#include "core/stop_poll.h"
#include "generation/invariant.h"
#include "generation/one_graph.h"

namespace kalvira {

namespace {

std::atomic<bool> gCacheOn{true};

// Vertex classes of the encoding (see docs/isomorphism-cache.md). Nodes form one class; an edge's
// class is its number of used slots, a free edge's class also its place among the free edges; an
// end's class is its colour and, for a field index, its position at the node.
constexpr int kFreeEdgeBase = 16;

int endCode(int colour, int position) { return colour * 4096 + position; }

// nauty keeps its work space per thread; it is given back when the thread ends.
struct NautyWorkspace {
    bool used = false;
    ~NautyWorkspace() {
        if (!used) return;
        nauty_freedyn();
        nautil_freedyn();
        naugraph_freedyn();
    }
};

struct Work {
    std::vector<int> edgeCode, edgeOf, endNode, endCodeOf, order, positions, alternatingFirst,
        alternatingSize;
    std::vector<int> lab, ptn, orbits, where;
    std::vector<setword> g, canon;
};

// Called by nauty at every node of its search: after a stop the search is told to end (nauty then
// reports that it was killed, and the form stays unknown, which only costs the cache a look-up).
// The request is process-wide; a search of another run that it ends also just has no form.
void nodeCheck(graph*, int*, int*, int, int, int, int, int, int) {
    if (stopseen()) nauty_kill_request = 1;
}

void putNumber(std::string& key, int value, int width) {
    key.push_back(static_cast<char>(value & 0xFF));
    if (width == 2) key.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// nauty's arrays for n vertices, the M nodes first as one cell.
void startPartition(Work& w, int n, int M) {
    w.lab.resize(static_cast<std::size_t>(n));
    w.ptn.resize(static_cast<std::size_t>(n));
    w.orbits.resize(static_cast<std::size_t>(n));
    w.where.resize(static_cast<std::size_t>(n));
    for (int v = 0; v < M; ++v) {
        w.lab[v] = v;
        w.ptn[v] = 1;
    }
    w.ptn[M - 1] = 0;
}

// The vertices first..first+count-1 as cells of equal code, in increasing code; the key lists
// (code, size) of each cell and ends the list with 0xFFFF.
void appendCells(Work& w, std::string& key, int first, int count, const std::vector<int>& code) {
    int* lab = w.lab.data() + first;
    for (int i = 0; i < count; ++i) lab[i] = first + i;
    std::stable_sort(lab, lab + count, [&](int a, int b) { return code[a - first] < code[b - first]; });
    for (int i = 0; i < count; ++i) {
        const bool last = i + 1 == count || code[lab[i + 1] - first] != code[lab[i] - first];
        w.ptn[first + i] = last ? 0 : 1;
        if (last) {
            int size = 1;
            while (size <= i && code[lab[i - size] - first] == code[lab[i] - first]) ++size;
            putNumber(key, code[lab[i] - first], 2);
            putNumber(key, size, 2);
        }
    }
    putNumber(key, 0xFFFF, 2);
}

}  // namespace

void setIsomorphismCache(bool on) { gCacheOn.store(on); }
bool isomorphismCache() { return gCacheOn.load(); }

bool IsomorphismCache::insert(const std::string& key, std::int32_t value) {
    std::unique_lock lock(mutex_);
    try {
        Form& f = forms_.try_emplace(key).first->second;
        if (f.decided) return true;  // the first value stays
        f.decided = true;
        f.value = value;
        ++decided_;
        keyBytes_ += key.size();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool IsomorphismCache::claim(const std::string& key, std::uint64_t order, bool* lent) {
    std::unique_lock lock(mutex_);
    try {
        Form& f = forms_.try_emplace(key).first->second;
        if (f.decided) return false;
        if (!f.claimed) {
            f.mark(order, false);
            return true;
        }
        if (lent) *lent = f.expanded && order < f.order;
        if (order >= f.order || f.expanded) return false;
        f.order = order;
        return true;
    } catch (const std::bad_alloc&) {
        return true;  // without the mark the worker simply expands
    }
}

void IsomorphismCache::claimExpandedElsewhere(const std::string& key, std::uint64_t order) {
    std::unique_lock lock(mutex_);
    try {
        Form& f = forms_.try_emplace(key).first->second;
        if (f.decided) return;
        // A claim of this process for an earlier colouring stays: it expands the form itself. An
        // expansion this process has done stays noted.
        if (!f.claimed || order <= f.order) f.mark(order, true);
    } catch (const std::bad_alloc&) {
        // without the mark the form is simply expanded again
    }
}

void IsomorphismCache::expansionDone(const std::string& key, std::uint64_t order, bool zero) {
    std::unique_lock lock(mutex_);
    try {
        Form& f = forms_.try_emplace(key).first->second;
        if (f.decided) return;
        if (!f.claimed) f.mark(order, false);
        if (order < f.expandedAt) {
            f.expandedAt = order;
            f.zero = zero;
        }
    } catch (const std::bad_alloc&) {
        // not noted: the later colourings of the form are simply handed on
    }
}

namespace {

// Runs nauty on the dense graph g of n vertices with the partition in w.lab / w.ptn; false when the
// search was ended (a stop) or failed.
bool runNauty(Work& w, int n, int m) {
    DEFAULTOPTIONS_GRAPH(options);
    options.getcanon = TRUE;
    options.defaultptn = FALSE;
    options.usernodeproc = nodeCheck;
    statsblk stats;
    thread_local NautyWorkspace workspace;
    workspace.used = true;
    // A request left from a stopped run is withdrawn; one for this run ends the search.
    if (nauty_kill_request != 0 && !stopseen()) nauty_kill_request = 0;
    densenauty(w.g.data(), w.lab.data(), w.ptn.data(), w.orbits.data(), &options, &stats, m, n,
               w.canon.data());
    return stats.errstatus == 0;
}

// The smaller encoding of a graph whose every end is a coordinate end and whose every edge joins two
// or three distinct nodes (the scalar tables): such an end has no label beyond its node, so a
// graph is its nodes and the multiset of the node sets of its edges. One vertex per distinct node
// set, in a class of its size and multiplicity, joined to its nodes; parallel edges are one vertex,
// so nauty meets no exchanges of them. Returns false (nothing written) when the graph is not of
// that kind or nauty failed; the caller then takes the general encoding, whose keys start with
// another byte.
bool compactForm(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                 const GenerationParameters& p, int M, const std::vector<int>& used, std::string& key,
                 int* sign, Work& w) {
    const int edgeCount = std::max(0, p.edgeCount);
    const int ew = edgeWidth(p);
    if (edgeCount == 0) return false;
    // sets: per edge its nodes ascending (unused third slot 0), its size and its parity (slot order
    // against the ascending order).
    std::vector<int>& sets = w.edgeOf;
    sets.assign(static_cast<std::size_t>(edgeCount) * 4, 0);
    for (int e = 0; e < edgeCount; ++e) {
        const int u = used[e];
        if (u < 2) return false;
        int nodes[3] = {0, 0, 0};
        for (int t = 0; t < u; ++t) {
            const std::size_t i = static_cast<std::size_t>(e) * ew + t;
            if (colours[i] != ColourCoordinate) return false;
            nodes[t] = j[i];
        }
        for (int a = 0; a < u; ++a)
            for (int b = a + 1; b < u; ++b)
                if (nodes[a] == nodes[b]) return false;
        int* row = &sets[static_cast<std::size_t>(e) * 4];
        std::copy(nodes, nodes + 3, row);
        std::sort(row, row + u);
        row[3] = u;
    }
    // The distinct node sets (sorted by size, then nodes) with their multiplicities.
    std::vector<int>& order = w.positions;
    order.resize(static_cast<std::size_t>(edgeCount));
    std::iota(order.begin(), order.end(), 0);
    auto row = [&](int e) { return &sets[static_cast<std::size_t>(e) * 4]; };
    auto less = [&](int a, int b) {
        const int *x = row(a), *y = row(b);
        if (x[3] != y[3]) return x[3] < y[3];
        return std::lexicographical_compare(x, x + 3, y, y + 3);
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<int>& setOf = w.endNode;     // the first edge of every distinct set
    std::vector<int>& setCode = w.edgeCode;  // 256 * size + multiplicity
    setOf.clear();
    setCode.clear();
    for (int i = 0; i < edgeCount; ++i) {
        const int e = order[static_cast<std::size_t>(i)];
        if (i > 0 && !less(order[static_cast<std::size_t>(i) - 1], e)) {
            ++setCode.back();
            continue;
        }
        setOf.push_back(e);
        setCode.push_back(256 * row(e)[3] + 1);
    }
    const int E = static_cast<int>(setOf.size());
    const int n = M + E;
    if (n > 60000) return false;
    const int m = SETWORDSNEEDED(n);

    const int width = n < 256 ? 1 : 2;
    putNumber(key, 0x80 | width, 1);
    putNumber(key, M, 2);
    startPartition(w, n, M);
    appendCells(w, key, M, E, setCode);  // the set classes

    w.g.assign(static_cast<std::size_t>(m) * n, 0);
    w.canon.assign(static_cast<std::size_t>(m) * n, 0);
    graph* g = w.g.data();
    for (int s = 0; s < E; ++s) {
        const int* nodes = row(setOf[s]);
        for (int t = 0; t < nodes[3]; ++t) ADDONEEDGE(g, M + s, nodes[t] - 1, m);
    }
    if (!runNauty(w, n, m)) return false;

    for (int i = 0; i < n; ++i) w.where[w.lab[i]] = i;
    // The sign: the parity of the slot order of every alternating form against the canonical order
    // of its nodes (which are distinct).
    if (sign) {
        const bool affine = p.transformation == Transformation::Affine;
        int inversions = 0;
        for (int e = 0; e < edgeCount; ++e) {
            const std::size_t first = static_cast<std::size_t>(e) * ew;
            const EdgeKind kind = edgeKind(j.data() + first, colours.data() + first, ew, affine);
            if (kind != EdgeKind::Alternating2 && kind != EdgeKind::Alternating3) continue;
            for (int a = 0; a < used[e]; ++a)
                for (int b = a + 1; b < used[e]; ++b)
                    inversions += w.where[j[first + a] - 1] > w.where[j[first + b] - 1];
        }
        *sign = inversions % 2 == 0 ? 1 : -1;
    }
    // The canonical graph: the nodes of every set vertex in canonical order, ascending.
    for (int i = M; i < n; ++i) {
        const int* nodes = row(setOf[static_cast<std::size_t>(w.lab[i] - M)]);
        // A node set has at most three nodes; sorting them by hand also keeps GCC's bounds
        // warning quiet, which std::sort on a fixed array of three sets off in release builds.
        const int count = std::min(nodes[3], 3);
        int canonical[3] = {0, 0, 0};
        for (int t = 0; t < count; ++t) canonical[t] = w.where[nodes[t] - 1];
        if (count > 1 && canonical[0] > canonical[1]) std::swap(canonical[0], canonical[1]);
        if (count > 2 && canonical[1] > canonical[2]) std::swap(canonical[1], canonical[2]);
        if (count > 1 && canonical[0] > canonical[1]) std::swap(canonical[0], canonical[1]);
        for (int t = 0; t < count; ++t) putNumber(key, canonical[t], width);
    }
    return true;
}

}  // namespace

bool canonicalform(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                   const GenerationParameters& p, std::string& key, int* sign) {
    key.clear();
    if (sign) *sign = 1;
    try {
        thread_local Work w;
        const int edgeCount = std::max(0, p.edgeCount);
        const int ew = edgeWidth(p);
        const std::size_t slots = static_cast<std::size_t>(edgeCount) * ew;
        if (j.size() < slots || colours.size() < slots) return false;

        // Used slots per edge; only graphs whose edges use a prefix of their slots, with the colours
        // of the enumeration, are encoded (everything the enumeration makes).
        int M = 1;
        std::vector<int>& used = w.order;
        used.assign(static_cast<std::size_t>(edgeCount), 0);
        for (int e = 0; e < edgeCount; ++e) {
            for (int t = 0; t < ew; ++t) {
                const int v = j[static_cast<std::size_t>(e) * ew + t];
                const int colour = colours[static_cast<std::size_t>(e) * ew + t];
                if (v <= 0) continue;
                if (t != used[e] || colour < ColourCoordinate || colour > ColourCovariant) return false;
                ++used[e];
                M = std::max(M, v);
            }
        }
        if (M > 60000) return false;
        if (compactForm(j, colours, p, M, used, key, sign, w)) return true;
        key.clear();

        // Edges in onegraph's order (decreasing number of used slots, stable), end positions at their
        // nodes counted in that order.
        w.edgeCode.clear();
        w.edgeOf.clear();
        w.endNode.clear();
        w.endCodeOf.clear();
        w.alternatingFirst.clear();
        w.alternatingSize.clear();
        w.positions.assign(static_cast<std::size_t>(M + 1) * 2, 0);
        const bool affine = p.transformation == Transformation::Affine;
        int freeIndex = 0;
        for (int u = ew; u >= 1; --u)
            for (int e = 0; e < edgeCount; ++e) {
                if (used[e] != u) continue;
                const int edgeVertex = static_cast<int>(w.edgeCode.size());
                w.edgeCode.push_back(u == 1 ? kFreeEdgeBase + freeIndex++ : u);
                const std::size_t first = static_cast<std::size_t>(e) * ew;
                const EdgeKind kind = edgeKind(j.data() + first, colours.data() + first, ew, affine);
                if (kind == EdgeKind::Alternating2 || kind == EdgeKind::Alternating3) {
                    w.alternatingFirst.push_back(static_cast<int>(w.endNode.size()));
                    w.alternatingSize.push_back(u);
                }
                for (int t = 0; t < u; ++t) {
                    const std::size_t i = static_cast<std::size_t>(e) * ew + t;
                    const int v = j[i], colour = colours[i];
                    int position = 0;
                    if (colour == ColourContravariant) position = ++w.positions[2 * v];
                    if (colour == ColourCovariant) position = ++w.positions[2 * v + 1];
                    w.edgeOf.push_back(edgeVertex);
                    w.endNode.push_back(v - 1);
                    w.endCodeOf.push_back(endCode(colour, position));
                }
            }
        const int E = static_cast<int>(w.edgeCode.size());
        const int S = static_cast<int>(w.endNode.size());
        const int n = M + E + S;
        if (n > 60000 || S > 4000) return false;
        const int m = SETWORDSNEEDED(n);

        // The initial partition: nodes, then the edge classes, then the end classes, each class in
        // increasing code order. The key starts with the class sizes.
        const int width = n < 256 ? 1 : 2;
        putNumber(key, width, 1);
        putNumber(key, M, 2);
        startPartition(w, n, M);
        appendCells(w, key, M, E, w.edgeCode);
        appendCells(w, key, M + E, S, w.endCodeOf);

        // The incidence graph: every end joined to its node and to its edge.
        w.g.assign(static_cast<std::size_t>(m) * n, 0);
        w.canon.assign(static_cast<std::size_t>(m) * n, 0);
        graph* g = w.g.data();
        for (int s = 0; s < S; ++s) {
            const int endVertex = M + E + s;
            ADDONEEDGE(g, endVertex, w.endNode[s], m);
            ADDONEEDGE(g, endVertex, M + w.edgeOf[s], m);
        }
        if ((E > 0 || M > 1) && !runNauty(w, n, m)) {
            key.clear();
            return false;
        }

        // The canonical graph, written as the node and edge of every end in canonical order.
        for (int i = 0; i < n; ++i) w.where[w.lab[i]] = i;
        // The sign: the parity of the slot order of every alternating form against the canonical
        // order of its ends.
        if (sign) {
            int inversions = 0;
            for (std::size_t f = 0; f < w.alternatingFirst.size(); ++f) {
                const int* end = w.where.data() + M + E + w.alternatingFirst[f];
                for (int a = 0; a < w.alternatingSize[f]; ++a)
                    for (int b = a + 1; b < w.alternatingSize[f]; ++b) inversions += end[a] > end[b];
            }
            *sign = inversions % 2 == 0 ? 1 : -1;
        }
        for (int i = M + E; i < n; ++i) {
            const int s = w.lab[i] - M - E;
            putNumber(key, w.where[w.endNode[s]], width);
            putNumber(key, w.where[M + w.edgeOf[s]] - M, width);
        }
        return true;
    } catch (const std::bad_alloc&) {
        key.clear();
        return false;
    }
}

}  // namespace kalvira
