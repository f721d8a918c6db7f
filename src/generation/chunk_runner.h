#pragma once
// The graphs without free edges on every core: ChunkRunner walks the chunks of a run on threads of
// its own and hands their pieces to the writer in enumeration order.
//
// Why its own threads and not the shared WorkerPool: WorkerPool runs a known number of independent
// jobs and waits for all of them (fork and join). Here the work is a stream: the walkers take chunks
// one by one while the writer merges, stay at most a window of chunks ahead of it (so memory stays
// bounded), and while they wait at the window they run the expansions that walkers queued, in
// enumeration order, so that a few chunks holding most of the new forms do not leave the other
// threads idle. That needs threads that live as long as the run, a queue of expansion jobs shared
// with the writer (who takes a job nobody started back), and waits on the writer's progress, which
// a fork-and-join pool does not offer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/canonical_form.h"
#include "generation/graph_walk.h"
#include "generation/invariant.h"
#include "generation/invariant_list.h"
#include "generation/scratch.h"

namespace kalvira::generation::detail {

// The colourings of a chunk are numbered in the order of the cache's claims from the chunk's
// number shifted by this much (a chunk's colourings stay below 2^36).
constexpr int kChunkOrderShift = 36;

// A piece of a chunk walk is handed on once it holds this many graphs or admissible colourings
// (pieces of short chunks are joined up to the same sizes).
constexpr std::size_t kPieceGraphs = 4096, kPieceAdmissible = 64;
// When a walk hands a piece on (by default at those sizes), or, with `seconds`, once it has walked
// that long since its piece began (looked at when an admissible colouring was added).
struct PieceLimits {
    std::size_t graphs = kPieceGraphs;
    std::size_t admissible = kPieceAdmissible;
    double seconds = 0;  // 0: no limit
    // Whether a piece begun at `since` has walked its time (the clock is read only with a limit).
    bool overdue(std::chrono::steady_clock::time_point since) const {
        return seconds > 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() >= seconds;
    }
};
// The pieces that another process sends: each message costs a receive, a wake-up and a read on the
// first process, so they hold more; but they go at least every hundredth of a second, since the
// forms a piece brings expanded are announced to the other processes only when it arrives (the
// walks of affine 3D expand for seconds, and a later announcement has forms expanded twice).
constexpr PieceLimits kMessagePieceLimits{8 * kPieceGraphs, 4 * kPieceAdmissible, 0.01};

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
    // The result's invariantHash and record, made by the walker of another process (`prepared`).
    bool prepared = false;
    std::uint64_t hash = 0;
    std::string record;
    // Left unexpanded because another process had expanded its form in a later chunk: the merge
    // borrows that expansion.
    bool borrows = false;
    // What a look at the run's list of invariants found for the result before the merge.
    ListedCheck checked;

    // Back to a fresh entry's state, keeping the memory of its vectors and strings for the next use.
    void recycle();
};

// What a walker found in a stretch of one chunk.
struct Piece {
    std::size_t graphs = 0;               // graphs walked
    std::size_t colourings = 0;           // colourings examined (those passed over included)
    std::vector<std::int16_t> lastNodes;  // the node of slot 0 of every edge of the last graph
    std::vector<Entry> admissible;        // the admissible colourings (`at` numbers them in the piece)
    // Admissible colourings whose form was decided before the walk, counted where they were found
    // (pieces of other processes); the merge adds them to the zeros and repeats.
    std::uint64_t knownZeros = 0, knownIdentical = 0;
    int endState = 1;  // 1: the chunk goes on, 0: chunk done, -1: failed (fault)
    // The chunks that end with it when it is done: several for pieces of whole chunks joined (other
    // processes), 0 standing for one.
    std::uint64_t chunksEnded = 0;
    Fault fault;
    // Entries of earlier pieces, recycled: the walk takes them before making new ones, so that an
    // admissible colouring reuses the memory of an earlier one instead of allocating its own.
    std::vector<Entry> spare;

    // An entry for the next admissible colouring (a spare one when there is one).
    Entry& addEntry();
    // Back to an empty piece, keeping its entries (as spares) and their memory.
    void reset();
};

// Looks the canonical form of an admissible colouring up: true when the colouring is to be
// expanded (always without the cache). Known, or claimed by an earlier colouring: the writer needs
// no expansion of this one unless it turns out to be the first of its form, and then expands it
// itself. Runs on any thread.
bool needsExpansion(Entry& entry, const GenerationParameters& p, IsomorphismCache& cache, bool useCache);

// Expands a colouring on any thread. A stop may end the expansion early (`interrupted`): it is then
// redone on the writer's thread or the run ends.
void expandColouring(const std::vector<std::int32_t>& edges, const std::vector<std::int32_t>& colours,
                     const GenerationParameters& p, std::unique_ptr<Invariant>& result, Fault& fault,
                     bool& interrupted);

// needsExpansion, then expandColouring when it says so.
void expandEntry(Entry& entry, const GenerationParameters& p, IsomorphismCache& cache, bool useCache);

// The number of chunks, for the share of the walk done (counting stops at a bound, which only
// makes the share coarser).
std::uint64_t countChunks(const std::vector<std::int32_t>& jm, int n, int w);

// Walks chunk (m, a), adding what it finds to `piece`; hands the piece to emit every few thousand
// graphs (emit may take its content and leave another piece in its place: the walk resets it and
// goes on in its memory), and every colouring to expand to offer. Returns 0 at the end of the
// chunk, -1 after a failure (the piece then ends with it and is not handed on), -2 when emit says
// that the run stops.
// `claimOrder` numbers the colourings of the pieces handed on before (its high bits hold the chunk).
// With `rules` the graphs come from a ChunkWalk, which passes over the subtrees without admissible
// colourings and counts their colourings into the piece; without, from nextgraph (every graph).
int walkChunk(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int m,
              const std::vector<std::int32_t>& a, bool runStart, IsomorphismCache& cache, bool useCache,
              const WalkRules* rules, Piece& piece, std::uint64_t& claimOrder,
              const std::function<bool(Piece&&)>& emit, const std::function<void(Entry&)>& offer,
              const PieceLimits& limits = PieceLimits());

// Where the writer takes the pieces of a run's chunks from, in enumeration order.
class PieceFeed {
  public:
    virtual ~PieceFeed() = default;
    // The next piece; false when every chunk has been handed out, or when stopNow(), asked while
    // the piece is not there yet, says that the run stops (the walkers are then told to leave).
    virtual bool nextPiece(Piece& out, const std::function<bool()>& stopNow) = 0;
    // Brings the expansion of an admissible colouring of a piece into the entry (when it is
    // elsewhere). False when stopNow() says that the run stops.
    virtual bool collect(Entry& entry, const std::function<bool()>& stopNow) = 0;
    // The run ends here (normally or not): the walkers leave.
    virtual void stop() = 0;
};

// The writer waits for pieces in naps of this length rather than being woken for every piece: a
// chunk can take a few microseconds (affine 2D), and a wake-up per chunk cost the writer more than
// merging it and the walkers a system call each. A walker wakes the writer early only when the
// walk could soon be held back (half the window ahead, or a full slot).
inline constexpr auto kMergeNap = std::chrono::milliseconds(2);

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
class ChunkRunner : public PieceFeed {
  public:
    ChunkRunner(const GenerationParameters& p, const std::vector<std::int32_t>& jm, int threads,
                IsomorphismCache& cache, bool useCache, const WalkRules* rules, std::size_t firstChunk = 0);
    ~ChunkRunner() override;
    ChunkRunner(const ChunkRunner&) = delete;
    ChunkRunner& operator=(const ChunkRunner&) = delete;

    bool started() const { return !pool_.empty(); }

    // The writer's wait polls stopNow() every nap.
    bool nextPiece(Piece& out, const std::function<bool()>& stopNow) override;

    // Waits while a worker runs the expansion, takes it back when nobody has started it (the writer
    // then expands it itself, unless its form is known by then). A job that an earlier colouring
    // took the result of leaves nothing for a later one: the form is in the cache by then, or
    // (after a failure) the writer expands the colouring again.
    bool collect(Entry& entry, const std::function<bool()>& stopNow) override;

    void stop() override;

  private:
    // Pieces are small unless they carry expansions, so a chunk may run far ahead of the writer:
    // while the writer waits for one long expansion the other threads find and run later ones.
    static constexpr std::size_t kQueuedPieces = 256;
    // Finished expansions waiting for the writer: beyond this many bytes of records, waiting
    // threads no longer run queued jobs (the writer takes the ones it needs back).
    static constexpr std::size_t kHeldResultBytes = std::size_t{256} << 20;
    // Merged pieces kept for the walkers to fill again, at most this many per thread.
    static constexpr std::size_t kSparePiecesPerThread = 8;
    struct Slot {
        std::size_t chunk = static_cast<std::size_t>(-1);
        std::deque<Piece> pieces;
    };

    bool waitOrStop(std::unique_lock<std::mutex>& lock, const std::function<bool()>& stopNow);
    void helpOrWait(std::unique_lock<std::mutex>& lock);
    void runQueued(std::unique_lock<std::mutex>& lock);
    void forget(const ExpansionJob& job);
    void offer(Entry& entry);
    void work();

    const GenerationParameters& p_;
    const std::vector<std::int32_t>& jm_;
    IsomorphismCache& cache_;
    const bool useCache_;
    const WalkRules* rules_;
    const std::size_t window_, queueLimit_, spareLimit_;
    ChunkSkeleton skeleton_;
    std::vector<Slot> ring_;
    std::vector<Piece> sparePieces_;  // merged pieces (reset), whose memory the walkers reuse
    std::map<std::uint64_t, std::shared_ptr<ExpansionJob>> queue_;              // by enumeration order
    std::unordered_map<std::string, std::shared_ptr<ExpansionJob>> jobsByKey_;  // the forms in work
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextChunk_ = 0, merging_ = 0, chunkCount_ = 0;
    std::size_t heldBytes_ = 0;  // of the records of finished jobs that the writer has not taken
    bool skeletonDone_ = false, stop_ = false;
    bool writerNaps_ = false;  // the writer waits for a piece
};

}  // namespace kalvira::generation::detail
