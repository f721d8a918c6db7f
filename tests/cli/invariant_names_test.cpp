// One name per invariant: for every set (all, irreducible, independent) the invariant that the
// results viewer lists as n. K is the one that `show --label K`, the document's equation K and its
// picture, the `evaluate` column IK and the `export` name IK all mean.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "evaluation/evaluate_files.h"
#include "evaluation/invariant_values.h"
#include "output/results.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

// The result of one run of the program: the exit code stays -1 when the process did not end by
// exiting, and out and err hold what it wrote to standard output and standard error.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Builds a shell command that enters the temporary folder, quotes the binary and each argument in
// single quotes, reads nothing from standard input and sends both outputs to log files in the
// folder; those files are read back after the run, so each call overwrites the previous call's
// logs.
RunResult runKalvira(const TempDir& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.str() + "' && '" + kalviraBinary() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >'" + (dir / "stdout.log") + "' 2>'" + (dir / "stderr.log") + "'";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(dir / "stdout.log");
    r.err = readFile(dir / "stderr.log");
    return r;
}

// Because std::getline drops a trailing separator, "a,b\n" split on '\n' gives one item "a,b",
// while "a,,b" split on ',' keeps the empty middle item.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string item;
    while (std::getline(s, item, sep)) out.push_back(item);
    return out;
}

// The equation of a display as latexequations writes it: the document's line breaks, arrays and
// alignment marks taken out.
std::string flattenDisplay(std::string text) {
    // Whitespace goes first so that the patterns below match however the document spaces them.
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    auto removeAll = [&out](const std::string& what, const std::string& with) {
        for (std::size_t at; (at = out.find(what)) != std::string::npos;) out.replace(at, what.size(), with);
    };
    removeAll("\\begin{array}{rcl}", "");
    removeAll("\\end{array}", "");
    removeAll("&=&", "=");
    removeAll("\\\\", "");
    removeAll("&", "");
    removeAll("$$", "");
    return out;
}

TEST(InvariantNames, EveryOutputNamesAnInvariantAlike) {
    TempDir dir;
    // Every command below gets these options appended after its own arguments by `with`, so all of
    // them address the same family of 6 edges.
    const std::vector<std::string> family = {"--transformation", "affine", "--edges", "6", "-q"};
    auto with = [&family](std::vector<std::string> args) {
        args.insert(args.end(), family.begin(), family.end());
        return args;
    };
    // The pipeline writes the afinv folder and its invariant files, which every later step reads.
    ASSERT_EQ(runKalvira(dir, with({"pipeline"})).exitCode, 0);
    // A point set with weights: the data every column is evaluated on.
    writeFile(dir / "points.csv",
              "x,y,w\n0,0,3\n1,0,1\n2,1,4\n0,3,1\n4,2,5\n3,3,9\n1,5,2\n5,4,6\n2,2,5\n6,1,3\n");

    GenerationParameters p;
    p.transformation = Transformation::Affine;
    p.edgeCount = 6;
    const std::string nameTemplate = dir / "afinv/afinv6";
    // For each set, `file` is appended to the name template to find its .txt and .tex files (empty
    // for the full set, so afinv6.txt), and `suffix` names its pictures.
    const struct {
        LatexSource source;
        const char *word, *suffix, *file;
    } sources[] = {{LatexSource::All, "all", "_all", ""},
                   {LatexSource::Irreducible, "irreducible", "_irred", "irred"},
                   {LatexSource::Independent, "independent", "_indep", "indep"}};
    for (const auto& s : sources) {
        SCOPED_TRACE(s.word);
        // latex writes the document that is searched below, and draw writes the .eps pictures
        // whose existence is checked.
        ASSERT_EQ(runKalvira(dir, with({"latex", "--latex-source", s.word})).exitCode, 0);
        ASSERT_EQ(runKalvira(dir, with({"draw", "--latex-source", s.word})).exitCode, 0);
        const std::string document = readFile(nameTemplate + s.file + ".tex");
        const std::string invariantFile = nameTemplate + s.file + ".txt";

        // evaluate: the columns and their values.
        const RunResult evaluated =
            runKalvira(dir, {"evaluate", "--invariants", invariantFile, "points.csv"});
        ASSERT_EQ(evaluated.exitCode, 0) << evaluated.err;
        // The output is comma-separated with a header line; only the first data row, the values at
        // the first point, is compared.
        const std::vector<std::string> lines = split(evaluated.out, '\n');
        ASSERT_GE(lines.size(), 2u);
        const std::vector<std::string> header = split(lines[0], ','), row = split(lines[1], ',');
        ASSERT_EQ(header.size(), row.size());
        std::map<std::string, double> columns;
        // The header's first column is skipped, so the map holds only the invariant columns, keyed
        // by name such as "I5".
        for (std::size_t i = 1; i < header.size(); ++i) columns[header[i]] = std::stod(row[i]);
        // export: the same names.
        const RunResult exported =
            runKalvira(dir, {"export", "--invariants", invariantFile, "--format", "json"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;

        // The viewer's list.
        const ResultList list = readresults(p, resultfiles(nameTemplate, s.source));
        ASSERT_FALSE(list.entries.empty());
        // With equal sizes and one column per entry name, each listed invariant must match exactly
        // one distinct column.
        ASSERT_EQ(list.entries.size(), columns.size());
        bool renamed = false;
        for (const ResultEntry& e : list.entries) {
            const std::string name = "I" + std::to_string(e.label);
            SCOPED_TRACE(name);
            ASSERT_FALSE(e.damaged);
            // Set once any entry's label differs from its record number; only the independent set
            // is expected to renumber.
            renamed = renamed || e.label != e.record;
            // evaluate: the column of that name holds this polynomial's value.
            ASSERT_EQ(columns.count(name), 1u);
            // The entry's polynomial is put in a set of its own under its label, compiled and
            // evaluated on the same points without the command line, giving an independent value
            // for the column.
            InvariantSet one;
            std::string error;
            ASSERT_EQ(makeinvariantset({e.inv}, {e.label}, one, error), 0) << error;
            CompiledInvariants compiled;
            ASSERT_EQ(compileinvariants(one, one.maxOrder, compiled, error), 0) << error;
            const EvaluatedFile value = evaluatefile(dir / "points.csv", one, compiled, EvaluateOptions(), 1);
            ASSERT_TRUE(value.ok) << value.error;
            // A relative tolerance of 1e-12 with a tiny absolute term, so a column whose value is
            // zero must still match almost exactly.
            EXPECT_NEAR(value.values[0], columns[name], 1e-12 * std::fabs(columns[name]) + 1e-300);
            // export: a function of that name.
            EXPECT_NE(exported.out.find("\"name\": \"" + name + "\""), std::string::npos);
            // show --label K: this polynomial.
            const RunResult shown = runKalvira(
                dir, with({"show", "--latex-source", s.word, "--plain", "--label", std::to_string(e.label)}));
            ASSERT_EQ(shown.exitCode, 0) << shown.err;
            // rfind with position 0 only tests for a prefix: the output must start with "n. K:".
            EXPECT_EQ(shown.out.rfind("n. " + std::to_string(e.label) + ":", 0), 0u) << shown.out;
            EXPECT_NE(shown.out.find("  " + plainequations(e, p)[0] + "\n"), std::string::npos) << shown.out;
            // The document: equation K is this polynomial, and its picture is graph<suffix>K.
            const std::string equation = latexequations(e, p)[0];
            const std::string symbol = "I_{" + std::to_string(e.label) + "}";
            // A short equation follows its symbol with "=", one broken over lines in an array with
            // "&=&".
            std::size_t at = document.find(symbol + "=");
            if (at == std::string::npos) at = document.find(symbol + "&=&");
            ASSERT_NE(at, std::string::npos);
            // The equation's text runs from its symbol up to the "Generating graph:" line that
            // follows it.
            const std::size_t graph = document.find("Generating graph:", at);
            ASSERT_NE(graph, std::string::npos);
            EXPECT_EQ(flattenDisplay(document.substr(at, graph - at)), equation);
            const std::string picture = std::string("graph") + s.suffix + std::to_string(e.label);
            EXPECT_NE(document.find("{" + picture + "}\n", graph), std::string::npos);
            // The picture must come after that caption but before the centred block closes, so it
            // belongs to this equation and not a later one.
            EXPECT_LT(document.find("{" + picture + "}\n", graph), document.find("\\end{center}", graph));
            EXPECT_TRUE(std::filesystem::exists(nameTemplate + "/" + picture + ".eps"));
        }
        // The independent set keeps the numbers of the set it was chosen from (17 of 18: one is left
        // out, so later ones are not their positions).
        EXPECT_EQ(renamed, s.source == LatexSource::Independent);
        if (s.source == LatexSource::Independent) {
            // The independent document names the irreducible file as the source of its numbers and
            // the list records the labels file, while the other sets are numbered by position in
            // their own file.
            EXPECT_NE(document.find("afinv6irred.txt}, the set the dependence elimination read"),
                      std::string::npos);
            EXPECT_EQ(list.labelsFile, nameTemplate + "labels.txt");
        } else {
            EXPECT_NE(
                document.find("its position in the file \\texttt{afinv6" + std::string(s.file) + ".txt}"),
                std::string::npos);
        }
    }
}

TEST(InvariantNames, LabelsFileThatDoesNotFitNamesByPositionEverywhere) {
    TempDir dir;
    const std::vector<std::string> family = {"--transformation", "affine", "--edges", "4", "-q"};
    auto with = [&family](std::vector<std::string> args) {
        args.insert(args.end(), family.begin(), family.end());
        return args;
    };
    ASSERT_EQ(runKalvira(dir, with({"pipeline"})).exitCode, 0);
    const std::string nameTemplate = dir / "afinv/afinv4";
    const std::string labels = readFile(nameTemplate + "labels.txt");
    GenerationParameters p;
    p.transformation = Transformation::Affine;
    p.edgeCount = 4;
    // The pipeline's labels file for 4 edges numbers the independent invariants 1 to 4 in order.
    ASSERT_EQ(labels, "1 2 3 4 ");
    // A labels file that fits names the invariants...
    writeFile(nameTemplate + "labels.txt", "8 6 7 5 ");
    EXPECT_EQ(readresults(p, resultfiles(nameTemplate, LatexSource::Independent)).entries[0].label, 8);
    // ... one too short, with a number twice, a word or a 0 names none of them.
    for (const char* bad : {"5 6 ", "5 5 7 8 ", "5 x 7 8 ", "0 6 7 8 "}) {
        SCOPED_TRACE(bad);
        writeFile(nameTemplate + "labels.txt", bad);
        const ResultList list = readresults(p, resultfiles(nameTemplate, LatexSource::Independent));
        ASSERT_FALSE(list.entries.empty());
        // On refusal every label falls back to its record number and no labels file is reported.
        for (const ResultEntry& e : list.entries) EXPECT_EQ(e.label, e.record);
        EXPECT_TRUE(list.labelsFile.empty());
        InvariantSet set;
        std::string error;
        ASSERT_EQ(readinvariantset(nameTemplate + "indep.txt", p, set, error), 0) << error;
        // The set reader falls back to positions 1 to n as well and carries the refusal as a
        // warning, which latex prints while still exiting with 0.
        for (std::size_t i = 0; i < set.labels.size(); ++i) EXPECT_EQ(set.labels[i], static_cast<int>(i) + 1);
        EXPECT_NE(set.warning.find("does not give one number per invariant"), std::string::npos);
        const RunResult latex = runKalvira(dir, with({"latex"}));
        EXPECT_EQ(latex.exitCode, 0);
        EXPECT_NE(latex.err.find("does not give one number per invariant"), std::string::npos);
        EXPECT_NE(readFile(nameTemplate + "indep.tex").find("its position in the file"), std::string::npos);
    }
    writeFile(nameTemplate + "labels.txt", labels);
}

}  // namespace
}  // namespace kalvira::test
