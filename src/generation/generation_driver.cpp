#include "generation/generation_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/output_file.h"
#include "core/parallel.h"
#include "core/stop_poll.h"
#include "formats/invariant_files.h"
#include "formats/moment_values.h"
#include "formats/statistics.h"
#include "generation/admissibility.h"
#include "generation/canonical_form.h"
#include "generation/checkpoint.h"
#include "generation/chunk_work.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"
#include "generation/graph_walk.h"
#include "generation/invariant_list.h"
#include "generation/one_graph.h"

namespace kalvira {

namespace {

constexpr const char* kRunCaption = "Error in generation of invariants";
constexpr const char* kStopQuestion = "Stop operation ?";
constexpr std::size_t kMaxLineText = 255;
// Runs with fewer edges enumerate on one thread.
constexpr int kChunkedMinimumEdges = 4;

std::string cutText(std::string text) {
    if (text.size() > kMaxLineText) text.resize(kMaxLineText);
    return text;
}

// The progress text of one colouring: one "%hd " per edge with the node of its slot 0.
void formatProgress(std::string& text, const std::int16_t* nodes, int edges) {
    text.clear();
    char buffer[16];
    for (int e = 0; e < edges && text.size() < kMaxLineText; ++e) {
        text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(nodes[e])).ptr);
        text += ' ';
    }
    if (text.size() > kMaxLineText) text.resize(kMaxLineText);
}

// The node of slot 0 of each of the n edges of j (w slots each): what the progress line shows of a
// graph. Called for every graph of a walk, so it allocates only when the size changes.
void slotZeroNodes(const std::vector<std::int32_t>& j, int n, int w, std::vector<std::int16_t>& nodes) {
    const std::size_t edges = static_cast<std::size_t>(std::max(0, n));
    if (nodes.size() != edges) nodes.resize(edges);
    for (std::size_t e = 0; e < edges; ++e)
        nodes[e] = static_cast<std::int16_t>(j[e * static_cast<std::size_t>(w)]);
}

// The walk through every graph and every colouring, in the program's order.
class Enumeration {
  public:
    // With `rules` the graphs without free edges are walked chunk by chunk, passing over the
    // subtrees that can give no admissible colouring (their colourings are counted in skipped()).
    Enumeration(const GenerationParameters& p, const WalkRules* rules) : p_(p), rules_(rules) {}

    // Sets up the arrays and the first graph with its first colouring. Returns 0, or -1 with the
    // message in `fault`.
    int start(Fault& fault) {
        w_ = edgeWidth(p_);
        const std::size_t slots = static_cast<std::size_t>(std::max(0, p_.edgeCount)) * w_;
        if (!scratch::take(j_, slots, "j")) {
            setFault(&fault, "Error in allgraphs", "No memory for j");
            return -1;
        }
        if (!scratch::take(jm_, slots, "jm")) {
            setFault(&fault, "Error in allgraphs", "No memory for jm");
            return -1;
        }
        if (!scratch::take(colours_, slots, "jc")) {
            setFault(&fault, "Error in allgraphs", "No memory for jc");
            return -1;
        }
        r_ = resultRank(p_);
        nodeBound_ = nodeBound(p_);
        R_ = lowerRanksInEffect(p_) ? 0 : std::min(r_, std::max(0, p_.edgeCount));
        initialgraph(j_, jm_, colours_, p_.edgeCount, w_, R_, p_.transformation);
        if (rules_ && R_ == 0 && p_.edgeCount > 0) {
            // The first chunk's walk starts at the initial graph.
            skeleton_.emplace(jm_, p_.edgeCount, w_);
            int m = 0;
            std::vector<std::int32_t> a;
            skeleton_->next(m, a);
            walk_.emplace(*rules_, jm_, m, a, true, true);
            walk_->next(j_, skipped_, &fault);
        }
        // The first graph is examined whatever its first colouring gives.
        return firstcoloredge(j_, colours_, p_, &fault) < 0 ? -1 : 0;
    }

    // Steps to the next colouring: 1 when there is one, 0 when all are done, -1 after a failed
    // allocation (message in `fault`).
    int advance(Fault& fault) {
        int r = nextcoloredge(j_, colours_, p_, &fault);
        if (r != 0) return r;
        if (walk_) return advanceWalk(fault);
        if (nextfreeedges(j_, p_.edgeCount, w_, R_) == 1) {
            r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
        }
        for (;;) {
            stoppoint();
            int g = nextgraph(j_, jm_, p_.edgeCount - R_, w_, nodeBound_, p_.transformation,
                              p_.dimensionality, &fault);
            if (g < 0) return -1;
            if (g == 0 && nextresultrank(j_, p_.edgeCount, w_, r_, R_) == 0) return 0;
            r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
        }
    }

    // Goes on after the graphs with the current number of free edges were walked elsewhere (as
    // advance does when nextgraph is exhausted): 1 with the first colouring of the next graph with
    // one free edge more, 0 when there is none, -1 after a failed allocation.
    int resumeAfterLayer(Fault& fault) {
        walk_.reset();
        skeleton_.reset();
        int g = 0;
        for (;;) {
            if (g == 0 && nextresultrank(j_, p_.edgeCount, w_, r_, R_) == 0) return 0;
            const int r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
            g = nextgraph(j_, jm_, p_.edgeCount - R_, w_, nodeBound_, p_.transformation, p_.dimensionality,
                          &fault);
            if (g < 0) return -1;
        }
    }

    // The colourings passed over since the last call (modulo 2^64).
    std::uint64_t takeSkipped() { return std::exchange(skipped_, 0); }

    const std::vector<std::int32_t>& edges() const { return j_; }
    const std::vector<std::int32_t>& colours() const { return colours_; }
    const std::vector<std::int32_t>& bounds() const { return jm_; }
    int freeEdges() const { return R_; }

    // The node of slot 0 of every edge, the content of the progress line.
    void progressNodes(std::vector<std::int16_t>& nodes) const { slotZeroNodes(j_, p_.edgeCount, w_, nodes); }

  private:
    // The next graph of the chunks (then of the layers with free edges) with a first colouring.
    int advanceWalk(Fault& fault) {
        int m = 0;
        std::vector<std::int32_t> a;
        for (;;) {
            stoppoint();
            const int g = walk_->next(j_, skipped_, &fault);
            if (g < 0) return -1;
            if (g == 0) {
                if (skeleton_->next(m, a)) {
                    walk_.emplace(*rules_, jm_, m, a, false, true);
                    continue;
                }
                walk_.reset();
                return resumeAfterLayer(fault);
            }
            const int r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
        }
    }

    const GenerationParameters& p_;
    const WalkRules* rules_;
    int w_ = 2, r_ = 0, R_ = 0, nodeBound_ = 1;
    std::vector<std::int32_t> j_, jm_, colours_;
    std::optional<ChunkSkeleton> skeleton_;
    std::optional<ChunkWalk> walk_;
    std::uint64_t skipped_ = 0;
};

// An expansion that a walker hands on, so that whichever thread is free does it while the walk
// goes on. Several colourings of one form may share it (their records differ by the product of
// their signs); the earliest in enumeration order takes the result. `state`, `order` and `taken`
// are guarded by the chunk runner's lock; the rest belongs to the thread that runs the job, and to
// the writer once the job is done.
struct ExpansionJob {
    enum State { Queued, Running, Done };
    State state = Queued;
    bool taken = false;
    std::uint64_t order = 0;  // of the earliest colouring that shares it
    bool keyed = false;
    int sign = 1;  // of the colouring that is expanded, against the canonical form
    std::string key;
    std::vector<std::int32_t> edges, colours;
    std::unique_ptr<Invariant> result;
    Fault fault;
    bool interrupted = false;
    std::size_t bytes = 0;  // of the record, while it waits for the writer
};

// One examined colouring waiting to be tested and written in order. With the isomorphism cache an
// admissible one carries its canonical form; `known` says the form was in the cache when the
// colouring was looked at, so that it was not expanded.
struct Entry {
    // The slot-0 nodes that the progress line shows: on the plain path always, on the chunked path
    // when its expansion was left for a stop request.
    std::vector<std::int16_t> progress;
    std::size_t at = 0;              // in a piece of a chunk: the colouring's number in the piece
    std::uint64_t skippedAfter = 0;  // on the plain path: the colourings passed over after this one
    std::uint64_t order = 0;         // increases along the enumeration (orders the cache's claims)
    bool admissible = false;
    bool keyed = false, known = false;
    int sign = 1;  // against the canonical form
    int largestOrder = 0;
    std::vector<std::int32_t> edges, colours;
    std::string key;
    std::unique_ptr<Invariant> result;
    Fault fault;
    bool interrupted = false;           // its expansion was left for a stop request (redone if not confirmed)
    std::shared_ptr<ExpansionJob> job;  // its expansion, handed on by a walker (chunked path)
};

// Colourings enumerated ahead of the writer, and how the enumeration stood after the last one
// (1: more follow, 0: all done, -1: failed with `fault`). The first `count` entries are in use; the
// others keep their memory for the next batch.
struct Batch {
    std::size_t count = 0;
    std::vector<Entry> entries;
    std::vector<std::size_t> toExpand;
    int endState = 1;
    Fault fault;
};

// The records of one output of the run, appended to its temporary file (which may start with the
// records of the previous sequence); every record is flushed whole before the next one starts.
class RecordFile {
  public:
    explicit RecordFile(ReplacingFile& out) : out_(out) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The records go after what the temporary file holds already.
    void start() {
        std::FILE* f = out_.get();
        whole_ = f && std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    }

    bool append(const std::string& record, ProgressReporter& reporter) {
        std::FILE* f = out_.get();
        errno = 0;
        if (!f || std::fwrite(record.data(), 1, record.size(), f) != record.size() || std::fflush(f) != 0) {
            const int error = errno != 0 ? errno : EIO;
            // A record that is not whole on disk is cut off, so the file ends with the last whole one.
            if (f && whole_ >= 0 && ::ftruncate(fileno(f), whole_) != 0) whole_ = -1;
            failed_ = true;
            showError(reporter, kRunCaption, writeFailureText(out_.name(), error));
            return false;
        }
        if (whole_ >= 0) whole_ += static_cast<long>(record.size());
        return true;
    }
    // A record could not be written: what the file holds is not kept.
    bool failed() const { return failed_; }

  private:
    ReplacingFile& out_;
    long whole_ = -1;  // length of the file up to its last whole record (-1: unknown)
    bool failed_ = false;
};

void showFault(ProgressReporter& reporter, const Fault& fault) {
    if (!fault.empty()) showError(reporter, fault.caption, fault.text);
}

// Looks the canonical form of an admissible colouring up: true when the colouring is to be
// expanded (always without the cache). Known, or claimed by an earlier colouring: the writer needs
// no expansion of this one unless it turns out to be the first of its form, and then expands it
// itself. Runs on any thread.
bool needsExpansion(Entry& entry, const GenerationParameters& p, IsomorphismCache& cache, bool useCache) {
    if (!useCache) return true;
    entry.keyed = canonicalform(entry.edges, entry.colours, p, entry.key, &entry.sign);
    std::int32_t value = 0;
    entry.known = entry.keyed && cache.find(entry.key, value);
    return !entry.known && !(entry.keyed && !cache.claim(entry.key, entry.order));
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

// ---- The graphs without free edges on every core ----
//
// nextgraph moves the first column of the full edges (all edges in a two-slot layout, the triple
// edges in a three-slot one) like a counter and, whenever it does, sets every other column of the
// full edges to it and resets the pair edges to (1, 1, 0). So the graphs split into chunks, one per
// layer (number m of triple edges) and value a of that column, and each chunk can be walked alone
// from the state that the step into it leaves. Workers walk chunks ahead; the writer takes their
// pieces in enumeration order, so the identity test and the files see the sequence of one thread.

// The number of chunks, for the share of the walk done (counting stops at a bound, which only
// makes the share coarser).
std::uint64_t countChunks(const std::vector<std::int32_t>& jm, int n, int w) {
    ChunkSkeleton skeleton(jm, n, w);
    std::uint64_t count = 0;
    int m = 0;
    std::vector<std::int32_t> a;
    while (count < (std::uint64_t{1} << 24) && skeleton.next(m, a)) ++count;
    return count;
}

// What a worker found in a stretch of one chunk.
struct Piece {
    std::size_t graphs = 0;               // graphs walked
    std::size_t colourings = 0;           // colourings examined
    std::vector<std::int16_t> lastNodes;  // the node of slot 0 of every edge of the last graph
    std::vector<Entry> admissible;        // the admissible colourings (`at` numbers them in the piece)
    int endState = 1;                     // 1: the chunk goes on, 0: chunk done, -1: failed (fault)
    Fault fault;
};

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

// Walks chunk (m, a), adding what it finds to `piece`; hands the piece to emit every few thousand
// graphs, and every colouring to expand to offer. Returns 0 at the end of the chunk, -1 after a
// failure (the piece then ends with it and is not handed on), -2 when emit says that the run stops.
// `claimOrder` numbers the colourings of the pieces handed on before (its high bits hold the task).
// With `rules` the graphs come from a ChunkWalk, which passes over the subtrees without admissible
// colourings and counts their colourings into the piece; without, from nextgraph (every graph).
template <typename Emit, typename Offer>
int walkChunk(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int m,
              const std::vector<std::int32_t>& a, bool runStart, IsomorphismCache& cache, bool useCache,
              const WalkRules* rules, Piece& piece, std::uint64_t& claimOrder, Emit&& emit, Offer&& offer) {
    constexpr std::size_t kPieceGraphs = 4096, kPieceAdmissible = 64;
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
                Entry& entry = piece.admissible.emplace_back();
                entry.admissible = true;
                entry.at = piece.colourings;
                entry.order = claimOrder + piece.colourings;
                entry.largestOrder = order;
                entry.edges = j;
                entry.colours = colours;
                if (needsExpansion(entry, p, cache, useCache)) offer(entry);
            }
            ++piece.colourings;
            const int next = nextcoloredge(j, colours, p, &fault);
            if (next < 0) return finish(-1, fault);
            if (next == 0) break;
        }
        if (piece.graphs >= kPieceGraphs || piece.admissible.size() >= kPieceAdmissible) {
            claimOrder += piece.colourings;
            if (!emit(std::move(piece))) return -2;
            piece = Piece();
        }
    }
}

// Runs the chunks on worker threads, one chunk at a time, and hands their pieces out in enumeration
// order. At most a window of chunks (32 per thread) is ahead of the writer, each with a bounded
// number of pieces, so memory stays bounded; chunks can be few and uneven (affine 3D at 6 edges has
// about two hundred), so taking them one by one keeps every worker busy.
//
// The expansions are jobs apart from the walk: a few chunks can hold most of the new forms (affine
// 3D at 7 edges), and a worker that expanded them itself would leave the others waiting at the
// window. A walker queues the colouring to expand and walks on; a worker that has to wait (the
// window is full, its chunk's pieces are not taken yet, or no chunk is left) runs the earliest
// queued job meanwhile, and so does a walker that finds more jobs queued than there are threads.
// The writer takes a job that nobody has started yet back and expands it itself.
class ChunkRunner {
  public:
    ChunkRunner(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int threads,
                IsomorphismCache& cache, bool useCache, const WalkRules* rules, std::size_t firstChunk = 0)
        : p_(p),
          jm_(jm),
          cache_(cache),
          useCache_(useCache),
          rules_(rules),
          window_(static_cast<std::size_t>(threads) * 32),
          queueLimit_(static_cast<std::size_t>(threads)),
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
    ~ChunkRunner() {
        stop();
        for (std::thread& t : pool_) t.join();
    }
    ChunkRunner(const ChunkRunner&) = delete;
    ChunkRunner& operator=(const ChunkRunner&) = delete;

    bool started() const { return !pool_.empty(); }

    // The next piece in enumeration order; false when every chunk has been handed out, or when
    // stopNow(), asked while the piece is not there yet (it polls every 100 ms), says that the run
    // stops (the workers are then told to leave).
    template <typename StopNow>
    bool nextPiece(Piece& out, StopNow&& stopNow) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stop_ || (skeletonDone_ && merging_ >= chunkCount_)) return false;
            Slot& slot = ring_[merging_ % window_];
            if (slot.chunk == merging_ && !slot.pieces.empty()) {
                out = std::move(slot.pieces.front());
                slot.pieces.pop_front();
                if (out.endState != 1) ++merging_;
                changed_.notify_all();
                return true;
            }
            if (!waitOrStop(lock, stopNow)) return false;
        }
    }

    // Brings the expansion of an admissible colouring of a piece into the entry: waits while a
    // worker runs it, takes it back when nobody has started it (the writer then expands it itself,
    // unless its form is known by then). False when stopNow() says that the run stops.
    // A job that an earlier colouring took the result of leaves nothing for a later one: the form
    // is in the cache by then, or (after a failure) the writer expands the colouring again.
    template <typename StopNow>
    bool collect(Entry& entry, StopNow&& stopNow) {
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
        if (entry.result && entry.sign != job->sign)
            for (double& c : entry.result->coef)
                if (c != 0.0) c = -c;
        // Shown while the stop is asked for, before the expansion is redone.
        if (entry.interrupted) slotZeroNodes(entry.edges, p_.edgeCount, edgeWidth(p_), entry.progress);
        return true;
    }

    void stop() {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

  private:
    // Pieces are small unless they carry expansions, so a chunk may run far ahead of the writer:
    // while the writer waits for one long expansion the other threads find and run later ones.
    static constexpr std::size_t kQueuedPieces = 256;
    // Finished expansions waiting for the writer: beyond this many bytes of records, waiting
    // threads no longer run queued jobs (the writer takes the ones it needs back).
    static constexpr std::size_t kHeldResultBytes = std::size_t{256} << 20;
    static constexpr int kWaitPollMs = 20;
    static constexpr int kTaskOrderShift = 36;  // a chunk's colourings stay below 2^36
    struct Slot {
        std::size_t chunk = static_cast<std::size_t>(-1);
        std::deque<Piece> pieces;
    };

    // Waits for a change on the writer's thread, asking stopNow() at every wake; false (and the
    // workers told to leave) when it says that the run stops.
    template <typename StopNow>
    bool waitOrStop(std::unique_lock<std::mutex>& lock, StopNow&& stopNow) {
        changed_.wait_for(lock, std::chrono::milliseconds(kWaitPollMs));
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
    void helpOrWait(std::unique_lock<std::mutex>& lock) {
        if (queue_.empty() || heldBytes_ > kHeldResultBytes)
            changed_.wait(lock);
        else
            runQueued(lock);
    }

    // Runs the earliest queued job (the lock is held before and after). A job whose form has become
    // known, or has been claimed by a colouring earlier than all that share the job, needs no
    // expansion: the writer finds the form in the cache or expands the first colouring itself.
    void runQueued(std::unique_lock<std::mutex>& lock) {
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
    void forget(const ExpansionJob& job) {
        if (!job.keyed) return;
        const auto it = jobsByKey_.find(job.key);
        if (it != jobsByKey_.end() && it->second.get() == &job) jobsByKey_.erase(it);
    }

    // Queues the expansion of an entry of a chunk being walked, or lets the entry share the job of a
    // later colouring of the same form (this one has taken the form's claim over): the job then
    // counts as this entry's, so that its result is used and the form not expanded twice.
    void offer(Entry& entry) {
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

    void work() {
        int m = 0;
        std::vector<std::int32_t> a;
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
            auto emit = [&](Piece&& piece) {
                std::unique_lock lock(mutex_);
                Slot& slot = ring_[index % window_];
                while (!stop_ && slot.pieces.size() >= kQueuedPieces) helpOrWait(lock);
                if (stop_) return false;
                slot.pieces.push_back(std::move(piece));
                changed_.notify_all();
                return true;
            };
            Piece piece;
            std::uint64_t order = static_cast<std::uint64_t>(index) << kTaskOrderShift;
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

    const GenerationParameters& p_;
    const std::vector<std::int32_t>& jm_;
    IsomorphismCache& cache_;
    const bool useCache_;
    const WalkRules* rules_;
    const std::size_t window_, queueLimit_;
    ChunkSkeleton skeleton_;
    std::vector<Slot> ring_;
    std::map<std::uint64_t, std::shared_ptr<ExpansionJob>> queue_;              // by enumeration order
    std::unordered_map<std::string, std::shared_ptr<ExpansionJob>> jobsByKey_;  // the forms in work
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextChunk_ = 0, merging_ = 0, chunkCount_ = 0;
    std::size_t heldBytes_ = 0;  // of the records of finished jobs that the writer has not taken
    bool skeletonDone_ = false, stop_ = false;
};

// The colourings of a chunk are numbered in the order of the cache's claims from its number
// shifted by this much (a chunk's colourings stay below 2^36).
constexpr int kChunkOrderShift = 36;

// The source of a run's pieces that the front end chose (none: the run's own threads).
PieceSourceFactory& pieceSourceFactory() {
    static PieceSourceFactory factory;
    return factory;
}

WalkedPiece toWalkedPiece(Piece&& piece, std::uint64_t chunk, const IsomorphismCache& cache) {
    WalkedPiece out;
    out.chunk = chunk;
    out.graphs = piece.graphs;
    out.colourings = piece.colourings;
    out.lastNodes = std::move(piece.lastNodes);
    out.endState = piece.endState;
    out.fault = std::move(piece.fault);
    out.admissible.reserve(piece.admissible.size());
    for (Entry& entry : piece.admissible) {
        std::int32_t value = 0;
        if (entry.known && cache.find(entry.key, value)) {
            ++(value == kCachedZero ? out.knownZeros : out.knownIdentical);
            continue;
        }
        WalkedColouring& c = out.admissible.emplace_back();
        c.at = entry.at;
        c.largestOrder = entry.largestOrder;
        c.keyed = entry.keyed;
        c.sign = entry.sign;
        c.key = std::move(entry.key);
        c.edges = std::move(entry.edges);
        c.colours = std::move(entry.colours);
        // An expansion left for a stop request is redone by the run if the stop is not confirmed.
        if (!entry.interrupted) {
            c.result = std::move(entry.result);
            c.fault = std::move(entry.fault);
        }
    }
    return out;
}

}  // namespace

struct ChunkOrder::State {
    State(const std::vector<std::int32_t>& jm, int n, int w) : skeleton(jm, n, w) {}
    ChunkSkeleton skeleton;
    std::uint64_t next = 0;
};

ChunkOrder::ChunkOrder(const GenerationParameters& p, std::vector<std::int32_t> bounds)
    : bounds_(std::move(bounds)), state_(std::make_unique<State>(bounds_, p.edgeCount, edgeWidth(p))) {}

ChunkOrder::~ChunkOrder() = default;

bool ChunkOrder::next(ChunkTask& task) {
    if (!state_->skeleton.next(task.m, task.a)) return false;
    task.index = state_->next++;
    return true;
}

int chunkbounds(const GenerationParameters& p, std::vector<std::int32_t>& bounds, bool& chunked,
                Fault& fault) {
    Enumeration enumeration(p, nullptr);
    if (enumeration.start(fault) < 0) return -1;
    bounds = enumeration.bounds();
    chunked = enumeration.freeEdges() == 0;
    return 0;
}

bool walkchunk(const GenerationParameters& p, const std::vector<std::int32_t>& bounds, const ChunkTask& task,
               IsomorphismCache& cache, bool useCache, const std::function<bool(WalkedPiece&&)>& emit) {
    Piece piece;
    std::uint64_t order = task.index << kChunkOrderShift;
    int result = 0;
    auto emitPiece = [&](Piece&& done) { return emit(toWalkedPiece(std::move(done), task.index, cache)); };
    auto expandNow = [&](Entry& entry) {
        expandColouring(entry.edges, entry.colours, p, entry.result, entry.fault, entry.interrupted);
    };
    // A confirmed stop of the run ends the walk wherever it is.
    StopScope scope(StopScope::Walk);
    try {
        // The walk goes through every subtree (the output is the same with or without skipping).
        result = walkChunk(p, bounds, task.m, task.a, task.index == 0, cache, useCache, nullptr, piece, order,
                           emitPiece, expandNow);
    } catch (const RunStopped&) {
        return false;
    }
    if (result == -2) return false;
    piece.endState = result < 0 ? -1 : 0;
    return emitPiece(std::move(piece));
}

void setPieceSource(PieceSourceFactory factory) { pieceSourceFactory() = std::move(factory); }

namespace {

// The files of one generation run. Each is written to a temporary file beside its name, which
// starts with what the run continues (Add edge: the files of the sequence so far) and gets the
// name only at the normal end, all together, the statistics file last (its record says that the
// generation finished). A stopped or failed run keeps its invariant and graph records under the
// partial names (SequenceFiles::partialName); the complete files stay as they were.
struct GenerationOutputs {
    GenerationOutputs(const std::string& invariantFile, const std::string& graphFile,
                      const std::string& statisticsFile, std::string momentValuesFile)
        : invariants(invariantFile),
          graphs(graphFile),
          statistics(statisticsFile),
          momentValues(std::move(momentValuesFile)) {
        // The sequence is locked for writing while a generation runs: a temporary of its files
        // from another process is left from one that was killed (and may still be ending).
        for (const std::string& name : {invariantFile, graphFile, statisticsFile, momentValues})
            removeStaleTemporaries(name, true);
    }

    ReplacingFile invariants, graphs, statistics;  // statistics not open: none is written
    std::string momentValues;

    // What a run that did not finish leaves: its records under the partial names, nothing else.
    void keepPartial() {
        for (ReplacingFile* f : {&invariants, &graphs})
            if (f->isOpen()) f->keepAs(SequenceFiles::partialName(f->name()));
        statistics.discard();
    }
    void discard() {
        for (ReplacingFile* f : {&invariants, &graphs, &statistics}) f->discard();
    }
};

// One generation run: the walk through the colourings (in chunks on several threads, in batches on
// the plain path), the identity test and the records in enumeration order, then the moment-values
// template and the statistics. The steps return false when the run ends early (a stop, a failure
// that was shown, or a file that cannot be written).
class GenerationRun {
  public:
    GenerationRun(ProgressReporter& reporter, GenerationOutputs& outputs, const GenerationParameters& p)
        : reporter_(reporter),
          p_(p),
          outputs_(outputs),
          invariants_(outputs.invariants),
          graphs_(outputs.graphs),
          runStop_(reporter, kStopQuestion),
          threads_(threadCount()),
          useCache_(isomorphismCache()),
          rules_(p),
          skipping_(subtreeSkipping()),
          nineNumberHeader_(lowerRanksInEffect(p)),
          w_(edgeWidth(p)),
          enumeration_(std::make_unique<Enumeration>(p, skipping_ ? &rules_ : nullptr)),
          checkpointing_(checkpointInterval() > 0) {}

    // Goes on from a checkpoint: its counters and chunks, and the identity test's list (and the
    // cache) rebuilt by expanding again the colourings of the invariants written so far. False
    // after a failure (shown).
    bool restore(const Checkpoint& c);

    // The run's start on the reporter's clock (a resumed run counts the time before its checkpoint).
    void setStartTime(std::int32_t startTime) { startTime_ = startTime; }

    // Saves a checkpoint now (the end of a chunk, or the start of the run). A checkpoint that
    // cannot be written is reported once as a warning; the run goes on.
    void saveCheckpoint();

    // The first colouring; the records go after what the (open) temporary files hold. A run without
    // invariants leaves an empty sequence that "Add edge" can continue, rather than no files.
    bool open() {
        Fault fault;
        if (enumeration_->start(fault) < 0) {
            showFault(reporter_, fault);
            return false;
        }
        invariants_.start();
        graphs_.start();
        return true;
    }

    // Every colouring: the layer without free edges in chunks when several threads run, then the
    // rest on the plain path. A stop confirmed inside a long step ends here too.
    bool walk() {
        try {
            return walkChunks() && walkBatches();
        } catch (const RunStopped&) {
            // The helpers have left their expansions before the batches went away.
            reporter_.setProgress("Cancelled");
            return false;
        }
    }

    // The moment-values template (when asked for), the statistics block, the files under their
    // names, and the two lines.
    bool finish(std::int32_t startTime);

    const GenerationCounters& counters() const { return counters_; }
    // A record could not be written (the disk is full, say): the partial records are not kept.
    bool writeFailed() const { return invariants_.failed() || graphs_.failed(); }

  private:
    // A batch holds a few admissible colourings per thread (expanded in parallel while the next
    // batch is enumerated) and a bounded number of colourings in all.
    static constexpr std::size_t kBatchEntries = 4096;

    bool walkChunks();
    bool walkSource();
    // A chunk has been merged: a checkpoint when one is due. False when the run ends.
    bool chunkDone() {
        ++chunksMerged_;
        if (!checkpointing_ || checkpointInterval() <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheckpoint_ >= std::chrono::duration<double>(checkpointInterval())) saveCheckpoint();
        return true;
    }
    bool walkBatches();
    void fill(Batch& batch);
    bool handle(Entry& entry);
    bool process(Batch& batch);
    // The progress line shows a graph (by the node of slot 0 of every edge) and a poll follows:
    // false after a confirmed stop ("Cancelled" then stands on the line).
    bool showAndPoll(const std::int16_t* nodes) {
        if (reporter_.progressShown()) {
            formatProgress(text_, nodes, p_.edgeCount);
            reporter_.setFraction(walkDone_, walkTotal_, counters_.graphs);
            reporter_.setProgress(text_);
        }
        return pollGoesOn();
    }
    bool pollGoesOn() {
        if (!runStop_.poll()) return true;
        reporter_.setProgress("Cancelled");
        return false;
    }

    ProgressReporter& reporter_;
    const GenerationParameters& p_;
    GenerationOutputs& outputs_;
    RecordFile invariants_, graphs_;
    // Stop checks inside the long steps (the search for colourings, the expansion of one colouring).
    RunStop runStop_;
    const int threads_;
    const bool useCache_;
    const WalkRules rules_;
    const bool skipping_;
    const bool nineNumberHeader_;
    const int w_;
    std::unique_ptr<Enumeration> enumeration_;
    IsomorphismCache cache_;
    GenerationCounters counters_;
    InvariantList list_;
    std::string text_;  // the progress line
    int largestOrder_ = 0;
    int state_ = 1;  // of the enumeration: 1 more colourings follow, 0 all done, -1 failed
    // The share of the walk shown with the progress: chunks finished of all chunks (the chunked
    // path only; 0 of 0 on the plain path, whose share is not known).
    std::uint64_t walkDone_ = 0, walkTotal_ = 0;
    bool checkpointing_;
    bool checkpointWarned_ = false;
    std::int32_t startTime_ = 0;
    std::uint64_t chunksMerged_ = 0;
    std::chrono::steady_clock::time_point lastCheckpoint_ = std::chrono::steady_clock::now();
    std::vector<std::vector<std::int32_t>> writtenEdges_, writtenColours_;  // for checkpoints
    // Bytes of the temporary invariant and graph files already copied to the partial files, which
    // a checkpoint refers to (a kill leaves the temporary files nameless).
    std::uint64_t partialBytes_[2] = {0, 0};
    // The colourings of the plain path come after those walked in chunks in the claims' order.
    std::uint64_t plainOrder_ = std::uint64_t{1} << 62;
};

bool GenerationRun::walkChunks() {
    const bool chunked = enumeration_->freeEdges() == 0 && p_.edgeCount >= kChunkedMinimumEdges;
    if (!chunked && chunksMerged_ > 0) {
        showError(reporter_, kRunCaption, "The checkpoint does not fit this run.");
        return false;
    }
    if (pieceSourceFactory() && chunked) return walkSource();
    // Runs of a few edges stay on the plain path: they take no time. A run that saves checkpoints
    // walks in chunks on any number of threads (a checkpoint is taken at the end of a chunk).
    if ((threads_ <= 1 && !checkpointing_) || enumeration_->freeEdges() != 0 ||
        p_.edgeCount < kChunkedMinimumEdges)
        return true;
    ChunkRunner runner(p_, enumeration_->bounds(), threads_, cache_, useCache_, skipping_ ? &rules_ : nullptr,
                       chunksMerged_);
    if (!runner.started()) return true;
    walkTotal_ = countChunks(enumeration_->bounds(), p_.edgeCount, w_);
    auto fail = [&](const Fault& fault) {
        runner.stop();
        showFault(reporter_, fault);
        return false;
    };
    // The writer takes a piece at a time: each admissible colouring is tested and written in order
    // with a poll after it, and the piece ends with the progress line (its last graph) and a poll.
    // Polling every colouring here would make this thread the bottleneck of the run.
    Piece piece;
    const auto stopNow = [this] { return runStop_.pollIfDue(); };
    while (runner.nextPiece(piece, stopNow)) {
        const std::uint32_t before = counters_.graphs;  // wraps like a count kept one by one
        for (Entry& entry : piece.admissible) {
            if (!runner.collect(entry, stopNow)) break;
            counters_.graphs = before + static_cast<std::uint32_t>(entry.at + 1);
            if (!handle(entry) || !pollGoesOn()) return fail(Fault());
        }
        if (runStop_.stopped()) break;
        counters_.graphs = before + static_cast<std::uint32_t>(piece.colourings);
        if (piece.endState != 1) ++walkDone_;
        if (piece.graphs > 0 && !showAndPoll(piece.lastNodes.data())) return fail(Fault());
        if (piece.endState < 0) return fail(piece.fault);
        if (piece.endState == 0 && !chunkDone()) return fail(Fault());
    }
    if (runStop_.stopped()) {
        reporter_.setProgress("Cancelled");
        return fail(Fault());
    }
    // The graphs with free edges (lower ranks included) follow on the plain path.
    walkDone_ = walkTotal_ = 0;
    Fault fault;
    state_ = enumeration_->resumeAfterLayer(fault);
    if (state_ < 0) return fail(fault);
    return true;
}

bool GenerationRun::walkSource() {
    const PieceSourceSetup setup{p_, enumeration_->bounds(), threads_, useCache_, cache_, chunksMerged_};
    std::unique_ptr<PieceSource> source = pieceSourceFactory()(setup);
    auto fail = [&](const Fault& fault) {
        source->stop();
        showFault(reporter_, fault);
        return false;
    };
    const std::function<bool()> stopNow = [this] { return runStop_.pollIfDue(); };
    WalkedPiece piece;
    Entry entry;
    while (source->nextPiece(piece, stopNow)) {
        const std::uint32_t before = counters_.graphs;  // wraps like a count kept one by one
        for (WalkedColouring& c : piece.admissible) {
            entry.admissible = true;
            entry.keyed = c.keyed;
            entry.known = entry.interrupted = false;
            entry.sign = c.sign;
            entry.largestOrder = c.largestOrder;
            entry.key = std::move(c.key);
            entry.edges = std::move(c.edges);
            entry.colours = std::move(c.colours);
            entry.result = std::move(c.result);
            entry.fault = std::move(c.fault);
            counters_.graphs = before + static_cast<std::uint32_t>(c.at + 1);
            if (!handle(entry) || !pollGoesOn()) return fail(Fault());
        }
        counters_.graphs = before + static_cast<std::uint32_t>(piece.colourings);
        counters_.zeros += static_cast<std::uint32_t>(piece.knownZeros);
        counters_.identical += static_cast<std::uint32_t>(piece.knownIdentical);
        if (piece.graphs > 0 && !showAndPoll(piece.lastNodes.data())) return fail(Fault());
        if (piece.endState < 0) return fail(piece.fault);
        if (piece.endState == 0 && !chunkDone()) return fail(Fault());
    }
    if (runStop_.stopped()) {
        reporter_.setProgress("Cancelled");
        return fail(Fault());
    }
    source->stop();
    Fault fault;
    state_ = enumeration_->resumeAfterLayer(fault);
    if (state_ < 0) return fail(fault);
    return true;
}

bool GenerationRun::walkBatches() {
    // Expands the admissible colourings of a batch, unless their canonical form is already in the
    // cache (the cache is only read there; the writer fills it between batches).
    auto expand = [this](Batch& batch) {
        return [this, &batch](std::size_t k) {
            expandEntry(batch.entries[batch.toExpand[k]], p_, cache_, useCache_);
        };
    };
    Batch current, next;
    WorkerPool workers(threads_);  // destroyed first: no expansion outlives the batches
    if (state_ == 0) {
        current.count = 0;
        current.endState = 0;
    } else {
        fill(current);
    }
    workers.start(current.toExpand.size(), expand(current));
    for (;;) {
        const bool more = current.endState == 1;
        if (more) fill(next);
        workers.finish();
        if (!process(current)) return false;
        if (current.endState < 0) {
            showFault(reporter_, current.fault);
            return false;
        }
        if (!more) return true;
        std::swap(current, next);
        workers.start(current.toExpand.size(), expand(current));
    }
}

void GenerationRun::fill(Batch& batch) {
    const std::size_t batchAdmissible = threads_ == 1 ? 1 : static_cast<std::size_t>(threads_) * 16;
    batch.count = 0;
    batch.toExpand.clear();
    Fault fault;
    while (state_ == 1 && batch.toExpand.size() < batchAdmissible && batch.count < kBatchEntries) {
        stoppoint();
        if (batch.count == batch.entries.size()) batch.entries.emplace_back();
        Entry& entry = batch.entries[batch.count++];
        entry.admissible = entry.keyed = entry.known = entry.interrupted = false;
        entry.order = plainOrder_++;
        entry.result.reset();
        if (!entry.fault.empty()) entry.fault = Fault();
        enumeration_->progressNodes(entry.progress);
        // The text shown by a poll inside a long step, kept as fresh as the progress line.
        if (reporter_.progressShown()) {
            formatProgress(text_, entry.progress.data(), p_.edgeCount);
            runStop_.setText(text_);
        }
        const int admissible = admissiblecolouring(enumeration_->edges(), enumeration_->colours(), p_,
                                                   entry.largestOrder, &fault);
        if (admissible < 0) {
            // Without the test the colouring cannot be trusted to give an invariant: the run ends
            // here, after the colourings before it.
            --batch.count;
            state_ = -1;
            break;
        }
        if (admissible == 1) {
            entry.admissible = true;
            entry.edges.assign(enumeration_->edges().begin(), enumeration_->edges().end());
            entry.colours.assign(enumeration_->colours().begin(), enumeration_->colours().end());
            batch.toExpand.push_back(batch.count - 1);
        }
        const int next = enumeration_->advance(fault);
        entry.skippedAfter = enumeration_->takeSkipped();
        state_ = next > 0 ? 1 : next;
    }
    batch.endState = state_;
    if (state_ < 0) batch.fault = fault;
}

// Counts, tests and writes one admissible colouring. False when the run ends (a stop confirmed at
// a redone expansion, or a file that cannot be written).
bool GenerationRun::handle(Entry& entry) {
    // An expansion left for a stop request: the stop is asked for here; when it is not confirmed the
    // expansion is done again on this thread.
    while (entry.interrupted) {
        formatProgress(text_, entry.progress.data(), p_.edgeCount);
        reporter_.setProgress(text_);
        if (!pollGoesOn()) return false;
        entry.interrupted = false;
        runStop_.setText(text_);
        expandEntry(entry, p_, cache_, useCache_);
    }
    std::int32_t cached = 0;
    if (entry.keyed && cache_.find(entry.key, cached)) {
        // An isomorphic colouring was expanded before: a zero again, or a repeat.
        if (cached == kCachedZero)
            ++counters_.zeros;
        else
            ++counters_.identical;
        return true;
    }
    if (!entry.result && entry.fault.empty()) {
        // The first colouring of its form, left by its worker to one that claimed the form.
        try {
            entry.result = onegraph(entry.edges, entry.colours, p_, &entry.fault);
        } catch (const std::bad_alloc&) {
            setFault(&entry.fault, "Error in onegraph", "No memory for fp");
        }
    }
    showFault(reporter_, entry.fault);
    Fault listFault;
    const bool expanded = entry.result != nullptr;
    std::int32_t position = -2;
    const int isNew = testinvequality(list_, std::move(entry.result), counters_, &listFault, &position);
    // Only a finished expansion that the list holds (or a zero) is remembered.
    if (entry.keyed && expanded && position >= kCachedZero) cache_.insert(entry.key, position);
    if (isNew == 1) {
        const Invariant& inv = list_.last();
        if (!invariants_.append(formatInvariantRecord(inv, nineNumberHeader_), reporter_) ||
            !graphs_.append(formats::formatGraphRecord(entry.edges, entry.colours, p_.edgeCount, w_),
                            reporter_))
            return false;
        largestOrder_ = std::max(largestOrder_, entry.largestOrder);
        if (checkpointing_) {
            writtenEdges_.push_back(entry.edges);
            writtenColours_.push_back(entry.colours);
        }
    }
    showFault(reporter_, listFault);
    return true;
}

// Tests and writes the colourings of a batch in order, with the progress line and a poll after each.
bool GenerationRun::process(Batch& batch) {
    for (std::size_t k = 0; k < batch.count; ++k) {
        Entry& entry = batch.entries[k];
        ++counters_.graphs;
        if (entry.admissible && !handle(entry)) return false;
        // The colourings passed over after this one count as examined (the counter wraps as one
        // kept one by one would).
        counters_.graphs += static_cast<std::uint32_t>(entry.skippedAfter);
        if (!showAndPoll(entry.progress.data())) return false;
    }
    return true;
}

bool GenerationRun::finish(std::int32_t startTime) {
    enumeration_.reset();
    ReplacingFile momentValues(outputs_.momentValues);
    if (p_.makeMomentValues == 1) {
        if (!momentValues.open()) {
            // The run still ends normally, without the template.
            reporter_.showOpenFailure(kRunCaption, "The file '" + outputs_.momentValues + "' cannot be open.",
                                      momentValues.error());
        } else {
            momentValues.write(formats::formatMomentValues(p_.dimensionality, p_.inputContravariantRank,
                                                           p_.inputCovariantRank, largestOrder_));
        }
    }

    const std::uint32_t elapsedMs =
        static_cast<std::uint32_t>(reporter_.elapsedMilliseconds()) - static_cast<std::uint32_t>(startTime);
    const std::string elapsed =
        ProgressReporter::formatElapsedTime(static_cast<std::int32_t>(elapsedMs) / 1000.0);
    // The statistics block is written before the lines say "Done", so that a block that cannot be
    // written ends the run as a failure (a statistics file that cannot be made is passed over).
    const GenerationCounters& c = counters_;
    if (outputs_.statistics.isOpen())
        outputs_.statistics.write(
            formats::formatStatisticsBlock(p_.edgeCount, c.graphs, c.zeros, c.identical, c.written, elapsed));
    // Everything on disk before any file gets its name, so that a full disk leaves the old files.
    ReplacingFile* const files[] = {&outputs_.graphs, &outputs_.invariants, &momentValues,
                                    &outputs_.statistics};
    for (ReplacingFile* f : files)
        if (f->isOpen() && !f->flush()) {
            showError(reporter_, kRunCaption, writeFailureText(f->name(), f->error()));
            return false;
        }
    if (ReplacingFile* failed = commitAll({files[0], files[1], files[2], files[3]})) {
        showError(reporter_, kRunCaption, writeFailureText(failed->name(), failed->error()));
        return false;
    }
    // The partial records of an earlier stopped run of this sequence are outdated now.
    for (const ReplacingFile* f : {files[0], files[1]})
        ::unlink(SequenceFiles::partialName(f->name()).c_str());

    reporter_.setProgress(cutText("Done, elapsed time " + elapsed + "."));
    char line[256];
    std::snprintf(line, sizeof line, "%lu graphs, %lu zeros, %lu identical, %lu written.",
                  static_cast<unsigned long>(c.graphs), static_cast<unsigned long>(c.zeros),
                  static_cast<unsigned long>(c.identical), static_cast<unsigned long>(c.written));
    reporter_.setStatistics(line);
    return true;
}

bool GenerationRun::restore(const Checkpoint& c) {
    checkpointing_ = true;
    counters_ = GenerationCounters{c.graphs, c.zeros, c.identical, 0};
    largestOrder_ = c.largestOrder;
    chunksMerged_ = c.chunks;
    partialBytes_[0] = c.invariantBytes;
    partialBytes_[1] = c.graphBytes;
    GenerationCounters rebuilt;
    for (std::size_t k = 0; k < c.writtenEdges.size(); ++k) {
        Fault fault;
        std::unique_ptr<Invariant> inv;
        try {
            inv = onegraph(c.writtenEdges[k], c.writtenColours[k], p_, &fault);
        } catch (const std::bad_alloc&) {
            setFault(&fault, "Error in onegraph", "No memory for fp");
        }
        std::int32_t position = -2;
        if (!inv || testinvequality(list_, std::move(inv), rebuilt, &fault, &position) != 1) {
            showFault(reporter_, fault);
            showError(reporter_, kRunCaption,
                      "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                          "' does not fit its files.");
            return false;
        }
        std::string key;
        if (useCache_ && canonicalform(c.writtenEdges[k], c.writtenColours[k], p_, key))
            cache_.insert(key, position);
    }
    counters_.written = c.written;
    if (rebuilt.written != c.written) {
        showError(reporter_, kRunCaption,
                  "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                      "' does not fit its files.");
        return false;
    }
    writtenEdges_ = c.writtenEdges;
    writtenColours_ = c.writtenColours;
    return true;
}

// Copies the records that the temporary file `f` holds beyond `done` bytes to its partial file (the
// partial file is cut back to `done` first: what lies beyond comes from a checkpoint not taken).
// Returns 0 or the error number; `done` becomes the temporary file's length.
int syncpartial(ReplacingFile& f, std::uint64_t& done) {
    if (!f.flush()) return f.error() != 0 ? f.error() : EIO;
    const int in = ::open(f.temporaryName().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const std::string partial = SequenceFiles::partialName(f.name());
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = ::ftruncate(out, static_cast<off_t>(done)) == 0 ? 0 : errno;
    std::vector<char> buffer(1 << 16);
    off_t at = static_cast<off_t>(done);
    while (error == 0) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), at);
        if (got < 0) error = errno;
        if (got <= 0) break;
        for (ssize_t put = 0; error == 0 && put < got;) {
            const ssize_t n =
                ::pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put), at + put);
            if (n < 0)
                error = errno;
            else
                put += n;
        }
        at += got;
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error == 0) done = static_cast<std::uint64_t>(at);
    return error;
}

void GenerationRun::saveCheckpoint() {
    lastCheckpoint_ = std::chrono::steady_clock::now();
    Checkpoint c;
    c.p = p_;
    c.chunks = chunksMerged_;
    c.graphs = counters_.graphs;
    c.zeros = counters_.zeros;
    c.identical = counters_.identical;
    c.written = counters_.written;
    c.largestOrder = largestOrder_;
    // The records so far go to the partial files first, so that the checkpoint never refers to
    // bytes that are not on disk under a name of their own.
    int failed = syncpartial(outputs_.invariants, partialBytes_[0]);
    if (failed == 0) failed = syncpartial(outputs_.graphs, partialBytes_[1]);
    c.invariantBytes = partialBytes_[0];
    c.graphBytes = partialBytes_[1];
    c.elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(reporter_.elapsedMilliseconds()) -
                                            static_cast<std::uint32_t>(startTime_));
    c.writtenEdges = writtenEdges_;
    c.writtenColours = writtenColours_;
    if (failed == 0) failed = writecheckpoint(outputs_.invariants.name(), c);
    if (failed != 0 && !checkpointWarned_) {
        checkpointWarned_ = true;
        reporter_.showMessage("Warning in generation of invariants",
                              "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                                  "' cannot be written: " + std::generic_category().message(failed) + ".",
                              MessageIcon::Warning, MessageButtons::Ok);
    }
}

// The run on outputs whose temporary files are open (the statistics file may be not), from its start
// or (resume given) from a checkpoint whose records the temporary files already hold.
int rungeneration(ProgressReporter& reporter, GenerationOutputs& outputs, const GenerationParameters& p,
                  GenerationCounters* countersOut, const Checkpoint* resume = nullptr) {
    std::int32_t startTime = reporter.elapsedMilliseconds();
    if (resume) startTime -= static_cast<std::int32_t>(resume->elapsedMs);
    reporter.setStatistics();
    GenerationRun run(reporter, outputs, p);
    run.setStartTime(startTime);
    if ((resume && !run.restore(*resume)) || !run.open()) {
        outputs.discard();
        return -1;
    }
    const bool walked = run.walk();
    if (countersOut) *countersOut = run.counters();
    if (walked && run.finish(startTime)) {
        // The run is complete: its checkpoint is of no use any more.
        std::remove(checkpointfilename(outputs.invariants.name()).c_str());
        std::remove(checkpointtempname(outputs.invariants.name()).c_str());
        return 0;
    }
    if (run.writeFailed())
        outputs.discard();
    else
        outputs.keepPartial();
    return -1;
}

// Opens the temporary file of `out` with the bytes of `source` (a missing source gives an empty
// file when `missingIsEmpty`). Returns 0 or the error number; *sourceFailed tells which side failed.
int startfrom(ReplacingFile& out, const std::string& source, bool missingIsEmpty, bool* sourceFailed) {
    const int error = copyInto(out, source, sourceFailed);
    if (error == ENOENT && *sourceFailed && missingIsEmpty) {
        *sourceFailed = false;
        return out.open() ? 0 : out.error();
    }
    return error;
}

}  // namespace

int allgraphs(ProgressReporter& reporter, const std::string& invariantFile, const std::string& graphFile,
              const std::string& statisticsFile, const std::string& momentValuesFile,
              const GenerationParameters& p, int newSequence, GenerationCounters* countersOut) {
    GenerationOutputs outputs(invariantFile, graphFile, statisticsFile, momentValuesFile);
    ReplacingFile* const files[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
    for (ReplacingFile* f : files) {
        // A new sequence starts empty; otherwise the records are added to what the files hold.
        bool sourceFailed = false;
        const int error =
            newSequence ? (f->open() ? 0 : f->error()) : startfrom(*f, f->name(), true, &sourceFailed);
        if (error == 0) continue;
        // A statistics file that cannot be made is passed over.
        if (f == &outputs.statistics) {
            f->discard();
            continue;
        }
        if (sourceFailed || !f->isOpen())
            reporter.showOpenFailure(kRunCaption, "The file '" + f->name() + "' cannot be open.", error);
        else
            showError(reporter, kRunCaption, writeFailureText(f->name(), error));
        return -1;
    }
    return rungeneration(reporter, outputs, p, countersOut);
}

namespace {

bool refuseGeneration(const GenerationParameters& p, ProgressReporter& reporter) {
    return testparameters(p, reporter) != 0;
}

}  // namespace

CommandStatus startnewsequence(GenerationParameters& p, std::string& lastSequenceName,
                               const AdditionalOptions&, ProgressReporter& reporter) {
    const CommandSetup setup{"Error in StartNewSequence", CommandNaming::Sequence, true, refuseGeneration,
                             SequenceAccess::Write};
    return runcommand(setup, p, lastSequenceName, reporter, [&](const CommandNames& names) {
        const SequenceFiles files(names.current.nameTemplate);
        return allgraphs(reporter, files.invariants(), files.graphs(), files.statistics(),
                         files.momentValues(), p, 1);
    });
}

CommandStatus addedge(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions&,
                      ProgressReporter& reporter) {
    constexpr const char* caption = "Error in AddEdge";
    const CommandSetup setup{caption, CommandNaming::NextEdge, false, refuseGeneration,
                             SequenceAccess::Write};
    return runcommand(setup, p, lastSequenceName, reporter, [&](const CommandNames& names) {
        const SequenceFiles from(names.current.nameTemplate), to(names.next.nameTemplate);
        // A resumed run goes on from its checkpoint with the files as they are; without a
        // checkpoint (stopped before the first) it starts again from the copies.
        if (resumeRun()) {
            Checkpoint saved;
            std::string problem;
            const int found = readcheckpoint(to.invariants(), saved, problem);
            if (found < 0) {
                showError(reporter, caption, problem);
                return -1;
            }
            if (found > 0) {
                const std::string differences = checkpointdifferences(saved.p, p);
                if (!differences.empty()) {
                    showError(reporter, caption,
                              "The checkpoint '" + checkpointfilename(to.invariants()) +
                                  "' was made with other parameters: " + differences + ".");
                    return -1;
                }
                // The records up to the checkpoint are in the partial files; the new temporary files
                // start with them, cut at the checkpoint's lengths, and the statistics with the
                // previous sequence's.
                GenerationOutputs outputs(to.invariants(), to.graphs(), to.statistics(), to.momentValues());
                ReplacingFile* const starts[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
                const std::string sources[] = {to.partialInvariants(), to.partialGraphs(), from.statistics()};
                const std::uint64_t lengths[] = {saved.invariantBytes, saved.graphBytes, 0};
                for (int i = 0; i < 3; ++i) {
                    bool sourceFailed = false;
                    int error = startfrom(*starts[i], sources[i], i == 2, &sourceFailed);
                    if (error == 0 && i < 2) {
                        std::error_code size;
                        const bool whole =
                            std::filesystem::file_size(starts[i]->temporaryName(), size) >= lengths[i] &&
                            !size && starts[i]->flush();
                        if (!whole) {
                            showError(reporter, caption,
                                      "The files of the checkpoint '" + checkpointfilename(to.invariants()) +
                                          "' are shorter than it says.");
                            return -1;
                        }
                        if (::truncate(starts[i]->temporaryName().c_str(), static_cast<off_t>(lengths[i])) !=
                                0 ||
                            std::fseek(starts[i]->get(), 0, SEEK_END) != 0)
                            error = errno != 0 ? errno : EIO;
                    }
                    if (error == 0) continue;
                    if (sourceFailed)
                        reporter.showOpenFailure(caption, "The file '" + sources[i] + "' cannot be open.",
                                                 error);
                    else
                        showError(reporter, caption, writeFailureText(starts[i]->name(), error));
                    return -1;
                }
                return rungeneration(reporter, outputs, p, nullptr, &saved);
            }
        }
        // The sequence so far must be there and be copied whole before anything is appended: without
        // it the new file would hold only the invariants of the new edge count. The copies are the
        // start of the new files, which replace the old files of the new edge count only at the end.
        GenerationOutputs outputs(to.invariants(), to.graphs(), to.statistics(), to.momentValues());
        ReplacingFile* const copies[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
        const std::string sources[] = {from.invariants(), from.graphs(), from.statistics()};
        for (int i = 0; i < 3; ++i) {
            bool sourceFailed = false;
            // A sequence made by hand may have no statistics file; that one is not needed.
            const int error = startfrom(*copies[i], sources[i], i == 2, &sourceFailed);
            if (error == 0) continue;
            if (sourceFailed)
                reporter.showOpenFailure(
                    caption, "The file '" + sources[i] + "' of the previous sequence cannot be open.", error);
            else
                showError(reporter, caption, writeFailureText(copies[i]->name(), error));
            return -1;
        }
        return rungeneration(reporter, outputs, p, nullptr);
    });
}

}  // namespace kalvira
