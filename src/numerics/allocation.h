#pragma once
// Where the numeric storage (alloc_matrix, the work vector of svdcmp) gets its memory. The default
// source is malloc and free; a test passes its own to make a chosen allocation fail and to count
// what is given back. The source is a parameter, so that runs in one process do not share it.
#include <cstddef>

namespace kalvira::numerics {

class Allocator {
  public:
    virtual ~Allocator() = default;
    // A block of `bytes` bytes, or null when memory is short.
    virtual void* allocate(std::size_t bytes);
    // Gives back a block from allocate (never null).
    virtual void release(void* block);
};

// malloc and free; shared, since it keeps no state.
Allocator& mallocAllocator();

}  // namespace kalvira::numerics
