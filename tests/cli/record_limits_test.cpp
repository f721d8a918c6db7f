// One invariant file is read alike by every reader: the eliminations' reader (reduce), the LaTeX
// document and the verification take the same records and refuse the same headers, since they share
// one set of limits (RecordLimits) derived from the values a run may be given.
#include <gtest/gtest.h>

#include <string>

#include "core/generation_parameters.h"
#include "output/latex.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"
#include "verify/verify_reader.h"

namespace kalvira::test {

using formats::InvlcList;
namespace {

// One term of `factors` factors, every entry 0 (moment order 0, index value 0).
std::string zeroTerm(int factors, int width) {
    std::string term = "1";
    for (int i = 0; i < factors * width; ++i) term += " 0";
    return term + " \n";
}

struct Reading {
    bool reduce = false, latex = false, verify = false;
};

Reading readAll(const std::string& text, const GenerationParameters& p) {
    TempDir dir;
    const std::string file = dir / "a.txt";
    writeFile(file, text);
    Reading read;

    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    read.reduce = readinvariantlist(file, "", p, r, list, ext) == 0 && list.size() == 1;

    LatexJob job;
    job.invariantFile = file;
    job.graphFile = dir / "absent.txt";
    job.documentFile = dir / "a.tex";
    job.transformation = p.transformation;
    job.dimensionality = p.dimensionality;
    job.inputContravariantRank = p.inputContravariantRank;
    job.inputCovariantRank = p.inputCovariantRank;
    job.resultContravariantRank = p.resultContravariantRank;
    job.resultCovariantRank = p.resultCovariantRank;
    RecordingReporter latexReporter;
    read.latex = writelatex(latexReporter, job) == 0;

    formats::LineReader in;
    EXPECT_TRUE(in.open(file));
    VerifyInvariant record;
    std::string error;
    read.verify = readverifyinvariant(in, p, 1, record, error) == 1;
    return read;
}

GenerationParameters family(Dimensionality d, int contra, int resultContra = 0, int resultCo = 0) {
    GenerationParameters p;
    p.transformation = Transformation::Rotation;
    p.dimensionality = d;
    p.inputContravariantRank = contra;
    p.resultContravariantRank = resultContra;
    p.resultCovariantRank = resultCo;
    return p;
}

TEST(RecordLimits, EveryReaderTakesAndRefusesTheSameHeaders) {
    struct Case {
        const char* what;
        std::string text;
        GenerationParameters p;
        bool read;
    };
    const Case cases[] = {
        {"a generated record", "\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n",
         family(Dimensionality::Dim2D, 0), true},
        // LaTeX and the verification took at most 16 per rank, the eliminations 64 for the field.
        {"a field of rank 17", "\n1 1 1 2 17 0 0 0 2 \n" + zeroTerm(1, 2 + 17),
         family(Dimensionality::Dim2D, 17), true},
        // The eliminations refused more than 10 in three dimensions, the verification took 16 each.
        {"a result of rank 11 in 3D", "\n1 1 1 3 11 0 6 5 3 \n" + zeroTerm(1, 3 + 11),
         family(Dimensionality::Dim3D, 11, 6, 5), false},
        // The verification took up to 100,000 factors, the others 32,767.
        {"40,000 factors", "\n1 1 40000 \n" + zeroTerm(40000, 2), family(Dimensionality::Dim2D, 0), false},
        // Neither LaTeX nor the verification asked whether a graph of the edges had the nodes.
        {"9 factors of one edge", "\n1 1 9 \n" + zeroTerm(9, 2), family(Dimensionality::Dim2D, 0), false},
        // No run has more than 64 edges.
        {"65 edges", "\n65 1 1 \n" + zeroTerm(1, 2), family(Dimensionality::Dim2D, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading read = readAll(c.text, c.p);
        EXPECT_EQ(read.reduce, c.read);
        EXPECT_EQ(read.latex, c.read);
        EXPECT_EQ(read.verify, c.read);
    }
}

// Both readers refuse a header whose terms cannot stand in the rest of the file by the same rule
// (every number takes at least one byte, counted from the first number after the header); a record
// that is merely cut short is then refused by the verification when its numbers run out.
TEST(RecordLimits, VerifyAndTheEliminationsAgreeOnTermsThatCannotFit) {
    struct Case {
        const char* what;
        std::string body;  // after the header "2 2 1": two terms of three numbers each
        bool refusedAtHeader;
    };
    const Case cases[] = {
        {"both terms", "1 0 0 \n1 0 0 \n", false},
        {"both terms, no blanks to spare", "1 0 0 1 0 0", false},
        // Seven bytes hold six one-byte numbers; only the reading finds the last one missing. The
        // verification counted two bytes a number and refused at the header.
        {"cut in the second term", "1 0 0\n1", false},
        {"four bytes", "1 0\n", true},
        // Blank lines before the first term hold no number.
        {"blank lines, then five bytes", "\n\n\n\n1 0 0", true},
    };
    const GenerationParameters p = family(Dimensionality::Dim2D, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir / "a.txt";
        writeFile(file, "\n2 2 1 \n" + c.body);

        RecordingReporter r;
        InvlcList list;
        ListExtremes ext;
        readinvariantlist(file, "", p, r, list, ext);
        bool reduceRefused = false;
        for (const auto& m : r.messages)
            reduceRefused =
                reduceRefused || m.text.find("need more numbers than the file holds") != std::string::npos;
        EXPECT_EQ(reduceRefused, c.refusedAtHeader);

        formats::LineReader in;
        ASSERT_TRUE(in.open(file));
        VerifyInvariant record;
        std::string error;
        readverifyinvariant(in, p, 1, record, error);
        EXPECT_EQ(error.rfind("The file ends before the 2 terms", 0) == 0, c.refusedAtHeader) << error;
    }
}

}  // namespace
}  // namespace kalvira::test
