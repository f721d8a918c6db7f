/*
 * Finds which rows of a matrix are linearly independent of the rows before them.
 * independentrowsinteger reduces the entries modulo a fixed large prime and row-reduces the
 * transpose with independentrowsmod; only when that leaves some row dependent does it row-reduce
 * the transpose exactly over the integers. Both read the answer from the reduced form through
 * pivotcolumns, while doublemod and invmod carry the entries into arithmetic modulo the prime.
 */
#include "numerics/exact_rank.h"

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <flint/nmod_mat.h>
#include <flint/ulong_extras.h>

#include <cmath>

#include "core/stop_poll.h"

namespace kalvira {

namespace {

// Owning handles of the FLINT objects.
struct NmodMat {
    nmod_mat_t m;
    NmodMat(slong rows, slong cols, std::uint64_t p) { nmod_mat_init(m, rows, cols, p); }
    ~NmodMat() { nmod_mat_clear(m); }
    // Copies are deleted because two handles would clear the same FLINT object.
    NmodMat(const NmodMat&) = delete;
    NmodMat& operator=(const NmodMat&) = delete;
};

struct FmpzMat {
    fmpz_mat_t m;
    FmpzMat(slong rows, slong cols) { fmpz_mat_init(m, rows, cols); }
    ~FmpzMat() { fmpz_mat_clear(m); }
    FmpzMat(const FmpzMat&) = delete;
    FmpzMat& operator=(const FmpzMat&) = delete;
};

struct Fmpz {
    fmpz_t v;
    Fmpz() { fmpz_init(v); }
    ~Fmpz() { fmpz_clear(v); }
    Fmpz(const Fmpz&) = delete;
    Fmpz& operator=(const Fmpz&) = delete;
};

// The pivot columns of a matrix in reduced row echelon form with `rank` non-zero rows.
template <typename IsZero>
std::vector<int> pivotcolumns(slong rank, slong cols, IsZero isZero) {
    std::vector<int> pivots;
    pivots.reserve(static_cast<std::size_t>(rank));
    slong c = 0;
    // Each reduced row starts at its pivot, so the scan skips that row's leading zeros and columns
    // only grow; for rows [1 2 0] and [0 0 1] the pivots are 0 and 2.
    for (slong i = 0; i < rank; ++i) {
        while (c < cols && isZero(i, c)) ++c;
        if (c == cols) break;
        pivots.push_back(static_cast<int>(c));
        ++c;
    }
    return pivots;
}

}  // namespace

std::uint64_t integerprime() {
    // Computed once, so every call in the process uses the same prime.
    static const std::uint64_t p = randomprime(0x6b616c7669726131ULL);
    return p;
}

std::uint64_t invmod(std::uint64_t a, std::uint64_t p) { return n_invmod(a % p, p); }

std::uint64_t randomprime(std::uint64_t random) {
    const std::uint64_t low = std::uint64_t(1) << 61;
    // The first prime above a value in [2^61, 2^62) whose low 61 bits come from `random`.
    return n_nextprime(low + (random & (low - 1)), 1);
}

bool doublemod(double x, std::uint64_t p, std::uint64_t& out) {
    if (!std::isfinite(x)) return false;
    const bool negative = x < 0;
    x = std::fabs(x);
    std::uint64_t r;
    // Below 2^63 a whole number converts exactly.
    if (x < 9.2e18 && x == std::floor(x)) {
        r = static_cast<std::uint64_t>(x) % p;
    } else {
        // x = m * 2^e with m a whole number below 2^53.
        int e = 0;
        const double frac = std::frexp(x, &e);
        const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
        e -= 53;
        r = m % p;
        // Each step multiplies by 2, or by its inverse when e is negative: 0.5 gives m = 2^52 and
        // e = -53, so r ends as the inverse of 2.
        const std::uint64_t two = e >= 0 ? 2 : invmod(2, p);
        for (int i = 0; i < std::abs(e); ++i) r = mulmod(r, two, p);
    }
    // For example, -3 gives p - 3, and zero stays 0.
    out = negative && r != 0 ? p - r : r;
    return true;
}

std::vector<int> independentrowsmod(const std::vector<std::uint64_t>& a, int rows, int cols,
                                    std::uint64_t p) {
    if (rows <= 0 || cols <= 0) return {};
    // The transpose: its pivot columns are the rows of a independent of the rows before them.
    NmodMat t(cols, rows, p);
    for (int i = 0; i < rows; ++i) {
        stoppoint(1 + static_cast<std::size_t>(cols) / 256);
        for (int j = 0; j < cols; ++j)
            nmod_mat_set_entry(t.m, j, i, a[static_cast<std::size_t>(i) * cols + j]);
    }
    const slong rank = nmod_mat_rref(t.m);
    return pivotcolumns(rank, rows, [&](slong i, slong c) { return nmod_mat_get_entry(t.m, i, c) == 0; });
}

std::vector<int> independentrowsinteger(const std::vector<double>& a, int rows, int cols) {
    if (rows <= 0 || cols <= 0) return {};
    const std::uint64_t p = integerprime();
    std::vector<std::uint64_t> reduced(a.size());
    // A non-finite entry counts as 0 in the modular test.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!doublemod(a[i], p, reduced[i])) reduced[i] = 0;
    std::vector<int> modular = independentrowsmod(reduced, rows, cols, p);
    // Independence modulo p implies independence over the rationals, so a full set stands; a
    // smaller one may only mean p divides some minor, and the exact reduction decides.
    if (static_cast<int>(modular.size()) == rows) return modular;
    FmpzMat t(cols, rows), r(cols, rows);
    for (int i = 0; i < rows; ++i) {
        stoppoint(1 + static_cast<std::size_t>(cols) / 256);
        for (int j = 0; j < cols; ++j)
            fmpz_set_d(fmpz_mat_entry(t.m, j, i), a[static_cast<std::size_t>(i) * cols + j]);
    }
    Fmpz den;
    const slong rank = fmpz_mat_rref(r.m, den.v, t.m);
    return pivotcolumns(rank, rows,
                        [&](slong i, slong c) { return fmpz_is_zero(fmpz_mat_entry(r.m, i, c)) != 0; });
}

}  // namespace kalvira
