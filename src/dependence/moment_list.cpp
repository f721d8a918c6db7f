/*
 * Keeps the distinct moments of a set of invariants in an append-only array, with an
 * open-addressing hash index over it. insert and grow keep the index a power of two in size and at
 * most half full, so probing by mask always reaches an empty slot, where find stops.
 * buildmomentlist widens every factor of every non-filler term to the common width w and inserts
 * it, so moment indices follow first appearance.
 */
#include "dependence/moment_list.h"

#include <algorithm>
#include <new>

namespace kalvira {

// Each of the first w entries is mixed in with a multiply and a right shift, so the hash depends
// on the order of the entries.
std::size_t MomentList::hashOf(const std::int32_t* key) const {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < w; ++i) {
        h ^= static_cast<std::uint32_t>(key[i]);
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

int MomentList::find(const std::int32_t* key) const {
    if (table_.empty()) return -1;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        const int g = table_[i];
        // An empty slot ends the probe chain; moments are never removed, so the key cannot lie
        // beyond it.
        if (g < 0) return -1;
        if (std::equal(key, key + w, moment(g))) return g;
    }
}

int MomentList::findFactor(const std::int16_t* factor, int width) const {
    std::int32_t buf[64];
    std::vector<std::int32_t> big;
    std::int32_t* key = buf;
    // The stack buffer covers up to 64 entries; wider moments use a heap copy.
    if (w > 64) {
        big.resize(w);
        key = big.data();
    }
    // Factor entries beyond w are ignored and missing ones become 0, the same widening that
    // buildmomentlist applies.
    const int n = std::min(width, w);
    for (int i = 0; i < n; ++i) key[i] = factor[i];
    for (int i = n; i < w; ++i) key[i] = 0;
    return find(key);
}

void MomentList::grow() {
    const std::size_t size = table_.empty() ? 64 : table_.size() * 2;
    table_.assign(size, -1);
    const std::size_t mask = size - 1;
    for (int g = 0; g < G; ++g) {
        std::size_t i = hashOf(moment(g)) & mask;
        while (table_[i] >= 0) i = (i + 1) & mask;
        table_[i] = g;
    }
}

int MomentList::insert(const std::int32_t* key) {
    // The table grows before probing, because growing rehashes every moment into new slots; the
    // size check keeps at least half the table empty.
    if (static_cast<std::size_t>(G + 1) * 2 > table_.size()) grow();
    const std::size_t mask = table_.size() - 1;
    std::size_t i = hashOf(key) & mask;
    for (;; i = (i + 1) & mask) {
        const int g = table_[i];
        if (g < 0) break;
        if (std::equal(key, key + w, moment(g))) return g;
    }
    entries.insert(entries.end(), key, key + w);
    // F starts at 0, so negative entries never lower it.
    for (int k = 0; k < w; ++k) F = std::max<int>(F, key[k]);
    table_[i] = G;
    return G++;
}

void MomentList::clear() {
    G = w = F = 0;
    entries.clear();
    table_.clear();
}

int buildmomentlist(const std::vector<Invariant>& f, MomentList& lmi, ProgressReporter& reporter) {
    lmi.clear();
    int n = 0, p = 0, q = 0;
    for (const Invariant& inv : f) {
        n = std::max(n, inv.innerDim);
        p = std::max(p, inv.contraRank);
        q = std::max(q, inv.coRank);
    }
    lmi.w = n + p + q;
    try {
        // cm has at least one entry, so cm.data() is usable even when w is 0.
        std::vector<std::int32_t> cm(static_cast<std::size_t>(std::max(lmi.w, 1)), 0);
        for (const Invariant& inv : f) {
            const int fw = std::max(0, std::min(inv.factorWidth(), lmi.w));
            const int tw = inv.termWidth();
            // Invariants without factors, or with zero-width factors, add no moments.
            if (fw == 0 || inv.factors <= 0) continue;
            for (int t = 0; t < inv.terms; ++t) {
                if (inv.coef[t] == 0.0) continue;  // filler term
                const std::int16_t* term = inv.invar.data() + static_cast<std::size_t>(t) * tw;
                for (int k = 0; k < inv.factors; ++k) {
                    const std::int16_t* factor = term + static_cast<std::size_t>(k) * inv.factorWidth();
                    for (int e = 0; e < fw; ++e) cm[e] = factor[e];
                    for (int e = fw; e < lmi.w; ++e) cm[e] = 0;
                    lmi.insert(cm.data());
                }
            }
        }
    } catch (const std::bad_alloc&) {
        lmi.clear();
        showError(reporter, "Error in independence test", "Cannot allocate memory for lmi");
        return -1;
    }
    return 0;
}

}  // namespace kalvira
