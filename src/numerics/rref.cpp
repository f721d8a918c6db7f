// Gauss-Jordan reduction to reduced row echelon form with partial pivoting and a tolerance.
//
// The matrix is stored by columns (a[j] is column j, a[j][r] its row r), so every loop below runs
// over a column's rows in the inner position.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/stop_poll.h"
#include "numerics/matrix.h"

namespace kalvira {

namespace {

// max(ncols, nrows) * eps * (infinity norm of M); rows whose sum is NaN do not take part.
double defaultTolerance(double** a, int ncols, int nrows) {
    double norm = 0.0;
    for (int r = 1; r <= nrows; ++r) {
        double sum = 0.0;
        for (int j = 1; j <= ncols; ++j) sum += std::fabs(a[j][r]);
        if (sum > norm) norm = sum;
    }
    return static_cast<double>(std::max({ncols, nrows, 0})) * kMachineEpsilon * norm;
}
}  // namespace

void rref(double** a, int ncols, int nrows, double* tol, int* jb, int* rank) {
    // A negative (or NaN, or missing) tolerance asks for the default, which is written back.
    double t;
    if (tol == nullptr || !(*tol >= 0.0)) {
        t = defaultTolerance(a, ncols, nrows);
        if (tol) *tol = t;
    } else {
        t = *tol;
    }

    int i = 1;  // the row that receives the next pivot
    for (int k = 1; k <= ncols && i <= nrows; ++k) {
        stoppoint(1 + static_cast<std::size_t>(nrows) / 1024);
        double* col = a[k];
        // Largest magnitude in rows i..nrows; only a strictly larger value replaces the candidate,
        // so the upper row wins a tie and a NaN is never chosen.
        double best = 0.0;
        int p = i;
        for (int r = i; r <= nrows; ++r) {
            const double mag = std::fabs(col[r]);
            if (mag > best) {
                best = mag;
                p = r;
            }
        }
        // Written as "not greater" so that a pivot is taken only from a real, larger-than-tol entry.
        if (!(best > t)) {
            for (int r = i; r <= nrows; ++r) col[r] = 0.0;
            continue;
        }
        if (jb) {
            jb[i - 1] = k;
            if (rank) *rank = i;
        }
        if (p != i)
            for (int j = k; j <= ncols; ++j) std::swap(a[j][i], a[j][p]);
        const double pivot = col[i];
        for (int j = k; j <= ncols; ++j) a[j][i] /= pivot;
        // Row q -= M(q, k) * row i for every q != i. The factors M(q, k) are still intact while
        // the columns right of k are updated; column k itself comes last.
        for (int j = k + 1; j <= ncols; ++j) {
            stoppoint(1 + static_cast<std::size_t>(nrows) / 512);
            double* cj = a[j];
            const double rowI = cj[i];
            for (int q = 1; q <= nrows; ++q)
                if (q != i) cj[q] -= col[q] * rowI;
        }
        const double one = col[i];
        for (int q = 1; q <= nrows; ++q)
            if (q != i) col[q] -= col[q] * one;
        if (i == nrows) break;
        ++i;
    }
}

}  // namespace kalvira
