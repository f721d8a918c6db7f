// The "Create Latex" and "Draw graphs" commands, on hand-made files and on generated sequences:
// file names per source, statuses, Ghostscript's view of every picture, LaTeX compilation.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "core/file_names.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

// Asks the shell's `command -v` whether the program is on PATH and hides its output; a zero result
// from std::system counts as found.
bool haveProgram(const char* name) {
    const std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command and returns its standard output and error; status receives its exit status.
std::string capture(const std::string& command, int& status) {
    std::string out;
    // Appending "2>&1" merges the command's error stream into the captured text, so diagnostics
    // from gs or pdftotext show up in assertion messages.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // If popen fails, the caller gets an empty string and status -1, which every caller's
    // zero-status check rejects.
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose gives the wait status, not the bare exit code, so callers only compare it with zero.
    status = pclose(pipe);
    return out;
}

// Counts occurrences of part in text. The search resumes one character past each hit, so
// overlapping matches count: "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Lists only the .eps files directly in folder and returns an empty list when the folder does not
// exist. The order is plain path order, so graph_all10 sorts before graph_all2, and callers that
// pair files with other lists must use this same order.
std::vector<std::filesystem::path> pictures(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".eps") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

GenerationParameters parametersIn(const TempDir& dir) {
    GenerationParameters p;
    // The trailing slash makes the template a folder; the commands then rewrite it into a full
    // path, as the first test checks.
    p.nameTemplate = dir.str() + "/";
    return p;
}

TEST(OutputCommands, FileNamesFollowTheSource) {
    struct Case {
        int source;
        const char *invariants, *graphs, *document, *picture;
    };
    // Each row gives, for one LaTeX source value, the suffixes of the two inputs, the document,
    // and the base name of its first picture. Source 1, for example, reads rotinv2irred.txt and
    // rotinv2girred.txt, writes rotinv2irred.tex and draws graph_irred1.
    const Case cases[] = {{0, ".txt", "g.txt", ".tex", "graph_all1"},
                          {1, "irred.txt", "girred.txt", "irred.tex", "graph_irred1"},
                          {2, "indep.txt", "gindep.txt", "indep.tex", "graph_indep1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        GenerationParameters p = parametersIn(dir);
        // With two edges the template ends in rotinv2. The next test leaves the edge count at its
        // default and gets rotinv0.
        p.edgeCount = 2;
        p.latexSource = static_cast<LatexSource>(c.source);
        std::string last;
        // Default parameters are named "rotinv": the template becomes <dir>/rotinv/rotinv2.
        const std::string t = dir.str() + "/rotinv/rotinv2";
        std::filesystem::create_directories(dir.path() / "rotinv");
        // The same two fixtures serve every source; only the names they are copied under change.
        std::filesystem::copy_file(fixture("output/rot2.txt"), t + c.invariants);
        std::filesystem::copy_file(fixture("output/rot2g.txt"), t + c.graphs);

        RecordingReporter latex;
        // createlatex rewrites both p.nameTemplate and last. The checks after it, and drawgraphs,
        // rely on the rewritten template.
        EXPECT_EQ(createlatex(p, last, AdditionalOptions{}, latex), CommandStatus::Done);
        EXPECT_EQ(p.nameTemplate, t);
        EXPECT_EQ(last, "rotinv");
        const std::string doc = readFile(t + c.document);
        // Pictures are looked up in a folder named after the template's last component, relative
        // to the document.
        EXPECT_NE(doc.find("\\graphicspath{ {rotinv2/} }"), std::string::npos);
        EXPECT_NE(doc.find(std::string("{") + c.picture + "}"), std::string::npos);
        EXPECT_NE(doc.find("\\Phi_{1}=m_{20}^{2}+2m_{11}^{2}+m_{02}^{2}"), std::string::npos);
        EXPECT_TRUE(latex.messages.empty());

        RecordingReporter draw;
        EXPECT_EQ(drawgraphs(p, last, AdditionalOptions{}, draw), CommandStatus::Done);
        EXPECT_EQ(p.nameTemplate, t);
        // drawgraphs puts pictures in a folder named by the template itself; the fixture's single
        // graph gives exactly one picture.
        EXPECT_TRUE(std::filesystem::exists(t + "/" + c.picture + ".eps"));
        EXPECT_EQ(draw.lastStatistics(), "1 graphs written to Postscript.");
    }
}

TEST(OutputCommands, OptionsReachTheWriters) {
    TempDir dir;
    GenerationParameters p = parametersIn(dir);
    p.latexSource = LatexSource::All;
    std::string last;
    const std::string t = dir.str() + "/rotinv/rotinv0";
    std::filesystem::create_directories(dir.path() / "rotinv");
    std::filesystem::copy_file(fixture("output/rot2.txt"), t + ".txt");
    std::filesystem::copy_file(fixture("output/rot2g.txt"), t + "g.txt");
    AdditionalOptions o;
    o.charactersInLine = 10;  // the example (width 16) becomes a long display
    // Without the border, the written box shrinks to the drawing, so the full 256 by 256 box must
    // be absent.
    o.includeBorder = 0;
    o.describeNodes = 1;
    o.coordinateColor = Rgb{1, 2, 3};
    RecordingReporter r;
    EXPECT_EQ(createlatex(p, last, o, r), CommandStatus::Done);
    // The "rcl" array layout is what a broken long display looks like, as opposed to the single
    // line checked in the first test.
    EXPECT_NE(readFile(t + ".tex").find("\\begin{array}{rcl}\\Phi_{1}&=&"), std::string::npos);
    EXPECT_EQ(drawgraphs(p, last, o, r), CommandStatus::Done);
    const std::string eps = readFile(t + "/graph_all1.eps");
    EXPECT_EQ(eps.find("%%BoundingBox: 0 0 256 256"), std::string::npos);
    EXPECT_NE(eps.find("1 2 3 setrgbcolor"), std::string::npos);
    EXPECT_NE(eps.find("(2) show"), std::string::npos);
}

TEST(OutputCommands, Statuses) {
    TempDir dir;
    // last is shared by all three blocks; each block starts from a fresh template built by
    // parametersIn.
    std::string last;
    {
        SCOPED_TRACE("missing input fails");
        // Nothing was copied into dir, so the input file cannot be found.
        GenerationParameters p = parametersIn(dir);
        p.latexSource = LatexSource::All;
        RecordingReporter r;
        EXPECT_EQ(createlatex(p, last, AdditionalOptions{}, r), CommandStatus::Failed);
        ASSERT_EQ(r.messages.size(), 1u);
        // p.nameTemplate is read after createlatex, so the expected text uses the template the
        // command rewrote.
        EXPECT_EQ(r.messages[0].text, "The file '" + p.nameTemplate + ".txt' cannot be open.");
        RecordingReporter d;
        EXPECT_EQ(drawgraphs(p, last, AdditionalOptions{}, d), CommandStatus::Failed);
        ASSERT_EQ(d.messages.size(), 1u);
        // The template's folder does not exist yet: the picture folder cannot be made in it.
        EXPECT_EQ(d.messages[0].text, "Path '" + p.nameTemplate + "/' was not found.");
    }
    {
        SCOPED_TRACE("a stop is reported as such");
        GenerationParameters p = parametersIn(dir);
        p.latexSource = LatexSource::All;
        const std::string t = dir.str() + "/rotinv/rotinv0";
        std::filesystem::create_directories(dir.path() / "rotinv");
        std::filesystem::copy_file(fixture("output/rot2.txt"), t + ".txt");
        std::filesystem::copy_file(fixture("output/rot2g.txt"), t + "g.txt");
        // Reporters built with 1 make both commands end as Cancelled, even though their inputs
        // exist.
        RecordingReporter r(1), d(1);
        EXPECT_EQ(createlatex(p, last, AdditionalOptions{}, r), CommandStatus::Cancelled);
        EXPECT_EQ(drawgraphs(p, last, AdditionalOptions{}, d), CommandStatus::Cancelled);
    }
    {
        SCOPED_TRACE("a template too long for the file names");
        GenerationParameters p = parametersIn(dir);
        // A single 300-character folder name is too long once file names are added, so createlatex
        // is expected to refuse and name the 259-character limit.
        p.nameTemplate = "/" + std::string(300, 'a') + "/";
        RecordingReporter r;
        EXPECT_EQ(createlatex(p, last, AdditionalOptions{}, r), CommandStatus::Refused);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_NE(r.messages[0].text.find("would be longer than 259 characters"), std::string::npos);
    }
}

// A generated sequence, transcribed and drawn.
struct Sequence {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    // contra and co are the input tensor's ranks, resultContra the result's contravariant rank,
    // and edges the graph size, copied into the parameters by Generated.
    int contra, co, resultContra, edges;
};

// Each entry exercises a different drawing feature, named in its description; the tests below loop
// over all four.
const Sequence kSequences[] = {
    {"rotation 2D scalar, 3 edges (loops, parallel edges)", Transformation::Rotation, Dimensionality::Dim2D,
     0, 0, 0, 3},
    {"rotation 2D vector field, 3 edges (contravariant ends)", Transformation::Rotation,
     Dimensionality::Dim2D, 1, 0, 0, 3},
    {"rotation 2D vector field, vector result, 3 edges (free ends)", Transformation::Rotation,
     Dimensionality::Dim2D, 1, 0, 1, 3},
    {"affine 3D scalar, 2 edges (edges of three nodes)", Transformation::Affine, Dimensionality::Dim3D, 0, 0,
     0, 2},
};

// Each instance owns a fresh temporary folder and a generated sequence in it. invariants holds the
// written count from the statistics line and is the count every later check compares against.
struct Generated {
    TempDir dir;
    GenerationParameters p;
    std::string last;
    int invariants = 0;
    explicit Generated(const Sequence& s) {
        p = parametersIn(dir);
        p.transformation = static_cast<Transformation>(s.transformation);
        p.dimensionality = static_cast<Dimensionality>(s.dimensionality);
        p.inputContravariantRank = s.contra;
        p.inputCovariantRank = s.co;
        p.resultContravariantRank = s.resultContra;
        p.edgeCount = s.edges;
        p.latexSource = LatexSource::All;
        RecordingReporter r;
        // On failure, the first reported message is shown to explain why generation stopped.
        EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), r), CommandStatus::Done)
            << (r.messages.empty() ? "" : r.messages[0].text);
        // The three %*u conversions skip the graph, zero and identical counts. If the line does
        // not match, invariants stays 0.
        std::sscanf(r.lastStatistics().c_str(), "%*u graphs, %*u zeros, %*u identical, %d written",
                    &invariants);
    }
};

TEST(OutputCommands, GeneratedSequencesAreTranscribedAndDrawn) {
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.name);
        Generated g(s);
        // A sequence with no written invariants would make every count check below pass trivially.
        ASSERT_GT(g.invariants, 0);
        RecordingReporter latex;
        EXPECT_EQ(createlatex(g.p, g.last, AdditionalOptions{}, latex), CommandStatus::Done);
        EXPECT_TRUE(latex.messages.empty());
        // The statistics line repeats the number of written invariants exactly.
        EXPECT_EQ(latex.lastStatistics(), "Transcripted " + std::to_string(g.invariants) + " invariants");
        const std::string doc = readFile(g.p.nameTemplate + ".tex");
        // Each invariant contributes one picture reference and one "Generating graph:" line.
        EXPECT_EQ(count(doc, "\\includegraphics"), g.invariants);
        EXPECT_EQ(count(doc, "Generating graph:"), g.invariants);
        EXPECT_NE(doc.find("\n\\end{document}\n"), std::string::npos);

        RecordingReporter draw;
        AdditionalOptions o;
        o.includeBorder = 0;
        EXPECT_EQ(drawgraphs(g.p, g.last, o, draw), CommandStatus::Done);
        EXPECT_TRUE(draw.messages.empty());
        EXPECT_EQ(draw.lastStatistics(), std::to_string(g.invariants) + " graphs written to Postscript.");
        // The picture folder holds exactly one .eps per invariant, with nothing left over.
        EXPECT_EQ(static_cast<int>(pictures(g.p.nameTemplate + "/").size()), g.invariants);
        // Every picture the document names exists.
        for (int n = 1; n <= g.invariants; ++n)
            EXPECT_TRUE(std::filesystem::exists(g.p.nameTemplate + "/graph_all" + std::to_string(n) + ".eps"))
                << n;
    }
}

// The written %%BoundingBox of a picture.
std::array<double, 4> writtenBox(const std::string& eps) {
    // Stays all zero when the picture has no %%BoundingBox line.
    std::array<double, 4> b{};
    const std::size_t at = eps.find("%%BoundingBox: ");
    if (at != std::string::npos)
        std::sscanf(eps.c_str() + at, "%%%%BoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
    return b;
}

TEST(OutputCommands, GhostscriptAgreesWithEveryBoundingBox) {
    if (!haveProgram("gs"))
        GTEST_SKIP() << "Ghostscript (gs) is not installed; the pictures are not checked.";
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(s.name);
        Generated g(s);
        RecordingReporter draw;
        AdditionalOptions o;
        o.includeBorder = 0;
        ASSERT_EQ(drawgraphs(g.p, g.last, o, draw), CommandStatus::Done);
        const auto files = pictures(g.p.nameTemplate + "/");
        ASSERT_FALSE(files.empty());
        // One Ghostscript run for all pictures: each is run and its page ended; the bbox device
        // reports the box of every page (empty pages in between are skipped). White strokes (the
        // halves of free ends) are painted and belong to the written box, so white counts here too.
        std::string program;
        // Builds one PostScript program that runs each file in sorted order, so the reported boxes
        // come out in the same order as files.
        for (const auto& f : files) program += "(" + f.string() + ") run showpage ";
        int status = 0;
        // The bbox device prints a box per page instead of rendering. File reading is permitted
        // only below the test's own folder, which holds the pictures.
        const std::string out = capture(
            "gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox -dWhiteIsOpaque=true --permit-file-read=" + g.dir.str() +
                "/ -c \"" + program + "\"",
            status);
        ASSERT_EQ(status, 0) << out;
        // Ghostscript can report a PostScript error and still exit with 0, so the output text is
        // checked as well.
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        std::vector<std::array<double, 4>> boxes;
        // The high-resolution lines are parsed because the integer %%BoundingBox lines are
        // rounded.
        const std::regex hires("%%HiResBoundingBox: ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), hires); it != std::sregex_iterator();
             ++it) {
            std::array<double, 4> b{};
            for (int i = 0; i < 4; ++i) b[i] = std::stod((*it)[i + 1].str());
            // A page with nothing painted reports an all-zero box.
            if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) continue;
            boxes.push_back(b);
        }
        // Equal counts make the i-th box belong to the i-th file.
        ASSERT_EQ(boxes.size(), files.size()) << out;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].string());
            const auto written = writtenBox(readFile(files[i]));
            // A tolerance of one point covers the integer rounding of the written box against the
            // measured high-resolution one.
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(boxes[i][k], written[k], 1.0) << "coordinate " << k;
        }
    }
}

TEST(OutputCommands, SvgPicturesShowTheEpsBoundingBox) {
    struct Variant {
        const char* name;
        int border, describe;
    };
    // Covers the full-picture border and the fitted box, the latter also with node labels, which
    // widen the box.
    const Variant variants[] = {{"border", 1, 0}, {"drawn box", 0, 0}, {"drawn box with node numbers", 0, 1}};
    for (const Sequence& s : kSequences) {
        // One generated sequence is reused for all variants; each drawgraphs run rewrites the same
        // picture folder, so the file count must still equal the invariant count.
        Generated g(s);
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(s.name) + ", " + v.name);
            AdditionalOptions o;
            o.includeBorder = v.border;
            o.describeNodes = v.describe;
            // Both formats are requested so that each .eps has a matching .svg with the same base
            // name.
            o.pictureFormats = PictureEps | PictureSvg;
            RecordingReporter draw;
            ASSERT_EQ(drawgraphs(g.p, g.last, o, draw), CommandStatus::Done);
            const auto files = pictures(g.p.nameTemplate + "/");
            ASSERT_EQ(static_cast<int>(files.size()), g.invariants);
            for (const auto& eps : files) {
                std::filesystem::path svg = eps;
                svg.replace_extension(".svg");
                SCOPED_TRACE(svg.string());
                const auto box = writtenBox(readFile(eps));
                const std::string text = readFile(svg);
                double x = 0, y = 0, w = 0, h = 0;
                const std::size_t at = text.find("viewBox=\"");
                ASSERT_NE(at, std::string::npos);
                ASSERT_EQ(std::sscanf(text.c_str() + at, "viewBox=\"%lf %lf %lf %lf\"", &x, &y, &w, &h), 4);
                // The view box has y downward from the top of the V = 256 picture.
                EXPECT_NEAR(x, box[0], 1.0);
                // The EPS y range is flipped: a written box of 38 123 218 133 corresponds to a
                // view box y of 256 - 133 = 123 with a height of 10.
                EXPECT_NEAR(256 - (y + h), box[1], 1.0);
                EXPECT_NEAR(x + w, box[2], 1.0);
                EXPECT_NEAR(256 - y, box[3], 1.0);
            }
        }
    }
}

TEST(OutputCommands, DocumentOfAGeneratedSequenceCompilesToPdf) {
    if (!haveProgram("latex") || !haveProgram("dvips") || !haveProgram("ps2pdf"))
        GTEST_SKIP() << "latex, dvips or ps2pdf is not installed; the document is not compiled.";
    Generated g(kSequences[2]);  // tensor-valued invariants: two displays each
    RecordingReporter r;
    ASSERT_EQ(createlatex(g.p, g.last, AdditionalOptions{}, r), CommandStatus::Done);
    ASSERT_EQ(drawgraphs(g.p, g.last, AdditionalOptions{}, r), CommandStatus::Done);
    // The temporary folder is made in TMPDIR: it must be gone afterwards.
    TempDir temp;
    // Copies TMPDIR before overriding it, so the caller's value can be restored whether or not it
    // was set.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", temp.str().c_str(), 1);
    RecordingReporter pdf;
    const CommandStatus status = compiledocument(g.p, pdf);
    // TMPDIR is restored before any assertion can return early.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_EQ(status, CommandStatus::Done) << (pdf.messages.empty() ? "" : pdf.messages[0].text);
    EXPECT_TRUE(pdf.messages.empty());
    // The temporary folder made by compiledocument must be gone, leaving temp empty.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    // Only the PDF was added beside the document.
    const std::filesystem::path folder = std::filesystem::path(g.p.nameTemplate).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        // Only inputs, the document, the PDF and the picture folder may remain; any other
        // auxiliary file fails the test.
        EXPECT_TRUE(ext == ".txt" || ext == ".tex" || ext == ".pdf" || e.is_directory()) << e.path();
    }
    const std::string file = g.p.nameTemplate + ".pdf";
    int pages = 0;
    // Parses the page count from the statistics line, which must name the PDF's full path.
    ASSERT_EQ(std::sscanf(pdf.lastStatistics().c_str(), ("PDF written: " + file + " (%d").c_str(), &pages), 1)
        << pdf.lastStatistics();
    EXPECT_GE(pages, 1);
    int gsStatus = 0;
    // -dNOSAFER lets the file operator open the PDF; pdfpagecount prints the count, which atoi
    // then reads from the start of the output.
    const std::string pageCount =
        capture("gs -q -dNODISPLAY -dNOSAFER -c \"(" + file + ") (r) file runpdfbegin pdfpagecount = quit\"",
                gsStatus);
    ASSERT_EQ(gsStatus, 0) << pageCount;
    EXPECT_EQ(std::atoi(pageCount.c_str()), pages) << pageCount;
    // The text check runs only when pdftotext is available, and it expects one "Generating graph:"
    // per invariant.
    if (haveProgram("pdftotext")) {
        int textStatus = 0;
        const std::string text = capture("pdftotext '" + file + "' -", textStatus);
        ASSERT_EQ(textStatus, 0);
        EXPECT_EQ(count(text, "Generating graph:"), g.invariants) << text;
    }
}

TEST(OutputCommands, WithoutTexTheDocumentStaysAndTheWarningSaysWhatToInstall) {
    Generated g(kSequences[0]);
    RecordingReporter r;
    ASSERT_EQ(createlatex(g.p, g.last, AdditionalOptions{}, r), CommandStatus::Done);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    TempDir empty;
    // An empty folder as PATH hides latex, dvips and ps2pdf; PATH is restored right after the
    // call.
    setenv("PATH", empty.str().c_str(), 1);
    RecordingReporter pdf;
    const CommandStatus status = compiledocument(g.p, pdf);
    setenv("PATH", savedPath.c_str(), 1);
    // Missing tools are not a failure: the command ends as Done with a single warning that says
    // what to install.
    EXPECT_EQ(status, CommandStatus::Done);
    ASSERT_EQ(pdf.messages.size(), 1u);
    EXPECT_EQ(pdf.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(pdf.messages[0].text.find("latex, dvips, ps2pdf not found"), std::string::npos)
        << pdf.messages[0].text;
    EXPECT_NE(pdf.messages[0].text.find("apt-get install texlive-latex-base ghostscript"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(g.p.nameTemplate + ".tex"));
    EXPECT_FALSE(std::filesystem::exists(g.p.nameTemplate + ".pdf"));
}

TEST(OutputCommands, DocumentThatDoesNotCompileGivesLatexsError) {
    if (!haveProgram("latex") || !haveProgram("dvips") || !haveProgram("ps2pdf"))
        GTEST_SKIP() << "latex, dvips or ps2pdf is not installed.";
    Generated g(kSequences[0]);
    RecordingReporter r;
    ASSERT_EQ(createlatex(g.p, g.last, AdditionalOptions{}, r), CommandStatus::Done);
    // The pictures were not drawn: LaTeX cannot find the first one.
    RecordingReporter pdf;
    // The error caption and LaTeX's own message line are passed on, and no PDF is left behind.
    EXPECT_EQ(compiledocument(g.p, pdf), CommandStatus::Failed);
    ASSERT_EQ(pdf.messages.size(), 1u);
    EXPECT_EQ(pdf.messages[0].caption, "Error in writing to Latex");
    EXPECT_NE(
        pdf.messages[0].text.find("latex ended with status 1: ! LaTeX Error: File `graph_all1' not found."),
        std::string::npos)
        << pdf.messages[0].text;
    EXPECT_FALSE(std::filesystem::exists(g.p.nameTemplate + ".pdf"));
}

}  // namespace
}  // namespace kalvira::test
