// The meter both front ends show: what a progress text says about the amount of work, and the
// share, rate and time left of a run given its reports and clock readings.
#include "core/progress_meter.h"

#include <gtest/gtest.h>

namespace kalvira {
namespace {

TEST(ProgressAmount, FromTheDriversTexts) {
    const struct {
        const char* text;
        bool indexed;
        long long done, total;
        const char* unit;
    } cases[] = {
        {"Writing 40 invariants to the file: invariant n. 10", true, 10, 40, "invariants"},
        {"Derivatives of 3th invariant from 12", true, 3, 12, "invariants"},
        // The dependence test's text does not say how many tests: the options' 5.
        {"2th test of polynomial dependencies of 30 invariants.", true, 2, 5, "tests"},
        {"Test of linear dependencies of 8 invariants: invariant n. 6", true, 6, 8, "invariants"},
        {"product test of 9 invariants: invariant 4 x invariant 7", true, 4, 9, ""},
        {"Reading of invariant n. 17 from a file.", true, 17, 0, "invariants"},
        {"Transcription of invariant n. 5 to Latex.", true, 5, 0, "invariants"},
        {"graph number12 ", true, 12, 0, "graphs"},
        // A generation's text names a graph: its amount comes with setFraction.
        {"1 1 2 3 ", false, 0, 0, ""},
        {"Done, elapsed time 1 second.", false, 0, 0, ""},
        {"Writing 40 invariants to the file: invariant n. 10 and more", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const ProgressAmount a = progressamount(c.text, 5);
        EXPECT_EQ(a.indexed, c.indexed) << c.text;
        EXPECT_EQ(a.done, c.done) << c.text;
        EXPECT_EQ(a.total, c.total) << c.text;
        EXPECT_EQ(a.unit, c.unit) << c.text;
    }
}

// The generation's fraction gives the share of the walk, the graphs examined (not the number of
// progress reports), their rate and the time left, all from the clock readings given.
TEST(ProgressMeter, GenerationWalk) {
    ProgressMeter m;
    m.start(0);
    EXPECT_EQ(m.summary(), "");
    WalkFraction f{0, 200, 0};
    m.update("1 1 2 3 ", &f, 0);
    f = {50, 200, 3'600'000};
    m.update("1 2 2 3 ", &f, 2000);
    EXPECT_TRUE(m.known());
    EXPECT_DOUBLE_EQ(m.share(), 0.25);
    EXPECT_EQ(
        m.summary(),
        "25% of the walk, 3,600,000 graphs examined, 1,800,000 graphs per second, about 6 seconds left");
    // Without a share (the plain path) the count and rate stay.
    f = {0, 0, 4'000'000};
    m.update("2 2 2 3 ", &f, 3000);
    EXPECT_FALSE(m.known());
    EXPECT_EQ(m.summary().rfind("4,000,000 graphs examined", 0), 0u) << m.summary();
}

TEST(ProgressMeter, StepsOfAnElimination) {
    ProgressMeter m;
    m.start(0, 8);
    m.update("Test of linear dependencies of 500 invariants: invariant n. 0", nullptr, 0);
    m.update("Test of linear dependencies of 500 invariants: invariant n. 120", nullptr, 4000);
    EXPECT_EQ(m.summary(), "120 of 500 invariants (24%), 30 invariants per second, about 13 seconds left");
    // A new phase starts its rate anew; the tests take their total from the options.
    m.update("1th test of polynomial dependencies of 30 invariants.", nullptr, 5000);
    m.update("3th test of polynomial dependencies of 30 invariants.", nullptr, 6000);
    EXPECT_EQ(m.summary(), "3 of 8 tests (37%), 2 tests per second, about 3 seconds left");
    // A text without an amount shows nothing (it is not counted as anything).
    m.update("Done, elapsed time 6 seconds.", nullptr, 7000);
    EXPECT_EQ(m.summary(), "");
}

TEST(ProgressMeter, DigitsAreGrouped) {
    EXPECT_EQ(groupdigits(0), "0");
    EXPECT_EQ(groupdigits(999), "999");
    EXPECT_EQ(groupdigits(1000), "1,000");
    EXPECT_EQ(groupdigits(-1234567), "-1,234,567");
}

}  // namespace
}  // namespace kalvira
