#pragma once
// Shared helpers of the tests: fixture paths, a temporary folder that removes itself, and a
// reporter that records every text and message and can answer a stop at the N-th poll.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/option_names.h"
#include "core/progress_reporter.h"

namespace kalvira {

// Tests print the named choices by their command-line words.
#define KALVIRA_PRINT_CHOICE(E) \
    inline std::ostream& operator<<(std::ostream& out, E value) { return out << optionName(value).word; }
KALVIRA_PRINT_CHOICE(Transformation)
KALVIRA_PRINT_CHOICE(Dimensionality)
KALVIRA_PRINT_CHOICE(Transformations)
KALVIRA_PRINT_CHOICE(Homogeneity)
KALVIRA_PRINT_CHOICE(NonCompleteSets)
KALVIRA_PRINT_CHOICE(LatexSource)
KALVIRA_PRINT_CHOICE(DependentSource)
KALVIRA_PRINT_CHOICE(DerivativesMode)
#undef KALVIRA_PRINT_CHOICE

}  // namespace kalvira

namespace kalvira::test {

std::filesystem::path fixturesDir();
std::string fixture(const std::string& relative);  // path of tests/fixtures/<relative>
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
std::string kalviraBinary();  // path of the built kalvira command

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

struct RecordedMessage {
    std::string caption, text;
    MessageIcon icon;
    MessageButtons buttons;
};

class RecordingReporter : public ProgressReporter {
  public:
    // stopAtPoll: the 1-based poll that answers "stop" (0: never).
    explicit RecordingReporter(int stopAtPoll = 0) : stopAtPoll_(stopAtPoll) {}

    void setProgress(const std::string& text) override { progress.push_back(text); }
    void setStatistics(const std::string& text) override { statistics.push_back(text); }
    bool askCancel(const std::string& question) override;
    void pumpEvents() override { ++pumps; }
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;
    std::int32_t elapsedMilliseconds() override { return clockMs; }

    std::string lastProgress() const { return progress.empty() ? std::string() : progress.back(); }
    std::string lastStatistics() const { return statistics.empty() ? std::string() : statistics.back(); }

    std::vector<std::string> progress, statistics, questions;
    std::vector<RecordedMessage> messages;
    int polls = 0, pumps = 0;
    std::int32_t clockMs = 0;                  // the clock the drivers see; tests may move it
    std::int32_t clockStepPerPoll = 0;         // added to the clock at every poll
    MessageAnswer answer = MessageAnswer::Ok;  // answer to non-question boxes

  private:
    int stopAtPoll_;
};

}  // namespace kalvira::test
