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

namespace {

// The expansion of one coloured graph, step by step (see onegraph). Each step is a member that
// fills the members the next ones read; a step that cannot get its memory sets the fault and
// returns false.
class Expansion {
  public:
    Expansion(std::span<const std::int32_t> jIn, std::span<const std::int32_t> colIn,
              const GenerationParameters& p, Fault* fault)
        : jIn_(jIn),
          colIn_(colIn),
          p_(p),
          fault_(fault),
          edgeCount_(std::max(0, p.edgeCount)),
          ew_(edgeWidth(p)),
          slots_(edgeCount_ * ew_),
          w_(innerDim(p.dimensionality)),
          h_(outerDim(p.dimensionality)),
          c_(p.inputContravariantRank),
          d_(p.inputCovariantRank),
          E_(w_ + c_ + d_),
          affine_(p.transformation == Transformation::Affine) {}

    std::unique_ptr<Invariant> run(int* componentsOut) {
        if (!orderEdges() || !classifyEdges() || !findFreeEdges() || !makeRecord() || !makeTables())
            return nullptr;
        numberEndsAtNodes();
        findLocalStates();
        if (!makeComponentTables()) return nullptr;
        for (std::uint64_t g = 0; g < components_; ++g) {
            setFreeValues(g);
            rankFactors();
            if (!sumTerms()) return nullptr;
            keepTerms(g);
        }
        if (!writeRecord()) return nullptr;
        if (componentsOut) *componentsOut = static_cast<int>(components_);
        return std::move(record_);
    }

  private:
    bool fail(const char* variable) {
        setFault(fault_, "Error in onegraph", std::string("No memory for ") + variable);
        record_.reset();
        return false;
    }

    // 1. Working copies of the nodes and colours, the edges ordered by decreasing number of used
    // slots (stable); the largest node.
    bool orderEdges() {
        if (!scratch::take(j_, static_cast<std::size_t>(slots_), "j")) return fail("j");
        if (!scratch::take(jc_, static_cast<std::size_t>(slots_), "jc")) return fail("jc");
        std::vector<int> usedSlots(static_cast<std::size_t>(edgeCount_)),
            edgeOrder(static_cast<std::size_t>(edgeCount_));
        for (int e = 0; e < edgeCount_; ++e) {
            edgeOrder[e] = e;
            for (int t = 0; t < ew_; ++t)
                if (jIn_[e * ew_ + t] > 0) ++usedSlots[e];
        }
        std::stable_sort(edgeOrder.begin(), edgeOrder.end(),
                         [&](int a, int b) { return usedSlots[a] > usedSlots[b]; });
        for (int e = 0; e < edgeCount_; ++e)
            for (int t = 0; t < ew_; ++t) {
                j_[e * ew_ + t] = jIn_[edgeOrder[e] * ew_ + t];
                jc_[e * ew_ + t] = colIn_[edgeOrder[e] * ew_ + t];
            }
        M_ = 1;
        for (int i = 0; i < slots_; ++i) M_ = std::max(M_, j_[i]);
        return true;
    }

    // 2. Kind and number of summation values of every edge; V, the number of combinations.
    bool classifyEdges() {
        if (!scratch::take(ca_, static_cast<std::size_t>(edgeCount_) + 1, "ca")) return fail("ca");
        kind_.resize(static_cast<std::size_t>(edgeCount_));
        V_ = 1;
        for (int e = 0; e < edgeCount_; ++e) {
            const int b = e * ew_;
            kind_[e] = edgeKind(j_.data() + b, jc_.data() + b, ew_, affine_);
            switch (kind_[e]) {
                case EdgeKind::Empty:
                case EdgeKind::Free:
                    ca_[e] = 1;
                    break;
                case EdgeKind::Sum:
                    if (affine_) {
                        // A pairing sums over the dimension of the paired space: three values in
                        // "3D", two in the mixed dimensionalities (whose pairings live in a
                        // two-dimensional space) and in 2D.
                        ca_[e] = p_.dimensionality == Dimensionality::Dim3D ? 3 : 2;
                    } else {
                        // A rotation edge between field indices only sums over the outer dimension.
                        bool fieldOnly = true;
                        for (int t = 0; t < ew_; ++t)
                            if (j_[b + t] > 0 && !isFieldColour(jc_[b + t])) fieldOnly = false;
                        ca_[e] = fieldOnly ? h_ : w_;
                    }
                    break;
                case EdgeKind::Alternating2:
                    ca_[e] = 2;
                    break;
                case EdgeKind::Alternating3:
                    ca_[e] = 6;
                    break;
            }
            V_ *= static_cast<std::uint64_t>(ca_[e]);
            if (V_ > kMaxTerms) return fail("fp->invar");
        }
        return true;
    }

    // 3. Free edges: the number of components (C) and the result ranks.
    bool findFreeEdges() {
        components_ = 1;
        for (int e = 0; e < edgeCount_; ++e) {
            if (kind_[e] != EdgeKind::Free) continue;
            const int colour = jc_[e * ew_];
            int base = h_;
            if (colour == ColourCoordinate) {
                base = w_;
                ++rcFree_;
            } else if (colour == ColourContravariant) {
                ++rcFree_;
            } else if (colour == ColourCovariant) {
                ++rdFree_;
            } else {
                base = 1;
            }
            freeBase_.push_back(base);
            components_ *= static_cast<std::uint64_t>(base);
            if (components_ > kMaxTerms) return fail("fp->invar");
        }
        if (components_ * V_ > kMaxTerms ||
            V_ * static_cast<std::uint64_t>(M_) * static_cast<std::uint64_t>(E_ + 2) > kMaxExpansionEntries)
            return fail("fp->invar");
        return true;
    }

    // 4. The record.
    bool makeRecord() {
        try {
            record_ = std::make_unique<Invariant>();
        } catch (const std::bad_alloc&) {
            return fail("fp");
        }
        if (scratch::injectedFailure("fp")) return fail("fp");
        return true;
    }

    // 4. The scratch tables: the distinct terms of the component being expanded (at most V), the
    // sorted ranks of their factors and their summed signs (whole numbers: the zero test is exact),
    // written before they are read; the positions of the field ends; the order of the terms.
    bool makeTables() {
        if (!scratch::take(termRanks_, static_cast<std::size_t>(V_) * M_, "fp->invar"))
            return fail("fp->invar");
        if (!scratch::take(sum_, static_cast<std::size_t>(V_), "fp->coef")) return fail("fp->coef");
        if (!scratch::take(si_, freeBase_.size() + 1, "si")) return fail("si");
        if (!scratch::take(hi_, static_cast<std::size_t>(edgeCount_) + 1, "hi")) return fail("hi");
        if (!scratch::take(hn_, static_cast<std::size_t>(M_ + 1) * 2, "hn")) return fail("hn");
        if (!scratch::take(jr_, static_cast<std::size_t>(slots_) + 1, "jr")) return fail("jr");
        if (!scratch::take(jo_, static_cast<std::size_t>(slots_) + 1, "jo")) return fail("jo");
        termSlotBits_ = bitsFor(2 * V_);
        if (!scratch::take(distinctTerms_, static_cast<std::size_t>(V_) + (std::size_t{1} << termSlotBits_),
                           "fp->invar"))
            return fail("fp->invar");
        return true;
    }

    // Contravariant and covariant position of every slot at its node (1-based, slot order).
    void numberEndsAtNodes() {
        for (int i = 0; i < slots_; ++i) {
            const int v = j_[i];
            if (v <= 0) continue;
            if (jc_[i] == ColourContravariant) jr_[i] = ++hn_[2 * v];
            if (jc_[i] == ColourCovariant) jo_[i] = ++hn_[2 * v + 1];
        }
        symmetric_ = p_.symmetricField && c_ + d_ > 1 && p_.symmetricIndex1 >= 1 &&
                     p_.symmetricIndex1 <= c_ + d_ && p_.symmetricIndex2 >= 1 &&
                     p_.symmetricIndex2 <= c_ + d_;
    }

    bool summed(int e) const {
        return kind_[e] == EdgeKind::Sum || kind_[e] == EdgeKind::Alternating2 ||
               kind_[e] == EdgeKind::Alternating3;
    }

    // The factor of a node depends only on the values of the summed edges at the node (and on the
    // free-index values, fixed within a component). A node's local state numbers those values in
    // mixed radix (the node's first edge fastest); every term's factors are then looked up by the
    // local states.
    void findLocalStates() {
        incidence_.resize(static_cast<std::size_t>(edgeCount_));
        nodeEdges_.resize(static_cast<std::size_t>(M_));
        nodeSlots_.resize(static_cast<std::size_t>(M_));
        localCount_.assign(static_cast<std::size_t>(M_), 1);
        localStart_.assign(static_cast<std::size_t>(M_) + 1, 0);
        freeOf_.assign(static_cast<std::size_t>(edgeCount_), -1);
        for (int e = 0, f = 0; e < edgeCount_; ++e) {
            if (kind_[e] == EdgeKind::Free) freeOf_[e] = f++;
            for (int t = 0; t < ew_; ++t) {
                const int v = j_[e * ew_ + t] - 1;
                if (v < 0) continue;
                nodeSlots_[v].push_back(e * ew_ + t);
                if (!summed(e)) continue;
                if (nodeEdges_[v].empty() || nodeEdges_[v].back().edge != e) {
                    incidence_[e].push_back({v, localCount_[v]});
                    localCount_[v] *= static_cast<std::uint32_t>(ca_[e]);  // at most V
                    nodeEdges_[v].push_back({e, {}});
                }
                nodeEdges_[v].back().slots.push_back(e * ew_ + t);
            }
        }
        for (int v = 0; v < M_; ++v) localStart_[v + 1] = localStart_[v] + localCount_[v];
        localStates_ = localStart_[M_];  // at most M * V
    }

    // Per component: the factor of every local state, its rank in canonical factor order, the
    // factor of every rank. The distinct factors of a component are found through a hash table
    // of their contents.
    bool makeComponentTables() {
        factorSlotBits_ = bitsFor(2 * localStates_);
        raw_.assign(static_cast<std::size_t>(E_), 0);
        factor_.assign(static_cast<std::size_t>(E_), 0);
        stateOf_.assign(static_cast<std::size_t>(edgeCount_), 0);
        state_.assign(static_cast<std::size_t>(M_), 0);
        nodeRank_.assign(static_cast<std::size_t>(M_), 0);
        ranks_.assign(static_cast<std::size_t>(M_), 0);
        keptTerms_.resize(static_cast<std::size_t>(components_));
        keptCoef_.resize(static_cast<std::size_t>(components_));
        try {
            localRank_.resize(localStates_);
            factorSlot_.resize(std::size_t{1} << factorSlotBits_);
            distinctFactors_.reserve(localStates_ * E_);
            rankFactor_.reserve(localStates_ * E_);
            idOrder_.reserve(localStates_);
            rankOfId_.reserve(localStates_);
            factorKeys_.reserve(localStates_ * factorKeyBytes());
        } catch (const std::bad_alloc&) {
            return fail("fp->invar");
        }
        return true;
    }

    std::size_t factorKeyBytes() const { return static_cast<std::size_t>(E_ + 2) * 2; }

    // 5.1 Free-index values of component g: g in mixed radix, first free edge least significant.
    void setFreeValues(std::uint64_t g) {
        std::uint64_t rest = g;
        for (std::size_t f = 0; f < freeBase_.size(); ++f) {
            si_[f] = static_cast<int>(rest % static_cast<std::uint64_t>(freeBase_[f]));
            rest /= static_cast<std::uint64_t>(freeBase_[f]);
        }
    }

    // The value that summation value s of edge e gives slot t of the edge (-1: none).
    int slotValue(int e, int t, int s) const {
        switch (kind_[e]) {
            case EdgeKind::Free:
                return t == 0 ? si_[freeOf_[e]] : -1;
            case EdgeKind::Sum:
                return s;
            case EdgeKind::Alternating2:
                return t == 0 ? s : t == 1 ? 1 - s : -1;
            case EdgeKind::Alternating3:
                return t < 3 ? kPermutations[s][t] : -1;
            default:
                return -1;
        }
    }
    int signOf(int e, int s) const {
        if (kind_[e] == EdgeKind::Alternating2) return s == 1 ? -1 : 1;
        if (kind_[e] == EdgeKind::Alternating3) return kPermutationSigns[s];
        return 1;
    }

    // Puts value k at slot i into the factor of the slot's node.
    void put(std::int16_t* factor, int i, int k) const {
        switch (jc_[i]) {
            case ColourCoordinate:
                if (k >= 0 && k < w_) ++factor[k];
                break;
            case ColourContravariant:
                if (jr_[i] >= 1 && jr_[i] <= c_) factor[w_ + jr_[i] - 1] = static_cast<std::int16_t>(k);
                break;
            case ColourCovariant:
                if (jo_[i] >= 1 && jo_[i] <= d_) factor[w_ + c_ + jo_[i] - 1] = static_cast<std::int16_t>(k);
                break;
            default:
                break;
        }
    }

    // Takes the value k at slot i out of the factor again.
    void unput(std::int16_t* factor, int i, int k) const {
        switch (jc_[i]) {
            case ColourCoordinate:
                if (k >= 0 && k < w_) --factor[k];
                break;
            case ColourContravariant:
                if (jr_[i] >= 1 && jr_[i] <= c_) factor[w_ + jr_[i] - 1] = 0;
                break;
            case ColourCovariant:
                if (jo_[i] >= 1 && jo_[i] <= d_) factor[w_ + c_ + jo_[i] - 1] = 0;
                break;
            default:
                break;
        }
    }

    // Sort key of a factor: big-endian 16-bit words whose byte order is the canonical order of
    // compareterms (order, coordinate exponents larger first, covariant then contravariant index
    // values smaller first), so that factors are ranked by comparing bytes.
    void encodeFactor(const std::int16_t* f, unsigned char* out) const {
        auto word = [&out](std::uint32_t v) {
            *out++ = static_cast<unsigned char>((v >> 8) & 0xFF);
            *out++ = static_cast<unsigned char>(v & 0xFF);
        };
        auto biased = [](std::int16_t v) { return static_cast<std::uint32_t>(v + 0x8000); };
        std::int32_t order = 0;
        for (int i = 0; i < w_; ++i) order += f[i];
        const std::uint32_t o = static_cast<std::uint32_t>(order) ^ 0x80000000u;
        word(o >> 16);
        word(o & 0xFFFF);
        for (int i = 0; i < w_; ++i) word(0xFFFF - biased(f[i]));
        for (int i = 0; i < d_; ++i) word(biased(f[w_ + c_ + i]));
        for (int i = 0; i < c_; ++i) word(biased(f[w_ + i]));
    }

    // 5.2 The factor of every local state of every node (as the number of a distinct factor),
    // then the ranks of the distinct factors in canonical order: localRank_ holds the rank of every
    // local state, rankFactor_ the factor of every rank.
    void rankFactors() {
        ItemTable factorTable(factorSlot_.data(), factorSlotBits_);
        factorTable.clear();
        distinctFactors_.clear();
        std::uint32_t D = 0;
        for (int v = 0; v < M_; ++v) {
            // The factor at local state 0, then state after state (first edge fastest), every
            // change of an edge's value taken out of the factor and put in again.
            std::fill(raw_.begin(), raw_.end(), std::int16_t{0});
            for (int i : nodeSlots_[v]) {
                const int k = slotValue(i / ew_, i % ew_, 0);
                if (k >= 0) put(raw_.data(), i, k);
            }
            std::fill(stateOf_.begin(), stateOf_.end(), 0);
            for (std::uint32_t L = 0; L < localCount_[v]; ++L) {
                if ((L & 15) == 0) stoppoint(16);
                std::copy(raw_.begin(), raw_.end(), factor_.begin());
                if (symmetric_) {
                    std::int16_t& a = factor_[w_ + p_.symmetricIndex1 - 1];
                    std::int16_t& z = factor_[w_ + p_.symmetricIndex2 - 1];
                    if (a < z) std::swap(a, z);
                }
                std::uint32_t& at = factorTable.find(hashOf(factor_.data(), E_), [&](std::uint32_t y) {
                    return sameEntries(factor_.data(), distinctFactors_.data() + y * E_, E_);
                });
                std::uint32_t id = at;
                if (id == kEmptySlot) {
                    id = at = D++;
                    distinctFactors_.insert(distinctFactors_.end(), factor_.begin(), factor_.end());
                    factorTable.grow(
                        D, [](std::size_t n) { return static_cast<std::uint32_t>(n); },
                        [&](std::uint32_t y) { return hashOf(distinctFactors_.data() + y * E_, E_); });
                }
                localRank_[localStart_[v] + L] = id;
                for (std::size_t n = 0; n < nodeEdges_[v].size(); ++n) {
                    const int e = nodeEdges_[v][n].edge;
                    const int from = stateOf_[n], to = from + 1 < ca_[e] ? from + 1 : 0;
                    stateOf_[n] = to;
                    for (int i : nodeEdges_[v][n].slots) {
                        const int k = slotValue(e, i % ew_, from);
                        if (k >= 0) unput(raw_.data(), i, k);
                    }
                    for (int i : nodeEdges_[v][n].slots) {
                        const int k = slotValue(e, i % ew_, to);
                        if (k >= 0) put(raw_.data(), i, k);
                    }
                    if (to != 0) break;
                }
            }
        }
        const std::size_t keyBytes = factorKeyBytes();
        factorKeys_.resize(static_cast<std::size_t>(D) * keyBytes);
        for (std::uint32_t id = 0; id < D; ++id)
            encodeFactor(distinctFactors_.data() + id * E_, factorKeys_.data() + id * keyBytes);
        idOrder_.resize(D);
        std::iota(idOrder_.begin(), idOrder_.end(), 0u);
        std::sort(idOrder_.begin(), idOrder_.end(), [&](std::uint32_t a, std::uint32_t b) {
            stoppoint();
            return std::memcmp(factorKeys_.data() + a * keyBytes, factorKeys_.data() + b * keyBytes,
                               keyBytes) < 0;
        });
        rankOfId_.resize(D);
        rankFactor_.clear();
        for (std::uint32_t r = 0; r < D; ++r) {
            rankOfId_[idOrder_[r]] = r;
            rankFactor_.insert(rankFactor_.end(), distinctFactors_.begin() + idOrder_[r] * E_,
                               distinctFactors_.begin() + (idOrder_[r] + 1) * E_);
        }
        for (std::uint32_t& id : localRank_) id = rankOfId_[id];
    }

    // The share of one factor rank in the hash of a term: the hash of a term is the sum over its
    // factors, so that it follows a change of one factor without going over the others. Equal
    // hashes are only a hint: terms are told apart by their ranks.
    static std::uint64_t rankHash(std::uint32_t r) {
        std::uint64_t x = (static_cast<std::uint64_t>(r) + 1) * kHashFactor;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 29);
    }
    std::uint64_t termHash(const std::uint32_t* ranks) const {
        std::uint64_t hash = 0;
        for (int f = 0; f < M_; ++f) hash += rankHash(ranks[f]);
        return hash;
    }

    // Replaces one factor rank `from` by `to` in the sorted ranks of the term being made.
    void replaceRank(std::uint32_t from, std::uint32_t to) {
        std::uint32_t* r = ranks_.data();
        int at = 0;
        while (r[at] != from) ++at;
        if (to > from) {
            for (; at + 1 < M_ && r[at + 1] < to; ++at) r[at] = r[at + 1];
        } else {
            for (; at > 0 && r[at - 1] > to; --at) r[at] = r[at - 1];
        }
        r[at] = to;
    }

    // Adds `sign` to the distinct term with these sorted ranks and hash (made when new).
    void addTerm(ItemTable& table, const std::uint32_t* ranks, std::uint64_t hash, std::int64_t sign) {
        std::uint32_t& known =
            table.find(hash, [&](std::uint32_t n) { return sameEntries(ranks, ranksOf(n), M_); });
        if (known != kEmptySlot) {
            sum_[known] += sign;
            return;
        }
        known = distinct_;
        std::copy_n(ranks, M_, ranksOf(distinct_));
        sum_[distinct_++] = sign;
        table.grow(
            distinct_, [](std::size_t n) { return static_cast<std::uint32_t>(n); },
            [&](std::uint32_t n) { return termHash(ranksOf(n)); });
    }

    // Every combination of summation values (first edge fastest), the edge `pivot` (if any) held
    // at its value 0: the sorted ranks of the term's factors and its sign, like terms merged into
    // the distinct terms. A step of the combination changes the local states of the nodes of the
    // edges that move, and only their factors are replaced in the sorted ranks and in the hash.
    void enumerateCombinations(int pivot) {
        std::fill(hi_.begin(), hi_.end(), 0);
        for (int v = 0; v < M_; ++v) {
            state_[v] = localStart_[v];
            nodeRank_[v] = localRank_[state_[v]];
        }
        std::copy_n(nodeRank_.begin(), M_, ranks_.begin());
        std::sort(ranks_.begin(), ranks_.begin() + M_);
        std::uint64_t hash = termHash(ranks_.data());
        ItemTable termTable(distinctTerms_.data() + V_, termSlotBits_);
        termTable.clear();
        distinct_ = 0;
        bool negative = false;
        const std::uint64_t combinations = pivot >= 0 ? V_ / static_cast<std::uint64_t>(ca_[pivot]) : V_;
        for (std::uint64_t x = 0; x < combinations; ++x) {
            if ((x & 63) == 0) stoppoint(64);
            addTerm(termTable, ranks_.data(), hash, negative ? -1 : 1);
            // Next combination, the local states, the ranks and the sign along.
            for (int e = 0; e < edgeCount_; ++e) {
                const int range = e == pivot ? 1 : ca_[e];
                const int from = hi_[e], to = from + 1 < range ? from + 1 : 0;
                if (from == to) continue;
                hi_[e] = to;
                if (signOf(e, from) != signOf(e, to)) negative = !negative;
                for (const Incidence& i : incidence_[e]) {
                    std::uint32_t& at = state_[i.node];
                    at = to != 0 ? at + i.stride : at - i.stride * static_cast<std::uint32_t>(from);
                    const std::uint32_t before = nodeRank_[i.node], after = localRank_[at];
                    if (before == after) continue;
                    nodeRank_[i.node] = after;
                    replaceRank(before, after);
                    hash += rankHash(after) - rankHash(before);
                }
                if (to != 0) break;
            }
        }
    }

    // The relabellings of the values 0 .. D-1 that every summed edge follows. In an affine graph
    // without free ends whose summed edges all range over the same D values (pairings over D
    // values, alternating forms over the D! orders of D values), a relabelling p of the values
    // maps every combination of summation values to another one: every edge's value s to
    // relabelled(p, e, s). Holding one alternating edge (the pivot) at its value 0, every
    // combination is the relabelling of exactly one such combination, by the p that takes the
    // pivot's 0 to its value. Such a combination's term follows from its own when the relabelling
    // maps factor ranks to factor ranks (`rankMap`, checked on every local state of every node)
    // and every edge's sign changes by a factor that does not depend on the value (`signOfMap`).
    // True when all of this holds: the sum is then taken over the combinations with the pivot at
    // 0 and relabelled (sumTerms).
    bool findRelabellings() {
        if (!affine_ || p_.dimensionality == Dimensionality::Dim2D3D ||
            p_.dimensionality == Dimensionality::Dim3D2D)
            return false;
        int D = 0;
        pivot_ = -1;
        for (int e = 0; e < edgeCount_; ++e) {
            if (kind_[e] == EdgeKind::Free) return false;
            const int values = kind_[e] == EdgeKind::Alternating3   ? 3
                               : kind_[e] == EdgeKind::Alternating2 ? 2
                                                                    : 0;
            if (values == 0) continue;
            if (D != 0 && D != values) return false;
            D = values;
            if (pivot_ < 0) pivot_ = e;
        }
        if (pivot_ < 0) return false;
        for (int e = 0; e < edgeCount_; ++e)
            if (kind_[e] == EdgeKind::Sum && ca_[e] != D) return false;
        // The relabellings: every order of the D values.
        maps_ = D == 3 ? 6 : 2;
        const int stride = edgeCount_ * 6;
        relabelled_.assign(static_cast<std::size_t>(maps_) * stride, 0);
        signOfMap_.assign(static_cast<std::size_t>(maps_), 1);
        std::vector<int> pivotValues;
        for (int m = 0; m < maps_; ++m) {
            auto label = [&](int value) {
                return D == 3 ? kPermutations[m][value] : (m == 0 ? value : 1 - value);
            };
            for (int e = 0; e < edgeCount_; ++e) {
                if (!summed(e)) continue;
                int ratio = 0;
                for (int s = 0; s < ca_[e]; ++s) {
                    int to = -1;
                    if (kind_[e] == EdgeKind::Alternating3) {
                        for (int t = 0; t < 6 && to < 0; ++t)
                            if (kPermutations[t][0] == label(kPermutations[s][0]) &&
                                kPermutations[t][1] == label(kPermutations[s][1]) &&
                                kPermutations[t][2] == label(kPermutations[s][2]))
                                to = t;
                    } else {
                        // A pairing's value, or an alternating pair's first value (the second is
                        // 1 minus it).
                        to = label(s);
                    }
                    relabelled_[static_cast<std::size_t>(m) * stride + e * 6 + s] = to;
                    const int r = signOf(e, to) * signOf(e, s);
                    if (ratio != 0 && r != ratio) return false;
                    ratio = r;
                }
                signOfMap_[m] *= ratio;
            }
            pivotValues.push_back(relabelled(m, pivot_, 0));
        }
        std::sort(pivotValues.begin(), pivotValues.end());
        if (static_cast<int>(pivotValues.size()) != ca_[pivot_] ||
            std::adjacent_find(pivotValues.begin(), pivotValues.end()) != pivotValues.end())
            return false;
        // The relabelled factor of every factor rank, the same from every local state that has it.
        // The local states of a node are walked in order (first edge fastest), the relabelled
        // state of every relabelling following along.
        const std::size_t ranks = rankOfId_.size();
        rankMap_.assign(static_cast<std::size_t>(maps_) * ranks, kEmptySlot);
        std::vector<std::uint32_t> image(static_cast<std::size_t>(maps_));
        std::vector<int> digit;
        for (int v = 0; v < M_; ++v) {
            const std::vector<NodeEdge>& edges = nodeEdges_[v];
            digit.assign(edges.size(), 0);
            for (int m = 0; m < maps_; ++m) {
                std::uint32_t to = 0, place = 1;
                for (const NodeEdge& n : edges) {
                    to += place * static_cast<std::uint32_t>(relabelled(m, n.edge, 0));
                    place *= static_cast<std::uint32_t>(ca_[n.edge]);
                }
                image[m] = to;
            }
            const std::uint32_t* local = localRank_.data() + localStart_[v];
            for (std::uint32_t L = 0; L < localCount_[v]; ++L) {
                if ((L & 63) == 0) stoppoint(64);
                const std::uint32_t r = local[L];
                for (int m = 0; m < maps_; ++m) {
                    std::uint32_t& at = rankMap_[static_cast<std::size_t>(m) * ranks + r];
                    if (at == kEmptySlot)
                        at = local[image[m]];
                    else if (at != local[image[m]])
                        return false;
                }
                // The next local state: the digits move like a counter, the images along.
                std::uint32_t place = 1;
                for (std::size_t n = 0; n < edges.size(); ++n) {
                    const int e = edges[n].edge;
                    const int from = digit[n], next = from + 1 < ca_[e] ? from + 1 : 0;
                    digit[n] = next;
                    for (int m = 0; m < maps_; ++m)
                        image[m] += place * static_cast<std::uint32_t>(relabelled(m, e, next)) -
                                    place * static_cast<std::uint32_t>(relabelled(m, e, from));
                    if (next != 0) break;
                    place *= static_cast<std::uint32_t>(ca_[e]);
                }
            }
        }
        return true;
    }
    int relabelled(int m, int e, int s) const {
        return relabelled_[static_cast<std::size_t>(m) * edgeCount_ * 6 + e * 6 + s];
    }

    // 5.3 The sum over every combination of summation values of the product of the node factors
    // with its sign, as distinct terms (the sorted ranks of their factors) with their summed signs.
    // With relabellings (findRelabellings) the combinations with the pivot at 0 are summed, and
    // their distinct terms relabelled by each relabelling: the same sum, grouped.
    bool sumTerms() {
        if (!findRelabellings()) {
            enumerateCombinations(-1);
            return true;
        }
        enumerateCombinations(pivot_);
        std::vector<std::uint32_t> reducedRanks;
        std::vector<std::int64_t> reducedSum;
        try {
            reducedRanks.reserve(static_cast<std::size_t>(distinct_) * M_);
            reducedSum.reserve(distinct_);
        } catch (const std::bad_alloc&) {
            return fail("fp->invar");
        }
        for (std::uint32_t n = 0; n < distinct_; ++n) {
            if (sum_[n] == 0) continue;
            reducedRanks.insert(reducedRanks.end(), ranksOf(n), ranksOf(n) + M_);
            reducedSum.push_back(sum_[n]);
        }
        const std::size_t ranks = rankOfId_.size();
        ItemTable termTable(distinctTerms_.data() + V_, termSlotBits_);
        termTable.clear();
        distinct_ = 0;
        for (int m = 0; m < maps_; ++m) {
            const std::uint32_t* map = rankMap_.data() + static_cast<std::size_t>(m) * ranks;
            for (std::size_t n = 0; n < reducedSum.size(); ++n) {
                if ((n & 63) == 0) stoppoint(64);
                const std::uint32_t* from = reducedRanks.data() + n * M_;
                for (int f = 0; f < M_; ++f) {
                    const std::uint32_t r = map[from[f]];
                    int at = f;
                    for (; at > 0 && ranks_[at - 1] > r; --at) ranks_[at] = ranks_[at - 1];
                    ranks_[at] = r;
                }
                addTerm(termTable, ranks_.data(), termHash(ranks_.data()), reducedSum[n] * signOfMap_[m]);
            }
        }
        return true;
    }

    std::uint32_t* ranksOf(std::uint32_t n) { return termRanks_.data() + static_cast<std::size_t>(n) * M_; }

    // 5.4 The distinct terms of component g in canonical order (the lexicographic order of their
    // rank sequences), zeros dropped.
    void keepTerms(std::uint64_t g) {
        std::uint32_t* termOrder = distinctTerms_.data();
        std::iota(termOrder, termOrder + distinct_, 0u);
        stoppoint(distinct_ / 16 + 1);
        std::sort(termOrder, termOrder + distinct_, [&](std::uint32_t a, std::uint32_t b) {
            return std::lexicographical_compare(ranksOf(a), ranksOf(a) + M_, ranksOf(b), ranksOf(b) + M_);
        });
        std::vector<std::int16_t>& terms = keptTerms_[g];
        std::vector<double>& coefs = keptCoef_[g];
        for (std::uint32_t k = 0; k < distinct_; ++k) {
            stoppoint();
            const std::uint32_t n = termOrder[k];
            if (sum_[n] == 0) continue;
            for (int f = 0; f < M_; ++f) {
                const std::int16_t* factorOf =
                    rankFactor_.data() + static_cast<std::size_t>(ranksOf(n)[f]) * E_;
                terms.insert(terms.end(), factorOf, factorOf + E_);
            }
            coefs.push_back(static_cast<double>(sum_[n]));  // |sum| <= V < 2^31: exact
        }
        U_ = std::max(U_, coefs.size());
    }

    // 6 to 9. C components of U terms each, fillers after the real terms; the header. The terms
    // are already in canonical order; the coefficients of every component lose their greatest
    // common divisor (over the real terms).
    bool writeRecord() {
        Invariant& inv = *record_;
        const std::size_t termWidth = static_cast<std::size_t>(M_) * E_;
        inv.edges = p_.edgeCount;
        inv.terms = static_cast<std::int32_t>(components_ * U_);
        inv.factors = M_;
        inv.innerDim = w_;
        inv.contraRank = c_;
        inv.coRank = d_;
        inv.resultContraRank = rcFree_;
        inv.resultCoRank = rdFree_;
        inv.outerDim = h_;
        const std::size_t kept = std::max<std::size_t>(1, components_ * U_);
        if (!scratch::take(inv.invar, kept * termWidth, "fp->invar")) return fail("fp->invar");
        if (!scratch::take(inv.coef, kept, "fp->coef")) return fail("fp->coef");
        for (std::uint64_t g = 0; g < components_; ++g) {
            std::copy(keptTerms_[g].begin(), keptTerms_[g].end(), inv.invar.begin() + g * U_ * termWidth);
            std::copy(keptCoef_[g].begin(), keptCoef_[g].end(), inv.coef.begin() + g * U_);
        }
        for (std::uint64_t g = 0; g < components_ && U_ > 0; ++g) {
            const std::vector<double>& coefs = keptCoef_[g];
            if (coefs.empty()) continue;
            long long divisor = 0;
            for (double value : coefs) divisor = std::gcd(divisor, std::llabs(static_cast<long long>(value)));
            if (divisor > 1)
                for (std::size_t i = 0; i < coefs.size(); ++i)
                    inv.coef[g * U_ + i] /= static_cast<double>(divisor);
        }
        assert(isCanonical(inv, static_cast<int>(components_)));
        return true;
    }

    // The inputs.
    std::span<const std::int32_t> jIn_, colIn_;
    const GenerationParameters& p_;
    Fault* fault_;
    const int edgeCount_, ew_, slots_, w_, h_, c_, d_, E_;
    const bool affine_;

    // Steps 1 to 3: the graph.
    std::vector<std::int32_t> j_, jc_;
    int M_ = 1;
    std::vector<int> ca_;
    std::vector<EdgeKind> kind_;
    std::uint64_t V_ = 1, components_ = 1;
    int rcFree_ = 0, rdFree_ = 0;
    std::vector<int> freeBase_;
    bool symmetric_ = false;

    // Step 4: the record and the tables.
    std::unique_ptr<Invariant> record_;
    scratch::Table<std::uint32_t> termRanks_;
    scratch::Table<std::int64_t> sum_;
    scratch::Table<std::uint32_t> distinctTerms_;
    int termSlotBits_ = 1;
    std::vector<int> si_, hi_, hn_, jr_, jo_;

    // The local states of the nodes.
    struct Incidence {
        int node;              // 0-based
        std::uint32_t stride;  // weight of the edge's value in the node's local state
    };
    struct NodeEdge {  // a summed edge at a node, with its slots there
        int edge;
        std::vector<int> slots;
    };
    std::vector<std::vector<Incidence>> incidence_;
    std::vector<std::vector<NodeEdge>> nodeEdges_;
    std::vector<std::vector<int>> nodeSlots_;
    std::vector<std::uint32_t> localCount_, localStart_;
    std::vector<int> freeOf_;
    std::size_t localStates_ = 0;

    // Step 5, per component.
    int factorSlotBits_ = 1;
    std::vector<std::int16_t> distinctFactors_, rankFactor_, raw_, factor_;
    std::vector<std::uint32_t> localRank_, factorSlot_, idOrder_, rankOfId_;
    std::vector<unsigned char> factorKeys_;
    std::vector<int> stateOf_;
    std::vector<std::uint32_t> state_, nodeRank_, ranks_;  // of the term being made: per node, sorted
    std::uint32_t distinct_ = 0;
    // The relabellings of the summation values (findRelabellings).
    int pivot_ = -1, maps_ = 0;
    std::vector<int> relabelled_, signOfMap_;
    std::vector<std::uint32_t> rankMap_;
    std::vector<std::vector<std::int16_t>> keptTerms_;
    std::vector<std::vector<double>> keptCoef_;
    std::size_t U_ = 0;
};

}  // namespace

std::unique_ptr<Invariant> onegraph(std::span<const std::int32_t> jIn, std::span<const std::int32_t> colIn,
                                    const GenerationParameters& p, Fault* fault, int* componentsOut) {
    Expansion expansion(jIn, colIn, p, fault);
    return expansion.run(componentsOut);
}

}  // namespace kalvira
