// `kalvira evaluate` and `kalvira export` through the built command: a batch with bad files, and
// generated C and Python that give the same values as evaluate.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "support/test_support.h"

namespace kalvira {
namespace {

using test::TempDir;

// `code` stays -1 when the command did not exit normally, for example when a signal ended it.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// The command goes through the shell, so callers quote every path. stdout.txt and stderr.txt in
// `dir` are overwritten on each call and read back whole.
Outcome run(const std::string& args, const TempDir& dir) {
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = args + " > '" + out + "' 2> '" + err + "'";
    int status = std::system(cmd.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test::readFile(out);
    r.err = test::readFile(err);
    return r;
}

std::string kalvira() { return "'" + test::kalviraBinary() + "'"; }

// Splits on commas with no quoting. `getline` drops a final empty cell, so "a,b," gives {"a","b"},
// and an empty line gives an empty row.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream l(line);
        while (std::getline(l, cell, ',')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// A test image with an off-centre blob (grey, or 3 colour channels), written as PNG and as a text
// table "rows cols channels v...".
void writeImage(const TempDir& dir, const std::string& png, const std::string& table, int channels = 1) {
    // The centre of channel `k` is at row 11+3k and column 24-4k. Column distances are scaled by
    // 0.7, so the blob reaches about 12.9 columns and 9 rows from its centre. Inside it a pixel is
    // 200-10d plus noise from 0 to 19, so at most 219; outside it is from 0 to 7.
    const int w = 40, h = 30;
    std::vector<unsigned char> px(w * h * channels);
    // The fixed seed gives the same pixels on every call. The PNG and the table come from this one
    // buffer, so evaluating either must give the same values.
    std::mt19937 g(1);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < channels; ++k) {
                const double d = std::hypot(r - 11.0 - 3 * k, (c - 24.0 + 4 * k) * 0.7);
                // Row-major with interleaved channels: pixel (r, c), channel k is at
                // (r*40+c)*channels+k.
                px[(r * w + c) * channels + k] = static_cast<unsigned char>(
                    d < 9 ? 200 - 10 * d + static_cast<double>(g() % 20) : static_cast<double>(g() % 8));
            }
    // The row stride is 40*channels bytes, with no padding.
    ASSERT_TRUE(stbi_write_png((dir / png).c_str(), w, h, channels, px.data(), w * channels));
    // The header is rows, columns, channels (30 40 1 for grey). The C program reads it into
    // shape[0], shape[1] and k, and the Python script reshapes with it.
    std::string t = std::to_string(h) + " " + std::to_string(w) + " " + std::to_string(channels) + "\n";
    for (unsigned char v : px) t += std::to_string(v) + " ";
    test::writeFile(dir / table, t + "\n");
}

const std::string kRot = "evaluation/rotinv3indep.txt";
const std::string kAffine = "evaluation/afinv6indep.txt";
const std::string kColour = "evaluation/af2D3Dvectadifbinvzo5indep.txt";

// Invariant sets of the export tests and the image each one is evaluated on.
struct ExportCase {
    std::string set, png, table;
};
// Writes both images into `dir` before it returns. The colour set is paired with the three-channel
// image.
std::vector<ExportCase> exportCases(const TempDir& dir) {
    writeImage(dir, "good.png", "good.txt");
    writeImage(dir, "colour.png", "colour.txt", 3);
    return {{kRot, "good.png", "good.txt"},
            {kAffine, "good.png", "good.txt"},
            {kColour, "colour.png", "colour.txt"}};
}

TEST(EvaluateCommand, BatchSkipsBadFilesByNameAndSaysSoInItsExitCode) {
    TempDir dir;
    writeImage(dir, "good.png", "good.txt");
    // The all-zero image has no mass. The three-channel image is refused while no grey conversion
    // is asked for.
    std::vector<unsigned char> black(16 * 16, 0), colour(8 * 8 * 3, 90);
    ASSERT_TRUE(stbi_write_png((dir / "black.png").c_str(), 16, 16, 1, black.data(), 16));
    ASSERT_TRUE(stbi_write_png((dir / "colour.png").c_str(), 8, 8, 3, colour.data(), 24));
    const std::string png = test::readFile(dir / "good.png");
    // The first third of a valid PNG, so the file opens but cannot be decoded.
    test::writeFile(dir / "truncated.png", png.substr(0, png.size() / 3));
    test::writeFile(dir / "empty.png", "");
    const std::string files[] = {"good.png",   "missing.png",   "black.png",
                                 "colour.png", "truncated.png", "empty.png"};
    std::string args = kalvira() + " evaluate -q --invariants '" + test::fixture(kRot) + "' --normalize";
    for (const std::string& f : files) args += " '" + (dir / f) + "'";
    Outcome r = run(args, dir);
    // Exit code 3 means some files were skipped and at least one was evaluated; when none is
    // evaluated the code is 1, as checked below.
    EXPECT_EQ(r.code, 3) << r.err;
    auto rows = csvRows(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0][0], "file");
    EXPECT_EQ(rows[0][1], "I1");
    EXPECT_EQ(rows[1][0], dir / "good.png");
    // The file name plus seven invariant values.
    EXPECT_EQ(rows[1].size(), 8u);
    struct Said {
        const char* file;
        const char* text;
    } said[] = {{"missing.png", "cannot be opened"},
                {"black.png", "zero total mass"},
                {"colour.png", "--grey"},
                {"truncated.png", "cannot be decoded"},
                {"empty.png", "cannot be read"}};
    // Each bad file must be named on a stderr line together with its own reason. The search runs
    // from the name to the next newline; with no newline, `substr` takes the rest.
    for (const Said& s : said) {
        const std::size_t at = r.err.find(dir / s.file);
        ASSERT_NE(at, std::string::npos) << s.file << "\n" << r.err;
        const std::size_t end = r.err.find('\n', at);
        EXPECT_NE(r.err.substr(at, end - at).find(s.text), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("5 of 6 files were skipped"), std::string::npos) << r.err;

    // Nothing evaluated is a failure (exit 1), not a partial result.
    Outcome none = run(kalvira() + " evaluate -q --invariants '" + test::fixture(kRot) + "' '" +
                           (dir / "missing.png") + "' '" + (dir / "black.png") + "'",
                       dir);
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_NE(none.err.find("None of the 2 files could be evaluated."), std::string::npos) << none.err;

    // The colour image works once a conversion is chosen; the good file alone exits with 0.
    Outcome grey = run(kalvira() + " evaluate -q --grey --invariants '" + test::fixture(kRot) + "' '" +
                           (dir / "colour.png") + "' --output '" + (dir / "out.json") + "' --format json",
                       dir);
    EXPECT_EQ(grey.code, 0) << grey.err;
    const std::string json = test::readFile(dir / "out.json");
    EXPECT_NE(json.find("\"rows\": [\n    {\"file\": \"" + (dir / "colour.png") + "\", \"values\": ["),
              std::string::npos)
        << json;
    // The JSON lists skipped files, and here that list is empty.
    EXPECT_NE(json.find("\"skipped\": [\n  ]"), std::string::npos) << json;
}

// --output never overwrites an input, and it is written whole or not at all: through a temporary
// file renamed over the old output, which a failure leaves as it was.
TEST(EvaluateCommand, OutputIsNeverAnInputAndIsWrittenWhole) {
    TempDir dir;
    writeImage(dir, "good.png", "good.txt");
    const std::string png = test::readFile(dir / "good.png");
    const std::string inv = "'" + test::fixture(kRot) + "'";
    // The same file under a second name. A refusal of link.png shows that the check does not rest
    // on the path text alone.
    std::filesystem::create_hard_link(dir / "good.png", dir / "link.png");
    // The input given directly, through "./", and through the hard link; all three must be refused
    // with the input unchanged.
    for (const std::string& output : {dir / "good.png", dir / "./good.png", dir / "link.png"}) {
        SCOPED_TRACE(output);
        const Outcome r = run(kalvira() + " evaluate -q --invariants " + inv + " --output '" + output +
                                  "' '" + (dir / "good.png") + "'",
                              dir);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(test::readFile(dir / "good.png"), png);
    }
    const std::string invCopy = dir / "inv.txt";
    test::writeFile(invCopy, test::readFile(test::fixture(kRot)));
    const Outcome e =
        run(kalvira() + " export -q --invariants '" + invCopy + "' --output '" + invCopy + "'", dir);
    // export refuses this with exit code 2, where evaluate uses 1.
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find("is the input file"), std::string::npos) << e.err;
    EXPECT_EQ(test::readFile(invCopy), test::readFile(test::fixture(kRot)));

    // An output that cannot replace the old one (its folder is read-only) leaves the old one whole.
    if (geteuid() != 0) {
        std::filesystem::create_directory(dir / "ro");
        test::writeFile(dir / "ro/table.csv", "old");
        std::filesystem::permissions(dir / "ro",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const Outcome r = run(kalvira() + " evaluate -q --invariants " + inv + " --output '" +
                                  (dir / "ro/table.csv") + "' '" + (dir / "good.png") + "'",
                              dir);
        // Permissions are restored before the checks so that the temporary folder can still be
        // removed if an expectation fails.
        std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(test::readFile(dir / "ro/table.csv"), "old");
    }
    const Outcome ok = run(kalvira() + " evaluate -q --invariants " + inv + " --output '" +
                               (dir / "table.csv") + "' '" + (dir / "good.png") + "'",
                           dir);
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(csvRows(test::readFile(dir / "table.csv")).size(), 2u);
    // A leftover ".tmp" name would mean a temporary output was not renamed or removed.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Non-finite data and coordinates whose moments leave the doubles are skipped with a message, never
// written as nan with success.
TEST(EvaluateCommand, OverflowingDataAreSkippedNotPrintedAsNan) {
    TempDir dir;
    // Squaring 1e300 gives 1e600, beyond the largest double (about 1.8e308), so second-order
    // moments overflow even though every input is finite.
    test::writeFile(dir / "far.csv", "x,y\n1e300,0\n0,1e300\n-1e300,2\n");
    const Outcome r =
        run(kalvira() + " evaluate -q --invariants '" + test::fixture(kRot) + "' '" + (dir / "far.csv") + "'",
            dir);
    EXPECT_EQ(r.code, 1) << r.err;  // its only file skipped
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(dir / "far.csv"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("beyond the range"), std::string::npos) << r.err;
}

TEST(EvaluateCommand, ThreeNumberHeadersTakeTheFieldFromTheOptions) {
    TempDir dir;
    writeImage(dir, "good.png", "good.txt");
    // The same records under a plain name. With the default options they must give the same values
    // as the fixture read under its own name.
    test::writeFile(dir / "features.txt", test::readFile(test::fixture(kRot)));
    Outcome named = run(
        kalvira() + " evaluate -q --invariants '" + test::fixture(kRot) + "' '" + (dir / "good.png") + "'",
        dir);
    Outcome plain = run(
        kalvira() + " evaluate -q --invariants '" + (dir / "features.txt") + "' '" + (dir / "good.png") + "'",
        dir);
    ASSERT_EQ(named.code, 0) << named.err;
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(csvRows(named.out)[1], csvRows(plain.out)[1]);
    Outcome wrong = run(kalvira() + " evaluate -q --dimensionality 3D --invariants '" +
                            (dir / "features.txt") + "' '" + (dir / "good.png") + "'",
                        dir);
    // Read as 3D, the 2D records do not fit: the file is refused with its name.
    EXPECT_EQ(wrong.code, 1);
    // The refusal names the file with a closing quote after it.
    EXPECT_NE(wrong.err.find("features.txt'"), std::string::npos) << wrong.err;
}

// Stops at the first token that cannot be read as a number; a short list then fails the size check
// in `expectClose`.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// Returns the values of the first data row without the file column, or an empty list when there is
// no data row, which `expectClose` rejects.
std::vector<double> evaluated(const TempDir& dir, const std::string& invariants, bool normalize,
                              const std::string& png) {
    Outcome r = run(kalvira() + " evaluate -q --invariants '" + invariants + "' " +
                        (normalize ? "--normalize " : "") + "'" + (dir / png) + "'",
                    dir);
    EXPECT_EQ(r.code, 0) << r.err;
    auto rows = csvRows(r.out);
    std::vector<double> v;
    for (std::size_t i = 1; rows.size() > 1 && i < rows[1].size(); ++i) v.push_back(std::stod(rows[1][i]));
    return v;
}

// The tolerance is relative to `a`, the value from evaluate: for a = 2.0 and tol 1e-9, b may
// differ by 2e-9. The 1e-300 lets a zero `a` match a `b` that is zero or next to it.
void expectClose(const std::vector<double>& a, const std::vector<double>& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(std::fabs(a[i] - b[i]), tol * std::fabs(a[i]) + 1e-300) << i << ": " << a[i] << " " << b[i];
}

TEST(ExportCommand, GeneratedCCompilesWithWarningsAsErrorsAndAgrees) {
    TempDir dir;
    for (const ExportCase& c : exportCases(dir)) {
        Outcome ex = run(kalvira() + " export --format c --invariants '" + test::fixture(c.set) +
                             "' --output '" + (dir / "inv.c") + "'",
                         dir);
        ASSERT_EQ(ex.code, 0) << ex.err;
        // The driver reads the table header into shape and channel count and exits with 4 if the
        // channel count differs from KALVIRA_COMPONENTS. It exits with 2 on a bad read and 3 when
        // the moments fail. argv[2] selects normalization, and the values are printed with 17
        // significant digits so nothing is lost before the comparison.
        test::writeFile(dir / "main.c",
                        "#include <stdio.h>\n#include <stdlib.h>\n#include \"inv.h\"\n"
                        "int main(int argc, char** argv) {\n"
                        "    (void)argc;\n"
                        "    FILE* f = fopen(argv[1], \"r\");\n"
                        "    size_t shape[2], k;\n"
                        "    if (!f || fscanf(f, \"%zu %zu %zu\", &shape[0], &shape[1], &k) != 3) return 2;\n"
                        "    if (k != KALVIRA_COMPONENTS) return 4;\n"
                        "    double* data = malloc(sizeof(double) * shape[0] * shape[1] * k);\n"
                        "    for (size_t i = 0; i < shape[0] * shape[1] * k; ++i) if (fscanf(f, \"%lf\", "
                        "&data[i]) != 1) return 2;\n"
                        "    fclose(f);\n"
                        "    static double m[KALVIRA_TABLE_SIZE];\n"
                        "    double mass, out[KALVIRA_OUTPUTS];\n"
                        "    if (kalvira_moments(data, shape, m, &mass) != 0) return 3;\n"
                        "    kalvira_invariants(m, mass, atoi(argv[2]), out);\n"
                        "    for (int i = 0; i < KALVIRA_OUTPUTS; ++i) printf(\"%.17g\\n\", out[i]);\n"
                        "    free(data);\n"
                        "    return 0;\n}\n");
        // C99 with all warnings as errors, so any warning in the generated code fails the test.
        Outcome cc = run("cc -std=c99 -Wall -Wextra -Werror -O1 -o '" + (dir / "inv") + "' '" +
                             (dir / "main.c") + "' '" + (dir / "inv.c") + "' -lm",
                         dir);
        ASSERT_EQ(cc.code, 0) << cc.err;
        for (bool normalize : {false, true}) {
            Outcome values =
                run("'" + (dir / "inv") + "' '" + (dir / c.table) + "' " + (normalize ? "1" : "0"), dir);
            ASSERT_EQ(values.code, 0) << c.set;
            // The C code reads the text table and evaluate reads the PNG; both come from the same
            // pixels, so the values must match to 1e-9.
            expectClose(evaluated(dir, test::fixture(c.set), normalize, c.png), numbers(values.out), 1e-9);
        }
    }
}

TEST(EvaluateCommand, HelpListsOnlyItsOwnOptions) {
    TempDir dir;
    // Neither command's help shows generation options, and both list --invariants and
    // --dimensionality.
    for (const char* command : {"evaluate", "export"}) {
        const Outcome help = run(kalvira() + " " + command + " --help", dir);
        EXPECT_EQ(help.code, 0);
        for (const char* other : {"--edges", "--homogeneity", "--non-complete", "--dependent-source",
                                  "--latex-source", "--moment-values", "{1}", "--template"})
            EXPECT_EQ(help.out.find(other), std::string::npos) << command << " " << other;
        EXPECT_NE(help.out.find("--invariants"), std::string::npos);
        EXPECT_NE(help.out.find("--dimensionality"), std::string::npos);
    }
    const Outcome generate = run(kalvira() + " generate --help", dir);
    EXPECT_NE(generate.out.find("--moment-values "), std::string::npos);
    EXPECT_EQ(generate.out.find("{1}"), std::string::npos);
}

TEST(EvaluateCommand, InvariantsZeroOnCentralMomentsAreNamedOrLeftOut) {
    TempDir dir;
    writeImage(dir, "good.png", "good.txt");
    // Run inside `dir` so that the generated afinvo folder lands there; --edges 4 keeps the run
    // short.
    ASSERT_EQ(run("cd '" + dir.str() + "' && " + kalvira() +
                      " pipeline -q --transformation affine --min-order 1 --edges 4 --tests 2",
                  dir)
                  .code,
              0);
    const std::string set = dir / "afinvo/afinvo4.txt";
    const Outcome all =
        run(kalvira() + " evaluate -q --invariants '" + set + "' '" + (dir / "good.png") + "'", dir);
    ASSERT_EQ(all.code, 0) << all.err;
    // The names of the zero invariants come before this phrase on stderr, so `named` holds the
    // part before it.
    const std::size_t warning = all.err.find("hold a first-order moment in every term");
    ASSERT_NE(warning, std::string::npos) << all.err;
    const auto rows = csvRows(all.out);
    ASSERT_EQ(rows.size(), 2u);
    // The named ones are rounding noise next to the others; --omit-central-zero leaves exactly them out.
    const std::string named = all.err.substr(0, warning);
    double largest = 0, largestNamed = 0;
    std::vector<std::string> kept = {"file"};
    for (std::size_t i = 1; i < rows[0].size(); ++i) {
        // A name is matched with a space before it and a comma or space after it, so " I1," does
        // not match inside " I10,".
        const bool zero = named.find(" " + rows[0][i] + ",") != std::string::npos ||
                          named.find(" " + rows[0][i] + " ") != std::string::npos;
        const double v = std::fabs(std::stod(rows[1][i]));
        (zero ? largestNamed : largest) = std::max(zero ? largestNamed : largest, v);
        if (!zero) kept.push_back(rows[0][i]);
    }
    EXPECT_GT(kept.size(), 1u);
    EXPECT_LT(kept.size(), rows[0].size());
    // The named columns must be at most 1e-9 of the largest other value, that is, rounding noise.
    EXPECT_LT(largestNamed, 1e-9 * largest);
    const Outcome omitted = run(kalvira() + " evaluate -q --omit-central-zero --invariants '" + set + "' '" +
                                    (dir / "good.png") + "'",
                                dir);
    ASSERT_EQ(omitted.code, 0) << omitted.err;
    EXPECT_EQ(omitted.err.find("first-order"), std::string::npos) << omitted.err;
    // With --omit-central-zero the header must be exactly "file" plus the columns that were not
    // named.
    EXPECT_EQ(csvRows(omitted.out)[0], kept);
}

TEST(ExportCommand, GeneratedPythonImportsAndAgrees) {
    // Skipped unless /usr/bin/python3 can import numpy.
    if (std::system("/usr/bin/python3 -c 'import numpy' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3 with numpy";
    TempDir dir;
    for (const ExportCase& c : exportCases(dir)) {
        Outcome ex = run(kalvira() + " export --format python --invariants '" + test::fixture(c.set) +
                             "' --output '" + (dir / "inv.py") + "'",
                         dir);
        ASSERT_EQ(ex.code, 0) << ex.err;
        // The script puts `dir` on the import path so that `import inv` finds the export. It reads
        // the first table line as the shape and reshapes the rest with it. `repr(float)` prints
        // digits that read back to the same double, and -B keeps no bytecode files in `dir`.
        test::writeFile(
            dir / "use.py",
            "import sys, numpy as np\nsys.path.insert(0, sys.argv[1])\nimport inv\n"
            "t = np.loadtxt(sys.argv[2], skiprows=1).reshape(np.loadtxt(sys.argv[2], "
            "max_rows=1).astype(int))\n"
            "m, mass = inv.moments(t)\n"
            "for v in inv.invariants(m, mass, normalize=sys.argv[3] == '1'): print(repr(float(v)))\n");
        for (bool normalize : {false, true}) {
            Outcome py = run("/usr/bin/python3 -B '" + (dir / "use.py") + "' '" + dir.str() + "' '" +
                                 (dir / c.table) + "' " + (normalize ? "1" : "0"),
                             dir);
            ASSERT_EQ(py.code, 0) << py.err;
            expectClose(evaluated(dir, test::fixture(c.set), normalize, c.png), numbers(py.out), 1e-9);
        }
    }
}

TEST(ExportCommand, JsonAndLatexTableDescribeEveryInvariant) {
    TempDir dir;
    // The JSON and LaTeX checks describe the same I2: coefficients 1, 2 and 1 on the squares of
    // m20, m11 and m02.
    Outcome json = run(kalvira() + " export --format json --invariants '" + test::fixture(kRot) + "'", dir);
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_NE(
        json.out.find(
            "{\"name\": \"I2\", \"label\": 2, \"component\": 0, \"degree\": 2, \"weight\": 4, \"terms\": "
            "[[1, [[0, 2, 0], [0, 2, 0]]], [2, [[0, 1, 1], [0, 1, 1]]], [1, [[0, 0, 2], [0, 0, 2]]]]}"),
        std::string::npos)
        << json.out;
    Outcome tex =
        run(kalvira() + " export --format latex-table --invariants '" + test::fixture(kRot) + "'", dir);
    ASSERT_EQ(tex.code, 0) << tex.err;
    EXPECT_NE(tex.out.find(
                  "I2 & 2 & 4 & 3 & $m_{20}^{2} + \\allowbreak 2 m_{11}^{2} + \\allowbreak m_{02}^{2}$ \\\\"),
              std::string::npos)
        << tex.out;
    // An unknown export format is refused with exit code 2.
    Outcome bad = run(kalvira() + " export --format fortran --invariants '" + test::fixture(kRot) + "'", dir);
    EXPECT_EQ(bad.code, 2);
}

}  // namespace
}  // namespace kalvira
