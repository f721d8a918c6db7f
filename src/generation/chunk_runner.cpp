#include "generation/chunk_runner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "core/stop_poll.h"
#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/enumeration.h"
#include "generation/graph_enumeration.h"
#include "generation/invariant_list.h"
#include "generation/one_graph.h"

namespace kalvira::generation::detail {

namespace {

bool gapFree(const std::vector<std::int32_t>& j, std::size_t slots) {
    int largest = 0;
    thread_local std::vector<char> seen;
    seen.assign(slots + 2, 0);
    for (std::size_t i = 0; i < slots; ++i) {
        const int v = j[i];
        if (v <= 0) continue;
        largest = std::max(largest, v);
        if (static_cast<std::size_t>(v) < seen.size()) seen[v] = 1;
    }
    for (int v = 1; v <= largest; ++v)
        if (static_cast<std::size_t>(v) >= seen.size() || !seen[v]) return false;
    return true;
}

}  // namespace

void Entry::recycle() {
    progress.clear();
    at = 0;
    skippedAfter = 0;
    order = 0;
    admissible = keyed = known = interrupted = prepared = borrows = false;
    checked = ListedCheck();
    sign = 1;
    largestOrder = 0;
    edges.clear();
    colours.clear();
    key.clear();
    result.reset();
    fault = Fault();
    job.reset();
    hash = 0;
    record.clear();
}

Entry& Piece::addEntry() {
    if (spare.empty()) return admissible.emplace_back();
    admissible.push_back(std::move(spare.back()));
    spare.pop_back();
    return admissible.back();
}

void Piece::reset() {
    graphs = colourings = 0;
    lastNodes.clear();
    knownZeros = knownIdentical = 0;
    endState = 1;
    chunksEnded = 0;
    fault = Fault();
    for (Entry& entry : admissible) {
        entry.recycle();
        spare.push_back(std::move(entry));
    }
    admissible.clear();
}

bool needsExpansion(Entry& entry, const GenerationParameters& p, IsomorphismCache& cache, bool useCache) {
    if (!useCache) return true;
    entry.keyed = canonicalform(entry.edges, entry.colours, p, entry.key, &entry.sign);
    std::int32_t value = 0;
    entry.known = entry.keyed && cache.find(entry.key, value);
    return !entry.known && !(entry.keyed && !cache.claim(entry.key, entry.order, &entry.borrows));
}

// Expands a colouring on any thread. A stop may end the expansion early (`interrupted`): it is then
// redone on the writer's thread or the run ends.
void expandColouring(const std::vector<std::int32_t>& edges, const std::vector<std::int32_t>& colours,
                     const GenerationParameters& p, std::unique_ptr<Invariant>& result, Fault& fault,
                     bool& interrupted) {
    StopScope scope;
    try {
        // A stop that is already there is seen before the expansion's large tables are made.
        stoppointNow();
        result = onegraph(edges, colours, p, &fault);
    } catch (const RunStopped&) {
        result.reset();
        interrupted = true;
    } catch (const std::bad_alloc&) {
        result.reset();
        setFault(&fault, "Error in onegraph", "No memory for fp");
    }
}

void expandEntry(Entry& entry, const GenerationParameters& p, IsomorphismCache& cache, bool useCache) {
    if (needsExpansion(entry, p, cache, useCache))
        expandColouring(entry.edges, entry.colours, p, entry.result, entry.fault, entry.interrupted);
}

std::uint64_t countChunks(const std::vector<std::int32_t>& jm, int n, int w) {
    ChunkSkeleton skeleton(jm, n, w);
    std::uint64_t count = 0;
    int m = 0;
    std::vector<std::int32_t> a;
    while (count < (std::uint64_t{1} << 24) && skeleton.next(m, a)) ++count;
    return count;
}

int walkChunk(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int m,
              const std::vector<std::int32_t>& a, bool runStart, IsomorphismCache& cache, bool useCache,
              const WalkRules* rules, Piece& piece, std::uint64_t& claimOrder,
              const std::function<bool(Piece&&)>& emit, const std::function<void(Entry&)>& offer,
              const PieceLimits& limits) {
    const int w = edgeWidth(p), n = p.edgeCount;
    const std::size_t slots = static_cast<std::size_t>(n) * w;
    const int nodes = nodeBound(p);
    thread_local std::vector<std::int32_t> j, colours;
    j.assign(slots, 0);
    colours.assign(slots, 0);
    for (int e = 0; e < n; ++e)
        for (int t = 0; t < w; ++t) j[static_cast<std::size_t>(e) * w + t] = e < m ? a[e] : (t < 2 ? 1 : 0);
    auto inChunk = [&] {
        if (w == 3 && m > 0 && j[static_cast<std::size_t>(m - 1) * w + 2] == 0) return false;
        for (int e = 0; e < m; ++e)
            if (j[static_cast<std::size_t>(e) * w] != a[e]) return false;
        return true;
    };
    auto finish = [&](int endState, const Fault& fault) {
        if (endState < 0) {
            piece.endState = endState;
            piece.fault = fault;
        }
        return endState;
    };
    // The run's first graph is examined whatever its first colouring gives; a chunk's first state is
    // a graph of the run only when it is gap-free (nextgraph tests that after its step).
    bool advance = !runStart && !gapFree(j, slots);
    bool examineAnyway = runStart;
    Fault fault;
    std::optional<ChunkWalk> walk;
    if (rules) walk.emplace(*rules, jm, m, a, runStart, true);
    const bool skipColourings = rules && rules->endByEnd && !rules->scalar;
    // When the piece began, and how many admissible colourings it held when the time was last read.
    auto pieceBegan = std::chrono::steady_clock::now();
    std::size_t timedAt = 0;
    auto pieceDue = [&] {
        if (piece.graphs >= limits.graphs || piece.admissible.size() >= limits.admissible) return true;
        if (piece.admissible.size() == timedAt) return false;
        timedAt = piece.admissible.size();
        return limits.overdue(pieceBegan);
    };
    for (;;) {
        stoppoint();
        if (walk) {
            std::uint64_t skipped = 0;
            const int g = walk->next(j, skipped, &fault);
            piece.colourings += static_cast<std::size_t>(skipped);
            if (g < 0) return finish(-1, fault);
            if (g == 0) return finish(0, fault);
        } else if (advance) {
            const int g = nextgraph(j, jm, n, w, nodes, p.transformation, p.dimensionality, &fault, true);
            if (g < 0) return finish(-1, fault);
            if (g != 1 || !inChunk()) return finish(0, fault);
        }
        advance = true;
        const int first = firstcoloredge(j, colours, p, &fault);
        if (first < 0) return finish(-1, fault);
        if (first == 0 && !examineAnyway) continue;
        examineAnyway = false;
        ++piece.graphs;
        slotZeroNodes(j, n, w, piece.lastNodes);  // the graph the progress line shows at the piece's end
        for (;;) {
            stoppoint();
            int order = 0;
            const int admissible = admissiblecolouring(j, colours, p, order, &fault);
            if (admissible < 0) return finish(-1, fault);
            if (admissible == 1) {
                Entry& entry = piece.addEntry();
                entry.admissible = true;
                entry.at = piece.colourings;
                entry.order = claimOrder + piece.colourings;
                entry.largestOrder = order;
                entry.edges = j;
                entry.colours = colours;
                if (needsExpansion(entry, p, cache, useCache)) offer(entry);
            }
            ++piece.colourings;
            // The colourings after it that fail alike are counted, not walked.
            if (admissible == 0 && skipColourings) piece.colourings += skipcolourings(j, colours, p);
            const int next = nextcoloredge(j, colours, p, &fault);
            if (next < 0) return finish(-1, fault);
            if (next == 0) break;
        }
        if (pieceDue()) {
            claimOrder += piece.colourings;
            if (!emit(std::move(piece))) return -2;
            piece.reset();
            pieceBegan = std::chrono::steady_clock::now();
            timedAt = 0;
        }
    }
}

ChunkRunner::ChunkRunner(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int threads,
                         IsomorphismCache& cache, bool useCache, const WalkRules* rules,
                         std::size_t firstChunk)
    : p_(p),
      jm_(jm),
      cache_(cache),
      useCache_(useCache),
      rules_(rules),
      window_(static_cast<std::size_t>(threads) * 32),
      queueLimit_(static_cast<std::size_t>(threads)),
      spareLimit_(static_cast<std::size_t>(threads) * kSparePiecesPerThread),
      skeleton_(jm, p.edgeCount, edgeWidth(p)),
      ring_(window_) {
    // A resumed run starts after the chunks it merged before.
    int m = 0;
    std::vector<std::int32_t> a;
    for (std::size_t k = 0; k < firstChunk && skeleton_.next(m, a); ++k) ++nextChunk_;
    merging_ = nextChunk_;
    for (int i = 0; i < threads; ++i) {
        try {
            pool_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

ChunkRunner::~ChunkRunner() {
    stop();
    for (std::thread& t : pool_) t.join();
}

bool ChunkRunner::nextPiece(Piece& out, const std::function<bool()>& stopNow) {
    // The piece merged before goes back to the walkers with its memory.
    out.reset();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stop_ || (skeletonDone_ && merging_ >= chunkCount_)) return false;
        Slot& slot = ring_[merging_ % window_];
        if (slot.chunk == merging_ && !slot.pieces.empty()) {
            if (sparePieces_.size() < spareLimit_) sparePieces_.push_back(std::move(out));
            out = std::move(slot.pieces.front());
            slot.pieces.pop_front();
            if (out.endState != 1) ++merging_;
            changed_.notify_all();
            return true;
        }
        if (!waitOrStop(lock, stopNow)) return false;
    }
}

bool ChunkRunner::collect(Entry& entry, const std::function<bool()>& stopNow) {
    if (!entry.job) return true;
    const std::shared_ptr<ExpansionJob> job = std::move(entry.job);
    std::unique_lock lock(mutex_);
    if (job->state == ExpansionJob::Queued) {
        queue_.erase(job->order);
        job->state = ExpansionJob::Done;
    }
    while (job->state != ExpansionJob::Done)
        if (!waitOrStop(lock, stopNow)) return false;
    forget(*job);
    if (job->taken) return true;
    job->taken = true;
    if (job->bytes > 0) {
        heldBytes_ -= job->bytes;
        changed_.notify_all();  // threads held back by the bytes of finished jobs may go on
    }
    lock.unlock();
    entry.result = std::move(job->result);
    entry.fault = std::move(job->fault);
    entry.interrupted = job->interrupted;
    // The expansion of an isomorphic colouring: its record times the product of the signs.
    if (entry.result) takeSign(*entry.result, job->sign, entry.sign);
    // Shown while the stop is asked for, before the expansion is redone.
    if (entry.interrupted) slotZeroNodes(entry.edges, p_.edgeCount, edgeWidth(p_), entry.progress);
    return true;
}

void ChunkRunner::stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

bool ChunkRunner::waitOrStop(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopNow) {
    writerNaps_ = true;
    changed_.wait_for(lock, kMergeNap);
    writerNaps_ = false;
    // The stop question may wait for an answer: the workers go on meanwhile.
    lock.unlock();
    const bool stopping = stopNow();
    lock.lock();
    if (!stopping) return true;
    stop_ = true;
    changed_.notify_all();
    return false;
}

// A worker's wait: runs the earliest queued job if there is one, else sleeps until a change.
void ChunkRunner::helpOrWait(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty() || heldBytes_ > kHeldResultBytes)
        changed_.wait(lock);
    else
        runQueued(lock);
}

// Runs the earliest queued job (the lock is held before and after). A job whose form has become
// known, or has been claimed by a colouring earlier than all that share the job, needs no
// expansion: the writer finds the form in the cache or expands the first colouring itself.
void ChunkRunner::runQueued(std::unique_lock<std::mutex>& lock) {
    const std::shared_ptr<ExpansionJob> job = queue_.begin()->second;
    queue_.erase(queue_.begin());
    std::int32_t value = 0;
    if (job->keyed && (cache_.find(job->key, value) || cache_.claimedBefore(job->key, job->order))) {
        forget(*job);
        job->state = ExpansionJob::Done;
        changed_.notify_all();
        return;
    }
    job->state = ExpansionJob::Running;
    lock.unlock();
    expandColouring(job->edges, job->colours, p_, job->result, job->fault, job->interrupted);
    if (job->result)
        job->bytes =
            job->result->invar.size() * sizeof(std::int16_t) + job->result->coef.size() * sizeof(double);
    lock.lock();
    heldBytes_ += job->bytes;
    job->state = ExpansionJob::Done;
    changed_.notify_all();
}

// A job that no colouring can join any more (the lock is held).
void ChunkRunner::forget(const ExpansionJob& job) {
    if (!job.keyed) return;
    const auto it = jobsByKey_.find(job.key);
    if (it != jobsByKey_.end() && it->second.get() == &job) jobsByKey_.erase(it);
}

// Queues the expansion of an entry of a chunk being walked, or lets the entry share the job of a
// later colouring of the same form (this one has taken the form's claim over): the job then
// counts as this entry's, so that its result is used and the form not expanded twice.
void ChunkRunner::offer(Entry& entry) {
    std::unique_lock lock(mutex_);
    if (entry.keyed) {
        const auto it = jobsByKey_.find(entry.key);
        if (it != jobsByKey_.end()) {
            ExpansionJob& job = *it->second;
            if (entry.order < job.order) {
                if (job.state == ExpansionJob::Queued) {
                    auto node = queue_.extract(job.order);
                    node.key() = entry.order;
                    queue_.insert(std::move(node));
                }
                job.order = entry.order;
            }
            entry.job = it->second;
            return;
        }
    }
    auto job = std::make_shared<ExpansionJob>();
    job->order = entry.order;
    job->keyed = entry.keyed;
    job->sign = entry.sign;
    job->key = entry.key;
    job->edges = entry.edges;
    job->colours = entry.colours;
    entry.job = job;
    if (job->keyed) jobsByKey_.emplace(job->key, job);
    queue_.emplace(job->order, std::move(job));
    changed_.notify_all();
    if (queue_.size() > queueLimit_ && heldBytes_ <= kHeldResultBytes) runQueued(lock);
}

void ChunkRunner::work() {
    int m = 0;
    std::vector<std::int32_t> a;
    Piece piece;
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stop_) return;
                if (!skeletonDone_ && nextChunk_ < merging_ + window_) break;
                // Every chunk handed out and every job of their pieces taken: nothing is left.
                if (skeletonDone_ && merging_ >= chunkCount_ && queue_.empty()) return;
                helpOrWait(lock);
            }
            if (!skeleton_.next(m, a)) {
                skeletonDone_ = true;
                chunkCount_ = nextChunk_;
                changed_.notify_all();
                continue;
            }
            index = nextChunk_++;
            ring_[index % window_].chunk = index;
            ring_[index % window_].pieces.clear();
        }
        auto emit = [&](Piece&& walked) {
            std::unique_lock lock(mutex_);
            Slot& slot = ring_[index % window_];
            while (!stop_ && slot.pieces.size() >= kQueuedPieces) helpOrWait(lock);
            if (stop_) return false;
            slot.pieces.push_back(std::move(walked));
            // The walk goes on in a merged piece's memory (walkChunk resets it).
            if (!sparePieces_.empty()) {
                walked = std::move(sparePieces_.back());
                sparePieces_.pop_back();
            }
            if (writerNaps_ && (index >= merging_ + window_ / 2 || slot.pieces.size() >= kQueuedPieces / 2))
                changed_.notify_all();
            return true;
        };
        piece.reset();
        std::uint64_t order = static_cast<std::uint64_t>(index) << kChunkOrderShift;
        int result = 0;
        // A confirmed stop ends the walk wherever it is; the writer no longer waits for it.
        StopScope scope(StopScope::Walk);
        try {
            result = walkChunk(p_, jm_, m, a, index == 0, cache_, useCache_, rules_, piece, order, emit,
                               [this](Entry& entry) { offer(entry); });
        } catch (const RunStopped&) {
            return;
        }
        if (result == -2) return;
        piece.endState = result < 0 ? -1 : 0;
        if (!emit(std::move(piece))) return;
    }
}

}  // namespace kalvira::generation::detail
