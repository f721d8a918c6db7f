#pragma once
// How much memory one command may take for its large tables (product lists, matrices, the data of
// the files it evaluates). Sizes are estimated before the tables are made, so that what would not
// fit is refused with a message instead of driving the machine into swap or the out-of-memory
// killer.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kalvira {

// Half of the physical memory, and at least 256 MiB.
std::size_t memoryBudget();

// A budget shared by work that runs in parallel (the files of one evaluation): each piece takes the
// bytes it is about to allocate and gives them back when it is done, so that together they stay
// within the budget. A piece takes its bytes once, so waiting cannot deadlock.
class SharedBudget {
  public:
    explicit SharedBudget(std::size_t total = memoryBudget()) : total_(total) {}
    // Waits until `bytes` are free and takes them; false at once when they exceed the whole budget.
    bool take(std::size_t bytes);
    void give(std::size_t bytes);
    std::size_t total() const { return total_; }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t total_, used_ = 0;
};

// The bytes one piece of work holds of a SharedBudget (none when it has no budget), given back when
// it ends.
class BudgetHold {
  public:
    explicit BudgetHold(SharedBudget* budget = nullptr) : budget_(budget) {}
    ~BudgetHold() { release(); }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;
    // Takes `bytes` after giving back what was held; true without a budget.
    bool take(std::size_t bytes);
    void release();
    SharedBudget* budget() const { return budget_; }

  private:
    SharedBudget* budget_;
    std::size_t held_ = 0;
};

}  // namespace kalvira
