#include "cli/console_reporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace kalvira {

namespace {
std::atomic<bool> gStopRequested{false};

extern "C" void onInterrupt(int) { gStopRequested.store(true); }
}  // namespace

ConsoleReporter::ConsoleReporter(std::FILE* out, std::FILE* err, bool quiet)
    : out_(out), err_(err), quiet_(quiet), errIsTerminal_(isatty(fileno(err)) != 0) {
    explainOpenFailures_ = true;
    meter_.start(elapsedMilliseconds());
}

void ConsoleReporter::setNumberOfTests(int tests) { meter_.start(elapsedMilliseconds(), tests); }

void ConsoleReporter::setFraction(std::uint64_t done, std::uint64_t total, std::uint64_t examined) {
    hasFraction_ = true;
    fraction_ = {done, total, examined};
}

std::string ConsoleReporter::barLine(const std::string& text) const {
    std::string line;
    if (meter_.known()) {
        constexpr int kBarWidth = 20;
        const int filled = static_cast<int>(meter_.share() * kBarWidth);
        line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
    }
    const std::string summary = meter_.summary();
    if (!summary.empty()) line += summary + " | ";
    line += text;
    // One line of the terminal: what does not fit is cut.
    int columns = 80;
    struct winsize ws {};
    if (::ioctl(fileno(err_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) columns = ws.ws_col;
    if (line.size() >= static_cast<std::size_t>(columns)) line.resize(static_cast<std::size_t>(columns - 1));
    return line;
}

ConsoleReporter::~ConsoleReporter() { finishLine(); }

void ConsoleReporter::installInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
}

void ConsoleReporter::requestStop() { gStopRequested.store(true); }
bool ConsoleReporter::stopPending() const { return gStopRequested.load(); }

void ConsoleReporter::finishLine() {
    if (!errIsTerminal_ && !pendingProgress_.empty()) {
        std::fprintf(err_, "%s\n", pendingProgress_.c_str());
        pendingProgress_.clear();
    }
    if (lineOpen_) {
        std::fputc('\n', err_);
        lineOpen_ = false;
    }
    std::fflush(err_);
}

void ConsoleReporter::setProgress(const std::string& raw) {
    if (quiet_) return;
    const std::string text = readableprogress(raw);
    const std::int32_t now = elapsedMilliseconds();
    if (errIsTerminal_) {
        // Rewrite one line, at most every 50 ms, except for the texts that end a stage (those
        // stand alone, without the bar).
        const bool final = text.rfind("Done", 0) == 0 || text == "Cancelled";
        if (!final) meter_.update(raw, hasFraction_ ? &fraction_ : nullptr, now);
        pendingProgress_ = text;
        if (now - lastLineMs_ < 50 && !final) return;
        std::fprintf(err_, "\r\033[K%s", final ? text.c_str() : barLine(text).c_str());
        std::fflush(err_);
        lineOpen_ = true;
        lastLineMs_ = now;
        pendingProgress_.clear();
    } else {
        // A log: one line a second, plus the texts that end a stage.
        const bool final = text.rfind("Done", 0) == 0 || text == "Cancelled";
        if (final || now - lastLineMs_ >= 1000) {
            std::fprintf(err_, "%s\n", text.c_str());
            std::fflush(err_);
            lastLineMs_ = now;
            pendingProgress_.clear();
        } else {
            pendingProgress_ = text;
        }
    }
}

bool ConsoleReporter::progressShown() {
    if (quiet_) return false;
    return elapsedMilliseconds() - lastLineMs_ >= (errIsTerminal_ ? 50 : 1000);
}

void ConsoleReporter::setStatistics(const std::string& text) {
    if (text.empty()) return;
    finishLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

bool ConsoleReporter::readYes(const std::string& prompt) {
    finishLine();
    std::fprintf(err_, "%s [y/N] ", prompt.c_str());
    std::fflush(err_);
    std::string answer;
    if (!std::getline(std::cin, answer)) return true;  // no answer possible: treat as confirmed
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool ConsoleReporter::askCancel(const std::string& question) {
    if (!gStopRequested.exchange(false)) return false;
    // Ctrl-C on an interactive terminal asks first; without one it stops at once.
    if (isatty(fileno(stdin)) && errIsTerminal_) return readYes(question);
    return true;
}

MessageAnswer ConsoleReporter::showMessage(const std::string& caption, const std::string& text,
                                           MessageIcon icon, MessageButtons buttons) {
    finishLine();
    std::fprintf(err_, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(err_);
    (void)icon;
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            if (isatty(fileno(stdin)))
                return readYes("Continue?") ? MessageAnswer::Ok : MessageAnswer::Cancel;
            return MessageAnswer::Ok;
        case MessageButtons::YesNo:
            if (isatty(fileno(stdin))) return readYes("") ? MessageAnswer::Yes : MessageAnswer::No;
            return MessageAnswer::Yes;
    }
    return MessageAnswer::Ok;
}

}  // namespace kalvira
