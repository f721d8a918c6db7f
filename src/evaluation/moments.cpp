#include "evaluation/moments.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace kalvira {

namespace {

using LD = long double;

constexpr std::int64_t kRowsPerChunk = 64;      // 2D: rows per chunk
constexpr std::int64_t kPointsPerChunk = 4096;  // point sets: points per chunk
constexpr std::int64_t kBlock = 64;             // samples summed in double before long double

// Runs fn(chunk) for every chunk on up to `threads` threads. Chunks are claimed in any order; the
// callers keep one result per chunk and add them in chunk order.
template <typename Fn>
void runChunks(std::size_t chunks, int threads, Fn fn) {
    const std::size_t n = std::min<std::size_t>(chunks, static_cast<std::size_t>(std::max(threads, 1)));
    if (n <= 1) {
        for (std::size_t c = 0; c < chunks; ++c) fn(c);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < n; ++t)
        pool.emplace_back([&] {
            for (std::size_t c = next++; c < chunks; c = next++) fn(c);
        });
    for (std::thread& t : pool) t.join();
}

// How a grid is cut: lines run along the last axis; chunks are groups of lines.
struct Layout {
    std::int64_t lines = 0, len = 0, linesPerChunk = 0, chunks = 0;
};

Layout layoutOf(const Field& f) {
    Layout l;
    if (f.pointSet) {
        l.lines = f.samples();
        l.len = 1;
        l.linesPerChunk = kPointsPerChunk;
    } else if (f.dims == 2) {
        l.lines = f.shape[0];
        l.len = f.shape[1];
        l.linesPerChunk = kRowsPerChunk;
    } else {
        l.lines = f.shape[0] * f.shape[1];
        l.len = f.shape[2];
        l.linesPerChunk = f.shape[1];  // one slice
    }
    l.chunks = (l.lines + l.linesPerChunk - 1) / l.linesPerChunk;
    return l;
}

// Coordinates (index units, before spacing) of the first sample of a line, for axes 0..dims-2, and
// of point n for a point set.
void lineCoords(const Field& f, std::int64_t line, LD* x) {
    if (f.pointSet) {
        for (int a = 0; a < f.dims; ++a) x[a] = f.coords[static_cast<std::size_t>(line * f.dims + a)];
    } else if (f.dims == 2) {
        x[0] = static_cast<LD>(line);
    } else {
        x[0] = static_cast<LD>(line / f.shape[1]);
        x[1] = static_cast<LD>(line % f.shape[1]);
    }
}

// The power of two at or above |v| (1 for 0).
LD powerOfTwoAbove(LD v) {
    if (!(v > 0)) return 1;
    int e = 0;
    LD m = std::frexp(v, &e);
    if (m == 0.5L) return std::ldexp(1.0L, e - 1);
    return std::ldexp(1.0L, e);
}

// Pseudo-inverse of a symmetric positive semi-definite matrix (eigenvalues below 1e-12 of the
// largest are treated as 0).
Eigen::MatrixXd pseudoInverse(const Eigen::MatrixXd& s) {
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(s);
    const Eigen::VectorXd& l = eig.eigenvalues();
    const double top = l.cwiseAbs().maxCoeff();
    Eigen::VectorXd inv(l.size());
    for (Eigen::Index i = 0; i < l.size(); ++i) inv[i] = (l[i] > 1e-12 * top && top > 0) ? 1.0 / l[i] : 0.0;
    return eig.eigenvectors() * inv.asDiagonal() * eig.eigenvectors().transpose();
}

}  // namespace

int defaultthreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

int computemoments(const Field& f, int order, bool central, int threads, MomentTable& out, std::string& error,
                   const std::string& name) {
    // "The data" of an array, "The data of 'FILE'" of a file.
    const std::string data = name.empty() ? std::string("The data") : "The data of '" + name + "'";
    if (order < 0 || order > kMaxMomentOrder) {
        error = "The moment order " + std::to_string(order) + " is out of range (0 to " +
                std::to_string(kMaxMomentOrder) + ").";
        return -1;
    }
    if (f.dims != 2 && f.dims != 3) {
        error = data + " are neither 2D nor 3D.";
        return -1;
    }
    const int K = f.components;
    const std::int64_t n = f.samples();
    if (n <= 0 || K <= 0 || f.valueCount() != static_cast<std::size_t>(n) * static_cast<std::size_t>(K)) {
        error = data + " are empty.";
        return -1;
    }
    if (threads <= 0) threads = defaultthreads();
    const double* values = f.data();
    const int d = f.dims;
    const int Mp = order + 1;
    const Layout lay = layoutOf(f);
    const std::size_t chunks = static_cast<std::size_t>(lay.chunks);
    auto sampleIndex = [&](std::int64_t line, std::int64_t c) { return (line * lay.len + c) * K; };

    // ---- Centroid weights: the values themselves (scalar) or w = f^T S^+ f (several values).
    std::vector<double> sp;  // S^+ (K x K, row-major)
    if (K > 1) {
        std::vector<LD> parts(chunks * K * K, 0.0L);
        runChunks(chunks, threads, [&](std::size_t ch) {
            LD* s = &parts[ch * K * K];
            const std::int64_t l1 =
                std::min(lay.lines, static_cast<std::int64_t>(ch + 1) * lay.linesPerChunk);
            std::vector<double> line(static_cast<std::size_t>(K) * K);
            for (std::int64_t l = static_cast<std::int64_t>(ch) * lay.linesPerChunk; l < l1; ++l) {
                std::fill(line.begin(), line.end(), 0.0);
                for (std::int64_t c = 0; c < lay.len; ++c) {
                    const double* v = values + sampleIndex(l, c);
                    for (int i = 0; i < K; ++i)
                        for (int j = 0; j <= i; ++j) line[static_cast<std::size_t>(i * K + j)] += v[i] * v[j];
                }
                for (int i = 0; i < K * K; ++i) s[i] += line[static_cast<std::size_t>(i)];
            }
        });
        Eigen::MatrixXd s = Eigen::MatrixXd::Zero(K, K);
        for (std::size_t ch = 0; ch < chunks; ++ch)
            for (int i = 0; i < K; ++i)
                for (int j = 0; j <= i; ++j) s(i, j) += static_cast<double>(parts[ch * K * K + i * K + j]);
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < i; ++j) s(j, i) = s(i, j);
        Eigen::MatrixXd pinv = pseudoInverse(s);
        sp.resize(static_cast<std::size_t>(K) * K);
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j) sp[static_cast<std::size_t>(i * K + j)] = pinv(i, j);
    }
    // Per chunk: sum of weights, sum of |weights| (scalar) or of |f| (field), and first moments.
    const int sums = 2 + d;
    std::vector<LD> firsts(chunks * sums, 0.0L);
    runChunks(chunks, threads, [&](std::size_t ch) {
        LD* s = &firsts[ch * sums];
        LD x[3] = {0, 0, 0};
        const std::int64_t l1 = std::min(lay.lines, static_cast<std::int64_t>(ch + 1) * lay.linesPerChunk);
        for (std::int64_t l = static_cast<std::int64_t>(ch) * lay.linesPerChunk; l < l1; ++l) {
            lineCoords(f, l, x);
            // Along the line: double over blocks of kBlock samples, long double above.
            LD lw = 0, la = 0, lc = 0;
            for (std::int64_t b0 = 0; b0 < lay.len; b0 += kBlock) {
                const std::int64_t b1 = std::min(lay.len, b0 + kBlock);
                double bw = 0, ba = 0, bc = 0;
                for (std::int64_t c = b0; c < b1; ++c) {
                    const double* v = values + sampleIndex(l, c);
                    double w, a;
                    if (K == 1) {
                        w = v[0];
                        a = std::fabs(v[0]);
                    } else {
                        double ww = 0, aa = 0;
                        for (int i = 0; i < K; ++i) {
                            double row = 0;
                            for (int j = 0; j < K; ++j) row += sp[static_cast<std::size_t>(i * K + j)] * v[j];
                            ww += row * v[i];
                            aa += v[i] * v[i];
                        }
                        w = ww;
                        a = std::sqrt(aa);
                    }
                    bw += w;
                    ba += a;
                    bc += w * static_cast<double>(c);
                }
                lw += bw;
                la += ba;
                lc += bc;
            }
            s[0] += lw;
            s[1] += la;
            if (f.pointSet) {
                for (int i = 0; i < d; ++i) s[2 + i] += lw * x[i];
            } else {
                for (int i = 0; i < d - 1; ++i) s[2 + i] += lw * x[i];
                s[1 + d] += lc;
            }
        }
    });
    std::vector<LD> total(sums, 0.0L);
    for (std::size_t ch = 0; ch < chunks; ++ch)
        for (int i = 0; i < sums; ++i) total[i] += firsts[ch * sums + i];
    const LD weight = total[0];
    out = MomentTable();
    out.dims = d;
    out.order = order;
    out.components = K;
    out.central = central;
    out.mass = static_cast<double>(K == 1 ? total[0] : total[1]);
    LD centre[3] = {0, 0, 0};
    const bool zeroMass = total[1] == 0 || std::fabs(weight) <= 1e-14L * total[1];
    if (central) {
        if (zeroMass) {
            error = data +
                    " have zero total mass (every value is 0, or positive and negative values cancel): "
                    "the centroid and the scale normalisation are undefined.";
            return -1;
        }
        for (int i = 0; i < d; ++i) centre[i] = total[2 + i] / weight;
    }
    const std::array<double, 3> spacing = f.pointSet ? std::array<double, 3>{1, 1, 1} : f.spacing;
    for (int i = 0; i < d; ++i) out.centroid[i] = static_cast<double>(centre[i] * spacing[i]);

    // ---- Scales: a power of two per axis that brings the shifted coordinates into [-1, 1].
    LD scale[3] = {1, 1, 1};
    if (f.pointSet) {
        LD dev[3] = {0, 0, 0};
        for (std::int64_t p = 0; p < n; ++p)
            for (int i = 0; i < d; ++i)
                dev[i] = std::max(
                    dev[i],
                    std::fabs(static_cast<LD>(f.coords[static_cast<std::size_t>(p * d + i)]) - centre[i]));
        for (int i = 0; i < d; ++i) scale[i] = powerOfTwoAbove(dev[i]);
    } else {
        for (int i = 0; i < d; ++i) {
            const LD last = static_cast<LD>(f.shape[i] - 1);
            scale[i] = powerOfTwoAbove(std::max(std::fabs(centre[i]), std::fabs(last - centre[i])));
        }
    }

    // ---- Moments about the centre with scaled coordinates.
    const std::size_t T = out.stride();
    std::vector<LD> parts(chunks * K * T, 0.0L);
    // Powers of the scaled last-axis coordinate for every position along a line (grids).
    std::vector<double> P;
    if (!f.pointSet) {
        P.resize(static_cast<std::size_t>(lay.len) * Mp);
        for (std::int64_t c = 0; c < lay.len; ++c) {
            const LD x = (static_cast<LD>(c) - centre[d - 1]) / scale[d - 1];
            LD p = 1;
            for (int q = 0; q < Mp; ++q, p *= x)
                P[static_cast<std::size_t>(c * Mp + q)] = static_cast<double>(p);
        }
    }
    runChunks(chunks, threads, [&](std::size_t ch) {
        LD* acc = &parts[ch * K * T];
        std::vector<LD> line(Mp), pw(static_cast<std::size_t>(d) * Mp);
        std::vector<double> block(Mp);
        LD x[3] = {0, 0, 0};
        const std::int64_t l1 = std::min(lay.lines, static_cast<std::int64_t>(ch + 1) * lay.linesPerChunk);
        for (std::int64_t l = static_cast<std::int64_t>(ch) * lay.linesPerChunk; l < l1; ++l) {
            lineCoords(f, l, x);
            const int outer = f.pointSet ? d : d - 1;  // axes whose powers come from the line's position
            for (int i = 0; i < outer; ++i) {
                const LD xs = (x[i] - centre[i]) / scale[i];
                LD p = 1;
                for (int q = 0; q < Mp; ++q, p *= xs) pw[static_cast<std::size_t>(i * Mp + q)] = p;
            }
            for (int k = 0; k < K; ++k) {
                LD* a = acc + static_cast<std::size_t>(k) * T;
                if (f.pointSet) {
                    const LD v = values[l * K + k];
                    if (d == 2) {
                        for (int e0 = 0; e0 < Mp; ++e0)
                            for (int e1 = 0; e0 + e1 < Mp; ++e1) a[e0 * Mp + e1] += v * pw[e0] * pw[Mp + e1];
                    } else {
                        for (int e0 = 0; e0 < Mp; ++e0)
                            for (int e1 = 0; e0 + e1 < Mp; ++e1) {
                                const LD v01 = v * pw[e0] * pw[Mp + e1];
                                for (int e2 = 0; e0 + e1 + e2 < Mp; ++e2)
                                    a[(e0 * Mp + e1) * Mp + e2] += v01 * pw[2 * Mp + e2];
                            }
                    }
                    continue;
                }
                std::fill(line.begin(), line.end(), 0.0L);
                const double* row = values + sampleIndex(l, 0) + k;
                for (std::int64_t b0 = 0; b0 < lay.len; b0 += kBlock) {
                    std::fill(block.begin(), block.end(), 0.0);
                    const std::int64_t b1 = std::min(lay.len, b0 + kBlock);
                    for (std::int64_t c = b0; c < b1; ++c) {
                        const double v = row[c * K];
                        const double* pc = &P[static_cast<std::size_t>(c * Mp)];
                        for (int q = 0; q < Mp; ++q) block[q] += v * pc[q];
                    }
                    for (int q = 0; q < Mp; ++q) line[q] += block[q];
                }
                if (d == 2) {
                    for (int e0 = 0; e0 < Mp; ++e0)
                        for (int e1 = 0; e0 + e1 < Mp; ++e1) a[e0 * Mp + e1] += pw[e0] * line[e1];
                } else {
                    for (int e0 = 0; e0 < Mp; ++e0)
                        for (int e1 = 0; e0 + e1 < Mp; ++e1) {
                            const LD y = pw[e0] * pw[Mp + e1];
                            for (int e2 = 0; e0 + e1 + e2 < Mp; ++e2)
                                a[(e0 * Mp + e1) * Mp + e2] += y * line[e2];
                        }
                }
            }
        }
    });
    std::vector<LD> sum(static_cast<std::size_t>(K) * T, 0.0L);
    for (std::size_t ch = 0; ch < chunks; ++ch)
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += parts[ch * K * T + i];
    // Undo the scaling (exact: powers of two) and apply the spacing.
    out.m.assign(sum.size(), 0.0);
    out.precise.assign(sum.size(), 0.0L);
    for (int k = 0; k < K; ++k)
        for (std::size_t idx = 0; idx < T; ++idx) {
            int e[3] = {0, 0, 0};
            std::size_t rest = idx;
            int tot = 0;
            for (int i = d - 1; i >= 0; --i) {
                e[i] = static_cast<int>(rest % Mp);
                rest /= Mp;
                tot += e[i];
            }
            if (tot > order) continue;
            LD v = sum[static_cast<std::size_t>(k) * T + idx];
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < e[i]; ++j) v *= scale[i] * static_cast<LD>(spacing[i]);
            out.m[static_cast<std::size_t>(k) * T + idx] = static_cast<double>(v);
            out.precise[static_cast<std::size_t>(k) * T + idx] = v;
            // Coordinates or values near the largest doubles give moments beyond them.
            if (!std::isfinite(static_cast<double>(v))) {
                error = data + " have moments beyond the range of floating-point numbers (moment " +
                        std::to_string(e[0]) + "," + std::to_string(e[1]) +
                        (d == 3 ? "," + std::to_string(e[2]) : std::string()) +
                        " is not finite): their coordinates or values are too large.";
                return -1;
            }
        }
    if (!std::isfinite(out.mass)) {
        error = data +
                " have a total mass beyond the range of floating-point numbers: their values are too "
                "large.";
        return -1;
    }
    return 0;
}

}  // namespace kalvira
