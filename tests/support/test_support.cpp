/*
 * Gives tests fixture and binary paths fixed at build time, whole-file byte reads and writes, a
 * self-removing temporary folder, and the recording reporter's two non-inline answers. askCancel
 * counts each poll and moves the fake clock by clockStepPerPoll, so a test can script both time
 * and a stop.
 */
#include "support/test_support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace kalvira::test {

std::filesystem::path fixturesDir() { return KALVIRA_FIXTURES_DIR; }
std::string fixture(const std::string& relative) { return (fixturesDir() / relative).string(); }
std::string kalviraBinary() { return KALVIRA_BINARY; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

TempDir::TempDir() {
    std::random_device rd;
    // create_directory returns false when the random name already exists, so the loop retries
    // until it makes a fresh folder.
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("kalvira-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

bool RecordingReporter::askCancel(const std::string& question) {
    ++polls;
    clockMs += clockStepPerPoll;
    // Only the exact poll stops: with stopAtPoll_ 3, polls 1, 2 and 4 onward return false, and the
    // clock has still moved on poll 3.
    if (stopAtPoll_ > 0 && polls == stopAtPoll_) {
        questions.push_back(question);
        return true;
    }
    return false;
}

MessageAnswer RecordingReporter::showMessage(const std::string& caption, const std::string& text,
                                             MessageIcon icon, MessageButtons buttons) {
    messages.push_back({caption, text, icon, buttons});
    return answer;
}

}  // namespace kalvira::test
