/*
 * Checks the record readers and writers against small text files: header lines scanned and
 * completed from a run's family, the bounded header search, terms read through a check that may
 * refuse values, graph entries with colour letters and skip limits, the "CA" prefix, lettered
 * graphs, and a write-then-read round trip. Most cases open their own file. The lettered pair and
 * the round trip read one file with successive calls, so those calls must follow the order of the
 * text.
 */
#include "formats/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kalvira {

using formats::completeheader;
using formats::FileNumbers;
using formats::findrecordheader;
using formats::GraphEntry;
using formats::HeaderSearch;
using formats::kGraphEntrySkip;
using formats::kHeaderSearchLines;
using formats::LetteredGraph;
using formats::LetteredRead;
using formats::readletteredgraph;
using formats::readrecordterms;
using formats::recordfamily;
using formats::RecordHeader;
using formats::scanheaderline;
using formats::skipgraphfileprefix;
using formats::TermsRead;
using formats::TermsResult;
namespace {

// A file in memory holding `text`, rewound.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> textFile(const std::string& text) {
    // The text is written, then the position is rewound so that each reader starts at the first
    // byte. std::tmpfile's file is removed when the std::fclose deleter closes it.
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return {f, std::fclose};
}

// A short header takes the numbers it leaves out from the run's family, whatever its length.
TEST(RecordHeader, MissingNumbersComeFromTheFamily) {
    // Positions a header leaves out come from the family: here positions 3 to 8 default to 2, 1,
    // 0, 0, 1 and 3. Numbers the line gives win: "4 6 2 3" keeps its 3. A ninth value of 2
    // replaces the default 3 and a tenth (77) is dropped. Scanning stops at "x", so its "9" is
    // never taken.
    GenerationParameters p;
    p.dimensionality = Dimensionality::Dim2D3D;  // inner 2, outer 3
    p.inputContravariantRank = 1;
    p.resultCovariantRank = 1;
    const struct {
        const char* line;
        long long expected[9];
    } cases[] = {
        {"4 6 2", {4, 6, 2, 2, 1, 0, 0, 1, 3}},
        {"4 6 2 3", {4, 6, 2, 3, 1, 0, 0, 1, 3}},
        {"4 6 2 3 0 2 1 0", {4, 6, 2, 3, 0, 2, 1, 0, 3}},
        {"4 6 2 3 0 2 1 0 2 77", {4, 6, 2, 3, 0, 2, 1, 0, 2}},
        {" 4\t6 2 x 9", {4, 6, 2, 2, 1, 0, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RecordHeader h;
        ASSERT_GE(scanheaderline(c.line, h), 3);
        completeheader(h, recordfamily(p));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(h.numbers[i], c.expected[i]) << i;
    }
}

// Blank lines and lines that are not headers ("text 1 2") are passed over, so "2 3 2" is found
// with three numbers. Only blank lines to the end give End. After kHeaderSearchLines lines without
// a header the result is NotFound, even though a header follows, and the optional flag tells
// whether all those lines were blank.
TEST(RecordHeader, SearchEndsAtTheFileEndOrAfterTheLineLimit) {
    RecordHeader h;
    auto f = textFile("\n\ntext 1 2\n2 3 2 \n1 0 0\n");
    EXPECT_EQ(findrecordheader(f.get(), h), HeaderSearch::Found);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.terms(), 3);
    f = textFile("\n\n\n");
    EXPECT_EQ(findrecordheader(f.get(), h), HeaderSearch::End);

    std::string noHeader;
    for (int i = 0; i < kHeaderSearchLines; ++i) noHeader += "1 2\n";
    bool blank = true;
    f = textFile(noHeader + "2 3 2\n");
    EXPECT_EQ(findrecordheader(f.get(), h, &blank), HeaderSearch::NotFound);
    EXPECT_FALSE(blank);
    f = textFile(std::string(kHeaderSearchLines, '\n') + "2 3 2\n");
    EXPECT_EQ(findrecordheader(f.get(), h, &blank), HeaderSearch::NotFound);
    EXPECT_TRUE(blank);
}

// Counts the check's calls and refuses one entry value.
struct RefuseSeven {
    // The counts let the Whole case show that each coefficient and each entry went through the
    // check exactly once; refusing 7 makes the Refused case stop at term 0.
    int coefficients = 0, entries = 0;
    bool coefficient(int, double) {
        ++coefficients;
        return true;
    }
    bool entry(int, int, long long v) {
        ++entries;
        return v != 7;
    }
};

// Each term is a coefficient and then width entries: 2 terms of width 2 in "2 1 0 -3 0 1" give
// coefficients 2 and -3 and entries 1 0 0 1. On an early stop, term names the failing term and
// atCoefficient tells whether its coefficient or one of its entries was missing.
TEST(RecordTerms, ReadsWholeShortBadAndRefusedRecords) {
    const struct {
        const char* text;
        TermsRead status;
        int term;
        bool atCoefficient;
    } cases[] = {
        {"2 1 0\n-3 0 1\n", TermsRead::Whole, 0, false},
        {"2 1 0\n-3 0", TermsRead::Short, 1, false},
        {"2 1 0\n", TermsRead::Short, 1, true},
        {"2 1 0\nx 0 1", TermsRead::Short, 1, true},  // "%lf" takes nothing: the numbers ended
        {"2 1 0\n-3 0 y", TermsRead::Short, 1, false},
        {"2 1 7\n-3 0 1", TermsRead::Refused, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = textFile(c.text);
        FileNumbers numbers{f.get()};
        RefuseSeven check;
        double coef[2] = {};
        std::int16_t entries[4] = {};
        const TermsResult r = readrecordterms(numbers, 2, 2, coef, entries, check);
        EXPECT_EQ(r.status, c.status);
        if (c.status == TermsRead::Whole) {
            EXPECT_EQ(coef[0], 2.0);
            EXPECT_EQ(coef[1], -3.0);
            EXPECT_EQ(entries[3], 1);
            EXPECT_EQ(check.coefficients, 2);
            EXPECT_EQ(check.entries, 4);
            continue;
        }
        EXPECT_EQ(r.term, c.term);
        EXPECT_EQ(r.atCoefficient, c.atCoefficient);
    }
}

// An entry is an optional letter and a signed node: no letter gives a coordinate end, A empty, V
// contravariant, T covariant. maxSkipped bounds the other characters passed before an entry, so
// four dots exceed 3 but not 4. A bare letter is CutShort; a letter without a number, or 40000, is
// Damaged; whitespace alone is End.
TEST(GraphEntries, ColoursNodesAndDamage) {
    const struct {
        const char* text;
        int maxSkipped;
        GraphEntry result;
        int colour, node;
    } cases[] = {
        {" 5 ", -1, GraphEntry::Read, ColourCoordinate, 5},
        {"\n\nA0", -1, GraphEntry::Read, ColourEmpty, 0},
        {"V-2", 3, GraphEntry::Read, ColourContravariant, -2},
        {"T12", 0, GraphEntry::Read, ColourCovariant, 12},
        {"   ", -1, GraphEntry::End, 0, 0},
        {"....7", 3, GraphEntry::Skipped, 0, 0},
        {"....7", 4, GraphEntry::Read, ColourCoordinate, 7},
        {"A", -1, GraphEntry::CutShort, 0, 0},
        {"Ax", -1, GraphEntry::Damaged, 0, 0},
        {"40000", -1, GraphEntry::Damaged, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = textFile(c.text);
        GraphSlot slot;
        EXPECT_EQ(readgraphentry(f.get(), slot, c.maxSkipped), c.result);
        if (c.result != GraphEntry::Read) continue;
        EXPECT_EQ(slot.colour, c.colour);
        EXPECT_EQ(slot.node, c.node);
    }
}

// Only the pair "CA" is removed. A lone "C" stays in the stream, and with no skipping allowed it
// makes the read Skipped; a lone "A" stays to colour the entry empty.
TEST(GraphFiles, TheCAPrefixIsSkippedAndNothingElse) {
    const struct {
        const char* text;
        GraphEntry result;
        int colour;
    } cases[] = {
        {"CA7", GraphEntry::Read, ColourCoordinate},
        {"C7", GraphEntry::Skipped, 0},  // a lone "C" is kept, and is no entry
        {"A7", GraphEntry::Read, ColourEmpty},
        {"7", GraphEntry::Read, ColourCoordinate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = textFile(c.text);
        skipgraphfileprefix(f.get());
        GraphSlot slot;
        ASSERT_EQ(readgraphentry(f.get(), slot, 0), c.result);
        if (c.result != GraphEntry::Read) continue;
        EXPECT_EQ(slot.colour, c.colour);
        EXPECT_EQ(slot.node, 7);
    }
}

// The lettered layout (the leading "C" already read): counts, the contravariant mark, the
// permutation and the two ends of every edge, and how a graph that cannot be read ends.
TEST(LetteredGraphs, CountsPermutationEndsAndFailures) {
    {
        // Two graphs: -1 marks the last column contravariant, 3 1 2 is the permutation.
        auto f = textFile("2 3 1\n-1 3 1 2\nA1 2\nV2 T3\n1 1 -4\n0\n5\n6\n");
        // The counts are edges, nodes and inner count: "2 3 1" announces two edges, a permutation
        // of three and inner 1.
        LetteredGraph g;
        ASSERT_EQ(readletteredgraph(f.get(), g), LetteredRead::Ok);
        EXPECT_EQ(g.inner, 1);
        EXPECT_EQ(g.permutation, (std::vector<int>{3, 1, 2}));
        // Every end in the marked last column becomes contravariant, whatever its letter, while
        // the first column keeps its own colours.
        ASSERT_EQ(g.first.size(), 2u);
        EXPECT_EQ(g.first[0].colour, ColourEmpty);
        EXPECT_EQ(g.first[0].node, 1);
        EXPECT_EQ(g.first[1].colour, ColourContravariant);  // was a coordinate end
        EXPECT_EQ(g.second[0].colour, ColourContravariant);
        EXPECT_EQ(g.second[0].node, 2);
        EXPECT_EQ(g.second[1].colour, ColourContravariant);  // was covariant
        EXPECT_EQ(g.second[1].node, 3);
        // 0 keeps the plain permutation; a negative inner count is 0.
        ASSERT_EQ(readletteredgraph(f.get(), g), LetteredRead::Ok);
        EXPECT_EQ(g.inner, 0);
        EXPECT_EQ(g.permutation, (std::vector<int>{1}));
        EXPECT_EQ(g.first[0].node, 5);
        EXPECT_EQ(g.second[0].node, 6);
        // After the second graph only whitespace is left, so the third read is End, not a failure.
        EXPECT_EQ(readletteredgraph(f.get(), g), LetteredRead::End);
    }
    // Fewer than three counts give End. Counts that cannot be honoured (no edges, a node count
    // beyond 16 bits, more edges than the text can supply) and non-numbers are Damaged. Running
    // out inside the permutation or a node number is CutShort, missing ends are TooFew, and an end
    // after 101 other characters counts as missing.
    const struct {
        const char* name;
        std::string text;
        LetteredRead result;
    } cases[] = {
        {"no counts", "\n", LetteredRead::End},
        {"two counts only", "2 2", LetteredRead::End},
        {"no edges", "0 2 0\n0\n", LetteredRead::Damaged},
        {"more nodes than 16-bit numbers allow", "1 70000 0\n0\n1\n2\n", LetteredRead::Damaged},
        {"more edges than the file can hold", "50 2 0\n0\n1 2\n", LetteredRead::Damaged},
        {"permutation cut short", "1 3 0\n1 2", LetteredRead::CutShort},
        {"permutation damaged", "1 3 0\n1 x", LetteredRead::Damaged},
        {"second ends missing", "2 2 0\n0\n1 1\n2", LetteredRead::TooFew},
        {"an entry after too many other characters", "1 1 0\n0\n" + std::string(101, 'x') + "1 2\n",
         LetteredRead::TooFew},
        {"node number cut short", "1 1 0\n0\n1\nV", LetteredRead::CutShort},
        {"node number beyond 16 bits", "1 1 0\n0\n1\n40000\n", LetteredRead::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = textFile(c.text);
        LetteredGraph g;
        EXPECT_EQ(readletteredgraph(f.get(), g), c.result);
    }
}

// What the writers write, the readers read back.
TEST(RecordWriters, RoundTrip) {
    // Two terms of width 3 give six invar values. The coefficient -1234567 checks that a large
    // integer comes back exactly through the double reader. pg lists two slots per edge, edge by
    // edge.
    Invariant inv;
    inv.edges = 2;
    inv.terms = 2;
    inv.factors = 1;
    inv.innerDim = 2;
    inv.contraRank = 1;
    inv.coef = {3, -1234567};
    inv.invar = {2, 0, 1, 1, 1, 0};
    inv.pg = {{1, ColourCoordinate}, {0, ColourEmpty}, {2, ColourContravariant}, {3, ColourCovariant}};
    std::FILE* f = std::tmpfile();
    // The graph record follows the invariant record in the same file, so the reads must take the
    // header, then the terms, then the entries.
    writeinvariantrecord(f, inv);
    writegraphrecord(f, inv, 2);
    std::rewind(f);
    auto closer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>(f, std::fclose);

    RecordHeader h;
    ASSERT_EQ(findrecordheader(f, h), HeaderSearch::Found);
    EXPECT_EQ(h.count, 3);
    // The 2D family with contravariant rank 1 fills in what the three-number header omits, so
    // back.terms and back.termWidth() come out as 2 and 3.
    completeheader(h, recordfamily(Dimensionality::Dim2D, 1, 0, 0, 0));
    Invariant back;
    setinvariantheader(back, h);
    back.coef.assign(2, 0.0);
    back.invar.assign(6, 0);
    FileNumbers numbers{f};
    // No value here is 7, so nothing is refused.
    RefuseSeven any;
    ASSERT_EQ(readrecordterms(numbers, back.terms, back.termWidth(), back.coef.data(), back.invar.data(), any)
                  .status,
              TermsRead::Whole);
    EXPECT_EQ(back.coef, inv.coef);
    EXPECT_EQ(back.invar, inv.invar);
    for (std::size_t row = 0; row < 2; ++row)
        for (std::size_t e = 0; e < 2; ++e) {
            GraphSlot slot;
            ASSERT_EQ(readgraphentry(f, slot, kGraphEntrySkip), GraphEntry::Read);
            // Entries come back row by row, so the k-th entry of a row is the slot of edge k in
            // pg.
            EXPECT_EQ(slot.node, inv.pg[e * 2 + row].node);
            EXPECT_EQ(slot.colour, inv.pg[e * 2 + row].colour);
        }
}

}  // namespace
}  // namespace kalvira
