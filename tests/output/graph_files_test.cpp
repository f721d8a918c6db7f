// Reading graph files in both layouts and drawing every graph.
#include "output/graph_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Each test builds its own DrawRun, so every run gets a fresh temporary folder and an empty record
// of reporter calls. A nonzero stopAtPoll is handed to the reporter, and the Stop test uses it to
// cancel the run. The default 0 is kept by every test that expects the run to finish.
struct DrawRun {
    TempDir dir;
    RecordingReporter reporter;
    DrawJob job;
    int result = 0;

    explicit DrawRun(int stopAtPoll = 0) : reporter(stopAtPoll) {
        // The pictures folder is not created here; the runs make it themselves. The folder path
        // ends in a slash because has(), eps() and pictures() append file names to it directly.
        job.graphFile = dir / "invg.txt";
        job.folder = dir.str() + "/pictures/";
        // With this suffix the pictures are named graph_all1.eps, graph_all2.eps and so on,
        // numbered from 1 in file order, which is how has() and eps() build their paths.
        job.suffix = "_all";
        job.options = drawingOptions(AdditionalOptions{});
    }
    // The graph file is rewritten on every call, and result keeps the return of writegraphs: 0
    // when all graphs are drawn, -1 on a fault, a failure or a cancel.
    int run(const std::string& graphs) {
        writeFile(job.graphFile, graphs);
        result = writegraphs(reporter, job);
        return result;
    }
    bool has(int g) const {
        return std::filesystem::exists(job.folder + "graph_all" + std::to_string(g) + ".eps");
    }
    std::string eps(int g) const { return readFile(job.folder + "graph_all" + std::to_string(g) + ".eps"); }
    // Counts only regular files, so the result is the number of pictures written.
    // directory_iterator throws when the folder is absent, so this is called only after runs that
    // made the folder.
    int pictures() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(job.folder))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

// The search restarts one character after each hit, so overlapping hits are counted too; the tests
// use it to count PostScript operators and colour settings in a picture.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(WriteGraphs, GenerationLayoutTwoRecords) {
    DrawRun r;
    // A rotation graph with edges (1,1), (1,2), (2,2), then one with a contravariant and a free end.
    EXPECT_EQ(r.run("\n 1  1  2 \n 1  2  2 \n\n 1 V1 \n 2 A0 \n"), 0);
    EXPECT_TRUE(r.has(1));
    EXPECT_TRUE(r.has(2));
    // Exactly two files are written: nothing besides the pictures lands in the folder.
    EXPECT_EQ(r.pictures(), 2);
    EXPECT_EQ(r.reporter.lastProgress(), "Done.");
    EXPECT_EQ(r.reporter.lastStatistics(), "2 graphs written to Postscript.");
    // The statistics line is not emptied at the start.
    EXPECT_EQ(r.reporter.statistics.size(), 1u);
    EXPECT_TRUE(r.reporter.messages.empty());
    // Graph 1: two loops and a straight edge; graph 2: a straight edge and a half-white one.
    EXPECT_EQ(count(r.eps(1), " arc\nstroke"), 2);
    EXPECT_EQ(count(r.eps(1), " lineto\n"), 1);
    EXPECT_EQ(count(r.eps(2), "255 255 255 setrgbcolor"), 1);
    EXPECT_EQ(count(r.eps(2), "255 0 255 setrgbcolor"), 1);
    // One poll per entry of a first line, plus the empty line between records and the end.
    EXPECT_EQ(r.reporter.progress.front(), "graph number1 ");
    EXPECT_GE(r.reporter.polls, 5);
}

// An empty file is no fault: the folder is still made, no picture is written and the statistics
// report zero.
TEST(WriteGraphs, EmptyFile) {
    DrawRun r;
    EXPECT_EQ(r.run(""), 0);
    EXPECT_EQ(r.pictures(), 0);
    EXPECT_EQ(r.reporter.lastProgress(), "Done.");
    EXPECT_EQ(r.reporter.lastStatistics(), "0 graphs written to Postscript.");
}

TEST(WriteGraphs, GapMarksContravariantColumns) {
    DrawRun r;
    // Three blanks before the fourth entry of the first graph's first line: the fourth and later
    // columns are contravariant, in this graph and in the following ones.
    EXPECT_EQ(r.run("\n 1  2  3   4 \n 2  3  4   1 \n\n 1  2  3  4 \n 2  3  4  1 \n"), 0);
    for (int g = 1; g <= 2; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(count(r.eps(g), "255 0 255 setrgbcolor"), 1);
        EXPECT_EQ(count(r.eps(g), "0 0 0 setrgbcolor\n"), 3 + 1);  // three edges and the nodes
    }
    // Two blanks are an ordinary separator.
    DrawRun plain;
    EXPECT_EQ(plain.run("\n 1  2  3  4 \n 2  3  4  1 \n"), 0);
    EXPECT_EQ(count(plain.eps(1), "255 0 255 setrgbcolor"), 0);
}

TEST(WriteGraphs, AffineTripleEdges) {
    DrawRun r;
    // Both must be set before run(): together they make writegraphs read three slots per edge
    // instead of two.
    r.job.transformation = Transformation::Affine;
    r.job.dimensionality = Dimensionality::Dim3D;
    // One edge of three nodes and one ordinary edge, three slots per edge.
    EXPECT_EQ(r.run("\n 1  3 \n 2  4 \n 3 A0 \n"), 0);
    const std::string eps = r.eps(1);
    EXPECT_EQ(count(eps, " lineto\n"), 4);           // three spokes and one edge
    EXPECT_EQ(count(eps, " 5 0 360 arc\nfill"), 4);  // nodes 1 to 4; the centre is not drawn
}

// For each case, drawn is the number of graphs written before the fault, so the message names
// graph drawn + 1. Progress still ends in "Done." and the statistics still report drawn graphs,
// even though the result is -1.
TEST(WriteGraphs, RecordsCutShortOrDamaged) {
    struct Case {
        const char* name;
        std::string graphs;
        int drawn;  // pictures written before the fault
        const char* reason;
    };
    const Case cases[] = {
        {"second record ends inside its last line", "\n 1  2 \n 2  1 \n\n 1  2 \n 2 ", 1, "is cut short."},
        {"first line without its line end", "\n 1  2", 0, "is cut short."},
        {"only the first line", "\n 1  2 \n", 0, "is cut short."},
        {"node number beyond 16 bits", "\n 1  2 \n 2  1 \n\n 1  99999 \n 2  1 \n", 1, "is damaged."},
        {"letter without a number", "\n 1  2 \n 2  1 \n\n 1  2 \n Vx 1 \n", 1, "is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRun r;
        EXPECT_EQ(r.run(c.graphs), -1);
        EXPECT_EQ(r.pictures(), c.drawn);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Error in writegraphs");
        // The message quotes the graph file path exactly as the job holds it.
        EXPECT_EQ(r.reporter.messages[0].text, "The graph number " + std::to_string(c.drawn + 1) +
                                                   " in the file '" + r.job.graphFile + "' " + c.reason);
        EXPECT_EQ(r.reporter.lastProgress(), "Done.");
        EXPECT_EQ(r.reporter.lastStatistics(), std::to_string(c.drawn) + " graphs written to Postscript.");
    }
}

TEST(WriteGraphs, StrayCharactersAreSkipped) {
    DrawRun r;
    // Characters that start no entry are skipped in both passes; the file still ends.
    EXPECT_EQ(r.run("\n x 1  2 ; \n 2 # 1 \n"), 0);
    // The stray characters x, ; and # are skipped, and the two lines still make one graph with two
    // edges.
    EXPECT_EQ(r.pictures(), 1);
    EXPECT_EQ(count(r.eps(1), " arcn\n") + count(r.eps(1), " arc\nstroke"), 2);  // (1,2) and (2,1)
}

TEST(WriteGraphs, FileWithoutLeadingEmptyLine) {
    DrawRun r;
    // The first line here holds entries, not blanks, and the file is still read as one graph.
    EXPECT_EQ(r.run("1 2\n2 1\n"), 0);
    EXPECT_EQ(r.pictures(), 1);
    EXPECT_EQ(count(r.eps(1), " arcn\n") + count(r.eps(1), " arc\nstroke"), 2);  // (1,2) and (2,1)
}

TEST(WriteGraphs, LetteredLayout) {
    {
        SCOPED_TRACE("no permutation, two parallel edges");
        DrawRun r;
        // Both "C" here and "c" in the next case start this layout. A single 0 in the permutation
        // line means no permutation, as the next case shows by giving one.
        EXPECT_EQ(r.run("C\n2 2 0\n0\n1 1\n2 2\n"), 0);
        EXPECT_EQ(r.pictures(), 1);
        EXPECT_EQ(count(r.eps(1), " arcn\n") + count(r.eps(1), " arc\nstroke"), 2);
        EXPECT_EQ(r.reporter.lastStatistics(), "1 graphs written to Postscript.");
    }
    {
        SCOPED_TRACE("a permutation places node 2 first, on the left");
        DrawRun r;
        EXPECT_EQ(r.run("c\n1 2 0\n2 1\n1\n2\n"), 0);
        const std::string eps = r.eps(1);
        // Node 1's disc is written before node 2's, in index order, yet it lies at x 213 on the
        // right, because the permutation 2 1 placed node 2 first, at x 43.
        EXPECT_LT(eps.find("213 128 5 0 360 arc"),
                  eps.find("43 128 5 0 360 arc"));  // index order: node 1 first
    }
    {
        SCOPED_TRACE("a negative first value makes the last G edges contravariant");
        DrawRun r;
        EXPECT_EQ(r.run("C\n3 3 0\n-1 0\n1 2 3\n2 3 1\n1 2 0\n0\n1\n2\n"), 0);
        EXPECT_EQ(count(r.eps(1), "255 0 255 setrgbcolor"), 1);
        // The text holds a second record after the first, and it is drawn too.
        EXPECT_EQ(r.pictures(), 2);
    }
}

// pictures is the number of files in the folder, and counted is the number the statistics line
// reports. An empty text means the generic "is damaged" message about graph 1.
TEST(WriteGraphs, LetteredLayoutFaults) {
    struct Case {
        const char* name;
        std::string graphs;
        int pictures, counted;
        const char* caption;
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"permutation missing a node: no picture, drawing goes on",
         "C\n4 5 0\n1 2 3 5 5\n1 2 3 4\n2 3 4 5\n1 2 0\n0\n1\n2\n", 1, 1, "Error in OneGraph",
         "In permutation of the graph number 1 is 1 missing node!", -1},
        {"permutation shorter than the nodes", "C\n4 3 0\n1 2 3\n1 2 3 4\n2 3 4 5\n", 0, 0,
         "Error in OneGraph", "The permutation of the graph 1 has too few nodes!", -1},
        {"more than 100 characters before an entry: drawing ends",
         "C\n1 1 0\n0\n" + std::string(101, 'x') + "1 2\n", 0, 0, "Error in OneGraph",
         "The permutation of the graph 1 has too few nodes!", -1},
        {"entries missing at the end of the file", "C\n2 2 0\n0\n1 1\n2", 0, 0, "Error in OneGraph",
         "The permutation of the graph 1 has too few nodes!", -1},
        {"impossible counts", "C\n-2 2 0\n0\n", 0, 0, "Error in writegraphs", "", -1},
        {"more nodes than 16-bit numbers allow", "C\n1 70000 0\n0\n1\n2\n", 0, 0, "Error in writegraphs", "",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRun r;
        EXPECT_EQ(r.run(c.graphs), c.result);
        EXPECT_EQ(r.pictures(), c.pictures);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, c.caption);
        const std::string text =
            c.text.empty() ? "The graph number 1 in the file '" + r.job.graphFile + "' is damaged." : c.text;
        EXPECT_EQ(r.reporter.messages[0].text, text);
        EXPECT_EQ(r.reporter.lastStatistics(), std::to_string(c.counted) + " graphs written to Postscript.");
    }
}

TEST(WriteGraphs, Stop) {
    // The reporter stops at its third poll. The first graph is complete by then, but the second is
    // not.
    DrawRun r(3);
    EXPECT_EQ(r.run("\n 1  2 \n 2  1 \n\n 1  2 \n 2  1 \n\n 1  2 \n 2  1 \n"), -1);
    EXPECT_TRUE(r.reporter.cancelled());
    // The question is asked once, with exactly this text.
    EXPECT_EQ(r.reporter.questions, std::vector<std::string>{"Ukon\xc4\x8dit operaci ?"});
    EXPECT_EQ(r.reporter.lastProgress(), "Cancelled");
    // Unlike a fault, a cancel writes no statistics line at all.
    EXPECT_TRUE(r.reporter.statistics.empty());
    EXPECT_EQ(r.pictures(), 1);  // the first graph was drawn after its second poll
}

TEST(WriteGraphs, FolderAndFileFailures) {
    {
        SCOPED_TRACE("folder path missing");
        DrawRun r;
        r.job.folder = r.dir.str() + "/no/such/";
        EXPECT_EQ(r.run("\n 1  2 \n 2  1 \n"), -1);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Error in writegraphs");
        EXPECT_EQ(r.reporter.messages[0].text, "Path '" + r.job.folder + "' was not found.");
        // The missing folder is found before any graph is read, so no progress line is ever
        // written.
        EXPECT_TRUE(r.reporter.progress.empty());
    }
    {
        SCOPED_TRACE("graph file missing");
        DrawRun r;
        r.job.graphFile = r.dir / "missing.txt";
        // writegraphs is called directly because run() would first create the graph file this case
        // needs to be missing.
        EXPECT_EQ(writegraphs(r.reporter, r.job), -1);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Open file error");
        EXPECT_EQ(r.reporter.messages[0].text,
                  "File'" + r.job.graphFile + "' cannot be open: No such file or directory.");
    }
    {
        SCOPED_TRACE("existing folder is used");
        DrawRun r;
        // A folder that already exists must be used as it is, not reported as an error.
        std::filesystem::create_directory(r.job.folder);
        EXPECT_EQ(r.run("\n 1  2 \n 2  1 \n"), 0);
        EXPECT_TRUE(r.has(1));
    }
}

}  // namespace
}  // namespace kalvira::test
