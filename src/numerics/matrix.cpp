#include "numerics/matrix.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "numerics/allocation.h"

namespace kalvira {

namespace numerics {
namespace {
void* defaultAllocate(std::size_t bytes) { return std::malloc(bytes); }
void defaultRelease(void* block) { std::free(block); }

std::atomic<void* (*)(std::size_t)> gAllocate{defaultAllocate};
std::atomic<void (*)(void*)> gRelease{defaultRelease};
}  // namespace

Allocator setAllocator(Allocator allocator) {
    Allocator previous{gAllocate.load(), gRelease.load()};
    gAllocate.store(allocator.allocate ? allocator.allocate : defaultAllocate);
    gRelease.store(allocator.release ? allocator.release : defaultRelease);
    return previous;
}

void* allocate(std::size_t bytes) { return gAllocate.load()(bytes); }
void release(void* block) {
    if (block) gRelease.load()(block);
}
}  // namespace numerics

double** alloc_matrix(std::size_t R, std::size_t C) {
    // (R + 1) pointers and (C + 1) doubles per vector; refuse counts whose byte size overflows.
    constexpr std::size_t kMax = SIZE_MAX;
    if (R > kMax / sizeof(double*) - 1 || C > kMax / sizeof(double) - 1) return nullptr;
    auto** a = static_cast<double**>(numerics::allocate((R + 1) * sizeof(double*)));
    if (!a) return nullptr;
    a[0] = nullptr;
    for (std::size_t i = 1; i <= R; ++i) {
        a[i] = static_cast<double*>(numerics::allocate((C + 1) * sizeof(double)));
        if (!a[i]) {
            free_matrix(a, i - 1);
            return nullptr;
        }
        std::fill(a[i], a[i] + C + 1, 0.0);
    }
    return a;
}

void free_matrix(double** a, std::size_t R) {
    if (!a) return;
    for (std::size_t i = 0; i <= R; ++i) numerics::release(a[i]);
    numerics::release(a);
}

}  // namespace kalvira
