// The canonical form of a coloured graph: equal for relabelled copies, different for graphs that are
// not isomorphic, and a safe cache key (equal forms expand to the same record up to one sign).
#include "generation/canonical_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/stop_poll.h"
#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"
#include "generation/one_graph.h"
#include "generation_test_util.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

using test::admissibleColourings;
using test::Coloured;

std::string keyOf(const Coloured& g, const GenerationParameters& p, int* sign = nullptr) {
    std::string key;
    EXPECT_TRUE(canonicalform(g.j, g.colours, p, key, sign));
    return key;
}

bool allZero(const Invariant& inv) {
    return std::all_of(inv.coef.begin(), inv.coef.end(), [](double v) { return v == 0.0; });
}

// +1 when every coefficient of b equals a's, -1 when every one is negated, 0 otherwise (or when the
// headers or factor entries differ).
int signBetween(const Invariant& a, const Invariant& b) {
    if (a.terms != b.terms || a.factors != b.factors || a.invar != b.invar ||
        a.coef.size() != b.coef.size() || a.resultContraRank != b.resultContraRank ||
        a.resultCoRank != b.resultCoRank)
        return 0;
    bool same = true, negated = true;
    for (std::size_t t = 0; t < a.coef.size(); ++t) {
        same = same && b.coef[t] == a.coef[t];
        negated = negated && b.coef[t] == -a.coef[t];
    }
    return same ? 1 : negated ? -1 : 0;
}

bool isAlternating(const Coloured& g, int e, int w, const GenerationParameters& p) {
    if (p.transformation != Transformation::Affine) return false;
    int used = 0;
    bool covariant = false, other = false;
    for (int t = 0; t < w; ++t) {
        if (g.j[e * w + t] <= 0) continue;
        ++used;
        (g.colours[e * w + t] == ColourCovariant ? covariant : other) = true;
    }
    return used >= 2 && !(covariant && other);
}

// A relabelled copy: nodes renumbered by a random permutation, the non-free edges of each kind
// shuffled (only when no node carries two field ends, whose positions follow the slot order), and
// the slots inside every edge permuted. Returns the sign the relabelling gives the polynomial: the
// sign of every slot permutation inside an alternating form.
int relabel(const Coloured& g, Coloured& copy, const GenerationParameters& p, std::mt19937& random) {
    const int w = edgeWidth(p), edges = p.edgeCount;
    const int M = *std::max_element(g.j.begin(), g.j.end());
    std::vector<int> nodes(static_cast<std::size_t>(M));
    std::iota(nodes.begin(), nodes.end(), 1);
    std::shuffle(nodes.begin(), nodes.end(), random);
    const bool fieldPositionsFree = p.inputContravariantRank <= 1 && p.inputCovariantRank <= 1;
    std::vector<int> order(static_cast<std::size_t>(edges));
    std::iota(order.begin(), order.end(), 0);
    auto used = [&](int e) {
        int u = 0;
        for (int t = 0; t < w; ++t) u += g.j[e * w + t] > 0;
        return u;
    };
    if (fieldPositionsFree) {
        // Shuffle within runs of edges with the same number of used slots (free edges keep order).
        for (int a = 0; a < edges;) {
            int b = a;
            while (b < edges && used(b) == used(a)) ++b;
            if (used(a) > 1) std::shuffle(order.begin() + a, order.begin() + b, random);
            a = b;
        }
    }
    copy = g;
    int sign = 1;
    for (int e = 0; e < edges; ++e) {
        const int from = order[e];
        const int u = used(from);
        std::vector<int> slotOrder(static_cast<std::size_t>(u));
        std::iota(slotOrder.begin(), slotOrder.end(), 0);
        // Slots are swapped only where that keeps every field end's position at its node.
        bool swappable = fieldPositionsFree;
        for (int t = 0; t < u && swappable; ++t)
            for (int s = t + 1; s < u; ++s)
                if (g.j[from * w + t] == g.j[from * w + s] && g.colours[from * w + t] != ColourCoordinate &&
                    g.colours[from * w + t] == g.colours[from * w + s])
                    swappable = false;
        if (swappable && u > 1) std::shuffle(slotOrder.begin(), slotOrder.end(), random);
        int inversions = 0;
        for (int a = 0; a < u; ++a)
            for (int b = a + 1; b < u; ++b) inversions += slotOrder[a] > slotOrder[b];
        if (isAlternating(g, from, w, p) && inversions % 2 == 1) sign = -sign;
        for (int t = 0; t < w; ++t) {
            const int src = t < u ? slotOrder[t] : t;
            const int v = g.j[from * w + src];
            copy.j[e * w + t] = v > 0 ? nodes[v - 1] : 0;
            copy.colours[e * w + t] = g.colours[from * w + src];
        }
    }
    return sign;
}

GenerationParameters family(Transformation transformation, Dimensionality dimensionality, int edges,
                            int minimumOrder, int contra, int co, int resultContra, int resultCo, int lower,
                            int independent) {
    GenerationParameters p = test::scalarParameters(transformation, dimensionality, edges, minimumOrder);
    p.inputContravariantRank = contra;
    p.inputCovariantRank = co;
    p.resultContravariantRank = resultContra;
    p.resultCovariantRank = resultCo;
    p.lowerRanksIncluded = lower;
    p.independentTransformations = static_cast<Transformations>(independent);
    return p;
}

TEST(CanonicalForm, RelabelledCopiesKeepTheFormAndTheirPolynomialUpToTheirSign) {
    const GenerationParameters families[] = {
        family(Transformation::Affine, Dimensionality::Dim2D, 4, 2, 0, 0, 0, 0, 0, 0),
        family(Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 0, 0, 1, 0, 1, 0),
        family(Transformation::Rotation, Dimensionality::Dim3D, 3, 0, 1, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim2D, 3, 0, 1, 1, 1, 0, 1, 0),
        family(Transformation::Affine, Dimensionality::Dim3D, 3, 1, 0, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim2D3D, 3, 0, 1, 0, 0, 0, 0, 1),
        family(Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 2, 0, 0, 0, 0, 0),
    };
    std::mt19937 random(14);
    for (const GenerationParameters& p : families) {
        const std::vector<Coloured> graphs = admissibleColourings(p);
        ASSERT_FALSE(graphs.empty());
        int checked = 0, negative = 0;
        for (std::size_t i = 0; i < graphs.size(); i += 1 + graphs.size() / 60) {
            const Coloured& g = graphs[i];
            int originalSign = 0;
            const std::string key = keyOf(g, p, &originalSign);
            const auto original = onegraph(g.j, g.colours, p);
            ASSERT_TRUE(original);
            for (int round = 0; round < 4; ++round) {
                Coloured copy;
                const int sign = relabel(g, copy, p, random);
                int copySign = 0;
                EXPECT_EQ(keyOf(copy, p, &copySign), key)
                    << "family " << toInt(p.transformation) << toInt(p.dimensionality);
                const auto expanded = onegraph(copy.j, copy.colours, p);
                ASSERT_TRUE(expanded);
                if (!allZero(*original)) {
                    EXPECT_EQ(signBetween(*original, *expanded), sign);
                    // The signs against the canonical form give the relabelling's sign.
                    EXPECT_EQ(originalSign * copySign, sign);
                }
                negative += sign < 0;
                ++checked;
            }
        }
        EXPECT_GT(checked, 0);
        if (p.transformation == Transformation::Affine && p.dimensionality == Dimensionality::Dim2D &&
            p.inputContravariantRank == 0) {
            EXPECT_GT(negative, 0);  // the sign of an alternating form was exercised
        }
    }
}

TEST(CanonicalForm, EqualFormsGiveTheSameRecordUpToTheProductOfTheirSigns) {
    // Over whole runs: every pair of admissible colourings with one form expands alike, the
    // coefficients differing by the product of the two colourings' signs.
    const GenerationParameters families[] = {
        family(Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 0, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim2D, 3, 0, 1, 0, 1, 0, 1, 0),
        family(Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 2, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim3D, 3, 0, 0, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim2D, 5, 2, 0, 0, 0, 0, 0, 0),
        family(Transformation::Affine, Dimensionality::Dim2D3D, 3, 0, 1, 0, 0, 0, 0, 1),
    };
    for (const GenerationParameters& p : families) {
        struct First {
            std::string key;
            std::size_t at;
            int sign;
        };
        std::vector<First> first;
        const std::vector<Coloured> graphs = admissibleColourings(p);
        std::size_t repeats = 0, negated = 0;
        for (std::size_t i = 0; i < graphs.size(); ++i) {
            int sign = 0;
            const std::string key = keyOf(graphs[i], p, &sign);
            auto it = std::find_if(first.begin(), first.end(), [&](const First& f) { return f.key == key; });
            if (it == first.end()) {
                first.push_back({key, i, sign});
                continue;
            }
            ++repeats;
            const auto a = onegraph(graphs[it->at].j, graphs[it->at].colours, p);
            const auto b = onegraph(graphs[i].j, graphs[i].colours, p);
            ASSERT_TRUE(a && b);
            EXPECT_NE(signBetween(*a, *b), 0) << i;
            if (!allZero(*a)) {
                EXPECT_EQ(signBetween(*a, *b), it->sign * sign) << i;
                negated += it->sign * sign < 0;
            }
        }
        if (p.transformation == Transformation::Affine && p.edgeCount == 5) {
            EXPECT_GT(negated, 0u);  // repeats of the opposite sign were met
        }
        EXPECT_GT(repeats, 0u);
        EXPECT_LT(first.size(), graphs.size());
    }
}

TEST(CanonicalForm, GraphsThatAreNotIsomorphicDiffer) {
    struct Case {
        const char* what;
        GenerationParameters p;
        std::vector<std::vector<int>> a, b;
        std::vector<int> coloursA, coloursB;  // empty: every used slot a coordinate end
    };
    const GenerationParameters rot2 =
        family(Transformation::Rotation, Dimensionality::Dim2D, 6, 0, 0, 0, 0, 0, 0, 0);
    const GenerationParameters rot2two =
        family(Transformation::Rotation, Dimensionality::Dim2D, 2, 0, 0, 0, 0, 0, 0, 0);
    const GenerationParameters aff2 =
        family(Transformation::Affine, Dimensionality::Dim2D, 6, 0, 0, 0, 0, 0, 0, 0);
    const GenerationParameters vec =
        family(Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 1, 0, 0, 0, 0, 0);
    const GenerationParameters free2 =
        family(Transformation::Rotation, Dimensionality::Dim2D, 4, 0, 0, 0, 2, 0, 0, 0);
    const GenerationParameters tensor =
        family(Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 2, 0, 0, 0, 0, 0);
    const Case cases[] = {
        // Both 2-regular on six nodes.
        {"two triangles, one hexagon",
         rot2,
         {{1, 2}, {2, 3}, {1, 3}, {4, 5}, {5, 6}, {4, 6}},
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 6}},
         {},
         {}},
        {"two triangles, one hexagon (affine)",
         aff2,
         {{1, 2}, {2, 3}, {1, 3}, {4, 5}, {5, 6}, {4, 6}},
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {1, 6}},
         {},
         {}},
        // Both give every node two ends.
        {"two loops, a double edge", rot2two, {{1, 1}, {2, 2}}, {{1, 2}, {1, 2}}, {}, {}},
        // The same graph; the contravariant ends at the same nodes but on different edges.
        {"vector field colourings",
         vec,
         {{1, 2}, {1, 2}, {1, 2}},
         {{1, 2}, {1, 2}, {1, 2}},
         {2, 2, 1, 1, 1, 1},
         {2, 1, 1, 1, 1, 2}},
        // Rank-2 field, the same ends per node: the first indices of both factors are contracted
        // with each other in a, the second of node 1 with the first of node 2 in b.
        {"tensor index positions",
         tensor,
         {{1, 2}, {1, 2}, {1, 2}},
         {{1, 2}, {1, 2}, {1, 2}},
         {2, 2, 2, 1, 1, 2},
         {2, 1, 2, 2, 1, 2}},
        // The first free edge is the least significant digit of the component number.
        {"order of the free edges",
         free2,
         {{1, 1}, {1, 2}, {1}, {2}},
         {{1, 1}, {1, 2}, {2}, {1}},
         {1, 1, 1, 1, 1, 0, 1, 0},
         {1, 1, 1, 1, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const int w = edgeWidth(c.p);
        Coloured a{test::graph(c.a, w), {}}, b{test::graph(c.b, w), {}};
        auto colour = [](const std::vector<std::int32_t>& j, const std::vector<int>& given) {
            std::vector<std::int32_t> out(j.size());
            for (std::size_t i = 0; i < j.size(); ++i)
                out[i] = given.empty() ? (j[i] > 0 ? ColourCoordinate : ColourEmpty) : given[i];
            return out;
        };
        a.colours = colour(a.j, c.coloursA);
        b.colours = colour(b.j, c.coloursB);
        EXPECT_NE(keyOf(a, c.p), keyOf(b, c.p)) << c.what;
    }
}

TEST(CanonicalForm, RefusesWhatTheEnumerationNeverMakes) {
    const GenerationParameters p =
        family(Transformation::Rotation, Dimensionality::Dim2D, 2, 0, 0, 0, 0, 0, 0, 0);
    std::string key = "x";
    // A used slot after an empty one, and a used slot without a colour.
    EXPECT_FALSE(
        canonicalform(std::vector<std::int32_t>{0, 1, 1, 2}, std::vector<std::int32_t>{0, 1, 1, 1}, p, key));
    EXPECT_TRUE(key.empty());
    EXPECT_FALSE(
        canonicalform(std::vector<std::int32_t>{1, 2, 1, 2}, std::vector<std::int32_t>{1, 0, 1, 1}, p, key));
    EXPECT_TRUE(
        canonicalform(std::vector<std::int32_t>{1, 2, 1, 2}, std::vector<std::int32_t>{1, 1, 1, 1}, p, key));
    EXPECT_FALSE(key.empty());
}

TEST(CanonicalForm, CacheKeepsTheFirstValue) {
    IsomorphismCache cache;
    std::int32_t value = 7;
    EXPECT_FALSE(cache.find("a", value));
    EXPECT_TRUE(cache.insert("a", kCachedZero));
    EXPECT_TRUE(cache.insert("a", 3));
    EXPECT_TRUE(cache.find("a", value));
    EXPECT_EQ(value, kCachedZero);
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace kalvira

namespace kalvira {
namespace {

// A confirmed stop ends the search for a form at once, on any thread: nauty is told to end, and the
// form is then unknown, which the callers take like a form not in the cache. Before and after the
// stopped run the same graph has its form.
TEST(CanonicalForm, AStopEndsTheSearch) {
    // Twelve parallel edges: a large automorphism group, so that the search has many nodes.
    GenerationParameters p = test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 12, 1);
    std::vector<std::int32_t> j, colours(24, 1);
    for (int e = 0; e < 12; ++e) j.insert(j.end(), {1, 2});
    std::string before, key;
    ASSERT_TRUE(canonicalform(j, colours, p, before));
    {
        test::RecordingReporter reporter(1);
        RunStop stop(reporter, "Stop operation ?");
        ASSERT_TRUE(stop.poll());
        EXPECT_FALSE(canonicalform(j, colours, p, key));
        EXPECT_TRUE(key.empty());
        bool onHelper = true;
        std::thread helper([&] { onHelper = canonicalform(j, colours, p, key); });
        helper.join();
        EXPECT_FALSE(onHelper);
    }
    ASSERT_TRUE(canonicalform(j, colours, p, key));
    EXPECT_EQ(key, before);
}

}  // namespace
}  // namespace kalvira
