/*
 * Turns the core's progress, statistics, messages and stop checks into terminal output. Progress
 * text goes to standard error, either rewritten in place or as throttled log lines, while
 * statistics go to standard output. A process-wide flag, set by the Ctrl-C handler or by
 * requestStop, is consumed by askCancel. finishLine closes an open progress line and writes any
 * held-back text, so other output calls it before printing.
 */
#include "cli/console_reporter.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

namespace kalvira {

namespace {
// Process-wide, so the signal handler can set it without reaching any object; askCancel clears it
// when it reads it.
std::atomic<bool> gStopRequested{false};

// C linkage matches the plain function pointer that sigaction's handler field takes.
extern "C" void onInterrupt(int) { gStopRequested.store(true); }
}  // namespace

ConsoleReporter::ConsoleReporter(std::FILE* out, std::FILE* err, bool quiet)
    : out_(out), err_(err), quiet_(quiet), errIsTerminal_(isatty(fileno(err)) != 0) {
    explainOpenFailures_ = true;
}

// Ends an open progress line so that later output, such as the shell prompt, starts on a fresh
// line.
ConsoleReporter::~ConsoleReporter() { finishLine(); }

void ConsoleReporter::installInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    // No SA_RESTART is set, so a blocking call that Ctrl-C interrupts may fail with EINTR instead
    // of resuming.
    sigaction(SIGINT, &sa, nullptr);
}

void ConsoleReporter::requestStop() { gStopRequested.store(true); }
bool ConsoleReporter::stopPending() const { return gStopRequested.load(); }

void ConsoleReporter::finishLine() {
    // Only a log gets its held-back, throttled text written here; otherwise the last text before
    // the end would never appear.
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
        // Rewrite one line, at most every 50 ms, except for the texts that end a stage.
        pendingProgress_ = text;
        // Example: after a write at 1000 ms, a plain text at 1030 ms is only held back, but
        // "Done…" or "Cancelled" at 1030 ms is written at once.
        if (now - lastLineMs_ < 50 && text.rfind("Done", 0) != 0 && text != "Cancelled") return;
        std::fprintf(err_, "\r\033[K%s", text.c_str());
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
    // True once the throttle interval has passed, that is when the next plain setProgress text
    // would be written and not held back.
    return elapsedMilliseconds() - lastLineMs_ >= (errIsTerminal_ ? 50 : 1000);
}

void ConsoleReporter::setStatistics(const std::string& text) {
    // An empty text prints nothing, not even a blank line.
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
    // Only an answer starting with y or Y confirms; an empty line counts as no.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool ConsoleReporter::askCancel(const std::string& question) {
    // exchange clears the flag, so one Ctrl-C gives one question; answering no lets the work go on
    // until the next Ctrl-C.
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
            // Without an interactive standard input nobody can answer, so the affirmative is
            // taken: Ok for OkCancel, Yes for YesNo.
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
