/*
 * Builds and frees the one-based pointer-of-rows storage used by Matrix and the numeric routines,
 * taking every block from a numerics::Allocator. mallocAllocator returns one static instance
 * backed by malloc and free. A matrix must be freed with the same allocator that made it.
 */
#include "numerics/matrix.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "numerics/allocation.h"

namespace kalvira {

namespace numerics {
void* Allocator::allocate(std::size_t bytes) { return std::malloc(bytes); }
void Allocator::release(void* block) { std::free(block); }

Allocator& mallocAllocator() {
    static Allocator plain;
    return plain;
}
}  // namespace numerics

double** alloc_matrix(std::size_t R, std::size_t C, numerics::Allocator& memory) {
    // (R + 1) pointers and (C + 1) doubles per vector; refuse counts whose byte size overflows.
    constexpr std::size_t kMax = SIZE_MAX;
    if (R > kMax / sizeof(double*) - 1 || C > kMax / sizeof(double) - 1) return nullptr;
    auto** a = static_cast<double**>(memory.allocate((R + 1) * sizeof(double*)));
    if (!a) return nullptr;
    // Slot 0 stays null, so free_matrix can release slots 0..R in one loop without a special case.
    a[0] = nullptr;
    for (std::size_t i = 1; i <= R; ++i) {
        a[i] = static_cast<double*>(memory.allocate((C + 1) * sizeof(double)));
        if (!a[i]) {
            // Only rows 1..i-1 were allocated; slots above i were never written, so passing i - 1
            // keeps free_matrix from reading them.
            free_matrix(a, i - 1, memory);
            return nullptr;
        }
        std::fill(a[i], a[i] + C + 1, 0.0);
    }
    return a;
}

void free_matrix(double** a, std::size_t R, numerics::Allocator& memory) {
    if (!a) return;
    for (std::size_t i = 0; i <= R; ++i)
        if (a[i]) memory.release(a[i]);
    memory.release(a);
}

}  // namespace kalvira
