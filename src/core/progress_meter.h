#pragma once
// How far a command has come, for the window's bar and the terminal's: the share of the steps done
// (the generation reports it with setFraction; the other commands' progress texts tell their step
// and the number of steps), the graphs examined, the rate and an estimate of the time left. Both
// front ends show the numbers of one ProgressMeter, so they agree.
#include <cstdint>
#include <string>

namespace kalvira {

// What a progress text says about the amount of work: for the steps whose number is known
// (writing, derivatives, tests, the product and linear-dependence tests) the step and the total;
// for reading, LaTeX and drawing the step only.
struct ProgressAmount {
    bool indexed = false;  // the text gives a step number
    long long done = 0;
    long long total = 0;  // 0 when the number of steps is not known
    std::string unit;     // what a step is ("invariants", "tests", "graphs"); empty: no rate
};

// numberOfTests: the tests of "Eliminate dependent" (its text does not say how many).
ProgressAmount progressamount(const std::string& text, int numberOfTests);

// The generation's report: done of total parts of the walk (total 0 when the share is not known)
// and the graphs examined so far.
struct WalkFraction {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t examined = 0;
};

class ProgressMeter {
  public:
    // A new command starts at the clock reading `ms`; numberOfTests as for progressamount.
    void start(std::int64_t ms, int numberOfTests = 0);
    // The latest progress text and, when the driver reported one, its fraction; the text's own
    // amount wins when it has one (a generation's text names a graph, so its fraction is used).
    void update(const std::string& text, const WalkFraction* fraction, std::int64_t ms);

    bool known() const { return total_ > 0; }
    // The share done, 0 to 1 (0 when not known).
    double share() const;
    // For example "42% of the walk, 3,600,000 graphs examined, 1,160,000 graphs per second, about
    // 5 seconds left", or "120 of 500 invariants (24%), 30 invariants per second, about 13 seconds
    // left"; empty before anything is known.
    std::string summary() const;

  private:
    void newPhase(std::int64_t ms);

    int numberOfTests_ = 0;
    bool walk_ = false;  // the amount is the generation's fraction
    long long done_ = 0, total_ = 0;
    long long steps_ = 0;  // what the rate counts: graphs examined or the step number
    bool indexed_ = false;
    std::string unit_;
    std::int64_t now_ = 0;
    // The phase (a part of the command with one unit and total) and where it started.
    std::int64_t phaseMs_ = 0;
    long long phaseSteps_ = 0;
    long long phaseDone_ = 0;
};

// 1234567 -> "1,234,567".
std::string groupdigits(long long value);

}  // namespace kalvira
