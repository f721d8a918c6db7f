// The pieces of the chunk walk keep their entries' memory from piece to piece: a piece that walked
// other chunks before must give exactly what a new one gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "generation/canonical_form.h"
#include "generation/chunk_runner.h"
#include "generation/chunk_work.h"
#include "generation/graph_walk.h"
#include "generation_test_util.h"

namespace kalvira {
namespace {

using generation::detail::Entry;
using generation::detail::Piece;

// What the merge reads of a piece.
struct Seen {
    std::size_t graphs = 0, colourings = 0;
    std::vector<std::int16_t> lastNodes;
    int endState = 0;
    std::vector<std::tuple<std::size_t, std::uint64_t, bool, bool, bool, int, int, std::vector<std::int32_t>,
                           std::vector<std::int32_t>, std::string, bool, bool, std::string>>
        entries;
    bool operator==(const Seen&) const = default;
};

Seen seen(const Piece& piece) {
    Seen s{piece.graphs, piece.colourings, piece.lastNodes, piece.endState, {}};
    for (const Entry& e : piece.admissible)
        s.entries.emplace_back(e.at, e.order, e.admissible, e.keyed, e.known, e.sign, e.largestOrder, e.edges,
                               e.colours, e.key, e.result != nullptr, e.interrupted, e.fault.text);
    return s;
}

// Every chunk of a run walked in order with the cache on: with `reuse` one piece walks them all (as
// the one-thread walk does), else each piece is new (and taken away when handed on).
std::vector<Seen> walkAll(const GenerationParameters& p, bool reuse, bool skipping) {
    std::vector<std::int32_t> bounds;
    bool chunked = false;
    Fault fault;
    EXPECT_EQ(chunkbounds(p, bounds, chunked, fault), 0);
    EXPECT_TRUE(chunked);
    const WalkRules rules(p);
    IsomorphismCache cache;
    std::vector<Seen> out;
    const std::function<bool(Piece &&)> emit = [&](Piece&& piece) {
        out.push_back(seen(piece));
        if (!reuse) Piece taken = std::move(piece);
        return true;
    };
    // The colourings to expand are marked as an expansion would leave them, so that marks left over
    // in a reused entry show.
    const std::function<void(Entry&)> mark = [](Entry& entry) {
        entry.result = std::make_unique<Invariant>();
        entry.interrupted = true;
        entry.fault.text = "expanded";
    };
    ChunkOrder order(p, bounds);
    ChunkTask task;
    Piece kept;
    while (order.next(task)) {
        Piece fresh;
        Piece& piece = reuse ? kept : fresh;
        piece.reset();
        std::uint64_t claimOrder = task.index << generation::detail::kChunkOrderShift;
        const int result =
            generation::detail::walkChunk(p, bounds, task.m, task.a, task.index == 0, cache, true,
                                          skipping ? &rules : nullptr, piece, claimOrder, emit, mark);
        EXPECT_EQ(result, 0);
        piece.endState = result;
        out.push_back(seen(piece));
    }
    return out;
}

TEST(ChunkPieces, AReusedPieceGivesWhatANewOneGives) {
    const GenerationParameters families[] = {
        test::scalarParameters(Transformation::Affine, Dimensionality::Dim2D, 7, 2),
        test::scalarParameters(Transformation::Rotation, Dimensionality::Dim3D, 5, 2),
        test::scalarParameters(Transformation::Affine, Dimensionality::Dim3D, 4, 1),
    };
    for (const GenerationParameters& p : families) {
        for (const bool skipping : {false, true}) {
            const std::vector<Seen> fresh = walkAll(p, false, skipping);
            const std::vector<Seen> reused = walkAll(p, true, skipping);
            // Enough pieces with entries that the later ones run in the memory of earlier ones.
            std::size_t withEntries = 0;
            for (const Seen& s : fresh) withEntries += s.entries.empty() ? 0 : 1;
            EXPECT_GT(withEntries, 2u) << p.edgeCount;
            ASSERT_EQ(fresh.size(), reused.size()) << p.edgeCount;
            for (std::size_t k = 0; k < fresh.size(); ++k)
                EXPECT_TRUE(fresh[k] == reused[k]) << p.edgeCount << " edges, piece " << k;
        }
    }
}

// The pieces of a run's chunks walked one by one (`block` 0) or in rows of `block` chunks with the
// short ones joined, each walk with a new cache; pieces are handed on at `limits`.
std::vector<WalkedPiece> walkInRows(const GenerationParameters& p, std::size_t block,
                                    const generation::detail::PieceLimits& limits = {}) {
    std::vector<std::int32_t> bounds;
    bool chunked = false;
    Fault fault;
    EXPECT_EQ(chunkbounds(p, bounds, chunked, fault), 0);
    const WalkRules rules(p);
    IsomorphismCache cache;
    std::vector<WalkedPiece> out;
    const std::function<bool(WalkedPiece &&)> keep = [&](WalkedPiece&& piece) {
        out.push_back(std::move(piece));
        return true;
    };
    const std::function<WalkedPiece(std::uint64_t)> noMemory = [](std::uint64_t) {
        ADD_FAILURE() << "out of memory";
        return WalkedPiece();
    };
    ChunkOrder order(p, bounds);
    std::vector<ChunkTask> row;
    ChunkTask task;
    bool more = true;
    while (more) {
        more = order.next(task);
        if (more) row.push_back(task);
        if (row.empty() || (more && row.size() < std::max<std::size_t>(block, 1))) continue;
        if (block == 0)
            EXPECT_TRUE(walkchunk(p, bounds, row.front(), cache, true, &rules, keep, limits));
        else
            EXPECT_TRUE(walkchunks(p, bounds, row, cache, true, &rules, keep, noMemory, limits));
        row.clear();
    }
    return out;
}

// What the merge makes of the pieces: every admissible colouring at its place in the run, the
// counts, and the progress shown at each chunk end. Each piece must start at the first chunk that
// the pieces before it have not ended.
struct Merged {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string, std::vector<std::int32_t>, bool>> found;
    std::uint64_t colourings = 0, knownZeros = 0, knownIdentical = 0, chunks = 0;
    std::vector<std::vector<std::int16_t>> shown;
    bool operator==(const Merged&) const = default;
};

// A colouring whose form was expanded before it (in this piece or an earlier one) is decided when
// the merge meets it, so it is counted as known here whether or not the walk counted it already.
Merged merge(const std::vector<WalkedPiece>& pieces, std::size_t& joined, std::size_t& split) {
    Merged m;
    joined = split = 0;
    std::vector<std::int16_t> lastShown;
    std::map<std::string, bool> expanded;  // form -> its expansion is zero
    for (const WalkedPiece& piece : pieces) {
        EXPECT_EQ(piece.chunk, m.chunks);
        for (const WalkedColouring& c : piece.admissible) {
            const auto it = expanded.find(c.key);
            if (c.keyed && !c.result && !c.borrows && c.fault.empty() && it != expanded.end()) {
                ++(it->second ? m.knownZeros : m.knownIdentical);
                continue;
            }
            if (c.keyed && c.result) expanded.try_emplace(c.key, isZeroInvariant(*c.result));
            m.found.emplace_back(m.colourings + c.at, c.chunk, c.key, c.colours, c.result != nullptr);
        }
        m.colourings += piece.colourings;
        m.knownZeros += piece.knownZeros;
        m.knownIdentical += piece.knownIdentical;
        if (piece.graphs > 0) lastShown = piece.lastNodes;
        if (piece.endState == 1) {
            ++split;
            continue;
        }
        EXPECT_EQ(piece.endState, 0);
        EXPECT_GE(piece.chunksEnded, 1u);
        joined += piece.chunksEnded > 1 ? 1 : 0;
        m.chunks += piece.chunksEnded;
        m.shown.push_back(lastShown);
    }
    return m;
}

// Chunks walked in rows and joined give the merge what they give one by one: the same colourings at
// the same places, the same counts, and pieces that start where the ones before them end; only the
// progress is shown less often (at the end of each joined piece, the same graph as one by one).
TEST(ChunkPieces, JoinedChunksGiveWhatTheirOwnPiecesGive) {
    const GenerationParameters families[] = {
        test::scalarParameters(Transformation::Affine, Dimensionality::Dim2D, 9, 2),
        test::scalarParameters(Transformation::Affine, Dimensionality::Dim3D, 4, 1),
    };
    std::size_t splitChunks = 0;  // pieces of chunks too long for one: they go between joined ones
    std::size_t fewerLarge = 0;   // families with fewer pieces at the larger sizes
    for (const GenerationParameters& p : families) {
        std::size_t joined = 0, split = 0;
        const std::vector<WalkedPiece> single = walkInRows(p, 0);
        const Merged one = merge(single, joined, split);
        EXPECT_GT(one.found.size(), 10u);
        for (const std::size_t block : {3, 32}) {
            std::size_t rowJoined = 0, rowSplit = 0;
            const Merged rows = merge(walkInRows(p, block), rowJoined, rowSplit);
            EXPECT_EQ(rows.found, one.found) << p.edgeCount << " edges, rows of " << block;
            EXPECT_EQ(rows.colourings, one.colourings);
            EXPECT_EQ(rows.knownZeros, one.knownZeros);
            EXPECT_EQ(rows.knownIdentical, one.knownIdentical);
            EXPECT_EQ(rows.chunks, one.chunks);
            EXPECT_EQ(rowSplit, split);
            // Each joined piece shows what the last of its chunks shows one by one.
            EXPECT_EQ(rows.shown.back(), one.shown.back());
            if (block > 1) {
                EXPECT_GT(rowJoined, 0u) << p.edgeCount << " edges, rows of " << block;
            }
        }
        splitChunks += split;
        // Larger pieces (those sent as messages, without their time limit, which would make the
        // count depend on the machine) hold the same, in fewer pieces.
        using generation::detail::kMessagePieceLimits;
        const std::vector<WalkedPiece> usual = walkInRows(p, 32),
                                       large = walkInRows(
                                           p, 32,
                                           {kMessagePieceLimits.graphs, kMessagePieceLimits.admissible});
        std::size_t largeJoined = 0, largeSplit = 0;
        const Merged inLarge = merge(large, largeJoined, largeSplit);
        EXPECT_EQ(inLarge.found, one.found) << p.edgeCount << " edges, larger pieces";
        EXPECT_EQ(inLarge.colourings, one.colourings);
        EXPECT_EQ(inLarge.chunks, one.chunks);
        EXPECT_LE(large.size(), usual.size()) << p.edgeCount << " edges";
        fewerLarge += large.size() < usual.size() ? 1 : 0;
        // Nothing is decided in these walks (no merge): what the pieces count as known are
        // colourings of forms that an earlier colouring expanded, counted by the walk.
        std::uint64_t counted = 0;
        for (const WalkedPiece& piece : single) counted += piece.knownZeros + piece.knownIdentical;
        EXPECT_GT(counted, 0u) << p.edgeCount << " edges";
        EXPECT_LE(largeSplit, split);
        // A time limit that is always due hands a piece on at every admissible colouring: the same
        // again, in more pieces.
        const std::vector<WalkedPiece> timed =
            walkInRows(p, 32,
                       generation::detail::PieceLimits{generation::detail::kPieceGraphs,
                                                       generation::detail::kPieceAdmissible, 1e-12});
        std::size_t timedJoined = 0, timedSplit = 0;
        const Merged inTimed = merge(timed, timedJoined, timedSplit);
        EXPECT_EQ(inTimed.found, one.found) << p.edgeCount << " edges, timed pieces";
        EXPECT_EQ(inTimed.colourings, one.colourings);
        EXPECT_EQ(inTimed.chunks, one.chunks);
        EXPECT_GT(timedSplit, split) << p.edgeCount << " edges";
    }
    EXPECT_GT(splitChunks, 0u);
    EXPECT_GT(fewerLarge, 0u);
}

}  // namespace
}  // namespace kalvira
