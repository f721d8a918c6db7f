// The steps of the dependence elimination on invariants in memory: no file is read or written.
#include <gtest/gtest.h>

#include <algorithm>

#include "dependence/dependence_driver.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Wraps an invariant with the label that the refusals and the chosen positions are mapped back to.
KeptInvariant kept(int label, Invariant inv) {
    KeptInvariant k;
    k.label = label;
    k.inv = std::move(inv);
    return k;
}

// Scalar field in 2D: m00, m00^2 (a function of m00) and m20 + m02.
std::vector<KeptInvariant> scalarSet() {
    // m00^2 is m00 times itself, so only labels 1 and 3 can be independent.
    return {kept(1, makeInvariant({}, {{1, {0, 0}}})),
            kept(2, makeInvariant({.factors = 2}, {{1, {0, 0, 0, 0}}})),
            kept(3, makeInvariant({}, {{1, {2, 0}}, {1, {0, 2}}}))};
}

// Both rank tests run the same step sequence: sort, components (1 per scalar), moments m00, m20,
// m02, derivatives, then the choice. With an empty file name, the derivative step leaves the
// ReplacingFile unopened.
TEST(EliminationSteps, TheRankTestsKeepTheIndependentInvariants) {
    for (RankTest rankTest : {RankTest::Numeric, RankTest::Exact}) {
        SCOPED_TRACE(toInt(rankTest));
        GenerationParameters p;  // 2D scalar field
        AdditionalOptions o;
        o.rankTest = rankTest;
        o.numberOfTests = 2;
        RecordingReporter r;
        std::vector<KeptInvariant> f = scalarSet();
        sortforelimination(f, p);
        std::vector<int> components;
        ASSERT_EQ(eliminationcomponents(f, p, "set.txt", r, components), 0);
        EXPECT_EQ(components, std::vector<int>(3, 1));
        MomentList lmi;
        ASSERT_EQ(eliminationmoments(f, "set.txt", lmi, r), 0);
        EXPECT_EQ(lmi.G, 3);  // m00, m20, m02
        DerivativeTable dm;
        ReplacingFile unused("");
        ASSERT_EQ(eliminationderivatives(f, components, lmi, p, o, "", unused, dm, r), 0);
        EXPECT_FALSE(unused.isOpen());
        RankTestResult numeric;
        ExactRankResult exact;
        std::vector<int> chosen;
        ASSERT_EQ(independentpositions(f, components, lmi, dm, p, o, "", r, numeric, exact, chosen), 0);
        std::vector<int> labels;
        // The chosen positions are 1-based into the sorted f, so labels are mapped back and
        // sorted, because the sort may reorder the set.
        for (int position : chosen) labels.push_back(f[position - 1].label);
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, (std::vector<int>{1, 3}));
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST(EliminationSteps, RefusalsNameTheInvariantAndTheFile) {
    GenerationParameters p;
    RecordingReporter r;
    std::vector<int> components;
    // An invariant of a 3D field in a 2D run.
    std::vector<KeptInvariant> f = {kept(4, makeInvariant({.innerDim = 3}, {{1, {0, 0, 0}}}))};
    // The refusal names the invariant by its label 4 and the file, and sets its layout against the
    // run's parameters.
    EXPECT_EQ(eliminationcomponents(f, p, "set.txt", r, components), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(
        r.messages[0].text,
        "The invariant n. 4 of the file 'set.txt' (inner dimension 3, outer dimension 3, field ranks 0 "
        "and 0) does not match the parameters (inner dimension 2, outer dimension 2, field ranks 0 and 0).");

    MomentList lmi;
    // An empty set is refused with -1 instead of giving an empty moment list.
    EXPECT_EQ(eliminationmoments({}, "set.txt", lmi, r), -1);
    EXPECT_EQ(r.messages.back().text, "The file 'set.txt' holds no invariant to test.");
}

}  // namespace
}  // namespace kalvira::test
