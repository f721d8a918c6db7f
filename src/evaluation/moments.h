#pragma once
// Geometric moments of a field up to a given order, central (about the centroid) or about the origin.
//
// The moment with exponents (e1, e2[, e3]) of component k is the sum over the samples of
// x1^e1 x2^e2 [x3^e3] f_k(x), with x the sample's coordinates (see field.h) minus the centroid.
// Accuracy: coordinates are shifted to the centroid and divided by a power of two that brings them
// into [-1, 1] before the powers are taken (the scaling is undone exactly afterwards); sums along a
// line run in double over blocks of 64 samples and everything above in long double. The result does
// not depend on the number of threads: work is cut into fixed chunks whose partial sums are added
// in chunk order.
//
// The centroid of a scalar field is the centre of its values (sum x f / sum f). A field with several
// values per sample is weighted by w(x) = f(x)^T S^+ f(x), S = sum f f^T (the pseudo-inverse when S
// is singular): w does not change when every value is mapped by the same invertible matrix, so the
// centroid is the same point for the field and for its image under any outer transformation, and it
// moves with the inner one.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "evaluation/field.h"

namespace kalvira {

struct MomentTable {
    int dims = 2;
    int order = 0;
    int components = 1;
    bool central = true;
    std::array<double, 3> centroid{0, 0, 0};  // in the field's coordinates (spacing applied)
    // The mass that scale normalisation divides by: sum of f for a scalar field, sum of |f| (the
    // Euclidean norm of the values of each sample) for a field with several values.
    double mass = 0;
    // (order+1)^dims entries per component; entries of total order above `order` are 0.
    std::vector<double> m;
    // The same moments before rounding to double; invariants with much cancellation between their
    // terms are evaluated from these.
    std::vector<long double> precise;

    std::size_t stride() const {
        std::size_t s = 1;
        for (int i = 0; i < dims; ++i) s *= static_cast<std::size_t>(order + 1);
        return s;
    }
    // Index of the moment of component k with exponents e[0..dims-1].
    std::size_t index(int k, const int* e) const {
        std::size_t at = 0;
        for (int i = 0; i < dims; ++i)
            at = at * static_cast<std::size_t>(order + 1) + static_cast<std::size_t>(e[i]);
        return static_cast<std::size_t>(k) * stride() + at;
    }
    double at(int k, int e1, int e2, int e3 = 0) const {
        const int e[3] = {e1, e2, e3};
        return m[index(k, e)];
    }
};

// Largest order accepted (the powers of scaled coordinates stay far above underflow).
constexpr int kMaxMomentOrder = 60;

// Computes the moments up to `order` with `threads` threads (0: threadCount()). Returns 0, or -1 with a
// message in `error` (zero total mass when central moments are asked for, order out of range,
// empty data). `name` is the file name the messages quote.
int computemoments(const Field& f, int order, bool central, int threads, MomentTable& out, std::string& error,
                   const std::string& name = std::string());

}  // namespace kalvira
