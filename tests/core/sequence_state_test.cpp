// Which sequences are incomplete, and the locks of their readers and writers: a second writer or a
// reader during a write is refused with the writer's process number, a killed holder blocks nobody.
#include "core/sequence_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/file_names.h"
#include "core/generation_statistics.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;

const std::string kGenerationRecord4 =
    "\nStatistics for 4 edges of graphs:\n442 graphs, 0 zeros, 363 identical, 79 written, elapsed time 0 "
    "seconds.";
const std::string kGenerationRecord5 =
    "\nStatistics for 5 edges of graphs:\n3458 graphs, 0 zeros, 3184 identical, 274 written, elapsed time 0 "
    "seconds.";
// A reduction record holds no generation block. On its own, largestGenerationBlock returns -1 for
// it, and after generation blocks it does not change their result.
const std::string kReductionRecord =
    "\nRemoving of reducible invariants from 'x/rotinvo5.txt':\n258 irreducible invariants from 353 tested, "
    "elapsed time 0 seconds.";

TEST(SequenceState, IncompleteSequences) {
    struct Case {
        const char* name;
        bool invariants, partial;
        const char* statistics;  // nullptr: no statistics file
        bool incomplete;
    };
    const std::string r4 = kGenerationRecord4, r5 = kGenerationRecord5, red = kReductionRecord;
    // r5crlf is a complete record for 5 edges written with CRLF line ends. The case that uses it
    // shows the reader accepts those line ends.
    const std::string r4r5 = r4 + r5, r4red = r4 + red, r4r5red = r4r5 + red,
                      r5crlf =
                          "\r\nStatistics for 5 "
                          "edges of graphs:\r\n1 graphs, "
                          "0 zeros, 0 identical, 1 "
                          "written, elapsed time 0 "
                          "seconds.";
    // In these cases the sequence counts as incomplete in two situations: its statistics hold a
    // generation record for 4 edges but none for 5, or only the partial file exists. A partial
    // file beside a whole invariants file and a record for 5 edges does not make it incomplete.
    const Case cases[] = {
        {"a whole generation", true, false, r4r5.c_str(), false},
        {"a whole generation, reduced since", true, false, r4r5red.c_str(), false},
        {"a whole generation with Windows line ends", true, false, r5crlf.c_str(), false},
        {"made by hand: no statistics", true, false, nullptr, false},
        {"made by hand: no generation record", true, false, red.c_str(), false},
        {"an add-edge stopped by the earlier program (the copied records only)", true, false, r4.c_str(),
         true},
        {"the same, reduced since", true, false, r4red.c_str(), true},
        {"a stopped generation: the partial files only", false, true, nullptr, true},
        {"a whole sequence and a stopped rerun", true, true, r4r5.c_str(), false},
        {"nothing at all (the reader says the file is missing)", false, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so files written for one case never affect the next.
        TempDir dir;
        const std::string t = dir / "rotinvo5";
        const SequenceFiles files(t);
        if (c.invariants) writeFile(files.invariants(), "\n1 1 1 \n1 0 0 \n");
        // The partial file is left empty; whether it exists is all these cases vary.
        if (c.partial) writeFile(files.partialInvariants(), "");
        if (c.statistics) writeFile(files.statistics(), c.statistics);
        // An empty text means the sequence is not reported as incomplete; a missing sequence also
        // gives empty (the last case).
        const std::string text = incompletesequencetext(t);
        EXPECT_EQ(!text.empty(), c.incomplete) << text;
        if (c.incomplete) {
            EXPECT_EQ(text, "The sequence '" + t +
                                "' is incomplete: its generation did not finish. Run \"Start new sequence\" "
                                "(generate) or \"Add edge\" (add-edge) again to complete it.");
        }
        // A file of the sequence is judged by it; the partial file always is incomplete.
        EXPECT_EQ(incompletefiletext(files.invariants(1)), text);
        // Even when the sequence itself is complete, its partial file gets the same incompletetext
        // message.
        EXPECT_EQ(incompletefiletext(files.partialInvariants()), incompletetext(t));
    }
    // A path that belongs to no sequence yields no message.
    EXPECT_EQ(incompletefiletext("/no/such/folder/data.csv"), "");
}

// The generation's block is written and read by one owner: what the writer writes, the reader finds,
// and the text is the one the statistics files have always held.
TEST(SequenceState, GenerationBlockReadsBackWhatItsWriterWrote) {
    EXPECT_EQ(core::generationStatisticsBlock(4, 442, 0, 363, 79, "0 seconds"), kGenerationRecord4);
    EXPECT_EQ(core::largestGenerationBlock(""), -1);
    EXPECT_EQ(core::largestGenerationBlock(kReductionRecord), -1);
    // For edges 1 the other block is for 0 edges, so every pass puts a smaller block first and
    // expects the larger count back. 4294967295u is the largest 32-bit unsigned count, and "" is
    // an empty elapsed time; neither stops the block being found.
    for (int edges : {1, 12, 64}) {
        const std::string text = core::generationStatisticsBlock(edges - 1, 9, 1, 2, 3, "1 minute") +
                                 core::generationStatisticsBlock(edges, 4294967295u, 0, 0, 0, "") +
                                 kReductionRecord;
        EXPECT_EQ(core::largestGenerationBlock(text), edges);
    }
}

TEST(SequenceState, WritersExcludeEveryoneReadersShare) {
    TempDir dir;
    const std::string t = dir / "rotinvo5";
    // The writer here lives in this process, so the refusal text names getpid().
    const std::string writing = "The sequence '" + t + "' is being written by process " +
                                std::to_string(static_cast<long>(getpid())) +
                                "; try again when it has ended.";
    const std::string reading =
        "The sequence '" + t + "' is being read by another process; try again when it has ended.";
    {
        // ASSERT, because every later refusal depends on this first writer holding the lock.
        SequenceLock writer;
        ASSERT_EQ(writer.acquire(t, SequenceAccess::Write), "");
        // A second writer and a reader both get the writer's message with its process number.
        SequenceLock second, reader;
        EXPECT_EQ(second.acquire(t, SequenceAccess::Write), writing);
        EXPECT_EQ(reader.acquire(t, SequenceAccess::Read), writing);
        EXPECT_FALSE(second.held());
    }
    {
        // The writer above was released when it went out of scope; otherwise this reader would be
        // refused.
        SequenceLock reader, another, writer;
        ASSERT_EQ(reader.acquire(t, SequenceAccess::Read), "");
        EXPECT_EQ(another.acquire(t, SequenceAccess::Read), "");
        // While any reader holds the lock, a writer is refused with a message that carries no
        // process number.
        EXPECT_EQ(writer.acquire(t, SequenceAccess::Write), reading);
        reader.release();
        // One reader is still holding the lock, so the writer is refused again; a lock object can
        // retry after a refusal.
        EXPECT_EQ(writer.acquire(t, SequenceAccess::Write), reading);
        another.release();
        EXPECT_EQ(writer.acquire(t, SequenceAccess::Write), "");
    }
    // The last holder takes the lock file away.
    EXPECT_FALSE(fs::exists(SequenceFiles(t).lockFile()));
}

TEST(SequenceState, AKilledWriterBlocksNobody) {
    TempDir dir;
    const std::string t = dir / "rotinvo5";
    // The pipe makes the parent wait until the child has tried for the lock, so the parent's check
    // cannot run first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SequenceLock lock;
        const bool taken = lock.acquire(t, SequenceAccess::Write).empty();
        const char answer = taken ? 'y' : 'n';
        // _exit leaves the child without running the test framework's exit handling twice.
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        // The child keeps the write lock until it is killed.
        for (;;) pause();
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    SequenceLock lock;
    // The refusal names the child's process number, which shows the lock file records who holds
    // it.
    EXPECT_EQ(lock.acquire(t, SequenceAccess::Read), "The sequence '" + t + "' is being written by process " +
                                                         std::to_string(static_cast<long>(child)) +
                                                         "; try again when it has ended.");
    // SIGKILL gives the child no chance to release; waitpid reaps it before the checks.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    // The lock file stays behind with the dead writer's number; it blocks nobody.
    EXPECT_TRUE(fs::exists(SequenceFiles(t).lockFile()));
    // The same object that was refused a read lock while the child lived now gets a write lock.
    EXPECT_EQ(lock.acquire(t, SequenceAccess::Write), "");
}

}  // namespace
}  // namespace kalvira::test
