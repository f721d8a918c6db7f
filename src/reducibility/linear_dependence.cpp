#include "reducibility/linear_dependence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "core/memory_budget.h"
#include "core/stop_poll.h"
#include "numerics/exact_rank.h"
#include "numerics/matrix.h"

namespace kalvira {

using formats::invlc;
using formats::InvlcList;

std::vector<int> classkey(const invlc& node) {
    const Invariant& inv = node.inv;
    std::vector<int> key = {inv.edges,        inv.factors,  inv.innerDim,
                            inv.contraRank,   inv.coRank,   inv.resultContraRank,
                            inv.resultCoRank, inv.outerDim, node.components};
    const std::vector<int> orders = termzeroorders(inv);
    key.insert(key.end(), orders.begin(), orders.end());
    return key;
}

namespace {

const char* kCaption = "Error in reducibility test";

// One distinct term (of one component) of the class: a row of the coefficient matrix.
struct Column {
    int component;
    const std::int16_t* entries;
    std::vector<std::pair<int, double>> coefs;  // (position in the class, coefficient)
};

bool wholenumber(double x) { return std::isfinite(x) && x == std::floor(x); }

// The message when the test matrix of `columns` term columns and n invariants cannot be made; -1.
int noMemoryForTestMatrix(ProgressReporter& r, std::size_t columns, int n) {
    char text[160];
    std::snprintf(text, sizeof text, "Cannot allocate memory for testm, it needs %d doubles",
                  static_cast<int>((columns + 1) * n));
    showError(r, "Error producttest", text);
    return -1;
}

// Decides the dependent members of one class; cs lists the members, products first. With `exact`
// the coefficients (whole numbers) are reduced exactly: a member is dependent when it is a linear
// combination of the members before it in cs, which is what the numeric rule below chooses when
// its arithmetic is exact. A class with a coefficient that is not a whole number is tested
// numerically; *fractions is then set.
int testclass(const InvlcList& list, const std::vector<int>& cs, std::vector<ClassRecord>& prfl,
              ProgressReporter& r, bool exact, bool* fractions) {
    const int n = static_cast<int>(cs.size());
    const Invariant& k0 = list[cs[0]].inv;
    const int T = k0.termWidth();
    const int w = k0.innerDim, c = k0.contraRank, d = k0.coRank;
    std::vector<Column> columns;
    try {
        std::unordered_map<std::uint64_t, std::vector<int>> where;
        for (int j = 0; j < n; ++j) {
            const invlc& node = list[cs[j]];
            const Invariant& inv = node.inv;
            const int len = std::max(1, inv.terms / std::max(1, node.components));
            for (int t = 0; t < inv.terms; ++t) {
                stoppoint();
                // Terms with coefficient 0 (fillers) add nothing to any column.
                if (inv.coef[t] == 0.0) continue;
                const int comp = t / len;
                const std::int16_t* e = inv.term(t);
                std::uint64_t h = static_cast<std::uint64_t>(comp) * 0x9e3779b97f4a7c15ULL;
                for (int i = 0; i < T; ++i) h = (h ^ static_cast<std::uint16_t>(e[i])) * 0x100000001b3ULL;
                std::vector<int>& bucket = where[h];
                int found = -1;
                for (int col : bucket)
                    if (columns[col].component == comp &&
                        std::memcmp(columns[col].entries, e, T * sizeof(std::int16_t)) == 0) {
                        found = col;
                        break;
                    }
                if (found < 0) {
                    found = static_cast<int>(columns.size());
                    columns.push_back({comp, e, {}});
                    bucket.push_back(found);
                }
                auto& cf = columns[found].coefs;
                if (!cf.empty() && cf.back().first == j)
                    cf.back().second += inv.coef[t];
                else
                    cf.emplace_back(j, inv.coef[t]);
            }
        }
        // Rows in the order the terms are sorted in: component, then the canonical term order.
        std::sort(columns.begin(), columns.end(), [&](const Column& x, const Column& y) {
            if (x.component != y.component) return x.component < y.component;
            return compareTermFactors(x.entries, y.entries, k0.factors, w, c, d) < 0;
        });
    } catch (const std::bad_alloc&) {
        return noMemoryForTestMatrix(r, columns.size(), n);
    }
    const int m = static_cast<int>(columns.size());
    if (exact) {
        bool whole = true;
        for (const Column& col : columns)
            for (const auto& [j, v] : col.coefs) whole = whole && wholenumber(v);
        if (whole) {
            std::vector<double> a;
            try {
                a.assign(static_cast<std::size_t>(n) * std::max(m, 1), 0.0);
            } catch (const std::bad_alloc&) {
                return noMemoryForTestMatrix(r, columns.size(), n);
            }
            for (int t = 0; t < m; ++t)
                for (const auto& [j, v] : columns[t].coefs) a[static_cast<std::size_t>(j) * m + t] = v;
            const std::vector<int> independent = independentrowsinteger(a, n, m);
            const int rank = static_cast<int>(independent.size());
            std::vector<char> kept(static_cast<std::size_t>(n), 0);
            for (int j : independent) kept[j] = 1;
            for (int j = 0; j < n; ++j)
                if (!kept[j]) prfl[cs[j]].independentCount = rank;
            return 0;
        }
        *fractions = true;
    }
    // Zero rows do not change the null space; they keep the decomposition at m >= n.
    const int rows = std::max(m, n);
    // The two matrices are sized before they are made; what would not fit is refused.
    const double matrixBytes = (static_cast<double>(rows) + 1.0) * (n + 1.0) * sizeof(double) +
                               (static_cast<double>(n) + 1.0) * (n + 1.0) * sizeof(double);
    if (matrixBytes > static_cast<double>(memoryBudget())) {
        char text[200];
        std::snprintf(text, sizeof text, "Cannot allocate memory for am, vm, or wm: they need %.0f bytes",
                      matrixBytes);
        showError(r, kCaption, text);
        return -1;
    }
    Matrix am(rows, n), vm(n, n);
    std::vector<double> wm;
    try {
        wm.assign(n + 1, 0.0);
    } catch (const std::bad_alloc&) {
        showError(r, kCaption, "Cannot allocate memory for am, vm, or wm");
        return -1;
    }
    if (!am || !vm) {
        showError(r, kCaption, "Cannot allocate memory for am, vm, or wm");
        return -1;
    }
    for (int t = 0; t < m; ++t)
        for (const auto& [j, v] : columns[t].coefs) am[t + 1][n - j] = v;
    if (m == 0) {
        // Every member is zero: the whole space is the null space.
        for (int i = 1; i <= n; ++i) vm[i][i] = 1.0;
    } else {
        svdcmp(am.get(), rows, n, wm.data(), vm.get(), 0, r);
    }
    am = Matrix();
    int nul = 0;
    for (int s = 1; s <= n; ++s) {
        if (std::fabs(wm[s]) < 1e-7) {
            ++nul;
            if (nul != s)
                for (int i = 1; i <= n; ++i) vm[i][nul] = vm[i][s];
        }
    }
    if (nul == 0) return 0;
    double tol = 1e-7;
    rref(vm.get(), n, nul, &tol, nullptr, nullptr);
    std::vector<int> basei;
    try {
        basei.reserve(nul);
    } catch (const std::bad_alloc&) {
        showError(r, kCaption, "Cannot allocate memory for basei");
        return -1;
    }
    for (int s = 1; s <= nul; ++s) {
        for (int col = 1; col <= n; ++col) {
            if (vm[col][s] != 0.0) {
                basei.push_back(cs[n - col]);
                break;
            }
        }
    }
    for (int member : basei) prfl[member].independentCount = n - nul;
    return 0;
}

}  // namespace

int lineardependencetest(const InvlcList& list, std::vector<ClassRecord>& prfl, ProgressReporter& r,
                         RankTest rankTest) {
    const bool exact = rankTest != RankTest::Numeric;
    bool fractions = false, warned = false;
    const int N = static_cast<int>(list.size());
    std::map<std::vector<int>, std::vector<int>> classes;
    std::vector<const std::vector<int>*> classOf;
    try {
        prfl.assign(N, ClassRecord());
        classOf.resize(N);
        for (int i = 0; i < N; ++i) {
            auto& members = classes[classkey(list[i])];
            members.push_back(i);
            classOf[i] = &members;
        }
    } catch (const std::bad_alloc&) {
        showError(r, kCaption, "Cannot allocate memory for prfl");
        return -1;
    }
    for (int k = 0; k < N; ++k) {
        if (prfl[k].classSize != 0) continue;
        char text[160];
        std::snprintf(text, sizeof text, "Test of linear dependencies of %d invariants: invariant n. %d", N,
                      k + 1);
        r.setProgress(text);
        if (r.pollCancel("Stop operation ?")) return -1;
        // k is the first member of its class: every earlier member would have classified it.
        std::vector<int> cs;
        try {
            for (int pass = 0; pass < 2; ++pass)
                for (int j : *classOf[k])
                    if (list[j].pa.empty() == (pass == 1)) cs.push_back(j);
        } catch (const std::bad_alloc&) {
            showError(r, kCaption, "Cannot allocate memory for cs");
            return -1;
        }
        const int n = static_cast<int>(cs.size());
        for (int j : cs) prfl[j].classSize = n;
        if (n == 1) continue;
        if (testclass(list, cs, prfl, r, exact, &fractions) != 0) return -1;
        if (fractions && !warned) {
            warned = true;
            r.showMessage("Warning in reducibility test",
                          "Some coefficients are not whole numbers: the linear dependence of their "
                          "invariants is tested numerically, with the tolerance 1e-7.",
                          MessageIcon::Warning, MessageButtons::Ok);
        }
    }
    return 0;
}

}  // namespace kalvira
