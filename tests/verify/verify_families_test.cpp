// Every family the generator supports: generated sequences verify, and a wrong polynomial made from
// a generated one (one coefficient or one index value changed) fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "generation/generation_driver.h"
#include "support/test_support.h"
#include "verify/verify.h"
#include "verify/verify_reader.h"

namespace kalvira {
namespace {

using test::RecordingReporter;
using test::TempDir;

// Fields map onto GenerationParameters in familyParameters. Rows with fewer initialisers leave
// expect at 0, so the no-edge rows require no free ends.
struct Family {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int c, d, rc, rd, independent, lowerRanks, edges, minOrder;
    int symmetric;  // 0, or the pair 12 (indices 1 and 2)
    // What the sequence must contain, so that the tensor law is exercised: 1 tensor-valued
    // invariants, 2 also invariants whose free ends are of two kinds.
    int expect = 0;
};

constexpr Transformation R = Transformation::Rotation, A = Transformation::Affine;

// Small edge counts keep the suite fast; every family writes at least one invariant.
const Family kFamilies[] = {
    {"rotation 2D scalar, no edge", R, Dimensionality::Dim2D, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"affine 3D scalar, no edge", A, Dimensionality::Dim3D, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"rotation 2D scalar", R, Dimensionality::Dim2D, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {"rotation 3D scalar", R, Dimensionality::Dim3D, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {"affine 2D scalar", A, Dimensionality::Dim2D, 0, 0, 0, 0, 0, 0, 3, 1, 0},
    {"affine 3D scalar", A, Dimensionality::Dim3D, 0, 0, 0, 0, 0, 0, 2, 1, 0},
    {"rotation 2D vector total", R, Dimensionality::Dim2D, 1, 0, 1, 0, 0, 1, 3, 0, 0, 1},
    {"rotation 2D vector independent", R, Dimensionality::Dim2D, 1, 0, 1, 0, 1, 1, 3, 0, 0, 1},
    {"rotation 3D vector total", R, Dimensionality::Dim3D, 1, 0, 1, 0, 0, 1, 2, 0, 0, 1},
    {"rotation 3D vector independent", R, Dimensionality::Dim3D, 1, 0, 1, 0, 1, 1, 3, 0, 0, 1},
    {"affine 2D vector total", A, Dimensionality::Dim2D, 1, 0, 1, 0, 0, 1, 3, 0, 0, 1},
    {"affine 2D vector independent", A, Dimensionality::Dim2D, 1, 0, 1, 0, 1, 1, 3, 0, 0, 1},
    {"affine 2D covector total", A, Dimensionality::Dim2D, 0, 1, 0, 1, 0, 1, 3, 0, 0, 1},
    {"affine 2D covector independent", A, Dimensionality::Dim2D, 0, 1, 0, 1, 1, 1, 4, 0, 0},
    {"affine 3D vector total", A, Dimensionality::Dim3D, 1, 0, 1, 0, 0, 1, 2, 0, 0, 1},
    {"affine 3D covector total", A, Dimensionality::Dim3D, 0, 1, 0, 1, 0, 1, 2, 0, 0},
    {"affine 3D covector independent", A, Dimensionality::Dim3D, 0, 1, 0, 1, 1, 1, 2, 0, 0},
    {"rotation 2D rank-2 field", R, Dimensionality::Dim2D, 2, 0, 1, 0, 0, 1, 2, 0, 0, 1},
    {"rotation 2D symmetric rank-2 field", R, Dimensionality::Dim2D, 2, 0, 2, 0, 0, 1, 3, 0, 12, 1},
    {"rotation 3D symmetric rank-2 field", R, Dimensionality::Dim3D, 2, 0, 0, 0, 0, 0, 3, 0, 12},
    {"affine 2D mixed rank-2 field", A, Dimensionality::Dim2D, 1, 1, 1, 1, 0, 1, 3, 0, 0, 2},
    // Symmetric in a contravariant and a covariant index: only orthogonal B keep such a field symmetric.
    {"affine 2D rank-2 field symmetric in a mixed pair", A, Dimensionality::Dim2D, 1, 1, 1, 1, 0, 1, 3, 0, 12,
     2},
    {"affine 2D symmetric contravariant rank-2 field", A, Dimensionality::Dim2D, 2, 0, 1, 0, 1, 1, 3, 0, 12,
     1},
    {"affine 2D covariant rank-2 field", A, Dimensionality::Dim2D, 0, 2, 0, 1, 1, 1, 3, 0, 0},
    {"rotation A:2D,B:3D vector", R, Dimensionality::Dim2D3D, 1, 0, 1, 0, 1, 1, 3, 0, 0, 1},
    {"rotation A:3D,B:2D vector", R, Dimensionality::Dim3D2D, 1, 0, 1, 0, 1, 1, 3, 0, 0, 1},
    {"rotation A:2D,B:3D rank-3 field", R, Dimensionality::Dim2D3D, 3, 0, 2, 0, 1, 1, 3, 0, 0, 2},
    {"rotation A:3D,B:2D rank-3 field", R, Dimensionality::Dim3D2D, 3, 0, 2, 0, 1, 1, 3, 0, 0, 2},
    {"affine A:2D,B:3D vector", A, Dimensionality::Dim2D3D, 1, 0, 0, 0, 1, 0, 2, 0, 0},
    {"affine A:2D,B:3D covector", A, Dimensionality::Dim2D3D, 0, 1, 0, 1, 1, 1, 4, 0, 0},
    {"affine A:2D,B:3D mixed rank-2 field", A, Dimensionality::Dim2D3D, 1, 1, 1, 1, 1, 1, 3, 0, 0, 1},
    {"affine A:3D,B:2D mixed rank-2 field", A, Dimensionality::Dim3D2D, 1, 1, 1, 1, 1, 1, 3, 0, 0, 1},
};

GenerationParameters familyParameters(const Family& f, const TempDir& dir) {
    GenerationParameters p;
    p.transformation = static_cast<Transformation>(f.transformation);
    p.dimensionality = static_cast<Dimensionality>(f.dimensionality);
    p.inputContravariantRank = f.c;
    p.inputCovariantRank = f.d;
    p.resultContravariantRank = f.rc;
    p.resultCovariantRank = f.rd;
    p.independentTransformations = static_cast<Transformations>(f.independent);
    p.lowerRanksIncluded = f.lowerRanks;
    p.edgeCount = f.edges;
    p.minimumMomentOrder = f.minOrder;
    p.homogeneity = Homogeneity::Also;
    // symmetric 12 gives indices 12 / 10 = 1 and 12 % 10 = 2; 0 gives a non-symmetric field with
    // both indices 0.
    p.symmetricField = f.symmetric ? 1 : 0;
    p.symmetricIndex1 = f.symmetric / 10;
    p.symmetricIndex2 = f.symmetric % 10;
    // The template ends in "/", so the invariant and graph files end up inside the temporary
    // folder as ".txt" and "g.txt".
    p.nameTemplate = dir.str() + "/";
    return p;
}

// The records of an invariant file: header line and term lines, as text.
struct Record {
    std::string header;
    std::vector<std::string> terms;
};

// Splits at blank or space-only lines: the first line after a gap is a header and the lines after
// it are terms, e.g. "H\n1 2\n3 4\n\nK\n5" gives {H: "1 2", "3 4"} and {K: "5"}.
std::vector<Record> records(const std::string& text) {
    std::vector<Record> out;
    std::istringstream in(text);
    std::string line;
    bool inRecord = false;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            inRecord = false;
        } else if (!inRecord) {
            out.push_back({line, {}});
            inRecord = true;
        } else {
            out.back().terms.push_back(line);
        }
    }
    return out;
}

// Each record is preceded by a blank line, so records() reads the output back into the same
// records.
std::string join(const std::vector<Record>& rs) {
    std::string out;
    for (const Record& r : rs) {
        out += "\n" + r.header + "\n";
        for (const std::string& t : r.terms) out += t + "\n";
    }
    return out;
}

std::vector<long> numbers(const std::string& line) {
    std::vector<long> v;
    std::istringstream in(line);
    long x;
    while (in >> x) v.push_back(x);
    return v;
}

std::string line(const std::vector<long>& v) {
    std::string s;
    // Leaves a trailing blank, which numbers() and the record split both accept.
    for (long x : v) s += std::to_string(x) + " ";
    return s;
}

// Counts the graphs with free ends, and those whose free ends are of more than one kind.
struct FreeEnds {
    int tensors = 0, twoKinds = 0;
};

// An edge is a free end when its row-0 slot is coloured and every other row is empty; the colours
// of free ends are ORed into a bit mask.
FreeEnds freeends(const std::string& graphFile) {
    FreeEnds out;
    formats::LineReader in;
    EXPECT_TRUE(in.open(graphFile));
    formats::GraphRows graph;
    std::string error;
    // Graphs are numbered from 1 and read until readverifygraph returns zero or less; any error it
    // reports fails the test below.
    for (int n = 1; readverifygraph(in, n, graph, error) > 0; ++n) {
        int kinds = 0;  // bit per colour
        for (int e = 0; e < graph.edges; ++e) {
            bool free = graph.slot(e, 0).colour != ColourEmpty;
            for (int t = 1; t < graph.rows; ++t) free = free && graph.slot(e, t).colour == ColourEmpty;
            if (free) kinds |= 1 << graph.slot(e, 0).colour;
        }
        if (kinds) ++out.tensors;
        // kinds & (kinds - 1) is non-zero only when two or more bits are set, e.g. 0b110 counts
        // and 0b100 does not.
        if (kinds & (kinds - 1)) ++out.twoKinds;
    }
    EXPECT_TRUE(error.empty()) << error;
    return out;
}

struct Generated {
    TempDir dir;
    GenerationParameters p;
    std::string lastSequenceName, invariantFile, graphFile;
};

// The sequence of family i, generated once for all tests of this program.
const Generated& generated(std::size_t i) {
    // One slot per family, filled on first request; each Generated owns its TempDir, so the files
    // stay until the program ends.
    static std::vector<std::unique_ptr<Generated>> cache(std::size(kFamilies));
    if (!cache[i]) {
        auto g = std::make_unique<Generated>();
        g->p = familyParameters(kFamilies[i], g->dir);
        RecordingReporter reporter;
        // A failed generation shows the first reporter message when there is one.
        EXPECT_EQ(startnewsequence(g->p, g->lastSequenceName, AdditionalOptions(), reporter),
                  CommandStatus::Done)
            << (reporter.messages.empty() ? "" : reporter.messages[0].text);
        g->invariantFile = g->p.nameTemplate + ".txt";
        g->graphFile = g->p.nameTemplate + "g.txt";
        cache[i] = std::move(g);
    }
    return *cache[i];
}

CommandStatus verify(GenerationParameters p, const std::string& file, VerifySummary& summary,
                     std::vector<std::string>& lines, const std::string& graphFile = "") {
    VerifyOptions o;
    o.file = file;
    o.graphFile = graphFile;
    // Two trials per invariant keep the suite fast.
    o.trials = 2;
    o.report = [&lines](const std::string& l) { lines.push_back(l); };
    RecordingReporter reporter;
    std::string last;
    const CommandStatus status = verifyinvariants(p, last, o, reporter, &summary);
    // The streamed text is evaluated only when the expectation fails, so messages[0] is read only
    // when a message exists.
    EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0].text;
    return status;
}

TEST(VerifyFamilies, GeneratedInvariantsHold) {
    for (std::size_t i = 0; i < std::size(kFamilies); ++i) {
        const Family& f = kFamilies[i];
        SCOPED_TRACE(f.name);
        const Generated& g = generated(i);
        // Through the template, as the command does it.
        VerifyOptions o;
        o.trials = 2;
        std::vector<std::string> lines;
        o.report = [&lines](const std::string& l) { lines.push_back(l); };
        RecordingReporter reporter;
        VerifySummary summary;
        std::string last = g.lastSequenceName;
        GenerationParameters p = g.p;
        // o.file stays empty, so the files are found through p's template and the last sequence
        // name.
        EXPECT_EQ(verifyinvariants(p, last, o, reporter, &summary), CommandStatus::Done);
        EXPECT_GT(summary.invariants, 0);
        EXPECT_EQ(summary.holding, summary.invariants);
        const FreeEnds ends = freeends(g.graphFile);
        // expect 1 needs a graph with free ends, expect 2 one whose free ends have two colours.
        EXPECT_TRUE(f.expect < 1 || ends.tensors > 0);
        EXPECT_TRUE(f.expect < 2 || ends.twoKinds > 0);
        // Each reported line becomes a failure, since all invariants of a generated sequence are
        // expected to hold.
        for (const std::string& l : lines) ADD_FAILURE() << l;
        EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0].text;
    }
}

// Changes the first generated invariants one at a time and checks that the change is caught: the
// first real coefficient raised by one (in invariants of more than one term), one field index value
// of the first factor moved to the next value, or (where neither exists) one coordinate exponent
// raised.
TEST(VerifyFamilies, WrongPolynomialsFail) {
    for (std::size_t i = 0; i < std::size(kFamilies); ++i) {
        const Family& f = kFamilies[i];
        SCOPED_TRACE(f.name);
        const Generated& g = generated(i);
        TempDir dir;
        const std::vector<Record> original = records(test::readFile(g.invariantFile));
        // w is A's dimension and h is B's: for A:2D,B:3D, w = 2 and h = 3.
        const int w =
            f.dimensionality == Dimensionality::Dim2D || f.dimensionality == Dimensionality::Dim2D3D ? 2 : 3;
        const int h =
            f.dimensionality == Dimensionality::Dim2D || f.dimensionality == Dimensionality::Dim3D2D ? 2 : 3;
        int changed = 0;
        // Stops after four changed variants per family.
        for (std::size_t n = 0; n < original.size() && changed < 4; ++n) {
            for (int kind = 0; kind < 3; ++kind) {
                // Each change works on a fresh copy, so the written file differs from the
                // generated one in one value only.
                std::vector<Record> copy = original;
                Record& r = copy[n];
                std::vector<long> term = numbers(r.terms[0]);
                if (kind == 0) {
                    // A single-term invariant with a raised coefficient is only scaled, so it
                    // would still hold.
                    if (r.terms.size() < 2) continue;
                    term[0] += 1;
                } else if (kind == 1) {
                    if (f.c + f.d == 0) continue;
                    // term[0] is the coefficient and term[1..w] the exponents of the first factor;
                    // the index value wraps within 0..h-1, e.g. with h = 3 the value 2 becomes 0.
                    term[1 + w] = (term[1 + w] + 1) % h;  // first index value of the first factor
                } else {
                    // Runs only when no earlier change was made, e.g. for a single-term invariant
                    // of a scalar field.
                    if (changed > 0) continue;  // only where nothing else could be changed
                    term[1] += 1;               // first coordinate exponent of the first factor
                }
                r.terms[0] = line(term);
                test::writeFile(dir / "x.txt", join(copy));
                VerifySummary summary;
                std::vector<std::string> lines;
                SCOPED_TRACE(kind == 0 ? "coefficient" : kind == 1 ? "index value" : "exponent");
                SCOPED_TRACE(r.header + " / " + r.terms[0]);
                // Passing the generated graph file checks the changed polynomial against the same
                // graphs.
                EXPECT_EQ(verify(g.p, dir / "x.txt", summary, lines, g.graphFile), CommandStatus::Failed);
                ASSERT_EQ(lines.size(), 1u);
                // rfind(prefix, 0) == 0 checks that the line starts with the prefix; n + 1 because
                // invariants are numbered from 1.
                EXPECT_EQ(lines[0].rfind("Invariant " + std::to_string(n + 1) + ": not invariant", 0), 0u)
                    << lines[0];
                ++changed;
            }
        }
        // Each family must have had at least one change checked.
        EXPECT_GT(changed, 0);
    }
}

}  // namespace
}  // namespace kalvira
