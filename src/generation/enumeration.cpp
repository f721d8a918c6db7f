/*
 * Runs the plain path of a run through every graph and colouring. start allocates the edge, bound
 * and colour arrays, builds the initial graph and gives it its first colouring. advance steps the
 * colouring; when a graph's colourings are exhausted it moves on through the chunk walk (only with
 * rules and no free edges), the free-edge placements, nextgraph and then nextresultrank, in that
 * order. resumeAfterLayer drops the walk and continues with the layers of free edges.
 * formatProgress and slotZeroNodes build the progress line.
 */
#include "generation/enumeration.h"

#include <algorithm>
#include <charconv>

#include "core/stop_poll.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"

namespace kalvira::generation::detail {

namespace {
constexpr std::size_t kMaxLineText = 255;
}  // namespace

void formatProgress(std::string& text, const std::int16_t* nodes, int edges) {
    text.clear();
    char buffer[16];
    // The loop stops once the text reaches kMaxLineText; the last number can run past it, so the
    // resize below cuts the text back to 255 characters.
    for (int e = 0; e < edges && text.size() < kMaxLineText; ++e) {
        text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(nodes[e])).ptr);
        text += ' ';
    }
    if (text.size() > kMaxLineText) text.resize(kMaxLineText);
}

void slotZeroNodes(const std::vector<std::int32_t>& j, int n, int w, std::vector<std::int16_t>& nodes) {
    const std::size_t edges = static_cast<std::size_t>(std::max(0, n));
    if (nodes.size() != edges) nodes.resize(edges);
    for (std::size_t e = 0; e < edges; ++e)
        nodes[e] = static_cast<std::int16_t>(j[e * static_cast<std::size_t>(w)]);
}

int Enumeration::start(Fault& fault) {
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
    // For example, r_ = 3 with edgeCount = 2 gives R_ = 2, and lower ranks in effect give 0.
    R_ = lowerRanksInEffect(p_) ? 0 : std::min(r_, std::max(0, p_.edgeCount));
    initialgraph(j_, jm_, colours_, p_.edgeCount, w_, R_, p_.transformation);
    // The chunk walk is used only with rules and no free edges, since the walk starts from the
    // initial graph.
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

int Enumeration::advance(Fault& fault) {
    // A result of 1 or -1 is returned as it is; only 0 (colourings exhausted) moves on to another
    // graph.
    int r = nextcoloredge(j_, colours_, p_, &fault);
    if (r != 0) return r;
    if (walk_) return advanceWalk(fault);
    // A new placement of free edges gets its first colouring. A 0 from firstcoloredge (wrong
    // counts per node) falls through to the nextgraph loop below.
    if (nextfreeedges(j_, p_.edgeCount, w_, R_) == 1) {
        r = firstcoloredge(j_, colours_, p_, &fault);
        if (r != 0) return r;
    }
    for (;;) {
        stoppoint();
        int g = nextgraph(j_, jm_, p_.edgeCount - R_, w_, nodeBound_, p_.transformation, p_.dimensionality,
                          &fault);
        if (g < 0) return -1;
        // When nextgraph is exhausted, the next result rank is tried; 0 ends the run.
        if (g == 0 && nextresultrank(j_, p_.edgeCount, w_, r_, R_) == 0) return 0;
        r = firstcoloredge(j_, colours_, p_, &fault);
        if (r != 0) return r;
    }
}

void Enumeration::passOverColourings() {
    if (skipColourings_) skipped_ += skipcolourings(j_, colours_, p_);
}

int Enumeration::resumeAfterLayer(Fault& fault) {
    walk_.reset();
    skeleton_.reset();
    int g = 0;
    for (;;) {
        // On the first pass g is 0, so the search starts with the next result rank.
        if (g == 0 && nextresultrank(j_, p_.edgeCount, w_, r_, R_) == 0) return 0;
        const int r = firstcoloredge(j_, colours_, p_, &fault);
        if (r != 0) return r;
        g = nextgraph(j_, jm_, p_.edgeCount - R_, w_, nodeBound_, p_.transformation, p_.dimensionality,
                      &fault);
        if (g < 0) return -1;
    }
}

int Enumeration::advanceWalk(Fault& fault) {
    int m = 0;
    std::vector<std::int32_t> a;
    for (;;) {
        stoppoint();
        const int g = walk_->next(j_, skipped_, &fault);
        if (g < 0) return -1;
        if (g == 0) {
            // When a chunk's walk is exhausted, the skeleton's next chunk starts a fresh walk.
            // Unlike start, its walk is built with false as the first flag.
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

}  // namespace kalvira::generation::detail
