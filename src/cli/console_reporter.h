#pragma once
// The command line's reporter: progress on one rewritten line of standard error with a bar, the
// share done, the rate and the time left when standard error is a terminal (throttled plain lines
// when it is not), messages as "Caption: text" on standard error, the statistics line on standard
// output, and Ctrl-C as a stop that is confirmed on a terminal.
#include <atomic>
#include <cstdio>
#include <string>

#include "core/progress_meter.h"
#include "core/progress_reporter.h"

namespace kalvira {

class ConsoleReporter : public ProgressReporter {
  public:
    // quiet: no progress lines at all.
    ConsoleReporter(std::FILE* out = stdout, std::FILE* err = stderr, bool quiet = false);
    ~ConsoleReporter() override;

    void setProgress(const std::string& text) override;
    void setStatistics(const std::string& text) override;
    void setFraction(std::uint64_t done, std::uint64_t total, std::uint64_t examined) override;
    // Whether standard error is taken for a terminal (found out when made; tests set it).
    void setTerminal(bool terminal) { errIsTerminal_ = terminal; }
    // The number of tests of "Eliminate dependent", for the share of its tests.
    void setNumberOfTests(int tests);
    void pumpEvents() override {}
    bool progressShown() override;
    bool stopPending() const override;
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;

    // Ends a rewritten progress line so that later output starts on a fresh line.
    void finishLine();
    // Installs the Ctrl-C handler (once per process).
    static void installInterruptHandler();
    // Marks a stop request as if Ctrl-C had been pressed (tests and the handler).
    static void requestStop();

  protected:
    bool askCancel(const std::string& question) override;

  private:
    bool readYes(const std::string& prompt);
    // The terminal's line: the bar and the meter's numbers before the progress text.
    std::string barLine(const std::string& text) const;

    std::FILE* out_;
    std::FILE* err_;
    bool quiet_;
    bool errIsTerminal_;
    bool lineOpen_ = false;
    std::int32_t lastLineMs_ = -100000;
    std::string pendingProgress_;
    ProgressMeter meter_;
    bool hasFraction_ = false;
    WalkFraction fraction_;
};

}  // namespace kalvira
