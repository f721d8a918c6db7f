#pragma once
// Where the numeric storage (alloc_matrix, the work vector of svdcmp) gets its memory. The default
// is malloc and free; tests swap in their own pair to make a chosen allocation fail and to count
// what is given back.
#include <cstddef>

namespace kalvira::numerics {

struct Allocator {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* block);
};

// Installs a new pair and returns the previous one (pass it back to restore).
Allocator setAllocator(Allocator allocator);
void* allocate(std::size_t bytes);
void release(void* block);

}  // namespace kalvira::numerics
