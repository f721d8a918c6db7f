// The generation run and the two generating commands.
#include "generation/generation_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/parallel.h"
#include "generation/scratch.h"
#include "generation_test_util.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

namespace fs = std::filesystem;

// Gathers what one allgraphs call leaves behind. statisticsExists is recorded on its own so that
// failed or cancelled runs can be checked for never creating the statistics file.
struct RunOutput {
    int result = 0;
    GenerationCounters counters;
    std::string invariants, graphs, statistics;
    bool statisticsExists = false;
};

// Builds all four output names from the single stem "t" inside the temporary folder: "t.txt" for
// invariants, "tg.txt" for graphs, "t_statistics.txt" and "t_momval.txt". The counters are filled
// through the pointer argument. The files are read back only after allgraphs returns.
RunOutput generate(const GenerationParameters& p, test::RecordingReporter& reporter, const test::TempDir& dir,
                   int newSequence = 1) {
    RunOutput run;
    const std::string t = dir / "t";
    run.result = allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt", p,
                           newSequence, &run.counters);
    run.invariants = test::readFile(t + ".txt");
    run.graphs = test::readFile(t + "g.txt");
    // Existence is checked separately from reading, so an absent statistics file stays
    // distinguishable from an empty one.
    run.statisticsExists = fs::exists(t + "_statistics.txt");
    run.statistics = test::readFile(t + "_statistics.txt");
    return run;
}

// Number of records (each starts with an empty line) in a file.
int records(const std::string& text) {
    // Counts records by their leading empty line: each "\n\n" pair marks the start of a later
    // record, and a text beginning with '\n' adds the first. For the two-record text in
    // AffinePolynomials, the leading '\n' gives 1 and the "\n\n" between records gives 1, so the
    // result is 2. Empty text gives 0.
    int n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n' && text[i + 1] == '\n') ++n;
    // The first record has no newline before its empty line, so it is counted here rather than by
    // the pair scan.
    return n + (!text.empty() && text[0] == '\n' ? 1 : 0);
}

// Cleanup sits in TearDown so it runs even when an ASSERT ends a test early. Otherwise a thread
// count or an injected allocation failure could leak into the next test.
class ThreadCount : public ::testing::Test {
  protected:
    void TearDown() override {
        setThreadCount(0);
        scratch::clearInjectedFailure();
    }
};

using AllGraphs = ThreadCount;
using Commands = ThreadCount;

// Each case runs with 1 and with 3 threads against the same fixtures, so the golden files also pin
// down that threading changes nothing in the output.
TEST_F(AllGraphs, GoldenRuns) {
    struct Case {
        Transformation transformation;
        int edges, minimumOrder, homogeneity;
        const char* golden;
        const char* statistics;
    };
    // Both rotation cases see the same 10 graphs; homogeneity 0 instead of 2 changes the split
    // into identical and written invariants (3 and 7 against 0 and 4).
    const Case cases[] = {
        {Transformation::Rotation, 2, 1, 2, "rot2d_2edges_o", "10 graphs, 0 zeros, 3 identical, 7 written."},
        {Transformation::Rotation, 2, 1, 0, "rot2d_2edges_hmgo",
         "10 graphs, 0 zeros, 0 identical, 4 written."},
        {Transformation::Affine, 2, 1, 2, "af2d_2edges_o", "8 graphs, 0 zeros, 1 identical, 2 written."},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 3}) {
            setThreadCount(threads);
            test::TempDir dir;
            test::RecordingReporter reporter;
            GenerationParameters p =
                test::scalarParameters(c.transformation, Dimensionality::Dim2D, c.edges, c.minimumOrder);
            p.homogeneity = static_cast<Homogeneity>(c.homogeneity);
            const RunOutput run = generate(p, reporter, dir);
            EXPECT_EQ(run.result, 0);
            const std::string golden = std::string("generation/") + c.golden;
            EXPECT_EQ(run.invariants, test::readFile(test::fixture(golden + ".txt"))) << c.golden;
            EXPECT_EQ(run.graphs, test::readFile(test::fixture(golden + "g.txt"))) << c.golden;
            EXPECT_EQ(reporter.lastStatistics(), c.statistics);
            // The statistics file repeats the reporter's line under a header, with its final '.'
            // replaced by the elapsed time. For example, "10 graphs, 0 zeros, 3 identical, 7
            // written." becomes "10 graphs, 0 zeros, 3 identical, 7 written, elapsed time 0
            // seconds.". The header hardcodes 2 edges, which matches every case.
            EXPECT_EQ(run.statistics,
                      std::string("\nStatistics for 2 edges of graphs:\n") +
                          std::string(c.statistics).substr(0, std::string(c.statistics).size() - 1) +
                          ", elapsed time 0 seconds.");
            EXPECT_EQ(reporter.lastProgress(), "Done, elapsed time 0 seconds.");
            // An empty message list means no error was reported during a successful run.
            EXPECT_TRUE(reporter.messages.empty());
        }
    }
}

TEST_F(AllGraphs, AffinePolynomials) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    const RunOutput run =
        generate(test::scalarParameters(Transformation::Affine, Dimensionality::Dim2D, 2, 1), reporter, dir);
    // m20 m02 - m11^2 from (1,2),(1,2); m02 m10^2 - 2 m11 m10 m01 + m20 m01^2 from (1,2),(1,3).
    EXPECT_EQ(run.invariants,
              "\n2 2 2 \n1 2 0 0 2 \n-1 1 1 1 1 \n"
              "\n2 3 3 \n1 1 0 1 0 0 2 \n-2 1 0 0 1 1 1 \n1 0 1 0 1 2 0 \n");
}

// Uses the same parameters as the first golden case, so the 10 polls match its 10 graphs: one poll
// per examined colouring.
TEST_F(AllGraphs, ProgressAndPollsPerColouring) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    generate(test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1), reporter, dir);
    EXPECT_EQ(reporter.polls, 10);
    // Ten per-colouring progress entries are followed by exactly one more entry.
    ASSERT_EQ(reporter.progress.size(), 11u);
    // Progress entries follow enumeration order, grouped by the graph's first ends: four
    // colourings for "1 1 ", four for "1 2 ", then two for "1 3 ".
    const std::vector<std::string> firstNodes = {"1 1 ", "1 1 ", "1 1 ", "1 1 ", "1 2 ",
                                                 "1 2 ", "1 2 ", "1 2 ", "1 3 ", "1 3 "};
    EXPECT_EQ(std::vector<std::string>(reporter.progress.begin(), reporter.progress.begin() + 10),
              firstNodes);
    // The statistics line is emptied first.
    ASSERT_GE(reporter.statistics.size(), 2u);
    // At least two statistics entries are required, so that the first, emptied one is distinct
    // from the final totals.
    EXPECT_EQ(reporter.statistics.front(), "");
}

// An affine 2D run with one edge and minimum order 0 examines 2 graphs; one gives a zero invariant
// and the other is not written.
TEST_F(AllGraphs, ZeroInvariantIsCounted) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    const RunOutput run =
        generate(test::scalarParameters(Transformation::Affine, Dimensionality::Dim2D, 1, 0), reporter, dir);
    EXPECT_EQ(reporter.lastStatistics(), "2 graphs, 1 zeros, 0 identical, 0 written.");
    // A run without invariants leaves an empty sequence that "Add edge" can continue.
    EXPECT_TRUE(fs::exists(dir / "t.txt"));
    EXPECT_EQ(run.invariants, "");
    EXPECT_EQ(run.graphs, "");
}

// With zero edges there is still exactly one graph, and it is written as a single record in both
// files.
TEST_F(AllGraphs, NoEdges) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    const RunOutput run = generate(
        test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 0, 0), reporter, dir);
    EXPECT_EQ(run.invariants, "\n1 1 1 \n1 0 0 \n");
    EXPECT_EQ(run.graphs, "\nA1 \nA0 \n");
    EXPECT_EQ(reporter.lastStatistics(), "1 graphs, 0 zeros, 0 identical, 1 written.");
    EXPECT_EQ(
        run.statistics,
        "\nStatistics for 0 edges of graphs:\n1 graphs, 0 zeros, 0 identical, 1 written, elapsed time 0 "
        "seconds.");
}

// Runs the same vector field twice, toggling lowerRanksIncluded. The header line of each record
// must have 9 numbers with lower ranks and 3 without.
TEST_F(AllGraphs, HeaderLayoutFollowsLowerRanks) {
    // Rotation 2D vector field, result rank 1, 2 edges.
    GenerationParameters p = test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 0);
    p.inputContravariantRank = 1;
    p.resultContravariantRank = 1;
    for (int lower : {0, 1}) {
        p.lowerRanksIncluded = lower;
        test::TempDir dir;
        test::RecordingReporter reporter;
        const RunOutput run = generate(p, reporter, dir);
        ASSERT_EQ(run.result, 0);
        // Guards against a vacuous pass: with nothing written, the header loop below would check
        // nothing.
        ASSERT_GT(run.counters.written, 0u);
        // Every header (the line after an empty line) has 9 numbers with lower ranks, else 3.
        std::istringstream in(run.invariants);
        std::string line;
        // header is set by an empty line and cleared by the next line, so only the first line of
        // each record is parsed as a header.
        bool header = false;
        int headers = 0, ranks0 = 0, ranks1 = 0;
        while (std::getline(in, line)) {
            if (line.empty()) {
                header = true;
                continue;
            }
            if (!header) continue;
            header = false;
            ++headers;
            std::istringstream numbers(line);
            std::vector<int> values;
            for (int v; numbers >> v;) values.push_back(v);
            ASSERT_EQ(values.size(), lower ? 9u : 3u) << line;
            // The seventh header number is tallied as 1 or not 1. With lower ranks included, both
            // groups must appear among the written records.
            if (lower) (values[6] == 1 ? ranks1 : ranks0)++;
        }
        // One header per written invariant, which ties the record layout to the written counter.
        EXPECT_EQ(headers, static_cast<int>(run.counters.written));
        if (lower) {
            EXPECT_GT(ranks0, 0);
            EXPECT_GT(ranks1, 0);
        }
    }
}

// With makeMomentValues set, the moment-values file is written. Only its first line is checked
// here.
TEST_F(AllGraphs, MomentValuesTemplateUsesTheLargestWrittenOrder) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    GenerationParameters p = test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1);
    p.makeMomentValues = 1;
    generate(p, reporter, dir);
    const std::string text = test::readFile(dir / "t_momval.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "dimensions=2, contravariant=0, covariant=0, maxorder=4");
}

// The run is repeated with 1 and 2 threads, and cancellation must behave the same in both.
TEST_F(AllGraphs, CancelAtTheFourthPollKeepsWholeRecords) {
    for (int threads : {1, 2}) {
        setThreadCount(threads);
        test::TempDir dir;
        // The reporter built with 4 makes the run stop once 4 graphs have been counted. It asks
        // "Stop operation ?" exactly once and returns -1.
        test::RecordingReporter reporter(4);
        const RunOutput run = generate(
            test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1), reporter, dir);
        EXPECT_EQ(run.result, -1);
        EXPECT_TRUE(reporter.cancelled());
        EXPECT_EQ(reporter.lastProgress(), "Cancelled");
        EXPECT_EQ(reporter.questions, std::vector<std::string>{"Stop operation ?"});
        EXPECT_EQ(run.counters.graphs, 4u);
        // A cancelled run must leave no statistics file behind.
        EXPECT_FALSE(run.statisticsExists);
        // The first four graphs were all new: four whole records, exactly the golden prefix.
        const std::string golden = test::readFile(test::fixture("generation/rot2d_2edges_o.txt"));
        EXPECT_EQ(records(run.invariants), 4);
        // The output must equal a prefix of the golden file. The next check, that the golden
        // character just past it is '\n', shows the cut falls exactly at a record boundary and no
        // partial record was written.
        EXPECT_EQ(run.invariants, golden.substr(0, run.invariants.size()));
        EXPECT_EQ(golden[run.invariants.size()], '\n');
        EXPECT_EQ(records(run.graphs), 4);
        // The statistics line stays empty.
        EXPECT_EQ(reporter.lastStatistics(), "");
    }
}

// A single thread is used for this failure case. Compared with the golden totals 10/0/3/7, the
// failing graph moves from written to zeros, giving 10/1/3/6. One message is reported and the run
// still returns 0.
TEST_F(AllGraphs, OnegraphFailureCountsAsZeroAndTheRunGoesOn) {
    setThreadCount(1);
    test::TempDir dir;
    test::RecordingReporter reporter;
    scratch::injectFailure("fp->invar");
    const RunOutput run = generate(
        test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1), reporter, dir);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(reporter.lastStatistics(), "10 graphs, 1 zeros, 3 identical, 6 written.");
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, "Error in onegraph");
    EXPECT_EQ(reporter.messages[0].text, "No memory for fp->invar");
}

TEST_F(AllGraphs, EnumerationAllocationFailureEndsTheRun) {
    struct Case {
        const char* name;
        int skip;
        const char* caption;
    };
    // firstcoloredge and nextcoloredge take "jf" once per call, nextgraph too; "hst" is the
    // admissibility table.
    const Case cases[] = {{"jf", 0, "Error in firstcoloredge"},     {"jf", 1, "Error in nextcoloredge"},
                          {"jf", 2, "Error in nextgraph"},          {"jf", 9, nullptr},
                          {"hst", 3, "Error in testadmissibility"}, {"j", 0, "Error in allgraphs"},
                          {"jm", 0, "Error in allgraphs"}};
    // skip is the number of successful takes of the named scratch block allowed before the
    // injected failure. For example, "jf" with skip 1 lets firstcoloredge through and fails in
    // nextcoloredge.
    for (const Case& c : cases) {
        for (int threads : {1, 2}) {
            setThreadCount(threads);
            test::TempDir dir;
            test::RecordingReporter reporter;
            scratch::injectFailure(c.name, c.skip);
            const RunOutput run = generate(
                test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1), reporter, dir);
            scratch::clearInjectedFailure();
            EXPECT_EQ(run.result, -1) << c.name << c.skip;
            EXPECT_FALSE(reporter.cancelled());
            EXPECT_FALSE(run.statisticsExists) << c.name << c.skip;
            ASSERT_EQ(reporter.messages.size(), 1u) << c.name << c.skip;
            // A null caption means only the message text is checked for that case.
            if (c.caption) {
                EXPECT_EQ(reporter.messages[0].caption, c.caption) << c.name << c.skip;
            }
            EXPECT_EQ(reporter.messages[0].text, std::string("No memory for ") + c.name);
            // Whole records only, and every examined colouring was polled before the message.
            EXPECT_EQ(records(run.invariants), static_cast<int>(run.counters.written));
            // Polls equal examined graphs, so every counted colouring was polled. Fewer than 10
            // graphs shows the run ended early.
            EXPECT_EQ(reporter.polls, static_cast<int>(run.counters.graphs));
            EXPECT_LT(run.counters.graphs, 10u);
        }
    }
}

// The invariant file's parent folder does not exist. The run fails with one message and must not
// create the statistics file.
TEST_F(AllGraphs, UnopenableInvariantFileEndsTheRun) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    const std::string missing = dir / "missing/t";
    const int result =
        allgraphs(reporter, missing + ".txt", missing + "g.txt", dir / "s.txt", dir / "m.txt",
                  test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, 2, 1), 1);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, "Error in generation of invariants");
    EXPECT_EQ(reporter.messages[0].text, "The file '" + missing + ".txt' cannot be open.");
    EXPECT_FALSE(fs::exists(dir / "s.txt"));
}

// Output from 2 and 5 threads must match the 1-thread run byte for byte, including the statistics
// line and therefore the counters. The 1-thread run comes first in the loop because it sets the
// reference.
TEST_F(AllGraphs, OutputDoesNotDependOnTheThreadCount) {
    // Affine 2D, vector field with total transformations, 3 edges; and rotation 3D scalar, 3 edges.
    GenerationParameters vector = test::scalarParameters(Transformation::Affine, Dimensionality::Dim2D, 3, 0);
    vector.inputContravariantRank = 1;
    vector.inputCovariantRank = 1;
    vector.resultContravariantRank = 1;
    vector.lowerRanksIncluded = 1;
    GenerationParameters rotation =
        test::scalarParameters(Transformation::Rotation, Dimensionality::Dim3D, 3, 1);
    for (const GenerationParameters& p : {vector, rotation}) {
        std::string reference;
        for (int threads : {1, 2, 5}) {
            setThreadCount(threads);
            test::TempDir dir;
            test::RecordingReporter reporter;
            const RunOutput run = generate(p, reporter, dir);
            ASSERT_EQ(run.result, 0);
            ASSERT_GT(run.counters.written, 0u);
            const std::string all = run.invariants + "|" + run.graphs + "|" + reporter.lastStatistics();
            if (threads == 1) {
                reference = all;
            } else {
                EXPECT_EQ(all, reference) << threads;
            }
        }
    }
}

// The template is just the folder plus "/". The commands then build the subfolder and file stem
// from the parameters, for example ".../rotinvo/rotinvo2" for 2 edges.
GenerationParameters commandParameters(const test::TempDir& dir, int edges) {
    GenerationParameters p =
        test::scalarParameters(Transformation::Rotation, Dimensionality::Dim2D, edges, 1);
    p.nameTemplate = dir.str() + "/";
    return p;
}

// startnewsequence reports the derived name through last and rewrites p.nameTemplate to the full
// file stem.
TEST_F(Commands, StartNewSequenceCreatesTheFolderAndWritesTheTemplate) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    GenerationParameters p = commandParameters(dir, 2);
    std::string last;
    EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Done);
    EXPECT_EQ(last, "rotinvo");
    EXPECT_EQ(p.nameTemplate, dir.str() + "/rotinvo/rotinvo2");
    EXPECT_EQ(test::readFile(p.nameTemplate + ".txt"),
              test::readFile(test::fixture("generation/rot2d_2edges_o.txt")));
    EXPECT_EQ(reporter.lastStatistics(), "10 graphs, 0 zeros, 3 identical, 7 written.");
    // A second run replaces the files instead of appending.
    EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Done);
    EXPECT_EQ(p.nameTemplate, dir.str() + "/rotinvo/rotinvo2");
    EXPECT_EQ(records(test::readFile(p.nameTemplate + ".txt")), 7);
    EXPECT_EQ(records(test::readFile(p.nameTemplate + "_statistics.txt")), 1);
}

// Without the parent folder, the command fails with one message and leaves the template unchanged.
// last is still set to the derived name.
TEST_F(Commands, StartNewSequenceWithoutTheParentFolder) {
    test::TempDir dir;
    test::RecordingReporter reporter;
    GenerationParameters p = commandParameters(dir, 2);
    p.nameTemplate = dir.str() + "/missing/x";
    std::string last;
    EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Failed);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, "Error in StartNewSequence");
    EXPECT_EQ(reporter.messages[0].text, "Path '" + dir.str() +
                                             "/missing/rotinvo' was not found. The folder '" + dir.str() +
                                             "/missing/' does not exist: create it (mkdir -p '" + dir.str() +
                                             "/missing/') or choose a template in a folder that exists.");
    EXPECT_EQ(p.nameTemplate, dir.str() + "/missing/x");
    EXPECT_EQ(last, "rotinvo");
}

// Each refusal leaves edgeCount and the template as they were. The final check that the folder is
// empty shows nothing was created.
TEST_F(Commands, RefusedParametersTouchNothing) {
    test::TempDir dir;
    std::string last;
    {
        test::RecordingReporter reporter;
        GenerationParameters p = commandParameters(dir, 2);
        // A result rank above the input field's rank is rejected by both commands, with one
        // message each.
        p.resultContravariantRank = 1;  // above the field's rank 0
        EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Refused);
        EXPECT_EQ(addedge(p, last, AdditionalOptions(), reporter), CommandStatus::Refused);
        EXPECT_EQ(p.edgeCount, 2);
        EXPECT_EQ(reporter.messages.size(), 2u);
    }
    {
        // A template whose file names would exceed the path limit.
        test::RecordingReporter reporter;
        GenerationParameters p = commandParameters(dir, 2);
        // 240 characters of folder name push the built file names past the 259-character limit.
        p.nameTemplate = dir.str() + "/" + std::string(240, 'd') + "/x";
        const std::string before = p.nameTemplate;
        EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Refused);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].caption, "Error in StartNewSequence");
        EXPECT_EQ(reporter.messages[0].text, "The file names built from the template '" + before +
                                                 "' would be longer than 259 characters.");
        EXPECT_EQ(addedge(p, last, AdditionalOptions(), reporter), CommandStatus::Refused);
        EXPECT_EQ(reporter.messages.back().caption, "Error in AddEdge");
        EXPECT_EQ(p.nameTemplate, before);
        EXPECT_EQ(p.edgeCount, 2);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The reporter built with 2 leads to a Cancelled status, and no statistics file is written.
TEST_F(Commands, CancelledRunReportsCancelled) {
    test::TempDir dir;
    test::RecordingReporter reporter(2);
    GenerationParameters p = commandParameters(dir, 2);
    std::string last;
    EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Cancelled);
    EXPECT_FALSE(fs::exists(p.nameTemplate + "_statistics.txt"));
}

// Starts a one-edge sequence, then adds an edge. The new edge count's files must begin with exact
// copies of the previous files, followed by the same output as a fresh 2-edge golden run.
TEST_F(Commands, AddEdgeCopiesAndAppends) {
    test::TempDir dir;
    std::string last;
    GenerationParameters p = commandParameters(dir, 1);
    test::RecordingReporter first;
    ASSERT_EQ(startnewsequence(p, last, AdditionalOptions(), first), CommandStatus::Done);
    const std::string one = p.nameTemplate;
    const std::string oneInvariants = test::readFile(one + ".txt");
    const std::string oneGraphs = test::readFile(one + "g.txt");
    const std::string oneStatistics = test::readFile(one + "_statistics.txt");
    ASSERT_FALSE(oneInvariants.empty());

    test::RecordingReporter second;
    ASSERT_EQ(addedge(p, last, AdditionalOptions(), second), CommandStatus::Done);
    // addedge raises edgeCount by one and moves the template to the stem for 2 edges.
    EXPECT_EQ(p.edgeCount, 2);
    EXPECT_EQ(p.nameTemplate, dir.str() + "/rotinvo/rotinvo2");
    // The previous files stay; the new ones start with their copies.
    EXPECT_EQ(test::readFile(one + ".txt"), oneInvariants);
    const std::string golden = test::readFile(test::fixture("generation/rot2d_2edges_o.txt"));
    EXPECT_EQ(test::readFile(p.nameTemplate + ".txt"), oneInvariants + golden);
    EXPECT_EQ(test::readFile(p.nameTemplate + "g.txt"),
              oneGraphs + test::readFile(test::fixture("generation/rot2d_2edges_og.txt")));
    EXPECT_EQ(
        test::readFile(p.nameTemplate + "_statistics.txt"),
        oneStatistics +
            "\nStatistics for 2 edges of graphs:\n10 graphs, 0 zeros, 3 identical, 7 written, elapsed time 0 "
            "seconds.");
    EXPECT_EQ(second.lastStatistics(), "10 graphs, 0 zeros, 3 identical, 7 written.");
}

TEST_F(Commands, AddEdgeWithoutPreviousFilesFails) {
    // Without the sequence so far the new file would hold only the new edge count's invariants and
    // pass for a whole sequence: the command ends with a message and writes nothing.
    test::TempDir dir;
    std::string last;
    GenerationParameters p = commandParameters(dir, 1);
    // The sequence folder exists but has no one-edge files, so only the missing previous file can
    // cause the failure. Afterwards the folder must still be empty.
    fs::create_directory(dir / "rotinvo");
    test::RecordingReporter reporter;
    ASSERT_EQ(addedge(p, last, AdditionalOptions(), reporter), CommandStatus::Failed);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].caption, "Error in AddEdge");
    EXPECT_EQ(reporter.messages[0].text,
              "The file '" + (dir / "rotinvo/rotinvo1.txt") + "' of the previous sequence cannot be open.");
    EXPECT_TRUE(fs::is_empty(dir / "rotinvo"));
}

}  // namespace
}  // namespace kalvira
