// The temporary files of replaced outputs: a run killed before it could remove its temporary file
// leaves it behind; the next output of the same name removes it, and nothing else.
#include "core/output_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
long endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

TEST(ReplacingFile, RemovesOnlyTheStaleTemporariesOfItsOwnName) {
    TempDir dir;
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(static_cast<long>(getpid()));
    const std::string parent = std::to_string(static_cast<long>(getppid()));
    // Left by killed runs: removed.
    const std::set<std::string> stale = {"out.txt.tmp" + dead + ".0", "out.txt.tmp" + dead + ".17"};
    // Everything else stays: files of running processes, other names, other patterns, folders.
    const std::set<std::string> kept = {
        "out.txt",
        "out.txt.tmp" + self + ".99",
        "out.txt.tmp" + parent + ".3",
        "out.txt.tmp" + dead + ".",
        "out.txt.tmp" + dead + ".1.bak",
        "out.txt.tmp" + dead + "x.1",
        "out.txt.tmp.1",
        "out.txt.tmpx" + dead + ".1",
        "other.txt.tmp" + dead + ".0",
        "xout.txt.tmp" + dead + ".0",
        "out.txt.tmp" + dead + ".2.keep",
    };
    for (const std::string& name : stale) writeFile(dir.path() / name, "old");
    for (const std::string& name : kept) writeFile(dir.path() / name, "keep");
    fs::create_directory(dir.path() / ("out.txt.tmp" + dead + ".5"));

    ReplacingFile out(dir / "out.txt");
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new"));
    ASSERT_TRUE(out.commit());

    std::set<std::string> expected = kept;
    expected.insert("out.txt.tmp" + dead + ".5");
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(readFile(dir / "out.txt"), "new");
    for (const std::string& name : kept) {
        if (name != "out.txt") {
            EXPECT_EQ(readFile(dir.path() / name), "keep") << name;
        }
    }
}

// A name without a folder looks in the working folder.
TEST(ReplacingFile, RemovesStaleTemporariesInTheWorkingFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::string stale = "plain.txt.tmp" + std::to_string(endedProcess()) + ".4";
    writeFile(dir.path() / stale, "old");
    ReplacingFile out("plain.txt");
    const bool opened = out.open();
    out.discard();
    fs::current_path(before);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(fs::exists(dir.path() / stale));
}

}  // namespace
}  // namespace kalvira::test
