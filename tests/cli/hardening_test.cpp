// The command line and the drivers under a failing machine and a hostile user: full disks, stopped
// reruns, missing inputs, out-of-range values and the stop at large edge counts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "core/generation_parameters.h"
#include "dependence/dependence_driver.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs kalvira in `dir` with standard input from /dev/null; the logs go to `logs`.
Outcome kalvira(const std::string& dir, const std::vector<std::string>& args, const std::string& logs) {
    std::string cmd = "cd '" + dir + "' && '" + kalviraBinary() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >'" + logs + "/out.log' 2>'" + logs + "/err.log'";
    const int status = std::system(cmd.c_str());
    Outcome r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(logs + "/out.log");
    r.err = readFile(logs + "/err.log");
    return r;
}

// Every regular file below `folder` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = readFile(e.path());
    return files;
}

bool hasTemporaryFiles(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
    return false;
}

const std::vector<std::string> kSequence = {"--transformation", "affine", "--min-order", "1", "--edges", "4"};

std::vector<std::string> with(std::vector<std::string> head,
                              const std::vector<std::string>& tail = kSequence) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Fills the file system of `folder` until nothing more can be written.
void fillUp(const fs::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 1 << 20 && filler.write(block.data(), block.size()); ++i) {
    }
    filler.close();
    // Small files can still take the rest of a page.
    for (int i = 0; i < 64; ++i) std::ofstream(folder / ("f" + std::to_string(i))) << std::string(512, 'x');
}

// On a full disk every command ends with exit 1 and a message naming the file, leaves no temporary
// or half-written file, and the previous results stay as they were.
TEST(FullDisk, EveryCommandFailsAndKeepsThePreviousResults) {
    if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs can only be mounted by root";
    TempDir dir;
    const std::string mountPoint = dir / "disk";
    fs::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "mounting a tmpfs failed: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    ASSERT_EQ(kalvira(mountPoint, with({"pipeline", "-q"}), dir.str()).exitCode, 0)
        << readFile(dir / "err.log");
    const fs::path folder = fs::path(mountPoint) / "afinvo";
    fillUp(mountPoint);
    const auto before = snapshot(folder);

    struct Case {
        std::vector<std::string> args;
        std::string file;  // part of the name the message must give
    } cases[] = {
        {with({"reduce"}), "afinvo4"},
        {with({"independent", "--derivatives", "write"}), "afinvo4"},
        {with({"latex"}), "afinvo4indep.tex"},
        {with({"draw"}), "graph_indep"},
        {with({"add-edge"}), "afinvo5"},
        {with({"generate"}, {"--transformation", "affine", "--min-order", "0", "--edges", "3"}), "afinvzo3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome r = kalvira(mountPoint, with(c.args, {"-q"}), dir.str());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No space left on device."), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_FALSE(hasTemporaryFiles(mountPoint));
    }
    // The stopped generation keeps whole records only.
    const fs::path zo = fs::path(mountPoint) / "afinvzo" / "afinvzo3.txt";
    if (fs::exists(zo)) {
        const std::string text = readFile(zo);
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

// A run on several threads writes its records on a thread of its own: a record that cannot be
// written (here beyond the file size limit) still ends the run with the message and exit 1, and the
// previous sequence stays as it was, with no temporary or partial files left.
TEST(FullDisk, RecordsOfARunOnSeveralThreads) {
    TempDir dir;
    const std::vector<std::string> family = {"--transformation", "affine", "--dimensionality", "2D",
                                             "--edges",          "7"};
    ASSERT_EQ(kalvira(dir.str(), with({"generate", "-q"}, family), dir.str()).exitCode, 0)
        << readFile(dir / "err.log");
    const fs::path folder = dir.path() / "afinv";
    const auto before = snapshot(folder);
    // Room for a copy of the 7-edge records and a few more (the 8-edge file is several times larger).
    const std::uintmax_t limit = fs::file_size(folder / "afinv7.txt") / 512 + 40;
    std::string cmd = "cd '" + dir.str() + "' && trap '' XFSZ && ulimit -f " + std::to_string(limit) +
                      " && '" + kalviraBinary() + "' add-edge -q --threads 2 --checkpoint-interval 0";
    for (const std::string& a : family) cmd += " '" + a + "'";
    cmd += " </dev/null >'" + dir.str() + "/out.log' 2>'" + dir.str() + "/err.log'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = readFile(dir / "err.log");
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("afinv8"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot be written: File too large."), std::string::npos) << err;
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_FALSE(hasTemporaryFiles(folder));
}

// A statistics file that is a link to /dev/full: the record cannot be written, the command says
// so and ends with exit 1.
TEST(FullDisk, StatisticsLinkedToDevFull) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    TempDir dir;
    ASSERT_EQ(kalvira(dir.str(), with({"pipeline", "-q"}), dir.str()).exitCode, 0)
        << readFile(dir / "err.log");
    const fs::path statistics = dir.path() / "afinvo" / "afinvo4_statistics.txt";
    for (const std::string command : {"reduce", "independent"}) {
        SCOPED_TRACE(command);
        fs::remove(statistics);
        fs::create_symlink("/dev/full", statistics);
        const Outcome r = kalvira(dir.str(), with({command, "-q"}), dir.str());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(
            r.err.find("The file '" + statistics.string() + "' cannot be written: No space left on device."),
            std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("The number of"), std::string::npos) << r.out;
    }
}

// A stopped rerun leaves the previous results of reduce, independent and latex untouched.
TEST(StoppedRerun, KeepsThePreviousResults) {
    TempDir dir;
    ASSERT_EQ(kalvira(dir.str(), with({"pipeline", "-q"}), dir.str()).exitCode, 0)
        << readFile(dir / "err.log");
    const fs::path folder = dir.path() / "afinvo";
    const auto before = snapshot(folder);
    ASSERT_TRUE(before.count("afinvo4irred.txt") && before.count("afinvo4indep.txt") &&
                before.count("afinvo4labels.txt") && before.count("afinvo4indep.tex"));

    GenerationParameters p;
    p.transformation = Transformation::Affine;
    p.minimumMomentOrder = 1;
    p.edgeCount = 4;
    AdditionalOptions o;
    using Command = std::function<CommandStatus(GenerationParameters&, std::string&, RecordingReporter&)>;
    const std::pair<const char*, Command> commands[] = {
        {"reduce", [](GenerationParameters& q, std::string& last,
                      RecordingReporter& r) { return eliminatereducible(q, last, AdditionalOptions(), r); }},
        {"independent", [&o](GenerationParameters& q, std::string& last,
                             RecordingReporter& r) { return eliminatedependent(q, last, o, r); }},
        {"latex", [&o](GenerationParameters& q, std::string& last,
                       RecordingReporter& r) { return createlatex(q, last, o, r); }},
    };
    int stopped = 0;
    for (const auto& [name, command] : commands) {
        // Stops at several points of the run: reading, the middle and late in the run.
        for (int stopAt : {1, 3, 12}) {
            SCOPED_TRACE(std::string(name) + " stopped at poll " + std::to_string(stopAt));
            GenerationParameters q = p;
            q.nameTemplate = dir.str() + "/";
            std::string last;
            RecordingReporter r(stopAt);
            const CommandStatus status = command(q, last, r);
            if (r.polls < stopAt) continue;  // the run ended before that poll
            ++stopped;
            EXPECT_EQ(status, CommandStatus::Cancelled);
            EXPECT_EQ(snapshot(folder), before);
            EXPECT_FALSE(hasTemporaryFiles(folder));
        }
    }
    EXPECT_GE(stopped, 7);
}

TEST(AddEdge, WithoutThePreviousSequenceNothingIsWritten) {
    TempDir dir;
    const Outcome r = kalvira(dir.str(), {"add-edge", "--edges", "3"}, dir.str());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error in AddEdge: The file '"), std::string::npos) << r.err;
    // The cause names the folder that is missing, not only the file.
    EXPECT_NE(
        r.err.find("rotinv3.txt' of the previous sequence cannot be open: No such file or directory (the "
                   "folder '" +
                   (dir / "rotinv") + "' does not exist)."),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "rotinv" / "rotinv4.txt"));

    // With the invariants but without their graphs, nothing is appended either.
    ASSERT_EQ(kalvira(dir.str(), {"generate", "--edges", "3"}, dir.str()).exitCode, 0);
    fs::remove(dir.path() / "rotinv" / "rotinv3g.txt");
    const Outcome g = kalvira(dir.str(), {"add-edge", "--edges", "3"}, dir.str());
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_NE(g.err.find("rotinv3g.txt' of the previous sequence cannot be open"), std::string::npos)
        << g.err;
    EXPECT_FALSE(fs::exists(dir.path() / "rotinv" / "rotinv4.txt"));
    EXPECT_FALSE(hasTemporaryFiles(dir.path()));
}

// Values that would write outside the template, under another run's names, or into the pictures
// are refused before anything runs.
TEST(BadValues, AreRefusedWithReadableMessages) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        std::string unexpected;  // must not be in the message
    } cases[] = {
        {{"generate", "--min-order", "-1"}, "--min-order", ""},
        {{"generate", "--prefix", "../../x"}, "The file name prefix '../../x' cannot contain", ""},
        {{"reduce", "--suffix", "a/b"}, "The file name suffix 'a/b' cannot contain", ""},
        {{"independent", "--tolerance-svd", "nan"}, "--tolerance-svd", ""},
        {{"independent", "--tolerance-rref", "inf"}, "--tolerance-rref", ""},
        {{"independent", "--tolerance-svd", "-1"}, "is not a finite number of 0 or more", "179769313"},
        {{"draw", "--coordinate-color", "-1,300,0"}, "--coordinate-color", ""},
        {{"draw", "--covariant-color", "0,0,256"}, "0..255", ""},
        // Result ranks whose components no memory holds: refused before anything runs, with the
        // largest the dimensions allow.
        {{"generate", "--dimensionality", "3D", "--contravariant-rank", "25", "--result-contravariant-rank",
          "25"},
         "in 3D the result rank can be at most 10",
         "allocate"},
        {{"independent", "--contravariant-rank", "20", "--result-contravariant-rank", "17"},
         "in 2D the result rank can be at most 16",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir dir;
        const Outcome r = kalvira(dir.str(), c.args, dir.str());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        if (!c.unexpected.empty()) {
            EXPECT_EQ(r.err.find(c.unexpected), std::string::npos) << r.err;
        }
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_directory() ? 1 : 0;
        EXPECT_EQ(entries, 0);
    }
}

// The window gets the same refusals through the shared checks.
TEST(BadValues, SharedChecksRefuseForEveryCommand) {
    GenerationParameters p;
    p.minimumMomentOrder = -1;
    RecordingReporter r;
    EXPECT_EQ(testparameters(p, r), 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].caption, "Error testinvequality");
    EXPECT_EQ(r.messages[0].text, "The minimum moment order -1 cannot be negative.");

    TempDir dir;
    for (const char* prefix : {"../../x", "a/b", "..", "x\\y"}) {
        SCOPED_TRACE(prefix);
        GenerationParameters q;
        q.fileNamePrefix = prefix;
        q.nameTemplate = dir.str() + "/";
        std::string last;
        RecordingReporter a, b;
        EXPECT_EQ(startnewsequence(q, last, AdditionalOptions(), a), CommandStatus::Refused);
        EXPECT_EQ(eliminatereducible(q, last, AdditionalOptions(), b), CommandStatus::Refused);
        ASSERT_EQ(b.messages.size(), 1u);
        EXPECT_EQ(b.messages[0].text, "The file name prefix '" + std::string(prefix) +
                                          "' cannot contain a path separator or '..'.");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The stop of a generation at 24 edges ends the run promptly (before, it was only seen after a
// whole graph, which took over a minute).
TEST(Interrupt, StopsAGenerationOfTwentyFourEdges) {
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        TempDir dir;
        const std::string log = dir / "stderr.log";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.str().c_str()) != 0) _exit(99);
            if (!freopen("/dev/null", "r", stdin) || !freopen((dir / "stdout.log").c_str(), "w", stdout) ||
                !freopen(log.c_str(), "w", stderr))
                _exit(97);
            execl(kalviraBinary().c_str(), "kalvira", "generate", "--edges", "24", "--threads", threads,
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        // Let the run get into its work, then interrupt it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, SIGINT);
        // A hang check, not a timing: the run must end well within half a minute.
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 300 && done == 0; ++i) {
            done = waitpid(pid, &status, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the run did not stop within 30 seconds of Ctrl-C";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130) << readFile(log);
        EXPECT_NE(readFile(log).find("Cancelled"), std::string::npos);
    }
}

// A picture folder whose name TeX reads as a comment, drops a space of or cannot hold: the PDF is
// refused before TeX runs, with a message that says why and what to choose instead.
TEST(LatexPdf, FolderNamesThatTeXCannotReadAreRefused) {
    for (const std::string prefix : {"%", " ", "a\nb", "x#"}) {
        SCOPED_TRACE("prefix '" + prefix + "'");
        TempDir dir;
        const std::vector<std::string> family = {"--edges", "2", "--prefix", prefix};
        ASSERT_EQ(kalvira(dir.str(), with({"generate"}, family), dir.str()).exitCode, 0);
        const Outcome r =
            kalvira(dir.str(), with({"latex", "--pdf", "--latex-source", "all"}, family), dir.str());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("LaTeX cannot find the pictures in the folder"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Choose a prefix"), std::string::npos) << r.err;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            EXPECT_NE(e.path().extension(), ".pdf") << e.path();
    }
}

TEST(Pipeline, QuietHidesTheStageLines) {
    TempDir dir;
    const Outcome r = kalvira(dir.str(), {"pipeline", "-q", "--edges", "2"}, dir.str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("[1/"), std::string::npos) << r.err;
}

TEST(Help, ReadsLikeAUnixTool) {
    TempDir dir;
    const Outcome h = kalvira(dir.str(), {"generate", "--help"}, dir.str());
    EXPECT_EQ(h.exitCode, 0);
    for (const char* text :
         {"--transformation rotation|affine (default: rotation)", "--edges N (0..64, default: 0)",
          "Parameters:", "Files:", "Example:", "kalvira generate "})
        EXPECT_NE(h.out.find(text), std::string::npos) << text << "\n" << h.out;
    EXPECT_EQ(h.out.find("->"), std::string::npos) << h.out;
    const Outcome d = kalvira(dir.str(), {"draw", "--help"}, dir.str());
    EXPECT_NE(d.out.find("Additional options:"), std::string::npos) << d.out;
    const Outcome v = kalvira(dir.str(), {"--version"}, dir.str());
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out.rfind("kalvira ", 0), 0u) << v.out;
}

}  // namespace
}  // namespace kalvira::test
