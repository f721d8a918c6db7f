// The moment list, symbolic differentiation and the derivative file.
#include "dependence/derivatives.h"

#include <gtest/gtest.h>

#include <random>

#include "dependence/moment_list.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

using test::cat;
using test::makeInvariant;

// 2D scalar moments used below.
const std::vector<std::int16_t> m20{2, 0}, m11{1, 1}, m02{0, 2};

// Widens a 16-bit moment to the 32-bit entries that MomentList stores, so its data can serve as
// the w-entry moment pointer that differentiate and find take.
std::vector<std::int32_t> key(const std::vector<std::int16_t>& m) { return {m.begin(), m.end()}; }

// Moments are numbered by first appearance: m20, m11, m02 come from the first invariant, the
// second repeats m02, m11 and m20 and adds {3, 0} as number 3, so G is 4 and entries holds the
// four pairs back to back.
TEST(MomentList, DistinctMomentsInOrderOfFirstAppearance) {
    // m20^2 + 2 m11^2 + m02^2, then m02 m11 + m20 m30 with a new moment last.
    std::vector<Invariant> f;
    f.push_back(
        makeInvariant({.factors = 2}, {{1, cat({m20, m20})}, {2, cat({m11, m11})}, {1, cat({m02, m02})}}));
    f.push_back(makeInvariant({.factors = 2}, {{1, cat({m02, m11})}, {-1, cat({m20, {3, 0}})}}));
    MomentList lmi;
    test::RecordingReporter r;
    ASSERT_EQ(buildmomentlist(f, lmi, r), 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(lmi.G, 4);
    EXPECT_EQ(lmi.w, 2);
    EXPECT_EQ(lmi.F, 3);
    const std::vector<std::int32_t> expected{2, 0, 1, 1, 0, 2, 3, 0};
    EXPECT_EQ(lmi.entries, expected);
    // Each stored moment must be found again at its own index, and a moment that never appeared
    // gives -1.
    for (int g = 0; g < lmi.G; ++g) EXPECT_EQ(lmi.find(lmi.moment(g)), g);
    const std::int32_t absent[] = {0, 3};
    EXPECT_EQ(lmi.find(absent), -1);
}

// The vector invariant has three entries per factor, so w is 3; its three real terms give three
// moments, while the coefficient-0 filler of zeros adds none, which find confirms with -1.
TEST(MomentList, FillerTermsAddNoMomentAndManyMomentsStayDistinct) {
    // A vector invariant whose second component is padded with a filler term (all entries 0).
    std::vector<Invariant> f;
    f.push_back(makeInvariant({.contraRank = 1, .resultContraRank = 1},
                              {{1, {2, 0, 0}}, {1, {0, 2, 0}}, {1, {1, 1, 1}}, {0, {0, 0, 0}}}));
    // Enough different moments to make the hash table grow several times.
    Invariant big = makeInvariant({}, {});
    // 1600 one-factor terms, b varying fastest, so moment g is (g / 40, g % 40), as checked below.
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 40; ++b) {
            big.coef.push_back(1);
            big.invar.push_back(static_cast<std::int16_t>(a));
            big.invar.push_back(static_cast<std::int16_t>(b));
        }
    // The fields are filled by hand here, so the term count has to be set to match the
    // coefficients.
    big.terms = static_cast<int>(big.coef.size());
    MomentList lmi;
    test::RecordingReporter r;
    ASSERT_EQ(buildmomentlist(f, lmi, r), 0);
    EXPECT_EQ(lmi.G, 3);
    const std::int32_t zero[] = {0, 0, 0};
    EXPECT_EQ(lmi.find(zero), -1);

    // The same lmi is reused: G ends at 1600, not 1603, so a new build replaces the earlier list
    // instead of adding to it.
    ASSERT_EQ(buildmomentlist({big}, lmi, r), 0);
    ASSERT_EQ(lmi.G, 1600);
    for (int g = 0; g < lmi.G; ++g) {
        EXPECT_EQ(lmi.moment(g)[0], g / 40);
        EXPECT_EQ(lmi.moment(g)[1], g % 40);
        ASSERT_EQ(lmi.find(lmi.moment(g)), g);
    }
}

// An empty invariant list is no error: the result is 0, no message is reported, and the list is
// empty.
TEST(MomentList, NoInvariantsGiveAnEmptyList) {
    MomentList lmi;
    test::RecordingReporter r;
    ASSERT_EQ(buildmomentlist({}, lmi, r), 0);
    EXPECT_EQ(lmi.G, 0);
    EXPECT_TRUE(r.messages.empty());
}

// d/dm20 of m20 m11 + 3 m20^2 gives 1 * m11 + 3 * 2 * m20 = m11 + 6 m20, since the repeated factor
// counts twice; every result has one factor fewer, even the empty one by m02.
TEST(Differentiate, ScalarTermsCountRepeatedFactors) {
    // m1 m2 + 3 m1^2 with m1 = m20, m2 = m11 and m3 = m02 absent.
    const Invariant p = makeInvariant({.factors = 2}, {{1, cat({m20, m11})}, {3, cat({m20, m20})}});
    Invariant d1 = differentiate(p, key(m20).data(), 1);
    EXPECT_EQ(d1.terms, 2);
    EXPECT_EQ(d1.factors, 1);
    EXPECT_EQ(d1.edges, 0);
    EXPECT_EQ(d1.coef, (std::vector<double>{1, 6}));
    EXPECT_EQ(d1.invar, cat({m11, m20}));

    Invariant d2 = differentiate(p, key(m11).data(), 1);
    EXPECT_EQ(d2.terms, 1);
    EXPECT_EQ(d2.coef, (std::vector<double>{1}));
    EXPECT_EQ(d2.invar, m20);

    Invariant d3 = differentiate(p, key(m02).data(), 1);
    EXPECT_EQ(d3.terms, 0);
    EXPECT_EQ(d3.factors, 1);
    EXPECT_TRUE(d3.coef.empty());
}

// Component 0 is m n + 2 m o + 5 n o, and component 1 is 4 n n - 3 m m plus a filler. By m,
// component 0 keeps n and 2 o (n o drops out), while component 1 gives -6 m and a zero filler.
// With 2 as the last argument each component takes two places, giving 4 terms.
TEST(Differentiate, ComponentsArePackedAPlacesApartWithZeroPadding) {
    // Vector invariant (2 components of 3 places): component 0 has two terms with m, component 1 one.
    const std::vector<std::int16_t> m{2, 0, 1}, n{0, 2, 0}, o{1, 1, 0};
    const Invariant p = makeInvariant({.factors = 2, .contraRank = 1, .resultContraRank = 1},
                                      {{1, cat({m, n})},
                                       {2, cat({m, o})},
                                       {5, cat({n, o})},  // component 0
                                       {4, cat({n, n})},
                                       {-3, cat({m, m})},
                                       {0, cat({{0, 0, 0}, {0, 0, 0}})}});
    Invariant d = differentiate(p, key(m).data(), 2);
    ASSERT_EQ(d.terms, 4);
    EXPECT_EQ(d.resultContraRank, 1);
    EXPECT_EQ(d.coef, (std::vector<double>{1, 2, -6, 0}));
    EXPECT_EQ(d.invar, cat({n, o, m, {0, 0, 0}}));
    // A one-factor invariant gives terms with no factors (their value is the coefficient).
    const Invariant lin = makeInvariant({}, {{3, m20}, {1, m02}});
    Invariant c = differentiate(lin, key(m20).data(), 1);
    EXPECT_EQ(c.terms, 1);
    EXPECT_EQ(c.factors, 0);
    EXPECT_EQ(c.coef, (std::vector<double>{3}));
    EXPECT_TRUE(c.invar.empty());
}

// Compares the layout fields, coefficients and entries of two derivatives; outerDim is not
// compared.
bool sameDerivative(const Invariant& a, const Invariant& b) {
    return a.edges == b.edges && a.terms == b.terms && a.factors == b.factors && a.innerDim == b.innerDim &&
           a.contraRank == b.contraRank && a.coRank == b.coRank && a.resultContraRank == b.resultContraRank &&
           a.resultCoRank == b.resultCoRank && a.coef == b.coef && a.invar == b.invar;
}

// Random invariants of a vector field: 3 factors, 2 components, small exponents, some fillers.
std::vector<Invariant> randomInvariants(unsigned seed, int count) {
    // A fixed seed makes the random set the same on every run.
    std::mt19937 gen(seed);
    std::vector<Invariant> f;
    for (int i = 0; i < count; ++i) {
        Invariant inv = makeInvariant({.factors = 3, .contraRank = 1, .resultContraRank = 1}, {});
        // Each component has places terms, of which the first real ones (1 to places) have
        // coefficients 1 to 9 and exponents in 0..2, 0..2, 0..1. The rest are fillers with
        // coefficient 0 and 9 zero entries (3 factors of 3).
        const int places = 1 + static_cast<int>(gen() % 6);
        for (int c = 0; c < 2; ++c) {
            const int real = 1 + static_cast<int>(gen() % places);
            for (int t = 0; t < places; ++t) {
                if (t >= real) {
                    inv.coef.push_back(0);
                    inv.invar.insert(inv.invar.end(), 9, 0);
                    continue;
                }
                inv.coef.push_back(static_cast<double>(gen() % 9) + 1.0);
                for (int k = 0; k < 3; ++k) {
                    inv.invar.push_back(static_cast<std::int16_t>(gen() % 3));
                    inv.invar.push_back(static_cast<std::int16_t>(gen() % 3));
                    inv.invar.push_back(static_cast<std::int16_t>(gen() % 2));
                }
            }
        }
        inv.terms = static_cast<int>(inv.coef.size());
        f.push_back(inv);
    }
    return f;
}

// differentiateall must give, in increasing moment order, exactly the non-empty results of
// differentiate for each moment, and skip the moments whose derivative is empty.
TEST(Differentiate, OnePassGivesTheSameRecordsAsMomentByMoment) {
    const std::vector<Invariant> f = randomInvariants(7, 12);
    MomentList lmi;
    test::RecordingReporter r;
    ASSERT_EQ(buildmomentlist(f, lmi, r), 0);
    // These bounds keep the comparison from passing on an almost empty set.
    ASSERT_GT(lmi.G, 5);
    int nonEmpty = 0;
    for (const Invariant& p : f) {
        const auto all = differentiateall(p, lmi, 2);
        std::size_t next = 0;
        for (int k = 0; k < lmi.G; ++k) {
            const Invariant one = differentiate(p, lmi.moment(k), 2);
            if (one.terms == 0) {
                EXPECT_TRUE(next == all.size() || all[next].first != k) << "moment " << k;
                continue;
            }
            ASSERT_LT(next, all.size());
            ASSERT_EQ(all[next].first, k);
            ASSERT_TRUE(sameDerivative(one, all[next].second)) << "moment " << k;
            ++next;
            ++nonEmpty;
        }
        EXPECT_EQ(next, all.size());
    }
    EXPECT_GT(nonEmpty, 20);
}

class DerivativeFile : public ::testing::Test {
  protected:
    // The table is sized for 2 invariants and G moments. Each row holds the one-place derivatives
    // of an invariant, and its factor count is one less than the invariant's. check points at the
    // fixture's own vectors, so readderivatives can compare the file against them.
    void SetUp() override {
        // Coefficients beyond six digits must survive the file.
        f.push_back(makeInvariant({.factors = 2},
                                  {{1234567, cat({m20, m20})}, {-2, cat({m11, m11})}, {1, cat({m02, m02})}}));
        f.push_back(makeInvariant({}, {{3, m20}, {5, m11}}));
        components = {1, 1};
        ASSERT_EQ(buildmomentlist(f, lmi, r), 0);
        dm.reset(2, lmi.G);
        for (std::size_t j = 0; j < f.size(); ++j) {
            dm.rows[j] = differentiateall(f[j], lmi, 1);
            dm.factors[j] = f[j].factors - 1;
        }
        check.f = &f;
        check.components = &components;
        check.lmi = &lmi;
        check.outerDim = 2;
        name = dir / "deriv.txt";
    }
    std::vector<Invariant> f;
    DerivativeTable dm;
    std::vector<int> components;
    MomentList lmi;
    DerivativeCheck check;
    test::RecordingReporter r;
    test::TempDir dir;
    std::string name;
    const RunHeader header{2, 0, 0, 0, 0};
};

// After the header, the first record is d/dm20 of 1234567 m20^2 - 2 m11^2 + m02^2 = 2469134 m20,
// with all seven digits. The next record is d/dm11 = -4 m11.
TEST_F(DerivativeFile, WrittenWithAllDigitsAndReadBackEqual) {
    ASSERT_EQ(writederivatives(name, header, dm, lmi.w, r), 0);
    const std::string text = test::readFile(name);
    // Header, then d/dm20 of the first invariant: 2 * 1234567 m20.
    const std::string start = "\n2 3 2 0 0 0 0 \n\n0 1 1 \n2469134 2 0 \n\n0 1 1 \n-4 1 1 \n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    DerivativeTable back;
    ASSERT_EQ(readderivatives(name, 2, lmi.G, header, check, back, r), 0);
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.factors, dm.factors);
    for (int j = 0; j < 2; ++j) {
        ASSERT_EQ(back.rows[j].size(), dm.rows[j].size());
        for (std::size_t i = 0; i < dm.rows[j].size(); ++i) {
            EXPECT_EQ(back.rows[j][i].first, dm.rows[j][i].first);
            EXPECT_TRUE(sameDerivative(back.rows[j][i].second, dm.rows[j][i].second)) << j << " " << i;
        }
    }
    // The second invariant's derivative by m02 has no terms: written as such and not kept.
    EXPECT_NE(text.find("\n0 0 0 \n"), std::string::npos);
    EXPECT_EQ(back.find(1, 2), nullptr);
    ASSERT_NE(back.find(0, 0), nullptr);
    EXPECT_EQ(back.find(0, 0)->coef, std::vector<double>{2469134});
}

// Every case must make readderivatives return -1 with exactly one refusal. The cases are: fewer
// invariants expected, a different rank header, a cut-off file, an empty file, a term count larger
// than the terms present, a factor (5, 0) that is not in the moment list, and an entry of 70000,
// which is beyond the int16 range.
TEST_F(DerivativeFile, RefusedWhenItDoesNotFitTheRun) {
    ASSERT_EQ(writederivatives(name, header, dm, lmi.w, r), 0);
    const std::string good = test::readFile(name);
    const std::string refusal =
        "The file '" + name + "' does not contain the proper derivatives. Compute derivatives again, please.";
    struct Case {
        const char* what;
        std::string content;
        int v;
        RunHeader header;
    } cases[] = {
        {"one invariant fewer now", good, 1, header},
        {"other ranks", good, 2, RunHeader{2, 1, 0, 0, 0}},
        {"truncated", good.substr(0, good.size() - 12), 2, header},
        {"empty", "", 2, header},
        {"too many terms", "\n2 3 2 0 0 0 0 \n\n0 9 1 \n" + good.substr(good.find("\n2469134")), 2, header},
        {"factor that is no moment",
         "\n2 3 2 0 0 0 0 \n\n0 1 1 \n2469134 5 0 \n" + good.substr(good.find("\n\n0 1 1 \n-4")), 2, header},
        {"entry out of range", "\n2 3 2 0 0 0 0 \n\n0 1 1 \n2469134 70000 0 \n", 2, header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(name, c.content);
        test::RecordingReporter rr;
        DerivativeTable back;
        std::vector<Invariant> fv(f.begin(), f.begin() + c.v);
        std::vector<int> cv(components.begin(), components.begin() + c.v);
        // A copy of check is pointed at the shortened vectors, so the fixture's check is unchanged
        // for the next case.
        DerivativeCheck ck = check;
        ck.f = &fv;
        ck.components = &cv;
        EXPECT_EQ(readderivatives(name, c.v, lmi.G, c.header, ck, back, rr), -1);
        ASSERT_EQ(rr.messages.size(), 1u);
        EXPECT_EQ(rr.messages[0].caption, "Error in independence test");
        EXPECT_EQ(rr.messages[0].text, refusal);
        EXPECT_EQ(rr.messages[0].icon, MessageIcon::Error);
    }
}

// Nothing was written yet, so the file is missing and reading it reports an open error quoting the
// path.
TEST_F(DerivativeFile, MissingFileIsReportedAsAnOpenError) {
    DerivativeTable back;
    EXPECT_EQ(readderivatives(name, 2, lmi.G, header, check, back, r), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Open file error");
    EXPECT_EQ(r.messages[0].text, "File'" + name + "' cannot be open: No such file or directory.");
    // A folder that does not exist cannot be written either.
    test::RecordingReporter w;
    EXPECT_EQ(writederivatives(dir / "none/deriv.txt", header, dm, lmi.w, w), -1);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].caption, "Open file error");
}

}  // namespace
}  // namespace kalvira
