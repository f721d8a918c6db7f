#pragma once
// Canonical form of a coloured graph, and the run's cache of what each form expanded to.
//
// Two coloured graphs with the same canonical form expand (onegraph) to the same invariant record up
// to the sign of every coefficient at once; docs/isomorphism-cache.md gives the encoding and the
// argument. So the generation expands one graph per form and counts the others from the cache.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>

#include "core/generation_parameters.h"

namespace kalvira {

// Writes into `key` a byte string that is equal for two coloured graphs (j, colours) exactly when
// they are isomorphic as coloured multigraphs: a bijection of the nodes and of the edges that keeps
// every edge's ends with their labels (coordinate; contravariant or covariant with its position at
// the node, counted as onegraph counts it) and every free edge's place among the free edges. The
// slot order inside an edge is not part of the form (it changes only the sign). nauty computes the
// canonical labelling. Returns false (key empty) when memory is short.
// `sign`, when given, receives the colouring's sign against its canonical form (+1 or -1): two
// colourings with equal keys expand to records whose coefficients differ by the product of their
// signs (the parity of the slot orders of the alternating forms under the isomorphism).
bool canonicalform(std::span<const std::int32_t> j, std::span<const std::int32_t> colours,
                   const GenerationParameters& p, std::string& key, int* sign = nullptr);

// What the first expansion of a form gave: a zero, or the position in the run's InvariantList of
// the invariant it was written as or found identical to.
inline constexpr std::int32_t kCachedZero = -1;

// One record per canonical form. Lookups may run on several threads at once; an insert takes the
// lock alone.
class IsomorphismCache {
  public:
    // True with the stored value in `value` when the form is known.
    bool find(const std::string& key, std::int32_t& value) const {
        std::shared_lock lock(mutex_);
        const auto it = forms_.find(key);
        if (it == forms_.end() || !it->second.decided) return false;
        value = it->second.value;
        return true;
    }
    // Stores the first value of a form (a later insert of the same form is ignored). False when
    // memory is short (the form is then simply not cached).
    bool insert(const std::string& key, std::int32_t value);
    // Marks a form that is not cached yet as being expanded by the colouring numbered `order` in
    // the run's enumeration order: false when a colouring earlier in that order has marked it
    // already (this one then leaves the expansion: the earlier one is written first and fills the
    // cache, and the writer expands any first colouring of a form that no worker expanded). A later
    // mark is taken over, so that the first colouring of a form is expanded by a worker, not by the
    // writer. The mark goes with the insert; a form decided meanwhile is not marked (false: its
    // colourings are counted from the cache).
    // `lent` (optional) says, when the claim is refused, that the form was left because another
    // process has expanded it in a later chunk (the merge borrows that expansion).
    bool claim(const std::string& key, std::uint64_t order, bool* lent = nullptr);
    // Marks a form that another process has expanded, in the chunk whose first colouring is
    // numbered `order`: a colouring of an earlier chunk that meets the form then leaves it too,
    // rather than take the claim over and expand the form a second time; the run's merge takes
    // that expansion (times the product of the signs) from the pieces it holds.
    void claimExpandedElsewhere(const std::string& key, std::uint64_t order);
    // A colouring numbered `order` has expanded its form without a fault (`zero`: to zero).
    void expansionDone(const std::string& key, std::uint64_t order, bool zero);
    // True, with the expansion's zero-ness in `zero`, when a colouring earlier than `order` has
    // expanded the form without a fault (expansionDone). A colouring of the form numbered `order` is
    // then decided when it is merged (that expansion comes first and decides the form), so the walk
    // counts it rather than hand it on.
    bool expandedBefore(const std::string& key, std::uint64_t order, bool& zero) const {
        std::shared_lock lock(mutex_);
        const auto it = forms_.find(key);
        if (it == forms_.end() || it->second.decided || it->second.expandedAt >= order) return false;
        zero = it->second.zero;
        return true;
    }
    // True when a colouring earlier than `order` has marked the form: that one is tested first, so
    // the expansion of this one is not needed.
    bool claimedBefore(const std::string& key, std::uint64_t order) const {
        std::shared_lock lock(mutex_);
        const auto it = forms_.find(key);
        return it != forms_.end() && !it->second.decided && it->second.claimed && it->second.order < order;
    }
    // Invariants (by invariantHash) whose record a walker of this process has made, or that another
    // process made and sent, with the earliest chunk that made it: a later expansion with the same
    // hash in that chunk or after it is most likely a repeat (its record would be made and sent for
    // nothing), so it goes without one, and the run's merge makes the record in the rare case that
    // the invariant is new after all. True when the expansion in `chunk` should make its record (no
    // chunk up to it made one); the chunk is noted then.
    bool noteRecorded(std::uint64_t hash, std::uint64_t chunk) {
        std::lock_guard lock(recordedMutex_);
        try {
            const auto [it, added] = recorded_.try_emplace(hash, chunk);
            if (added) return true;
            if (it->second <= chunk) return false;
            it->second = chunk;
            return true;
        } catch (const std::bad_alloc&) {
            return true;  // not noted: the record is simply made
        }
    }
    std::size_t size() const {
        std::shared_lock lock(mutex_);
        return decided_;
    }
    // Bytes held by the keys of the decided forms (for the memory report of the benchmark).
    std::size_t keyBytes() const {
        std::shared_lock lock(mutex_);
        return keyBytes_;
    }

  private:
    mutable std::shared_mutex mutex_;
    // What is known of a form: its value once decided; before that its mark (the colouring that
    // expands it), and the earliest expansion of this process. One table, so that the lookups, marks
    // and the insert of a form each find it once.
    struct Form {
        std::int32_t value = 0;
        bool decided = false;
        bool claimed = false;  // `order` and `expanded` hold a mark
        // Expanded on another process, in a later chunk than the colourings that leave it.
        bool expanded = false;
        bool zero = false;
        std::uint64_t order = 0;
        // The earliest colouring of this process that expanded the form without a fault (none: the
        // largest number), and whether that expansion is zero.
        std::uint64_t expandedAt = ~std::uint64_t{0};
        void mark(std::uint64_t at, bool elsewhere) {
            claimed = true;
            order = at;
            expanded = elsewhere;
        }
    };
    std::unordered_map<std::string, Form> forms_;
    std::size_t decided_ = 0;
    std::size_t keyBytes_ = 0;
    std::mutex recordedMutex_;
    std::unordered_map<std::uint64_t, std::uint64_t> recorded_;
};

// Whether the generation uses the cache (on by default; off runs the plain path for comparison).
void setIsomorphismCache(bool on);
bool isomorphismCache();

}  // namespace kalvira
