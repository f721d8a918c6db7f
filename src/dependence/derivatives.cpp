/*
 * Differentiates invariants by moments, meaning distinct factors. A term in which a moment occurs
 * n times turns into one term with one occurrence removed and n times the coefficient, and terms
 * without the moment vanish. Terms are collected component by component, and layout then pads
 * every component to the longest one with zero-coefficient terms, so a derivative keeps the
 * grouping into C components. A DerivativeTable row is a list of (moment index, derivative) pairs
 * sorted by index, and an absent moment stands for a zero derivative. Writing turns each row into
 * G dense records, and reading checks every record against the run and keeps only the nonzero
 * ones.
 */
#include "dependence/derivatives.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

#include "core/file_ptr.h"
#include "core/output_file.h"
#include "formats/derivatives.h"

namespace kalvira {

namespace {

// Derivative terms of one moment, collected component by component in term order.
struct Collected {
    // Counts of real derivative terms for each component, in component order. layout reads `coef`
    // and `invar` in this same order.
    std::vector<int> perComponent;    // number of derivative terms of each component
    std::vector<double> coef;         // in collection order (component by component)
    // Each collected term adds factors-1 factor blocks of factorWidth entries.
    std::vector<std::int16_t> invar;  // newTw entries per collected term
};

void copyHeader(const Invariant& p, Invariant& di) {
    // A derivative has no edges and one factor fewer than its invariant, floored at 0. The other
    // header fields are copied.
    di.edges = 0;
    di.factors = std::max(p.factors - 1, 0);
    di.innerDim = p.innerDim;
    di.contraRank = p.contraRank;
    di.coRank = p.coRank;
    di.resultContraRank = p.resultContraRank;
    di.resultCoRank = p.resultCoRank;
    di.outerDim = p.outerDim;
}

// Lays the collected terms out C components a places apart.
void layout(const Invariant& p, int C, const Collected& col, Invariant& di) {
    copyHeader(p, di);
    const int newTw = di.factors * p.factorWidth();
    int a = 0;
    // a is the longest component. For example, C = 2 with counts {1, 3} gives a = 3 and 6 terms,
    // with component 0 in places 0..2 (places 1 and 2 as zero fillers) and component 1 in places
    // 3..5.
    for (int n : col.perComponent) a = std::max(a, n);
    di.terms = C * a;
    di.coef.assign(static_cast<std::size_t>(di.terms), 0.0);
    di.invar.assign(static_cast<std::size_t>(di.terms) * newTw, 0);
    std::size_t from = 0;
    for (int c = 0; c < C; ++c) {
        for (int i = 0; i < col.perComponent[c]; ++i, ++from) {
            const std::size_t place = static_cast<std::size_t>(c) * a + i;
            di.coef[place] = col.coef[from];
            std::copy_n(col.invar.data() + from * newTw, newTw, di.invar.data() + place * newTw);
        }
    }
}

// Appends the term without factor `skip`, with coefficient `value`.
void appendTerm(Collected& col, const std::int16_t* term, int factors, int fw, int skip, double value) {
    col.coef.push_back(value);
    // Copies every factor block except the one at `skip`, so the new term is one factor shorter
    // than `term`.
    for (int k = 0; k < factors; ++k)
        if (k != skip) col.invar.insert(col.invar.end(), term + k * fw, term + (k + 1) * fw);
}

}  // namespace

void DerivativeTable::reset(int nv, int nG) {
    v = nv;
    G = nG;
    // A negative size is treated as 0. All rows start empty, which means all derivatives are zero.
    rows.assign(static_cast<std::size_t>(std::max(nv, 0)), {});
    factors.assign(static_cast<std::size_t>(std::max(nv, 0)), 0);
}

const Invariant* DerivativeTable::find(int j, int k) const {
    const auto& row = rows[j];
    // Binary search that relies on each row being sorted by moment index. differentiateall sorts
    // its output, and readderivatives adds entries in increasing k.
    auto it = std::lower_bound(row.begin(), row.end(), k,
                               [](const std::pair<int, Invariant>& e, int key) { return e.first < key; });
    // A null result means the derivative by moment k is zero.
    return it != row.end() && it->first == k ? &it->second : nullptr;
}

Invariant differentiate(const Invariant& p, const std::int32_t* m, int components) {
    const int C = std::max(components, 1);
    // Each component is taken as terms/C consecutive terms, and a components value below 1 is
    // treated as 1.
    const int tc = p.terms / C;
    const int fw = p.factorWidth();
    const int tw = p.termWidth();
    Collected col;
    col.perComponent.assign(C, 0);
    for (int c = 0; c < C; ++c) {
        for (int t = 0; t < tc; ++t) {
            const int idx = c * tc + t;
            if (p.coef[idx] == 0.0) continue;
            const std::int16_t* term = p.invar.data() + static_cast<std::size_t>(idx) * tw;
            int count = 0, last = -1;
            for (int k = 0; k < p.factors; ++k) {
                const std::int16_t* factor = term + k * fw;
                bool equal = true;
                // A factor matches only when all fw of its entries equal those of m.
                for (int e = 0; e < fw && equal; ++e) equal = factor[e] == m[e];
                if (equal) {
                    ++count;
                    last = k;
                }
            }
            if (count == 0) continue;
            // The last matching occurrence is removed, and the coefficient is scaled by the count.
            // For example, coef 2 with m twice gives one term with coef 4 and one m left.
            appendTerm(col, term, p.factors, fw, last, count * p.coef[idx]);
            ++col.perComponent[c];
        }
    }
    Invariant di;
    layout(p, C, col, di);
    return di;
}

std::vector<std::pair<int, Invariant>> differentiateall(const Invariant& p, const MomentList& lmi,
                                                        int components) {
    const int C = std::max(components, 1);
    const int tc = p.terms / C;
    const int fw = p.factorWidth();
    const int tw = p.termWidth();
    // Collections of the moments that occur in p, in order of first occurrence.
    std::unordered_map<int, int> slotOf;
    std::vector<int> momentOf;
    std::vector<Collected> cols;
    // g[k] is the moment-list index of factor k, or negative when the factor is not in the list.
    // Such a factor is never differentiated.
    std::vector<int> g(static_cast<std::size_t>(std::max(p.factors, 0)));
    for (int c = 0; c < C; ++c) {
        for (int t = 0; t < tc; ++t) {
            const int idx = c * tc + t;
            if (p.coef[idx] == 0.0) continue;
            const std::int16_t* term = p.invar.data() + static_cast<std::size_t>(idx) * tw;
            for (int k = 0; k < p.factors; ++k) g[k] = lmi.findFactor(term + k * fw, fw);
            for (int k = 0; k < p.factors; ++k) {
                if (g[k] < 0) continue;
                bool seen = false;
                // Only the first occurrence of each moment in a term produces a derivative term,
                // so a term gives at most one term per distinct moment.
                for (int i = 0; i < k && !seen; ++i) seen = g[i] == g[k];
                if (seen) continue;
                int count = 0, last = -1;
                // The count starts at k because no earlier factor has this moment. `last` ends at
                // the final occurrence, which is the one removed.
                for (int i = k; i < p.factors; ++i)
                    if (g[i] == g[k]) {
                        ++count;
                        last = i;
                    }
                // A moment gets a collection slot the first time it appears, and momentOf records
                // which moment each slot belongs to.
                auto [it, added] = slotOf.try_emplace(g[k], static_cast<int>(cols.size()));
                if (added) {
                    cols.emplace_back();
                    cols.back().perComponent.assign(C, 0);
                    momentOf.push_back(g[k]);
                }
                Collected& col = cols[it->second];
                appendTerm(col, term, p.factors, fw, last, count * p.coef[idx]);
                ++col.perComponent[c];
            }
        }
    }
    std::vector<int> order(cols.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Slots are reordered by moment index, so the returned list is sorted as DerivativeTable::find
    // and writederivatives require.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return momentOf[a] < momentOf[b]; });
    std::vector<std::pair<int, Invariant>> out;
    out.reserve(cols.size());
    for (int i : order) {
        out.emplace_back(momentOf[i], Invariant());
        layout(p, C, cols[i], out.back().second);
    }
    return out;
}

void writederivatives(std::FILE* fp, const RunHeader& header, const DerivativeTable& dm, int w) {
    formats::writederivativeheader(fp, {dm.v, dm.G, header[0], header[1], header[2], header[3], header[4]});
    for (int j = 0; j < dm.v; ++j) {
        auto next = dm.rows[j].begin();
        for (int k = 0; k < dm.G; ++k) {
            // Walks the sorted row alongside k = 0..G-1, so each invariant gets exactly G records,
            // with a zero record for every moment absent from its row.
            if (next == dm.rows[j].end() || next->first != k)
                formats::writezeroderivative(fp, dm.factors[j]);
            else
                formats::writederivative(fp, (next++)->second, w);
        }
    }
}

int writederivatives(const std::string& fileName, const RunHeader& header, const DerivativeTable& dm, int w,
                     ProgressReporter& reporter) {
    // Writes to a temporary replacement that takes the file's place only when the commit succeeds.
    ReplacingFile out(fileName);
    if (!out.open()) {
        reporter.showFileOpenError(fileName, out.error());
        return -1;
    }
    writederivatives(out.get(), header, dm, w);
    if (!out.commit()) {
        showError(reporter, "Error in independence test", writeFailureText(fileName, out.error()));
        return -1;
    }
    return 0;
}

int readderivatives(const std::string& fileName, int v, int G, const RunHeader& header,
                    const DerivativeCheck& check, DerivativeTable& dm, ProgressReporter& reporter) {
    errno = 0;
    FilePtr fp(std::fopen(fileName.c_str(), "r"));
    if (!fp) {
        reporter.showFileOpenError(fileName, errno);
        return -1;
    }
    // Every rejection clears the table, so a partly read file never leaves derivatives behind.
    auto refuse = [&]() {
        showError(reporter, "Error in independence test",
                  "The file '" + fileName +
                      "' does not contain the proper derivatives. Compute derivatives again, please.");
        dm.reset(0, 0);
        return -1;
    };
    long long head[formats::kDerivativeHeaderNumbers];
    if (!formats::readderivativeheader(fp.get(), head)) return refuse();
    const long long expected[formats::kDerivativeHeaderNumbers] = {v,         G,         header[0], header[1],
                                                                   header[2], header[3], header[4]};
    for (int i = 0; i < 7; ++i)
        if (head[i] != expected[i]) return refuse();
    // w is the factor width, innerDim plus the two field ranks. It must equal the moment list's
    // width whenever there are moments.
    const int w = header[0] + header[1] + header[2];
    if (w < 0 || !check.f || !check.components || !check.lmi || static_cast<int>(check.f->size()) != v ||
        static_cast<int>(check.components->size()) != v || check.lmi->G != G || (G > 0 && check.lmi->w != w))
        return refuse();
    dm.reset(v, G);
    std::vector<std::int32_t> key(static_cast<std::size_t>(std::max(w, 1)));
    for (int j = 0; j < v; ++j) {
        const Invariant& inv = (*check.f)[j];
        const int C = (*check.components)[j];
        const long long wantFactors = std::max(inv.factors - 1, 0);
        dm.factors[j] = static_cast<int>(wantFactors);
        for (int k = 0; k < G; ++k) {
            long long edges, terms, factors;
            if (!formats::readderivativerecord(fp.get(), edges, terms, factors)) return refuse();
            // A record may have no more terms than its invariant. Its terms must split into the
            // invariant's C components, and its factor count must be one less than the
            // invariant's.
            if (terms < 0 || terms > inv.terms || C < 1 || terms % C != 0 || factors != wantFactors ||
                edges < INT32_MIN || edges > INT32_MAX)
                return refuse();
            // Leaving zero derivatives out keeps each row sparse, and find reports them as null.
            if (terms == 0) continue;  // a zero derivative: nothing to keep
            Invariant di;
            di.edges = static_cast<std::int32_t>(edges);
            di.terms = static_cast<std::int32_t>(terms);
            di.factors = static_cast<std::int32_t>(factors);
            di.innerDim = header[0];
            di.contraRank = header[1];
            di.coRank = header[2];
            di.resultContraRank = header[3];
            di.resultCoRank = header[4];
            di.outerDim = check.outerDim;
            try {
                di.coef.assign(static_cast<std::size_t>(terms), 0.0);
                di.invar.assign(static_cast<std::size_t>(terms) * factors * w, 0);
            } catch (const std::bad_alloc&) {
                showError(reporter, "Error in independence test", "Cannot allocate memory for di");
                return -1;
            }
            for (long long t = 0; t < terms; ++t) {
                std::int16_t* term = di.invar.data() + static_cast<std::size_t>(t) * factors * w;
                if (!formats::readderivativeterm(fp.get(), static_cast<int>(factors), w, di.coef[t], term))
                    return refuse();
                // Every factor must be a moment of this run (or the zero entries of a padding term).
                for (long long f = 0; f < factors; ++f) {
                    bool zero = true;
                    for (int e = 0; e < w; ++e) {
                        key[e] = term[f * w + e];
                        zero = zero && key[e] == 0;
                    }
                    // An all-zero factor is accepted as padding, and any other factor must be
                    // found in the run's moment list.
                    if (!zero && check.lmi->find(key.data()) < 0) return refuse();
                }
            }
            try {
                // k rises through the loop, so the row stays sorted by moment index.
                dm.rows[j].emplace_back(k, std::move(di));
            } catch (const std::bad_alloc&) {
                showError(reporter, "Error in independence test", "Cannot allocate memory for di");
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace kalvira
