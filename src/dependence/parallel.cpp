/*
 * Stores the thread-count setting atomically, so any thread may set or read it; 0 means hardware
 * concurrency.
 */
#include "dependence/parallel.h"

#include <atomic>

namespace kalvira {

namespace {
std::atomic<unsigned> configuredThreads{0};
}

void setDependenceThreads(unsigned threads) { configuredThreads = threads; }

unsigned dependenceThreads() {
    const unsigned n = configuredThreads;
    return n > 0 ? n : std::thread::hardware_concurrency();
}

}  // namespace kalvira
