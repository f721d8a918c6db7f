#pragma once
// Helpers shared by the generation tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"

namespace kalvira::test {

// Rotation 2D scalar field, no result rank, lower ranks not included, "also simultaneous".
inline GenerationParameters scalarParameters(Transformation transformation, Dimensionality dimensionality,
                                             int edges, int minimumOrder) {
    GenerationParameters p;
    p.transformation = transformation;
    p.dimensionality = dimensionality;
    p.edgeCount = edges;
    p.minimumMomentOrder = minimumOrder;
    p.lowerRanksIncluded = 0;
    p.homogeneity = Homogeneity::Also;
    return p;
}

// A graph given as edges of node numbers, e.g. {{1,2},{1,2}}; shorter edges are padded with 0.
inline std::vector<std::int32_t> graph(const std::vector<std::vector<int>>& edges, int edgeWidth) {
    std::vector<std::int32_t> j;
    for (const auto& e : edges)
        for (int t = 0; t < edgeWidth; ++t) j.push_back(t < static_cast<int>(e.size()) ? e[t] : 0);
    return j;
}

// A coloured graph: node numbers and colours of the slots.
struct Coloured {
    std::vector<std::int32_t> j, colours;
};

// Every admissible colouring of a run, in enumeration order.
inline std::vector<Coloured> admissibleColourings(const GenerationParameters& p) {
    const int w = edgeWidth(p);
    const std::size_t slots = static_cast<std::size_t>(p.edgeCount) * w;
    std::vector<std::int32_t> j(slots), jm(slots), colours(slots);
    const int r = resultRank(p);
    int R = lowerRanksInEffect(p) ? 0 : std::min(r, p.edgeCount);
    initialgraph(j, jm, colours, p.edgeCount, w, R, p.transformation);
    firstcoloredge(j, colours, p);
    std::vector<Coloured> out;
    for (;;) {
        int order = 0;
        if (testadmissibility(j, colours, p, order) == 1) out.push_back({j, colours});
        if (nextcoloredge(j, colours, p) != 0) continue;
        if (nextfreeedges(j, p.edgeCount, w, R) == 1 && firstcoloredge(j, colours, p) != 0) continue;
        bool more = false;
        for (;;) {
            int g = nextgraph(j, jm, p.edgeCount - R, w, nodeBound(p), p.transformation, p.dimensionality);
            if (g == 0 && nextresultrank(j, p.edgeCount, w, r, R) == 0) break;
            if (firstcoloredge(j, colours, p) != 0) {
                more = true;
                break;
            }
        }
        if (!more) break;
    }
    return out;
}

}  // namespace kalvira::test
