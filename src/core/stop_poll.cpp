/*
 * Runs a command's stop checks through one process-wide pointer to the innermost RunStop and
 * per-thread counters. Each RunStop makes itself active when built and hands back the run it
 * replaced when destroyed. The stoppoint functions count work units and call check() every 256
 * units. Only the thread that built the run polls the reporter, at most once per 100 ms.
 */
#include "core/stop_poll.h"

namespace kalvira {

namespace {
std::atomic<RunStop*> gActive{nullptr};
thread_local unsigned tlCalls = 0;  // units of work since the last look (low 8 bits)
// What RunStopped leaves on a helper thread: 0 nothing, 1 a walk (confirmed stops), 2 an
// expansion (pending stops too).
thread_local int tlCatching = 0;
constexpr int kCatchWalk = 1, kCatchExpansion = 2;
constexpr std::int32_t kPollIntervalMs = 100;
}  // namespace

RunStop::RunStop(ProgressReporter& reporter, std::string question)
    : reporter_(reporter),
      question_(std::move(question)),
      owner_(std::this_thread::get_id()),
      outer_(gActive.load()),
      last_(reporter.elapsedMilliseconds()) {
    gActive.store(this);
}

RunStop::~RunStop() {
    RunStop* self = this;
    // Restores the outer run only if this one is still active, so a run destroyed while a later
    // one is active leaves the pointer alone.
    gActive.compare_exchange_strong(self, outer_);
}

void RunStop::setText(const std::string& text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    text_ = text;
}

bool RunStop::poll() {
    if (stopped_.load()) return true;
    last_ = reporter_.elapsedMilliseconds();
    if (!reporter_.pollCancel(question_)) return false;
    stopped_.store(true);
    return true;
}

bool RunStop::pollIfDue() {
    if (stopped_.load()) return true;
    if (reporter_.elapsedMilliseconds() - last_ < kPollIntervalMs) return false;
    return poll();
}

void RunStop::check() {
    if (std::this_thread::get_id() != owner_) {
        if (tlCatching == 0) return;
        // Helper threads never touch last_ or the reporter's poll; they read only the shared
        // stopped_ flag and, in an expansion scope, the reporter's pending request.
        if (stopped_.load() || (tlCatching == kCatchExpansion && reporter_.stopPending())) throw RunStopped{};
        return;
    }
    if (stopped_.load(std::memory_order_relaxed)) throw RunStopped{};
    // The reporter's clock: a recorded run (whose clock stands still) sees no extra polls.
    const std::int32_t now = reporter_.elapsedMilliseconds();
    if (now - last_ < kPollIntervalMs) return;
    last_ = now;
    if (reporter_.pollCancel(question_)) {
        stopped_.store(true);
        throw RunStopped{};
    }
}

StopScope::StopScope(Kind kind) : outer_(tlCatching) {
    tlCatching = kind == Expansion ? kCatchExpansion : kCatchWalk;
}
StopScope::~StopScope() { tlCatching = outer_; }

void stoppoint() {
    if ((++tlCalls & 255u) != 0) return;
    if (RunStop* run = gActive.load(std::memory_order_acquire)) run->check();
}

void stoppointNow() {
    tlCalls = 0;
    if (RunStop* run = gActive.load(std::memory_order_acquire)) run->check();
}

bool stopseen() {
    RunStop* run = gActive.load(std::memory_order_acquire);
    if (!run) return false;
    if ((++tlCalls & 255u) != 0) return run->stopped();
    try {
        run->check();
    } catch (const RunStopped&) {
        return true;
    }
    return run->stopped();
}

void stoppoint(std::size_t work) {
    // Work is added only while it stays below the next multiple of 256: with 200 in the low bits,
    // 50 units bring it to 250, while 56 or more reset the count and check.
    if (work < 256u - (tlCalls & 255u)) {
        tlCalls += static_cast<unsigned>(work);
        return;
    }
    tlCalls = 0;
    if (RunStop* run = gActive.load(std::memory_order_acquire)) run->check();
}

}  // namespace kalvira
