/*
 * Carries a worker thread's progress texts, walk fraction and message boxes over to the owner
 * window's thread. A text posted from another thread is stored as the latest text of its line, and
 * at most one queued flush() is outstanding at a time; on the window thread the line setter runs
 * at once. Message boxes go through runOnWindowThread, which queues the job and blocks on
 * answered_ until the job has run or shutdown() wakes it. Everything except the two atomics is
 * guarded by mutex_, and startCommand() clears the per-command state before each run.
 */
#include "ui/qt_reporter.h"

#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <memory>
#include <utility>

#include "ui/message_box.h"

namespace kalvira {

namespace {
// Indexes into lines_, pendingText_ and pending_.
constexpr int kProgressLine = 0;
constexpr int kStatisticsLine = 1;
}  // namespace

QtReporter::QtReporter(QWidget* owner, LineSetter progressLine, LineSetter statisticsLine,
                       std::atomic<bool>& pauseLatch)
    : owner_(owner), lines_{std::move(progressLine), std::move(statisticsLine)}, pauseLatch_(pauseLatch) {
    // The window names the cause of a failed open after the command's own text, as the command
    // line does.
    explainOpenFailures_ = true;
}

void QtReporter::setProgress(const std::string& text) { postText(kProgressLine, text); }

void QtReporter::setFraction(std::uint64_t done, std::uint64_t total, std::uint64_t examined) {
    std::lock_guard<std::mutex> lock(mutex_);
    hasFraction_ = true;
    fraction_ = {done, total, examined};
}

bool QtReporter::fraction(WalkFraction& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out = fraction_;
    return hasFraction_;
}

void QtReporter::setStatistics(const std::string& text) { postText(kStatisticsLine, text); }

void QtReporter::postText(int line, const std::string& text) {
    const QString qtext = QString::fromStdString(text);
    if (QThread::currentThread() == owner_->thread()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Drops any queued text for this line, so a later flush cannot overwrite the newer
            // text set here.
            pending_[line] = false;
        }
        lines_[line](qtext);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // After shutdown(), texts from other threads are discarded.
    if (shutdown_) return;
    pendingText_[line] = qtext;
    pending_[line] = true;
    // Coalesces posts: if a hundred texts arrive before the window thread runs the queued call,
    // one flush shows only the hundredth.
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(
            owner_, [this] { flush(); }, Qt::QueuedConnection);
    }
}

// Takes and clears the pending texts under the lock, then calls the setters after releasing it, so
// the setters run without mutex_ held.
void QtReporter::flush() {
    QString texts[2];
    bool pending[2];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < 2; ++i) {
            texts[i] = pendingText_[i];
            pending[i] = pending_[i];
            pending_[i] = false;
        }
        // Cleared before the setters run, so a post that arrives meanwhile queues a fresh flush.
        flushPosted_ = false;
    }
    for (int i = 0; i < 2; ++i)
        if (pending[i]) lines_[i](texts[i]);
}

bool QtReporter::runOnWindowThread(const std::function<void()>& job) {
    // On the window thread the job runs directly, because queuing it and waiting would block the
    // very thread that must run it.
    if (QThread::currentThread() == owner_->thread()) {
        job();
        return true;
    }
    // Shared with the queued lambda, because that lambda can still run after this call has
    // returned.
    auto done = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lock(mutex_);
    if (shutdown_) return false;
    QMetaObject::invokeMethod(
        owner_,
        [this, job, done] {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // A job that was queued before shutdown() but runs after it is skipped, and the
                // waiter returns false.
                if (shutdown_) return;
            }
            job();
            std::lock_guard<std::mutex> guard(mutex_);
            *done = true;
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    // The wait releases mutex_, so the job's notify cannot slip in before the wait begins.
    answered_.wait(lock, [&] { return *done || shutdown_; });
    return *done;
}

MessageAnswer QtReporter::showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                                      MessageButtons buttons) {
    // The answer is written on the window's thread and read here after the wait, which the mutex
    // orders; when the job cannot run the cautious answer stands.
    if (icon == MessageIcon::Error) {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = text;
    }
    // Pre-set to the cautious answer, which is returned as it is when the job never runs.
    auto answer = std::make_shared<MessageAnswer>(cautiousAnswer(buttons));
    const QString qcaption = QString::fromStdString(caption);
    const QString qtext = QString::fromStdString(text);
    runOnWindowThread([this, answer, qcaption, qtext, icon, buttons] {
        // Shows the latest progress texts before the modal box appears.
        flush();
        // Only non-question boxes go to the run log.
        if (log_ && icon != MessageIcon::Question) log_(qcaption + QStringLiteral(": ") + qtext);
        *answer = showMessageBox(owner_, qcaption, qtext, icon, buttons);
    });
    std::lock_guard<std::mutex> lock(mutex_);
    return *answer;
}

bool QtReporter::askCancel(const std::string& question) {
    if (stopRequested_) return true;
    // exchange(false) consumes the latch, so each Pause press asks the question once.
    if (!pauseLatch_.exchange(false)) return false;
    // stopRequested_ is checked again after the box, so a stop requested while the question was
    // open also stops the command.
    return showMessage(" ", question, MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes ||
           stopRequested_;
}

void QtReporter::startCommand() {
    resetCancelled();
    stopRequested_ = false;
    pauseLatch_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    lastError_.clear();
    hasFraction_ = false;
    fraction_ = WalkFraction();
}

void QtReporter::endCommand() { pauseLatch_ = false; }

std::string QtReporter::lastError() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

void QtReporter::requestStop() { stopRequested_ = true; }

// Also true while a Pause press is waiting to be asked about.
bool QtReporter::stopPending() const { return stopRequested_.load() || pauseLatch_.load(); }

void QtReporter::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
    stopRequested_ = true;
    // Wakes every call blocked in runOnWindowThread, which then returns false.
    answered_.notify_all();
}

}  // namespace kalvira
