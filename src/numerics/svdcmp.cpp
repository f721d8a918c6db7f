// Golub-Reinsch singular value decomposition, one-based, in double precision.
//
// Three phases: Householder reduction of A to an upper bidiagonal form (diagonal in w, superdiagonal
// in e), accumulation of the right-hand transformations into v and of the left-hand ones into a,
// and implicit-shift QR sweeps that drive the superdiagonal to zero.
//
// The arithmetic of every entry is carried out in a fixed order, so results do not depend on how
// the loops are nested. The loops are nested for row-wise memory access: column sums are gathered
// for all columns at once in a scratch row, dot products of several rows run side by side, and the
// plane rotations of the QR sweeps (which depend only on w and e, never on a or v) are logged and
// applied to a and v in batches, row by row. Each entry still sees the same operations in the same
// order as in the plain column-by-column formulation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/progress_reporter.h"
#include "core/stop_poll.h"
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

// Plane rotations waiting to be applied to the columns of a matrix, in the order they were made.
// A rotation (c, s) of the column pair (p, q) maps (y, z) = (row[p], row[q]) of every row to
// (y c + z s, z c - y s). The rotations come in runs: a chain rotates the pairs (j, j + 1) for
// j = first..last (a QR sweep), a fan the pairs (pivot, i) for i = first..last (the cancellation
// of a superdiagonal entry). Within a run the shared entry is carried in a register.
struct RotationLog {
    enum Kind { Chain, Fan };
    struct Run {
        Kind kind;
        int pivot, first, last, start;  // start: index of the run's first rotation in c and s
    };
    double* c;
    double* s;
    Run* runs;
    int rotations = 0, nruns = 0, capacity = 0;

    bool full() const { return rotations == capacity; }
    // Logs the rotation of the pair (j, j + 1) (Chain) or (pivot, j) (Fan).
    void add(Kind kind, int pivot, int j, double cj, double sj) {
        Run* last = nruns ? &runs[nruns - 1] : nullptr;
        if (last && last->kind == kind && last->last + 1 == j && (kind == Chain || last->pivot == pivot)) {
            last->last = j;
        } else {
            runs[nruns++] = Run{kind, pivot, j, j, rotations};
        }
        c[rotations] = cj;
        s[rotations] = sj;
        ++rotations;
    }

    // Applies the pending rotations to rows 1..rows of x and empties the log. Each rotation needs
    // the result of the previous one in the same row, so eight rows are interleaved.
    void apply(double** x, int rows) {
        int r = 1;
        for (; r + 7 <= rows; r += 8) {
            double* xs[8] = {x[r], x[r + 1], x[r + 2], x[r + 3], x[r + 4], x[r + 5], x[r + 6], x[r + 7]};
            for (int k = 0; k < nruns; ++k) applyRun(runs[k], xs);
        }
        for (; r + 3 <= rows; r += 4) {
            double* xs[4] = {x[r], x[r + 1], x[r + 2], x[r + 3]};
            for (int k = 0; k < nruns; ++k) applyRun(runs[k], xs);
        }
        for (; r <= rows; ++r) {
            double* xs[1] = {x[r]};
            for (int k = 0; k < nruns; ++k) applyRun(runs[k], xs);
        }
        rotations = nruns = 0;
    }

    template <int N>
    void applyRun(const Run& run, double* (&xs)[N]) const {
        const double* cr = c + run.start - run.first;
        const double* sr = s + run.start - run.first;
        double carry[N];
        if (run.kind == Chain) {
            for (int i = 0; i < N; ++i) carry[i] = xs[i][run.first];
            for (int j = run.first; j <= run.last; ++j) {
                const double cj = cr[j], sj = sr[j];
                for (int i = 0; i < N; ++i) {
                    const double y = carry[i], z = xs[i][j + 1];
                    xs[i][j] = y * cj + z * sj;
                    carry[i] = z * cj - y * sj;
                }
            }
            for (int i = 0; i < N; ++i) xs[i][run.last + 1] = carry[i];
        } else {
            for (int i = 0; i < N; ++i) carry[i] = xs[i][run.pivot];
            for (int j = run.first; j <= run.last; ++j) {
                const double cj = cr[j], sj = sr[j];
                for (int i = 0; i < N; ++i) {
                    const double y = carry[i], z = xs[i][j];
                    carry[i] = y * cj + z * sj;
                    xs[i][j] = z * cj - y * sj;
                }
            }
            for (int i = 0; i < N; ++i) xs[i][run.pivot] = carry[i];
        }
    }
};

// Row reflection of rows first..last over columns lo..hi: row += (row . u) * e, with u the
// reflection row. Each dot product is a chain of additions in column order; four rows are
// interleaved so that the chains overlap.
void reflectRows(double** x, int first, int last, int lo, int hi, const double* u, const double* e) {
    int j = first;
    for (; j + 3 <= last; j += 4) {
        double *r0 = x[j], *r1 = x[j + 1], *r2 = x[j + 2], *r3 = x[j + 3];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int k = lo; k <= hi; ++k) {
            const double uk = u[k];
            s0 += r0[k] * uk;
            s1 += r1[k] * uk;
            s2 += r2[k] * uk;
            s3 += r3[k] * uk;
        }
        for (int k = lo; k <= hi; ++k) {
            const double ek = e[k];
            r0[k] += s0 * ek;
            r1[k] += s1 * ek;
            r2[k] += s2 * ek;
            r3[k] += s3 * ek;
        }
    }
    for (; j <= last; ++j) {
        double* rj = x[j];
        double sj = 0.0;
        for (int k = lo; k <= hi; ++k) sj += rj[k] * u[k];
        for (int k = lo; k <= hi; ++k) rj[k] += sj * e[k];
    }
}

// Rotations logged before a batch is applied: enough for several sweeps, bounded for huge n.
int logCapacity(int n) { return static_cast<int>(std::min<long long>(16LL * (n + 1), 1LL << 16)); }

struct Release {
    numerics::Allocator* memory;
    void operator()(double* block) const { memory->release(block); }
};

}  // namespace

int svdcmp(double** a, int m, int n, double* w, double** v, int maxIterations, ProgressReporter& reporter,
           numerics::Allocator& memory) {
    if (!a || !w || !v || m < 1 || n < 1) return -1;
    const int limit = maxIterations > 0 ? maxIterations : kDefaultIterations;

    // One work block: the superdiagonal e, a scratch row t, the flags of the columns of v to negate,
    // and the rotation logs of a and v (cosines, sines, runs).
    const std::size_t len = static_cast<std::size_t>(n) + 1;
    const std::size_t cap = static_cast<std::size_t>(logCapacity(n));
    const std::size_t bytes = (3 * len + 4 * cap) * sizeof(double) + 2 * cap * sizeof(RotationLog::Run);
    // Owned, so that a stop (RunStopped from a stop check) leaves nothing behind.
    const std::unique_ptr<double, Release> owner(static_cast<double*>(memory.allocate(bytes)),
                                                 Release{&memory});
    double* const block = owner.get();
    if (!block) {
        showError(reporter, kCaption, "No memory for svdcmp work vector");
        return -1;
    }
    double* const e = block;
    double* const t = block + len;
    double* const negate = block + 2 * len;
    double* const rot = block + 3 * len;
    auto* const runs = reinterpret_cast<RotationLog::Run*>(rot + 4 * cap);
    RotationLog onA{rot, rot + cap, runs, 0, 0, static_cast<int>(cap)};
    RotationLog onV{rot + 2 * cap, rot + 3 * cap, runs + cap, 0, 0, static_cast<int>(cap)};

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
        stoppoint(1 + static_cast<std::size_t>(m) * n / 256);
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
                reflectRows(a, l, m, l, n, ri, e);
                for (int k = l; k <= n; ++k) ri[k] *= scale;
            }
        }
        raiseNorm(std::fabs(w[i]) + std::fabs(e[i]));
    }

    // Phase 2: right-hand transformations into v, from the last row reflection to the first.
    for (int i = n; i >= 1; --i) {
        stoppoint(1 + static_cast<std::size_t>(n) * n / 512);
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
        stoppoint(1 + static_cast<std::size_t>(m) * n / 512);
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
    // A column of v is negated only after the rotations logged before it have been applied; no
    // later rotation touches a finished column, so the negations wait until the end.
    std::fill(negate + 1, negate + n + 1, 0.0);
    auto logRotation = [&](RotationLog& log, RotationLog::Kind kind, int pivot, int j, double c, double s) {
        if (onA.full() || onV.full()) {
            onA.apply(a, m);
            onV.apply(v, n);
            stoppoint(1 + (static_cast<std::size_t>(m) + n) * cap / 128);
        }
        log.add(kind, pivot, j, c, s);
    };
    // Makes w[k] non-negative; the sign moves to column k of v.
    auto fixSign = [&](int k) {
        if (w[k] < 0.0) {
            w[k] = -w[k];
            negate[k] = negate[k] == 0.0 ? 1.0 : 0.0;
        }
    };

    int result = 0;
    for (int k = n; k >= 1; --k) {
        for (int sweep = 1;; ++sweep) {
            stoppoint(1 + static_cast<std::size_t>(k) / 64);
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
                // Rotate e[l] away against column l - 1 of a.
                const int nm = l - 1;
                double c = 0.0, s = 1.0;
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
                    logRotation(onA, RotationLog::Fan, nm, i, c, s);
                }
            }
            if (l == k) {  // converged
                fixSign(k);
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
            double z = w[k];
            double x = w[l];
            const int nm = k - 1;
            double y = w[nm];
            double gs = e[nm];
            double h = e[k];
            double f = ((y - z) * (y + z) + (gs - h) * (gs + h)) / (2.0 * h * y);
            gs = safehypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + signOf(gs, f))) - h)) / x;

            // Chase the bulge from l down to k.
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
                logRotation(onV, RotationLog::Chain, 0, j, c, s);
                z = safehypot(f, h);
                w[j] = z;
                if (z != 0.0) {  // a zero hypotenuse keeps the previous rotation
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * gs + s * y;
                x = c * y - s * gs;
                logRotation(onA, RotationLog::Chain, 0, j, c, s);
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;

            if (lastSweep) {
                // Give up on this value; keep it non-negative like a converged one.
                fixSign(k);
                break;
            }
        }
    }
    onA.apply(a, m);
    onV.apply(v, n);
    for (int k = 1; k <= n; ++k)
        if (negate[k] != 0.0)
            for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];

    return result;
}

}  // namespace kalvira
