#pragma once
// How much memory one command may take for its large tables (product lists, matrices). Sizes are
// estimated before the tables are made, so that what would not fit is refused with a message
// instead of driving the machine into swap or the out-of-memory killer.
#include <cstddef>

namespace kalvira {

// Half of the physical memory, and at least 256 MiB.
std::size_t memoryBudget();

}  // namespace kalvira
