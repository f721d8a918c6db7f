// `evaluatefiles` runs its files on the shared pool: the table is the same for every thread count,
// and a stop ends the command as stopped without writing the table.
#include "evaluation/evaluate_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// A grey binary PGM image of w x h samples with a blob that moves with `shift`.
void writeBlob(const std::string& path, int shift) {
    const int w = 24, h = 20;
    std::string text = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int dr = r - 8 - shift % 4, dc = c - 10 - shift % 5;
            text += static_cast<char>(dr * dr + 2 * dc * dc < 40 ? 180 - 3 * (dr * dr + dc * dc) : shift % 7);
        }
    writeFile(path, text);
}

TEST(EvaluateFiles, SameTableOnEveryThreadCountAndAStopWritesNothing) {
    TempDir dir;
    EvaluateOptions o;
    o.invariants = (fixturesDir() / "evaluation" / "rotinv3indep.txt").string();
    for (int k = 0; k < 7; ++k) {
        const std::string name = dir / ("blob" + std::to_string(k) + ".pgm");
        writeBlob(name, k);
        o.data.push_back(name);
    }
    const GenerationParameters p;
    std::string first;
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        o.threads = threads;
        o.output = dir / ("table" + std::to_string(threads) + ".csv");
        RecordingReporter r;
        ASSERT_EQ(evaluatefiles(o, p, r), EvaluateStatus::Done)
            << (r.messages.empty() ? "" : r.messages[0].text);
        const std::string table = readFile(o.output);
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 8);  // the names and one row a file
        if (first.empty()) first = table;
        EXPECT_EQ(table, first);
    }
    // A stop asked for at the first question (before any file), between files, or at the last one.
    for (int stopAt : {1, 2, 8}) {
        for (int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(stopAt) + " " + std::to_string(threads));
            o.threads = threads;
            o.output = dir / "stopped.csv";
            RecordingReporter r(stopAt);
            const EvaluateStatus status = evaluatefiles(o, p, r);
            if (r.polls < stopAt) {
                // Fewer questions than that (other threads took the files): the command ran through.
                EXPECT_EQ(status, EvaluateStatus::Done);
                std::filesystem::remove(o.output);
                continue;
            }
            EXPECT_EQ(status, EvaluateStatus::Cancelled);
            EXPECT_TRUE(r.cancelled());
            EXPECT_FALSE(std::filesystem::exists(o.output));
        }
    }
}

}  // namespace
}  // namespace kalvira::test
