/*
 * Turns the progress texts of the commands and the generation's walk fraction into one line of
 * numbers. progressamount() matches a text against fixed patterns and gives its step and total.
 * update() takes that amount, or else the fraction, and starts a new phase whenever the kind of
 * count changes. summary() derives the percentage, the rate and the time left from the current
 * values and from where the phase began. start() must come first, since it clears everything from
 * an earlier command.
 */
#include "core/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/progress_reporter.h"

namespace kalvira {

namespace {

// The whole text matches the pattern of up to three integers ("%d" items).
bool matches(const std::string& text, const char* pattern, int& a, int& b) {
    int n = -1;
    // "%n" records how many characters were read; n stays -1 unless the whole pattern matched, so
    // the check below also rejects text left over after it.
    const std::string format = std::string(pattern) + "%n";
    // When the first and the last '%' are the same one, the pattern has one integer and b is not
    // passed.
    const int count = std::strchr(pattern, '%') == std::strrchr(pattern, '%')
                          ? std::sscanf(text.c_str(), format.c_str(), &a, &n)
                          : std::sscanf(text.c_str(), format.c_str(), &a, &b, &n);
    return count >= 1 && n == static_cast<int>(text.size());
}

}  // namespace

ProgressAmount progressamount(const std::string& text, int numberOfTests) {
    ProgressAmount a;
    int x = 0, y = 0;
    auto steps = [&a](long long done, long long total, const char* unit) {
        a.indexed = true;
        a.done = done;
        a.total = std::max(0LL, total);
        a.unit = unit;
        return a;
    };
    if (text.empty() || text.back() == ' ' || text[0] == ' ') {
        // Only "graph number%d " ends with a blank among the texts with an amount.
        if (matches(text, "graph number%d ", x, y)) return steps(x, 0, "graphs");
        return a;
    }
    // The first number is the total and the second the step: "Writing 500 invariants to the file:
    // invariant n. 120" gives 120 of 500.
    if (matches(text, "Writing %d invariants to the file: invariant n. %d", x, y))
        return steps(y, x, "invariants");
    if (matches(text, "Derivatives of %dth invariant from %d", x, y)) return steps(x, y, "invariants");
    // This text does not give the number of tests, so it is taken from start().
    if (matches(text, "%dth test of polynomial dependencies of %d invariants.", x, y))
        return steps(x, numberOfTests, "tests");
    if (matches(text, "Test of linear dependencies of %d invariants: invariant n. %d", x, y))
        return steps(y, x, "invariants");
    {
        int n = -1, z = 0;
        // This pattern has three integers, so it is read here rather than by matches(). "product
        // test of 40 invariants: invariant 7 x invariant 12" gives 7 of 40, with an empty unit and
        // therefore no rate.
        if (std::sscanf(text.c_str(), "product test of %d invariants: invariant %d x invariant %d%n", &x, &y,
                        &z, &n) == 3 &&
            n == static_cast<int>(text.size()))
            return steps(y, x, "");
    }
    if (matches(text, "Reading of invariant n. %d from a file.", x, y) ||
        matches(text, "Transcription of invariant n. %d to Latex.", x, y))
        return steps(x, 0, "invariants");
    return a;
}

std::string groupdigits(long long value) {
    // Commas go in every three digits counted from the right: 1234567 becomes "1234,567" at index
    // 4 and then "1,234,567" at index 1.
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return value < 0 ? "-" + digits : digits;
}

void ProgressMeter::start(std::int64_t ms, int numberOfTests) {
    *this = ProgressMeter();
    numberOfTests_ = numberOfTests;
    now_ = phaseMs_ = ms;
}

void ProgressMeter::newPhase(std::int64_t ms) {
    phaseMs_ = ms;
    // The phase's starting clock, step and done values are the baselines of the rate and the time
    // left.
    phaseSteps_ = steps_;
    phaseDone_ = done_;
}

void ProgressMeter::update(const std::string& text, const WalkFraction* fraction, std::int64_t ms) {
    now_ = ms;
    const ProgressAmount a = progressamount(text, numberOfTests_);
    bool walk = false;
    long long done = 0, total = 0, steps = 0;
    bool indexed = false;
    std::string unit;
    if (a.indexed) {
        indexed = true;
        done = a.done;
        total = a.total;
        steps = a.done;
        unit = a.unit;
    } else if (fraction != nullptr) {
        walk = true;
        done = static_cast<long long>(fraction->done);
        total = static_cast<long long>(fraction->total);
        steps = static_cast<long long>(fraction->examined);
        unit = "graphs";
    } else {
        // A text without an amount: nothing to count (it is not a step of a known kind).
        walk_ = indexed_ = false;
        done_ = total_ = steps_ = 0;
        unit_.clear();
        newPhase(ms);
        return;
    }
    // A different kind, unit or total, or counts that go back (tests restarting at 1 after 500),
    // begin a new phase, so the rate never mixes two kinds of steps.
    const bool samePhase = walk == walk_ && indexed == indexed_ && unit == unit_ && total == total_ &&
                           steps >= steps_ && done >= done_;
    walk_ = walk;
    indexed_ = indexed;
    unit_ = unit;
    done_ = done;
    total_ = total;
    steps_ = steps;
    if (!samePhase) newPhase(ms);
}

double ProgressMeter::share() const {
    if (total_ <= 0) return 0.0;
    return std::clamp(static_cast<double>(done_) / static_cast<double>(total_), 0.0, 1.0);
}

std::string ProgressMeter::summary() const {
    std::string s;
    auto add = [&s](const std::string& part) {
        if (!s.empty()) s += ", ";
        s += part;
    };
    // Rounding down keeps 99.9% at 99%, so 100% shows only when everything is done.
    const int percent = static_cast<int>(std::floor(share() * 100.0));
    if (walk_) {
        if (known()) add(std::to_string(percent) + "% of the walk");
        add(groupdigits(steps_) + " graphs examined");
    } else if (indexed_ && known()) {
        add(groupdigits(done_) + " of " + groupdigits(total_) + (unit_.empty() ? "" : " " + unit_) + " (" +
            std::to_string(percent) + "%)");
    } else if (indexed_ && !unit_.empty()) {
        add(groupdigits(done_) + " " + unit_);
    }
    const double seconds = static_cast<double>(now_ - phaseMs_) / 1000.0;
    // The rate appears only after half a second of the phase, since a shorter span gives a figure
    // that means little.
    if (!unit_.empty() && seconds >= 0.5)
        add(groupdigits(std::llround(static_cast<double>(steps_ - phaseSteps_) / seconds)) + " " + unit_ +
            " per second");
    // The time left assumes the phase's average pace continues: 100 steps in 10 seconds with 380
    // to go gives 38 seconds. Requiring done_ > phaseDone_ keeps the division away from zero.
    if (known() && seconds >= 1.0 && done_ > phaseDone_ && done_ < total_) {
        const double left =
            seconds * static_cast<double>(total_ - done_) / static_cast<double>(done_ - phaseDone_);
        add("about " + ProgressReporter::formatElapsedTime(std::ceil(left)) + " left");
    }
    return s;
}

}  // namespace kalvira
