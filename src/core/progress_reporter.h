#pragma once
// What every long command needs from its front end: the progress and statistics lines, the
// cancellation poll, the clock, message boxes and the file-open error box. Drivers never touch a
// window or a terminal; they talk to this interface.
#include <cstdint>
#include <string>

namespace kalvira {

enum class MessageIcon { Error, Warning, Question, Information };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;

    // Replaces the progress line.
    virtual void setProgress(const std::string& text) = 0;
    // Replaces the statistics line; an empty text empties it.
    virtual void setStatistics(const std::string& text = std::string()) = 0;
    // One poll per step of a long loop: true when the user chose to stop. The question text is the
    // caller's ("Stop operation ?"). A stop is remembered (cancelled()) so that a command can tell a
    // stop from a failure after its driver returned -1.
    bool pollCancel(const std::string& question) {
        if (!askCancel(question)) return false;
        cancelled_ = true;
        return true;
    }
    bool cancelled() const { return cancelled_; }
    void resetCancelled() { cancelled_ = false; }
    // Thread-safe look at whether a stop has been requested and not yet answered, without asking or
    // consuming it: helper threads use it to leave a long step early. False by default.
    virtual bool stopPending() const { return false; }
    // Pumps pending events without looking at the stop request (loops that cannot be cancelled).
    virtual void pumpEvents() {}
    // Whether a progress text given now would be shown: a front end that shows the line only every
    // so often says no in between, so that a fast loop may skip building the text. Default: yes.
    virtual bool progressShown() { return true; }
    // Shows a modal message and returns the answer. Texts are UTF-8.
    virtual MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok) = 0;
    // Wall-clock milliseconds since the program started.
    virtual std::int32_t elapsedMilliseconds();

    // Elapsed-time text, for example "1 minute, 1.5 seconds".
    static std::string formatElapsedTime(double seconds);
    // "File'NAME' cannot be open: REASON" in a box captioned "Open file error". errorCode is this
    // platform's errno value; it is translated to the table's numbering by its symbol first.
    MessageAnswer showFileOpenError(const std::string& fileName, int errorCode);
    // An error box with a command's own open-failure text ("The file 'X' cannot be open."). A front
    // end that explains failures (the command line) puts ": " and the reason for errorCode in
    // place of the final full stop; the window shows the text as it is.
    void showOpenFailure(const std::string& caption, const std::string& text, int errorCode,
                         MessageIcon icon = MessageIcon::Error);

  protected:
    // The front end's poll: pump events, then ask the stop question if a stop was requested.
    virtual bool askCancel(const std::string& question) = 0;
    // Set by front ends whose open-failure messages carry the reason (see showOpenFailure).
    bool explainOpenFailures_ = false;

  private:
    bool cancelled_ = false;
};

// How a command ended; the command line turns it into its exit code.
enum class CommandStatus { Done = 0, Failed = 1, Refused = 2, Cancelled = 130 };

// The reason text of the file-open error box for a code of the table's numbering.
const char* fileOpenReason(int tableCode);
// This platform's errno value translated to the table's numbering (by its symbol); -1 if unknown.
int errnoToTableCode(int platformErrno);

// The generation's progress line is the first node of every edge of the graph at hand ("1 2 "), as
// the window shows it. Front ends that print a log (the command line, Python) print such a line as a
// sentence: "Generating: graph 1 2 (first node of each edge)"; any other text is returned as it is.
std::string readableprogress(const std::string& text);

// Convenience for the common "error box" call.
inline void showError(ProgressReporter& r, const std::string& caption, const std::string& text) {
    r.showMessage(caption, text, MessageIcon::Error, MessageButtons::Ok);
}

}  // namespace kalvira
