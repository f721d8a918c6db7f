/*
 * Walks chunks of a generation run on the calling thread and converts the walk's internal pieces
 * into WalkedPieces, and back again for the merge. walkchunk runs one chunk and records each
 * successful keyed expansion in the cache. toWalkedPiece counts colourings whose form the cache
 * already decides and drops them; for other non-zero results it prepares the hash and record.
 * walkchunks joins the pieces of whole, single-piece chunks until time, graph or colouring limits
 * are hit. It flushes before a chunk that splits or fails, so pieces still leave in enumeration
 * order. ChunkOrder numbers chunks from 0, and setPieceSource replaces the process-wide factory.
 */
#include "generation/chunk_work.h"

#include <chrono>
#include <new>

#include "core/stop_poll.h"
#include "formats/invariant_files.h"
#include "generation/chunk_runner.h"
#include "generation/enumeration.h"
#include "generation/invariant_list.h"

namespace kalvira {

namespace generation::detail {

// The source of a run's pieces that the front end chose (none: the run's own threads).
PieceSourceFactory& pieceSourceFactory() {
    // A function-local static: one factory for the whole process, made on first use and
    // overwritten by setPieceSource.
    static PieceSourceFactory factory;
    return factory;
}

}  // namespace generation::detail

namespace {

using generation::detail::Entry;
using generation::detail::Piece;

WalkedPiece toWalkedPiece(Piece&& piece, std::uint64_t chunk, IsomorphismCache& cache,
                          bool nineNumberHeader) {
    WalkedPiece out;
    out.chunk = chunk;
    out.graphs = piece.graphs;
    out.colourings = piece.colourings;
    out.lastNodes = std::move(piece.lastNodes);
    out.endState = piece.endState;
    out.chunksEnded = piece.chunksEnded;
    out.fault = std::move(piece.fault);
    out.admissible.reserve(piece.admissible.size());
    // Only keyed entries not yet expanded, borrowed, faulted or interrupted are checked against
    // the cache; all others are always kept.
    for (Entry& entry : piece.admissible) {
        // A colouring of a form decided by now (by the run, or by an expansion of this process
        // earlier in enumeration order) is decided when it is merged: it is only counted.
        if (entry.keyed && !entry.result && !entry.borrows && entry.fault.empty() && !entry.interrupted) {
            std::int32_t value = 0;
            bool zero = false;
            if (cache.find(entry.key, value)) {
                // A cached value equal to kCachedZero counts as a zero; any other found value
                // counts as a repeat.
                ++(value == kCachedZero ? out.knownZeros : out.knownIdentical);
                continue;
            }
            // A form expanded by this process for an entry earlier in enumeration order (by
            // `entry.order`) is counted here, with `zero` telling which counter.
            if (cache.expandedBefore(entry.key, entry.order, zero)) {
                ++(zero ? out.knownZeros : out.knownIdentical);
                continue;
            }
        }
        // Kept entries carry their `at`, so dropping counted entries leaves the positions of the
        // rest unchanged.
        WalkedColouring& c = out.admissible.emplace_back();
        c.at = entry.at;
        c.chunk = chunk;
        c.largestOrder = entry.largestOrder;
        c.keyed = entry.keyed;
        c.borrows = entry.borrows;
        c.sign = entry.sign;
        c.key = std::move(entry.key);
        c.edges = std::move(entry.edges);
        c.colours = std::move(entry.colours);
        // An expansion left for a stop request is redone by the run if the stop is not confirmed.
        if (!entry.interrupted) {
            c.result = std::move(entry.result);
            c.fault = std::move(entry.fault);
            // Zero results get neither a hash nor a record.
            if (c.result && !isZeroInvariant(*c.result)) {
                c.prepared = true;
                c.hash = invariantHash(*c.result);
                // A repeat of an invariant recorded in this chunk or before goes without its record.
                if (cache.noteRecorded(c.hash, chunk))
                    c.record = formatInvariantRecord(*c.result, nineNumberHeader);
            }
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

// The skeleton is built from bounds_, not from `bounds`, which is already moved-from; this relies
// on bounds_ being declared before state_.
ChunkOrder::ChunkOrder(const GenerationParameters& p, std::vector<std::int32_t> bounds)
    : bounds_(std::move(bounds)), state_(std::make_unique<State>(bounds_, p.edgeCount, edgeWidth(p))) {}

ChunkOrder::~ChunkOrder() = default;

bool ChunkOrder::next(ChunkTask& task) {
    if (!state_->skeleton.next(task.m, task.a)) return false;
    // Indices are consecutive from 0 for each ChunkOrder.
    task.index = state_->next++;
    return true;
}

int chunkbounds(const GenerationParameters& p, std::vector<std::int32_t>& bounds, bool& chunked,
                Fault& fault) {
    // The enumeration is only started to read the first graph's bounds and its free-edge count,
    // with no callback.
    generation::detail::Enumeration enumeration(p, nullptr);
    if (enumeration.start(fault) < 0) return -1;
    bounds = enumeration.bounds();
    chunked = enumeration.freeEdges() == 0;
    return 0;
}

bool walkchunk(const GenerationParameters& p, const std::vector<std::int32_t>& bounds, const ChunkTask& task,
               IsomorphismCache& cache, bool useCache, const WalkRules* rules,
               const std::function<bool(WalkedPiece&&)>& emit,
               const generation::detail::PieceLimits& limits) {
    Piece piece;
    // The chunk index goes into the high bits of the starting order that walkChunk assigns from,
    // so the orders of later chunks compare above those of earlier ones.
    std::uint64_t order = task.index << generation::detail::kChunkOrderShift;
    int result = 0;
    const bool nineNumberHeader = lowerRanksInEffect(p);
    auto emitPiece = [&](Piece&& done) {
        return emit(toWalkedPiece(std::move(done), task.index, cache, nineNumberHeader));
    };
    auto expandNow = [&](Entry& entry) {
        generation::detail::expandColouring(entry.edges, entry.colours, p, entry.result, entry.fault,
                                            entry.interrupted);
        // Only clean, finished, keyed expansions are noted, so that later entries of the same form
        // are counted via expandedBefore rather than expanded again.
        if (entry.keyed && entry.result && entry.fault.empty() && !entry.interrupted)
            cache.expansionDone(entry.key, entry.order, isZeroInvariant(*entry.result));
    };
    // A confirmed stop of the run ends the walk wherever it is.
    StopScope scope(StopScope::Walk);
    try {
        // The last flag tells walkChunk whether this is chunk 0.
        result = generation::detail::walkChunk(p, bounds, task.m, task.a, task.index == 0, cache, useCache,
                                               rules, piece, order, emitPiece, expandNow, limits);
    } catch (const RunStopped&) {
        return false;
    }
    // A result of -2 ends without a final piece. Any other negative result sends a final piece
    // with endState -1, and a non-negative one sends a final piece with endState 0.
    if (result == -2) return false;
    piece.endState = result < 0 ? -1 : 0;
    piece.chunksEnded = 1;
    return emitPiece(std::move(piece));
}

namespace {

// Appends the piece of a whole chunk to the joined piece `into` (of the chunks just before it).
void join(WalkedPiece& into, WalkedPiece&& piece) {
    // An empty joined piece takes the first piece whole, including its chunk number, endState and
    // fault.
    if (into.chunksEnded == 0) {
        into = std::move(piece);
        return;
    }
    for (WalkedColouring& c : piece.admissible) {
        // `at` counts within its own piece, so it is offset by the colourings before it. For
        // example, with 40 colourings already joined, at 3 becomes 43.
        c.at += into.colourings;
        into.admissible.push_back(std::move(c));
    }
    into.graphs += piece.graphs;
    into.colourings += piece.colourings;
    // A piece that walked no graphs leaves the last graph of the earlier chunks in place.
    if (piece.graphs > 0) into.lastNodes = std::move(piece.lastNodes);
    into.knownZeros += piece.knownZeros;
    into.knownIdentical += piece.knownIdentical;
    // Only pieces with endState 0 reach join, so the joined endState stays 0.
    into.chunksEnded += piece.chunksEnded;
}

}  // namespace

bool walkchunks(const GenerationParameters& p, const std::vector<std::int32_t>& bounds,
                const std::vector<ChunkTask>& tasks, IsomorphismCache& cache, bool useCache,
                const WalkRules* rules, const std::function<bool(WalkedPiece&&)>& emit,
                const std::function<WalkedPiece(std::uint64_t chunk)>& outOfMemory,
                const generation::detail::PieceLimits& limits) {
    WalkedPiece joined;
    std::chrono::steady_clock::time_point joinedFrom;  // when the walk of its first chunk began
    auto flush = [&] {
        if (joined.chunksEnded == 0) return true;
        WalkedPiece out = std::move(joined);
        joined = WalkedPiece();
        return emit(std::move(out));
    };
    for (const ChunkTask& task : tasks) {
        // The time limit runs from the first chunk of the joined piece, not from the current
        // chunk.
        if (joined.chunksEnded == 0) joinedFrom = std::chrono::steady_clock::now();
        bool split = false;  // the chunk needs several pieces: they go on as they come
        auto take = [&](WalkedPiece&& piece) {
            // A first piece with endState 1 marks the chunk as split. The joined chunks are
            // flushed first to keep the order, then every piece of this chunk, its last included,
            // goes on alone.
            if (piece.endState == 1 || split) {
                if (!split && !flush()) return false;
                split = true;
                return emit(std::move(piece));
            }
            // A failed piece also flushes the joined chunks before it, then goes alone.
            if (piece.endState < 0) return flush() && emit(std::move(piece));
            join(joined, std::move(piece));
            if (!limits.overdue(joinedFrom) && joined.graphs < limits.graphs &&
                joined.admissible.size() < limits.admissible)
                return true;
            return flush();
        };
        bool goesOn = false;
        try {
            goesOn = walkchunk(p, bounds, task, cache, useCache, rules, take, limits);
        } catch (const std::bad_alloc&) {
            // The chunks joined so far are dropped with the run.
            const std::uint64_t first = joined.chunksEnded > 0 ? joined.chunk : task.index;
            joined = WalkedPiece();
            return emit(outOfMemory(first));
        }
        if (!goesOn) return false;
    }
    // Whatever is still joined after the last chunk is handed on here.
    return flush();
}

void takeWalkedPiece(WalkedPiece&& in, generation::detail::Piece& out) {
    out.graphs = in.graphs;
    out.colourings = in.colourings;
    out.lastNodes = std::move(in.lastNodes);
    out.knownZeros = in.knownZeros;
    out.knownIdentical = in.knownIdentical;
    out.endState = in.endState;
    out.chunksEnded = in.chunksEnded;
    out.fault = std::move(in.fault);
    // resize keeps the entries already in `out`, so their strings and vectors reuse their memory
    // when the moves below assign into them.
    out.admissible.resize(in.admissible.size());
    for (std::size_t k = 0; k < in.admissible.size(); ++k) {
        WalkedColouring& c = in.admissible[k];
        Entry& entry = out.admissible[k];
        entry.admissible = true;
        entry.at = c.at;
        entry.keyed = c.keyed;
        // A walked colouring is never handed on as known or interrupted; interrupted expansions
        // already went out without a result.
        entry.known = entry.interrupted = false;
        entry.sign = c.sign;
        entry.largestOrder = c.largestOrder;
        entry.key = std::move(c.key);
        entry.edges = std::move(c.edges);
        entry.colours = std::move(c.colours);
        entry.result = std::move(c.result);
        entry.fault = std::move(c.fault);
        entry.prepared = c.prepared;
        entry.hash = c.hash;
        entry.record = std::move(c.record);
        entry.borrows = c.borrows;
        entry.checked = c.checked;
    }
}

void setPieceSource(PieceSourceFactory factory) {
    generation::detail::pieceSourceFactory() = std::move(factory);
}

}  // namespace kalvira
