#pragma once
// The walk through every graph and every colouring of a run, in the program's order, one colouring
// at a time (the plain path), and the progress text of a graph.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/graph_walk.h"
#include "generation/scratch.h"

namespace kalvira::generation::detail {

// The progress text of one colouring: one "%hd " per edge with the node of its slot 0.
void formatProgress(std::string& text, const std::int16_t* nodes, int edges);

// The node of slot 0 of each of the n edges of j (w slots each): what the progress line shows of a
// graph. Called for every graph of a walk, so it allocates only when the size changes.
void slotZeroNodes(const std::vector<std::int32_t>& j, int n, int w, std::vector<std::int16_t>& nodes);

class Enumeration {
  public:
    // With `rules` the graphs without free edges are walked chunk by chunk, passing over the
    // subtrees that can give no admissible colouring (their colourings are counted in
    // takeSkipped()), and passOverColourings passes over colourings.
    Enumeration(const GenerationParameters& p, const WalkRules* rules)
        : p_(p), rules_(rules), skipColourings_(rules && rules->endByEnd && !rules->scalar) {}

    // Sets up the arrays and the first graph with its first colouring. Returns 0, or -1 with the
    // message in `fault`.
    int start(Fault& fault);

    // Steps to the next colouring: 1 when there is one, 0 when all are done, -1 after a failed
    // allocation (message in `fault`).
    int advance(Fault& fault);

    // Goes on after the graphs with the current number of free edges were walked elsewhere (as
    // advance does when nextgraph is exhausted): 1 with the first colouring of the next graph with
    // one free edge more, 0 when there is none, -1 after a failed allocation.
    int resumeAfterLayer(Fault& fault);

    // The colouring in colours() is not admissible: with skipping on, moves it over the colourings
    // after it that fail alike (skipcolourings), which are counted in takeSkipped(); advance goes on
    // from the last of them.
    void passOverColourings();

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
    int advanceWalk(Fault& fault);

    const GenerationParameters& p_;
    const WalkRules* rules_;
    // The colourings of a graph are a counter that skipcolourings can jump in.
    const bool skipColourings_;
    int w_ = 2, r_ = 0, R_ = 0, nodeBound_ = 1;
    std::vector<std::int32_t> j_, jm_, colours_;
    std::optional<ChunkSkeleton> skeleton_;
    std::optional<ChunkWalk> walk_;
    std::uint64_t skipped_ = 0;
};

}  // namespace kalvira::generation::detail
