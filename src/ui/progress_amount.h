#pragma once
// How far a command has come, read from the progress text its driver writes: for the steps whose
// amount is known (writing, derivatives, tests, the product and linear-dependence tests) the step
// and the total; for the others (generation, reading, LaTeX, drawing) only that work goes on.
#include <QString>

namespace kalvira {

struct ProgressAmount {
    bool known = false;  // done and total hold the step and the number of steps
    long long done = 0;
    long long total = 0;
    // What one step is, for the rate ("graphs", "invariants", "tests"); empty when no rate applies.
    QString unit;
    // True for a step index that the driver reports; false when the steps are counted by reports.
    bool indexed = false;
};

// numberOfTests: the tests of "Eliminate dependent" (the driver's text does not say how many).
ProgressAmount parseProgressAmount(const QString& text, int numberOfTests);

}  // namespace kalvira
