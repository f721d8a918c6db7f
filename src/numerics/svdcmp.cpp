// Golub-Reinsch singular value decomposition, one-based, in double precision.
//
// Three phases: Householder reduction of A to an upper bidiagonal form (diagonal in w, superdiagonal
// in e), accumulation of the right-hand transformations into v and of the left-hand ones into a,
// and implicit-shift QR sweeps that drive the superdiagonal to zero.
//
// The arithmetic of every entry is carried out in a fixed order, so results do not depend on how
// the loops are nested. The loops are nested for row-wise memory access: column sums are gathered
// for all columns at once in a scratch row, and the plane rotations of one sweep are recorded and
// then applied row by row. Each entry still sees the same operations in the same order.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/progress_reporter.h"
#include "numerics/allocation.h"
#include "numerics/matrix.h"

namespace kalvira {

namespace {

constexpr int kDefaultIterations = 100;
constexpr const char* kCaption = "Singilar value decomposition error";

// sqrt(a^2 + b^2) without overflow or destructive underflow.
double safehypot(double a, double b) {
    const double A = std::fabs(a), B = std::fabs(b);
    if (A > B) {
        const double r = B / A;
        return A * std::sqrt(1.0 + r * r);
    }
    if (B == 0.0) return 0.0;
    const double r = A / B;
    return B * std::sqrt(1.0 + r * r);
}

// |magnitude| carrying the sign of ref (+ for ref >= 0).
double signOf(double magnitude, double ref) {
    return ref >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Applies rotations (c[j], s[j]), j = first..last, to the column pairs (j, j + 1) of rows 1..rows.
void rotateChain(double** x, int rows, int first, int last, const double* c, const double* s) {
    for (int r = 1; r <= rows; ++r) {
        double* row = x[r];
        for (int j = first; j <= last; ++j) {
            const double p = row[j], q = row[j + 1];
            row[j] = p * c[j] + q * s[j];
            row[j + 1] = q * c[j] - p * s[j];
        }
    }
}

// Applies rotations (c[i], s[i]), i = first..last, each to the column pair (pivot, i).
void rotateAgainst(double** x, int rows, int pivot, int first, int last, const double* c, const double* s) {
    for (int r = 1; r <= rows; ++r) {
        double* row = x[r];
        for (int i = first; i <= last; ++i) {
            const double y = row[pivot], z = row[i];
            row[pivot] = y * c[i] + z * s[i];
            row[i] = z * c[i] - y * s[i];
        }
    }
}

// Work storage of one call: the superdiagonal plus scratch, all in one block of 6 (n + 1) doubles.
struct Work {
    double* e;        // superdiagonal, e[1] is always 0
    double* t;        // one scratch entry per column
    double *cv, *sv;  // rotations of a sweep on v
    double *ca, *sa;  // rotations of a sweep on a
};

}  // namespace

int svdcmp(double** a, int m, int n, double* w, double** v, int maxIterations, ProgressReporter& reporter) {
    if (!a || !w || !v || m < 1 || n < 1) return -1;
    const int limit = maxIterations > 0 ? maxIterations : kDefaultIterations;

    const std::size_t len = static_cast<std::size_t>(n) + 1;
    auto* block = static_cast<double*>(numerics::allocate(6 * len * sizeof(double)));
    if (!block) {
        showError(reporter, kCaption, "No memory for svdcmp work vector");
        return -1;
    }
    Work wk{block, block + len, block + 2 * len, block + 3 * len, block + 4 * len, block + 5 * len};
    double* const e = wk.e;
    double* const t = wk.t;

    // anorm stays NaN once a NaN has been seen, so that NaN input never looks converged.
    double anorm = 0.0;
    auto raiseNorm = [&anorm](double x) {
        if (std::isnan(anorm)) return;
        if (!(x <= anorm)) anorm = x;
    };
    auto negligible = [&anorm](double x) { return std::fabs(x) + anorm == anorm; };

    // Phase 1: bidiagonalisation. g and scale carry the row reflection of step i into e[i + 1].
    double g = 0.0, scale = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        e[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i <= m) {
            // Column i, rows i..m, scaled by its 1-norm; an all-zero part is left alone.
            for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = i; k <= m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                g = -signOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                if (l <= n) {
                    std::fill(t + l, t + n + 1, 0.0);
                    for (int k = i; k <= m; ++k) {
                        const double aki = a[k][i];
                        const double* row = a[k];
                        for (int j = l; j <= n; ++j) t[j] += aki * row[j];
                    }
                    for (int j = l; j <= n; ++j) t[j] = t[j] / h;
                    for (int k = i; k <= m; ++k) {
                        const double aki = a[k][i];
                        double* row = a[k];
                        for (int j = l; j <= n; ++j) row[j] += t[j] * aki;
                    }
                }
                for (int k = i; k <= m; ++k) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            // Row i, columns l..n, scaled by its 1-norm.
            double* ri = a[i];
            for (int k = l; k <= n; ++k) scale += std::fabs(ri[k]);
            if (scale != 0.0) {
                double s = 0.0;
                for (int k = l; k <= n; ++k) {
                    ri[k] /= scale;
                    s += ri[k] * ri[k];
                }
                const double f = ri[l];
                g = -signOf(std::sqrt(s), f);
                const double h = f * g - s;
                ri[l] = f - g;
                for (int k = l; k <= n; ++k) e[k] = ri[k] / h;  // e[l..n] is free until step l
                for (int j = l; j <= m; ++j) {
                    double* rj = a[j];
                    double s2 = 0.0;
                    for (int k = l; k <= n; ++k) s2 += rj[k] * ri[k];
                    for (int k = l; k <= n; ++k) rj[k] += s2 * e[k];
                }
                for (int k = l; k <= n; ++k) ri[k] *= scale;
            }
        }
        raiseNorm(std::fabs(w[i]) + std::fabs(e[i]));
    }

    // Phase 2: right-hand transformations into v, from the last row reflection to the first.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            const int l = i + 1;
            const double gi = e[l];  // the row reflection of step i (non-zero only when i <= m)
            if (gi != 0.0) {
                const double* ri = a[i];
                // Divide twice to avoid a possible underflow.
                for (int j = l; j <= n; ++j) v[j][i] = (ri[j] / ri[l]) / gi;
                std::fill(t + l, t + n + 1, 0.0);
                for (int k = l; k <= n; ++k) {
                    const double aik = ri[k];
                    const double* vk = v[k];
                    for (int j = l; j <= n; ++j) t[j] += aik * vk[j];
                }
                for (int k = l; k <= n; ++k) {
                    double* vk = v[k];
                    const double vki = vk[i];
                    for (int j = l; j <= n; ++j) vk[j] += t[j] * vki;
                }
            }
            for (int j = l; j <= n; ++j) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
    }

    // Phase 3: left-hand transformations into a, from min(m, n) down to 1.
    for (int i = std::min(m, n); i >= 1; --i) {
        const int l = i + 1;
        double gi = w[i];
        for (int j = l; j <= n; ++j) a[i][j] = 0.0;
        if (gi != 0.0) {
            gi = 1.0 / gi;
            if (l <= n) {
                std::fill(t + l, t + n + 1, 0.0);
                for (int k = l; k <= m; ++k) {
                    const double aki = a[k][i];
                    const double* row = a[k];
                    for (int j = l; j <= n; ++j) t[j] += aki * row[j];
                }
                const double aii = a[i][i];
                for (int j = l; j <= n; ++j) t[j] = (t[j] / aii) * gi;
                for (int k = i; k <= m; ++k) {
                    const double aki = a[k][i];
                    double* row = a[k];
                    for (int j = l; j <= n; ++j) row[j] += t[j] * aki;
                }
            }
            for (int j = i; j <= m; ++j) a[j][i] *= gi;
        } else {
            for (int j = i; j <= m; ++j) a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }

    // Phase 4: diagonalisation of the bidiagonal form, one singular value at a time from the bottom.
    int result = 0;
    for (int k = n; k >= 1; --k) {
        for (int sweep = 1;; ++sweep) {
            // Split point: e[l] negligible, or w[l - 1] negligible (then e[l] is cancelled first).
            // e[1] is 0 by construction, so the search always ends at l = 1.
            int l = k;
            bool cancel = false;
            for (; l > 1; --l) {
                if (negligible(e[l])) break;
                if (negligible(w[l - 1])) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // Rotate e[l] away into column l - 1 of a.
                const int nm = l - 1;
                double c = 0.0, s = 1.0;
                int last = l - 1;
                for (int i = l; i <= k; ++i) {
                    const double f = s * e[i];
                    e[i] = c * e[i];
                    if (negligible(f)) break;
                    const double gw = w[i];
                    double h = safehypot(f, gw);
                    w[i] = h;
                    h = 1.0 / h;
                    c = gw * h;
                    s = -f * h;
                    wk.ca[i] = c;
                    wk.sa[i] = s;
                    last = i;
                }
                if (last >= l) rotateAgainst(a, m, nm, l, last, wk.ca, wk.sa);
            }
            double z = w[k];
            if (l == k) {
                // Converged: make the value non-negative.
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            const bool lastSweep = sweep >= limit;
            if (lastSweep) {
                char text[100];
                std::snprintf(text, sizeof text, "no convergence in %d svdcmp iterations", limit);
                showError(reporter, kCaption, text);
                result = -1;
            }

            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            const int nm = k - 1;
            double y = w[nm];
            double gs = e[nm];
            double h = e[k];
            double f = ((y - z) * (y + z) + (gs - h) * (gs + h)) / (2.0 * h * y);
            gs = safehypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + signOf(gs, f))) - h)) / x;

            // Chase the bulge from l to k; the rotations are recorded and applied afterwards.
            double c = 1.0, s = 1.0;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                gs = e[i];
                y = w[i];
                h = s * gs;
                gs = c * gs;
                z = safehypot(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + gs * s;
                gs = gs * c - x * s;
                h = y * s;
                y *= c;
                wk.cv[j] = c;
                wk.sv[j] = s;
                z = safehypot(f, h);
                w[j] = z;
                if (z != 0.0) {  // a zero hypotenuse keeps the previous rotation
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * gs + s * y;
                x = c * y - s * gs;
                wk.ca[j] = c;
                wk.sa[j] = s;
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
            rotateChain(v, n, l, nm, wk.cv, wk.sv);
            rotateChain(a, m, l, nm, wk.ca, wk.sa);

            if (lastSweep) {
                // Give up on this value; keep it non-negative like a converged one.
                if (w[k] < 0.0) {
                    w[k] = -w[k];
                    for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
        }
    }

    numerics::release(block);
    return result;
}

}  // namespace kalvira
