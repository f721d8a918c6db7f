#pragma once
// The generation's walk in chunks that may run anywhere (another thread, another process): a chunk
// is walked into pieces (the admissible colourings found, the new forms already expanded), and the
// run merges the pieces in enumeration order exactly as it merges those of its own threads, so the
// files, counters and messages do not depend on where the chunks ran.
//
// The chunks cover the graphs without free edges; the run walks the rest itself after the last one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/canonical_form.h"
#include "generation/chunk_runner.h"
#include "generation/graph_walk.h"
#include "generation/invariant.h"
#include "generation/invariant_list.h"
#include "generation/scratch.h"

namespace kalvira {

// One chunk: its number in enumeration order, the number m of triple edges of its layer and the
// first-column value of each of the m (or, in a two-slot layout, all) full edges.
struct ChunkTask {
    std::uint64_t index = 0;
    int m = 0;
    std::vector<std::int32_t> a;
};

// An admissible colouring found in a chunk.
struct WalkedColouring {
    std::uint64_t at = 0;     // its number among the colourings of its piece
    std::uint64_t chunk = 0;  // the chunk it was found in
    std::int32_t largestOrder = 0;
    bool keyed = false;  // `key` and `sign` hold its canonical form
    int sign = 1;
    std::string key;
    std::vector<std::int32_t> edges, colours;
    std::unique_ptr<Invariant> result;  // its expansion, when it was expanded where it was walked
    Fault fault;                        // of that expansion
    // Made where it was expanded, so that the run's merge does not: for a result that is not zero,
    // its invariantHash and (`prepared` says so) its record as the invariant file holds it. The
    // record is left empty when an invariant with the same hash was recorded before (most likely a
    // repeat): the merge makes it if the invariant is written after all.
    bool prepared = false;
    std::uint64_t hash = 0;
    std::string record;
    bool borrows = false;  // left for the expansion of a later chunk on another process
    // What a look at the run's list of invariants found for the result before the merge.
    ListedCheck checked;
};

// What the walk of one stretch of a chunk found, or of several whole chunks in a row (joined, so
// that the merge and the messages do not pay for every short chunk).
struct WalkedPiece {
    std::uint64_t chunk = 0;        // its (first) chunk
    std::uint64_t chunksEnded = 0;  // the chunks that end with it (more than one when joined)
    std::uint64_t graphs = 0, colourings = 0;
    std::vector<std::int16_t> lastNodes;  // the node of slot 0 of every edge of the last graph
    std::vector<WalkedColouring> admissible;
    // Admissible colourings whose form was decided when the piece was handed on (found in the
    // cache), or is decided by an expansion of this process earlier in enumeration order: only
    // counted, as zeros or as repeats. The merge counts them whatever their place in the piece.
    std::uint64_t knownZeros = 0, knownIdentical = 0;
    int endState = 1;  // 1: the chunk goes on, 0: chunk done, -1: failed (fault)
    Fault fault;
};

// The chunks of a run in enumeration order. `bounds` is the run's jm after its first graph
// (chunkbounds gives it).
class ChunkOrder {
  public:
    ChunkOrder(const GenerationParameters& p, std::vector<std::int32_t> bounds);
    ~ChunkOrder();
    ChunkOrder(const ChunkOrder&) = delete;
    ChunkOrder& operator=(const ChunkOrder&) = delete;
    // The next chunk; false after the last one.
    bool next(ChunkTask& task);

  private:
    struct State;
    std::vector<std::int32_t> bounds_;
    std::unique_ptr<State> state_;
};

// The bounds (jm) of the run's first graph, which every chunk walk starts from. Returns 0, or -1
// with the message in `fault`. `chunked` says whether the run walks its graphs in chunks at all (no
// free edges in the first layer).
int chunkbounds(const GenerationParameters& p, std::vector<std::int32_t>& bounds, bool& chunked,
                Fault& fault);

// Walks one chunk on the calling thread, handing a piece to emit every few thousand graphs and the
// last one with endState 0 (or -1 after a failure). Each admissible colouring is looked up in
// `cache`: a form found there was decided by the run (its value says whether it is a zero) and is
// only counted; a form marked by a colouring earlier in enumeration order is not expanded; the
// others are expanded here. With `rules` the walk passes over the subtrees without admissible
// colourings (counted, as the run's own threads do); without, it walks every graph. The pieces are
// the same either way. Returns false when emit said stop.
bool walkchunk(const GenerationParameters& p, const std::vector<std::int32_t>& bounds, const ChunkTask& task,
               IsomorphismCache& cache, bool useCache, const WalkRules* rules,
               const std::function<bool(WalkedPiece&&)>& emit,
               const generation::detail::PieceLimits& limits = generation::detail::PieceLimits());

// Walks chunks in a row (consecutive indices) on the calling thread as walkchunk does, and joins
// the pieces of chunks that fit in one piece: such a chunk goes into one piece with the whole
// chunks before it, handed on when it holds a few thousand graphs or many admissible colourings,
// before a chunk that needs several pieces, and after the last chunk. The merge then sees a piece
// per few thousand graphs instead of one per chunk (chunks of affine 2D take microseconds). When
// memory runs out, the piece that outOfMemory makes for the first chunk not handed on ends it.
bool walkchunks(const GenerationParameters& p, const std::vector<std::int32_t>& bounds,
                const std::vector<ChunkTask>& tasks, IsomorphismCache& cache, bool useCache,
                const WalkRules* rules, const std::function<bool(WalkedPiece&&)>& emit,
                const std::function<WalkedPiece(std::uint64_t chunk)>& outOfMemory,
                const generation::detail::PieceLimits& limits = generation::detail::PieceLimits());

// A walked piece as the merge reads it: its counts and colourings are moved into `out`, whose
// entries keep their memory for the colourings.
void takeWalkedPiece(WalkedPiece&& in, generation::detail::Piece& out);

// Where a run's chunks are walked: the source hands the pieces out in enumeration order.
class PieceSource {
  public:
    virtual ~PieceSource() = default;
    // The next piece in enumeration order, as the merge reads it (takeWalkedPiece makes it); false
    // when every chunk has been merged or when stopNow() (asked every few hundredths of a second
    // while waiting) says the run stops. What `out` held before may be kept for later pieces.
    virtual bool nextPiece(generation::detail::Piece& out, const std::function<bool()>& stopNow) = 0;
    // The run ends here (normally or not): the walkers leave.
    virtual void stop() = 0;
    // For a colouring handed on unexpanded although its form is not decided (its walker knew that a
    // later chunk had expanded the form): that expansion, held for the merge in a later piece, times
    // the product of the signs (`sign` is the colouring's), with its invariantHash in `hash`. Null
    // when the source holds none (the merge then expands the colouring itself).
    virtual std::unique_ptr<Invariant> borrow(const std::string& /*key*/, int /*sign*/,
                                              std::uint64_t& /*hash*/) {
        return nullptr;
    }
};

struct PieceSourceSetup {
    const GenerationParameters& p;
    const std::vector<std::int32_t>& bounds;
    int threads;
    bool useCache;
    const WalkRules* rules;    // the run's, when it passes over subtrees (null: every graph)
    IsomorphismCache& cache;   // the run's: its forms are decided
    std::uint64_t firstChunk;  // chunks before it are merged already (a resumed run)
    // The run's identity test: the source's threads may look at it (findListed) before the merge.
    const InvariantList* list = nullptr;
};

using PieceSourceFactory = std::function<std::unique_ptr<PieceSource>(const PieceSourceSetup&)>;

// Makes every later generation run of this process take its chunks from the sources that `factory`
// makes (empty: the run's own threads). The distributed front end sets it on its first process.
void setPieceSource(PieceSourceFactory factory);

}  // namespace kalvira

namespace kalvira::generation::detail {
// The factory set by setPieceSource (empty: the run's own threads).
PieceSourceFactory& pieceSourceFactory();
}  // namespace kalvira::generation::detail
