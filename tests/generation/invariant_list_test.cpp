// The identity test and the canonical orders of factors and terms.
#include "generation/invariant_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace kalvira {
namespace {

std::unique_ptr<Invariant> scalar(std::vector<double> coef, std::vector<std::int16_t> invar,
                                  int factors = 1) {
    auto inv = std::make_unique<Invariant>();
    inv->edges = 2;
    inv->terms = static_cast<std::int32_t>(coef.size());
    inv->factors = factors;
    inv->innerDim = 2;
    inv->outerDim = 2;
    inv->coef = std::move(coef);
    inv->invar = std::move(invar);
    return inv;
}

TEST(TestInvEquality, CountsZerosRepeatsAndNewInvariants) {
    InvariantList list;
    GenerationCounters counters;
    EXPECT_EQ(testinvequality(list, nullptr, counters), 0);
    EXPECT_EQ(testinvequality(list, scalar({0.0}, {0, 0}), counters), 0);
    EXPECT_EQ(testinvequality(list, scalar({1, -2}, {2, 0, 0, 2}), counters), 1);
    // The same polynomial up to a constant factor, the sign included.
    EXPECT_EQ(testinvequality(list, scalar({-3, 6}, {2, 0, 0, 2}), counters), 0);
    // Not proportional, or other factors: new.
    EXPECT_EQ(testinvequality(list, scalar({1, 2}, {2, 0, 0, 2}), counters), 1);
    EXPECT_EQ(testinvequality(list, scalar({1, -2}, {2, 0, 1, 1}), counters), 1);
    EXPECT_EQ(counters.zeros, 2u);
    EXPECT_EQ(counters.identical, 1u);
    EXPECT_EQ(counters.written, 3u);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(1)->coef, (std::vector<double>{1, 2}));
}

// Beyond the memory budget only the last invariant stays whole in memory; the others are read back
// from the spill file for the exact comparison, and come back as they were.
TEST(TestInvEquality, RepeatsOfSpilledInvariantsAreFound) {
    InvariantList list(0);
    GenerationCounters counters;
    std::vector<std::unique_ptr<Invariant>> kept;
    for (int k = 1; k <= 5; ++k) {
        auto inv = scalar({1.0 * k, -2, 7}, {2, 0, 1, 1, 0, static_cast<std::int16_t>(k)});
        inv->mark = k;
        kept.push_back(std::make_unique<Invariant>(*inv));
        ASSERT_EQ(testinvequality(list, std::move(inv), counters), 1);
    }
    EXPECT_EQ(list.bodyBytesInMemory(), 6 * sizeof(std::int16_t) + 3 * sizeof(double));
    // Within the default budget every body stays in memory.
    InvariantList inMemory;
    for (const auto& inv : kept)
        ASSERT_EQ(testinvequality(inMemory, std::make_unique<Invariant>(*inv), counters), 1);
    EXPECT_EQ(inMemory.bodyBytesInMemory(), 5 * (6 * sizeof(std::int16_t) + 3 * sizeof(double)));
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::unique_ptr<Invariant> back = list.at(k);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->coef, kept[k]->coef);
        EXPECT_EQ(back->invar, kept[k]->invar);
        EXPECT_EQ(back->mark, kept[k]->mark);
    }
    // -3 times the second one: found at position 1; other coefficients: new.
    std::int32_t position = -5;
    EXPECT_EQ(testinvequality(list, scalar({-6, 6, -21}, {2, 0, 1, 1, 0, 2}), counters, nullptr, &position),
              0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(testinvequality(list, scalar({2, -2, 7}, {2, 0, 1, 1, 0, 3}), counters, nullptr, &position), 1);
    EXPECT_EQ(position, 5);
    EXPECT_EQ(counters.identical, 1u);
    EXPECT_EQ(counters.written, 11u);
}

// Another thread looks at the list while its owner appends and spills: every look agrees with the
// list as it stood (a repeat of an invariant listed by then is found, one listed later is not), and
// the identity test with a look's result finds the repeats the look could not see.
TEST(TestInvEquality, LooksFromAnotherThreadLeaveTheRestToTheOwner) {
    constexpr int kCount = 300;
    InvariantList list(0);  // every body but the last one goes to the spill file
    auto original = [](int k) {
        return scalar({1.0 * k, -2, 7},
                      {2, 0, 1, 1, static_cast<std::int16_t>(k % 7), static_cast<std::int16_t>(k)});
    };
    auto repeat = [](int k) {  // -3 times the original
        return scalar({-3.0 * k, 6, -21},
                      {2, 0, 1, 1, static_cast<std::int16_t>(k % 7), static_cast<std::int16_t>(k)});
    };
    std::vector<std::unique_ptr<Invariant>> probes;
    std::vector<std::uint64_t> hashes;
    for (int k = 0; k < kCount; ++k) {
        probes.push_back(repeat(k));
        hashes.push_back(invariantHash(*probes.back()));
    }
    std::vector<ListedCheck> looks(kCount);
    std::thread looker([&] {
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < kCount; ++k) {
                const ListedCheck look = list.findListed(*probes[k], hashes[k]);
                // Invariant k sits at position k: seen exactly when the look covered it.
                if (look.listed > static_cast<std::size_t>(k))
                    EXPECT_EQ(look.same, k) << k;
                else
                    EXPECT_EQ(look.same, -1) << k;
            }
    });
    GenerationCounters counters;
    for (int k = 0; k < kCount; ++k) {
        // Half of the looks are taken just before their invariant is listed, half long after.
        if (k % 2 == 0) looks[k] = list.findListed(*probes[k], hashes[k]);
        ASSERT_EQ(testinvequality(list, original(k), counters), 1);
    }
    looker.join();
    for (int k = 1; k < kCount; k += 2) looks[k] = list.findListed(*probes[k], hashes[k]);
    for (int k = 0; k < kCount; ++k) {
        EXPECT_EQ(looks[k].same, k % 2 == 0 ? -1 : k);
        std::int32_t position = -5;
        EXPECT_EQ(testinvequality(list, repeat(k), counters, nullptr, &position, &hashes[k], &looks[k]), 0);
        EXPECT_EQ(position, k);
    }
    EXPECT_EQ(counters.identical, static_cast<std::uint32_t>(kCount));
    // A new invariant with a look that covered the whole list is written.
    auto fresh = scalar({1, 1, 1}, {2, 0, 1, 1, 0, 0});
    const std::uint64_t hash = invariantHash(*fresh);
    const ListedCheck look = list.findListed(*fresh, hash);
    EXPECT_EQ(look.listed, static_cast<std::size_t>(kCount));
    EXPECT_EQ(look.same, -1);
    EXPECT_EQ(testinvequality(list, std::move(fresh), counters, nullptr, nullptr, &hash, &look), 1);
}

// Proportionality of whole-number coefficients is decided exactly: a quotient in doubles would take
// (1, 2^51) and (3, 3 * 2^51 + 1) for multiples of each other.
TEST(TestInvEquality, LargeCoefficientsAreComparedExactly) {
    const double big = 2251799813685248.0;  // 2^51
    InvariantList list;
    GenerationCounters counters;
    EXPECT_EQ(testinvequality(list, scalar({3, 3 * big + 1}, {2, 0, 0, 2}), counters), 1);
    EXPECT_EQ(testinvequality(list, scalar({1, big}, {2, 0, 0, 2}), counters), 1);
    EXPECT_EQ(testinvequality(list, scalar({-6, -6 * big - 2}, {2, 0, 0, 2}), counters), 0);
    EXPECT_EQ(counters.written, 2u);
    EXPECT_EQ(counters.identical, 1u);
}

TEST(TestInvEquality, HeaderNumbersTakePart) {
    InvariantList list;
    GenerationCounters counters;
    EXPECT_EQ(testinvequality(list, scalar({1, 1}, {2, 0, 0, 2}), counters), 1);
    auto other = scalar({1, 1}, {2, 0, 0, 2});
    other->edges = 3;
    EXPECT_EQ(testinvequality(list, std::move(other), counters), 1);
    EXPECT_EQ(counters.written, 2u);
}

TEST(TestInvEquality, ComponentWithoutTermsIsNoZeroInvariant) {
    // Two components of two places; component 0 holds only fillers, component 1 is real. The
    // invariant is not zero, and a multiple of it is identical.
    InvariantList list;
    GenerationCounters counters;
    auto vector = [](double a, double b) {
        auto inv = scalar({0, 0, a, b}, {0, 0, 0, 0, 1, 0, 0, 1});
        inv->resultContraRank = 1;
        return inv;
    };
    EXPECT_FALSE(isZeroInvariant(*vector(1, 1)));
    EXPECT_EQ(testinvequality(list, vector(1, 1), counters), 1);
    EXPECT_EQ(testinvequality(list, vector(-2, -2), counters), 0);
    EXPECT_EQ(testinvequality(list, vector(1, -1), counters), 1);
    EXPECT_EQ(counters.zeros, 0u);
    EXPECT_EQ(counters.identical, 1u);
}

TEST(TermOrder, CompareTerms) {
    const std::int16_t a[] = {1, 0}, b[] = {0, 1}, c[] = {2, 0};
    EXPECT_EQ(compareterms(a, b, 2, 0, 0), -1);
    EXPECT_EQ(compareterms(c, a, 2, 0, 0), 1);
    EXPECT_EQ(compareterms(a, a, 2, 0, 0), 0);
    // Covariant index values decide before contravariant ones: (exponents, contra, co).
    const std::int16_t x[] = {1, 0, 0, 1}, y[] = {1, 0, 1, 0};
    EXPECT_EQ(compareterms(x, y, 2, 1, 1), 1);
}

TEST(TermOrder, SortTermsKeepsFillersLastInEveryGroup) {
    // A vector invariant in 2D: two components of three places each.
    Invariant inv;
    inv.edges = 1;
    inv.terms = 6;
    inv.factors = 1;
    inv.innerDim = 2;
    inv.resultContraRank = 1;
    inv.outerDim = 2;
    inv.coef = {1, 0, 5, 7, 8, 9};
    inv.invar = {0, 2, 0, 0, 2, 0, 1, 1, 0, 2, 2, 0};
    ASSERT_EQ(sortterms(inv), 0);
    EXPECT_EQ(inv.coef, (std::vector<double>{5, 1, 0, 9, 7, 8}));
    EXPECT_EQ(inv.invar, (std::vector<std::int16_t>{2, 0, 0, 2, 0, 0, 2, 0, 1, 1, 0, 2}));
    // Grouped by a given count: one group of six.
    ASSERT_EQ(sorttermsInGroups(inv, 1), 0);
    EXPECT_EQ(inv.coef, (std::vector<double>{5, 9, 7, 1, 8, 0}));
}

}  // namespace
}  // namespace kalvira
