// A sequence whose generation did not finish is refused by every command that reads it, with the
// message that says how to complete it; a sequence being written is refused by every reader with
// the writer's process number.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "core/sequence_state.h"
#include "output/results.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string err;
};

Result kalvira(const TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.str() + "' && '" + kalviraBinary() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >/dev/null 2>'" + (dir / "stderr.log") + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "stderr.log")};
}

// Every reader of the sequence of 3 edges, by its command line.
std::vector<std::vector<std::string>> readers(const std::string& folder) {
    const std::string t3 = folder + "/rotinvo3";
    return {{"add-edge", "--edges", "3"},
            {"reduce", "--edges", "3"},
            {"independent", "--edges", "3"},
            {"latex", "--edges", "3", "--latex-source", "all"},
            {"draw", "--edges", "3", "--latex-source", "all"},
            {"show", "--edges", "3", "--latex-source", "all"},
            {"verify", "--edges", "3", "--latex-source", "all"},
            {"verify", "--file", t3 + ".txt"},
            {"export", "--invariants", t3 + ".txt"},
            {"export", "--invariants", t3 + ".partial.txt"},
            {"evaluate", "--invariants", t3 + ".txt", folder + "/points.csv"}};
}

// Runs one reader of `readers`: the sequence commands take the family and the folder, export and
// evaluate only their file (and evaluate its data file).
Result runReader(const TempDir& dir, const std::vector<std::string>& command) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"-q", "--min-order", "1", "--template", dir.str() + "/"});
    if (command[0] == "export" || command[0] == "evaluate") args = {command[0], "--invariants", command[2]};
    if (command[0] == "evaluate") args.push_back(command[3]);
    return kalvira(dir, args);
}

TEST(IncompleteSequence, EveryReaderRefusesIt) {
    TempDir dir;
    const std::string folder = dir / "rotinvo";
    ASSERT_EQ(
        kalvira(dir, {"generate", "-q", "--min-order", "1", "--edges", "2", "--template", dir.str() + "/"})
            .exitCode,
        0);
    writeFile(folder + "/points.csv", "x,y,value\n0,0,1\n1,0,2\n0,1,3\n");
    const SequenceFiles two(folder + "/rotinvo2"), three(folder + "/rotinvo3");
    struct State {
        const char* name;
        bool cutInPlace;  // else: the partial files of a stopped run only
    };
    for (const State& state : {State{"cut in place by the earlier program", true},
                               State{"the partial files of a stopped run", false}}) {
        SCOPED_TRACE(state.name);
        for (const std::string& f : {three.invariants(), three.graphs(), three.statistics(),
                                     three.partialInvariants(), three.partialGraphs()})
            fs::remove(f);
        // An "Add edge" stopped at once: the records of 2 edges copied, nothing of its own.
        const std::string invariants = state.cutInPlace ? three.invariants() : three.partialInvariants();
        const std::string graphs = state.cutInPlace ? three.graphs() : three.partialGraphs();
        fs::copy_file(two.invariants(), invariants);
        fs::copy_file(two.graphs(), graphs);
        if (state.cutInPlace) fs::copy_file(two.statistics(), three.statistics());
        const std::string message = incompletetext(three.nameTemplate());
        for (const std::vector<std::string>& command : readers(folder)) {
            SCOPED_TRACE(command[0] + " " + command[1]);
            const Result r = runReader(dir, command);
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        }
        // The results viewer reads through readresults.
        GenerationParameters p;
        p.minimumMomentOrder = 1;
        p.edgeCount = 3;
        const ResultList list = readresults(p, resultfiles(three.nameTemplate(), LatexSource::All));
        EXPECT_FALSE(list.opened);
        ASSERT_FALSE(list.messages.empty());
        EXPECT_EQ(list.messages[0], message);
        // Nothing was written for 4 edges.
        EXPECT_FALSE(fs::exists(folder + "/rotinvo4.txt"));
        EXPECT_FALSE(fs::exists(folder + "/rotinvo4.partial.txt"));
    }
}

TEST(IncompleteSequence, ASequenceBeingWrittenIsRefusedWithTheWritersNumber) {
    TempDir dir;
    const std::string folder = dir / "rotinvo";
    ASSERT_EQ(
        kalvira(dir, {"generate", "-q", "--min-order", "1", "--edges", "3", "--template", dir.str() + "/"})
            .exitCode,
        0);
    writeFile(folder + "/points.csv", "x,y,value\n0,0,1\n1,0,2\n0,1,3\n");
    const SequenceFiles three(folder + "/rotinvo3");
    const std::string before = readFile(three.invariants()) + readFile(three.statistics());
    SequenceLock writer;
    ASSERT_EQ(writer.acquire(three.nameTemplate(), SequenceAccess::Write), "");
    const std::string message = "The sequence '" + three.nameTemplate() + "' is being written by process " +
                                std::to_string(static_cast<long>(getpid())) +
                                "; try again when it has ended.";
    std::vector<std::vector<std::string>> commands = readers(folder);
    commands.push_back({"generate", "--edges", "3"});
    for (const std::vector<std::string>& command : commands) {
        if (command[1] == "--invariants" && command[2].find(".partial") != std::string::npos) continue;
        SCOPED_TRACE(command[0] + " " + command[1]);
        const Result r = runReader(dir, command);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(three.invariants()) + readFile(three.statistics()), before);
    // When the writer has ended, the readers go on.
    writer.release();
    EXPECT_EQ(
        kalvira(dir, {"reduce", "-q", "--min-order", "1", "--edges", "3", "--template", dir.str() + "/"})
            .exitCode,
        0);
}

}  // namespace
}  // namespace kalvira::test
