// End-to-end tests of the kalvira command: options, exit codes, output files and Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

// exitCode is -1 when the process did not end through exit; out and err hold the captured standard
// output and standard error.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs kalvira with the arguments, standard input from /dev/null, and collects its outputs.
RunResult runKalvira(const TempDir& dir, const std::vector<std::string>& args) {
    // Each argument is wrapped in single quotes so that the shell passes it as one word. The
    // command runs inside the temporary folder, so relative output folders are created there.
    std::string cmd = "cd '" + dir.str() + "' && '" + kalviraBinary() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    // Standard input comes from /dev/null, so a run that asks for input cannot wait. Both logs are
    // plain files in the folder, which is why the refusal test counts only directories.
    cmd += " </dev/null >'" + (dir / "stdout.log") + "' 2>'" + (dir / "stderr.log") + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    // A process killed by a signal, rather than one that exited, is reported as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(dir / "stdout.log");
    r.err = readFile(dir / "stderr.log");
    return r;
}

// Each bad option, value or subcommand, including no subcommand at all, must end with exit code 2
// and a message that names the offending word.
TEST(CommandLine, RefusesBadValuesBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // part of the message on standard error
    } cases[] = {
        {{"generate", "--transformation", "shear"}, "--transformation"},
        {{"generate", "--edges", "x"}, "--edges"},
        {{"generate", "--contravariant-rank", "-1"}, "--contravariant-rank"},
        {{"generate", "--symmetric", "1"}, "--symmetric"},
        {{"reduce", "--rank-test", "approximate"}, "--rank-test"},
        {{"independent", "--rank-test", "1e-7"}, "--rank-test"},
        {{"frobnicate"}, "subcommand"},
        {{"generate", "--threads", "-1"}, "--threads"},
        {{"reduce", "--threads", "2"}, "--threads"},
        {{}, "subcommand"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = runKalvira(dir, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.expected;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // Nothing was written but the logs.
        int entries = 0;
        // Only directories are counted, because the two log files are always present; an output
        // folder would show that a command had begun its work.
        for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_directory() ? 1 : 0;
        EXPECT_EQ(entries, 0);
    }
}

TEST(CommandLine, RefusedParametersExitWithTwoAndTheMessage) {
    TempDir dir;
    // Options that parse but are refused in combination also exit with 2, and the message names
    // the check that refused them.
    RunResult r = runKalvira(dir, {"generate", "--contravariant-rank", "1", "--covariant-rank", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Error testinvequality: The covariant rank 1 cannot be used in rotation."),
              std::string::npos)
        << r.err;
}

TEST(CommandLine, GenerateAndAddEdgeWriteTheSequence) {
    TempDir dir;
    RunResult g = runKalvira(dir, {"generate", "--edges", "2", "--min-order", "1"});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // The counts add up: 10 graphs, minus 0 zeros and 3 identical, leave 7 written.
    EXPECT_EQ(g.out, "10 graphs, 0 zeros, 3 identical, 7 written.\n");
    const auto folder = dir.path() / "rotinvo";
    EXPECT_TRUE(std::filesystem::exists(folder / "rotinvo2.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "rotinvo2g.txt"));
    EXPECT_NE(
        readFile(folder / "rotinvo2_statistics.txt").find("Statistics for 2 edges of graphs:\n10 graphs"),
        std::string::npos);

    // add-edge reads the two-edge sequence written above, so it must run after generate in the
    // same folder.
    RunResult a = runKalvira(dir, {"add-edge", "--edges", "2", "--min-order", "1"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const std::string stats = readFile(folder / "rotinvo3_statistics.txt");
    EXPECT_NE(stats.find("Statistics for 2 edges"), std::string::npos);
    EXPECT_NE(stats.find("Statistics for 3 edges"), std::string::npos);
    // The three-edge file starts with the copied two-edge invariants.
    const std::string two = readFile(folder / "rotinvo2.txt");
    // The opening bytes of the three-edge file, as many as the two-edge file holds, must match it
    // byte for byte.
    EXPECT_EQ(readFile(folder / "rotinvo3.txt").substr(0, two.size()), two);
}

TEST(CommandLine, ThreadsTheIsomorphismCacheAndSkippingChangeNoByte) {
    // reference holds the two files and the standard output of the first setting, and every later
    // setting must reproduce them exactly.
    std::string reference;
    const std::vector<std::vector<std::string>> settings = {{"--threads", "1", "--no-isomorphism-cache"},
                                                            {"--threads", "2"},
                                                            {"--threads", "3", "--no-isomorphism-cache"},
                                                            {"--threads", "1", "--no-skipping"},
                                                            {"--threads", "2", "--no-skipping"}};
    for (const auto& setting : settings) {
        TempDir dir;
        std::vector<std::string> args = {"generate", "--transformation", "affine", "--edges", "6", "-q"};
        args.insert(args.end(), setting.begin(), setting.end());
        RunResult r = runKalvira(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string files =
            readFile(dir / "afinv/afinv6.txt") + readFile(dir / "afinv/afinv6g.txt") + r.out;
        // The runs must report identical graphs, so the work that the thread count, cache and
        // skipping options change actually takes place.
        EXPECT_NE(r.out.find("identical"), std::string::npos);
        // The first setting has no reference yet, so its own output becomes the reference and the
        // comparison for it holds trivially.
        if (reference.empty()) reference = files;
        EXPECT_EQ(files, reference) << setting[1];
    }
}

TEST(CommandLine, MixedDimensionalityForcesIndependentTransformations) {
    TempDir dir;
    RunResult g = runKalvira(dir, {"generate", "--dimensionality", "2D3D", "--contravariant-rank", "1",
                                   "--edges", "1", "--transformations", "total"});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "rot2D3Dvectadifbinv")) << g.err;
}

TEST(CommandLine, MissingParentFolderFailsWithThePathMessage) {
    TempDir dir;
    // The options are valid and only the template's parent folders are missing, so the expected
    // code is 1 rather than the 2 given for refused options.
    RunResult g = runKalvira(dir, {"generate", "--template", dir / "no/such/place/"});
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_NE(g.err.find("Error in StartNewSequence: Path '"), std::string::npos) << g.err;
    // The message must quote the missing folder twice: once in the explanation and once in the
    // suggested mkdir -p command.
    EXPECT_NE(g.err.find("' was not found. The folder '" + (dir / "no/such/place/") +
                         "' does not exist: create it (mkdir -p '" + (dir / "no/such/place/") + "')"),
              std::string::npos)
        << g.err;
}

TEST(CommandLine, InterruptStopsAndKeepsWholeRecords) {
    TempDir dir;
    const std::string log = dir / "stderr.log";
    // The child execs kalvira directly, without a shell, so the SIGINT below reaches kalvira
    // itself and not a shell around it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit codes 99 and 98 mark a failed chdir or a failed exec in the child, so they cannot
        // be confused with a code kalvira chose.
        if (chdir(dir.str().c_str()) != 0) _exit(99);
        freopen("/dev/null", "r", stdin);
        freopen((dir / "stdout.log").c_str(), "w", stdout);
        freopen(log.c_str(), "w", stderr);
        // execl takes its argument list up to a null pointer, which must be cast to char*.
        execl(kalviraBinary().c_str(), "kalvira", "generate", "--transformation", "affine",
              "--dimensionality", "3D", "--edges", "9", "--min-order", "0", static_cast<char*>(nullptr));
        _exit(98);
    }
    // Wait until the run shows its first progress line, then interrupt it.
    const auto file = dir.path() / "af3Dinvzo" / "af3Dinvzo9.txt";
    // Polls every 25 ms for at most 400 rounds, about 10 seconds, until the log exists and is
    // non-empty. The signal is sent even if that never happens.
    for (int i = 0; i < 400 && (!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 follows the shell convention of 128 plus the number of SIGINT, which is 2.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(readFile(log).find("Cancelled"), std::string::npos);
    // A stopped run writes nothing on standard output; its Cancelled message goes to standard
    // error.
    EXPECT_EQ(readFile(dir / "stdout.log"), "");
    // No statistics block after a stop, no complete files, and the partial invariant file ends with
    // a whole record.
    EXPECT_EQ(readFile(dir.path() / "af3Dinvzo" / "af3Dinvzo9_statistics.txt").find("Statistics"),
              std::string::npos);
    // The complete invariant file must not exist; only the .partial.txt file may.
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string inv = readFile(dir.path() / "af3Dinvzo" / "af3Dinvzo9.partial.txt");
    // An empty partial file is accepted without further checks; otherwise its last byte must be a
    // newline.
    if (!inv.empty()) {
        EXPECT_EQ(inv.back(), '\n');
    }
}

}  // namespace
}  // namespace kalvira::test

namespace kalvira::test {
namespace {

// pipeline runs every step for one example, and verify then reads the independent invariants with
// the same options.
TEST(CommandLine, PipelineWritesEveryOutputAndVerifyAcceptsIt) {
    TempDir dir;
    const std::vector<std::string> example = {"--transformation", "affine", "--min-order", "1",
                                              "--edges",          "4"};
    std::vector<std::string> args = {"pipeline"};
    args.insert(args.end(), example.begin(), example.end());
    RunResult r = runKalvira(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto folder = dir.path() / "afinvo";
    // The files checked cover the steps: the sequence, the irreducible and independent invariants,
    // the independent graphs, the LaTeX, the labels and one EPS picture.
    for (const char* name : {"afinvo4.txt", "afinvo4irred.txt", "afinvo4indep.txt", "afinvo4gindep.txt",
                             "afinvo4indep.tex", "afinvo4labels.txt", "afinvo4/graph_indep1.eps"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    // The progress line of the eighth of eight steps shows that the pipeline reached its end.
    EXPECT_NE(r.err.find("[8/8] draw graphs"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("The number of irreducible invariants: "), std::string::npos) << r.out;

    args = {"verify", "--latex-source", "independent"};
    args.insert(args.end(), example.begin(), example.end());
    RunResult v = runKalvira(dir, args);
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    // Every independent invariant must pass: none may be reported as not invariant or as
    // vanishing.
    EXPECT_NE(v.out.find(" invariant, 0 not invariant, 0 vanishing"), std::string::npos) << v.out;
}

TEST(CommandLine, RankTestOptionOfReduceAndIndependent) {
    // On a small sequence both rank tests agree: the same files whichever is asked for.
    TempDir dir;
    // pipeline first writes the files that reduce and independent then read.
    ASSERT_EQ(runKalvira(dir, {"pipeline", "--edges", "4", "--min-order", "2"}).exitCode, 0);
    const auto folder = dir.path() / "rotinv";
    std::map<std::string, std::string> outputs[2];
    const char* tests[] = {"exact", "numeric"};
    // Both rank tests rewrite the same four files in the same folder, so each round's files are
    // read right after its runs, before the next round overwrites them.
    for (int i = 0; i < 2; ++i) {
        for (const char* command : {"reduce", "independent"}) {
            RunResult r =
                runKalvira(dir, {command, "--edges", "4", "--min-order", "2", "--rank-test", tests[i]});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
        }
        for (const char* name :
             {"rotinv4irred.txt", "rotinv4girred.txt", "rotinv4indep.txt", "rotinv4labels.txt"})
            outputs[i][name] = readFile(folder / name);
    }
    // The maps compare keys and bytes, so every file must be identical under both rank tests.
    EXPECT_EQ(outputs[0], outputs[1]);
    // A non-empty independent file keeps the equality from holding only because both outputs are
    // empty.
    EXPECT_FALSE(outputs[0]["rotinv4indep.txt"].empty());
}

TEST(CommandLine, VerifyFailsOnACorruptedInvariant) {
    TempDir dir;
    ASSERT_EQ(runKalvira(dir, {"generate", "--edges", "2"}).exitCode, 0);
    // The first term of the first invariant gets another coefficient.
    const auto file = dir.path() / "rotinv" / "rotinv2.txt";
    std::string text = readFile(file);
    // The first ' \n' ends the first header line, so +2 points at the first character of the first
    // term, its coefficient.
    const std::size_t line = text.find(" \n") + 2;  // after the first header
    // The edit below depends on the first coefficient being the single digit 1, which this
    // assertion checks.
    ASSERT_EQ(text.substr(line, 2), "1 ");
    // Changing 1 to 3 keeps the file well formed, so verify reads it and must find the invariant
    // false, exiting with 1.
    text.replace(line, 1, "3");
    writeFile(file, text);
    RunResult v = runKalvira(dir, {"verify", "--edges", "2", "--latex-source", "all"});
    EXPECT_EQ(v.exitCode, 1);
    EXPECT_NE(v.out.find("Invariant 1: not invariant"), std::string::npos) << v.out;
}

}  // namespace
}  // namespace kalvira::test

namespace kalvira::test {
namespace {

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // Each new search starts at at + 1, so overlapping matches count too: 'aaa' holds 'aa' twice.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each tool is looked up with the shell's command -v, and the first missing tool makes the result
// false.
bool haveTools(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) != 0) return false;
    return true;
}

std::string shellOutput(const std::string& command) {
    std::string out;
    // Collects the command's whole standard output; an empty string comes back when popen fails.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The example of `make run`, in a folder whose name a shell would take apart: the PDF, the three
// picture formats, and formulas on the terminal.
TEST(CommandLine, ExampleOfMakeRunGivesPdfPicturesAndFormulas) {
    if (!haveTools({"latex", "dvips", "ps2pdf", "gs", "pdftotext"}))
        GTEST_SKIP() << "latex, dvips, ps2pdf, gs or pdftotext is missing.";
    TempDir dir;
    // The folder name holds $(...), backquotes and &, which a shell would run or split in an
    // unquoted path. The checks below require that no pwned file appears.
    const std::string odd = "a $(touch pwned); `touch pwned2` & folder";
    std::filesystem::create_directories(dir.path() / odd);
    const std::vector<std::string> example = {"--transformation", "affine", "--min-order", "1",
                                              "--edges",          "4",      "--template",  dir / odd + "/"};
    std::vector<std::string> args = {"pipeline", "--pdf", "--picture-format", "eps,svg,png"};
    args.insert(args.end(), example.begin(), example.end());
    const RunResult r = runKalvira(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[9/9] compile PDF"), std::string::npos) << r.err;
    for (const char* name : {"pwned", "pwned2"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / name));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / odd / name));
    }
    int invariants = 0, pages = 0;
    const std::size_t at = r.out.find("Transcripted ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // 13 is the length of 'Transcripted ', so atoi reads the number that follows it.
    invariants = std::atoi(r.out.c_str() + at + 13);
    ASSERT_GT(invariants, 0);
    const auto folder = dir.path() / odd / "afinvo";
    const std::string pdf = (folder / "afinvo4indep.pdf").string();
    const std::size_t written = r.out.find("PDF written: " + pdf + " (");
    ASSERT_NE(written, std::string::npos) << r.out;
    // 15 is the length of 'PDF written: ' (13) plus ' (' (2). With the path's length added, atoi
    // reads the page count reported after it.
    pages = std::atoi(r.out.c_str() + written + 15 + pdf.size());
    EXPECT_GE(pages, 1);
    // Ghostscript counts the same pages, and the text holds one graph section per invariant.
    const std::string copy = dir / "plain.pdf";  // a name without quotes for the shell commands below
    std::filesystem::copy_file(pdf, copy);
    // Ghostscript opens the copy from a PostScript string and prints pdfpagecount; -dNOSAFER lets
    // its file operator open the PDF. Its count must equal the one kalvira reported.
    EXPECT_EQ(std::atoi(shellOutput("gs -q -dNODISPLAY -dNOSAFER -c \"(" + copy +
                                    ") (r) file runpdfbegin pdfpagecount = quit\" 2>&1")
                            .c_str()),
              pages);
    const std::string text = shellOutput("pdftotext '" + copy + "' - 2>&1");
    // Each invariant must give exactly one 'Generating graph:' section in the PDF's text.
    EXPECT_EQ(occurrences(text, "Generating graph:"), invariants) << text;
    EXPECT_NE(text.find("I1 = m20 m02"), std::string::npos) << text;
    // Only the PDF joined the document: no LaTeX by-products beside it.
    for (const char* ext : {".aux", ".log", ".dvi", ".ps"})
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string("afinvo4indep") + ext))) << ext;
    // The pictures carry the invariants' names: their numbers in the labels file.
    std::istringstream labels(readFile(folder / "afinvo4labels.txt"));
    int pictures = 0;
    // Each number in the labels file names three pictures, and the count of numbers read must
    // equal the count of invariants.
    for (int n; labels >> n; ++pictures)
        for (const char* ext : {".eps", ".svg", ".png"})
            EXPECT_TRUE(
                std::filesystem::exists(folder / "afinvo4" / ("graph_indep" + std::to_string(n) + ext)))
                << n << ext;
    EXPECT_EQ(pictures, invariants);

    args = {"show"};
    args.insert(args.end(), example.begin(), example.end());
    RunResult s = runKalvira(dir, args);
    EXPECT_EQ(s.exitCode, 0) << s.err;
    // show prints one ': weight ' line for each invariant.
    EXPECT_EQ(occurrences(s.out, ": weight "), invariants) << s.out;
    EXPECT_NE(s.out.find("n. 1: weight 4, degree 2, 2 terms\n  I₁ = m₂₀m₀₂ - m₁₁²\n"), std::string::npos)
        << s.out;
    // --plain switches to ASCII formulas and --label 2 selects a single invariant, so the whole
    // output can be compared exactly.
    args.insert(args.end(), {"--plain", "--label", "2"});
    s = runKalvira(dir, args);
    EXPECT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.out,
              "n. 2: weight 4, degree 3, 3 terms\n  I_2 = m10**2*m02 - 2*m10*m01*m11 + m01**2*m20\n\n");
    // This sequence has no label 99, so show must exit with 1 and name the missing invariant.
    args.back() = "99";
    s = runKalvira(dir, args);
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_NE(s.err.find("has no invariant n. 99."), std::string::npos) << s.err;
}

TEST(CommandLine, ShowListsTheOthersWhenARecordIsDamaged) {
    TempDir dir;
    ASSERT_EQ(runKalvira(dir, {"generate", "--edges", "2"}).exitCode, 0);
    const auto file = dir.path() / "rotinv" / "rotinv2.txt";
    std::string text = readFile(file);
    // An empty line appears as two newlines in a row; second points at the first of them.
    const std::size_t second = text.find("\n\n", 1);  // the empty line before the second record
    ASSERT_NE(second, std::string::npos);
    // second + 2 is the start of the second record's header, and the ' \n' after it ends that
    // header, so term is the start of its first term line.
    const std::size_t term = text.find(" \n", second + 2) + 2;  // its first term
    // A leading 'x' makes that term unreadable, which damages only the second record.
    text.insert(term, "x");
    writeFile(file, text);
    const RunResult s = runKalvira(dir, {"show", "--edges", "2", "--latex-source", "all"});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_NE(s.out.find("n. 1: weight"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("n. 2: damaged record, not shown"), std::string::npos) << s.out;
    EXPECT_NE(s.err.find("The invariant n. 2 in the file"), std::string::npos) << s.err;
    // The third record follows the damaged one and is shown whole.
    EXPECT_NE(s.out.find("n. 3: weight 4, degree 2, 3 terms\n  Φ₃ = m₂₀² + 2m₂₀m₀₂ + m₀₂²\n"),
              std::string::npos)
        << s.out;
}

// Bytes in which no record can be found are refused like evaluate and export refuse them; an empty
// file is a sequence without invariants.
TEST(CommandLine, ShowRefusesAFileWithoutRecords) {
    TempDir dir;
    ASSERT_EQ(runKalvira(dir, {"generate", "--edges", "2"}).exitCode, 0);
    const auto file = dir.path() / "rotinv" / "rotinv2.txt";
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential generator with a fixed seed gives the same bytes on every run.
        // Adding (state >> 16) % 90 to '!' yields characters from '!' through 'z'.
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>('!' + (state >> 16) % 90);  // printable, never three numbers in a row
    }
    writeFile(file, noise);
    const RunResult s = runKalvira(dir, {"show", "--edges", "2", "--latex-source", "all"});
    EXPECT_EQ(s.exitCode, 1) << s.out;
    EXPECT_NE(s.err.find("holds no invariants"), std::string::npos) << s.err;
    // A file of only blank lines holds no record but is not an error: show exits with 0 and
    // reports 0 invariants.
    writeFile(file, "\n \n");
    const RunResult e = runKalvira(dir, {"show", "--edges", "2", "--latex-source", "all"});
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_NE(e.out.find("0 invariants"), std::string::npos) << e.out;
}

TEST(CommandLine, DrawingOptionsReachThePictures) {
    TempDir dir;
    ASSERT_EQ(runKalvira(dir, {"generate", "--edges", "2"}).exitCode, 0);
    struct Case {
        std::vector<std::string> extra;
        bool eps, wholeBox, svg, png;
    } cases[] = {
        {{}, true, true, false, false},  // the border is on unless --no-border is given
        {{"--border", "--picture-format", "svg,png"}, false, false, true, true},
        {{"--no-border", "--picture-format", "eps,png"}, true, false, false, true},
    };
    for (const Case& c : cases) {
        // The previous case's pictures are removed, so each existence check reflects only this
        // run.
        std::filesystem::remove_all(dir.path() / "rotinv" / "rotinv2");
        std::vector<std::string> args = {"draw", "--edges", "2", "--latex-source", "all"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = runKalvira(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto picture = dir.path() / "rotinv" / "rotinv2" / "graph_all1";
        EXPECT_EQ(std::filesystem::exists(picture.string() + ".eps"), c.eps);
        if (c.eps) {
            // A bounding box covering the whole 256 by 256 picture is expected only in the case
            // where the border is on and EPS is written.
            EXPECT_EQ(
                readFile(picture.string() + ".eps").find("%%BoundingBox: 0 0 256 256\n") != std::string::npos,
                c.wholeBox);
        }
        EXPECT_EQ(std::filesystem::exists(picture.string() + ".svg"), c.svg);
        EXPECT_EQ(std::filesystem::exists(picture.string() + ".png"), c.png);
    }
    // An unknown picture format is refused as an option, with exit code 2 and the option named in
    // the message.
    const RunResult bad = runKalvira(dir, {"draw", "--picture-format", "eps,gif"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--picture-format"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace kalvira::test
