// Every malformed file of tests/fixtures/bad/ (an invariant file NAME.txt with its graph file
// NAMEg.txt) is fed to every command that reads such files. Each must end normally with a result
// code (0 or 1, and a message for 1): never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

struct Outcome {
    bool exited = false;
    int code = -1;
    std::string err;
};

Outcome run(const TempDir& dir, const std::string& args) {
    // Sanitizer reports get exit codes of their own so that they cannot pass for a failure
    // reported by the program; timeout turns a hang into exit code 124.
    const std::string cmd = "cd '" + dir.str() +
                            "' && ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=87 timeout 60 '" +
                            kalviraBinary() + "' " + args + " -q </dev/null >'" + (dir / "out.log") +
                            "' 2>'" + (dir / "err.log") + "'";
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.err = readFile(dir / "err.log") + readFile(dir / "out.log");
    return o;
}

TEST(BadFiles, EveryReaderEndsWithAResultCode) {
    const std::vector<std::string> commands = {
        "reduce --edges 2",
        "independent --edges 2 --dependent-source all",
        "latex --edges 2 --latex-source all",
        "draw --edges 2 --latex-source all --picture-format eps,svg,png",
        "show --edges 2 --latex-source all",
        "verify --edges 2 --latex-source all",
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixturesDir() / "bad")) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.substr(name.size() - 4) != ".txt" ||
            name.substr(name.size() - 5) == "g.txt")
            continue;
        const std::string base = name.substr(0, name.size() - 4);
        ++files;
        for (const std::string& command : commands) {
            TempDir dir;
            // The folder and template of rotation 2D, scalar field, 2 edges, minimum order 2.
            std::filesystem::create_directory(dir.path() / "rotinv");
            std::filesystem::copy_file(entry.path(), dir.path() / "rotinv" / "rotinv2.txt");
            std::filesystem::copy_file(fixturesDir() / "bad" / (base + "g.txt"),
                                       dir.path() / "rotinv" / "rotinv2g.txt");
            const Outcome o = run(dir, command);
            ASSERT_TRUE(o.exited) << base << ": " << command;
            EXPECT_TRUE(o.code == 0 || o.code == 1) << base << ": " << command << " exit " << o.code << "\n"
                                                    << o.err;
            // Messages quote no raw control bytes from the damaged file.
            for (char ch : o.err)
                EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << base << ": " << command;
            if (o.code == 1) {
                EXPECT_FALSE(o.err.empty()) << base << ": " << command;
            }
        }
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace kalvira::test
