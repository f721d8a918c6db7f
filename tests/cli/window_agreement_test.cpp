// The command line and the window agree: the window's number fields have the ranges of the
// command-line options, and `draw` draws the border by default, as the window does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/field_ranges.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

struct CliRun {
    int exitCode = -1;
    std::string err;
};

CliRun kalvira(const TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.str() + "' && '" + kalviraBinary() + "' -q";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >/dev/null 2>'" + (dir / "stderr.log") + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "stderr.log")};
}

// For each number option of core's table: the command line takes the range's bounds and refuses
// one beyond them. An accepted value is followed by something that stops the command before any
// work (parameters that the generating commands refuse, or a missing input file), so that nothing
// long runs. The window's fields are checked against the same table in tests/ui.
TEST(WindowAgreement, NumberOptionsHaveTheRangesOfTheTable) {
    struct Case {
        const char* command;
        const char* option;
        IntegerRange range;
    };
    // The command that takes each option of the table.
    const std::pair<const char*, const char*> commands[] = {
        {"--contravariant-rank", "generate"},
        {"--covariant-rank", "generate"},
        {"--result-contravariant-rank", "generate"},
        {"--result-covariant-rank", "generate"},
        {"--edges", "generate"},
        {"--min-order", "generate"},
        {"--tests", "independent"},
        {"--threads", "independent"},
        {"--characters-in-line", "latex"},
        {"--lines-in-page", "latex"},
        {"--horizontal-size", "draw"},
        {"--vertical-size", "draw"},
        {"--node-radius", "draw"},
        {"--edge-distance", "draw"},
        {"--edge-thickness", "draw"},
    };
    std::vector<Case> cases;
    for (const core::NumberOption& n : core::kNumberOptions) {
        const char* command = nullptr;
        for (const auto& [option, name] : commands)
            if (std::string(option) == n.option) command = name;
        ASSERT_NE(command, nullptr) << n.option << " has no command in this test";
        cases.push_back({command, n.option, n.range});
    }
    for (const Case& c : cases) {
        const std::string command = c.command;
        // Generation: a result rank above the field's is refused by the parameter test (exit 2 with
        // its own message); the other commands find no input (exit 1).
        std::vector<std::string> stop;
        if (command == "generate")
            stop = std::string(c.option) == "--result-covariant-rank"
                       ? std::vector<std::string>{"--result-contravariant-rank", "1"}
                       : std::vector<std::string>{"--result-covariant-rank", "1"};
        auto run = [&](long long value) {
            TempDir dir;
            std::vector<std::string> args = {command, std::string(c.option), std::to_string(value)};
            args.insert(args.end(), stop.begin(), stop.end());
            return kalvira(dir, args);
        };
        for (long long v : {(long long)c.range.low, (long long)c.range.high}) {
            const CliRun r = run(v);
            EXPECT_EQ(r.err.find(c.option), std::string::npos) << c.option << " " << v << ": " << r.err;
            // Refused by the parameter test, or (a result rank above what the family allows) by
            // the limit of the result ranks, never by the parser.
            if (command == "generate")
                EXPECT_TRUE(r.err.find("Error testinvequality") != std::string::npos ||
                            r.err.find("the result rank can be at most") != std::string::npos)
                    << c.option << " " << v << ": " << r.err;
            else
                EXPECT_EQ(r.exitCode, 1) << c.option << " " << v << ": " << r.err;
        }
        for (long long v : {(long long)c.range.low - 1, (long long)c.range.high + 1}) {
            if (v < INT_MIN || v > INT_MAX) continue;
            const CliRun r = run(v);
            EXPECT_EQ(r.exitCode, 2) << c.option << " " << v;
            EXPECT_NE(r.err.find(c.option), std::string::npos) << c.option << " " << v << ": " << r.err;
        }
    }
}

// `draw` without a flag and with --border draws the whole picture area (the border); --no-border
// gives a box around the graph only.
TEST(WindowAgreement, DrawBorderFlagsMeanWhatTheySay) {
    TempDir dir;
    ASSERT_EQ(kalvira(dir, {"generate", "--edges", "2"}).exitCode, 0);
    struct Case {
        std::vector<std::string> flags;
        bool border;
    } cases[] = {{{}, true},
                 {{"--border"}, true},
                 {{"--no-border"}, false},
                 {{"--border", "--no-border", "--no-border"}, false}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {"draw", "--edges", "2", "--latex-source", "all"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CliRun r = kalvira(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string eps = readFile(dir.path() / "rotinv" / "rotinv2" / "graph_all1.eps");
        const bool whole = eps.find("%%BoundingBox: 0 0 256 256\n") != std::string::npos;
        EXPECT_EQ(whole, c.border) << (c.flags.empty() ? std::string("(no flag)") : c.flags[0]);
        EXPECT_NE(eps.find("%%BoundingBox: "), std::string::npos);
    }
}

}  // namespace
}  // namespace kalvira::test
