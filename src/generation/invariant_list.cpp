#include "generation/invariant_list.h"

#include <algorithm>
#include <cstring>

namespace kalvira {

namespace {

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

}  // namespace

std::uint64_t invariantHash(const Invariant& inv) {
    std::uint64_t h = 0x84222325CBF29CE4ULL;
    h = mix(h, static_cast<std::uint32_t>(inv.edges));
    h = mix(h, static_cast<std::uint32_t>(inv.terms));
    h = mix(h, static_cast<std::uint32_t>(inv.factors));
    h = mix(h, static_cast<std::uint32_t>(inv.outerDim));
    const std::size_t n =
        std::min(inv.invar.size(), static_cast<std::size_t>(std::max(0, inv.terms)) *
                                       static_cast<std::size_t>(std::max(0, inv.termWidth())));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t v = 0;
        std::memcpy(&v, inv.invar.data() + i, sizeof v);
        h = mix(h, v);
    }
    for (; i < n; ++i) h = mix(h, static_cast<std::uint16_t>(inv.invar[i]));
    return h;
}

bool isZeroInvariant(const Invariant& inv) {
    const std::size_t n = std::min(inv.coef.size(), static_cast<std::size_t>(std::max(0, inv.terms)));
    for (std::size_t t = 0; t < n; ++t)
        if (inv.coef[t] != 0.0) return false;
    return true;
}

bool sameInvariant(const Invariant& n, const Invariant& o) {
    if (n.edges != o.edges || n.terms != o.terms || n.factors != o.factors || n.outerDim != o.outerDim)
        return false;
    const std::size_t entries = static_cast<std::size_t>(n.terms) * static_cast<std::size_t>(n.termWidth());
    if (n.invar.size() < entries || o.invar.size() < entries) return false;
    if (!std::equal(n.invar.begin(), n.invar.begin() + entries, o.invar.begin())) return false;
    const std::size_t terms = static_cast<std::size_t>(n.terms);
    if (n.coef.size() < terms || o.coef.size() < terms) return false;
    std::size_t first = 0;
    while (first < terms && n.coef[first] == 0.0) ++first;
    if (first == terms) return true;
    if (o.coef[first] == 0.0) return false;
    const double q = n.coef[first] / o.coef[first];
    for (std::size_t t = 0; t < terms; ++t)
        if (n.coef[t] != q * o.coef[t]) return false;
    return true;
}

int testinvequality(InvariantList& list, std::unique_ptr<Invariant> n, GenerationCounters& counters,
                    Fault* fault, std::int32_t* position) {
    std::int32_t ignored = 0;
    std::int32_t& at = position ? *position : ignored;
    at = -2;
    if (!n || isZeroInvariant(*n)) {
        ++counters.zeros;
        if (n) at = -1;
        return 0;
    }
    const std::uint64_t h = invariantHash(*n);
    auto [from, to] = list.index.equal_range(h);
    for (auto it = from; it != to; ++it)
        if (sameInvariant(*n, *list.items[it->second])) {
            ++counters.identical;
            at = static_cast<std::int32_t>(it->second);
            return 0;
        }
    ++counters.written;
    try {
        list.items.push_back(std::move(n));
        list.index.emplace(h, list.items.size() - 1);
    } catch (const std::bad_alloc&) {
        if (list.items.size() > list.index.size()) list.items.pop_back();
        setFault(fault, "Error testinvequality", "No memory for fc");
        return 0;
    }
    at = static_cast<std::int32_t>(list.items.size() - 1);
    return 1;
}

}  // namespace kalvira
