// The invariants of a file as the results viewer and `show` list them: records read with the
// eliminations' reader (damaged ones reported, the others kept), equations, rendering and search.
#include "output/results.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Three records of a 2D rotation scalar field: m20^2 + 2 m11^2 + m02^2, a record given by `middle`
// and m20 m02 - m11^2, with a graph each.
struct ThreeRecords {
    TempDir dir;
    ResultFiles files;
    explicit ThreeRecords(const std::string& middle,
                          const std::string& middleGraph = "\n 1  1  1  1 \n 2  2  2  2 \n") {
        files.invariantFile = dir / "t.txt";
        files.graphFile = dir / "tg.txt";
        writeFile(files.invariantFile, "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n" + middle +
                                           "\n2 2 2 \n1 2 0 0 2 \n-1 1 1 1 1 \n");
        writeFile(files.graphFile, "\n 1  1 \n 2  2 \n" + middleGraph + "\n 1  2 \n 2  1 \n");
    }
};

const char* kGood = "\n4 2 2 \n1 4 0 0 4 \n-4 3 1 1 3 \n";

TEST(ReadResults, EveryRecordWithItsNumbersAndGraph) {
    ThreeRecords f(kGood);
    const ResultList list = readresults(GenerationParameters{}, f.files);
    ASSERT_TRUE(list.opened);
    EXPECT_TRUE(list.messages.empty());
    ASSERT_EQ(list.entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const ResultEntry& e = list.entries[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.label, i + 1);
        EXPECT_FALSE(e.damaged);
        EXPECT_TRUE(e.hasGraph);
        EXPECT_EQ(e.degree, 2);
    }
    EXPECT_EQ(list.entries[0].weight, 4);
    EXPECT_EQ(list.entries[0].shownTerms, 3);
    EXPECT_EQ(list.entries[1].weight, 8);
    EXPECT_EQ(list.entries[2].shownTerms, 2);
    // The graph of the third record: edges (1, 2) and (2, 1).
    EXPECT_EQ(list.entries[2].inv.pg[0].node, 1);
    EXPECT_EQ(list.entries[2].inv.pg[1].node, 2);
    EXPECT_EQ(list.entries[2].inv.pg[2].node, 2);
    EXPECT_EQ(latexequations(list.entries[0], GenerationParameters{}),
              std::vector<std::string>{"\\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}"});
    EXPECT_EQ(latexequations(list.entries[2], GenerationParameters{}),
              std::vector<std::string>{"\\Phi_{3}=m_{20}m_{02}-m_{11}^{2}"});
}

TEST(ReadResults, DamagedRecordIsReportedAndTheOthersListed) {
    struct Case {
        const char* name;
        std::string middle;
        const char* message;  // part of the damaged record's message
    };
    const Case cases[] = {
        {"negative exponent", "\n4 2 2 \n1 4 0 0 -4 \n-4 3 1 1 3 \n", "term 1 has the moment exponent -4"},
        {"refused header", "\n2 2 -2 \n1 4 0 0 4 \n-4 3 1 1 3 \n", "it has a negative number"},
        {"letters in a term", "\n4 2 2 \n1 4 x 0 4 \n-4 3 1 1 3 \n",
         "holds text that is not part of its terms"},
        {"more terms than announced", "\n4 1 2 \n1 4 0 0 4 \n-4 3 1 1 3 \n",
         "holds text that is not part of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeRecords f(c.middle);
        const ResultList list = readresults(GenerationParameters{}, f.files);
        ASSERT_EQ(list.entries.size(), 3u);
        EXPECT_FALSE(list.entries[0].damaged);
        EXPECT_TRUE(list.entries[1].damaged);
        EXPECT_EQ(list.entries[1].label, 2);
        EXPECT_NE(list.entries[1].message.find("n. 2"), std::string::npos) << list.entries[1].message;
        EXPECT_NE(list.entries[1].message.find(c.message), std::string::npos) << list.entries[1].message;
        EXPECT_TRUE(latexequations(list.entries[1], GenerationParameters{}).empty());
        // The record after it is read whole, with its own graph.
        const ResultEntry& last = list.entries[2];
        EXPECT_FALSE(last.damaged);
        EXPECT_EQ(last.label, 3);
        EXPECT_EQ(latexequations(last, GenerationParameters{}),
                  std::vector<std::string>{"\\Phi_{3}=m_{20}m_{02}-m_{11}^{2}"});
        ASSERT_TRUE(last.hasGraph);
        EXPECT_EQ(last.inv.pg[1].node, 2);
        EXPECT_EQ(last.inv.pg[3].node, 1);
    }
}

TEST(ReadResults, DamagedGraphLeavesTheInvariantWithoutPicture) {
    ThreeRecords f(kGood, "\n 1  1  1  1  7 \n 2  2  2  2 \n");
    const ResultList list = readresults(GenerationParameters{}, f.files);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_FALSE(list.entries[1].damaged);
    EXPECT_FALSE(list.entries[1].hasGraph);
    ASSERT_EQ(list.messages.size(), 1u);
    EXPECT_NE(list.messages[0].find("The graph of the invariant n. 2"), std::string::npos);
    EXPECT_TRUE(list.entries[2].hasGraph);
    EXPECT_EQ(list.entries[2].inv.pg[1].node, 2);
}

TEST(ReadResults, MissingFiles) {
    TempDir dir;
    ResultList list =
        readresults(GenerationParameters{}, resultfiles(dir / "none", LatexSource::Independent));
    EXPECT_FALSE(list.opened);
    ASSERT_EQ(list.messages.size(), 1u);
    EXPECT_EQ(list.messages[0], "The file '" + (dir / "noneindep.txt") + "' cannot be open.");
    // Invariants without a graph file are listed without pictures, after the reader's warning.
    writeFile(dir / "oneindep.txt", "\n2 2 2 \n1 2 0 0 2 \n-1 1 1 1 1 \n");
    list = readresults(GenerationParameters{}, resultfiles(dir / "one", LatexSource::Independent));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_FALSE(list.entries[0].hasGraph);
    ASSERT_EQ(list.messages.size(), 1u);
    EXPECT_NE(list.messages[0].find("with graphs cannot be open"), std::string::npos);
}

TEST(ReadResults, TensorComponentsAndFillers) {
    // A vector-valued invariant of a vector field in 2D: two components of two terms, the second
    // with a filler (coefficient 0) that is not shown.
    TempDir dir;
    GenerationParameters p;
    p.inputContravariantRank = 1;
    p.resultContravariantRank = 1;
    writeFile(dir / "v.txt", "\n1 4 1 2 1 0 1 0 2 \n1 2 0 0 \n3 0 2 1 \n1 1 1 1 \n0 0 0 0 \n");
    ResultFiles files = resultfiles(dir / "v", LatexSource::All);
    const ResultList list = readresults(p, files);
    ASSERT_EQ(list.entries.size(), 1u);
    const ResultEntry& e = list.entries[0];
    EXPECT_EQ(e.components, 2);
    EXPECT_EQ(e.shownTerms, 3);
    EXPECT_EQ(latexequations(e, p), (std::vector<std::string>{"P^{(1)}_{1}=m_{20}^{(0)}+3m_{02}^{(1)}",
                                                              "P^{(2)}_{1}=m_{11}^{(1)}"}));
}

TEST(PlainEquations, PythonSyntaxWithSignsPowersAndIndexedMoments) {
    // A first coefficient of -1 is a bare minus sign; powers are "**"; moments of a tensor field carry
    // their index values after "_"; exponents of 10 or more are joined by "_".
    TempDir dir;
    GenerationParameters p;
    p.transformation = Transformation::Affine;
    writeFile(dir / "s.txt", "\n3 2 2 \n-1 3 0 0 3 \n3 2 1 1 2 \n");
    ResultList list = readresults(p, resultfiles(dir / "s", LatexSource::All));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(plainequations(list.entries[0], p), (std::vector<std::string>{"I_1 = -m30*m03 + 3*m21*m12"}));
    writeFile(dir / "s.txt", "\n11 2 2 \n-2 11 0 11 0 \n1 0 2 0 2 \n");
    list = readresults(p, resultfiles(dir / "s", LatexSource::All));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(plainequations(list.entries[0], p), (std::vector<std::string>{"I_1 = -2*m11_0**2 + m02**2"}));
    // A vector-valued invariant of a vector field under rotation: two components.
    GenerationParameters v;
    v.inputContravariantRank = 1;
    v.resultContravariantRank = 1;
    writeFile(dir / "v.txt", "\n1 4 1 2 1 0 1 0 2 \n-1 2 0 0 \n3 0 2 1 \n1 1 1 1 \n0 0 0 0 \n");
    list = readresults(v, resultfiles(dir / "v", LatexSource::All));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(plainequations(list.entries[0], v),
              (std::vector<std::string>{"P_1_1 = -m20_0 + 3*m02_1", "P_1_2 = m11_1"}));
}

TEST(ResultMatches, LabelsAndMoments) {
    ThreeRecords f(kGood);
    const ResultList list = readresults(GenerationParameters{}, f.files);
    ASSERT_EQ(list.entries.size(), 3u);
    struct Case {
        const char* search;
        bool first, second, third;
    };
    const Case cases[] = {
        {"", true, true, true},         {"2", false, true, false},
        {" 3 ", false, false, true},    {"m11", true, false, true},
        {"m_{40}", false, true, false}, {"m 0 2", true, false, true},
        {"m21", false, false, false},   {"m", false, false, false},
        {"x20", false, false, false},   {"99999999999", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(resultmatches(list.entries[0], c.search), c.first);
        EXPECT_EQ(resultmatches(list.entries[1], c.search), c.second);
        EXPECT_EQ(resultmatches(list.entries[2], c.search), c.third);
    }
}

}  // namespace
}  // namespace kalvira::test
