#include "generation/stop_poll.h"

namespace kalvira {

namespace {
std::atomic<RunStop*> gActive{nullptr};
thread_local unsigned tlCalls = 0;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
}  // namespace

RunStop::RunStop(ProgressReporter& reporter, std::string question)
    : reporter_(reporter),
      question_(std::move(question)),
      owner_(std::this_thread::get_id()),
      last_(std::chrono::steady_clock::now()) {
    gActive.store(this);
}

RunStop::~RunStop() {
    RunStop* self = this;
    gActive.compare_exchange_strong(self, nullptr);
}

void RunStop::setText(const std::string& text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    text_ = text;
}

void RunStop::check() {
    if (stopped_.load(std::memory_order_relaxed)) throw GenerationStopped{};
    if (std::this_thread::get_id() != owner_) {
        if (reporter_.stopPending()) throw GenerationStopped{};
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kPollInterval) return;
    last_ = now;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        text = text_;
    }
    reporter_.setProgress(text);
    if (reporter_.pollCancel(question_)) {
        stopped_.store(true);
        throw GenerationStopped{};
    }
}

void stoppoint() {
    if ((++tlCalls & 255u) != 0) return;
    if (RunStop* run = gActive.load(std::memory_order_acquire)) run->check();
}

}  // namespace kalvira
