#include "generation/invariant_list.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/memory_budget.h"
#include "core/thread_cpu.h"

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

// The header numbers and the mark of `from` (not its body or its graph) into `to`: what the list
// keeps of a spilled invariant, and what a body read back from the spill file gets again.
void copyHeaderNumbers(const Invariant& from, Invariant& to) {
    to.edges = from.edges;
    to.terms = from.terms;
    to.factors = from.factors;
    to.innerDim = from.innerDim;
    to.contraRank = from.contraRank;
    to.coRank = from.coRank;
    to.resultContraRank = from.resultContraRank;
    to.resultCoRank = from.resultCoRank;
    to.outerDim = from.outerDim;
    to.mark = from.mark;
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

namespace {

// Writes a body at `offset` of the file in one system call (a call per part or per seek costs
// more than the copy).
bool writeBody(int fd, const Invariant& inv, std::int64_t offset) {
    iovec parts[2] = {{const_cast<std::int16_t*>(inv.invar.data()), inv.invar.size() * sizeof(std::int16_t)},
                      {const_cast<double*>(inv.coef.data()), inv.coef.size() * sizeof(double)}};
    const std::size_t bytes = parts[0].iov_len + parts[1].iov_len;
    return ::pwritev(fd, parts, 2, offset) == static_cast<ssize_t>(bytes);
}

}  // namespace

// The thread that writes bodies to the spill file, so that the identity test (on the run's ordered
// path) does not wait for the disk. The bodies it writes stay owned by the list, which reads them
// meanwhile but neither changes nor frees them until their write is reported done.
class InvariantList::SpillWriter {
  public:
    // Bodies in flight before `write` waits: the list's memory stays bounded.
    static constexpr std::size_t kInFlightBytes = std::size_t{16} << 20;

    explicit SpillWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~SpillWriter() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    SpillWriter(const SpillWriter&) = delete;
    SpillWriter& operator=(const SpillWriter&) = delete;

    void write(std::size_t position, const Invariant& body, std::int64_t offset) {
        const std::size_t bytes = invariantBodyBytes(body);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + bytes <= kInFlightBytes; });
        queue_.push_back({position, &body, offset});
        inFlight_ += bytes;
        changed_.notify_all();
    }
    // The writes done since the last call (position, written); with `wait`, every write queued.
    void finished(std::vector<std::pair<std::size_t, bool>>& out, bool wait) {
        std::unique_lock lock(mutex_);
        if (wait) changed_.wait(lock, [&] { return inFlight_ == 0; });
        out.swap(done_);
        done_.clear();
    }

  private:
    struct Job {
        std::size_t position;
        const Invariant* body;
        std::int64_t offset;
    };
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) {
                addHelperCpu(HelperThread::Spill, threadCpuSeconds());
                return;
            }
            const Job job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            const bool ok = writeBody(fd_, *job.body, job.offset);
            lock.lock();
            done_.emplace_back(job.position, ok);
            inFlight_ -= invariantBodyBytes(*job.body);
            changed_.notify_all();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::pair<std::size_t, bool>> done_;
    std::size_t inFlight_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

std::size_t InvariantList::defaultBudget() { return std::max(kLeastBudget, memoryBudget() / 8); }

InvariantList::InvariantList(std::size_t memoryBudget) : budget_(memoryBudget) {}

InvariantList::~InvariantList() {
    writer_.reset();  // before the bodies it may still be writing go
    if (spill_) std::fclose(spill_);
}

void InvariantList::spillLast() {
    Item& item = items_.back();
    if (!item.whole || item.offset >= 0) return;
    if (!spill_) {
        spill_ = std::tmpfile();
        if (!spill_) return;
        try {
            writer_ = std::make_unique<SpillWriter>(fileno(spill_));
        } catch (const std::exception&) {
            writer_.reset();  // no thread: the bodies are written here
        }
    }
    const Invariant& inv = *item.whole;
    const std::size_t bytes = invariantBodyBytes(inv);
    if (writer_) {
        item.offset = spillEnd_;
        spillEnd_ += static_cast<std::int64_t>(bytes);
        writer_->write(items_.size() - 1, inv, item.offset);
        return;
    }
    if (!writeBody(fileno(spill_), inv, spillEnd_)) return;  // kept in memory
    bodyBytes_ -= bytes;
    item.offset = spillEnd_;
    spillEnd_ += static_cast<std::int64_t>(bytes);
    item.whole.reset();
}

void InvariantList::settle(bool wait) {
    if (!writer_) return;
    std::vector<std::pair<std::size_t, bool>> done;
    writer_->finished(done, wait);
    if (done.empty()) return;
    std::unique_lock lock(changing_);
    for (const auto& [position, written] : done) {
        Item& item = items_[position];
        if (!written) {
            item.offset = -1;  // kept in memory
            continue;
        }
        bodyBytes_ -= invariantBodyBytes(*item.whole);
        item.whole.reset();
    }
}

namespace {

// Reads the body of an invariant with the header numbers of `header` from `offset` of the spill
// file into `into`: false when the read fails.
bool readBody(int fd, const Invariant& header, std::int64_t offset, Invariant& into) {
    copyHeaderNumbers(header, into);
    const std::size_t entries =
        static_cast<std::size_t>(into.terms) * static_cast<std::size_t>(into.termWidth());
    const std::size_t terms = static_cast<std::size_t>(into.terms);
    into.invar.resize(entries);
    into.coef.resize(terms);
    iovec parts[2] = {{into.invar.data(), entries * sizeof(std::int16_t)},
                      {into.coef.data(), terms * sizeof(double)}};
    const std::size_t bytes = parts[0].iov_len + parts[1].iov_len;
    return ::preadv(fd, parts, 2, offset) == static_cast<ssize_t>(bytes);
}

}  // namespace

std::unique_ptr<Invariant> InvariantList::at(std::size_t position) const {
    const Item& item = items_[position];
    if (item.whole) return std::make_unique<Invariant>(*item.whole);
    auto inv = std::make_unique<Invariant>();
    if (!readBody(fileno(spill_), item.header, item.offset, *inv)) return nullptr;
    return inv;
}

bool InvariantList::sameAsItem(const Invariant& n, const Invariant& header, const Invariant* whole,
                               std::int64_t offset) const {
    if (whole) return sameInvariant(n, *whole);
    // The header numbers first, the body only when they agree.
    if (n.edges != header.edges || n.terms != header.terms || n.factors != header.factors ||
        n.outerDim != header.outerDim)
        return false;
    // Each thread reads bodies back into memory of its own, kept for its next read.
    thread_local Invariant body;
    // A body that cannot be read back is taken as different: at worst a repeat is written twice.
    return readBody(fileno(spill_), header, offset, body) && sameInvariant(n, body);
}

std::int64_t InvariantList::findSame(const Invariant& n, std::uint64_t hash, std::size_t from) const {
    auto [first, last] = index_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (it->second < from) continue;
        const Item& item = items_[it->second];
        if (sameAsItem(n, item.header, item.whole.get(), item.offset))
            return static_cast<std::int64_t>(it->second);
    }
    return -1;
}

ListedCheck InvariantList::findListed(const Invariant& n, std::uint64_t hash) const {
    struct Candidate {
        std::size_t position;
        const Item* item;  // its header does not change once listed
        std::shared_ptr<const Invariant> whole;
        std::int64_t offset;
    };
    // Most hashes have no candidate or one.
    std::vector<Candidate> candidates;
    ListedCheck check;
    {
        std::shared_lock lock(changing_);
        check.listed = items_.size();
        auto [first, last] = index_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const Item& item = items_[it->second];
            candidates.push_back({it->second, &item, item.whole, item.offset});
        }
    }
    // The comparisons (and the reads of spilled bodies) go without the lock: a body that the owner
    // spills meanwhile stays alive here, and a spilled one is whole in the file.
    for (const Candidate& c : candidates)
        if (sameAsItem(n, c.item->header, c.whole.get(), c.offset)) {
            check.same = static_cast<std::int64_t>(c.position);
            break;
        }
    return check;
}

bool InvariantList::append(std::unique_ptr<Invariant> n, std::uint64_t hash) {
    try {
        Item item;
        copyHeaderNumbers(*n, item.header);
        const std::size_t body = invariantBodyBytes(*n);
        item.whole = std::move(n);
        settle(false);
        std::unique_lock lock(changing_);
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
                    Fault* fault, std::int32_t* position, const std::uint64_t* hash,
                    const ListedCheck* checked) {
    std::int32_t ignored = 0;
    std::int32_t& at = position ? *position : ignored;
    at = -2;
    if (!n || isZeroInvariant(*n)) {
        ++counters.zeros;
        if (n) at = -1;
        return 0;
    }
    const std::uint64_t h = hash ? *hash : invariantHash(*n);
    // An earlier look covered the first invariants of the list: only those after them are left.
    const std::int64_t same =
        checked && checked->same >= 0 ? checked->same : list.findSame(*n, h, checked ? checked->listed : 0);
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
