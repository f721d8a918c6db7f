#pragma once
// The window's ProgressReporter. A command runs on a worker thread; this reporter hands its texts to
// the window's thread (the latest text of each line wins, so a fast loop cannot flood the window's
// event queue) and runs message boxes and the stop question there, waiting for the answer.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/progress_meter.h"
#include "core/progress_reporter.h"

class QWidget;

namespace kalvira {

class QtReporter : public ProgressReporter {
  public:
    using LineSetter = std::function<void(const QString&)>;

    // owner: the window that owns the boxes and whose thread shows everything. pauseLatch: set by the
    // window whenever the Pause key is pressed; a poll takes it (seen once) and asks the question.
    QtReporter(QWidget* owner, LineSetter progressLine, LineSetter statisticsLine,
               std::atomic<bool>& pauseLatch);

    void setProgress(const std::string& text) override;
    void setStatistics(const std::string& text = std::string()) override;
    void setFraction(std::uint64_t done, std::uint64_t total, std::uint64_t examined) override;
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                              MessageButtons buttons = MessageButtons::Ok) override;

    // Window thread: before a command starts. Forgets an earlier stop, a Pause pressed before it and
    // the previous command's fraction: a stop request belongs to the run it was made in.
    void startCommand();
    // Window thread: a command has ended; a Pause pressed from now on is not kept for the next one.
    void endCommand();
    // Every message box's caption and text, on the window's thread (the window's run log).
    void setMessageLog(LineSetter log) { log_ = std::move(log); }
    // Window thread: the next poll answers "stop" without asking (the window is being closed).
    void requestStop();
    bool stopRequested() const { return stopRequested_; }
    // Any thread: a stop was requested (closing) or the Pause key was pressed and its question not
    // yet asked, so that helper threads leave a long step early while the poll asks.
    bool stopPending() const override;
    // Window thread: nobody will answer any more (the window is going away). Waiting calls return at
    // once with the cautious answer and every later poll stops the command.
    void shutdown();
    // Window thread: shows the latest pending texts now.
    void flush();
    // The last fraction the command reported; false when it reported none.
    bool fraction(WalkFraction& out);
    // The text of the last error box of the command ("" when none was shown).
    std::string lastError();

  protected:
    bool askCancel(const std::string& question) override;

  private:
    // Runs `job` on the window's thread and waits until it has run; false when it could not run
    // because of shutdown().
    bool runOnWindowThread(const std::function<void()>& job);
    void postText(int line, const std::string& text);

    QWidget* owner_;
    LineSetter lines_[2];
    std::atomic<bool>& pauseLatch_;
    std::atomic<bool> stopRequested_{false};
    LineSetter log_;
    bool hasFraction_ = false;  // guarded by mutex_
    WalkFraction fraction_;
    std::string lastError_;

    std::mutex mutex_;
    std::condition_variable answered_;
    bool shutdown_ = false;
    QString pendingText_[2];
    bool pending_[2] = {false, false};
    bool flushPosted_ = false;
};

}  // namespace kalvira
