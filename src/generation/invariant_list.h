#pragma once
// The distinct invariants of one generation run and the identity test.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "generation/generation_driver.h"
#include "generation/invariant.h"
#include "generation/scratch.h"

namespace kalvira {

// What a look at the list from another thread found: whether an invariant equals one of the
// first `listed` invariants of the list, and which. The identity test then compares it only with
// the invariants listed after them.
struct ListedCheck {
    std::size_t listed = 0;  // invariants the look covered (0: none)
    std::int64_t same = -1;  // the position of the one it equals among them, or -1
};

// The invariants found so far in one run, in the order found (running number = position + 1),
// with an index by a hash of the header numbers and the factor entries so that the identity test
// looks only at candidates that can be equal. The bodies (factor entries and coefficients) stay in
// memory up to a budget; beyond it, once an invariant is no longer the last one, its body moves to
// an unnamed spill file and only its header stays in memory: a run of many large invariants keeps
// its memory bounded, and a hash match reads the body back for the exact comparison. Without a
// spill file (it cannot be made or written) the bodies stay in memory.
//
// One thread (the run's merge) owns the list: it appends and runs the identity test. Other
// threads may look at the invariants listed so far meanwhile (findListed), so that most of the
// identity test's comparisons happen off the run's ordered path.
class InvariantList {
  public:
    // Bodies kept in memory before the list spills (defaultBudget): an eighth of the program's
    // memory budget, so a sixteenth of the machine's memory, and at least kLeastBudget. A spilled
    // body costs a write, and a read back at each hash match; most runs' bodies fit in far less.
    static constexpr std::size_t kLeastBudget = std::size_t{64} << 20;
    static std::size_t defaultBudget();
    explicit InvariantList(std::size_t memoryBudget = defaultBudget());
    ~InvariantList();
    InvariantList(const InvariantList&) = delete;
    InvariantList& operator=(const InvariantList&) = delete;

    std::size_t size() const { return items_.size(); }
    // The invariant at `position`, whole (read back from the spill file when it was moved there);
    // null when that read fails.
    std::unique_ptr<Invariant> at(std::size_t position) const;
    // The invariant appended last, whole.
    const Invariant& last() const { return *items_.back().whole; }
    // Bytes of the bodies held in memory, once the bodies on their way to the spill file are there
    // (for the memory report of the benchmark).
    std::size_t bodyBytesInMemory() {
        settle(true);
        return bodyBytes_;
    }

    // The position of a listed invariant at `from` or later that `n` (whose invariantHash is
    // `hash`) equals for the identity test, or -1. On the owner's thread.
    std::int64_t findSame(const Invariant& n, std::uint64_t hash, std::size_t from = 0) const;
    // The same test against the invariants listed now, on any thread while the owner appends.
    ListedCheck findListed(const Invariant& n, std::uint64_t hash) const;
    // Appends n (whose invariantHash is `hash`); false when memory is short (the list is then
    // unchanged and n is dropped).
    bool append(std::unique_ptr<Invariant> n, std::uint64_t hash);

    class SpillWriter;

  private:
    struct Item {
        Invariant header;  // the header numbers (coef and invar empty)
        // The body in memory, or null once spilled; shared with a look of another thread that
        // compares it while the owner spills it.
        std::shared_ptr<const Invariant> whole;
        std::int64_t offset = -1;  // of the body in the spill file
    };
    // Whether `n` equals the item (read back from the spill file when `whole` is null).
    bool sameAsItem(const Invariant& n, const Invariant& header, const Invariant* whole,
                    std::int64_t offset) const;
    // Moves the body of the last item to the spill file (kept in memory when that fails). The body
    // is written on a thread of its own and stays in memory until it is written.
    void spillLast();
    // Frees the bodies written to the spill file (with `wait`, after every write in flight); a body
    // that could not be written stays in memory.
    void settle(bool wait);

    // A deque: an item stays where it is when more are appended (a look of another thread holds it).
    std::deque<Item> items_;
    std::unordered_multimap<std::uint64_t, std::size_t> index_;
    // Held by the owner while it changes the items, the index or the spill file; shared by the looks
    // of other threads while they take what they compare.
    mutable std::shared_mutex changing_;
    std::FILE* spill_ = nullptr;
    std::unique_ptr<SpillWriter> writer_;  // null: the bodies are written on the caller's thread
    std::int64_t spillEnd_ = 0;
    std::size_t bodyBytes_ = 0;
    const std::size_t budget_;
};

// Bytes of an invariant's body (factor entries and coefficients) in memory.
inline std::size_t invariantBodyBytes(const Invariant& inv) {
    return inv.invar.size() * sizeof(std::int16_t) + inv.coef.size() * sizeof(double);
}

// Turns the expansion of a colouring with sign `from` into that of an isomorphic colouring with
// sign `to` (signs against their canonical form): when they differ every coefficient but the
// zeros (fillers, left bit for bit) is negated, which is exact.
inline void takeSign(Invariant& expansion, int from, int to) {
    if (from == to) return;
    for (double& c : expansion.coef)
        if (c != 0.0) c = -c;
}

// Hash of what two equal invariants share exactly: edges, terms, factors, outerDim, factor entries.
std::uint64_t invariantHash(const Invariant& inv);

// Whether `n` equals `o` for the identity test: the same edges, terms, factors and outerDim, the
// same factor entries, and coefficients proportional without a tolerance (q from the first term
// with a non-zero coefficient; every coefficient of n equals q times that of o). Whole-number
// coefficients are compared exactly by cross products; others by the quotient in doubles.
bool sameInvariant(const Invariant& n, const Invariant& o);

// An invariant is zero when it has no term with a non-zero coefficient.
bool isZeroInvariant(const Invariant& inv);

// Counts a missing or zero invariant as a zero and a repeat of a listed one as identical
// (returns 0; the invariant is dropped); otherwise counts it as written, appends it to the list
// (which owns it) and returns 1. A failure to grow the list gives "No memory for fc" (caption
// "Error testinvequality") in `fault` and returns 0. `position` (optional) receives -1 for a zero,
// the list position of the listed invariant that n repeats or was appended as, or -2 after a failure.
// `hash` (optional) is n's invariantHash when it was computed before (by the walker that expanded n).
// `checked` (optional) is what a look at the list found for n before (with that hash).
int testinvequality(InvariantList& list, std::unique_ptr<Invariant> n, GenerationCounters& counters,
                    Fault* fault = nullptr, std::int32_t* position = nullptr,
                    const std::uint64_t* hash = nullptr, const ListedCheck* checked = nullptr);

}  // namespace kalvira
