// The "Eliminate reducible" driver: outputs, order, counters, statistics and every way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/file_names.h"
#include "helpers.h"
#include "reducibility/reducibility_driver.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::InvlcList;
using formats::ProductDescriptor;
using formats::writegraphrecord;
using formats::writeinvariantrecord;
namespace {

namespace fs = std::filesystem;

// Copies fixture NAME.txt (and NAMEg.txt when asked) to the template T of a temporary folder.
struct Workspace {
    TempDir dir;
    ReducibilityFiles files;
    explicit Workspace(const std::string& name, bool graphs = true) {
        files = reducibilityfiles(dir / "T");
        fs::copy_file(fixture("reducibility/" + name + ".txt"), files.invariants);
        if (graphs) fs::copy_file(fixture("reducibility/" + name + "g.txt"), files.graphs);
    }
};

const std::string kI1 = "\n1 2 1 \n1 2 0 \n1 0 2 \n";
const std::string kI2 = "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n";
const std::string kI1Graph = "\n 1 \n 1 \n";
const std::string kI2Graph = "\n 1  1 \n 2  2 \n";

TEST(EliminateReducible, ProductsAreRemovedAndSurvivorsWrittenInOrder) {
    Workspace run("squares");
    writeFile(run.files.statistics, "earlier record");
    RecordingReporter r;
    ReducibilityCounts counts;
    ASSERT_EQ(reduceinvariants(run.files, scalar2D(), r, &counts), 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(counts.tested, 3);
    EXPECT_EQ(counts.irreducible, 2);
    // The file holds I2, I1, I1^2: I1^2 is the square, I1 comes first in the order.
    EXPECT_EQ(readFile(run.files.irreducible), kI1 + kI2);
    EXPECT_EQ(readFile(run.files.irreducibleGraphs), kI1Graph + kI2Graph);
    EXPECT_EQ(r.lastProgress(), "Done, elapsed time 0 seconds.");
    EXPECT_EQ(r.statistics,
              (std::vector<std::string>{"", "The number of irreducible invariants: 2 from 3."}));
    EXPECT_EQ(readFile(run.files.statistics),
              "earlier record\nRemoving of reducible invariants from '" + run.files.invariants +
                  "':\n2 irreducible invariants from 3 tested, elapsed time 0 seconds.");
    // Three writing rounds (the list length), each pumping events without a stop poll.
    EXPECT_EQ(r.pumps, 3);
    const std::vector<std::string> writing(r.progress.end() - 4, r.progress.end() - 1);
    EXPECT_EQ(writing, (std::vector<std::string>{"Writing 3 invariants to the file: invariant n. 1",
                                                 "Writing 3 invariants to the file: invariant n. 2",
                                                 "Writing 3 invariants to the file: invariant n. 3"}));
}

TEST(EliminateReducible, WritingCannotBeStopped) {
    // Reading polls 3 times, the classes {I2, I1^2} and {I1} twice; the 6th poll would stop.
    Workspace run("squares");
    RecordingReporter r(6);
    ASSERT_EQ(reduceinvariants(run.files, scalar2D(), r), 0);
    EXPECT_EQ(r.polls, 5);
    EXPECT_FALSE(r.cancelled());
    EXPECT_EQ(readFile(run.files.irreducible), kI1 + kI2);
}

TEST(EliminateReducible, OutputsOfTheEdgeCases) {
    struct Case {
        const char* name;
        bool graphs;
        GenerationParameters params;
        int tested, irreducible;
        std::string irred, girred;
    };
    GenerationParameters vector = scalar2D();
    vector.inputContravariantRank = 1;
    vector.resultContravariantRank = 1;
    vector.lowerRanksIncluded = 1;
    GenerationParameters eliminate = scalar2D();
    eliminate.eliminateNonComplete = NonCompleteSets::Eliminate;
    const Case cases[] = {
        {"empty", false, scalar2D(), 0, 0, "", ""},
        {"repeat", false, scalar2D(), 3, 2, kI1 + kI2, ""},
        // B = (A + I1^2) / 2 is dependent, A survives.
        {"bap", true, scalar2D(), 3, 2, kI1 + kI2, kI1Graph + kI2Graph},
        // S and V are irreducible, W = S V is a product; only V has the result rank asked for.
        {"lowerranks", true, vector, 3, 2, "\n1 2 1 \n1 0 0 0 \n1 0 0 1 \n", "\nV1 \nA0 \n"},
        // Complete up to order 2: nothing is excluded.
        {"squares", true, eliminate, 3, 2, kI1 + kI2, kI1Graph + kI2Graph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace run(c.name, c.graphs);
        RecordingReporter r;
        ReducibilityCounts counts;
        ASSERT_EQ(reduceinvariants(run.files, c.params, r, &counts), 0);
        EXPECT_EQ(counts.tested, c.tested);
        EXPECT_EQ(counts.irreducible, c.irreducible);
        EXPECT_EQ(readFile(run.files.irreducible), c.irred);
        EXPECT_EQ(fs::exists(run.files.irreducibleGraphs), c.graphs);
        if (c.graphs) {
            EXPECT_EQ(readFile(run.files.irreducibleGraphs), c.girred);
        }
        char line[100];
        std::snprintf(line, sizeof line, "The number of irreducible invariants: %d from %d.", c.irreducible,
                      c.tested);
        EXPECT_EQ(r.lastStatistics(), line);
        EXPECT_NE(readFile(run.files.statistics)
                      .find(std::to_string(c.irreducible) + " irreducible invariants from " +
                            std::to_string(c.tested) + " tested"),
                  std::string::npos);
        if (c.name == std::string("repeat")) {
            // With no graph file there is a warning and no graph output.
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0].caption, "Warning in reducibility test");
        }
    }
}

TEST(EliminateReducible, IncompleteSetsAreExcludedWhenAsked) {
    // Only I1: order 2 expects 3 - 1 invariants, so the complete order is 0 and I1 is excluded.
    TempDir dir;
    ReducibilityFiles files = reducibilityfiles(dir / "T");
    writeFile(files.invariants, kI1);
    GenerationParameters p = scalar2D();
    p.eliminateNonComplete = NonCompleteSets::Eliminate;
    RecordingReporter r;
    ReducibilityCounts counts;
    ASSERT_EQ(reduceinvariants(files, p, r, &counts), 0);
    EXPECT_EQ(counts.irreducible, 0);
    EXPECT_EQ(counts.tested, 1);
    EXPECT_EQ(readFile(files.irreducible), "");
    p.eliminateNonComplete = NonCompleteSets::Preserve;
    ASSERT_EQ(reduceinvariants(files, p, r, &counts), 0);
    EXPECT_EQ(readFile(files.irreducible), kI1);
}

TEST(EliminateReducible, WrittenFilesReadBackAsTheSurvivors) {
    Workspace run("lowerranks");
    GenerationParameters p = scalar2D();
    p.inputContravariantRank = 1;
    p.resultContravariantRank = 1;
    p.lowerRanksIncluded = 0;  // every survivor has rank 1 and is written
    // Keep only V and W = S V in a file of their own: nothing is a product any more (S is missing).
    {
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        ASSERT_EQ(readinvariantlist(run.files.invariants, run.files.graphs, p, r, list, ext), 0);
        FilePtr f(std::fopen(run.files.invariants.c_str(), "w"));
        FilePtr g(std::fopen(run.files.graphs.c_str(), "w"));
        for (int i : {1, 2}) {
            writeinvariantrecord(f.get(), list[i].inv);
            writegraphrecord(g.get(), list[i].inv, 2);
        }
    }
    RecordingReporter r;
    ASSERT_EQ(reduceinvariants(run.files, p, r), 0);
    InvlcList original, back;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(run.files.invariants, run.files.graphs, p, r, original, ext), 0);
    ASSERT_EQ(readinvariantlist(run.files.irreducible, run.files.irreducibleGraphs, p, r, back, ext), 0);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].inv.invar, original[i].inv.invar);
        EXPECT_EQ(back[i].inv.coef, original[i].inv.coef);
        EXPECT_EQ(back[i].inv.resultContraRank, 1);
        ASSERT_EQ(back[i].inv.pg.size(), original[i].inv.pg.size());
        for (std::size_t s = 0; s < back[i].inv.pg.size(); ++s) {
            EXPECT_EQ(back[i].inv.pg[s].node, original[i].inv.pg[s].node);
            EXPECT_EQ(back[i].inv.pg[s].colour, original[i].inv.pg[s].colour);
        }
    }
}

TEST(EliminateReducible, FailuresLeaveWhatTheyShould) {
    struct Case {
        const char* name;
        int stopAtPoll;
        std::string blocked;  // suffix of an output made a folder so that it cannot be opened
        std::string message;  // suffix of the file named in the message; empty: no message
    };
    // The outputs are written to temporary files that replace the old ones only at the normal end:
    // after a failure or a stop an older irreducible file is still there, as it was, and no
    // temporary file is left.
    const Case cases[] = {
        {"irreducible file cannot be opened", 0, "irred.txt", "irred.txt"},
        {"graph output cannot be opened", 0, "girred.txt", "girred.txt"},
        {"stop while reading", 2, "", ""},
        {"stop in the product test", 4, "", ""},
        {"stop in the dependence test", 5, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace run("bap");
        if (!c.blocked.empty()) fs::create_directory(run.dir / ("T" + c.blocked));
        if (c.blocked != "irred.txt") writeFile(run.files.irreducible, "previous");
        RecordingReporter r(c.stopAtPoll);
        EXPECT_EQ(reduceinvariants(run.files, scalar2D(), r), -1);
        EXPECT_EQ(r.cancelled(), c.stopAtPoll > 0);
        if (c.message.empty()) {
            EXPECT_TRUE(r.messages.empty());
        } else {
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0].caption, "Error in reducibility test");
            EXPECT_EQ(r.messages[0].text, "The file '" + (run.dir / ("T" + c.message)) + "' cannot be open.");
        }
        if (c.blocked != "irred.txt") {
            EXPECT_EQ(readFile(run.files.irreducible), "previous");
        }
        for (const auto& e : fs::directory_iterator(run.dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(run.files.statistics));
        EXPECT_EQ(r.statistics, (std::vector<std::string>{""}));
    }
}

TEST(EliminateReducible, CommandBuildsTheNamesFromTheTemplate) {
    TempDir dir;
    GenerationParameters p = scalar2D();
    p.edgeCount = 2;
    p.nameTemplate = dir.str() + "/";
    const std::string name = parameterName(p);
    const std::string folder = dir / name;
    fs::create_directory(folder);
    const std::string base = folder + "/" + name + "2";
    fs::copy_file(fixture("reducibility/squares.txt"), base + ".txt");
    fs::copy_file(fixture("reducibility/squaresg.txt"), base + "g.txt");
    std::string last;
    RecordingReporter r;
    EXPECT_EQ(eliminatereducible(p, last, AdditionalOptions(), r), CommandStatus::Done);
    EXPECT_EQ(p.nameTemplate, base);
    EXPECT_EQ(last, name);
    EXPECT_EQ(readFile(base + "irred.txt"), kI1 + kI2);
    EXPECT_EQ(readFile(base + "girred.txt"), kI1Graph + kI2Graph);

    // The same command for 3 edges finds no file.
    p.edgeCount = 3;
    RecordingReporter r2;
    EXPECT_EQ(eliminatereducible(p, last, AdditionalOptions(), r2), CommandStatus::Failed);
    ASSERT_EQ(r2.messages.size(), 1u);
    EXPECT_EQ(r2.messages[0].text, "The file '" + folder + "/" + name + "3.txt' cannot be open.");

    // A stop is told from a failure.
    p.edgeCount = 2;
    RecordingReporter r3(1);
    EXPECT_EQ(eliminatereducible(p, last, AdditionalOptions(), r3), CommandStatus::Cancelled);

    // A template too long for the file names.
    p.nameTemplate = dir.str() + "/" + std::string(300, 'x') + "/";
    RecordingReporter r4;
    EXPECT_EQ(eliminatereducible(p, last, AdditionalOptions(), r4), CommandStatus::Refused);
    ASSERT_EQ(r4.messages.size(), 1u);
    EXPECT_NE(r4.messages[0].text.find("would be longer than 259 characters"), std::string::npos);
}

// The choice and the writing without the files around them: products, dependent and marked entries
// are left out, the rest go out smallest first (equal ones in list order), and only those of the
// run's result ranks are written, though every chosen one counts and is marked.
TEST(ReductionSteps, ChoiceOrderAndWrittenRecords) {
    const Invariant m20 = makeInvariant({.edges = 1}, {{1, {2, 0}}});
    const Invariant vector = makeInvariant({.edges = 1, .resultContraRank = 1}, {{1, {1, 0}}, {1, {0, 1}}});
    InvlcList list = {makenode(0, I1()), makenode(1, m20), makenode(2, I1()),     makenode(3, I1()),
                      makenode(4, I1()), makenode(5, m20), makenode(6, vector, 2)};
    list[2].pa.push_back(ProductDescriptor{});  // a product
    list[4].inv.mark = 1;                       // already taken
    std::vector<ClassRecord> prfl(list.size());
    prfl[3].independentCount = 1;  // dependent in its class
    const GenerationParameters p = scalar2D();

    const std::vector<int> order = irreducibleorder(list, prfl, p);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 0, 6}));

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    RecordingReporter r;
    EXPECT_EQ(writeirreducible(list, order, p, out, nullptr, r), 4);
    std::string written;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) written += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(written,
              "\n1 1 1 \n1 2 0 \n"
              "\n1 1 1 \n1 2 0 \n" +
                  kI1);
    for (int i : order) EXPECT_EQ(list[static_cast<std::size_t>(i)].inv.mark, 1) << i;
    EXPECT_EQ(list[3].inv.mark, 0);
    ASSERT_EQ(r.progress.size(), list.size());
    EXPECT_EQ(r.lastProgress(), "Writing 7 invariants to the file: invariant n. 7");
}

}  // namespace
}  // namespace kalvira::test
