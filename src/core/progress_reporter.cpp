#include "core/progress_reporter.h"

#include <chrono>

namespace kalvira {

namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
}

std::int32_t ProgressReporter::elapsedMilliseconds() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProgramStart);
    return static_cast<std::int32_t>(ms.count());
}

}  // namespace kalvira
