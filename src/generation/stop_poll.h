#pragma once
// Stop checks inside the long steps of a generation run (the expansion of one colouring, the search
// for the next colouring), so that a stop is seen within a fraction of a second even when one step
// takes minutes. A run installs a RunStop; the long loops call stoppoint(), which is cheap (it
// reads the clock every 256 calls):
//   - on the thread that runs the command it polls the reporter at most every 100 ms (the stop
//     question) and throws GenerationStopped after a confirmed stop;
//   - on helper threads, inside a StopScope only, it throws GenerationStopped when a stop was
//     confirmed or is pending (the interrupted step is then redone on the command's thread if the
//     stop is not confirmed).
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "core/progress_reporter.h"

namespace kalvira {

// Thrown by stoppoint(); caught where the step started.
struct GenerationStopped {};

class RunStop {
  public:
    RunStop(ProgressReporter& reporter, std::string question);
    ~RunStop();
    RunStop(const RunStop&) = delete;
    RunStop& operator=(const RunStop&) = delete;

    // The progress text shown by the polls made inside a step.
    void setText(const std::string& text);
    // True after a confirmed stop.
    bool stopped() const { return stopped_.load(); }
    // The check itself (see stoppoint).
    void check();

  private:
    ProgressReporter& reporter_;
    std::string question_;
    std::thread::id owner_;
    std::atomic<bool> stopped_{false};
    std::int32_t last_ = 0;  // the reporter's clock at the last poll
    std::mutex textMutex_;
    std::string text_;
};

// The stop check of the running generation (nothing when no run is active on this process).
void stoppoint();

// Marks the current thread's work as one that catches GenerationStopped (an expansion): only there
// do helper threads leave their work for a stop.
class StopScope {
  public:
    StopScope();
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    bool outer_;
};

}  // namespace kalvira
