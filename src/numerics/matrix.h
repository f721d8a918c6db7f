#pragma once
// One-based matrix storage, the singular value decomposition and the row echelon rank.
//
// A matrix of R vectors of C doubles is an array of R + 1 pointers: element 0 is null, elements
// 1..R point to vectors of C + 1 doubles used as entries 1..C. svdcmp reads vector i as row i;
// rref reads vector j as column j.
#include <cstddef>
#include <memory>

#include "numerics/allocation.h"

namespace kalvira {

class ProgressReporter;

// The machine epsilon of double, 2^-52: the unit of the computed rank tolerances.
inline constexpr double kMachineEpsilon = 2.220446049250313e-16;

// Allocates an R x C matrix with every entry 0.0 from `memory`, or returns null (everything freed)
// when an allocation fails or a byte count would overflow.
double** alloc_matrix(std::size_t R, std::size_t C,
                      numerics::Allocator& memory = numerics::mallocAllocator());
// Frees a matrix made by alloc_matrix from the same `memory` (null is allowed).
void free_matrix(double** a, std::size_t R, numerics::Allocator& memory = numerics::mallocAllocator());

// Owning handle of a one-based matrix; the routines see the raw storage through get().
class Matrix {
  public:
    Matrix() = default;
    Matrix(std::size_t rows, std::size_t cols, numerics::Allocator& memory = numerics::mallocAllocator())
        : rows_(rows), cols_(cols), memory_(&memory), a_(alloc_matrix(rows, cols, memory)) {}
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    Matrix(Matrix&& o) noexcept : rows_(o.rows_), cols_(o.cols_), memory_(o.memory_), a_(o.a_) {
        o.a_ = nullptr;
    }
    Matrix& operator=(Matrix&& o) noexcept {
        if (this != &o) {
            free_matrix(a_, rows_, *memory_);
            rows_ = o.rows_;
            cols_ = o.cols_;
            memory_ = o.memory_;
            a_ = o.a_;
            o.a_ = nullptr;
        }
        return *this;
    }
    ~Matrix() { free_matrix(a_, rows_, *memory_); }

    explicit operator bool() const { return a_ != nullptr; }
    double** get() const { return a_; }
    double* operator[](std::size_t i) const { return a_[i]; }  // one-based
    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }

  private:
    std::size_t rows_ = 0, cols_ = 0;
    numerics::Allocator* memory_ = &numerics::mallocAllocator();
    double** a_ = nullptr;
};

// Golub-Reinsch singular value decomposition of the m x n matrix a (one-based, vector i = row i):
// a becomes U (m x n), w[1..n] the singular values (unsorted, >= 0), v[1..n][1..n] V itself.
// maxIterations 0 means 100. Returns 0, or -1 when some value did not converge (one message
// "no convergence in %d svdcmp iterations" per such value, shown through the reporter). The work
// vector comes from `memory`.
int svdcmp(double** a, int m, int n, double* w, double** v, int maxIterations, ProgressReporter& reporter,
           numerics::Allocator& memory = numerics::mallocAllocator());

// Reduces the nrows x ncols matrix whose column j is a[j] (a[j][r] is row r) to reduced row echelon
// form in place. *tol < 0 asks for the default tolerance, written back. When jb is not null it
// receives the one-based pivot columns and *rank their count (the caller zeroes *rank first).
void rref(double** a, int ncols, int nrows, double* tol, int* jb, int* rank);

}  // namespace kalvira
