#pragma once
// Helpers of the numerics tests: one-based matrices from row lists, an allocator that fails on
// request and counts what is still held, and dense products for checking a decomposition.
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "numerics/allocation.h"
#include "numerics/matrix.h"

namespace kalvira::test {

using Dense = std::vector<std::vector<double>>;  // zero-based, [row][column]

// Storage for svdcmp: vector i is row i.
inline Matrix rowStorage(const Dense& rows) {
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    Matrix a(m, n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) a[i + 1][j + 1] = rows[i][j];
    return a;
}

// Storage for rref of the matrix M given by its rows: vector j is column j of M.
inline Matrix columnStorage(const Dense& rows) {
    const std::size_t m = rows.size(), n = m ? rows[0].size() : 0;
    Matrix a(n, m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) a[j + 1][i + 1] = rows[i][j];
    return a;
}

// Reads M back from column storage with nrows rows and ncols columns.
inline Dense fromColumnStorage(const Matrix& a, int nrows, int ncols) {
    Dense d(nrows, std::vector<double>(ncols));
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < ncols; ++j) d[i][j] = a[j + 1][i + 1];
    return d;
}

inline Dense randomDense(std::mt19937_64& rng, int m, int n) {
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Dense d(m, std::vector<double>(n));
    for (auto& row : d)
        for (double& x : row) x = dist(rng);
    return d;
}

inline Dense multiply(const Dense& x, const Dense& y) {
    const std::size_t m = x.size(), k = y.size(), n = y.empty() ? 0 : y[0].size();
    Dense d(m, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t p = 0; p < k; ++p)
            for (std::size_t j = 0; j < n; ++j) d[i][j] += x[i][p] * y[p][j];
    return d;
}

// An allocator that fails at the failAt-th request (1-based; 0: never) and counts live blocks.
// New blocks are filled with garbage. Pass it to what allocates.
class FailingAllocator : public numerics::Allocator {
  public:
    explicit FailingAllocator(int failAt) : failAt_(failAt) {}

    void* allocate(std::size_t bytes) override {
        ++calls_;
        if (calls_ == failAt_) return nullptr;
        ++live_;
        void* block = ::operator new(bytes);
        std::memset(block, 0xA5, bytes);  // garbage, so that missing initialisation shows
        return block;
    }
    void release(void* block) override {
        --live_;
        ::operator delete(block);
    }

    int calls() const { return calls_; }
    int live() const { return live_; }

  private:
    int failAt_ = 0, calls_ = 0, live_ = 0;
};

}  // namespace kalvira::test
