// The pieces of the chunk walk keep their entries' memory from piece to piece: a piece that walked
// other chunks before must give exactly what a new one gives.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kalvira
