/*
 * memoryBudget sizes the whole budget from physical memory. SharedBudget hands out parts of it
 * under a mutex, blocking takers until enough is given back, and BudgetHold ties one part to a
 * scope.
 */
#include "core/memory_budget.h"

#include <unistd.h>

#include <algorithm>

namespace kalvira {

std::size_t memoryBudget() {
    // A 256 MiB floor, also returned when sysconf cannot report the memory.
    constexpr std::size_t kFloor = std::size_t{256} << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return kFloor;
    const unsigned long long physical =
        static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    // Example: 16 GiB of RAM gives 8 GiB; 300 MiB gives the 256 MiB floor.
    return std::max<std::size_t>(kFloor, static_cast<std::size_t>(physical / 2));
}

}  // namespace kalvira

namespace kalvira {

bool SharedBudget::take(std::size_t bytes) {
    // Checked before locking, because a request larger than the total could never be met and would
    // wait forever.
    if (bytes > total_) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return total_ - used_ >= bytes; });
    used_ += bytes;
    return true;
}

void SharedBudget::give(std::size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Giving back more than is used clamps used_ at zero instead of wrapping.
        used_ -= std::min(bytes, used_);
    }
    freed_.notify_all();
}

bool BudgetHold::take(std::size_t bytes) {
    // The old hold is given back first, so a failed take leaves nothing held.
    release();
    if (!budget_) return true;
    if (!budget_->take(bytes)) return false;
    held_ = bytes;
    return true;
}

void BudgetHold::release() {
    if (budget_ && held_ > 0) budget_->give(held_);
    held_ = 0;
}

}  // namespace kalvira
