#pragma once
// Stop checks inside the long steps of a command (the expansion of one colouring, the search for
// the next colouring, the product test, a decomposition of a large matrix), so that a stop is seen
// within a fraction of a second even when one step takes minutes. A command installs a RunStop; the
// long loops call stoppoint(), which is cheap (it looks at the clock once per 256 units of work, a
// unit being one call of stoppoint() or a step of a fraction of a microsecond):
//   - on the thread that runs the command it polls the reporter at most every 100 ms (the stop
//     question) and throws RunStopped after a confirmed stop;
//   - on helper threads it throws RunStopped only inside a StopScope: an expansion scope leaves
//     when a stop was confirmed or is pending (the interrupted step is then redone on the command's
//     thread if the stop is not confirmed), a walk scope only when a stop was confirmed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "core/progress_reporter.h"

namespace kalvira {

// Thrown by stoppoint(); caught where the step started.
struct RunStopped {};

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
    // A poll now, on the command's thread: true after a confirmed stop (remembered, so that the
    // helper threads leave their work too).
    bool poll();
    // The same, but only when the last poll is 100 ms or more ago on the reporter's clock (waits
    // on the command's thread).
    bool pollIfDue();
    // The check itself (see stoppoint).
    void check();

  private:
    ProgressReporter& reporter_;
    std::string question_;
    std::thread::id owner_;
    RunStop* outer_;  // the run active before this one (restored at the end)
    std::atomic<bool> stopped_{false};
    std::int32_t last_ = 0;  // the reporter's clock at the last poll
    std::mutex textMutex_;
    std::string text_;
};

// The stop check of the running command (nothing when no run is active on this process): one unit
// of work done.
void stoppoint();
// The same after `work` units, for loops whose steps are long (say one unit per thousand
// arithmetic operations of the step).
void stoppoint(std::size_t work);
// The check now, whatever the work since the last one (before a step that is long to start).
void stoppointNow();
// The check inside a step that cannot be left by an exception (a search in a C library, which is
// told to end instead): true when the step is to end, where stoppoint() would throw. Cheap like
// stoppoint().
bool stopseen();

// Marks the current thread's work as one that catches RunStopped: only there do helper threads
// leave their work for a stop. An expansion leaves on a pending stop already, a walk only on a
// confirmed one.
class StopScope {
  public:
    enum Kind { Expansion, Walk };
    explicit StopScope(Kind kind = Expansion);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    int outer_;
};

}  // namespace kalvira
