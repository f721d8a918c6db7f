// The command line runs twice in one process: the second run takes only its own options (an
// option of the first run, such as --symmetric, does not stay behind), and each run writes what
// the kalvira command writes for the same arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

int runInProcess(std::vector<std::string> args) {
    args.insert(args.begin(), "kalvira");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return runCommandLine(static_cast<int>(args.size()), argv.data());
}

int runBinary(const std::vector<std::string>& args) {
    std::string cmd = "'" + kalviraBinary() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below the folder (but the statistics, which hold the time taken) with its content.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (name.find("_statistics") != std::string::npos) continue;
        files[name] = readFile(entry.path());
    }
    return files;
}

TEST(RunCommandLine, TwoRunsInOneProcessEachTakeOnlyTheirOwnOptions) {
    TempDir dir;
    const std::vector<std::vector<std::string>> runs = {
        {"generate", "-q", "--contravariant-rank", "2", "--symmetric", "1,2", "--edges", "2"},
        {"generate", "-q", "--transformation", "affine", "--min-order", "1", "--edges", "2"},
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string inProcess = dir / ("in" + std::to_string(i)),
                          binary = dir / ("cmd" + std::to_string(i));
        std::filesystem::create_directories(inProcess);
        std::filesystem::create_directories(binary);
        std::vector<std::string> args = runs[i];
        args.insert(args.end(), {"--template", inProcess + "/"});
        ASSERT_EQ(runInProcess(args), 0);
        args.back() = binary + "/";
        ASSERT_EQ(runBinary(args), 0);
        const auto expected = filesBelow(binary);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(filesBelow(inProcess), expected);
    }
}

}  // namespace
}  // namespace kalvira::test
