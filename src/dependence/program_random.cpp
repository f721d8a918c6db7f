/*
 * Keeps one process-wide generator state behind a mutex that every draw, fill, read and reset
 * takes. Draws from several threads interleave, but no step is lost or repeated. A fill holds the
 * lock for its whole loop, so its values are consecutive outputs.
 */
#include "dependence/program_random.h"

#include <mutex>

namespace kalvira {

namespace {

struct RandomState {
    std::mutex lock;
    std::uint32_t state = 1;
};

RandomState& randomState() {
    // A function-local static built on first use, so the state is 1 before any draw whatever the
    // order of static initialisation.
    static RandomState s;
    return s;
}

inline int step(std::uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 32767u);
}

constexpr double kScale = 1.0 / 32768.0;

}  // namespace

int programRandNext() {
    RandomState& s = randomState();
    std::lock_guard<std::mutex> g(s.lock);
    return step(s.state);
}

double programRandValue() { return programRandNext() * kScale; }

void programRandFill(double* values, std::size_t count) {
    RandomState& s = randomState();
    std::lock_guard<std::mutex> g(s.lock);
    for (std::size_t i = 0; i < count; ++i) values[i] = step(s.state) * kScale;
}

std::uint32_t programRandState() {
    RandomState& s = randomState();
    std::lock_guard<std::mutex> g(s.lock);
    return s.state;
}

void resetProgramRandom(std::uint32_t state) {
    RandomState& s = randomState();
    std::lock_guard<std::mutex> g(s.lock);
    s.state = state;
}

}  // namespace kalvira
