/*
 * Evaluates the invariants' Jacobian with respect to the moments exactly, modulo random primes,
 * and reads off which invariants are independent. exactranktest fixes the row order and turns the
 * invariants into an ExactPlan through buildplan. It takes exact moment values from givenvalues.
 * Then, for each point, it fills the matrix jm in parallel, gets the pivot rows from
 * independentrowsmod and folds their prefix ranks into the best ranks. One ExactRandom, seeded
 * from the setup, draws each point's prime and then its G coordinates, so the same seed always
 * gives the same points.
 */
#include "dependence/exact_rank_test.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>

#include "core/parallel.h"
#include "core/text_format.h"
#include "dependence/rank_tests.h"
#include "numerics/exact_rank.h"

namespace kalvira {

namespace {

const char* kError = "Error in independence test";

// splitmix64: the exact test's own generator.
struct ExactRandom {
    // Each call advances the state by a fixed step and returns a mix of the new state, so the seed
    // fixes the whole sequence.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

// The terms of all invariants in the form the evaluation needs: per term its row (component), its
// coefficient and the moment indices of its factors.
struct ExactPlan {
    // Invariant j's terms run from firstTerm[j] up to firstTerm[j+1]; filler terms are not stored,
    // so a range can be shorter than inv.terms.
    std::vector<std::size_t> firstTerm;  // first term of invariant j (v + 1 values)
    std::vector<int> termRow;            // 0-based matrix row of the term's component
    std::vector<double> termCoef;
    std::vector<std::size_t> firstFactor;  // first factor of term x (terms + 1 values)
    std::vector<int> factorMoment;
};

// False when a factor is not a moment of the list (the derivatives would not fit the moments).
bool buildplan(const ExactRankSetup& s, const std::vector<std::vector<int>>& rowOf, ExactPlan& plan) {
    const int v = static_cast<int>(s.f.size());
    plan.firstTerm.assign(static_cast<std::size_t>(v) + 1, 0);
    for (int j = 0; j < v; ++j) {
        const Invariant& inv = *s.f[j];
        plan.firstTerm[j] = plan.termRow.size();
        const int C = s.components[j];
        // The terms must split into whole components; otherwise the plan is refused and the caller
        // reports that the derivatives do not fit.
        if (C < 1 || inv.terms % C != 0) return false;
        // Term t belongs to component t / U: with 6 terms and C = 2, U = 3, and term 4 goes to row
        // rowOf[j][1].
        const int U = inv.terms / C;
        const int width = inv.factorWidth();
        for (int t = 0; t < inv.terms; ++t) {
            if (inv.coef[t] == 0.0) continue;  // fillers
            plan.termRow.push_back(rowOf[j][t / U]);
            plan.termCoef.push_back(inv.coef[t]);
            plan.firstFactor.push_back(plan.factorMoment.size());
            const std::int16_t* term = inv.term(t);
            for (int k = 0; k < inv.factors; ++k) {
                // Each factor becomes a moment index; a factor that is not in the list makes the
                // whole plan fail.
                const int g = s.lmi->findFactor(term + static_cast<std::size_t>(k) * width, width);
                if (g < 0) return false;
                plan.factorMoment.push_back(g);
            }
        }
    }
    // These closing entries let the half-open ranges work for the last invariant and the last
    // term.
    plan.firstTerm[v] = plan.termRow.size();
    plan.firstFactor.push_back(plan.factorMoment.size());
    return true;
}

// A moment value given in the moment-values file.
struct GivenValue {
    int moment;
    std::uint64_t numerator;
    int decimals;
};

// Reads the moment-values file for the moments of the list. A file the numeric test would not read
// gives no values, silently, as there; a value that cannot be read exactly is refused.
int givenvalues(const ExactRankSetup& s, std::vector<GivenValue>& given, ProgressReporter& r) {
    given.clear();
    // Without a values file, every coordinate of every point is random.
    if (!s.makeMomentValues) return 0;
    ValueTable table;
    // A failure to shape the table or to read the file returns 0 with no values, so the test goes
    // on with random coordinates only.
    if (!table.shape(s.lmi->F, s.dIn, s.dOut, s.p + s.q, kMaxValueSlots)) return 0;
    std::vector<std::pair<std::size_t, double>> values;
    std::vector<MomentValueText> texts;
    if (!readmomentvalues(s.momentValuesFile, table, s.p, s.q, values, &texts)) return 0;
    std::unordered_map<std::size_t, std::size_t> bySlot;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const MomentValueText& e = texts[i];
        std::uint64_t numerator = 0;
        int decimals = 0;
        // Every text is checked before any is used, so one unreadable value stops the test even
        // when its slot is not a moment of the list.
        if (!decimalfraction(e.text, numerator, decimals)) {
            showError(r, kError,
                      formatText("The moment value '%s' (component block %d, exponent block %d, row %d, "
                                 "column %d) of the file '%s' is not a decimal number of at most 18 digits "
                                 "without an exponent, so the exact test cannot use it.",
                                 e.text.c_str(), e.component + 1, e.block + 1, e.row + 1, e.column + 1,
                                 s.momentValuesFile.c_str()));
            return -1;
        }
        // When two texts share a slot, the later one wins.
        bySlot[e.slot] = i;
    }
    for (int g = 0; g < s.lmi->G; ++g) {
        const std::int32_t* key = s.lmi->moment(g);
        // Moments outside the table's shape, or without a value in the file, keep their random
        // coordinate.
        if (!table.hasSlot(key)) continue;
        const auto it = bySlot.find(table.slot(key));
        if (it == bySlot.end()) continue;
        std::uint64_t numerator = 0;
        int decimals = 0;
        // This call cannot fail, because the same text passed the check in the first loop.
        decimalfraction(texts[it->second].text, numerator, decimals);
        given.push_back({g, numerator, decimals});
    }
    return 0;
}

// Prefix ranks of one point: count[i] = rank of the first i rows.
std::vector<int> prefixranks(const std::vector<int>& pivots, int m) {
    // Each pivot is matched once, in row order, so the pivots must be increasing. With pivots {0,
    // 2} and m = 3, the counts are {0, 1, 1, 2}.
    std::vector<int> count(static_cast<std::size_t>(m) + 1, 0);
    std::size_t x = 0;
    for (int i = 0; i < m; ++i) {
        count[i + 1] = count[i];
        if (x < pivots.size() && pivots[x] == i) {
            ++count[i + 1];
            ++x;
        }
    }
    return count;
}

}  // namespace

bool decimalfraction(const std::string& text, std::uint64_t& numerator, int& decimals) {
    numerator = 0;
    decimals = 0;
    // Leading zeros count toward the 18 digits, which keeps the numerator below 10^18 and so
    // within 64 bits. "12.50" gives 1250 with 2 decimals, while "" and "." give false.
    int digits = 0;
    bool point = false;
    if (text.empty()) return false;
    for (char ch : text) {
        if (ch == '.') {
            if (point) return false;
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            if (++digits > 18) return false;
            numerator = numerator * 10 + static_cast<std::uint64_t>(ch - '0');
            if (point) ++decimals;
        } else {
            return false;
        }
    }
    return digits > 0;
}

int exactranktest(const ExactRankSetup& s, ExactRankResult& result, ProgressReporter& r) {
    result = ExactRankResult();
    const int v = static_cast<int>(s.f.size());
    // A run without moments, or whose component counts do not match the invariants, is refused
    // before anything is allocated.
    if (!s.lmi || v < 1 || s.lmi->G < 1 || static_cast<int>(s.components.size()) != v) {
        showError(r, kError, "The derivatives do not fit the moments of the invariants.");
        return -1;
    }
    const int G = s.lmi->G;

    // Rows in the order of the numeric independence matrix.
    int maxC = 1;
    for (int c : s.components) maxC = std::max(maxC, c);
    std::vector<int> rowInvariant;
    std::vector<std::vector<int>> rowOf(static_cast<std::size_t>(v));
    // Rows go component by component: with components {2, 1}, invariant 0 gets rows 0 and 2 and
    // invariant 1 gets row 1, so m = 3.
    for (int c = 0; c < maxC; ++c)
        for (int j = 0; j < v; ++j)
            if (c < s.components[j]) {
                rowOf[j].push_back(static_cast<int>(rowInvariant.size()));
                rowInvariant.push_back(j);
            }
    const int m = static_cast<int>(rowInvariant.size());

    ExactPlan plan;
    if (!buildplan(s, rowOf, plan)) {
        showError(r, kError, "The derivatives do not fit the moments of the invariants.");
        return -1;
    }
    std::vector<GivenValue> given;
    if (givenvalues(s, given, r) != 0) return -1;

    std::vector<std::uint64_t> jm;
    try {
        // jm holds m rows of G columns and is reused for every point.
        jm.assign(static_cast<std::size_t>(m) * G, 0);
    } catch (const std::bad_alloc&) {
        showError(r, kError,
                  formatText("Cannot allocate %zd bytes of memory for the exact test.",
                             static_cast<std::size_t>(m) * G * sizeof(std::uint64_t)));
        return -1;
    }
    ExactRandom random{s.seed};
    std::vector<std::uint64_t> x(static_cast<std::size_t>(G));
    std::vector<std::vector<int>> profiles;
    std::vector<int> best(static_cast<std::size_t>(m) + 1, 0);
    for (int point = 0; point < kExactMaxPoints; ++point) {
        r.setProgress(formatText("Exact test %d of polynomial dependencies of %d invariants.", point + 1, v));
        if (r.pollCancel("Stop operation ?")) return -1;
        const std::uint64_t p = randomprime(random.next());
        // The draw order is fixed (the prime first, then one coordinate per moment), so a given
        // seed reproduces every point.
        for (int g = 0; g < G; ++g) x[g] = random.next() % p;
        for (const GivenValue& gv : given) {
            std::uint64_t den = 1;
            // den is 10^decimals mod p, which is zero only when p is 2 or 5; in that case the
            // value has no inverse modulo p.
            for (int i = 0; i < gv.decimals; ++i) den = mulmod(den, 10, p);
            if (den == 0) {
                showError(r, kError,
                          formatText("A moment value of the file '%s' has a denominator divisible by the "
                                     "prime %llu of the exact test.",
                                     s.momentValuesFile.c_str(), static_cast<unsigned long long>(p)));
                return -1;
            }
            // The given value numerator / 10^decimals replaces the random coordinate, as numerator
            // times the inverse of den.
            x[gv.moment] = mulmod(gv.numerator % p, invmod(den, p), p);
        }

        // Jacobian: d(term)/d(moment) summed over the factors equal to the moment, each factor
        // contributing the product of the other factors.
        std::fill(jm.begin(), jm.end(), 0);
        // Workers do not report errors themselves; they set these flags, and the checks after the
        // pass report on the calling thread.
        std::atomic<bool> badCoefficient{false}, noMemory{false};
        // Each row belongs to one invariant only, so chunks of invariants write disjoint rows of
        // jm, and the result does not depend on the thread count.
        parallelChunks(static_cast<std::size_t>(v), 16, [&](std::size_t b, std::size_t e) {
            std::vector<std::uint64_t> suffix;
            try {
                suffix.reserve(64);
            } catch (const std::bad_alloc&) {
                noMemory = true;
                return;
            }
            for (std::size_t j = b; j < e; ++j)
                for (std::size_t t = plan.firstTerm[j]; t < plan.firstTerm[j + 1]; ++t) {
                    std::uint64_t c = 0;
                    if (!doublemod(plan.termCoef[t], p, c)) {
                        badCoefficient = true;
                        // The term is skipped, but the flag makes the test stop after this pass.
                        continue;
                    }
                    const int* f = plan.factorMoment.data() + plan.firstFactor[t];
                    const int nf = static_cast<int>(plan.firstFactor[t + 1] - plan.firstFactor[t]);
                    try {
                        suffix.assign(static_cast<std::size_t>(nf) + 1, 1);
                    } catch (const std::bad_alloc&) {
                        noMemory = true;
                        return;
                    }
                    // suffix[k] is the product of the coordinates of factors k..nf-1, and prefix
                    // is the coefficient times the coordinates before k. Each factor therefore
                    // adds the product of all the others to its moment's column. For
                    // c*x_a*x_b*x_a, column a gets c*x_b*x_a + c*x_a*x_b = 2c*x_a*x_b, and column
                    // b gets c*x_a^2.
                    for (int k = nf - 1; k >= 0; --k) suffix[k] = mulmod(suffix[k + 1], x[f[k]], p);
                    std::uint64_t* row = jm.data() + static_cast<std::size_t>(plan.termRow[t]) * G;
                    std::uint64_t prefix = c;
                    for (int k = 0; k < nf; ++k) {
                        row[f[k]] = addmod(row[f[k]], mulmod(prefix, suffix[k + 1], p), p);
                        prefix = mulmod(prefix, x[f[k]], p);
                    }
                }
        });
        if (noMemory) {
            showError(r, kError, "Cannot allocate memory for the exact test.");
            return -1;
        }
        if (badCoefficient) {
            showError(r, kError, "An invariant has a coefficient that is not a finite number.");
            return -1;
        }
        // The pivots are the rows independent of all rows before them, at this point and modulo
        // this prime.
        const std::vector<int> pivots = independentrowsmod(jm, m, G, p);
        result.pointRanks.push_back(static_cast<int>(pivots.size()));
        profiles.push_back(prefixranks(pivots, m));
        // best is the elementwise maximum over all points so far, so a new point can raise it and
        // make earlier points stop agreeing.
        for (int i = 0; i <= m; ++i) best[i] = std::max(best[i], profiles.back()[i]);
        int agreeing = 0;
        // Agreement is recounted over every point each time, because best may have changed.
        for (const std::vector<int>& pr : profiles) agreeing += pr == best ? 1 : 0;
        // The loop needs at least kExactMinPoints points and two profiles equal to best in every
        // prefix; for example, two points both giving {0, 1, 1, 2} stop the loop after the second.
        if (point + 1 >= kExactMinPoints && agreeing >= 2) break;
    }

    // A row is independent of the rows before it when the best rank grows there.
    std::vector<char> seen(static_cast<std::size_t>(v), 0);
    for (int i = 0; i < m; ++i) {
        // Row i is independent where the best prefix rank grows between i and i + 1 rows.
        if (best[i + 1] == best[i]) continue;
        ++result.rank;
        const int j = rowInvariant[i];
        // An invariant is listed once, at its first independent row, so its place in the list
        // comes from its earliest such row.
        if (!seen[j]) {
            seen[j] = 1;
            result.list.push_back(j + 1);
        }
    }
    return 0;
}

}  // namespace kalvira
