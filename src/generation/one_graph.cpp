#include "generation/one_graph.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

#include "core/stop_poll.h"

namespace kalvira {

namespace {

constexpr int kPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
constexpr int kPermutationSigns[6] = {1, -1, -1, 1, 1, -1};

// Largest number of terms (all components) that one invariant may have.
constexpr std::uint64_t kMaxTerms = std::numeric_limits<std::int32_t>::max();
// Largest expansion accepted: bound on V * M * (E + 2), the 16-bit entries that the terms of one
// component would take written out with a sort key for every factor.
constexpr std::uint64_t kMaxExpansionEntries = std::uint64_t{1} << 30;

// The empty slot of the hash tables; the multiplier of their hash (Fibonacci hashing).
constexpr std::uint32_t kEmptySlot = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15ull;

// A hash table of item numbers (open addressing, linear probing) in memory given by the caller for
// 2^maxBits slots. It starts small and doubles while more than half full; the caller hashes and
// compares the items.
class ItemTable {
  public:
    ItemTable(std::uint32_t* slots, int maxBits) : slots_(slots), maxBits_(maxBits) {}
    void clear() {
        bits_ = std::min(maxBits_, 4);
        std::fill(slots_, slots_ + size(), kEmptySlot);
    }
    // The slot of the item with this hash for which same(item) holds, or the empty slot where it
    // goes (kEmptySlot).
    template <typename Same>
    std::uint32_t& find(std::uint64_t hash, Same same) {
        std::size_t s = hash >> (64 - bits_);
        while (slots_[s] != kEmptySlot && !same(slots_[s])) s = (s + 1) & (size() - 1);
        return slots_[s];
    }
    // After an item was added, `count` items in all: when the table is more than half full, twice
    // the slots, and the items item(0) .. item(count - 1) put in again (hash(item) their hashes).
    template <typename Item, typename Hash>
    void grow(std::size_t count, Item item, Hash hash) {
        if (2 * count <= size() || bits_ >= maxBits_) return;
        ++bits_;
        std::fill(slots_, slots_ + size(), kEmptySlot);
        for (std::size_t n = 0; n < count; ++n) {
            if ((n & 63) == 0) stoppoint(64);
            const std::uint32_t y = item(n);
            find(hash(y), [](std::uint32_t) { return false; }) = y;
        }
    }

  private:
    std::size_t size() const { return std::size_t{1} << bits_; }
    std::uint32_t* slots_;
    int maxBits_;
    int bits_ = 1;
};

// Bits of the smallest power of two that is at least n (at least 1).
int bitsFor(std::uint64_t n) {
    int bits = 1;
    while ((std::uint64_t{1} << bits) < n) ++bits;
    return bits;
}

// The hash of n entries.
template <typename T>
std::uint64_t hashOf(const T* entries, int n) {
    std::uint64_t hash = 0;
    for (int k = 0; k < n; ++k)
        hash = (hash ^ static_cast<std::make_unsigned_t<T>>(entries[k])) * kHashFactor;
    return hash;
}

// Whether the n entries at a and b are equal (a loop: the lists are short).
template <typename T>
bool sameEntries(const T* a, const T* b, int n) {
    for (int k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

}  // namespace

EdgeKind edgeKind(const std::int32_t* nodes, const std::int32_t* colours, int width, bool affine) {
    int used = 0;
    bool covariantEnd = false, otherEnd = false;
    for (int t = 0; t < width; ++t) {
        if (nodes[t] <= 0) continue;
        ++used;
        if (colours[t] == ColourCovariant) covariantEnd = true;
        if (colours[t] == ColourCoordinate || colours[t] == ColourContravariant) otherEnd = true;
    }
    if (used == 0) return EdgeKind::Empty;
    if (used == 1) return EdgeKind::Free;
    if (!affine || (covariantEnd && otherEnd)) return EdgeKind::Sum;
    return used == 2 ? EdgeKind::Alternating2 : EdgeKind::Alternating3;
}

std::unique_ptr<Invariant> onegraph(std::span<const std::int32_t> jIn, std::span<const std::int32_t> colIn,
                                    const GenerationParameters& p, Fault* fault, int* componentsOut) {
    auto fail = [&](const char* variable) {
        setFault(fault, "Error in onegraph", std::string("No memory for ") + variable);
        return std::unique_ptr<Invariant>();
    };
    const int edgeCount = std::max(0, p.edgeCount);
    const int ew = edgeWidth(p);
    const int slots = edgeCount * ew;
    const int w = innerDim(p.dimensionality), h = outerDim(p.dimensionality);
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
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
    std::stable_sort(edgeOrder.begin(), edgeOrder.end(),
                     [&](int a, int b) { return usedSlots[a] > usedSlots[b]; });
    for (int e = 0; e < edgeCount; ++e)
        for (int t = 0; t < ew; ++t) {
            j[e * ew + t] = jIn[edgeOrder[e] * ew + t];
            jc[e * ew + t] = colIn[edgeOrder[e] * ew + t];
        }
    int M = 1;
    for (int i = 0; i < slots; ++i) M = std::max(M, j[i]);

    // 2. Kind and multiplicity of every edge.
    std::vector<int> ca;
    if (!scratch::take(ca, static_cast<std::size_t>(edgeCount) + 1, "ca")) return fail("ca");
    std::vector<EdgeKind> kind(static_cast<std::size_t>(edgeCount));
    std::uint64_t V = 1;
    for (int e = 0; e < edgeCount; ++e) {
        const int b = e * ew;
        kind[e] = edgeKind(j.data() + b, jc.data() + b, ew, affine);
        switch (kind[e]) {
            case EdgeKind::Empty:
            case EdgeKind::Free:
                ca[e] = 1;
                break;
            case EdgeKind::Sum:
                if (affine) {
                    // A pairing sums over the dimension of the paired space: three values in "3D",
                    // two in the mixed dimensionalities (whose pairings live in a two-dimensional
                    // space) and in 2D.
                    ca[e] = p.dimensionality == Dimensionality::Dim3D ? 3 : 2;
                } else {
                    // A rotation edge between field indices only sums over the outer dimension.
                    bool fieldOnly = true;
                    for (int t = 0; t < ew; ++t)
                        if (j[b + t] > 0 && !isFieldColour(jc[b + t])) fieldOnly = false;
                    ca[e] = fieldOnly ? h : w;
                }
                break;
            case EdgeKind::Alternating2:
                ca[e] = 2;
                break;
            case EdgeKind::Alternating3:
                ca[e] = 6;
                break;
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
    if (scratch::injectedFailure("fp")) return fail("fp");
    const std::size_t termWidth = static_cast<std::size_t>(M) * E;
    // The distinct terms of the component being expanded (at most V): the sorted ranks of their
    // factors and their summed signs (whole numbers: the zero test is exact), written before they
    // are read.
    scratch::Table<std::uint32_t> termRanks;
    scratch::Table<std::int64_t> sum;
    if (!scratch::take(termRanks, static_cast<std::size_t>(V) * M, "fp->invar")) return fail("fp->invar");
    if (!scratch::take(sum, static_cast<std::size_t>(V), "fp->coef")) return fail("fp->coef");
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
        if (jc[i] == ColourContravariant) jr[i] = ++hn[2 * v];
        if (jc[i] == ColourCovariant) jo[i] = ++hn[2 * v + 1];
    }

    // The distinct terms in canonical order, and the slots of the hash table that finds a term's
    // number by its ranks (twice as many as terms).
    const int termSlotBits = bitsFor(2 * V);
    scratch::Table<std::uint32_t> distinctTerms;
    if (!scratch::take(distinctTerms, static_cast<std::size_t>(V) + (std::size_t{1} << termSlotBits),
                       "fp->invar"))
        return fail("fp->invar");
    std::uint32_t* termOrder = distinctTerms.data();
    ItemTable termTable(distinctTerms.data() + V, termSlotBits);

    const bool symmetric = p.symmetricField && c + d > 1 && p.symmetricIndex1 >= 1 &&
                           p.symmetricIndex1 <= c + d && p.symmetricIndex2 >= 1 && p.symmetricIndex2 <= c + d;

    // Puts value k at slot i into the factor of the slot's node.
    auto put = [&](std::int16_t* factor, int i, int k) {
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

    // Takes the value k at slot i out of the factor again.
    auto unput = [&](std::int16_t* factor, int i, int k) {
        switch (jc[i]) {
            case ColourCoordinate:
                if (k >= 0 && k < w) --factor[k];
                break;
            case ColourContravariant:
                if (jr[i] >= 1 && jr[i] <= c) factor[w + jr[i] - 1] = 0;
                break;
            case ColourCovariant:
                if (jo[i] >= 1 && jo[i] <= d) factor[w + c + jo[i] - 1] = 0;
                break;
            default:
                break;
        }
    };

    // Sort keys: every factor as big-endian 16-bit words whose byte order is the canonical order of
    // compareterms (order, coordinate exponents larger first, covariant then contravariant index
    // values smaller first), so that factors are ranked by comparing bytes.
    const std::size_t factorKeyBytes = static_cast<std::size_t>(E + 2) * 2;
    auto encodeFactor = [&](const std::int16_t* f, unsigned char* out) {
        auto word = [&out](std::uint32_t v) {
            *out++ = static_cast<unsigned char>((v >> 8) & 0xFF);
            *out++ = static_cast<unsigned char>(v & 0xFF);
        };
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

    // The factor of a node depends only on the values of the summed edges at the node (and on the
    // free-index values, fixed within a component). A node's local state numbers those values in
    // mixed radix; every term's factors are then looked up by the local states, which follow the
    // summation values along as they advance.
    struct Incidence {
        int node;              // 0-based
        std::uint32_t stride;  // weight of the edge's value in the node's local state
    };
    // A summed edge at a node, with its slots there.
    struct NodeEdge {
        int edge;
        std::vector<int> slots;
    };
    std::vector<std::vector<Incidence>> incidence(static_cast<std::size_t>(edgeCount));
    std::vector<std::vector<NodeEdge>> nodeEdges(static_cast<std::size_t>(M));
    std::vector<std::uint32_t> localCount(static_cast<std::size_t>(M), 1),
        localStart(static_cast<std::size_t>(M) + 1);
    std::vector<std::vector<int>> nodeSlots(static_cast<std::size_t>(M));
    std::vector<int> freeOf(static_cast<std::size_t>(edgeCount), -1);
    for (int e = 0, f = 0; e < edgeCount; ++e) {
        if (kind[e] == EdgeKind::Free) freeOf[e] = f++;
        const bool summed = kind[e] == EdgeKind::Sum || kind[e] == EdgeKind::Alternating2 ||
                            kind[e] == EdgeKind::Alternating3;
        for (int t = 0; t < ew; ++t) {
            const int v = j[e * ew + t] - 1;
            if (v < 0) continue;
            nodeSlots[v].push_back(e * ew + t);
            if (!summed) continue;
            if (nodeEdges[v].empty() || nodeEdges[v].back().edge != e) {
                incidence[e].push_back({v, localCount[v]});
                localCount[v] *= static_cast<std::uint32_t>(ca[e]);  // at most V
                nodeEdges[v].push_back({e, {}});
            }
            nodeEdges[v].back().slots.push_back(e * ew + t);
        }
    }
    for (int v = 0; v < M; ++v) localStart[v + 1] = localStart[v] + localCount[v];
    const std::size_t localStates = localStart[M];  // at most M * V

    // The value that summation value s of edge e gives slot t of the edge (-1: none).
    auto slotValue = [&](int e, int t, int s) {
        switch (kind[e]) {
            case EdgeKind::Free:
                return t == 0 ? si[freeOf[e]] : -1;
            case EdgeKind::Sum:
                return s;
            case EdgeKind::Alternating2:
                return t == 0 ? s : t == 1 ? 1 - s : -1;
            case EdgeKind::Alternating3:
                return t < 3 ? kPermutations[s][t] : -1;
            default:
                return -1;
        }
    };
    auto signOf = [&](int e, int s) {
        if (kind[e] == EdgeKind::Alternating2) return s == 1 ? -1 : 1;
        if (kind[e] == EdgeKind::Alternating3) return kPermutationSigns[s];
        return 1;
    };

    // Per component: the factor of every local state, its rank in canonical factor order (localRank:
    // the number of its distinct factor first, then the rank), the factor of every rank; per term
    // the sorted ranks of its factors. The term order is the lexicographic order of the rank
    // sequences, which is the byte order of the factor keys. The distinct factors of a component
    // are found through a hash table of their contents.
    const int factorSlotBits = bitsFor(2 * localStates);
    std::vector<std::int16_t> distinctFactors, rankFactor, raw(static_cast<std::size_t>(E)),
        factor(static_cast<std::size_t>(E));
    std::vector<std::uint32_t> localRank, factorSlot, idOrder, rankOfId;
    std::vector<unsigned char> factorKeys;
    std::vector<int> stateOf(static_cast<std::size_t>(edgeCount));  // values of a node's summed edges
    std::vector<std::uint32_t> ranks(static_cast<std::size_t>(M));  // of the term being made
    std::vector<std::uint32_t> state(static_cast<std::size_t>(M));  // of every node: its local state's entry
    try {
        localRank.resize(localStates);
        factorSlot.resize(std::size_t{1} << factorSlotBits);
        distinctFactors.reserve(localStates * E);
        rankFactor.reserve(localStates * E);
        idOrder.reserve(localStates);
        rankOfId.reserve(localStates);
        factorKeys.reserve(localStates * factorKeyBytes);
    } catch (const std::bad_alloc&) {
        return fail("fp->invar");
    }

    std::vector<std::vector<std::int16_t>> keptTerms(static_cast<std::size_t>(C));
    std::vector<std::vector<double>> keptCoef(static_cast<std::size_t>(C));
    std::size_t U = 0;

    for (std::uint64_t g = 0; g < C; ++g) {
        // 5.1 Free-index values: g in mixed radix, first free edge least significant.
        std::uint64_t rest = g;
        for (std::size_t f = 0; f < freeBase.size(); ++f) {
            si[f] = static_cast<int>(rest % static_cast<std::uint64_t>(freeBase[f]));
            rest /= static_cast<std::uint64_t>(freeBase[f]);
        }
        // 5.2 The factor of every local state of every node (as the number of a distinct factor),
        // then the ranks of the distinct factors in canonical order.
        ItemTable factorTable(factorSlot.data(), factorSlotBits);
        factorTable.clear();
        distinctFactors.clear();
        std::uint32_t D = 0;
        for (int v = 0; v < M; ++v) {
            // The factor at local state 0, then state after state (first edge fastest), every
            // change of an edge's value taken out of the factor and put in again.
            std::fill(raw.begin(), raw.end(), std::int16_t{0});
            for (int i : nodeSlots[v]) {
                const int k = slotValue(i / ew, i % ew, 0);
                if (k >= 0) put(raw.data(), i, k);
            }
            std::fill(stateOf.begin(), stateOf.end(), 0);
            for (std::uint32_t L = 0; L < localCount[v]; ++L) {
                if ((L & 15) == 0) stoppoint(16);
                std::copy(raw.begin(), raw.end(), factor.begin());
                if (symmetric) {
                    std::int16_t& a = factor[w + p.symmetricIndex1 - 1];
                    std::int16_t& z = factor[w + p.symmetricIndex2 - 1];
                    if (a < z) std::swap(a, z);
                }
                std::uint32_t& at = factorTable.find(hashOf(factor.data(), E), [&](std::uint32_t y) {
                    return sameEntries(factor.data(), distinctFactors.data() + y * E, E);
                });
                std::uint32_t id = at;
                if (id == kEmptySlot) {
                    id = at = D++;
                    distinctFactors.insert(distinctFactors.end(), factor.begin(), factor.end());
                    factorTable.grow(
                        D, [](std::size_t n) { return static_cast<std::uint32_t>(n); },
                        [&](std::uint32_t y) { return hashOf(distinctFactors.data() + y * E, E); });
                }
                localRank[localStart[v] + L] = id;
                for (std::size_t n = 0; n < nodeEdges[v].size(); ++n) {
                    const int e = nodeEdges[v][n].edge;
                    const int from = stateOf[n], to = from + 1 < ca[e] ? from + 1 : 0;
                    stateOf[n] = to;
                    for (int i : nodeEdges[v][n].slots) {
                        const int k = slotValue(e, i % ew, from);
                        if (k >= 0) unput(raw.data(), i, k);
                    }
                    for (int i : nodeEdges[v][n].slots) {
                        const int k = slotValue(e, i % ew, to);
                        if (k >= 0) put(raw.data(), i, k);
                    }
                    if (to != 0) break;
                }
            }
        }
        factorKeys.resize(static_cast<std::size_t>(D) * factorKeyBytes);
        for (std::uint32_t id = 0; id < D; ++id)
            encodeFactor(distinctFactors.data() + id * E, factorKeys.data() + id * factorKeyBytes);
        idOrder.resize(D);
        std::iota(idOrder.begin(), idOrder.end(), 0u);
        std::sort(idOrder.begin(), idOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            stoppoint();
            return std::memcmp(factorKeys.data() + a * factorKeyBytes, factorKeys.data() + b * factorKeyBytes,
                               factorKeyBytes) < 0;
        });
        rankOfId.resize(D);
        rankFactor.clear();
        for (std::uint32_t r = 0; r < D; ++r) {
            rankOfId[idOrder[r]] = r;
            rankFactor.insert(rankFactor.end(), distinctFactors.begin() + idOrder[r] * E,
                              distinctFactors.begin() + (idOrder[r] + 1) * E);
        }
        for (std::uint32_t& id : localRank) id = rankOfId[id];

        // 5.3 Every combination of summation values (first edge fastest): the sorted ranks of the
        // term's factors and its sign. Like terms are merged on the way: a hash table finds the
        // distinct term of the ranks, which sums the signs.
        std::fill(hi.begin(), hi.end(), 0);
        std::copy_n(localStart.begin(), M, state.begin());
        auto ranksOf = [&](std::uint32_t n) { return termRanks.data() + static_cast<std::size_t>(n) * M; };
        termTable.clear();
        std::uint32_t distinct = 0;
        bool negative = false;
        for (std::uint64_t x = 0; x < V; ++x) {
            if ((x & 63) == 0) stoppoint(64);
            for (int v = 0; v < M; ++v) {
                const std::uint32_t r = localRank[state[v]];
                int at = v;
                for (; at > 0 && ranks[at - 1] > r; --at) ranks[at] = ranks[at - 1];
                ranks[at] = r;
            }
            std::uint32_t& known = termTable.find(hashOf(ranks.data(), M), [&](std::uint32_t n) {
                return sameEntries(ranks.data(), ranksOf(n), M);
            });
            if (known != kEmptySlot) {
                sum[known] += negative ? -1 : 1;
            } else {
                known = distinct;
                std::copy(ranks.begin(), ranks.end(), ranksOf(distinct));
                sum[distinct++] = negative ? -1 : 1;
                termTable.grow(
                    distinct, [](std::size_t n) { return static_cast<std::uint32_t>(n); },
                    [&](std::uint32_t n) { return hashOf(ranksOf(n), M); });
            }
            // Next combination, the local states and the sign along.
            for (int e = 0; e < edgeCount; ++e) {
                const int from = hi[e], to = from + 1 < ca[e] ? from + 1 : 0;
                hi[e] = to;
                if (signOf(e, from) != signOf(e, to)) negative = !negative;
                for (const Incidence& i : incidence[e])
                    state[i.node] = to != 0 ? state[i.node] + i.stride : state[i.node] - i.stride * from;
                if (to != 0) break;
            }
        }

        // 5.4 The distinct terms in canonical order (the lexicographic order of their rank
        // sequences), zeros dropped.
        std::iota(termOrder, termOrder + distinct, 0u);
        std::sort(termOrder, termOrder + distinct, [&](std::uint32_t a, std::uint32_t b) {
            stoppoint();
            return std::lexicographical_compare(ranksOf(a), ranksOf(a) + M, ranksOf(b), ranksOf(b) + M);
        });
        std::vector<std::int16_t>& terms = keptTerms[g];
        std::vector<double>& coefs = keptCoef[g];
        for (std::uint32_t k = 0; k < distinct; ++k) {
            stoppoint();
            const std::uint32_t n = termOrder[k];
            if (sum[n] == 0) continue;
            for (int f = 0; f < M; ++f) {
                const std::int16_t* factorOf =
                    rankFactor.data() + static_cast<std::size_t>(ranksOf(n)[f]) * E;
                terms.insert(terms.end(), factorOf, factorOf + E);
            }
            coefs.push_back(static_cast<double>(sum[n]));  // |sum| <= V < 2^31: exact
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
    const std::size_t kept = std::max<std::size_t>(1, C * U);
    if (!scratch::take(inv.invar, kept * termWidth, "fp->invar")) return fail("fp->invar");
    if (!scratch::take(inv.coef, kept, "fp->coef")) return fail("fp->coef");
    for (std::uint64_t g = 0; g < C; ++g) {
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
    assert(isCanonical(inv, static_cast<int>(C)));
    if (componentsOut) *componentsOut = static_cast<int>(C);
    return fp;
}

}  // namespace kalvira
