/*
 * Connects the long loops to the active run: the RunStop constructor publishes itself in gActive,
 * stoppoint reaches it every 256th call on each thread, and check decides by thread whether to
 * poll the reporter or only to throw.
 */
#include "generation/stop_poll.h"

namespace kalvira {

namespace {
std::atomic<RunStop*> gActive{nullptr};
thread_local unsigned tlCalls = 0;
thread_local bool tlCatching = false;
constexpr std::int32_t kPollIntervalMs = 100;
}  // namespace

RunStop::RunStop(ProgressReporter& reporter, std::string question)
    : reporter_(reporter),
      question_(std::move(question)),
      owner_(std::this_thread::get_id()),
      last_(reporter.elapsedMilliseconds()) {
    gActive.store(this);
}

RunStop::~RunStop() {
    RunStop* self = this;
    // Clears gActive only if it still points here, so a RunStop installed later stays registered.
    gActive.compare_exchange_strong(self, nullptr);
}

void RunStop::setText(const std::string& text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    text_ = text;
}

void RunStop::check() {
    // Once stopped, the command's thread and catching helpers throw at once, without another poll.
    if (stopped_.load(std::memory_order_relaxed) && (tlCatching || std::this_thread::get_id() == owner_))
        throw GenerationStopped{};
    if (std::this_thread::get_id() != owner_) {
        if (tlCatching && (stopped_.load() || reporter_.stopPending())) throw GenerationStopped{};
        return;
    }
    // The reporter's clock: a recorded run (whose clock stands still) sees no extra polls.
    const std::int32_t now = reporter_.elapsedMilliseconds();
    if (now - last_ < kPollIntervalMs) return;
    last_ = now;
    if (reporter_.pollCancel(question_)) {
        stopped_.store(true);
        throw GenerationStopped{};
    }
}

StopScope::StopScope() : outer_(tlCatching) { tlCatching = true; }
// Restores the outer value, so leaving a nested scope keeps the thread catching.
StopScope::~StopScope() { tlCatching = outer_; }

void stoppoint() {
    if ((++tlCalls & 255u) != 0) return;
    if (RunStop* run = gActive.load(std::memory_order_acquire)) run->check();
}

}  // namespace kalvira
