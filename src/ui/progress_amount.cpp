/*
 * Turns one line of a driver's progress text into a ProgressAmount by trying fixed patterns in
 * order, each anchored to the whole line, with the first match deciding. The captured numbers give
 * the step and, where the line carries it, the total; a zero total leaves known false. A line that
 * matches nothing gives the empty amount.
 */
#include "ui/progress_amount.h"

#include <QRegularExpression>

namespace kalvira {

ProgressAmount parseProgressAmount(const QString& text, int numberOfTests) {
    ProgressAmount a;
    auto match = [&text](const QRegularExpression& re, long long& first, long long& second) {
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) return false;
        first = m.captured(1).toLongLong();
        // With a one-group pattern the second number stays 0.
        second = m.lastCapturedIndex() >= 2 ? m.captured(2).toLongLong() : 0;
        return true;
    };
    auto indexed = [&a](long long done, long long total, const char* unit) {
        // known needs a positive total, so a zero total, from a pattern without one or from zero
        // tests, reports only the step.
        a.known = total > 0;
        a.done = done;
        a.total = total;
        a.unit = QString::fromUtf8(unit);
        a.indexed = true;
        return a;
    };
    long long x = 0, y = 0;
    static const QRegularExpression writing(
        QStringLiteral("^Writing (\\d+) invariants to the file: invariant n\\. (\\d+)$"));
    static const QRegularExpression derivatives(
        QStringLiteral("^Derivatives of (\\d+)th invariant from (\\d+)$"));
    static const QRegularExpression tests(
        QStringLiteral("^(\\d+)th test of polynomial dependencies of (\\d+) invariants\\.$"));
    static const QRegularExpression linear(
        QStringLiteral("^Test of linear dependencies of (\\d+) invariants: invariant n\\. (\\d+)$"));
    static const QRegularExpression product(
        QStringLiteral("^product test of (\\d+) invariants: invariant (\\d+) x invariant \\d+$"));
    static const QRegularExpression reading(
        QStringLiteral("^Reading of invariant n\\. (\\d+) from a file\\.$"));
    static const QRegularExpression latex(
        QStringLiteral("^Transcription of invariant n\\. (\\d+) to Latex\\.$"));
    static const QRegularExpression drawing(QStringLiteral("^graph number(\\d+) $"));
    static const QRegularExpression graph(QStringLiteral("^(-?\\d+ )+$"));
    // Patterns differ in which group is the total: in "Writing 120 invariants to the file:
    // invariant n. 7" the total is 120 and the step is 7.
    if (match(writing, x, y)) return indexed(y, x, "invariants");
    if (match(derivatives, x, y)) return indexed(x, y, "invariants");
    // The test lines carry no total, so numberOfTests supplies it: with 10 tests, the line for the
    // 3rd test gives 3 of 10.
    if (match(tests, x, y)) return indexed(x, numberOfTests, "tests");
    if (match(linear, x, y)) return indexed(y, x, "invariants");
    // The empty unit means no rate is shown for the product test.
    if (match(product, x, y)) return indexed(y, x, "");
    if (match(reading, x, y) || match(latex, x, y)) {
        indexed(x, 0, "invariants");
        return a;
    }
    if (match(drawing, x, y)) {
        indexed(x, 0, "graphs");
        return a;
    }
    // indexed stays false here, so these lines are counted by reports and carry no step number.
    if (graph.match(text).hasMatch()) a.unit = QStringLiteral("graphs");  // one report per colouring
    return a;
}

}  // namespace kalvira
