// The reader of invariant and graph files: header completion, graph entries, duplicates, extremes,
// damaged files and the record writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "helpers.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::invlc;
using formats::InvlcList;
namespace {

TEST(ReadList, EmptyFileGivesEmptyList) {
    TempDir dir;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    // An empty graph path reads no graphs. An empty invariant file leaves the list and tested at
    // zero and reports nothing.
    ASSERT_EQ(readinvariantlist(fixture("reducibility/empty.txt"), "", scalar2D(), r, list, ext), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ext.tested, 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.progress.empty());
}

TEST(ReadList, ThreeNumberHeadersAreCompletedFromTheParameters) {
    struct Case {
        Dimensionality dimensionality;
        // The ranks each case sets in the parameters, then the innerDim and outerDim the reader
        // must fill in.
        int contra, co, rcontra, rco, inner, outer;
    };
    // The dimensionality alone sets the two dimensions: 2 and 2, 3 and 3, inner 2 with outer 3 for
    // Dim2D3D, and inner 3 with outer 2 for Dim3D2D.
    const Case cases[] = {{Dimensionality::Dim2D, 0, 0, 0, 0, 2, 2},
                          {Dimensionality::Dim3D, 2, 1, 1, 1, 3, 3},
                          {Dimensionality::Dim2D3D, 1, 0, 1, 0, 2, 3},
                          {Dimensionality::Dim3D2D, 0, 1, 0, 0, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimensionality);
        TempDir dir;
        // One invariant of one factor; its entries are sized for the completed factor width.
        const int width = c.inner + c.contra + c.co;
        // A record is a blank line, then a header of edges, terms and factors (1 1 1 here), then
        // for each term its coefficient followed by its factor entries.
        std::string text = "\n1 1 1 \n1 ";
        for (int e = 0; e < width; ++e) text += (e == 0 ? "1 " : "0 ");
        text += "\n";
        writeFile(dir / "a.txt", text);
        GenerationParameters p = scalar2D();
        p.dimensionality = static_cast<Dimensionality>(c.dimensionality);
        p.inputContravariantRank = c.contra;
        p.inputCovariantRank = c.co;
        p.resultContravariantRank = c.rcontra;
        p.resultCovariantRank = c.rco;
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        ASSERT_EQ(readinvariantlist(dir / "a.txt", "", p, r, list, ext), 0);
        ASSERT_EQ(list.size(), 1u);
        const Invariant& inv = list[0].inv;
        EXPECT_EQ(inv.innerDim, c.inner);
        EXPECT_EQ(inv.outerDim, c.outer);
        EXPECT_EQ(inv.contraRank, c.contra);
        EXPECT_EQ(inv.coRank, c.co);
        EXPECT_EQ(inv.resultContraRank, c.rcontra);
        EXPECT_EQ(inv.resultCoRank, c.rco);
        // The factor width is innerDim plus the field's contravariant and covariant ranks, for
        // example 3 + 2 + 1 = 6 in the 3D case.
        EXPECT_EQ(ext.factorWidth, width);
        ASSERT_EQ(inv.invar.size(), static_cast<std::size_t>(width));
        EXPECT_EQ(inv.invar[0], 1);
        EXPECT_EQ(inv.mark, 0);
        EXPECT_TRUE(list[0].pa.empty());
    }
}

TEST(ReadList, PartialHeadersTakeTheirNumbersAndTheRestFromTheParameters) {
    TempDir dir;
    // Five numbers: innerDim 3 and contraRank 0 from the file, outerDim from the dimensionality (2D).
    writeFile(dir / "a.txt", "\n1 1 1 3 0 \n1 1 0 0 \n\n1 1 1 2 1 0 1 0 3 \n1 0 0 2 \n");
    GenerationParameters p = scalar2D();
    // The five-number header's contraRank 0 overrides this 1, so the first record's factors are 3
    // wide: 1 0 0 after its coefficient.
    p.inputContravariantRank = 1;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(dir / "a.txt", "", p, r, list, ext), 0) << r.messages.size();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].inv.innerDim, 3);
    EXPECT_EQ(list[0].inv.contraRank, 0);
    EXPECT_EQ(list[0].inv.outerDim, 2);
    // The nine-number header gives edges, terms and factors, then innerDim 2, contraRank 1, coRank
    // 0, resultContraRank 1, resultCoRank 0 and outerDim 3.
    EXPECT_EQ(list[1].inv.outerDim, 3);
    EXPECT_EQ(list[1].inv.resultContraRank, 1);
    // Width 2 + 1 + 0 = 3: moment orders 0 and 0, then index value 2.
    EXPECT_EQ(list[1].inv.invar, (std::vector<std::int16_t>{0, 0, 2}));
}

TEST(ReadList, RepeatUpToAFactorIsKeptOnceAndCountedTwice) {
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(fixture("reducibility/repeat.txt"), "", scalar2D(), r, list, ext), 0);
    // tested counts every record read, including the one dropped as a repeat.
    EXPECT_EQ(ext.tested, 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].inv.coef, (std::vector<double>{1, 1}));
    EXPECT_EQ(list[1].inv.terms, 3);
    // The next invariant read takes the list number of the dropped one.
    EXPECT_EQ(list[1].id, 1);
    // One progress text per record read, numbered by the list length.
    EXPECT_EQ(r.progress, (std::vector<std::string>{"Reading of invariant n. 1 from a file.",
                                                    "Reading of invariant n. 2 from a file.",
                                                    "Reading of invariant n. 2 from a file."}));
    // One stop poll per record read.
    EXPECT_EQ(r.polls, 3);
}

TEST(ReadList, DuplicateTestNeedsIdenticalEntriesAndProportionalCoefficients) {
    struct Case {
        const char* second;
        bool duplicate;
    };
    const Case cases[] = {
        {"\n1 2 1 \n-3 2 0 \n-3 0 2 \n", true},             // -3 times the first
        {"\n1 2 1 \n1 2 0 \n2 0 2 \n", false},              // not a multiple
        {"\n1 2 1 \n1 2 0 \n1 1 1 \n", false},              // other entries
        {"\n5 2 1 \n1 2 0 \n1 0 2 \n", true},               // edges are not compared
        {"\n1 2 1 2 0 0 1 0 2 \n1 2 0 \n1 0 2 \n", false},  // other result rank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TempDir dir;
        // Each file holds I1 followed by the case's record. tested is 2 either way, and the list
        // keeps one entry only when the second record is a duplicate.
        writeFile(dir / "a.txt", std::string("\n1 2 1 \n1 2 0 \n1 0 2 \n") + c.second);
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        ASSERT_EQ(readinvariantlist(dir / "a.txt", "", scalar2D(), r, list, ext), 0);
        EXPECT_EQ(ext.tested, 2);
        EXPECT_EQ(list.size(), c.duplicate ? 1u : 2u);
    }
}

TEST(ReadList, ExtremesComeFromTermZeroOfEveryInvariantRead) {
    TempDir dir;
    // Orders (1,3) of weight 4, then (2) of weight 2 and a covariant rank given in the header, then a
    // repeat of the first with orders it shares.
    writeFile(dir / "a.txt",
              "\n2 1 2 \n1 1 0 3 0 \n\n1 1 1 2 0 2 0 0 2 \n1 2 0 0 1 \n\n2 1 2 \n4 1 0 3 0 \n");
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(dir / "a.txt", "", scalar2D(), r, list, ext), 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(ext.tested, 3);
    // Weight 4 comes from orders 1 + 3 of the first record, and degree 2 from its factor count.
    // The repeat with coefficient 4 is dropped but still counted in tested.
    EXPECT_EQ(ext.largestWeight, 4);
    EXPECT_EQ(ext.largestDegree, 2);
    // The second record's nine-number header gives coRank 2, so its factors are 2 + 2 = 4 numbers
    // wide.
    EXPECT_EQ(ext.largestCoRank, 2);
    EXPECT_EQ(ext.largestFactorOrder, 3);
    EXPECT_EQ(ext.smallestFactorOrder, 1);
    // factorWidth stays 2, the width of a scalar 2D factor, even though the second record's
    // factors are four wide.
    EXPECT_EQ(ext.factorWidth, 2);
}

TEST(ReadList, GraphEntriesGiveNodesAndColoursWithOrWithoutTheCAStart) {
    // The two fixtures differ only in the CA start of the graph text, and both must give the same
    // slots.
    for (const char* graphs : {"squaresg.txt", "squares_cag.txt"}) {
        SCOPED_TRACE(graphs);
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        ASSERT_EQ(readinvariantlist(fixture("reducibility/squares.txt"),
                                    fixture(std::string("reducibility/") + graphs), scalar2D(), r, list, ext),
                  0);
        EXPECT_TRUE(ext.graphFileRead);
        ASSERT_EQ(list.size(), 3u);
        // Slot t of edge e at e * 2 + t: I2 has edges (1,2), (1,2); I1 the loop (1,1); I1^2 (1,1), (2,2).
        auto nodes = [](const Invariant& inv) {
            std::vector<int> v;
            for (const GraphSlot& s : inv.pg) v.push_back(s.node);
            return v;
        };
        EXPECT_EQ(nodes(list[0].inv), (std::vector<int>{1, 2, 1, 2}));
        EXPECT_EQ(nodes(list[1].inv), (std::vector<int>{1, 1}));
        EXPECT_EQ(nodes(list[2].inv), (std::vector<int>{1, 1, 2, 2}));
        for (const invlc& n : list) {
            EXPECT_TRUE(n.hasGraph);
            // A bare node number gives ColourCoordinate, so every slot in these fixtures is
            // coordinate.
            for (const GraphSlot& s : n.inv.pg) EXPECT_EQ(s.colour, ColourCoordinate);
        }
    }
}

TEST(ReadList, GraphLettersAndSeparators) {
    TempDir dir;
    writeFile(dir / "a.txt", "\n3 1 1 \n1 1 1 \n");
    // Letters give the colour; anything else before a digit is skipped; a bare number is coordinate.
    writeFile(dir / "ag.txt", "\nV12 T3  7 \nA0 ,; 4 V1 \n");
    GenerationParameters p = scalar2D();
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(dir / "a.txt", dir / "ag.txt", p, r, list, ext), 0);
    ASSERT_EQ(list.size(), 1u);
    const std::vector<GraphSlot>& pg = list[0].inv.pg;
    ASSERT_EQ(pg.size(), 6u);
    const int nodes[] = {12, 0, 3, 4, 7, 1};
    const int colours[] = {ColourContravariant, ColourEmpty,      ColourCovariant,
                           ColourCoordinate,    ColourCoordinate, ColourContravariant};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pg[i].node, nodes[i]) << i;
        EXPECT_EQ(pg[i].colour, colours[i]) << i;
    }
}

TEST(ReadList, MissingGraphFileWarnsAndGoesOn) {
    TempDir dir;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    const std::string missing = dir / "nog.txt";
    ASSERT_EQ(readinvariantlist(fixture("reducibility/squares.txt"), missing, scalar2D(), r, list, ext), 0);
    // A missing graph file only warns. The invariants are still read, graphFileRead stays false,
    // and no node has a graph.
    EXPECT_FALSE(ext.graphFileRead);
    EXPECT_EQ(list.size(), 3u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Warning in reducibility test");
    EXPECT_EQ(r.messages[0].text, "The file '" + missing + "' with graphs cannot be open.");
    EXPECT_EQ(r.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(list[0].inv.pg.empty());
    EXPECT_FALSE(list[0].hasGraph);
}

TEST(ReadList, MissingInvariantFileFails) {
    TempDir dir;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    const std::string missing = dir / "none.txt";
    // Without the invariant file nothing can be read: one error message, -1, and no cancellation.
    EXPECT_EQ(readinvariantlist(missing, "", scalar2D(), r, list, ext), -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Error in reducibility test");
    EXPECT_EQ(r.messages[0].text, "The file '" + missing + "' cannot be open.");
    EXPECT_FALSE(r.cancelled());
}

TEST(ReadList, StopWhileReadingEndsTheReading) {
    // A reporter built with 2 takes the stop during the reading: one "Stop operation ?" question
    // is asked, -1 is returned and no error message is shown.
    RecordingReporter r(2);
    InvlcList list;
    ListExtremes ext;
    EXPECT_EQ(readinvariantlist(fixture("reducibility/squares.txt"), "", scalar2D(), r, list, ext), -1);
    EXPECT_TRUE(r.cancelled());
    EXPECT_EQ(r.questions, (std::vector<std::string>{"Stop operation ?"}));
    EXPECT_TRUE(r.messages.empty());
}

TEST(ReadList, HeaderWithoutDataAtTheEndIsNotAnInvariant) {
    TempDir dir;
    // The second record is a header "2 3 2" with no term lines before the end of file. It is
    // ignored without a message and not counted in tested.
    writeFile(dir / "a.txt", "\n1 2 1 \n1 2 0 \n1 0 2 \n\n2 3 2 \n\n");
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(dir / "a.txt", "", scalar2D(), r, list, ext), 0);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(ext.tested, 1);
    EXPECT_TRUE(r.messages.empty());
}

TEST(ReadList, NumbersRunningShortLeaveZeros) {
    TempDir dir;
    // The header gives 2 edges, 3 terms and 2 factors, so each term is a coefficient and 2 x 2
    // entries. The numbers are taken in order across lines: 1 with 2 0 2 0, then 2 with 1 1 and
    // zeros for what is missing, then 0 with all-zero entries.
    writeFile(dir / "a.txt", "\n2 3 2 \n1 2 0 2 0 \n2 1 1 \n");
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(dir / "a.txt", "", scalar2D(), r, list, ext), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].inv.coef, (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(list[0].inv.invar, (std::vector<std::int16_t>{2, 0, 2, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(ReadList, HundredLinesWithoutAHeaderEndTheReadingWithAWarning) {
    TempDir dir;
    std::string text = "\n1 2 1 \n1 2 0 \n1 0 2 \n";
    for (int i = 0; i < 100; ++i) text += "x\n";
    text += "\n1 2 1 \n1 1 1 \n1 0 2 \n";
    writeFile(dir / "a.txt", text);
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    // After invariant 1 the reader looks for a header within 100 lines. Here it gives up, keeps
    // the one record and warns, so the record after the x lines is never read.
    ASSERT_EQ(readinvariantlist(dir / "a.txt", "", scalar2D(), r, list, ext), 0);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(ext.tested, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Warning in reducibility test");
    EXPECT_EQ(r.messages[0].text,
              "No invariant header was found in 100 lines after invariant n. 1 of the file '" +
                  (dir / "a.txt") + "'; the rest of the file is not read.");

    // Ninety-nine lines of other text before a header are skipped.
    text = "\n1 2 1 \n1 2 0 \n1 0 2 \n";
    for (int i = 0; i < 98; ++i) text += "x\n";
    // This header follows the x lines directly, without a blank line, and is still found.
    text += "1 2 1 \n1 1 1 \n1 0 2 \n";
    writeFile(dir / "b.txt", text);
    RecordingReporter r2;
    ASSERT_EQ(readinvariantlist(dir / "b.txt", "", scalar2D(), r2, list, ext), 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(r2.messages.empty());
}

TEST(ReadList, DamagedRecordsAreRefusedWithAClearMessage) {
    struct Case {
        const char* text;
        const char* message;  // after "... invariant n. 1 in the file 'F' "
    };
    // Header numbers are edges, terms, factors, innerDim, contraRank, coRank, resultContraRank,
    // resultCoRank and outerDim. One edge has 2 ends, so at most 2 factors; 3 edges have 6 ends,
    // which orders adding to 31 exceed.
    const Case cases[] = {
        {"\n1 -2 1 \n1 2 0 \n", "cannot be used: it has a negative number."},
        {"\n1 1 1 4 0 0 0 0 2 \n1 2 0 0 0 \n", "cannot be used: the dimensions 4 and 2 are not 2 or 3."},
        {"\n1 1 0 \n1 \n", "cannot be used: the invariant has no factors."},
        {"\n60 2000000000 100 \n1 2 0 \n",
         "cannot be used: 2000000000 terms of 100 factors need more numbers than the file holds."},
        {"\n1 3 1 \n1 2 0 \n", "cannot be used: 3 terms of 1 factors need more numbers than the file holds."},
        {"\n40000 1 1 \n1 2 0 \n", "cannot be used: 40000 edges are too many."},
        // The limits are those of the values of a run: 64 edges, field ranks their edges can join.
        {"\n65 1 1 \n1 2 0 \n", "cannot be used: 65 edges are too many."},
        {"\n1 1 40000 \n1 2 0 \n", "cannot be used: 40000 factors are too many."},
        {"\n1 1 1 2 193 0 0 0 2 \n1 2 0 \n", "cannot be used: the ranks of the field are too large."},
        {"\n1 1 1 2 0 0 17 0 2 \n1 2 0 \n", "cannot be used: the ranks of the result are too large."},
        {"\n1 1 1 99999999999 \n1 2 0 \n", "cannot be used: a number is too large."},
        {"\n1 2 1 \n1 2 0 \n1 -1 3 \n", "is damaged: term 2 has the moment exponent -1."},
        {"\n1 1 1 2 1 0 0 0 2 \n1 2 0 2 \n", "is damaged: term 1 has the index value 2."},
        {"\n1 2 1 \n1 2 0 \nnan 0 2 \n", "is damaged: the coefficient of term 2 is not a finite number."},
        // Factor counts and moment orders that no graph of the record's edge count can give.
        {"\n1 1 9 \n1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n",
         "cannot be used: 9 factors cannot occur with 1 edges (at most 2)."},
        {"\n3 1 1 \n1 31 0 \n",
         "is damaged: the moment orders of term 1 add up to more than the 6 edge ends of 3 edges."},
        {"\n2 1 2 \n1 3 0 0 2 \n",
         "is damaged: the moment orders of term 1 add up to more than the 4 edge ends of 2 edges."},
    };
    // Each case is a file with one bad record: readinvariantlist returns -1 and shows exactly one
    // error that names the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string name = dir / "a.txt";
        writeFile(name, c.text);
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        EXPECT_EQ(readinvariantlist(name, "", scalar2D(), r, list, ext), -1);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].caption, "Error in reducibility test");
        // Messages starting "is damaged" concern term data and open with "The invariant n. 1". The
        // rest concern the header and open with "The header of invariant n. 1".
        const std::string head = std::string(std::string(c.message).rfind("is damaged", 0) == 0
                                                 ? "The invariant n. 1 in the file '"
                                                 : "The header of invariant n. 1 in the file '");
        EXPECT_EQ(r.messages[0].text, head + name + "' " + c.message);
    }
}

// A sequence of N edges holds invariants of at most N edges; one with more (which would widen the
// bounds of the product list) is refused.
TEST(ReadList, RecordsWithMoreEdgesThanTheSequenceAreRefused) {
    TempDir dir;
    const std::string name = dir / "a.txt";
    writeFile(name, "\n1 2 1 \n1 2 0 \n1 0 2 \n\n3 1 3 \n1 2 0 2 0 2 0 \n");
    // The file holds I1 (1 edge) and a 3-edge record. With edgeCount 3 both are read; with 2 the
    // second header is refused.
    for (int edges : {2, 3}) {
        SCOPED_TRACE(edges);
        GenerationParameters p = scalar2D();
        p.edgeCount = edges;
        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        if (edges == 3) {
            EXPECT_EQ(readinvariantlist(name, "", p, r, list, ext), 0);
            EXPECT_EQ(list.size(), 2u);
            continue;
        }
        EXPECT_EQ(readinvariantlist(name, "", p, r, list, ext), -1);
        ASSERT_EQ(r.messages.size(), 1u);
        // The record number in the message is 2, the position of the refused record in the file.
        EXPECT_EQ(r.messages[0].text, "The header of invariant n. 2 in the file '" + name +
                                          "' cannot be used: 3 edges cannot occur in a sequence of 2 edges.");
    }
}

TEST(ResultComponents, MixedDimensionalityCountsTheFreeEndsOfTheGraph) {
    // A:2D,B:3D vector invariant: a free coordinate end gives 2 components, a free contravariant end 3.
    Invariant inv =
        makeInvariant({.edges = 2, .outerDim = 3, .contraRank = 1, .resultContraRank = 1}, {{1, {0, 0, 0}}});
    EXPECT_EQ(resultcomponents(inv), 3);  // no graph: outerDim^r
    // Edge 1 spans slots 2 and 3, and slot 3 holds node 0, the free end. The coordinate colour on
    // slot 2 gives innerDim 2 components; contravariant there gives outerDim 3.
    inv.pg = {{1, ColourCoordinate}, {1, ColourContravariant}, {1, ColourCoordinate}, {0, ColourCoordinate}};
    EXPECT_EQ(resultcomponents(inv), 2);
    inv.pg[2].colour = ColourContravariant;
    EXPECT_EQ(resultcomponents(inv), 3);
    // Two free ends, one of each kind.
    Invariant two =
        makeInvariant({.edges = 2, .outerDim = 3, .contraRank = 2, .resultContraRank = 2}, {{1, {0, 0, 0}}});
    two.contraRank = 2;
    // Free ends sit at slots 1 and 3, on edges coloured coordinate and contravariant, so 2 x 3 =
    // 6.
    two.pg = {{1, ColourCoordinate}, {0, ColourEmpty}, {1, ColourContravariant}, {0, ColourEmpty}};
    EXPECT_EQ(resultcomponents(two), 6);
    // 2D and 3D: innerDim^r whatever the graph says.
    Invariant same =
        makeInvariant({.edges = 1, .innerDim = 3, .contraRank = 1, .resultContraRank = 2, .resultCoRank = 1},
                      {{1, {0, 0, 0}}});
    // innerDim 3 to the power of the result ranks 2 + 1 gives 27.
    EXPECT_EQ(resultcomponents(same), 27);
    EXPECT_EQ(resultcomponents(I1()), 1);
    // A damaged graph with more free ends than the result ranks (40 here) does not tell the
    // components; their product is not formed (it would overflow).
    Invariant many =
        makeInvariant({.edges = 2, .outerDim = 3, .contraRank = 1, .resultContraRank = 1}, {{1, {0, 0, 0}}});
    many.edges = 40;
    many.pg.clear();
    for (int e = 0; e < 40; ++e) {
        many.pg.push_back({1, ColourCoordinate});
        many.pg.push_back({0, ColourEmpty});
    }
    // With 40 free ends against result rank 1 the graph is ignored, and outerDim^1 = 3 is
    // returned.
    EXPECT_EQ(resultcomponents(many), 3);
}

TEST(ProportionalCoefficients, ScaleByTheFirstNonZeroTerm) {
    Invariant a = makeInvariant({.edges = 1}, {{1, {2, 0}}, {2, {0, 2}}});
    Invariant b = makeInvariant({.edges = 1}, {{-2, {2, 0}}, {-4, {0, 2}}});
    double ratio = 0;
    EXPECT_TRUE(proportionalcoefficients(a, b, 1e-7, &ratio));
    // ratio is a's coefficient over b's at the first non-zero term: 1 / -2 = -0.5.
    EXPECT_DOUBLE_EQ(ratio, -0.5);
    b.coef[1] = -4.001;
    // A change of 0.001 is beyond the tolerance 1e-7.
    EXPECT_FALSE(proportionalcoefficients(a, b, 1e-7));
    // A component whose first term is a filler: the scale is the first non-zero term, so a
    // non-multiple does not match even though both start with 0.
    Invariant f = makeInvariant({.edges = 1}, {{0, {0, 0}}, {1, {2, 0}}, {1, {0, 2}}});
    Invariant g = makeInvariant({.edges = 1}, {{0, {0, 0}}, {1, {2, 0}}, {3, {0, 2}}});
    Invariant h = makeInvariant({.edges = 1}, {{0, {0, 0}}, {5, {2, 0}}, {5, {0, 2}}});
    EXPECT_FALSE(proportionalcoefficients(f, g, 1e-7));
    EXPECT_TRUE(proportionalcoefficients(f, h, 1e-7, &ratio));
    // The first non-zero term gives 1 / 5 = 0.2, and the next term gives the same ratio.
    EXPECT_DOUBLE_EQ(ratio, 0.2);
    // Zero where the other is not.
    Invariant z = makeInvariant({.edges = 1}, {{0, {0, 0}}, {0, {2, 0}}, {0, {0, 2}}});
    EXPECT_FALSE(proportionalcoefficients(f, z, 1e-7));
    // An all-zero record does not match f, but it does match itself.
    EXPECT_TRUE(proportionalcoefficients(z, z, 1e-7));
}

TEST(WriteRecords, WrittenFilesReadBackWithoutLoss) {
    TempDir dir;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    ASSERT_EQ(readinvariantlist(fixture("reducibility/lowerranks.txt"),
                                fixture("reducibility/lowerranksg.txt"), scalar2D(), r, list, ext),
              0);
    ASSERT_EQ(list.size(), 3u);
    // A large coefficient keeps all its digits.
    list[2].inv.coef[3] = 12345678;
    {
        // The inner block ends both file handles before the files are read back.
        FilePtr f(std::fopen((dir / "o.txt").c_str(), "w"));
        FilePtr g(std::fopen((dir / "og.txt").c_str(), "w"));
        for (const invlc& n : list) {
            writeinvariantrecord(f.get(), n.inv);
            writegraphrecord(g.get(), n.inv, 2);
        }
    }
    // The graph writer reproduces the fixture text exactly.
    EXPECT_EQ(readFile(dir / "og.txt"), readFile(fixture("reducibility/lowerranksg.txt")));
    // Three-number headers: the ranks come back from the parameters.
    for (int rank : {0, 1}) {
        GenerationParameters p = scalar2D();
        p.inputContravariantRank = 1;
        // The written headers hold three numbers, so on reading the result rank comes from the
        // parameters, and each pass expects back the rank it set.
        p.resultContravariantRank = rank;
        InvlcList back;
        RecordingReporter r2;
        ASSERT_EQ(readinvariantlist(dir / "o.txt", dir / "og.txt", p, r2, back, ext), 0);
        ASSERT_EQ(back.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back[i].inv.invar, list[i].inv.invar);
            EXPECT_EQ(back[i].inv.coef, list[i].inv.coef);
            EXPECT_EQ(back[i].inv.edges, list[i].inv.edges);
            EXPECT_EQ(back[i].inv.resultContraRank, rank);
            ASSERT_EQ(back[i].inv.pg.size(), list[i].inv.pg.size());
            for (std::size_t s = 0; s < back[i].inv.pg.size(); ++s) {
                EXPECT_EQ(back[i].inv.pg[s].node, list[i].inv.pg[s].node);
                EXPECT_EQ(back[i].inv.pg[s].colour, list[i].inv.pg[s].colour);
            }
        }
    }
    // A written record: a blank line, the header "2 4 2", then a term line of coefficient 1 and
    // its entries.
    EXPECT_NE(readFile(dir / "o.txt").find("\n2 4 2 \n1 0 0 0 1 0 0 \n"), std::string::npos);
    EXPECT_NE(readFile(dir / "o.txt").find("12345678 0 0 1 0 1 1 \n"), std::string::npos);
}

TEST(WriteRecords, GraphRecordWithoutEdgesIsOneLineEnd) {
    TempDir dir;
    Invariant inv = I1();
    inv.edges = 0;
    {
        FilePtr g(std::fopen((dir / "g.txt").c_str(), "w"));
        writegraphrecord(g.get(), inv, 2);
    }
    // With edges 0 the graph record is only the line end.
    EXPECT_EQ(readFile(dir / "g.txt"), "\n");
}

// What the reducibility elimination refuses of a record in the sequence of its parameters (rotation
// 2D, scalar field, 2 edges): records of another family, and terms no graph of the record gives.
TEST(FamilyProblem, RecordsNoRunOfTheFamilyWrites) {
    // Checks against scalar2D with 2 edges. familyproblem returns an empty string when a record
    // fits, and I1 and I2 both fit.
    GenerationParameters p = scalar2D();
    p.edgeCount = 2;
    EXPECT_EQ(familyproblem(I1(), p), "");
    EXPECT_EQ(familyproblem(I2(), p), "");
    EXPECT_EQ(familyproblem(makeInvariant({.edges = 1}, {{1, {0, 0}}}), p), "");  // m00: no edges
    struct Case {
        Invariant inv;
        const char* reason;
    };
    // Each case breaks one rule: the dimensions, the field or result ranks, more edges than the
    // sequence, a term with a different count of edge ends than term 1, more ends than 2 per edge,
    // fewer than the edges need, or more factors than the ends used.
    const Case cases[] = {
        {makeInvariant({.edges = 1, .innerDim = 3}, {{1, {2, 0, 0}}}), "dimensions 3 and 3"},
        {makeInvariant({.edges = 1, .contraRank = 1}, {{1, {2, 0, 0}}}), "ranks 1 and 0 of its field"},
        {makeInvariant({.edges = 1, .resultContraRank = 1}, {{1, {2, 0}}}), "ranks 1 and 0 of its result"},
        {makeInvariant({.edges = 3, .factors = 1}, {{1, {6, 0}}}), "3 edges"},
        {makeInvariant({.edges = 1}, {{1, {2, 0}}, {1, {1, 0}}}),
         "term 2 uses 1 edge ends and its first term 2"},
        {makeInvariant({.edges = 1}, {{1, {3, 1}}}), "4 edge ends, more than the 2 of 1 edges"},
        {makeInvariant({.edges = 2}, {{1, {2, 0}}}), "2 edge ends, fewer than its 2 edges need (4)"},
        {makeInvariant({.edges = 2, .factors = 6}, {{1, {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}}}),
         "6 factors cannot share 4"},
    };
    for (const Case& c : cases) {
        const std::string reason = familyproblem(c.inv, p);
        // Only a substring is checked, so the reason may say more.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason << " / " << c.reason;
    }
    // Lower result ranks are part of a sequence with lower ranks.
    GenerationParameters vec = p;
    // In a sequence of field rank 1 and result rank 1, a record of result rank 0 and one of result
    // rank 1 both fit.
    vec.inputContravariantRank = vec.resultContravariantRank = 1;
    EXPECT_EQ(
        familyproblem(makeInvariant({.edges = 1, .contraRank = 1}, {{1, {1, 0, 0}}, {1, {0, 1, 1}}}), vec),
        "");
    EXPECT_EQ(familyproblem(makeInvariant({.edges = 2, .contraRank = 1, .resultContraRank = 1},
                                          {{1, {2, 0, 0}}, {1, {0, 2, 1}}}),
                            vec),
              "");
}

}  // namespace
}  // namespace kalvira::test
