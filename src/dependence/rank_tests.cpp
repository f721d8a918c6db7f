/*
 * Measures the rank of the invariants' independence matrix at random moment values, once per test.
 * runranktests checks the setup, lays out the rows with jacobianrows and allocates everything once
 * in allocatework, which also compiles the derivatives into an EvaluationPlan of value-table
 * slots. Each test fills the value table from the program generator and optionally overwrites it
 * from the moment-values file. filljacobian then evaluates two copies of the matrix, one ranked by
 * svdcmp and one by rref. The rref pivots give each test's invariant list, and choosetest picks
 * the test with the longest list.
 */
#include "dependence/rank_tests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "core/file_ptr.h"
#include "core/parallel.h"
#include "core/text_format.h"
#include "dependence/program_random.h"
#include "formats/moment_values.h"
#include "numerics/matrix.h"

namespace kalvira {

using formats::MomentValuePlace;
using formats::readMomentValuesFile;

namespace {

// The non-zero derivatives in the form the tests evaluate: per entry its moment, its term places
// per component, its coefficients and the value-table slots of its factors.
struct PlanEntry {
    int moment = 0;
    int places = 0;                   // term places per component
    int factors = 0;                  // factors per term
    // Term t of the entry has its coefficient at coef + t, and its factor f at slots + t * factors
    // + f; filljacobian reads them with exactly this stride.
    std::size_t coef = 0, slots = 0;  // first coefficient and first slot
};

struct EvaluationPlan {
    // Invariant j owns entries[first[j] .. first[j+1]), so an invariant whose derivatives all have
    // zero terms gets an empty range.
    std::vector<std::size_t> first;  // first entry of invariant j (v + 1 values)
    std::vector<PlanEntry> entries;
    std::vector<double> coef;
    std::vector<std::size_t> slots;
};

// Appends to plan, so plan must start empty. Returns false when a moment is outside 0..G-1, a
// factor width differs from dIn+p+q, the term count is not a multiple of the component count, or a
// factor has no table slot.
bool buildPlan(const RankTestSetup& s, const ValueTable& table, EvaluationPlan& plan) {
    const int width = s.dIn + s.p + s.q;
    plan.first.assign(static_cast<std::size_t>(s.v) + 1, 0);
    // At least one element, so key.data() is usable even when width is 0.
    std::vector<std::int32_t> key(static_cast<std::size_t>(std::max(width, 1)), 0);
    for (int j = 0; j < s.v; ++j) {
        const int C = s.components[j];
        plan.first[j] = plan.entries.size();
        for (const auto& [k, di] : s.dm->rows[j]) {
            if (k < 0 || k >= s.lmi->G) return false;
            if (di.terms == 0) continue;
            if (di.factors > 0 && di.factorWidth() != width) return false;
            // For example, 6 terms and C = 3 give 2 places per component: terms 0-1 belong to
            // component 0, terms 2-3 to component 1 and terms 4-5 to component 2.
            if (C < 1 || di.terms % C != 0) return false;
            PlanEntry e;
            e.moment = k;
            e.places = di.terms / C;
            e.factors = di.factors;
            e.coef = plan.coef.size();
            e.slots = plan.slots.size();
            for (int t = 0; t < di.terms; ++t) {
                plan.coef.push_back(di.coef[t]);
                const std::int16_t* term = di.invar.data() + static_cast<std::size_t>(t) * di.termWidth();
                for (int f = 0; f < di.factors; ++f) {
                    // Widened from int16 to the int32 layout that hasSlot and slot take.
                    for (int x = 0; x < width; ++x) key[x] = term[f * width + x];
                    if (!table.hasSlot(key.data())) return false;
                    plan.slots.push_back(table.slot(key.data()));
                }
            }
            plan.entries.push_back(e);
        }
    }
    plan.first[s.v] = plan.entries.size();
    return true;
}

}  // namespace

// The fields are stored before validation, but S and indexSpan change only on success. Each
// multiplication is checked against maxSlots before it is done, so no product can overflow. For
// example, F=2, in=2, out=3 and idx=1 give s=9, span=3 and S=27.
bool ValueTable::shape(int f, int in, int out, int idx, std::size_t maxSlots) {
    F = f;
    dIn = in;
    dOut = out;
    indices = idx;
    if (f < 0 || in < 0 || out < 1 || idx < 0) return false;
    std::size_t s = 1;
    for (int i = 0; i < in; ++i) {
        if (s > maxSlots / (static_cast<std::size_t>(f) + 1)) return false;
        s *= static_cast<std::size_t>(f) + 1;
    }
    std::size_t span = 1;
    for (int i = 0; i < idx; ++i) {
        if (span > maxSlots / static_cast<std::size_t>(out)) return false;
        span *= static_cast<std::size_t>(out);
    }
    if (s > maxSlots / span) return false;
    indexSpan = span;
    S = s * span;
    return true;
}

bool ValueTable::hasSlot(const std::int32_t* moment) const {
    for (int i = 0; i < dIn; ++i)
        if (moment[i] < 0 || moment[i] > F) return false;
    for (int i = 0; i < indices; ++i)
        if (moment[dIn + i] < 0 || moment[dIn + i] >= dOut) return false;
    return true;
}

// Does no range checks; callers test hasSlot first. For example, with F=2, dIn=2, dOut=3,
// indices=1, the moment (1,2,0) gives e=1*3+2=5, ix=0 and slot 5*3+0=15.
std::size_t ValueTable::slot(const std::int32_t* moment) const {
    std::size_t e = 0, ix = 0;
    for (int i = 0; i < dIn; ++i)
        e = e * (static_cast<std::size_t>(F) + 1) + static_cast<std::size_t>(moment[i]);
    for (int i = 0; i < indices; ++i)
        ix = ix * static_cast<std::size_t>(dOut) + static_cast<std::size_t>(moment[dIn + i]);
    return e * indexSpan + ix;
}

bool readmomentvalues(const std::string& fileName, const ValueTable& t, int p, int q,
                      std::vector<std::pair<std::size_t, double>>& values,
                      std::vector<MomentValueText>* texts) {
    // Both outputs are cleared up front and filled only by the swaps after a successful read, so a
    // failed read leaves them empty.
    values.clear();
    if (texts) texts->clear();
    std::vector<std::pair<std::size_t, double>> found;
    std::vector<MomentValueText> foundTexts;
    // Entries whose moment has no slot are ignored.
    const bool read = readMomentValuesFile(
        fileName, t.dIn, p, q, texts != nullptr,
        [&](const std::int32_t* moment, double value, std::string* text, const MomentValuePlace& at) {
            if (!t.hasSlot(moment)) return;
            // A moment that appears twice yields two pairs; runranktests applies them in order, so
            // the later value wins.
            found.emplace_back(t.slot(moment), value);
            if (text)
                foundTexts.push_back(
                    {t.slot(moment), std::move(*text), at.component, at.block, at.row, at.column});
        });
    if (!read) return false;
    values.swap(found);
    if (texts) texts->swap(foundTexts);
    return true;
}

// For example, components {2,1,2} give rows 1,2,3 for invariants 0,1,2 (first components) and rows
// 4,5 for invariants 0 and 2. So rowOf = {{1,4},{2},{3,5}}. An invariant with 0 components gets no
// rows.
JacobianRows jacobianrows(const std::vector<int>& components) {
    // Component c of invariant j, all first components first (row c*v + j + 1 when every invariant
    // has the same number of components).
    JacobianRows rows;
    const int v = static_cast<int>(components.size());
    int maxC = 1;
    for (int c : components) maxC = std::max(maxC, c);
    rows.rowOf.resize(static_cast<std::size_t>(v));
    for (int c = 0; c < maxC; ++c)
        for (int j = 0; j < v; ++j)
            if (c < components[j]) {
                rows.rowOf[j].push_back(static_cast<int>(rows.rowInvariant.size()) + 1);
                rows.rowInvariant.push_back(j);
            }
    return rows;
}

// jb entries must lie in 1..rowInvariant.size(). With the layout above, jb = {4,2,1} gives {1,2}:
// row 1 repeats invariant 1 and is dropped.
std::vector<int> pivotinvariants(const JacobianRows& rows, const int* jb, int rank) {
    std::vector<int> list;
    std::vector<char> seen(rows.rowOf.size(), 0);
    for (int i = 0; i < rank; ++i) {
        const int j = rows.rowInvariant[jb[i] - 1];
        if (!seen[j]) {
            seen[j] = 1;
            list.push_back(j + 1);
        }
    }
    return list;
}

// Needs at least one test in lbis. Only positions present in the later list are compared, so a
// list that is a prefix of the first test's list does not count as different.
void choosetest(RankTestResult& result, ProgressReporter& reporter) {
    // Comparison with the first test: one warning at the first difference.
    const std::vector<int>& first = result.lbis[0];
    const int T = static_cast<int>(result.lbis.size());
    bool differ = false;
    for (int t = 2; t <= T && !differ; ++t) {
        const std::vector<int>& list = result.lbis[t - 1];
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i < first.size() && list[i] == first[i]) continue;
            differ = true;
            reporter.showMessage(
                "Warning in independence test",
                formatText("The results differ. The invariant %d from the test %d differs from the "
                           "invariant %d from the test 1.",
                           list[i], t, i < first.size() ? first[i] : 0),
                MessageIcon::Warning, MessageButtons::Ok);
            break;
        }
    }
    result.chosen = 0;
    // Strict comparison keeps the earliest of equally long lists.
    for (int t = 1; t < T; ++t)
        if (result.rnks[t] > result.rnks[result.chosen]) result.chosen = t;
}

namespace {

// The matrices and tables of one run of the tests, allocated once.
struct RankWork {
    // Matrices are indexed from 1 in rows and columns (filljacobian writes column moment+1). The
    // SVD and the reduction each get their own copy of the same Jacobian. wm has G+1 entries,
    // entry 0 unused.
    Matrix svdA, dmr, vm;
    std::vector<double> wm;
    ValueTable table;
    EvaluationPlan plan;
    std::vector<int> jb;
};

// Allocates the work of m rows and G moments. Returns 0, or -1 after a message.
int allocatework(const RankTestSetup& s, int m, int G, int T, RankWork& w, RankTestResult& result,
                 ProgressReporter& reporter) {
    w.svdA = Matrix(m, G);
    w.dmr = Matrix(m, G);
    w.vm = Matrix(G, G);
    try {
        w.wm.assign(static_cast<std::size_t>(G) + 1, 0.0);
    } catch (const std::bad_alloc&) {
    }
    // A matrix that could not be allocated tests false here; wm is empty when its assign threw.
    if (!w.svdA || !w.dmr || !w.vm || w.wm.empty()) {
        showError(reporter, "Error in dependence test", "Cannot allocate memory for dmr, vm, or wm");
        return -1;
    }
    // A table larger than kMaxValueSlots is reported as the same gm memory error as a failed
    // allocation.
    bool tableOk = w.table.shape(s.lmi->F, s.dIn, s.dOut, s.p + s.q, kMaxValueSlots);
    bool planOk = true;
    if (tableOk) {
        try {
            w.table.gm.assign(w.table.S, 0.0);
            planOk = buildPlan(s, w.table, w.plan);
        } catch (const std::bad_alloc&) {
            tableOk = false;
        }
    }
    if (!tableOk) {
        showError(reporter, "Error in dependence test", "Cannot allocate memory for gm");
        return -1;
    }
    if (!planOk) {
        showError(reporter, "Error in dependence test",
                  "The derivatives do not fit the moments of the invariants.");
        return -1;
    }
    try {
        // At least one element, so jb.data() is usable when no invariant contributes a row.
        w.jb.assign(static_cast<std::size_t>(std::max(m, 1)), 0);
    } catch (const std::bad_alloc&) {
        showError(reporter, "Error in independence test", "Cannot allocate memory for jb");
        return -1;
    }
    try {
        // Reserving T up front means the per-test push_backs in runranktests cannot fail for
        // memory.
        result.rnks.reserve(T);
        result.rankSvd.reserve(T);
        result.rankRref.reserve(T);
    } catch (const std::bad_alloc&) {
        showError(reporter, "Error in independence test", "Cannot allocate memory for rnks");
        return -1;
    }
    try {
        result.lbis.reserve(T);
    } catch (const std::bad_alloc&) {
        showError(reporter, "Error in independence test", "Cannot allocate memory for lbis");
        return -1;
    }
    return 0;
}

// Fills both copies of the Jacobian at the moment values of w.table: every (invariant, moment)
// entry on its own, so threads do not change it.
void filljacobian(const RankTestSetup& s, const JacobianRows& rows, RankWork& w) {
    // Each invariant's rows are zeroed and then written only from its own plan entries. Distinct
    // invariants own distinct rows, so chunks of 64 invariants run in parallel without locking.
    const int G = s.lmi->G;
    const double* gm = w.table.gm.data();
    parallelChunks(static_cast<std::size_t>(s.v), 64, [&](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j) {
            const int C = s.components[j];
            for (int c = 0; c < C; ++c) {
                const int row = rows.rowOf[j][c];
                std::fill(w.svdA[row] + 1, w.svdA[row] + G + 1, 0.0);
                std::fill(w.dmr[row] + 1, w.dmr[row] + G + 1, 0.0);
            }
            for (std::size_t x = w.plan.first[j]; x < w.plan.first[j + 1]; ++x) {
                const PlanEntry& en = w.plan.entries[x];
                const int a = en.places, nf = en.factors;
                const double* coef = w.plan.coef.data() + en.coef;
                const std::size_t* slot = w.plan.slots.data() + en.slots;
                for (int c = 0; c < C; ++c) {
                    double sum = 0.0;
                    // For example, with a=2 and nf=3, component 1 sums terms 2 and 3. Term 2
                    // multiplies the gm values at slot[6..8] by coef[2].
                    for (int i = c * a; i < c * a + a; ++i) {
                        double product = 1.0;
                        for (int f = 0; f < nf; ++f)
                            product *= gm[slot[static_cast<std::size_t>(i) * nf + f]];
                        sum += coef[i] * product;
                    }
                    const int row = rows.rowOf[j][c];
                    w.svdA[row][en.moment + 1] = sum;
                    w.dmr[row][en.moment + 1] = sum;
                }
            }
        }
    });
}

}  // namespace

int runranktests(const RankTestSetup& s, RankTestResult& result, ProgressReporter& reporter) {
    // The result is reset first, so every early return leaves it empty.
    result = RankTestResult();
    if (!s.dm || !s.lmi || s.v < 1 || s.lmi->G < 1 || static_cast<int>(s.components.size()) != s.v ||
        static_cast<int>(s.dm->rows.size()) != s.v || s.dm->G != s.lmi->G) {
        showError(reporter, "Error in dependence test",
                  "The derivatives do not fit the moments of the invariants.");
        return -1;
    }
    // A test count below 1 still runs one test.
    const int v = s.v, G = s.lmi->G, T = std::max(s.tests, 1);
    result.toleranceSvd = s.toleranceSvd;
    result.toleranceRref = s.toleranceRref;
    const JacobianRows rows = jacobianrows(s.components);
    const int m = static_cast<int>(rows.rowInvariant.size());
    RankWork w;
    if (allocatework(s, m, G, T, w, result, reporter) != 0) return -1;

    bool svdFailed = false, rankWarned = false;
    // Local copies that carry over between tests: a non-positive SVD tolerance is computed from
    // the first test's singular values and then kept. For example, m=4, G=10 and a largest value
    // of 2 give 10*2*eps.
    double tolSvd = s.toleranceSvd, tolRref = s.toleranceRref;
    std::vector<std::pair<std::size_t, double>> given;
    for (int t = 1; t <= T; ++t) {
        reporter.setProgress(formatText("%dth test of polynomial dependencies of %d invariants.", t, v));
        if (reporter.pollCancel("Stop operation ?")) return -1;
        // Continues the single program sequence, so a test's values depend on every draw made
        // earlier in the program run.
        programRandFill(w.table.gm.data(), w.table.S);
        // The file is read again in each test. If the read fails, the random values stay; slots
        // the file does not name also keep their random values.
        if (s.makeMomentValues && readmomentvalues(s.momentValuesFile, w.table, s.p, s.q, given))
            for (const auto& [slot, value] : given) w.table.gm[slot] = value;
        filljacobian(s, rows, w);

        if (!svdFailed && svdcmp(w.svdA.get(), m, G, w.wm.data(), w.vm.get(), 0, reporter) == -1)
            svdFailed = true;
        if (tolSvd <= 0.0) {
            double largest = 0.0;
            for (int i = 1; i <= G; ++i) largest = std::max(largest, std::fabs(w.wm[i]));
            tolSvd = std::max(m, G) * largest * kMachineEpsilon;
        }
        int rankSvd = 0;
        for (int i = 1; i <= G; ++i)
            if (std::fabs(w.wm[i]) > tolSvd) ++rankSvd;

        // rref gets the tolerance by address. Whatever it leaves there is passed to the next test
        // and reported in the result.
        if (tolRref == 0.0) tolRref = -1.0;
        int rankRref = 0;
        rref(w.dmr.get(), m, G, &tolRref, w.jb.data(), &rankRref);
        if (rankSvd != rankRref && !rankWarned) {
            rankWarned = true;
            reporter.showMessage(
                "Warning in independence test",
                formatText(
                    "Test %d: the rank of the independence matrix from SVD %d and from RREF %d differs.", t,
                    rankSvd, rankRref),
                MessageIcon::Warning, MessageButtons::Ok);
        }
        std::vector<int> list = pivotinvariants(rows, w.jb.data(), rankRref);
        // The count of distinct pivot invariants, which is below rankRref when two pivot rows
        // belong to one invariant.
        result.rnks.push_back(static_cast<int>(list.size()));
        result.lbis.push_back(std::move(list));
        result.rankSvd.push_back(rankSvd);
        result.rankRref.push_back(rankRref);
    }
    result.toleranceSvd = tolSvd;
    result.toleranceRref = tolRref;
    // T is at least 1 here, so lbis is never empty.
    choosetest(result, reporter);
    return 0;
}

}  // namespace kalvira
