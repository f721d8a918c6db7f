// The command line's progress: on a terminal one rewritten line with the bar and the numbers the
// window shows; otherwise (and with -q) the plain lines as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/console_reporter.h"

namespace kalvira {
namespace {

// What a reporter wrote to a temporary standard error.
std::string written(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// The fraction and the graph text of a generation, then its last text.
void generation(ConsoleReporter& r) {
    r.setFraction(5, 10, 12345);
    r.setProgress("1 1 2 3 ");
    r.setProgress("Done, elapsed time 1 second.");
    r.finishLine();
}

TEST(ConsoleProgress, ATerminalGetsTheBarWithTheShareAndTheGraphsExamined) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        ConsoleReporter r(out, err, false);
        r.setTerminal(true);
        generation(r);
    }
    const std::string text = written(err);
    // The bar and the numbers before the text, cut to one line of the terminal (80 columns when
    // its width cannot be asked).
    const std::string line =
        "[##########----------] 50% of the walk, 12,345 graphs examined | Generating: graph 1 1 2 3";
    EXPECT_NE(text.find("\r\033[K" + line.substr(0, 79) + "\r"), std::string::npos) << text;
    // The last text stands alone on the line, which then ends.
    EXPECT_NE(text.find("\r\033[KDone, elapsed time 1 second.\n"), std::string::npos) << text;
    std::fclose(out);
    std::fclose(err);
}

TEST(ConsoleProgress, WithoutATerminalOrWithQuietTheLinesStayAsTheyWere) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        {
            ConsoleReporter r(out, err, quiet);
            r.setTerminal(false);
            generation(r);
        }
        EXPECT_EQ(written(err), quiet ? ""
                                      : "Generating: graph 1 1 2 3 (first node of each edge)\nDone, elapsed "
                                        "time 1 second.\n");
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace kalvira
