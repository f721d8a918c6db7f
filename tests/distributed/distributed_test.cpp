// kalvira-mpi against kalvira: the same files, counters and statistics (times apart) for several
// families with 2 and 3 processes and 1 and 2 threads per process; a killed process and a stopped
// mpirun end the run without a hang and leave the previous sequence as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef KALVIRA_MPI_BINARY
constexpr const char* kMpiBinary = KALVIRA_MPI_BINARY;
constexpr const char* kMpirunFront = KALVIRA_MPIRUN_BINARY;
#else
constexpr const char* kMpiBinary = "";
constexpr const char* kMpirunFront = "";
#endif

#define SKIP_WITHOUT_MPI() \
    if (std::string(kMpiBinary).empty()) GTEST_SKIP() << "MPI was not found when the build was configured"

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below `folder` by its relative name, statistics without their elapsed times.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    static const std::regex elapsed(", elapsed time [^\n]*");
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The lock file of a sequence comes and goes with the processes that use it.
        if (!entry.is_regular_file() || entry.path().extension() == ".lock") continue;
        std::string text = slurp(entry.path());
        if (entry.path().filename().string().find("_statistics") != std::string::npos)
            text = std::regex_replace(text, elapsed, "");
        files[fs::relative(entry.path(), folder).string()] = text;
    }
    return files;
}

std::vector<std::string> mpirunPrefix(int processes) {
    // Open MPI's plug-ins keep memory until the end and are unloaded before the leak check: the
    // processes run without it (the shared code's leaks are checked in the tests of kalvira).
    std::vector<std::string> args = {
        "mpirun", "--oversubscribe",        "--bind-to", "none", "-x", "ASAN_OPTIONS=detect_leaks=0",
        "-np",    std::to_string(processes)};
    if (geteuid() == 0) args.insert(args.begin() + 1, "--allow-run-as-root");
    return args;
}

std::string shellJoin(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += "'" + a + "' ";
    return line;
}

// Runs a command with its standard output into `out`; returns its exit code.
int runCommand(const std::vector<std::string>& args, const fs::path& out) {
    const std::string line = shellJoin(args) + "> '" + out.string() + "' 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Family {
    const char* name;
    std::vector<std::string> options;
    int edges;
    std::vector<std::pair<int, int>> layouts;  // processes, threads per process
    bool addEdge = false;                      // generate one edge short, then add-edge (else generate only)
};

std::vector<std::string> generation(const std::string& binary, const std::string& command, const Family& f,
                                    int edges, int threads, const fs::path& folder) {
    std::vector<std::string> args = {binary,
                                     command,
                                     "-q",
                                     "--edges",
                                     std::to_string(edges),
                                     "--threads",
                                     std::to_string(threads),
                                     "--template",
                                     folder.string() + "/"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    return args;
}

class DistributedAgreement : public ::testing::TestWithParam<Family> {};

// A sequence generated (or started one edge short and extended by add-edge) by both programs.
TEST_P(DistributedAgreement, SameFilesAndLinesAsOneProcess) {
    SKIP_WITHOUT_MPI();
    const Family& f = GetParam();
    TempDir dir;
    const fs::path plain = dir.path() / "plain";
    fs::create_directories(plain);
    std::vector<std::pair<std::string, int>> steps = {{"generate", f.edges}};
    if (f.addEdge) steps = {{"generate", f.edges - 1}, {"add-edge", f.edges - 1}};
    for (const auto& [command, edges] : steps)
        ASSERT_EQ(runCommand(generation(KALVIRA_BINARY, command, f, edges, 2, plain),
                             dir.path() / ("plain" + command)),
                  0);
    const auto expected = snapshot(plain);
    ASSERT_EQ(expected.size(), f.addEdge ? 6u : 3u);
    for (const auto& [processes, threads] : f.layouts) {
        SCOPED_TRACE(std::to_string(processes) + " processes, " + std::to_string(threads) + " threads");
        const fs::path folder =
            dir.path() / ("np" + std::to_string(processes) + "t" + std::to_string(threads));
        fs::create_directories(folder);
        for (const auto& [command, edges] : steps) {
            std::vector<std::string> args = mpirunPrefix(processes);
            for (std::string& a : generation(kMpiBinary, command, f, edges, threads, folder))
                args.push_back(a);
            const fs::path out = dir.path() / (folder.filename().string() + command);
            ASSERT_EQ(runCommand(args, out), 0) << slurp(out);
            // Only rank 0 writes lines: the statistics line, exactly as the plain program's.
            EXPECT_EQ(slurp(out), slurp(dir.path() / ("plain" + command)));
        }
        EXPECT_EQ(snapshot(folder), expected);
    }
}

const std::vector<std::pair<int, int>> kAllLayouts = {{2, 1}, {2, 2}, {3, 1}, {3, 2}};
const std::vector<std::pair<int, int>> kTwoLayouts = {{2, 1}, {3, 2}};

INSTANTIATE_TEST_SUITE_P(
    Families, DistributedAgreement,
    ::testing::Values(
        Family{"affine2D", {"--transformation", "affine", "--min-order", "1"}, 6, kAllLayouts, true},
        Family{"affine3D",
               {"--transformation", "affine", "--dimensionality", "3D", "--min-order", "1"},
               4,
               kTwoLayouts},
        Family{"rotation3D",
               {"--transformation", "rotation", "--dimensionality", "3D", "--min-order", "1"},
               5,
               kTwoLayouts},
        Family{"tensorFreeEdges",
               {"--transformation", "affine", "--min-order", "1", "--contravariant-rank", "1",
                "--result-contravariant-rank", "1", "--lower-ranks", "included"},
               5,
               kTwoLayouts},
        Family{"mixed2D3D",
               {"--transformation", "affine", "--dimensionality", "2D3D", "--transformations", "independent",
                "--contravariant-rank", "1", "--min-order", "0"},
               5,
               kTwoLayouts}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Faults and stops ----

pid_t spawn(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The exit code, or -1 when the process is still there after `limit` (it is then killed): a hang.
int waitFor(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process started by `parent` whose MPI rank is `rank` (0 when there is none).
pid_t rankProcess(pid_t parent, int rank) {
    const std::string wanted = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream stat(slurp(entry.path() / "stat"));
        std::string pid, comm, state;
        pid_t ppid = 0;
        stat >> pid >> comm >> state >> ppid;
        if (ppid != parent) continue;
        std::string env = slurp(entry.path() / "environ");
        for (std::size_t at = 0; at < env.size();) {
            const std::size_t end = env.find('\0', at);
            if (env.compare(at, end - at, wanted) == 0) return std::stoi(name);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return 0;
}

class DistributedStop : public ::testing::TestWithParam<const char*> {};

// add-edge from a sequence of 7 edges is under way (records of 8 edges are written) when a process
// other than rank 0 is killed, mpirun gets Ctrl-C, every process gets it, or kalvira-mpirun (mpirun's
// front) gets it: the job ends with a failure in a few seconds (130 after a stop of every process and
// from the front), and the sequence of 7 edges is untouched.
TEST_P(DistributedStop, EndsWithoutHangAndKeepsThePreviousSequence) {
    SKIP_WITHOUT_MPI();
    const std::string how = GetParam();
    TempDir dir;
    const Family f{"affine2D", {"--transformation", "affine", "--min-order", "1"}, 7, {}};
    ASSERT_EQ(runCommand(generation(KALVIRA_BINARY, "generate", f, 7, 1, dir.path()), dir.path() / "p1"), 0);
    const auto before = snapshot(dir.path());
    const fs::path previous = dir.path() / "afinvo" / "afinvo7.txt";
    const fs::path growing = dir.path() / "afinvo" / "afinvo8.txt";
    ASSERT_TRUE(fs::exists(previous));

    std::vector<std::string> args = mpirunPrefix(2);
    if (how == std::string("interrupt-front")) args.front() = kMpirunFront;
    for (std::string& a : generation(kMpiBinary, "add-edge", f, 7, 1, dir.path())) args.push_back(a);
    const pid_t mpirun = spawn(args, dir.path().parent_path() / (dir.path().filename().string() + ".out"));
    ASSERT_GT(mpirun, 0);
    // Wait until records of 8 edges are written after the copied ones.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(growing) && fs::file_size(growing) > fs::file_size(previous)))
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(fs::file_size(growing), fs::file_size(previous)) << "the run wrote no record of 8 edges";
    if (how == std::string("kill-rank")) {
        const pid_t worker = rankProcess(mpirun, 1);
        ASSERT_GT(worker, 0);
        kill(worker, SIGKILL);
    } else if (how == std::string("interrupt-ranks")) {
        // As srun and scancel deliver Ctrl-C: every process gets SIGINT.
        const pid_t ranks[] = {rankProcess(mpirun, 0), rankProcess(mpirun, 1)};
        for (const pid_t rank : ranks) ASSERT_GT(rank, 0);
        for (const pid_t rank : ranks) kill(rank, SIGINT);
    } else {
        kill(mpirun, SIGINT);
    }
    const int code = waitFor(mpirun, 60s);
    EXPECT_NE(code, -1) << "mpirun did not end";
    EXPECT_NE(code, 0);
    // A stop reaches every process: the job ends with the code of a stop. (mpirun that gets
    // SIGINT itself ends the job on its own and with its own code, 1.)
    if (how == std::string("interrupt-ranks") || how == std::string("interrupt-front")) {
        EXPECT_EQ(code, 130);
    }
    auto after = snapshot(dir.path());
    for (const auto& [name, text] : before) EXPECT_EQ(after[name], text) << name;
    fs::remove(dir.path().parent_path() / (dir.path().filename().string() + ".out"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DistributedStop,
                         ::testing::Values("kill-rank", "interrupt", "interrupt-ranks", "interrupt-front"),
                         [](const auto& param) {
                             const std::string how = param.param;
                             return how == "kill-rank"         ? "KilledRank"
                                    : how == "interrupt"       ? "Interrupt"
                                    : how == "interrupt-front" ? "InterruptTheFront"
                                                               : "InterruptEveryRank";
                         });

// A process other than rank 0 runs out of memory in its walk (a scratch table of the walk, or the
// memory of a piece), or rank 0 while it reads a piece of another process or takes one for the
// merge: rank 0 shows the memory message as the plain program shows its own, and the run fails
// without complete files.
TEST(DistributedMemory, ARankThatCannotAllocateIsReported) {
    SKIP_WITHOUT_MPI();
    const Family f{"affine2D", {"--transformation", "affine", "--min-order", "1"}, 6, {}};
    const std::pair<const char*, const char*> cases[] = {
        {"KALVIRA_MPI_FAIL_ALLOCATION=jf:2", "Error in nextgraph: No memory for jf"},
        {"KALVIRA_MPI_FAIL_ALLOCATION=piece:1", "Error in allgraphs: No memory for a chunk on process 1"},
        {"KALVIRA_MPI_FAIL_READ=1", "Error in allgraphs: No memory for a chunk on process 0"},
        {"KALVIRA_MPI_FAIL_TAKE=1", "Error in allgraphs: No memory for a chunk on process 0"}};
    for (const auto& [seam, message] : cases) {
        SCOPED_TRACE(seam);
        TempDir dir;
        std::vector<std::string> args = mpirunPrefix(2);
        args.insert(args.end() - 2, {"-x", seam});
        for (std::string& a : generation(kMpiBinary, "generate", f, 6, 1, dir.path())) args.push_back(a);
        const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
        EXPECT_EQ(runCommand(args, out), 1);
        EXPECT_NE(slurp(out).find(message), std::string::npos) << slurp(out);
        EXPECT_FALSE(fs::exists(dir.path() / "afinvo" / "afinvo6.txt"));
        fs::remove(out);
    }
}

// ---- Checkpoints and resume ----

// The number of chunks in the checkpoint of `invariantFile` (0 when there is none yet).
long checkpointChunks(const fs::path& checkpoint) {
    std::istringstream in(slurp(checkpoint));
    std::string word;
    long chunks = 0;
    while (in >> word)
        if (word == "chunks" && in >> chunks) return chunks;
    return 0;
}

struct ResumeCase {
    const char* name;
    int killProcesses;     // 1: kalvira, else mpirun -np N (a process other than rank 0 is killed)
    long killAtChunks;     // kill once the checkpoint has this many chunks (0: before any checkpoint)
    bool halfWrittenTemp;  // a checkpoint cut while it was written is left beside the last one
    int resumeProcesses;   // 1: kalvira, else mpirun -np N
    int resumeThreads;
    int killThreads = 1;  // threads of the killed run (one thread walks the chunks itself)
};

class Resume : public ::testing::TestWithParam<ResumeCase> {};

// add-edge from 6 to 7 edges (affine 2D) killed at a point, then add-edge --resume: the files and
// the statistics line are those of an uninterrupted run.
TEST_P(Resume, EqualsAnUninterruptedRun) {
    const ResumeCase& c = GetParam();
    if (c.killProcesses > 1 || c.resumeProcesses > 1) SKIP_WITHOUT_MPI();
    TempDir dir;
    const Family f{"affine2D", {"--transformation", "affine", "--min-order", "1"}, 7, {}};
    const fs::path ref = dir.path() / "ref", run = dir.path() / "run";
    fs::create_directories(ref);
    fs::create_directories(run);
    ASSERT_EQ(runCommand(generation(KALVIRA_BINARY, "generate", f, 6, 1, ref), dir.path() / "g.out"), 0);
    fs::copy(ref / "afinvo", run / "afinvo");
    ASSERT_EQ(runCommand(generation(KALVIRA_BINARY, "add-edge", f, 6, 1, ref), dir.path() / "ref.out"), 0);

    auto command = [&](int processes, int threads, std::vector<std::string> extra) {
        std::vector<std::string> args;
        if (processes > 1) args = mpirunPrefix(processes);
        for (std::string& a :
             generation(processes > 1 ? kMpiBinary : KALVIRA_BINARY, "add-edge", f, 6, threads, run))
            args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const fs::path checkpoint = run / "afinvo" / "afinvo7_checkpoint.txt";
    const fs::path records = run / "afinvo" / "afinvo7.txt";
    const std::string interval = c.killAtChunks > 0 ? "0.01" : "1000";
    const pid_t pid = spawn(command(c.killProcesses, c.killThreads, {"--checkpoint-interval", interval}),
                            dir.path() / "k.out");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    auto reached = [&] {
        if (c.killAtChunks > 0) return checkpointChunks(checkpoint) >= c.killAtChunks;
        // Records beyond the copied sequence stand in the run's temporary file (the complete name
        // comes only at the end).
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(records.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(records.filename().string() + ".tmp", 0) == 0 &&
                fs::file_size(entry.path(), ec) > fs::file_size(ref / "afinvo" / "afinvo6.txt"))
                return true;
        }
        return false;
    };
    int status = 0;
    while (!reached() && std::chrono::steady_clock::now() < deadline && waitpid(pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(reached()) << "the run ended before the kill point";
    if (c.killProcesses > 1) {
        const pid_t worker = rankProcess(pid, 1);
        ASSERT_GT(worker, 0);
        kill(worker, SIGKILL);
    } else {
        kill(pid, SIGKILL);
    }
    const int code = waitFor(pid, 60s);
    ASSERT_NE(code, 0) << "the run was not stopped by the kill";
    ASSERT_EQ(fs::exists(checkpoint), c.killAtChunks > 0);
    if (c.halfWrittenTemp)
        std::ofstream(checkpoint.string() + ".tmp") << "kalvira-checkpoint 1\ncontravariant-ra";

    const fs::path out = dir.path() / "resume.out";
    ASSERT_EQ(runCommand(command(c.resumeProcesses, c.resumeThreads, {"--resume"}), out), 0) << slurp(out);
    EXPECT_EQ(slurp(out), slurp(dir.path() / "ref.out"));
    EXPECT_EQ(snapshot(run), snapshot(ref));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, Resume,
                         ::testing::Values(ResumeCase{"BeforeFirstCheckpoint", 1, 0, false, 1, 1},
                                           ResumeCase{"EarlyCheckpoint", 1, 3, false, 1, 2},
                                           ResumeCase{"LaterCheckpointWhileWritingNext", 1, 60, true, 1, 1},
                                           ResumeCase{"ProcessesKilledResumedAlone", 2, 3, false, 1, 1},
                                           ResumeCase{"AloneKilledResumedOnProcesses", 1, 60, true, 3, 2},
                                           ResumeCase{"TwoThreadsKilledResumedOnOne", 1, 20, false, 1, 1, 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// A resume with other options than the stopped run's is refused, naming what differs, and leaves
// the files and the checkpoint as they were.
TEST(ResumeRefusal, OtherParametersAreNamed) {
    TempDir dir;
    const Family f{"affine2D", {"--transformation", "affine", "--min-order", "1"}, 7, {}};
    ASSERT_EQ(runCommand(generation(KALVIRA_BINARY, "generate", f, 6, 1, dir.path()),
                         dir.path().parent_path() / "x.out"),
              0);
    const fs::path checkpoint = dir.path() / "afinvo" / "afinvo7_checkpoint.txt";
    std::vector<std::string> args = generation(KALVIRA_BINARY, "add-edge", f, 6, 1, dir.path());
    args.insert(args.end(), {"--checkpoint-interval", "0.01"});
    const pid_t pid = spawn(args, dir.path().parent_path() / "x.out");
    int status = 0;
    while (checkpointChunks(checkpoint) < 3 && waitpid(pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(2ms);
    kill(pid, SIGKILL);
    waitFor(pid, 60s);
    ASSERT_TRUE(fs::exists(checkpoint)) << "the run ended before its third checkpoint";
    const auto before = snapshot(dir.path());
    // "prefer" and "also" give the same file names.
    args = generation(
        KALVIRA_BINARY, "add-edge",
        {"affine2D", {"--transformation", "affine", "--min-order", "1", "--homogeneity", "prefer"}, 7, {}}, 6,
        1, dir.path());
    args.push_back("--resume");
    const fs::path out = dir.path().parent_path() / "x.out";
    EXPECT_EQ(runCommand(args, out), 1);
    EXPECT_NE(slurp(out).find("was made with other parameters: homogeneity also (now prefer)."),
              std::string::npos)
        << slurp(out);
    EXPECT_EQ(snapshot(dir.path()), before);
    fs::remove(out);
}

}  // namespace
}  // namespace kalvira::test
