#pragma once
// Helpers shared by the generation tests.
#include <cstdint>
#include <string>
#include <vector>

#include "core/generation_parameters.h"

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

}  // namespace kalvira::test
