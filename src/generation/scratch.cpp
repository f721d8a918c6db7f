/*
 * Holds the injected allocation failure; the header's inline check calls injectedFailureSlow only
 * while a name is set.
 */
#include "generation/scratch.h"

#include <cstring>

namespace kalvira::scratch {

namespace detail {
std::atomic<const char*> gFailName{nullptr};
}  // namespace detail

using detail::gFailName;

namespace {
std::atomic<int> gFailSkip{0};
std::atomic<int> gFailCount{0};
}  // namespace

void injectFailure(const char* name, int skip, int count) {
    gFailSkip.store(skip);
    gFailCount.store(count);
    gFailName.store(name);
}

void clearInjectedFailure() { gFailName.store(nullptr); }

bool detail::injectedFailureSlow(const char* name) {
    const char* failing = gFailName.load(std::memory_order_relaxed);
    if (failing == nullptr || std::strcmp(failing, name) != 0) return false;
    if (gFailSkip.fetch_sub(1) > 0) return false;
    // fetch_sub returns the previous value, so with skip 1 and count 1 the first call passes, the
    // second fails and later ones pass.
    return gFailCount.fetch_sub(1) > 0;
}

}  // namespace kalvira::scratch
