// The prologue every command shares (runcommand): an earlier stop is reset, a template whose file
// names would be too long is refused with one message and one status, from the drivers and from
// the command line alike.
#include "core/command_skeleton.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"
#include "support/test_support.h"
#include "verify/verify.h"

namespace kalvira::test {
namespace {

CommandStatus verifyDriver(GenerationParameters& p, std::string& last, const AdditionalOptions&,
                           ProgressReporter& r) {
    return verifyinvariants(p, last, VerifyOptions(), r);
}

struct Driver {
    const char* name;
    CommandDriver run;
    const char* caption;
};

const Driver kDrivers[] = {
    {"generate", startnewsequence, "Error in StartNewSequence"},
    {"add-edge", addedge, "Error in AddEdge"},
    {"reduce", eliminatereducible, "Error in reducibility test"},
    {"independent", eliminatedependent, "Error in independence test"},
    {"latex", createlatex, "Error in writing to Latex"},
    {"draw", drawgraphs, "Error in writegraphs"},
    {"verify", verifyDriver, "Error in verification"},
};

// A template within the path limit whose file names are not.
std::string longTemplate(const TempDir& dir) { return dir.str() + "/" + std::string(215, 'd') + "/x"; }

TEST(CommandSkeleton, EveryDriverResetsAStopAndRefusesALongName) {
    for (const Driver& d : kDrivers) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        GenerationParameters p;
        p.nameTemplate = longTemplate(dir);
        ASSERT_LE(p.nameTemplate.size(), kMaxPath);
        std::string last;
        RecordingReporter r(1);
        ASSERT_TRUE(r.pollCancel("Stop operation ?"));  // a stop left over from an earlier command
        EXPECT_EQ(d.run(p, last, AdditionalOptions(), r), CommandStatus::Refused);
        EXPECT_FALSE(r.cancelled());
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].caption, d.caption);
        EXPECT_EQ(r.messages[0].text, "The file names built from the template '" + longTemplate(dir) +
                                          "' would be longer than 259 characters.");
        EXPECT_EQ(p.nameTemplate, longTemplate(dir));
        EXPECT_EQ(p.edgeCount, GenerationParameters().edgeCount);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A stop left over does not turn the failure of the next command into a stop.
TEST(CommandSkeleton, ALeftOverStopDoesNotMakeAFailureAStop) {
    for (const Driver& d : kDrivers) {
        if (std::string(d.name) == "generate") continue;  // it finds no missing input
        SCOPED_TRACE(d.name);
        TempDir dir;
        GenerationParameters p;
        p.nameTemplate = dir / "x";
        std::string last;
        RecordingReporter r(1);
        ASSERT_TRUE(r.pollCancel("Stop operation ?"));
        EXPECT_EQ(d.run(p, last, AdditionalOptions(), r), CommandStatus::Failed);
        EXPECT_FALSE(r.messages.empty());
    }
}

TEST(CommandSkeleton, TheCommandLineGivesOneExitCodeForALongName) {
    for (const char* command :
         {"generate", "add-edge", "reduce", "independent", "latex", "draw", "verify", "show", "pipeline"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        const std::string t = longTemplate(dir);
        const std::string cmd = "'" + kalviraBinary() + "' " + command + " -q --template '" + t +
                                "' </dev/null >'" + (dir / "out.log") + "' 2>'" + (dir / "err.log") + "'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::string err = readFile(dir / "err.log");
        EXPECT_NE(err.find("The file names built from the template '" + t +
                           "' would be longer than 259 characters."),
                  std::string::npos)
            << err;
    }
}

// A folder that cannot be made is told as such, with the system's reason, by the window's driver and
// the command line alike; the command does not go on to blame a missing file.
TEST(CommandSkeleton, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    TempDir dir;
    std::ofstream(dir / "rotinv") << "a file in the way\n";
    std::ofstream(dir / "plain") << "a file, not a folder\n";
    const struct {
        std::string templateText, folder, reason;
    } cases[] = {
        {dir.str() + "/", dir / "rotinv", "File exists."},
        {dir.str() + "/plain/", dir / "plain/rotinv", "Not a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateText);
        const std::string expected = "The folder '" + c.folder + "' cannot be created: " + c.reason;
        GenerationParameters p;
        p.nameTemplate = c.templateText;
        p.edgeCount = 1;
        std::string last;
        RecordingReporter r;
        EXPECT_EQ(startnewsequence(p, last, AdditionalOptions(), r), CommandStatus::Failed);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].caption, "Error in StartNewSequence");
        EXPECT_EQ(r.messages[0].text, expected);

        const std::string cmd = "'" + kalviraBinary() + "' generate -q --edges 1 --template '" +
                                c.templateText + "' </dev/null >'" + (dir / "out.log") + "' 2>'" +
                                (dir / "err.log") + "'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = readFile(dir / "err.log");
        EXPECT_NE(err.find(expected), std::string::npos) << err;
        EXPECT_EQ(err.find("No such file or directory"), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace kalvira::test
