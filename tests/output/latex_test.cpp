// The LaTeX document: displays, line and page breaks, factor groups, graph sections, failures.
#include "output/latex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "output_test_util.h"

namespace kalvira::test {
namespace {
namespace fs = std::filesystem;

// The three terms of the 2D rotation invariant m20^2 + 2 m11^2 + m02^2.
const char* kRot2 = "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n";
// The graph file for kRot2: one record with two lines of two columns.
const char* kRot2Graph = "\n 1  1 \n 2  2 \n";
// The display kRot2 gets when all three terms fit on one line.
const char* kRot2Short = "$$\n\\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}\n$$\n\n";

// Each test builds its own LatexRun: a fresh temporary folder with the invariant, graph and
// document files, and a reporter that may stop at a given poll.
struct LatexRun {
    TempDir dir;
    RecordingReporter reporter;
    LatexJob job;
    int result = 0;

    explicit LatexRun(int stopAtPoll = 0) : reporter(stopAtPoll) {
        job.invariantFile = dir / "inv.txt";
        job.graphFile = dir / "invg.txt";
        job.documentFile = dir / "inv.tex";
        // This relative folder appears in the preamble only when the graph file can be opened;
        // otherwise the preamble is built with an empty folder, as EmptyInvariantFile and the
        // tests without graphs expect.
        job.graphicsFolder = "inv2/";
        job.pictureSuffix = "_all";
    }
    // The graph file is written only when graphs is not null, so a test can leave it absent. The
    // document is read back after the run; when writelatex wrote nothing and no older document
    // exists, the tests expect "".
    std::string run(const std::string& invariants, const char* graphs = nullptr) {
        writeFile(job.invariantFile, invariants);
        if (graphs) writeFile(job.graphFile, graphs);
        result = writelatex(reporter, job);
        return readFile(job.documentFile);
    }
};

TEST(Termwidth, WidthsAndTextsOfTerms) {
    struct Case {
        const char* name;
        Invariant inv;
        int t;
        int width;
        const char* text;
    };
    const Case cases[] = {
        // The example invariant: widths 4, 7 and 5.
        {"first term, coefficient 1",
         makeInvariant({.factors = 2}, {{1, {2, 0, 2, 0}}, {2, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}}), 0, 4,
         "m_{20}^{2}"},
        {"later term, coefficient 2",
         makeInvariant({.factors = 2}, {{1, {2, 0, 2, 0}}, {2, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}}), 1, 7,
         "+2m_{11}^{2}"},
        {"later term, coefficient 1",
         makeInvariant({.factors = 2}, {{1, {2, 0, 2, 0}}, {2, {1, 1, 1, 1}}, {1, {0, 2, 0, 2}}}), 2, 5,
         "+m_{02}^{2}"},
        // A power of a vector-field moment is put in parentheses: 3 symbols, 1 + max(2, 3) indices.
        {"contravariant power", makeInvariant({.factors = 2, .contraRank = 1}, {{1, {2, 0, 1, 2, 0, 1}}}), 0,
         9, "(m_{20}^{(1)})^{2}"},
        {"covariant index, -1 first", makeInvariant({.coRank = 1}, {{-1, {2, 0, 1}}}), 0, 8, "-m_{20(1)}"},
        // Only the exponent list with a value of 10 or more gets commas.
        {"exponent of 12", makeInvariant({.contraRank = 2}, {{1, {1, 1, 0, 0}}, {3, {12, 0, 0, 1}}}), 1, 9,
         "+3m_{12,0}^{(01)}"},
        {"-3 first", makeInvariant({}, {{-3, {1, 1}}, {-3, {1, 1}}}), 0, 7, "-3m_{11}"},
        {"-3 later", makeInvariant({}, {{-3, {1, 1}}, {-3, {1, 1}}}), 1, 7, "-3m_{11}"},
        {"3 first", makeInvariant({}, {{3, {1, 1}}, {3, {1, 1}}}), 0, 5, "3m_{11}"},
        {"-1 later", makeInvariant({}, {{1, {1, 1}}, {-1, {1, 1}}}), 1, 5, "-m_{11}"},
        // Every digit of a large whole coefficient is written and counted.
        {"eight digits", makeInvariant({}, {{1, {1, 1}}, {12345678, {1, 1}}}), 1, 17, "+12345678m_{11}"},
        {"fifteen digits", makeInvariant({}, {{-123456789012345.0, {1, 1}}}), 0, 28,
         "-123456789012345m_{11}"},
        // 3D, both ranks, a cube: (m_{110(0)}^{(2)})^{3}.
        {"3D cube with both ranks",
         makeInvariant({.factors = 3, .innerDim = 3, .contraRank = 1, .coRank = 1},
                       {{1, {1, 1, 0, 2, 0, 1, 1, 0, 2, 0, 1, 1, 0, 2, 0}}}),
         0, 12, "(m_{110(0)}^{(2)})^{3}"},
        // A power of 10 or more has two index characters.
        {"tenth power",
         makeInvariant({.factors = 10}, {{1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}}),
         0, 4, "m_{11}^{10}"},
        // A zero coefficient writes nothing before the factors.
        {"zero coefficient", makeInvariant({}, {{1, {1, 1}}, {0, {2, 0}}}), 1, 4, "m_{20}"},
    };
    // Each case checks both the width used for line breaking and the text written for the same
    // term.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(termwidth(c.inv, c.t, 1.5), c.width);
        // u is the number of terms per component. A term whose index is a multiple of u starts a
        // component and is written without a leading "+". For example, 4 terms in 2 components
        // give u = 2, so terms 0 and 2 start a component.
        const long long u = c.inv.terms / latexComponentCount(c.inv);
        EXPECT_EQ(latexTerm(c.inv, c.t, c.t % u == 0), c.text);
    }
}

TEST(Termwidth, FirstTermOfEveryComponent) {
    // Two components of two terms: terms 0 and 2 are first terms, so 2 is written without "+".
    Invariant inv = makeInvariant({.contraRank = 1, .resultContraRank = 1},
                                  {{2, {1, 0, 0}}, {2, {0, 1, 1}}, {2, {1, 0, 1}}, {2, {0, 1, 0}}});
    // Terms 0 and 2 each start a component, so both have the same width with no sign.
    EXPECT_EQ(termwidth(inv, 0, 1.5), termwidth(inv, 2, 1.5));
    EXPECT_EQ(termwidth(inv, 1, 1.5), termwidth(inv, 0, 1.5) + 2);  // "+" counts 1.5, rounded up
    EXPECT_EQ(latexTerm(inv, 2, true), "2m_{10}^{(1)}");
}

// The whole document is compared: the preamble with the graphics folder, the short display, two
// line ends, the graph section for picture graph_all1, and the end of the document.
TEST(WriteLatex, ShortDisplayWithGraphSection) {
    LatexRun r;
    const std::string doc = r.run(kRot2, kRot2Graph);
    EXPECT_EQ(r.result, 0);
    const std::string expected = latexPreamble("inv2/") + kRot2Short + "\n\n" +
                                 latexGraphSection("rr", " 1 &  1 \\\\\n 2 &  2 \\\\\n", "graph_all1") +
                                 kDocumentEnd;
    EXPECT_EQ(doc, expected);
    EXPECT_TRUE(r.reporter.messages.empty());
    ASSERT_FALSE(r.reporter.statistics.empty());
    // Unlike writegraphs, writelatex empties the statistics line first, so the first entry is "".
    EXPECT_EQ(r.reporter.statistics.front(), "");  // emptied at the start
    EXPECT_EQ(r.reporter.lastStatistics(), "Transcripted 1 invariants");
    EXPECT_EQ(r.reporter.lastProgress(), "Done");
    // One poll per invariant and one more that finds the end of the file.
    EXPECT_EQ(r.reporter.polls, 2);
    EXPECT_EQ(r.reporter.progress.front(), "Transcription of invariant n. 1 to Latex.");
}

TEST(WriteLatex, LineEndsAndGraphFileStart) {
    struct Case {
        const char* name;
        std::string invariants, graphs;
    };
    // The three inputs differ only in form and must all give the same document as kRot2 with
    // kRot2Graph: CR LF line ends, a graph file starting with CA, and a header with nine numbers.
    const Case cases[] = {
        {"CR LF line ends", "\r\n2 3 2 \r\n1 2 0 2 0 \r\n2 1 1 1 1 \r\n1 0 2 0 2 \r\n",
         "\r\n 1  1 \r\n 2  2 \r\n"},
        {"graph file starting with CA", kRot2, std::string("CA") + kRot2Graph},
        {"header with nine numbers", "\n2 3 2 2 0 0 0 0 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n",
         kRot2Graph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatexRun r;
        const std::string doc = r.run(c.invariants, c.graphs.c_str());
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(doc, latexPreamble("inv2/") + kRot2Short + "\n\n" +
                           latexGraphSection("rr", " 1 &  1 \\\\\n 2 &  2 \\\\\n", "graph_all1") +
                           kDocumentEnd);
    }
}

TEST(WriteLatex, EmptyInvariantFile) {
    // An empty invariant file is no fault. The graphics folder in the preamble depends only on
    // whether the graph file could be opened.
    for (bool withGraphs : {true, false}) {
        SCOPED_TRACE(withGraphs ? "with graph file" : "without graph file");
        LatexRun r;
        const std::string doc = r.run("", withGraphs ? "" : nullptr);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(doc, latexPreamble(withGraphs ? "inv2/" : "") + kDocumentEnd);
        EXPECT_EQ(r.reporter.lastStatistics(), "Transcripted 0 invariants");
        EXPECT_EQ(r.reporter.lastProgress(), "Done");
    }
}

// A missing graph file gives one warning and no graph sections. The result is still 0.
TEST(WriteLatex, WithoutGraphFileWarnsAndWritesNoGraphs) {
    LatexRun r;
    const std::string doc = r.run(kRot2);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(doc, latexPreamble("") + kRot2Short + "\n\n" + kDocumentEnd);
    ASSERT_EQ(r.reporter.messages.size(), 1u);
    EXPECT_EQ(r.reporter.messages[0].caption, "Warning in reducibility test");
    EXPECT_EQ(r.reporter.messages[0].text, "The file '" + r.job.graphFile + "' with graphs cannot be open.");
    EXPECT_EQ(r.reporter.messages[0].icon, MessageIcon::Warning);
}

// A display is short only while the summed width F is no more than charactersInLine. The cases run
// from 16, which fits, to 3, where each term gets its own row.
TEST(WriteLatex, ShortAndLongDisplays) {
    // The example's terms are 4, 7 and 5 wide: F = 16.
    struct Case {
        const char* name;
        int charactersInLine, linesInPage;
        const char* display;
    };
    const Case cases[] = {
        {"F equal to the line is short", 16, 38, kRot2Short},
        {"one character less makes it long", 15, 38,
         "$$\n\\begin{array}{rcl}\\Phi_{1}&=&m_{20}^{2}+2m_{11}^{2}\\\\ \n & & "
         "+m_{02}^{2}\n\\end{array}\n$$\n\n"},
        {"a first term wider than a line opens a new row before it", 3, 38,
         "$$\n\\begin{array}{rcl}\\Phi_{1}&=&\\\\ \n & & m_{20}^{2}\\\\ \n & & +2m_{11}^{2}\\\\ \n & & "
         "+m_{02}^{2}\n\\end{array}\n$$\n\n"},
        {"one line per page makes every break a page break", 15, 1,
         "$$\n\\begin{array}{rcl}\\Phi_{1}&=&m_{20}^{2}+2m_{11}^{2}\\end{array}\n$$\n\n$$\n\\begin{array}{"
         "rcl}&&\n"
         "+m_{02}^{2}\n\\end{array}\n$$\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatexRun r;
        r.job.charactersInLine = c.charactersInLine;
        r.job.linesInPage = c.linesInPage;
        const std::string doc = r.run(kRot2);
        EXPECT_EQ(doc, latexPreamble("") + c.display + "\n\n" + kDocumentEnd);
    }
}

TEST(WriteLatex, PageLinesCountGraphSections) {
    // Every term on its own row (3 line breaks per invariant), 20 lines per page, two invariants.
    // With graphs: after the first graph section pageLines = (3 + 3 + 2) + 10 = 18, so the second
    // invariant's second break (20) is a page break. Without graphs pageLines only reaches 6.
    const std::string twice = std::string(kRot2) + kRot2;
    const std::string graphs = std::string(kRot2Graph) + kRot2Graph;
    const std::string first =
        "$$\n\\begin{array}{rcl}\\Phi_{1}&=&\\\\ \n & & m_{20}^{2}\\\\ \n & & +2m_{11}^{2}\\\\ \n & & "
        "+m_{02}^{2}\n\\end{array}\n$$\n\n\n\n";
    const std::string rows = " 1 &  1 \\\\\n 2 &  2 \\\\\n";

    LatexRun withGraphs;
    withGraphs.job.charactersInLine = 3;
    withGraphs.job.linesInPage = 20;
    EXPECT_EQ(withGraphs.run(twice, graphs.c_str()),
              latexPreamble("inv2/") + first + latexGraphSection("rr", rows, "graph_all1") +
                  "$$\n\\begin{array}{rcl}\\Phi_{2}&=&\\\\ \n & & m_{20}^{2}\\end{array}\n$$\n\n$$\n"
                  "\\begin{array}{rcl}&&\n+2m_{11}^{2}\\\\ \n & & +m_{02}^{2}\n\\end{array}\n$$\n\n\n\n" +
                  latexGraphSection("rr", rows, "graph_all2") + kDocumentEnd);
    EXPECT_EQ(withGraphs.reporter.lastStatistics(), "Transcripted 2 invariants");

    LatexRun withoutGraphs;
    withoutGraphs.job.charactersInLine = 3;
    withoutGraphs.job.linesInPage = 20;
    std::string second = first;
    // "\Phi_{1}" is 8 characters long, so exactly the symbol is swapped for the second
    // invariant's.
    second.replace(second.find("\\Phi_{1}"), 8, "\\Phi_{2}");
    EXPECT_EQ(withoutGraphs.run(twice), latexPreamble("") + first + second + kDocumentEnd);
}

TEST(WriteLatex, TensorComponentsAndFilledHeaders) {
    struct Case {
        const char* name;
        int contra, resultContra;
        const char* invariants;
        const char* expected;
    };
    // In these headers the ranks come from the job's parameters when the header holds three
    // numbers; the nine-number headers carry their own. Two components are written as two
    // displays, numbered (1) and (2), with the same subscript.
    const Case cases[] = {
        // innerDim 2 and result rank 1: two displays with (1) and (2) and the same subscript.
        {"two components", 1, 1, "\n1 4 1 2 1 0 1 0 2 \n1 1 0 0 \n1 0 1 1 \n1 1 0 1 \n-1 0 1 0 \n",
         "$$\nP^{(1)}_{1}=m_{10}^{(0)}+m_{01}^{(1)}\n$$\n\n$$\nP^{(2)}_{1}=m_{10}^{(1)}-m_{01}^{(0)}\n$$"
         "\n\n\n\n"},
        // terms not a multiple of the component count: the last term is not written.
        {"leftover term dropped", 1, 1,
         "\n1 5 1 2 1 0 1 0 2 \n1 1 0 0 \n1 0 1 1 \n1 1 0 1 \n-1 0 1 0 \n7 1 0 0 \n",
         "$$\nP^{(1)}_{1}=m_{10}^{(0)}+m_{01}^{(1)}\n$$\n\n$$\nP^{(2)}_{1}=m_{10}^{(1)}-m_{01}^{(0)}\n$$"
         "\n\n\n\n"},
        // A filler (coefficient 0, which evens out the components' terms) is no term: it was once
        // written as a bare factor, which read as a product with the term before it. A component
        // of fillers alone is 0.
        {"fillers left out", 1, 1, "\n1 4 1 2 1 0 1 0 2 \n1 2 0 0 \n3 0 2 1 \n1 1 1 1 \n0 0 0 0 \n",
         "$$\nP^{(1)}_{1}=m_{20}^{(0)}+3m_{02}^{(1)}\n$$\n\n$$\nP^{(2)}_{1}=m_{11}^{(1)}\n$$\n\n\n\n"},
        {"component of fillers", 1, 1, "\n1 4 1 2 1 0 1 0 2 \n0 2 0 0 \n1 0 2 1 \n0 1 1 1 \n0 0 0 0 \n",
         "$$\nP^{(1)}_{1}=m_{02}^{(1)}\n$$\n\n$$\nP^{(2)}_{1}=0\n$$\n\n\n\n"},
        // Three numbers: the ranks come from the parameters (a vector field here).
        {"three-number header of a vector field", 1, 0, "\n1 2 1 \n1 1 0 0 \n1 0 1 1 \n",
         "$$\nV_{1}=m_{10}^{(0)}+m_{01}^{(1)}\n$$\n\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatexRun r;
        r.job.inputContravariantRank = c.contra;
        r.job.resultContravariantRank = c.resultContra;
        EXPECT_EQ(r.run(c.invariants), latexPreamble("") + c.expected + kDocumentEnd);
        EXPECT_EQ(r.result, 0);
    }
}

TEST(WriteLatex, InvariantSymbols) {
    struct Case {
        Transformation transformation;
        int contra, co, resultContra, resultCo;
        const char* symbol;
    };
    // The symbol depends on the transformation and the ranks. Among these cases, a rotation with
    // no ranks gives \Phi, the affine case gives I, an input contravariant rank gives V, both
    // input ranks give T, and a result covariant rank gives P.
    const Case cases[] = {{Transformation::Rotation, 0, 0, 0, 0, "\\Phi_{1}"},
                          {Transformation::Affine, 0, 0, 0, 0, "I_{1}"},
                          {Transformation::Rotation, 1, 0, 0, 0, "V_{1}"},
                          {Transformation::Rotation, 1, 1, 0, 0, "T_{1}"},
                          {Transformation::Rotation, 0, 0, 0, 1, "P_{1}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        LatexRun r;
        r.job.transformation = static_cast<Transformation>(c.transformation);
        r.job.inputContravariantRank = c.contra;
        r.job.inputCovariantRank = c.co;
        r.job.resultContravariantRank = c.resultContra;
        r.job.resultCovariantRank = c.resultCo;
        // A nine-number header so that the record does not depend on the ranks above.
        const std::string doc = r.run("\n1 1 1 2 0 0 0 0 2 \n1 2 0 \n");
        EXPECT_NE(doc.find(std::string("$$\n") + c.symbol + "=m_{20}\n$$"), std::string::npos) << doc;
    }
}

// Each graph slot becomes an r column, so three slots give "rrr". The suffix set here is the one
// the includegraphics name uses.
TEST(WriteLatex, GraphSectionOfAnAffineGraph) {
    // Affine 3D: three slots per edge, listed row after row like the file.
    LatexRun r;
    r.job.transformation = Transformation::Affine;
    r.job.dimensionality = Dimensionality::Dim3D;
    r.job.pictureSuffix = "_indep";
    const std::string doc =
        r.run("\n2 1 3 3 0 0 0 0 3 \n1 1 0 0 0 1 0 0 0 1 \n", "\n 1 V2 \n 2 T3 \n 3 A0 \n");
    EXPECT_NE(
        doc.find(latexGraphSection("rrr", " 1 & V2 \\\\\n 2 & T3 \\\\\n 3 & A0 \\\\\n", "graph_indep1")),
        std::string::npos)
        << doc;
}

TEST(WriteLatex, Failures) {
    {
        SCOPED_TRACE("invariant file missing");
        LatexRun r;
        r.job.invariantFile = r.dir / "missing.txt";
        EXPECT_EQ(writelatex(r.reporter, r.job), -1);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Error in writing to Latex");
        EXPECT_EQ(r.reporter.messages[0].text, "The file '" + r.job.invariantFile + "' cannot be open.");
        EXPECT_FALSE(std::filesystem::exists(r.job.documentFile));
    }
    {
        SCOPED_TRACE("document cannot be created");
        LatexRun r;
        r.job.documentFile = r.dir / "no/such/folder/inv.tex";
        r.run(kRot2, kRot2Graph);
        EXPECT_EQ(r.result, -1);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Error in writing to Latex");
        EXPECT_EQ(r.reporter.messages[0].text, "The file '" + r.job.documentFile + "' cannot be open.");
    }
    // Every damaged case follows a whole first invariant. The error names invariant n. 2, and
    // progress never reaches "Done".
    struct Damaged {
        const char* name;
        std::string invariants;
    };
    // The first invariant is whole; the second is damaged. No document is written (an older one
    // would stay as it was).
    const Damaged damaged[] = {
        {"record cut short", std::string(kRot2) + "\n2 3 2 \n1 2 0 2 0 \n2 1 1"},
        {"coefficient that is not a whole number", std::string(kRot2) + "\n2 1 2 \n1.5 2 0 2 0 \n"},
        {"terms the file cannot hold", std::string(kRot2) + "\n2 2000000000 2 \n1 2 0 2 0 \n"},
        {"entry beyond 16 bits", std::string(kRot2) + "\n2 1 2 \n1 70000 0 2 0 \n"},
        {"dimension out of range", std::string(kRot2) + "\n2 1 2 7 0 0 0 0 2 \n1 2 0 2 0 \n"},
        {"fewer terms than components", std::string(kRot2) + "\n2 1 1 2 1 0 1 0 2 \n1 1 0 0 \n"},
        {"no header within 100 lines", std::string(kRot2) + std::string(120, 'x') + "\n" +
                                           [] {
                                               std::string s;
                                               for (int i = 0; i < 100; ++i) s += "x\n";
                                               return s;
                                           }()},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.name);
        LatexRun r;
        const std::string doc = r.run(d.invariants);
        EXPECT_EQ(r.result, -1);
        EXPECT_FALSE(fs::exists(r.job.documentFile));
        EXPECT_EQ(doc, "");
        // No graph file is written in these cases, so the graph-file warning always comes before
        // the error.
        ASSERT_EQ(r.reporter.messages.size(), 2u);  // the graph-file warning, then the error
        EXPECT_EQ(r.reporter.messages[1].caption, "Error in writing to Latex");
        EXPECT_EQ(r.reporter.messages[1].text,
                  "The invariant n. 2 in the file '" + r.job.invariantFile + "' cannot be read.");
        EXPECT_NE(r.reporter.lastProgress(), "Done");
    }
}

// A bad graph record costs only its graph section. Both invariants are still written, the result
// stays 0, and the warning names the invariant whose graph failed.
TEST(WriteLatex, DamagedGraphFileKeepsTheInvariants) {
    struct Case {
        const char* name;
        std::string graphs;
        const char* reason;
    };
    const Case cases[] = {
        {"graph file cut short", std::string(kRot2Graph) + "\n 1  1 \n 2", "is cut short."},
        {"node number beyond 16 bits", std::string(kRot2Graph) + "\n 1  1 \n 2  99999 \n", "is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LatexRun r;
        const std::string doc = r.run(std::string(kRot2) + kRot2, c.graphs.c_str());
        EXPECT_EQ(r.result, 0);
        std::string second = kRot2Short;
        second.replace(second.find("\\Phi_{1}"), 8, "\\Phi_{2}");
        EXPECT_EQ(doc, latexPreamble("inv2/") + kRot2Short + "\n\n" +
                           latexGraphSection("rr", " 1 &  1 \\\\\n 2 &  2 \\\\\n", "graph_all1") + second +
                           "\n\n" + kDocumentEnd);
        ASSERT_EQ(r.reporter.messages.size(), 1u);
        EXPECT_EQ(r.reporter.messages[0].caption, "Warning in reducibility test");
        EXPECT_EQ(r.reporter.messages[0].text,
                  "The graph of the invariant n. 2 in the file '" + r.job.graphFile + "' " + c.reason);
        EXPECT_EQ(r.reporter.lastStatistics(), "Transcripted 2 invariants");
    }
}

TEST(WriteLatex, StopKeepsThePreviousDocument) {
    // The reporter stops at its second poll, while the second invariant is being read.
    LatexRun r(2);
    writeFile(r.job.documentFile, "previous");
    const std::string doc = r.run(std::string(kRot2) + kRot2);
    EXPECT_EQ(r.result, -1);
    EXPECT_TRUE(r.reporter.cancelled());
    EXPECT_EQ(r.reporter.questions, std::vector<std::string>{"Stop operation ?"});
    // A cancelled run leaves the older document untouched, because nothing was written to it.
    EXPECT_EQ(doc, "previous");
    EXPECT_EQ(r.reporter.lastProgress(), "Transcription of invariant n. 2 to Latex.");
    // The statistics line was emptied at the start and never filled.
    EXPECT_EQ(r.reporter.lastStatistics(), "");
}

}  // namespace
}  // namespace kalvira::test

namespace kalvira::test {
namespace {

// The transcription of one record, without any file: the same text the document gets.
TEST(LatexSteps, RecordTextMatchesTheDocument) {
    LatexRun run;
    run.job.transformation = Transformation::Rotation;
    const std::string document = run.run(kRot2, kRot2Graph);
    ASSERT_EQ(run.result, 0);

    // The invariant is built by hand to match kRot2. invar holds 3 terms of 4 values each, which
    // is 2 factors of 2 indices. pg holds one entry per edge slot: 2 edges with 2 ends each.
    Invariant inv;
    inv.edges = 2;
    inv.terms = 3;
    inv.factors = 2;
    inv.innerDim = inv.outerDim = 2;
    inv.coef = {1, 2, 1};
    inv.invar = {2, 0, 2, 0, 1, 1, 1, 1, 0, 2, 0, 2};
    inv.pg = {{1, ColourCoordinate}, {2, ColourCoordinate}, {1, ColourCoordinate}, {2, ColourCoordinate}};
    int pageLines = 0;
    // pageLines is passed by reference, so the caller keeps it across records to place page
    // breaks.
    const std::string text = latexrecordtext(inv, 1, invariantSymbol(run.job), run.job, true, pageLines);
    // rfind with start position 0 checks that the text begins with the short display.
    EXPECT_EQ(text.rfind(kRot2Short, 0), 0u) << text;
    // The document writelatex produced is exactly the preamble plus this record text plus the end
    // of the document, so the two steps add nothing between them.
    EXPECT_EQ(document, latexpreamble(run.job, true) + text + "\n\\end{document}\n");
    // Without graphs, the preamble has no graphicspath line.
    EXPECT_EQ(latexpreamble(run.job, false).find("graphicspath"), std::string::npos);
}

}  // namespace
}  // namespace kalvira::test
