// What `kalvira pipeline` says on standard error: its stages in words, and the generation's progress
// as a sentence rather than bare node numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "support/test_support.h"

namespace kalvira::test {
namespace {

TEST(PipelineOutput, StagesAndProgressReadAsSentences) {
    TempDir dir;
    const std::string cmd = "cd '" + dir.str() + "' && '" + kalviraBinary() +
                            "' pipeline --edges 2 </dev/null >'" + (dir / "out.log") + "' 2>'" +
                            (dir / "err.log") + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string err = readFile(dir / "err.log");
    EXPECT_NE(err.find("[1/6] generate with 1 edge\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[2/6] add edge 2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Generating: graph 1 (first node of each edge)\n"), std::string::npos) << err;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find_first_not_of("0123456789 "), std::string::npos)
            << "a bare progress line: '" << line << "'";
}

}  // namespace
}  // namespace kalvira::test
