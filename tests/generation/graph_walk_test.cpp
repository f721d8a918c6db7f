// The chunk walk against nextgraph: the same graphs in the same order, and the colourings of every
// subtree it passes over counted exactly.
#include "generation/graph_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/enumeration.h"
#include "generation/graph_enumeration.h"
#include "generation_test_util.h"

namespace kalvira {
namespace {

// One graph of the layer without free edges, as nextgraph gives it, with the colourings the run
// examines in it.
struct Walked {
    std::vector<std::int32_t> j;
    std::uint64_t colourings = 0;
};

struct Chunk {
    int m = 0;
    std::vector<std::int32_t> a;
    std::vector<Walked> graphs;
};

// Every graph of the layer without free edges, by nextgraph, split into chunks (number of full
// edges and their first column).
std::vector<Chunk> referenceChunks(const GenerationParameters& p, std::vector<std::int32_t>& jm) {
    const int w = edgeWidth(p), n = p.edgeCount;
    const std::size_t slots = static_cast<std::size_t>(n) * w;
    std::vector<std::int32_t> j(slots), colours(slots);
    jm.assign(slots, 0);
    initialgraph(j, jm, colours, n, w, 0, p.transformation);
    std::vector<Chunk> chunks;
    bool first = true;
    for (;;) {
        int m = n;
        if (w == 3)
            while (m > 0 && j[static_cast<std::size_t>(m - 1) * w + 2] == 0) --m;
        std::vector<std::int32_t> a;
        for (int e = 0; e < m; ++e) a.push_back(j[static_cast<std::size_t>(e) * w]);
        if (chunks.empty() || chunks.back().m != m || chunks.back().a != a) chunks.push_back({m, a, {}});
        Walked g{j, 0};
        const int start = firstcoloredge(j, colours, p);
        if (start == 1 || first) {
            do ++g.colourings;
            while (nextcoloredge(j, colours, p) != 0);
        }
        first = false;
        chunks.back().graphs.push_back(g);
        if (nextgraph(j, jm, n, w, nodeBound(p), p.transformation, p.dimensionality) == 0) break;
    }
    return chunks;
}

// The free slots of a graph in the walk's order: column 1 of the m full edges, then column 2.
std::vector<std::int32_t> freeSlots(const std::vector<std::int32_t>& j, int m, int w) {
    std::vector<std::int32_t> out;
    for (int c = 1; c < w; ++c)
        for (int e = 0; e < m; ++e) out.push_back(j[static_cast<std::size_t>(e) * w + c]);
    return out;
}

struct Family {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int edges, minimumOrder;
    int contra = 0, co = 0, independent = 0, homogeneity = 2;
    int resultContra = 0, resultCo = 0, lower = 0, symmetric = 0;
};

GenerationParameters parameters(const Family& f) {
    GenerationParameters p =
        test::scalarParameters(f.transformation, f.dimensionality, f.edges, f.minimumOrder);
    p.inputContravariantRank = f.contra;
    p.inputCovariantRank = f.co;
    p.independentTransformations = static_cast<Transformations>(f.independent);
    p.homogeneity = static_cast<Homogeneity>(f.homogeneity);
    p.resultContravariantRank = f.resultContra;
    p.resultCovariantRank = f.resultCo;
    p.lowerRanksIncluded = f.lower;
    p.symmetricField = f.symmetric;
    return p;
}

// Every graph of a run, with free edges or without, in the run's order (the plain path's
// enumeration walking every colouring).
std::vector<std::vector<std::int32_t>> everyGraph(const GenerationParameters& p) {
    generation::detail::Enumeration enumeration(p, nullptr);
    Fault fault;
    std::vector<std::vector<std::int32_t>> graphs;
    if (enumeration.start(fault) < 0) return graphs;
    do
        if (graphs.empty() || graphs.back() != enumeration.edges()) graphs.push_back(enumeration.edges());
    while (enumeration.advance(fault) == 1);
    return graphs;
}

const Family kFamilies[] = {
    {"affine 2D scalar", Transformation::Affine, Dimensionality::Dim2D, 6, 2},
    {"affine 2D scalar, order 0", Transformation::Affine, Dimensionality::Dim2D, 5, 0},
    {"rotation 2D only homogeneous", Transformation::Rotation, Dimensionality::Dim2D, 5, 1, 0, 0, 0, 0},
    {"rotation 3D scalar", Transformation::Rotation, Dimensionality::Dim3D, 4, 2},
    {"affine 3D scalar", Transformation::Affine, Dimensionality::Dim3D, 4, 2},
    {"affine A:2D,B:3D scalar", Transformation::Affine, Dimensionality::Dim2D3D, 4, 1, 0, 0, 1},
    {"affine A:3D,B:2D scalar", Transformation::Affine, Dimensionality::Dim3D2D, 4, 1, 0, 0, 1},
    {"rotation 2D vector field", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 1},
    {"rotation 2D tensor field", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 2},
    {"affine 2D mixed field", Transformation::Affine, Dimensionality::Dim2D, 4, 1, 1, 1},
    {"affine 3D vector field", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 1},
    {"affine 3D covariant field", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 0, 1},
    {"affine 3D mixed field", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 1, 1},
    {"affine 2D independent vector field", Transformation::Affine, Dimensionality::Dim2D, 4, 1, 1, 0, 1},
};

// Families whose graphs have free edges (results with a rank, lower ranks): the layers with free
// edges are walked on the plain path, graph by graph.
const Family kFreeEdgeFamilies[] = {
    {"affine 2D vector field, vector result", Transformation::Affine, Dimensionality::Dim2D, 4, 1, 1, 0, 0, 2,
     1},
    {"affine 2D mixed field, lower ranks", Transformation::Affine, Dimensionality::Dim2D, 4, 0, 1, 1, 0, 2, 1,
     1, 1},
    {"affine 2D covariant field, two covariant free ends", Transformation::Affine, Dimensionality::Dim2D, 4,
     1, 0, 1, 0, 2, 0, 2},
    {"affine 3D vector field, vector result", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 1, 0, 0, 2,
     1},
    {"affine 3D mixed field, lower ranks", Transformation::Affine, Dimensionality::Dim3D, 3, 0, 1, 1, 0, 2, 1,
     1, 1},
    {"rotation 2D tensor field, tensor result", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 2, 0,
     0, 2, 2},
    {"rotation 2D symmetric field, lower ranks", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 2, 0,
     0, 2, 2, 0, 1, 1},
    {"rotation 2D vector field, only homogeneous, lower ranks", Transformation::Rotation,
     Dimensionality::Dim2D, 4, 1, 1, 0, 0, 0, 2, 0, 1},
    {"rotation A:2D,B:3D vector field, free end", Transformation::Rotation, Dimensionality::Dim2D3D, 4, 0, 1,
     0, 1, 2, 1},
    {"affine A:2D,B:3D vector field, free end", Transformation::Affine, Dimensionality::Dim2D3D, 3, 0, 1, 0,
     1, 2, 1},
    {"affine 2D independent mixed field, lower ranks", Transformation::Affine, Dimensionality::Dim2D, 3, 0, 1,
     1, 1, 2, 1, 1, 1},
};

// Walking each chunk with skipping gives nextgraph's graphs in its order, leaving out only graphs
// without admissible colourings, and the colourings counted for the left-out ones add up to theirs.
TEST(ChunkWalk, SameGraphsAndColouringsAsNextgraph) {
    for (const Family& f : kFamilies) {
        const GenerationParameters p = parameters(f);
        std::vector<std::int32_t> jm;
        const std::vector<Chunk> chunks = referenceChunks(p, jm);
        const WalkRules rules(p);
        std::uint64_t passedOver = 0, total = 0;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const Chunk& chunk = chunks[c];
            for (const bool skipping : {false, true}) {
                ChunkWalk walk(rules, jm, chunk.m, chunk.a, c == 0, skipping);
                std::vector<std::int32_t> j(jm.size());
                std::uint64_t skipped = 0, counted = 0;
                std::size_t at = 0;
                while (walk.next(j, skipped) == 1) {
                    while (at < chunk.graphs.size() && chunk.graphs[at].j != j) {
                        // A graph left out has no admissible colouring.
                        std::vector<std::int32_t> colours(j.size());
                        const std::vector<std::int32_t>& g = chunk.graphs[at].j;
                        if (firstcoloredge(g, colours, p) == 1) {
                            do {
                                int order = 0;
                                EXPECT_NE(testadmissibility(g, colours, p, order), 1) << f.name;
                            } while (nextcoloredge(g, colours, p) != 0);
                        }
                        EXPECT_TRUE(skipping) << f.name << " chunk " << c;
                        counted += chunk.graphs[at].colourings;
                        ++at;
                    }
                    ASSERT_LT(at, chunk.graphs.size()) << f.name << " chunk " << c;
                    ++at;
                }
                for (; at < chunk.graphs.size(); ++at) counted += chunk.graphs[at].colourings;
                EXPECT_EQ(skipped, counted) << f.name << " chunk " << c << (skipping ? " skipping" : "");
                if (skipping) passedOver += skipped;
            }
            for (const Walked& g : chunk.graphs) total += g.colourings;
        }
        // The families are chosen so that something is passed over.
        if (f.contra == 0 || f.independent == 0) {
            EXPECT_GT(passedOver, 0u) << f.name << " of " << total;
        }
    }
}

// The count of a subtree, for random prefixes of random graphs, against walking the subtree.
TEST(ChunkWalk, SubtreeCountEqualsWalkingIt) {
    std::mt19937 random(28);
    for (const Family& f : kFamilies) {
        const GenerationParameters p = parameters(f);
        std::vector<std::int32_t> jm;
        const std::vector<Chunk> chunks = referenceChunks(p, jm);
        const WalkRules rules(p);
        const int w = edgeWidth(p);
        int tried = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const Chunk& chunk = chunks[random() % chunks.size()];
            ChunkWalk walk(rules, jm, chunk.m, chunk.a, false, true);
            if (!walk.countable()) continue;
            const Walked& g = chunk.graphs[random() % chunk.graphs.size()];
            std::vector<std::int32_t> prefix = freeSlots(g.j, chunk.m, w);
            prefix.resize(random() % (prefix.size() + 1));
            std::uint64_t expected = 0;
            for (const Walked& h : chunk.graphs) {
                const std::vector<std::int32_t> slots = freeSlots(h.j, chunk.m, w);
                if (std::equal(prefix.begin(), prefix.end(), slots.begin())) expected += h.colourings;
            }
            EXPECT_EQ(walk.subtreeColourings(prefix), expected)
                << f.name << " m " << chunk.m << " prefix length " << prefix.size();
            ++tried;
        }
        if (f.independent == 0 || f.contra == 0) {
            EXPECT_GT(tried, 0) << f.name;
        }
    }
}

// Passing over colourings: at every colouring of random graphs that is not admissible, the jump of
// skipcolourings lands on the colouring that nextcoloredge reaches after as many steps as it counts,
// and every colouring stepped over is not admissible either. The graphs are those of the run, with
// and without free edges.
TEST(ColouringSkip, CountEqualsWalkingIt) {
    std::mt19937 random(29);
    std::vector<Family> families(std::begin(kFamilies), std::end(kFamilies));
    families.insert(families.end(), std::begin(kFreeEdgeFamilies), std::end(kFreeEdgeFamilies));
    for (const Family& f : families) {
        if (f.contra == 0 && f.co == 0) continue;
        const GenerationParameters p = parameters(f);
        const int w = edgeWidth(p);
        // The graphs whose colourings are walked.
        std::vector<std::vector<std::int32_t>> graphs;
        for (std::vector<std::int32_t>& j : everyGraph(p)) {
            std::vector<std::int32_t> colours(j.size());
            if (firstcoloredge(j, colours, p) == 1) graphs.push_back(std::move(j));
        }
        ASSERT_FALSE(graphs.empty()) << f.name;
        std::uint64_t passed = 0, jumps = 0, tested = 0, passedWithFreeEnds = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const std::vector<std::int32_t>& j = graphs[random() % graphs.size()];
            bool freeEnds = false;
            for (int e = 0; e < p.edgeCount; ++e)
                if (j[static_cast<std::size_t>(e) * w + 1] == 0) freeEnds = true;
            std::vector<std::int32_t> colours(j.size());
            firstcoloredge(j, colours, p);
            std::vector<std::vector<std::int32_t>> walk;
            std::vector<bool> admissible;
            do {
                int order = 0;
                walk.push_back(colours);
                admissible.push_back(testadmissibility(j, colours, p, order) == 1);
            } while (nextcoloredge(j, colours, p) == 1);
            for (std::size_t i = 0; i < walk.size(); ++i) {
                if (admissible[i]) continue;
                std::vector<std::int32_t> jumped = walk[i];
                const std::uint64_t n = skipcolourings(j, jumped, p);
                ++tested;
                if (n == 0) {
                    EXPECT_EQ(jumped, walk[i]) << f.name;
                    continue;
                }
                ASSERT_LT(i + n, walk.size()) << f.name;
                EXPECT_EQ(jumped, walk[i + n]) << f.name << " colouring " << i << " of " << walk.size();
                for (std::size_t k = i + 1; k <= i + n; ++k)
                    EXPECT_FALSE(admissible[k]) << f.name << " " << k;
                passed += n;
                if (freeEnds) passedWithFreeEnds += n;
                ++jumps;
            }
        }
        // Edge-wise colourings are walked one by one; the affine edge rules reject most others, and
        // free ends of the wrong kind are passed over too.
        const bool edgeWise = f.independent != 0 && f.transformation == Transformation::Affine;
        if (edgeWise) {
            EXPECT_EQ(passed, 0u) << f.name;
        } else if (f.transformation == Transformation::Affine) {
            EXPECT_GT(jumps, 0u) << f.name << " of " << tested;
        }
        if (!edgeWise && f.resultContra + f.resultCo > 0) {
            EXPECT_GT(passedWithFreeEnds, 0u) << f.name << " of " << tested;
        }
    }
}

}  // namespace
}  // namespace kalvira
