#include "core/memory_budget.h"

#include <unistd.h>

#include <algorithm>

namespace kalvira {

std::size_t memoryBudget() {
    constexpr std::size_t kFloor = std::size_t{256} << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return kFloor;
    const unsigned long long physical =
        static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return std::max<std::size_t>(kFloor, static_cast<std::size_t>(physical / 2));
}

}  // namespace kalvira
