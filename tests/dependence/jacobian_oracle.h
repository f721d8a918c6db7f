#pragma once
// An exact Jacobian-rank checker written apart from the program's exact test (no FLINT, its own
// moment numbering, derivatives and elimination), used as the oracle of the tests: the invariants
// of a file, one row per component in the order of the independence matrix (all first components,
// then all second components, ...), evaluated modulo the Mersenne prime 2^61 - 1 at a few random
// points; the rows independent of the rows before them are taken where the rank is largest.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"

namespace kalvira::test {

struct OracleResult {
    int rank = 0;
    std::vector<int> independent;  // 0-based invariants in the order rows are taken (first occurrence)
};

class JacobianOracle {
  public:
    static constexpr std::uint64_t P = (std::uint64_t(1) << 61) - 1;

    // Reads the invariants (components as the reader counts them) of a file.
    static std::vector<formats::invlc> read(const std::string& file, const GenerationParameters& p) {
        formats::InvlcList list;
        ListExtremes ext;
        RecordingReporter r;
        readinvariantlist(file, "", p, r, list, ext);
        return std::vector<formats::invlc>(list.begin(), list.end());
    }

    static OracleResult rank(const std::vector<const formats::invlc*>& inv, int points = 3) {
        std::map<std::vector<std::int16_t>, int> moments;
        for (const formats::invlc* n : inv)
            for (int t = 0; t < n->inv.terms; ++t)
                for (int k = 0; k < n->inv.factors; ++k) {
                    const std::int16_t* e = n->inv.term(t) + k * n->inv.factorWidth();
                    moments.emplace(std::vector<std::int16_t>(e, e + n->inv.factorWidth()), 0);
                }
        int G = 0;
        for (auto& [key, index] : moments) index = G++;
        std::vector<std::pair<int, int>> rows;  // (invariant, component)
        int maxC = 1;
        for (const formats::invlc* n : inv) maxC = std::max(maxC, n->components);
        for (int c = 0; c < maxC; ++c)
            for (std::size_t j = 0; j < inv.size(); ++j)
                if (c < inv[j]->components) rows.emplace_back(static_cast<int>(j), c);

        std::mt19937_64 gen(20261213);
        OracleResult best;
        std::vector<int> bestPivots;
        for (int point = 0; point < points; ++point) {
            std::vector<std::uint64_t> x(G);
            for (auto& value : x) value = gen() % P;
            std::vector<std::vector<std::uint64_t>> basis;  // echelon rows with their pivot column
            std::vector<int> pivotColumn, pivots;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::vector<std::uint64_t> row = gradient(*inv[rows[r].first], rows[r].second, moments, x, G);
                for (std::size_t b = 0; b < basis.size(); ++b) {
                    const std::uint64_t f = row[pivotColumn[b]];
                    if (f == 0) continue;
                    for (int k = 0; k < G; ++k) row[k] = sub(row[k], mul(f, basis[b][k]));
                }
                int lead = -1;
                for (int k = 0; k < G && lead < 0; ++k)
                    if (row[k] != 0) lead = k;
                if (lead < 0) continue;
                const std::uint64_t inverse = power(row[lead], P - 2);
                for (auto& value : row) value = mul(value, inverse);
                for (auto& b : basis) {  // keep the basis reduced in the new pivot column
                    const std::uint64_t f = b[lead];
                    if (f == 0) continue;
                    for (int k = 0; k < G; ++k) b[k] = sub(b[k], mul(f, row[k]));
                }
                basis.push_back(std::move(row));
                pivotColumn.push_back(lead);
                pivots.push_back(static_cast<int>(r));
            }
            if (static_cast<int>(pivots.size()) > best.rank || point == 0) {
                best.rank = static_cast<int>(pivots.size());
                bestPivots = pivots;
            }
        }
        std::vector<char> seen(inv.size(), 0);
        for (int r : bestPivots)
            if (!seen[rows[r].first]) {
                seen[rows[r].first] = 1;
                best.independent.push_back(rows[r].first);
            }
        return best;
    }

  private:
    static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 z = static_cast<unsigned __int128>(a) * b;
        std::uint64_t r = static_cast<std::uint64_t>(z & P) + static_cast<std::uint64_t>(z >> 61);
        while (r >= P) r -= P;
        return r;
    }
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return (a + b) % P; }
    static std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return (a + P - b) % P; }
    static std::uint64_t power(std::uint64_t a, std::uint64_t e) {
        std::uint64_t r = 1;
        for (; e; e >>= 1, a = mul(a, a))
            if (e & 1) r = mul(r, a);
        return r;
    }
    static std::uint64_t coefficient(double c) {
        const long long v = static_cast<long long>(c);
        return v >= 0 ? static_cast<std::uint64_t>(v) % P : P - static_cast<std::uint64_t>(-v) % P;
    }
    // The gradient of one component: for each factor, the coefficient times the other factors.
    static std::vector<std::uint64_t> gradient(const formats::invlc& n, int component,
                                               const std::map<std::vector<std::int16_t>, int>& moments,
                                               const std::vector<std::uint64_t>& x, int G) {
        std::vector<std::uint64_t> g(G, 0);
        const Invariant& inv = n.inv;
        const int U = inv.terms / n.components, w = inv.factorWidth();
        for (int t = component * U; t < (component + 1) * U; ++t) {
            if (inv.coef[t] == 0.0) continue;
            std::vector<int> f;
            for (int k = 0; k < inv.factors; ++k) {
                const std::int16_t* e = inv.term(t) + k * w;
                f.push_back(moments.at(std::vector<std::int16_t>(e, e + w)));
            }
            for (std::size_t k = 0; k < f.size(); ++k) {
                std::uint64_t v = coefficient(inv.coef[t]);
                for (std::size_t o = 0; o < f.size(); ++o)
                    if (o != k) v = mul(v, x[f[o]]);
                g[f[k]] = add(g[f[k]], v);
            }
        }
        return g;
    }
};

}  // namespace kalvira::test
