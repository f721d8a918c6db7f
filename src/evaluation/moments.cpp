#include "evaluation/moments.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

#include "core/parallel.h"

namespace kalvira {

namespace {

using LD = long double;

constexpr std::int64_t kRowsPerChunk = 64;      // 2D: rows per chunk
constexpr std::int64_t kPointsPerChunk = 4096;  // point sets: points per chunk
constexpr std::int64_t kBlock = 64;             // samples summed in double before long double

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

// The samples of a field as computemoments walks them: lines along the last axis, cut into chunks
// that the threads take one at a time; every chunk keeps its own partial sums, added afterwards in
// chunk order so that the result does not depend on the threads.
struct Samples {
    const Field& field;
    const double* values;
    int components;  // values per sample
    int dims;
    Layout layout;

    explicit Samples(const Field& f)
        : field(f), values(f.data()), components(f.components), dims(f.dims), layout(layoutOf(f)) {}
    std::size_t chunks() const { return static_cast<std::size_t>(layout.chunks); }
    std::int64_t firstLine(std::size_t chunk) const {
        return static_cast<std::int64_t>(chunk) * layout.linesPerChunk;
    }
    std::int64_t endLine(std::size_t chunk) const {
        return std::min(layout.lines, static_cast<std::int64_t>(chunk + 1) * layout.linesPerChunk);
    }
    const double* sample(std::int64_t line, std::int64_t position) const {
        return values + (line * layout.len + position) * components;
    }
};

// The problem with the arguments or the data, or an empty text. `data` names the data in messages.
std::string inputProblem(const Field& f, int order, const std::string& data) {
    if (order < 0 || order > kMaxMomentOrder)
        return "The moment order " + std::to_string(order) + " is out of range (0 to " +
               std::to_string(kMaxMomentOrder) + ").";
    if (f.dims != 2 && f.dims != 3) return data + " are neither 2D nor 3D.";
    const int K = f.components;
    const std::int64_t n = f.samples();
    if (n <= 0 || K <= 0 || f.valueCount() != static_cast<std::size_t>(n) * static_cast<std::size_t>(K))
        return data + " are empty.";
    return {};
}

// The centroid weights of a field with several values: S^+ (K x K, row-major) of S = sum f f^T.
std::vector<double> weightMatrix(const Samples& in, int threads) {
    const int K = in.components;
    const std::size_t chunks = in.chunks();
    std::vector<LD> parts(chunks * K * K, 0.0L);
    core::parallelItems(
        chunks,
        [&](std::size_t ch) {
            LD* s = &parts[ch * K * K];
            std::vector<double> line(static_cast<std::size_t>(K) * K);
            for (std::int64_t l = in.firstLine(ch); l < in.endLine(ch); ++l) {
                std::fill(line.begin(), line.end(), 0.0);
                for (std::int64_t c = 0; c < in.layout.len; ++c) {
                    const double* v = in.sample(l, c);
                    for (int i = 0; i < K; ++i)
                        for (int j = 0; j <= i; ++j) line[static_cast<std::size_t>(i * K + j)] += v[i] * v[j];
                }
                for (int i = 0; i < K * K; ++i) s[i] += line[static_cast<std::size_t>(i)];
            }
        },
        threads);
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(K, K);
    for (std::size_t ch = 0; ch < chunks; ++ch)
        for (int i = 0; i < K; ++i)
            for (int j = 0; j <= i; ++j) sum(i, j) += static_cast<double>(parts[ch * K * K + i * K + j]);
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < i; ++j) sum(j, i) = sum(i, j);
    const Eigen::MatrixXd pinv = pseudoInverse(sum);
    std::vector<double> weights(static_cast<std::size_t>(K) * K);
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) weights[static_cast<std::size_t>(i * K + j)] = pinv(i, j);
    return weights;
}

// The centroid weight of one sample and the magnitude that the mass adds up: the value itself and
// its absolute value (scalar), or f^T S^+ f and |f| (several values).
void sampleWeight(const double* v, int K, const std::vector<double>& weights, double& w, double& a) {
    if (K == 1) {
        w = v[0];
        a = std::fabs(v[0]);
        return;
    }
    double ww = 0, aa = 0;
    for (int i = 0; i < K; ++i) {
        double row = 0;
        for (int j = 0; j < K; ++j) row += weights[static_cast<std::size_t>(i * K + j)] * v[j];
        ww += row * v[i];
        aa += v[i] * v[i];
    }
    w = ww;
    a = std::sqrt(aa);
}

// The sums of the zeroth and first order: [0] the weights, [1] the magnitudes, [2 + i] the weights
// times coordinate i.
std::vector<LD> firstSums(const Samples& in, const std::vector<double>& weights, int threads) {
    const Field& f = in.field;
    const int d = in.dims;
    const std::int64_t len = in.layout.len;
    const std::size_t chunks = in.chunks();
    const int sums = 2 + d;
    std::vector<LD> firsts(chunks * sums, 0.0L);
    core::parallelItems(
        chunks,
        [&](std::size_t ch) {
            LD* s = &firsts[ch * sums];
            LD x[3] = {0, 0, 0};
            for (std::int64_t l = in.firstLine(ch); l < in.endLine(ch); ++l) {
                lineCoords(f, l, x);
                // Along the line: double over blocks of kBlock samples, long double above.
                LD lineWeight = 0, lineMagnitude = 0, lineFirst = 0;
                for (std::int64_t b0 = 0; b0 < len; b0 += kBlock) {
                    const std::int64_t b1 = std::min(len, b0 + kBlock);
                    double blockWeight = 0, blockMagnitude = 0, blockFirst = 0;
                    for (std::int64_t c = b0; c < b1; ++c) {
                        double w, a;
                        sampleWeight(in.sample(l, c), in.components, weights, w, a);
                        blockWeight += w;
                        blockMagnitude += a;
                        blockFirst += w * static_cast<double>(c);
                    }
                    lineWeight += blockWeight;
                    lineMagnitude += blockMagnitude;
                    lineFirst += blockFirst;
                }
                s[0] += lineWeight;
                s[1] += lineMagnitude;
                if (f.pointSet) {
                    for (int i = 0; i < d; ++i) s[2 + i] += lineWeight * x[i];
                } else {
                    for (int i = 0; i < d - 1; ++i) s[2 + i] += lineWeight * x[i];
                    s[1 + d] += lineFirst;
                }
            }
        },
        threads);
    std::vector<LD> total(sums, 0.0L);
    for (std::size_t ch = 0; ch < chunks; ++ch)
        for (int i = 0; i < sums; ++i) total[i] += firsts[ch * sums + i];
    return total;
}

// A power of two per axis that brings the coordinates shifted to `centre` into [-1, 1].
void axisScales(const Field& f, const LD* centre, LD* scale) {
    const int d = f.dims;
    if (f.pointSet) {
        LD dev[3] = {0, 0, 0};
        for (std::int64_t p = 0; p < f.samples(); ++p)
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
}

// Adds v * x^e0 y^e1 [z^e2] for every exponent of total order below `powers` to `a`, the powers of
// the first axes from `pw` (powers entries per axis) and those of the last from `last`.
void addProducts(LD* a, int d, int powers, LD v, const LD* pw, const LD* last) {
    const int Mp = powers;
    if (d == 2) {
        for (int e0 = 0; e0 < Mp; ++e0)
            for (int e1 = 0; e0 + e1 < Mp; ++e1) a[e0 * Mp + e1] += v * pw[e0] * last[e1];
    } else {
        for (int e0 = 0; e0 < Mp; ++e0)
            for (int e1 = 0; e0 + e1 < Mp; ++e1) {
                const LD v01 = v * pw[e0] * pw[Mp + e1];
                for (int e2 = 0; e0 + e1 + e2 < Mp; ++e2) a[(e0 * Mp + e1) * Mp + e2] += v01 * last[e2];
            }
    }
}

// The moments about `centre` with coordinates divided by `scale`: per component, stride entries
// (see MomentTable) of sums in long double.
std::vector<LD> scaledMoments(const Samples& in, int order, std::size_t stride, const LD* centre,
                              const LD* scale, int threads) {
    const Field& f = in.field;
    const int d = in.dims;
    const int K = in.components;
    const int Mp = order + 1;
    const std::int64_t len = in.layout.len;
    const std::size_t T = stride;
    const std::size_t chunks = in.chunks();
    std::vector<LD> parts(chunks * K * T, 0.0L);
    // Powers of the scaled last-axis coordinate for every position along a line (grids).
    std::vector<double> lastPowers;
    if (!f.pointSet) {
        lastPowers.resize(static_cast<std::size_t>(len) * Mp);
        for (std::int64_t c = 0; c < len; ++c) {
            const LD x = (static_cast<LD>(c) - centre[d - 1]) / scale[d - 1];
            LD p = 1;
            for (int q = 0; q < Mp; ++q, p *= x)
                lastPowers[static_cast<std::size_t>(c * Mp + q)] = static_cast<double>(p);
        }
    }
    core::parallelItems(
        chunks,
        [&](std::size_t ch) {
            LD* acc = &parts[ch * K * T];
            std::vector<LD> line(Mp), pw(static_cast<std::size_t>(d) * Mp);
            std::vector<double> block(Mp);
            LD x[3] = {0, 0, 0};
            for (std::int64_t l = in.firstLine(ch); l < in.endLine(ch); ++l) {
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
                        addProducts(a, d, Mp, in.values[l * K + k], pw.data(),
                                    &pw[static_cast<std::size_t>(d - 1) * Mp]);
                        continue;
                    }
                    std::fill(line.begin(), line.end(), 0.0L);
                    const double* row = in.sample(l, 0) + k;
                    for (std::int64_t b0 = 0; b0 < len; b0 += kBlock) {
                        std::fill(block.begin(), block.end(), 0.0);
                        const std::int64_t b1 = std::min(len, b0 + kBlock);
                        for (std::int64_t c = b0; c < b1; ++c) {
                            const double v = row[c * K];
                            const double* pc = &lastPowers[static_cast<std::size_t>(c * Mp)];
                            for (int q = 0; q < Mp; ++q) block[q] += v * pc[q];
                        }
                        for (int q = 0; q < Mp; ++q) line[q] += block[q];
                    }
                    addProducts(a, d, Mp, 1.0L, pw.data(), line.data());
                }
            }
        },
        threads);
    std::vector<LD> sum(static_cast<std::size_t>(K) * T, 0.0L);
    for (std::size_t ch = 0; ch < chunks; ++ch)
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += parts[ch * K * T + i];
    return sum;
}

// Undoes the scaling of `sum` (exact: powers of two), applies the spacing and stores the moments in
// `out`. Returns an empty text, or the message for a moment beyond the range of doubles.
std::string storeMoments(const std::vector<LD>& sum, const LD* scale, const std::array<double, 3>& spacing,
                         MomentTable& out, const std::string& data) {
    const int d = out.dims;
    const int order = out.order;
    const int Mp = order + 1;
    const std::size_t T = out.stride();
    out.m.assign(sum.size(), 0.0);
    out.precise.assign(sum.size(), 0.0L);
    for (int k = 0; k < out.components; ++k)
        for (std::size_t idx = 0; idx < T; ++idx) {
            int e[3] = {0, 0, 0};
            std::size_t rest = idx;
            int total = 0;
            for (int i = d - 1; i >= 0; --i) {
                e[i] = static_cast<int>(rest % Mp);
                rest /= Mp;
                total += e[i];
            }
            if (total > order) continue;
            LD v = sum[static_cast<std::size_t>(k) * T + idx];
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < e[i]; ++j) v *= scale[i] * static_cast<LD>(spacing[i]);
            out.m[static_cast<std::size_t>(k) * T + idx] = static_cast<double>(v);
            out.precise[static_cast<std::size_t>(k) * T + idx] = v;
            // Coordinates or values near the largest doubles give moments beyond them.
            if (!std::isfinite(static_cast<double>(v)))
                return data + " have moments beyond the range of floating-point numbers (moment " +
                       std::to_string(e[0]) + "," + std::to_string(e[1]) +
                       (d == 3 ? "," + std::to_string(e[2]) : std::string()) +
                       " is not finite): their coordinates or values are too large.";
        }
    return {};
}

}  // namespace

int computemoments(const Field& f, int order, bool central, int threads, MomentTable& out, std::string& error,
                   const std::string& name) {
    // "The data" of an array, "The data of 'FILE'" of a file.
    const std::string data = name.empty() ? std::string("The data") : "The data of '" + name + "'";
    const std::string problem = inputProblem(f, order, data);
    if (!problem.empty()) {
        error = problem;
        return -1;
    }
    if (threads <= 0) threads = threadCount();
    const Samples samples(f);
    const int d = f.dims;
    const int K = f.components;

    // The centroid weights: the values themselves (scalar) or w = f^T S^+ f (several values).
    const std::vector<double> weights = K > 1 ? weightMatrix(samples, threads) : std::vector<double>();
    const std::vector<LD> total = firstSums(samples, weights, threads);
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

    LD scale[3] = {1, 1, 1};
    axisScales(f, centre, scale);
    const std::vector<LD> sum = scaledMoments(samples, order, out.stride(), centre, scale, threads);
    const std::string overflow = storeMoments(sum, scale, spacing, out, data);
    if (!overflow.empty()) {
        error = overflow;
        return -1;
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
