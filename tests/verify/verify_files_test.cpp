// The verification on small hand-made invariant files: correct invariants hold, corrupted copies
// fail with the right invariant named, damaged files give a clear message.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "support/test_support.h"
#include "verify/verify.h"

namespace kalvira {
namespace {

using test::RecordingReporter;
using test::TempDir;

// Fills only the fields these tests vary and leaves the rest of GenerationParameters at its
// defaults. The independent count is cast to Transformations unchecked, so the rot2d3dvect fixture
// passes its 1 straight through.
GenerationParameters params(Transformation transformation, Dimensionality dimensionality, int c, int d,
                            int independent = 0) {
    GenerationParameters p;
    p.transformation = transformation;
    p.dimensionality = dimensionality;
    p.inputContravariantRank = c;
    p.inputCovariantRank = d;
    p.independentTransformations = static_cast<Transformations>(independent);
    return p;
}

// Gathers everything one verification run produces: the returned status, the summary
// verifyinvariants fills, the report lines sent through the options callback, and the reporter
// that records messages, progress, statistics and questions.
struct VerifyRun {
    // stopAtPoll goes straight to RecordingReporter. StopAtAPoll passes 2 and expects a cancelled
    // run, while every other run keeps the default 0.
    explicit VerifyRun(int stopAtPoll = 0) : reporter(stopAtPoll) {}
    // Holds Failed only until runverify stores the real result.
    CommandStatus status = CommandStatus::Failed;
    VerifySummary summary;
    std::vector<std::string> lines;
    RecordingReporter reporter;
};

// Points the options at one invariant file and routes every report line into run.lines. The lambda
// captures run by reference, so run must outlive the call. trials defaults to 3 for every caller
// that does not pass it.
void runverify(VerifyRun& run, GenerationParameters p, const std::string& file,
               const std::string& graphFile = "", int trials = 3) {
    VerifyOptions o;
    o.file = file;
    o.graphFile = graphFile;
    o.trials = trials;
    o.report = [&run](const std::string& line) { run.lines.push_back(line); };
    // verifyinvariants writes a string back through last. These runs discard it, and
    // SourceChoosesTheFilesOfTheTemplate is the test that checks it.
    std::string last;
    run.status = verifyinvariants(p, last, o, run.reporter, &run.summary);
}

// name is the fixture stem under verify/: the invariants are in name.txt and the graphs in name +
// "g.txt". invariants is how many invariants the file holds, and every one of them must hold.
struct FixtureCase {
    const char* name;
    GenerationParameters p;
    int invariants;
};

// Entries are referred to by position from kCorruptions, StopAtAPoll,
// AWrongPolynomialFailsWhateverTheSeed and TrialsAndPointsOutOfRangeAreClamped, so reordering or
// inserting here breaks those tests.
const FixtureCase kFixtures[] = {
    {"rot2d", params(Transformation::Rotation, Dimensionality::Dim2D, 0, 0), 2},
    {"af2d", params(Transformation::Affine, Dimensionality::Dim2D, 0, 0), 1},
    {"rotvect", params(Transformation::Rotation, Dimensionality::Dim2D, 1, 0), 3},
    {"afcovect", params(Transformation::Affine, Dimensionality::Dim2D, 0, 1), 2},
    {"rot2d3dvect", params(Transformation::Rotation, Dimensionality::Dim2D3D, 1, 0, 1), 3},
};

// Every fixture must verify with status Done, no report lines, no reporter messages, all
// invariants holding, and statistics matching the count. For rotvect that count is 3, giving "3
// invariants: 3 invariant, 0 not invariant, 0 vanishing".
TEST(VerifyFiles, HandMadeInvariantsHold) {
    for (const FixtureCase& f : kFixtures) {
        SCOPED_TRACE(f.name);
        VerifyRun run;
        runverify(run, f.p, test::fixture(std::string("verify/") + f.name + ".txt"));
        EXPECT_EQ(run.status, CommandStatus::Done);
        EXPECT_TRUE(run.lines.empty()) << run.lines.front();
        EXPECT_EQ(run.summary.invariants, f.invariants);
        EXPECT_EQ(run.summary.holding, f.invariants);
        EXPECT_TRUE(run.reporter.messages.empty()) << run.reporter.messages.front().text;
        EXPECT_EQ(run.reporter.lastStatistics(), std::to_string(f.invariants) +
                                                     " invariants: " + std::to_string(f.invariants) +
                                                     " invariant, 0 not invariant, 0 vanishing");
        // rfind with position 0 only tests the prefix, since the elapsed time differs from run to
        // run.
        EXPECT_EQ(run.reporter.lastProgress().rfind("Done, elapsed time ", 0), 0u);
        // Asserted rather than expected, so progress[0] is never read from a vector that is too
        // short.
        ASSERT_GE(run.reporter.progress.size(), 2u);
        EXPECT_EQ(run.reporter.progress[0], "Verification of invariant n. 1.");
    }
}

// A corrupted copy: the first occurrence of `from` in the invariant file becomes `to`, and likewise
// `graphFrom` in the graph file (when given). `line` is the report line expected ('#': any number).
struct Corruption {
    const char* name;
    int fixture;  // index into kFixtures
    // A nullptr leaves the invariant file as it is. Otherwise the text must occur in the file, or
    // replacefirst records a failure.
    const char* from;
    const char* to;
    const char* graphFrom;
    const char* graphTo;
    const char* line;  // the expected report line
};

// Each corruption spoils exactly one invariant, so CorruptedCopiesFail expects one report line and
// one invariant fewer holding. Malformed cases count the same way: they yield a report line, not a
// reporter message, and add one to notInvariant plus vanishing.
const Corruption kCorruptions[] = {
    {"rotation coefficient", 0, "2 1 1 1 1 ", "3 1 1 1 1 ", nullptr, nullptr,
     "Invariant 1: not invariant (transformation #)"},
    {"rotation exponent", 0, "1 0 2 0 2 ", "1 1 1 0 2 ", nullptr, nullptr,
     "Invariant 1: not invariant (transformation #)"},
    {"second invariant of a file", 0, "1 0 2 \n", "2 0 2 \n", nullptr, nullptr,
     "Invariant 2: not invariant (transformation #)"},
    {"affine coefficient", 1, "-1 1 1 1 1", "-2 1 1 1 1", nullptr, nullptr,
     "Invariant 1: not invariant (transformation #)"},
    {"affine cancelling terms", 1, "1 2 0 0 2 ", "1 1 1 1 1 ", nullptr, nullptr,
     "Invariant 1: vanishes identically"},
    {"vector index value", 2, "1 0 0 1 0 0 1 ", "1 0 0 1 0 0 0 ", nullptr, nullptr,
     "Invariant 2: not invariant (transformation #)"},
    {"vector components swapped", 2, "1 0 0 0 \n1 0 0 1 ", "1 0 0 1 \n1 0 0 0 ", nullptr, nullptr,
     "Invariant 1: not invariant (transformation #, component # of free ends contravariant)"},
    {"covariant free end read as contravariant", 3, "1 2 1 2 0 1 0 1 2 ", "1 2 1 2 0 1 1 0 2 ", "T1 \nA0",
     "V1 \nA0", "Invariant 1: not invariant (transformation #, component # of free ends contravariant)"},
    {"covector index value", 3, "1 0 1 1 ", "1 0 1 0 ", nullptr, nullptr,
     "Invariant 2: not invariant (transformation #)"},
    {"mixed free ends in the other order", 4, nullptr, nullptr, "V1  1 \nA0 A0", " 1 V1 \nA0 A0",
     "Invariant 3: not invariant (transformation #, component # of free ends coordinate contravariant)"},
    {"mixed coordinate index", 4, "1 0 0 2 0 1 2 ", "1 0 0 2 1 0 2 ", nullptr, nullptr,
     "Invariant 2: not invariant (transformation #, component # of free ends coordinate)"},
    {"index value out of range", 2, "1 0 0 1 \n", "1 0 0 2 \n", nullptr, nullptr,
     "Invariant 1: malformed: term 2, factor 1: the index value 2 is out of range"},
    {"negative exponent", 0, "1 2 0 \n", "1 -2 0 \n", nullptr, nullptr,
     "Invariant 2: malformed: term 1, factor 1: the exponent -2 is out of range"},
    {"free end missing from the graph", 2, nullptr, nullptr, "V1 \nA0", "V1 \nV1",
     "Invariant 1: malformed: the graph has 0 contravariant or coordinate and 0 covariant free ends, the "
     "header "
     "result ranks 1 and 0"},
    {"terms not split into components", 2, "\n1 2 1 2 1 0 1 0 2 \n1 0 0 0 \n1 0 0 1 \n",
     "\n1 3 1 2 1 0 1 0 2 \n1 0 0 0 \n1 0 0 1 \n1 0 0 1 \n", nullptr, nullptr,
     "Invariant 1: malformed: 3 terms cannot be split into 2 components"},
};

// `pattern` with '#' standing for one number.
bool matches(const std::string& text, const std::string& pattern) {
    // i walks the text and j walks the pattern. At a '#', all following digits are consumed and at
    // least one is required. For example, "transformation #)" against "transformation 12)" eats
    // "12" and then matches ')'. Only digits count, so "-1" fails at a '#'.
    std::size_t i = 0, j = 0;
    while (j < pattern.size()) {
        if (pattern[j] == '#') {
            const std::size_t start = i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            if (i == start) return false;
            ++j;
        } else if (i < text.size() && text[i] == pattern[j]) {
            ++i;
            ++j;
        } else {
            return false;
        }
    }
    // The whole text must be consumed, so trailing characters after a full pattern match make it
    // fail.
    return i == text.size();
}

// text is taken by value. If from is absent, the EXPECT records a failure and the text comes back
// unchanged, so the test can still report its other checks.
std::string replacefirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Both fixture files are copied as x.txt and xg.txt into a fresh directory, so the graph name
// derived from x.txt finds the possibly corrupted graph beside it.
TEST(VerifyFiles, CorruptedCopiesFail) {
    for (const Corruption& k : kCorruptions) {
        SCOPED_TRACE(k.name);
        const FixtureCase& f = kFixtures[k.fixture];
        TempDir dir;
        // The graph is read and rewritten even when only the invariant file changes, because the
        // copy needs its own graph file.
        std::string inv = test::readFile(test::fixture(std::string("verify/") + f.name + ".txt"));
        std::string graph = test::readFile(test::fixture(std::string("verify/") + f.name + "g.txt"));
        if (k.from) inv = replacefirst(inv, k.from, k.to);
        if (k.graphFrom) graph = replacefirst(graph, k.graphFrom, k.graphTo);
        test::writeFile(dir / "x.txt", inv);
        test::writeFile(dir / "xg.txt", graph);
        VerifyRun run;
        runverify(run, f.p, dir / "x.txt");
        EXPECT_EQ(run.status, CommandStatus::Failed);
        // Asserted, so lines[0] is only read when exactly one report line exists.
        ASSERT_EQ(run.lines.size(), 1u);
        EXPECT_TRUE(matches(run.lines[0], k.line)) << run.lines[0];
        EXPECT_EQ(run.summary.invariants, f.invariants);
        EXPECT_EQ(run.summary.holding, f.invariants - 1);
        EXPECT_EQ(run.summary.notInvariant + run.summary.vanishing, 1);
        // Corrupted content is reported through lines only. Reporter messages are reserved for
        // files that cannot be read at all, as DamagedFilesGiveAMessage checks.
        EXPECT_TRUE(run.reporter.messages.empty());
    }
}

TEST(VerifyFiles, FillerTermsAreIgnored) {
    // A component padded with a filler term (coefficient 0) stays an invariant; the filler's entries
    // are not read as moments even when they are out of range.
    TempDir dir;
    // The two zero-coefficient lines sit among the real terms; the last one carries the 9 entries.
    test::writeFile(dir / "x.txt", "\n1 4 1 2 1 0 1 0 2 \n1 0 0 0 \n0 0 0 0 \n1 0 0 1 \n0 9 9 9 \n");
    test::writeFile(dir / "xg.txt", "\nV1 \nA0 \n");
    VerifyRun run;
    runverify(run, params(Transformation::Rotation, Dimensionality::Dim2D, 1, 0), dir / "x.txt");
    // Done with one holding invariant shows the zero-coefficient lines were skipped. A nonzero
    // term with such entries is reported as malformed, as the index value out of range corruption
    // shows.
    EXPECT_EQ(run.status, CommandStatus::Done);
    EXPECT_EQ(run.summary.holding, 1);
}

// Both invariants of rot2d are changed. Verification continues past the first failure, so two
// report lines and a statistics line with none holding must result.
TEST(VerifyFiles, ReportsEveryFailingInvariant) {
    TempDir dir;
    std::string inv = test::readFile(test::fixture("verify/rot2d.txt"));
    inv = replacefirst(inv, "2 1 1 1 1 ", "1 1 1 1 1 ");
    inv = replacefirst(inv, "1 0 2 \n", "-1 0 2 \n");
    test::writeFile(dir / "x.txt", inv);
    // The graph is copied unchanged beside x.txt so that only the invariants differ.
    std::filesystem::copy_file(test::fixture("verify/rot2dg.txt"), dir / "xg.txt");
    VerifyRun run;
    runverify(run, kFixtures[0].p, dir / "x.txt");
    EXPECT_EQ(run.status, CommandStatus::Failed);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_TRUE(matches(run.lines[0], "Invariant 1: not invariant (transformation #)")) << run.lines[0];
    EXPECT_TRUE(matches(run.lines[1], "Invariant 2: not invariant (transformation #)")) << run.lines[1];
    EXPECT_EQ(run.reporter.lastStatistics(), "2 invariants: 0 invariant, 2 not invariant, 0 vanishing");
}

struct Damage {
    const char* name;
    const char* invariants;
    // Besides nullptr, message may contain the placeholder GRAPH, which the test replaces with the
    // real graph path.
    const char* graphs;  // nullptr: no graph file
    const char* message;
};

// Every case runs with Rotation, 2D and ranks 0 and 0. That is why the vector-shaped header in
// "other field rank" is rejected against those parameters.
const Damage kDamages[] = {
    {"header of two numbers", "\n2 3 \n1 2 0 2 0 \n", "\n 1  1 \n 2  2 \n",
     "The header of invariant 1 has 2 numbers instead of 3 or 9."},
    {"header with a word", "\n2 x 2 \n", "\n 1  1 \n 2  2 \n",
     "The header of invariant 1 is not a line of numbers: '2 x 2 '."},
    {"negative term count", "\n2 -3 2 \n", "\n 1  1 \n 2  2 \n",
     "The header of invariant 1 holds an impossible value: '2 -3 2 '."},
    {"term count beyond the file", "\n2 2000000000 2 \n1 2 0 2 0 \n", "\n 1  1 \n 2  2 \n",
     "The file ends before the 2000000000 terms of invariant 1."},
    {"truncated term", "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0           \n", "\n 1  1 \n 2  2 \n",
     "The file ends inside term 3 of invariant 1."},
    {"coefficient not a number", "\n2 1 2 \nx 2 0 2 0 \n", "\n 1  1 \n 2  2 \n",
     "Term 1 of invariant 1 has the coefficient 'x', which is not a number."},
    {"entry beyond 16 bits", "\n2 1 2 \n1 2 0 99999 0 \n", "\n 1  1 \n 2  2 \n",
     "Term 1 of invariant 1 has the entry '99999', which is not a 16-bit whole number."},
    {"too many numbers", "\n2 1 2 \n1 2 0 2 0 7 \n", "\n 1  1 \n 2  2 \n",
     "The last term of invariant 1 has more numbers than its header allows."},
    {"other field rank", "\n1 2 1 2 1 0 1 0 2 \n1 0 0 0 \n1 0 0 1 \n", "\nV1 \nA0 \n",
     "The header of invariant 1 ('1 2 1 2 1 0 1 0 2 ') does not match the parameters: dimensions 2 and 2, "
     "field "
     "ranks 0 and 0."},
    {"graph file shorter", "\n1 2 1 \n1 2 0 \n1 0 2 \n\n1 2 1 \n1 2 0 \n1 0 2 \n", "\n 1 \n 1 \n",
     "The file 'GRAPH' ends before the graph of invariant 2."},
    {"graph of three lines", "\n1 2 1 \n1 2 0 \n1 0 2 \n", "\n 1 \n 1 \n 1 \n",
     "The graph of invariant 1 has 3 lines, the parameters need 2."},
    {"graph with a bad slot", "\n1 2 1 \n1 2 0 \n1 0 2 \n", "\n 1 \nQ1 \n",
     "Line 2 of the graph of invariant 1 is not a list of slots: 'Q1 '."},
    {"graph lines of different lengths", "\n1 2 1 \n1 2 0 \n1 0 2 \n", "\n 1  1 \n 1 \n",
     "The lines of the graph of invariant 1 list different numbers of edges."},
    {"no graph file", "\n1 2 1 \n1 2 0 \n1 0 2 \n", nullptr, "The file 'GRAPH' with graphs cannot be open."},
};

TEST(VerifyFiles, DamagedFilesGiveAMessage) {
    for (const Damage& k : kDamages) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        test::writeFile(dir / "x.txt", k.invariants);
        if (k.graphs) test::writeFile(dir / "xg.txt", k.graphs);
        VerifyRun run;
        runverify(run, params(Transformation::Rotation, Dimensionality::Dim2D, 0, 0), dir / "x.txt");
        EXPECT_EQ(run.status, CommandStatus::Failed);
        // A damaged file ends the run with exactly one error message, captioned and iconed as
        // checked below.
        ASSERT_EQ(run.reporter.messages.size(), 1u);
        EXPECT_EQ(run.reporter.messages[0].caption, "Error in verification");
        EXPECT_EQ(run.reporter.messages[0].icon, MessageIcon::Error);
        std::string expected = k.message;
        // The temporary directory is only known at run time, so the 5 letters of GRAPH are swapped
        // for that path before comparing.
        const std::size_t at = expected.find("GRAPH");
        if (at != std::string::npos) expected.replace(at, 5, dir / "xg.txt");
        EXPECT_EQ(run.reporter.messages[0].text, expected);
    }
}

// Without an invariant file the run fails with a single message naming the full path it tried.
TEST(VerifyFiles, MissingInvariantFile) {
    TempDir dir;
    VerifyRun run;
    runverify(run, params(Transformation::Rotation, Dimensionality::Dim2D, 0, 0), dir / "none.txt");
    EXPECT_EQ(run.status, CommandStatus::Failed);
    ASSERT_EQ(run.reporter.messages.size(), 1u);
    EXPECT_EQ(run.reporter.messages[0].text, "The file '" + (dir / "none.txt") + "' cannot be open.");
}

// Lines ending in CR LF and coefficients written as 2.0 or 1e+00 must all be read as numbers. The
// invariant then holds just as with plain integers.
TEST(VerifyFiles, CrLfLineEndsAndExponentCoefficients) {
    TempDir dir;
    test::writeFile(dir / "x.txt", "\r\n2 3 2 \r\n1 2 0 2 0 \r\n2.0 1 1 1 1 \r\n1e+00 0 2 0 2 \r\n");
    test::writeFile(dir / "xg.txt", "\r\n 1  1 \r\n 2  2 \r\n");
    VerifyRun run;
    runverify(run, params(Transformation::Rotation, Dimensionality::Dim2D, 0, 0), dir / "x.txt");
    EXPECT_EQ(run.status, CommandStatus::Done);
    EXPECT_EQ(run.summary.holding, 1);
}

// With no file set in the options, verifyinvariants must find its files from p.nameTemplate and
// the chosen source. The test builds the names with makefilenames, copies the af2d fixtures under
// each source's suffixes, and checks the files are found. It also checks that p.nameTemplate ends
// up as the template makefilenames produced and that last becomes "afinv".
TEST(VerifyFiles, SourceChoosesTheFilesOfTheTemplate) {
    struct SourceCase {
        LatexSource source;
        const char* invariantSuffix;
        const char* graphSuffix;
    };
    const SourceCase cases[] = {{LatexSource::All, ".txt", "g.txt"},
                                {LatexSource::Irreducible, "irred.txt", "girred.txt"},
                                {LatexSource::Independent, "indep.txt", "gindep.txt"}};
    for (const SourceCase& k : cases) {
        SCOPED_TRACE(k.invariantSuffix);
        TempDir dir;
        GenerationParameters p = params(Transformation::Affine, Dimensionality::Dim2D, 0, 0);
        // makefilenames takes this edge count, so it shapes the names built below.
        p.edgeCount = 2;
        p.nameTemplate = dir.str() + "/";
        std::string last;
        FileNames names;
        ASSERT_TRUE(makefilenames(p.nameTemplate, last, p, p.edgeCount, names));
        // The output folder may not exist yet, and copy_file needs it.
        std::filesystem::create_directories(names.outputFolder);
        std::filesystem::copy_file(test::fixture("verify/af2d.txt"), names.nameTemplate + k.invariantSuffix);
        std::filesystem::copy_file(test::fixture("verify/af2dg.txt"), names.nameTemplate + k.graphSuffix);
        VerifyOptions o;
        o.source = k.source;
        RecordingReporter reporter;
        VerifySummary summary;
        // Cleared so the value checked at the end is the one verifyinvariants writes, not the one
        // makefilenames left.
        last.clear();
        EXPECT_EQ(verifyinvariants(p, last, o, reporter, &summary), CommandStatus::Done);
        EXPECT_EQ(summary.holding, 1);
        EXPECT_EQ(p.nameTemplate, names.nameTemplate);
        EXPECT_EQ(last, "afinv");
    }
}

// The g is inserted before the .txt, irred or indep suffix. A name with none of these, like
// /d/list, gets g.txt appended.
TEST(VerifyFiles, GraphFileNames) {
    EXPECT_EQ(verifygraphfilename("/d/rot2.txt"), "/d/rot2g.txt");
    EXPECT_EQ(verifygraphfilename("/d/rot2irred.txt"), "/d/rot2girred.txt");
    EXPECT_EQ(verifygraphfilename("/d/rot2indep.txt"), "/d/rot2gindep.txt");
    EXPECT_EQ(verifygraphfilename("/d/list"), "/d/listg.txt");
}

// The reporter stops at its second poll. By then one invariant has been counted, progress has
// announced invariant 2, the stop question was asked once, and only an empty statistics entry was
// produced.
TEST(VerifyFiles, StopAtAPoll) {
    VerifyRun run(2);
    runverify(run, kFixtures[2].p, test::fixture("verify/rotvect.txt"));
    EXPECT_EQ(run.status, CommandStatus::Cancelled);
    EXPECT_EQ(run.summary.invariants, 1);
    EXPECT_EQ(run.reporter.questions, std::vector<std::string>{"Stop operation ?"});
    EXPECT_EQ(run.reporter.lastProgress(), "Verification of invariant n. 2.");
    EXPECT_TRUE(run.reporter.statistics.size() == 1 && run.reporter.statistics[0].empty());
}

TEST(VerifyFiles, AWrongPolynomialFailsWhateverTheSeed) {
    // One trial, twenty seeds: a changed coefficient is caught by every sample and transformation,
    // not by a lucky one; the correct file holds for every seed.
    TempDir dir;
    std::string inv = test::readFile(test::fixture("verify/rotvect.txt"));
    test::writeFile(dir / "x.txt", replacefirst(inv, "1 0 0 1 0 0 1 ", "2 0 0 1 0 0 1 "));
    std::filesystem::copy_file(test::fixture("verify/rotvectg.txt"), dir / "xg.txt");
    // Each seed is tried on both the corrupted copy and the correct fixture. A single trial must
    // therefore be enough to tell them apart every time.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        for (const std::string& file : {dir / "x.txt", test::fixture("verify/rotvect.txt")}) {
            VerifyOptions o;
            o.file = file;
            o.trials = 1;
            o.seed = seed;
            RecordingReporter reporter;
            VerifySummary summary;
            std::string last;
            GenerationParameters p = kFixtures[2].p;
            // The status is not checked here; the summary counts carry the result.
            verifyinvariants(p, last, o, reporter, &summary);
            // Only the first invariant of rotvect is changed, so the copy has 1 failing and 2
            // holding, against 3 holding for the fixture.
            EXPECT_EQ(summary.notInvariant, file == dir / "x.txt" ? 1 : 0);
            EXPECT_EQ(summary.holding, file == dir / "x.txt" ? 2 : 3);
        }
    }
}

TEST(VerifyFiles, TrialsAndPointsOutOfRangeAreClamped) {
    // Each pair is trials and points. The values 0, 5000 and 500 lie outside what the verifier
    // uses, yet each run must end Done with both afcovect invariants holding.
    const int cases[][2] = {{0, 0}, {1, 5000}, {500, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k[0]);
        VerifyOptions o;
        o.file = test::fixture("verify/afcovect.txt");
        o.trials = k[0];
        o.points = k[1];
        RecordingReporter reporter;
        VerifySummary summary;
        std::string last;
        GenerationParameters p = kFixtures[3].p;
        EXPECT_EQ(verifyinvariants(p, last, o, reporter, &summary), CommandStatus::Done);
        EXPECT_EQ(summary.holding, 2);
    }
}

}  // namespace
}  // namespace kalvira
