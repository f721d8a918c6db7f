#include "generation/invariant_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvira {

namespace {

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

// Whether the first `terms` coefficients are whole numbers below 2^62 in magnitude (so that the
// product of two of them fits in 128 bits).
bool wholeNumbers(const std::vector<double>& coef, std::size_t terms) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    for (std::size_t t = 0; t < terms; ++t)
        if (!(std::fabs(coef[t]) < kLimit) || std::trunc(coef[t]) != coef[t]) return false;
    return true;
}

__int128 whole(double c) { return static_cast<long long>(c); }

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
    // Whole-number coefficients (all that the expansion makes) are compared exactly: n = q o with
    // q = n[first] / o[first] exactly when n[t] o[first] = n[first] o[t] for every t. The quotient
    // in doubles would round: (1, 2^51) and (3, 3 * 2^51 + 1) would pass as proportional.
    if (wholeNumbers(n.coef, terms) && wholeNumbers(o.coef, terms)) {
        const __int128 nf = whole(n.coef[first]), of = whole(o.coef[first]);
        for (std::size_t t = 0; t < terms; ++t)
            if (whole(n.coef[t]) * of != nf * whole(o.coef[t])) return false;
        return true;
    }
    const double q = n.coef[first] / o.coef[first];
    for (std::size_t t = 0; t < terms; ++t)
        if (n.coef[t] != q * o.coef[t]) return false;
    return true;
}

InvariantList::InvariantList(std::size_t memoryBudget) : budget_(memoryBudget) {}

InvariantList::~InvariantList() {
    if (spill_) std::fclose(spill_);
}

void InvariantList::spillLast() {
    Item& item = items_.back();
    if (!item.whole) return;
    if (!spill_) {
        spill_ = std::tmpfile();
        if (!spill_) return;
    }
    const Invariant& inv = *item.whole;
    const std::size_t entries = inv.invar.size(), terms = inv.coef.size();
    if (std::fseek(spill_, spillEnd_, SEEK_SET) != 0 ||
        std::fwrite(inv.invar.data(), sizeof(std::int16_t), entries, spill_) != entries ||
        std::fwrite(inv.coef.data(), sizeof(double), terms, spill_) != terms)
        return;  // kept in memory (a later body may overwrite the part written)
    bodyBytes_ -= entries * sizeof(std::int16_t) + terms * sizeof(double);
    item.offset = spillEnd_;
    spillEnd_ += static_cast<std::int64_t>(entries * sizeof(std::int16_t) + terms * sizeof(double));
    // The header keeps the sizes of the body.
    item.header.invar.clear();
    item.header.coef.clear();
    item.whole.reset();
}

std::unique_ptr<Invariant> InvariantList::at(std::size_t position) const {
    const Item& item = items_[position];
    if (item.whole) return std::make_unique<Invariant>(*item.whole);
    auto inv = std::make_unique<Invariant>(item.header);
    const std::size_t entries =
        static_cast<std::size_t>(inv->terms) * static_cast<std::size_t>(inv->termWidth());
    const std::size_t terms = static_cast<std::size_t>(inv->terms);
    inv->invar.resize(entries);
    inv->coef.resize(terms);
    if (std::fflush(spill_) != 0 || std::fseek(spill_, item.offset, SEEK_SET) != 0 ||
        std::fread(inv->invar.data(), sizeof(std::int16_t), entries, spill_) != entries ||
        std::fread(inv->coef.data(), sizeof(double), terms, spill_) != terms)
        return nullptr;
    return inv;
}

std::int64_t InvariantList::findSame(const Invariant& n, std::uint64_t hash) const {
    auto [from, to] = index_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const Item& item = items_[it->second];
        if (item.whole) {
            if (sameInvariant(n, *item.whole)) return static_cast<std::int64_t>(it->second);
            continue;
        }
        // The header numbers first, the body only when they agree.
        const Invariant& h = item.header;
        if (n.edges != h.edges || n.terms != h.terms || n.factors != h.factors || n.outerDim != h.outerDim)
            continue;
        const std::unique_ptr<Invariant> o = at(it->second);
        // A body that cannot be read back is taken as different: at worst a repeat is written twice.
        if (o && sameInvariant(n, *o)) return static_cast<std::int64_t>(it->second);
    }
    return -1;
}

bool InvariantList::append(std::unique_ptr<Invariant> n, std::uint64_t hash) {
    try {
        Item item;
        item.header.edges = n->edges;
        item.header.terms = n->terms;
        item.header.factors = n->factors;
        item.header.innerDim = n->innerDim;
        item.header.contraRank = n->contraRank;
        item.header.coRank = n->coRank;
        item.header.resultContraRank = n->resultContraRank;
        item.header.resultCoRank = n->resultCoRank;
        item.header.outerDim = n->outerDim;
        item.header.mark = n->mark;
        const std::size_t body = n->invar.size() * sizeof(std::int16_t) + n->coef.size() * sizeof(double);
        item.whole = std::move(n);
        if (!items_.empty() && bodyBytes_ + body > budget_) spillLast();
        items_.push_back(std::move(item));
        try {
            index_.emplace(hash, items_.size() - 1);
        } catch (const std::bad_alloc&) {
            items_.pop_back();
            throw;
        }
        bodyBytes_ += body;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int testinvequality(InvariantList& list, std::unique_ptr<Invariant> n, GenerationCounters& counters,
                    Fault* fault, std::int32_t* position, const std::uint64_t* hash) {
    std::int32_t ignored = 0;
    std::int32_t& at = position ? *position : ignored;
    at = -2;
    if (!n || isZeroInvariant(*n)) {
        ++counters.zeros;
        if (n) at = -1;
        return 0;
    }
    const std::uint64_t h = hash ? *hash : invariantHash(*n);
    const std::int64_t same = list.findSame(*n, h);
    if (same >= 0) {
        ++counters.identical;
        at = static_cast<std::int32_t>(same);
        return 0;
    }
    ++counters.written;
    if (!list.append(std::move(n), h)) {
        setFault(fault, "Error testinvequality", "No memory for fc");
        return 0;
    }
    at = static_cast<std::int32_t>(list.size() - 1);
    return 1;
}

}  // namespace kalvira
