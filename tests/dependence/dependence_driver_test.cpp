// The "Eliminate dependent" driver: reading with labels, order, derivatives on disk, outputs,
// statistics and failures.
#include "dependence/dependence_driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/file_names.h"
#include "dependence/program_random.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder with output names built from "set" for the All source, no lower
// ranks, three dependence tests and a reset random state.
class Driver : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program's random state is reset so every run starts alike; tests that run the driver
        // a second time reset it again.
        resetProgramRandom();
        files = dependencefiles(dir / "set", DependentSource::All);
        p.dependentSource = DependentSource::All;
        p.lowerRanksIncluded = 0;
        o.numberOfTests = 3;
    }
    // Copies a fixture (and its graphs, when given) to the run's input names.
    void input(const std::string& invariants, const std::string& graphs = "") {
        // std::filesystem::copy_file fails when the target already exists, so input is called at
        // most once per test.
        fs::copy_file(test::fixture("dependence/" + invariants), files.invariants);
        if (!graphs.empty()) fs::copy_file(test::fixture("dependence/" + graphs), files.graphs);
    }
    // Returns 0 on success and -1 on failure, as the tests below expect, and fills counts.
    int run() { return independentinvariants(files, p, o, r, &counts); }
    std::vector<std::string> captions() const {
        std::vector<std::string> c;
        for (const auto& m : r.messages) c.push_back(m.caption);
        return c;
    }

    test::TempDir dir;
    DependenceFiles files;
    GenerationParameters p;
    AdditionalOptions o;
    test::RecordingReporter r;
    DependenceCounts counts;
};

// Only the two input names depend on the source: Irreducible inserts "irred". The outputs are
// suffixes of the same base.
TEST_F(Driver, FileNamesFollowTheSource) {
    const DependenceFiles all = dependencefiles("/d/T3", DependentSource::All),
                          irred = dependencefiles("/d/T3", DependentSource::Irreducible);
    EXPECT_EQ(all.invariants, "/d/T3.txt");
    EXPECT_EQ(all.graphs, "/d/T3g.txt");
    EXPECT_EQ(irred.invariants, "/d/T3irred.txt");
    EXPECT_EQ(irred.graphs, "/d/T3girred.txt");
    EXPECT_EQ(all.independent, "/d/T3indep.txt");
    EXPECT_EQ(all.independentGraphs, "/d/T3gindep.txt");
    EXPECT_EQ(all.derivatives, "/d/T3deriv.txt");
    EXPECT_EQ(all.labels, "/d/T3labels.txt");
    EXPECT_EQ(all.statistics, "/d/T3_statistics.txt");
    EXPECT_EQ(all.momentValues, "/d/T3_momval.txt");
}

TEST_F(Driver, RepeatDroppedButCountedInTheLabels) {
    // Five records, the third twice the first: four tested, labels 1, 2, 4 and 5.
    input("five.txt", "fiveg.txt");
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(counts.records, 5);
    EXPECT_EQ(counts.tested, 4);
    EXPECT_EQ(counts.independent, 4);
    // Labels are 1-based positions in the input, so the dropped third record leaves a gap.
    EXPECT_EQ(test::readFile(files.labels), "1 2 4 5 ");
    EXPECT_EQ(r.lastStatistics(), "The number of independent invariants: 4 from 4.");
    EXPECT_EQ(r.lastProgress(), "Done, elapsed time 0 seconds.");
    // The invariants in the three-number form, their graphs in the graph layout.
    const std::string five = test::readFile(files.invariants);
    const std::string first = "\n1 2 1 \n1 2 0 \n1 0 2 \n";
    EXPECT_EQ(test::readFile(files.independent).substr(0, first.size()), first);
    EXPECT_EQ(test::readFile(files.independentGraphs),
              "\n 1 \n 1 \n\n 1  1 \n 2  2 \n\n 1  1  2 \n 2  1  2 \n\n 1  1 \n 1  1 \n");
    // Progress: one reading text per record found, with the number kept so far plus 1.
    std::vector<std::string> reading;
    // rfind(prefix, 0) == 0 tests whether t starts with "Reading".
    for (const auto& t : r.progress)
        if (t.rfind("Reading", 0) == 0) reading.push_back(t);
    ASSERT_EQ(reading.size(), 5u);
    // The fourth text says n. 3 because the repeated third record was not kept: 2 kept so far,
    // plus 1.
    EXPECT_EQ(reading[3], "Reading of invariant n. 3 from a file.");
}

TEST_F(Driver, OutputFollowsTheSortedOrderWithEachInvariantsOwnLabel) {
    input("reversed.txt");
    ASSERT_EQ(run(), 0);
    // reversed.txt holds the records of five.txt in reverse, so the labels run 4 3 2 1. The
    // independent output still matches the sorted file's.
    EXPECT_EQ(test::readFile(files.labels), "4 3 2 1 ");
    // Same invariants, same order as from the sorted file.
    test::TempDir other;
    DependenceFiles sorted = dependencefiles(other / "set", DependentSource::All);
    fs::copy_file(test::fixture("dependence/five.txt"), sorted.invariants);
    test::RecordingReporter r2;
    resetProgramRandom();
    // The counts pointer is optional here.
    ASSERT_EQ(independentinvariants(sorted, p, o, r2), 0);
    EXPECT_EQ(test::readFile(files.independent), test::readFile(sorted.independent));
    // No graph file read: no graphs written, the rest as usual.
    EXPECT_FALSE(fs::exists(files.independentGraphs));
    // The only message is the warning about the graph file, which was not given.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Warning in independence test");
    EXPECT_EQ(r.messages[0].text, "The file '" + files.graphs + "' with graphs cannot be open.");
}

TEST_F(Driver, SquareOfAnInvariantIsDependent) {
    input("square.txt");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(counts.tested, 2);
    EXPECT_EQ(counts.independent, 1);
    // Both records are counted under moments, though only one is independent.
    EXPECT_EQ(counts.moments, 2);
    EXPECT_EQ(test::readFile(files.labels), "1 ");
    EXPECT_EQ(test::readFile(files.independent), "\n1 2 1 \n1 2 0 \n1 0 2 \n");
}

TEST_F(Driver, StatisticsRecordShowsTheComputedTolerances) {
    input("square.txt");
    test::writeFile(files.statistics, "earlier");
    r.clockStepPerPoll = 0;
    ASSERT_EQ(run(), 0);
    ASSERT_GT(counts.toleranceSvd, 0.0);
    ASSERT_GT(counts.toleranceRref, 0.0);
    // The expected tail is formatted with %g, just as the record prints the computed tolerances.
    char tail[128];
    std::snprintf(tail, sizeof tail, "The used tolreance %g for SVD and %g for RREF", counts.toleranceSvd,
                  counts.toleranceRref);
    // The new record is appended after the existing "earlier" text and begins with its own line
    // break.
    const std::string expected = "earlier\nRemoving of dependent invariants from '" + files.invariants +
                                 "':\n1 independent invariants from 2 tested, elapsed time 0 seconds. \n" +
                                 tail;
    EXPECT_EQ(test::readFile(files.statistics), expected);
    // Given tolerances are reported as given; the next record starts with its own line break.
    o.toleranceSvd = 1e-9;
    o.toleranceRref = 2e-9;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(
        test::readFile(files.statistics).substr(expected.size()),
        "\nRemoving of dependent invariants from '" + files.invariants +
            "':\n1 independent invariants from 2 tested, elapsed time 0 seconds. \nThe used tolreance 1e-09 "
            "for SVD and 2e-09 for RREF");
}

TEST_F(Driver, LowerRanksSkipOtherResultRanksButCountTheirLabels) {
    p.transformation = Transformation::Rotation;
    p.inputContravariantRank = 1;
    p.resultContravariantRank = 1;
    // With lower ranks included, only records of the result rank are tested. The others still take
    // a label number, so the labels read 2 4 out of four records.
    p.lowerRanksIncluded = 1;
    input("lowerranks.txt");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(counts.records, 4);
    EXPECT_EQ(counts.tested, 2);
    EXPECT_EQ(test::readFile(files.labels), "2 4 ");
    // Without lower ranks every record is kept: scalars (one row each) before vectors (two rows).
    p.lowerRanksIncluded = 0;
    resetProgramRandom();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(counts.tested, 4);
    EXPECT_EQ(counts.independent, 4);
    // The labels keep each record's input position while the output order puts scalars first: 1 3
    // 2 4.
    EXPECT_EQ(test::readFile(files.labels), "1 3 2 4 ");
}

TEST_F(Driver, DerivativesWrittenAndReadBackGiveTheSameResult) {
    input("five.txt", "fiveg.txt");
    o.derivativesOnDisk = DerivativesMode::Write;
    ASSERT_EQ(run(), 0);
    ASSERT_TRUE(fs::exists(files.derivatives));
    const std::string independent = test::readFile(files.independent), labels = test::readFile(files.labels);
    // The tolerance is compared exactly, since reading derivatives back must give the same
    // numbers.
    const double tolSvd = counts.toleranceSvd;
    // Reading them back: no differentiation (no "Derivatives of" progress), same result.
    o.derivativesOnDisk = DerivativesMode::Read;
    test::RecordingReporter r2;
    resetProgramRandom();
    DependenceCounts c2;
    ASSERT_EQ(independentinvariants(files, p, o, r2, &c2), 0);
    EXPECT_TRUE(r2.messages.empty());
    for (const auto& t : r2.progress) EXPECT_EQ(t.rfind("Derivatives", 0), std::string::npos) << t;
    EXPECT_EQ(test::readFile(files.independent), independent);
    EXPECT_EQ(test::readFile(files.labels), labels);
    EXPECT_EQ(c2.toleranceSvd, tolSvd);
    // The derivative file no longer fits when the input holds one invariant fewer.
    const std::string all = test::readFile(files.invariants);
    // Cuts the input just before the record that starts "\n\n2 3 1 \n", dropping that record and
    // all after it.
    test::writeFile(files.invariants, all.substr(0, all.rfind("\n\n2 3 1 \n")));
    test::RecordingReporter r3;
    ASSERT_EQ(independentinvariants(files, p, o, r3), -1);
    ASSERT_EQ(r3.messages.size(), 1u);
    EXPECT_EQ(r3.messages[0].text,
              "The file '" + files.derivatives +
                  "' does not contain the proper derivatives. Compute derivatives again, "
                  "please.");
    // The failed run leaves the previous results as they were.
    EXPECT_EQ(test::readFile(files.independent), independent);
    EXPECT_EQ(test::readFile(files.labels), labels);
}

TEST_F(Driver, ReadingDerivativesWithoutTheFile) {
    input("square.txt");
    o.derivativesOnDisk = DerivativesMode::Read;
    ASSERT_EQ(run(), -1);
    ASSERT_EQ(r.messages.size(), 2u);  // the graph warning, then the open error
    EXPECT_EQ(r.messages[1].caption, "Open file error");
    EXPECT_EQ(r.messages[1].text,
              "File'" + files.derivatives + "' cannot be open: No such file or directory.");
    // The open error comes before any output is created.
    EXPECT_FALSE(fs::exists(files.independent));
    EXPECT_FALSE(fs::exists(files.labels));
    EXPECT_FALSE(fs::exists(files.statistics));
}

// Coefficients of seven digits must come back unchanged; a default %g format would round 1234567
// to 1.23457e+06.
TEST_F(Driver, CoefficientsAreWrittenWithAllTheirDigits) {
    test::writeFile(files.invariants, "\n2 2 2 \n1234567 2 0 2 0 \n-7654321 0 2 0 2 \n");
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(test::readFile(files.independent), "\n2 2 2 \n1234567 2 0 2 0 \n-7654321 0 2 0 2 \n");
}

TEST_F(Driver, NothingToTestEndsWithAMessageAndNoOutputs) {
    struct Case {
        const char* what;
        std::string content, message;
    } cases[] = {
        {"empty file", "\n", "The file '" + files.invariants + "' holds no invariant to test."},
        {"only other result ranks", "\n1 1 1 2 0 0 1 0 2 \n1 1 0 \n",
         "The file '" + files.invariants + "' holds no invariant to test."},
    };
    // With lower ranks included, the second case's only record is of another result rank and is
    // skipped, which leaves nothing to test.
    p.lowerRanksIncluded = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(files.invariants, c.content);
        // A stale labels file shows that a run with nothing to test writes no output.
        test::writeFile(files.labels, "stale");
        test::RecordingReporter rr;
        EXPECT_EQ(independentinvariants(files, p, o, rr), -1);
        // The first message is the warning about the missing graph file; the second is the error.
        ASSERT_EQ(rr.messages.size(), 2u);
        EXPECT_EQ(rr.messages[1].caption, "Error in independence test");
        EXPECT_EQ(rr.messages[1].text, c.message);
        // Nothing is written: an older labels file stays as it was.
        EXPECT_FALSE(fs::exists(files.independent));
        EXPECT_EQ(test::readFile(files.labels), "stale");
        EXPECT_FALSE(fs::exists(files.statistics));
    }
}

TEST_F(Driver, InvariantsOfAnotherLayoutAreRefused) {
    // A 3D invariant (nine-number header) read with 2D parameters.
    test::writeFile(files.invariants, "\n1 1 1 3 0 0 0 0 3 \n1 2 0 0 \n");
    ASSERT_EQ(run(), -1);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(
        r.messages.back().text,
        "The invariant n. 1 of the file '" + files.invariants +
            "' (inner dimension 3, outer dimension 3, field ranks 0 and 0) does not match the parameters "
            "(inner dimension 2, outer dimension 2, field ranks 0 and 0).");
    // The independent file was created before the refusal and stays empty.
    EXPECT_EQ(test::readFile(files.independent), "");
}

TEST_F(Driver, AStopEndsTheCommandWithoutOutput) {
    // five.txt: 5 reading polls, 4 derivative polls, 3 test polls.
    struct Case {
        // Polls count across stages: 1 is the first read, 6 the first derivative after 5 reads,
        // and 11 = 5 + 4 + 2 the second test.
        int poll;
        const char* lastProgress;
    } cases[] = {
        {1, "Reading of invariant n. 1 from a file."},
        {6, "Derivatives of 1th invariant from 4"},
        {11, "2th test of polynomial dependencies of 4 invariants."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poll);
        test::TempDir d;
        DependenceFiles fl = dependencefiles(d / "set", DependentSource::All);
        fs::copy_file(test::fixture("dependence/five.txt"), fl.invariants);
        // A reporter built with a poll number reports a stop at that poll.
        test::RecordingReporter stopper(c.poll);
        EXPECT_EQ(independentinvariants(fl, p, o, stopper), -1);
        EXPECT_TRUE(stopper.cancelled());
        EXPECT_EQ(stopper.lastProgress(), c.lastProgress);
        // The outputs are written to temporary files that a stop removes.
        EXPECT_FALSE(fs::exists(fl.independent));
        // Only the copied input remains in the folder, so the temporary outputs are gone too.
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path()), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(fl.labels));
        EXPECT_FALSE(fs::exists(fl.statistics));
    }
}

TEST_F(Driver, MissingInputIsAnOpenError) {
    ASSERT_EQ(run(), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Open file error");
    EXPECT_EQ(r.messages[0].text,
              "File'" + files.invariants + "' cannot be open: No such file or directory.");
    EXPECT_FALSE(fs::exists(files.independent));
}

// makefilenames builds the sequence name from a template that is only a folder, with 2 edges. The
// input is placed at that name plus ".txt".
TEST(EliminateDependent, CommandBuildsTheNamesFromTheTemplate) {
    test::TempDir dir;
    GenerationParameters p;
    p.edgeCount = 2;
    p.dependentSource = DependentSource::All;
    p.nameTemplate = dir.str() + "/";
    std::string last;
    FileNames names;
    ASSERT_TRUE(makefilenames(p.nameTemplate, last, p, p.edgeCount, names));
    fs::create_directories(names.outputFolder);
    fs::copy_file(test::fixture("dependence/square.txt"), names.nameTemplate + ".txt");
    AdditionalOptions o;
    test::RecordingReporter r;
    std::string lastSequenceName;
    resetProgramRandom();
    EXPECT_EQ(eliminatedependent(p, lastSequenceName, o, r), CommandStatus::Done);
    // The command writes the built name back into the parameters.
    EXPECT_EQ(p.nameTemplate, names.nameTemplate);
    EXPECT_EQ(test::readFile(names.nameTemplate + "labels.txt"), "1 ");
    // A stop is told from a failure.
    test::RecordingReporter stopper(1);
    EXPECT_EQ(eliminatedependent(p, lastSequenceName, o, stopper), CommandStatus::Cancelled);
    p.dependentSource = DependentSource::Irreducible;  // no irreducible file
    EXPECT_EQ(eliminatedependent(p, lastSequenceName, o, r), CommandStatus::Failed);
}

}  // namespace
}  // namespace kalvira

#include <new>
#include <random>

#include "core/parallel.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"

namespace kalvira {
namespace {

TEST_F(Driver, OutputsThatCannotBeOpened) {
    // A folder in the place of an output file.
    struct Case {
        // A pointer to member picks the output that a folder replaces in each case.
        std::string DependenceFiles::*file;
        int result;
        bool independentEmpty;  // the invariants file exists and is empty
    } cases[] = {
        {&DependenceFiles::independent, -1, false},
        {&DependenceFiles::labels, -1, true},
        {&DependenceFiles::statistics, 0, false},
    };
    for (const Case& c : cases) {
        test::TempDir d;
        DependenceFiles fl = dependencefiles(d / "set", DependentSource::All);
        SCOPED_TRACE(fl.*c.file);
        fs::copy_file(test::fixture("dependence/square.txt"), fl.invariants);
        fs::create_directory(fl.*c.file);
        test::RecordingReporter rr;
        EXPECT_EQ(independentinvariants(fl, p, o, rr), c.result);
        ASSERT_FALSE(rr.messages.empty());
        EXPECT_EQ(rr.messages.back().caption, "Open file error");
        EXPECT_EQ(rr.messages.back().text, "File'" + fl.*c.file + "' cannot be open: Is a directory.");
        // When the labels cannot be opened, the independent file has already been created and is
        // left empty.
        if (c.independentEmpty) {
            EXPECT_EQ(test::readFile(fl.independent), "");
        }
        if (c.result == 0) {
            // The other outputs are complete.
            EXPECT_EQ(test::readFile(fl.labels), "1 ");
            EXPECT_EQ(rr.lastStatistics(), "The number of independent invariants: 1 from 2.");
        }
    }
}

TEST_F(Driver, FailedDifferentiationEndsTheCommand) {
    input("five.txt", "fiveg.txt");
    // The extra callback receives an index; throwing bad_alloc when it is 2 ends the run as a
    // failure rather than a stop.
    const int result = independentinvariants(files, p, o, r, &counts, [](int j) {
        if (j == 2) throw std::bad_alloc();
    });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(r.cancelled());
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().caption, "Error in independence test");
    EXPECT_EQ(r.messages.back().text, "Cannot allocate memory for di");
    // Both invariant outputs exist but are empty; the labels and statistics were never made.
    EXPECT_EQ(test::readFile(files.independent), "");
    EXPECT_EQ(test::readFile(files.independentGraphs), "");
    EXPECT_FALSE(fs::exists(files.labels));
    EXPECT_FALSE(fs::exists(files.statistics));
    // No test stage started after the failed differentiation.
    for (const auto& t : r.progress) EXPECT_EQ(t.find("test of polynomial"), std::string::npos) << t;
}

TEST_F(Driver, SameResultOnOneAndOnSeveralThreads) {
    // 120 random 2D scalar polynomials of orders 2 and 3: enough to split both stages over threads.
    std::mt19937 gen(11);
    FilePtr fp(std::fopen(files.invariants.c_str(), "w"));
    for (int i = 0; i < 120; ++i) {
        Invariant inv;
        inv.edges = 5;  // enough edge ends for three factors of order 3
        inv.factors = 2 + static_cast<int>(gen() % 2);
        inv.innerDim = 2;
        inv.outerDim = 2;
        inv.terms = 1 + static_cast<int>(gen() % 4);
        for (int t = 0; t < inv.terms; ++t) {
            inv.coef.push_back(1.0 + static_cast<double>(gen() % 5));
            for (int k = 0; k < inv.factors; ++k) {
                // The two exponents of a factor add up to its order; for order 3 and a = 1 they
                // are 1 and 2.
                const int order = 2 + static_cast<int>(gen() % 2), a = static_cast<int>(gen() % (order + 1));
                inv.invar.push_back(static_cast<std::int16_t>(a));
                inv.invar.push_back(static_cast<std::int16_t>(order - a));
            }
        }
        writeinvariantrecord(fp.get(), inv);
    }
    // Resetting the pointer closes the file, so all records reach the disk before the driver reads
    // them.
    fp.reset();
    o.derivativesOnDisk = DerivativesMode::Write;
    std::string outputs[2];
    double tolerances[2];
    // The same run is made with one and with four threads. The random state is reset each time, so
    // only the thread count differs.
    for (int threads : {1, 4}) {
        setThreadCount(threads);
        resetProgramRandom();
        test::RecordingReporter rr;
        DependenceCounts c;
        ASSERT_EQ(independentinvariants(files, p, o, rr, &c), 0);
        ASSERT_GT(c.tested, 100);
        const int k = threads == 1 ? 0 : 1;
        outputs[k] = test::readFile(files.independent) + test::readFile(files.labels) +
                     test::readFile(files.derivatives);
        tolerances[k] = c.toleranceSvd + c.toleranceRref;
    }
    // Sets the thread count back to 0 once both runs have finished.
    setThreadCount(0);
    EXPECT_EQ(outputs[0], outputs[1]);
    // The tolerances must match exactly, not just closely.
    EXPECT_EQ(tolerances[0], tolerances[1]);
}

TEST_F(Driver, NoTestsAskedRunsOneTest) {
    input("square.txt");
    // Asking for zero tests still gives one test, as the count of test texts shows.
    o.numberOfTests = 0;
    ASSERT_EQ(run(), 0);
    int tests = 0;
    for (const auto& t : r.progress) tests += t.find("test of polynomial dependencies") != std::string::npos;
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(test::readFile(files.labels), "1 ");
}

}  // namespace
}  // namespace kalvira

namespace kalvira {
namespace {

TEST_F(Driver, ResultRankTooLargeForTheComponentVector) {
    input("square.txt");
    p.dimensionality = Dimensionality::Dim3D;
    // 3^30 = 205891132094649 components at 8 bytes each gives the 1647129056757192 bytes in the
    // message.
    p.resultContravariantRank = 30;  // 3^30 components
    ASSERT_EQ(run(), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Error in independence test");
    EXPECT_EQ(r.messages[0].text, "Cannot allocate 1647129056757192 bytes of memory for ve.");
    EXPECT_FALSE(fs::exists(files.independent));
}

}  // namespace
}  // namespace kalvira
