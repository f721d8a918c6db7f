#pragma once
// The walk through the graphs of one chunk (the graphs without free edges whose first column is
// fixed), in the order of nextgraph, passing over the subtrees of graphs that can have no admissible
// colouring and counting their colourings arithmetically. docs/enumeration.md says which subtrees
// are passed over and why the counts are exact.
#include <cstdint>
#include <span>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/scratch.h"

namespace kalvira {

// Whether the generation passes over such subtrees (on by default; off walks every graph, for
// comparison: the files and the counters are the same).
void setSubtreeSkipping(bool on);
bool subtreeSkipping();

// The chunks of the graphs without free edges, in enumeration order: nextgraph moves the first
// column of the full edges (all edges in a two-slot layout, the triple edges in a three-slot one)
// like a counter and, whenever it does, sets every other column of the full edges to it and resets
// the pair edges to (1, 1, 0). So the graphs split into chunks, one per layer (number m of full
// edges) and value a of that column, and each chunk can be walked alone (ChunkWalk, or nextgraph
// from the state that the step into it leaves). The chunk is the unit of work of the threads.
class ChunkSkeleton {
  public:
    // jm: the run's bounds (kept by reference), n edges of w slots.
    ChunkSkeleton(const std::vector<std::int32_t>& jm, int n, int w);
    // The next chunk: true with m and a; false when every chunk has been given.
    bool next(int& m, std::vector<std::int32_t>& a);

  private:
    const std::vector<std::int32_t>& jm_;
    int w_, m_;
    std::vector<std::int32_t> a_;
    bool started_ = false, done_ = false;
};

// What a run's walks may decide from a graph alone; made once per run and shared by its walks.
struct WalkRules {
    explicit WalkRules(const GenerationParameters& p);

    int edgeCount, edgeWidth;
    // No field ends: every colouring is the one with every end a coordinate end.
    bool scalar;
    // The colourings are placed end by end (not edge-wise), so the number a graph has follows
    // from the degrees of its nodes (`weight`).
    bool endByEnd;
    // The fewest ends a node of an admissible colouring has (its order plus the field ranks), and
    // whether all nodes must have the same number ("only homogeneous").
    int minimumDegree;
    bool homogeneous;
    // Scalar runs: whether an edge with these node patterns passes the edge rules (the node
    // numbers increase along an edge): pair edges of two nodes (distinct, equal), triple edges of
    // three distinct nodes, two equal then one, one then two equal, all equal.
    bool pairDistinct = true, pairEqual = true;
    bool tripleDistinct = true, tripleFirstEqual = true, tripleLastEqual = true, tripleEqual = true;
    // weight[k]: the colourings the walk examines at a node of degree k (the product over the
    // nodes gives those of the graph; 0 when the node cannot get its field ends).
    std::vector<std::uint64_t> weight;
};

class ChunkWalk {
  public:
    // The chunk of m full edges (triple edges in a three-slot layout, the other edges pair edges)
    // whose first column is a (jm: the run's bounds). `runStart`: the run's first chunk, whose first
    // graph is examined whatever its colourings give; that chunk is walked whole. `skipping` off
    // walks every graph.
    ChunkWalk(const WalkRules& rules, std::span<const std::int32_t> jm, int m,
              std::span<const std::int32_t> a, bool runStart, bool skipping);

    // The next graph of the chunk that is walked, written into j (edgeCount * edgeWidth slots):
    // 1, or 0 at the end of the chunk. `skipped` grows (modulo 2^64) by the colourings of the
    // graphs passed over since the last graph. The walk stands for nextgraph: every call but the
    // chunk's first takes its scratch table, whose shortage gives -1 ("No memory for jf", caption
    // "Error in nextgraph").
    int next(std::span<std::int32_t> j, std::uint64_t& skipped, Fault* fault = nullptr);

    // Whether subtreeColourings can count this chunk's subtrees.
    bool countable() const { return countable_; }
    // The colourings examined (modulo 2^64) in the graphs of the chunk whose free slots (column 1
    // of the full edges, then column 2) begin with `prefix`, a prefix of a graph of the chunk.
    std::uint64_t subtreeColourings(std::span<const std::int32_t> prefix);

  private:
    int minimum(int k) const;
    int lower(int k) const;
    void place(int k, int x);
    void unplace(int k);
    bool dead(int k) const;
    bool gapFree() const;
    bool liveLeaf(std::uint64_t& skipped) const;
    std::uint64_t lastColumnStates(int pos, int v);
    std::uint64_t completions(int pos, int v, int degree);
    std::uint64_t countFrom(int k);
    std::uint64_t countColumnOne(int k);
    std::uint64_t lastColumn(int pos, int v, int degree);
    std::uint64_t closed(int from, int to) const;
    std::uint64_t nodeWeight(int degree) const;
    bool stepPairs();
    void write(std::span<std::int32_t> j) const;

    const WalkRules& rules_;
    int n_, w_, m_, pairs_, L_;
    std::vector<std::int32_t> a_;
    std::vector<std::int32_t> bound_, value_;
    std::vector<std::int32_t> pairNodes_, pairBound_;  // (x, y) per pair edge
    std::vector<int> degree_;                          // ends per node in the full edges
    bool prune_, countable_, degreeRules_;
    bool started_ = false, done_ = false, inPairs_ = false, deadChunk_ = false;
    std::uint64_t pairStates_ = 1;
    // The counts of the last column, kept while the columns before it do not change.
    int capDegree_;
    std::vector<std::uint64_t> memo_;
    std::vector<std::uint32_t> memoStamp_;
    std::vector<std::uint64_t> states_;
    std::vector<std::uint32_t> statesStamp_;
    std::uint32_t stamp_ = 1;
};

}  // namespace kalvira
