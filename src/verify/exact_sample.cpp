/*
 * Exact rational tools built on GMP: random rotation and unimodular matrices, a Gauss–Jordan
 * determinant and inverse transpose, random field samples of points with tensor values, their
 * transformation, and their moments. transformsample applies a matrix to each point's coordinates
 * and applies b, or b's inverse transpose, to each tensor index through applytoindex. samplemoment
 * then sums the selected component times powers of the coordinates. Values are mpq_class
 * throughout, so samples and moments can be compared exactly.
 */
#include "verify/exact_sample.h"

#include <stdexcept>
#include <utility>

namespace kalvira {

namespace {

// Both bounds are included.
int randomint(VerifyRandom& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Raises numerator and denominator separately; for example, (-2/3)^3 gives -8/27.
mpq_class power(const mpq_class& base, unsigned exponent) {
    mpz_class num, den;
    mpz_pow_ui(num.get_mpz_t(), base.get_num_mpz_t(), exponent);
    mpz_pow_ui(den.get_mpz_t(), base.get_den_mpz_t(), exponent);
    mpq_class r(num, den);
    r.canonicalize();
    return r;
}

// Gauss-Jordan elimination of [x | y] to [I | x^-1 y]; returns the determinant of x (0 when singular,
// y then undefined).
mpq_class eliminate(RationalMatrix x, RationalMatrix* y) {
    const int n = x.n;
    mpq_class det = 1;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        while (pivot < n && x.at(pivot, col) == 0) ++pivot;
        if (pivot == n) return 0;
        if (pivot != col) {
            for (int j = 0; j < n; ++j) {
                std::swap(x.at(pivot, j), x.at(col, j));
                if (y) std::swap(y->at(pivot, j), y->at(col, j));
            }
            // Each row swap flips the determinant's sign.
            det = -det;
        }
        const mpq_class p = x.at(col, col);
        // The determinant is the product of the pivots. For example, [[0,2],[3,1]] swaps rows (det
        // -1), pivots on 3 (-3), then on 2 (-6).
        det *= p;
        for (int j = 0; j < n; ++j) {
            x.at(col, j) /= p;
            if (y) y->at(col, j) /= p;
        }
        // Clears the column in every other row, above and below, so x ends as the identity and y
        // as x⁻¹y.
        for (int i = 0; i < n; ++i) {
            if (i == col || x.at(i, col) == 0) continue;
            const mpq_class factor = x.at(i, col);
            for (int j = 0; j < n; ++j) {
                x.at(i, j) -= factor * x.at(col, j);
                if (y) y->at(i, j) -= factor * y->at(col, j);
            }
        }
    }
    return det;
}

}  // namespace

RationalMatrix identitymatrix(int n) {
    RationalMatrix m(n);
    for (int i = 0; i < n; ++i) m.at(i, i) = 1;
    return m;
}

RationalMatrix multiplymatrices(const RationalMatrix& x, const RationalMatrix& y) {
    RationalMatrix r(x.n);
    for (int i = 0; i < x.n; ++i)
        for (int j = 0; j < x.n; ++j)
            for (int k = 0; k < x.n; ++k) r.at(i, j) += x.at(i, k) * y.at(k, j);
    return r;
}

RationalMatrix transposematrix(const RationalMatrix& x) {
    RationalMatrix r(x.n);
    for (int i = 0; i < x.n; ++i)
        for (int j = 0; j < x.n; ++j) r.at(i, j) = x.at(j, i);
    return r;
}

mpq_class determinant(const RationalMatrix& x) { return eliminate(x, nullptr); }

RationalMatrix inversetranspose(const RationalMatrix& x) {
    RationalMatrix inv = identitymatrix(x.n);
    // Inverts x by eliminating against the identity; throws std::domain_error when x is singular.
    if (eliminate(x, &inv) == 0) throw std::domain_error("singular matrix");
    return transposematrix(inv);
}

RationalMatrix randomrotation(int n, VerifyRandom& rng) {
    RationalMatrix r(n);
    if (n == 2) {
        // (u^2 - v^2)^2 + (2uv)^2 = (u^2 + v^2)^2
        const int u = randomint(rng, 2, 6), v = randomint(rng, 1, u - 1);
        mpz_class a = u * u - v * v, b = 2 * u * v;
        const mpz_class c = u * u + v * v;
        if (randomint(rng, 0, 1)) std::swap(a, b);
        if (randomint(rng, 0, 1)) a = -a;
        if (randomint(rng, 0, 1)) b = -b;
        r.at(0, 0) = mpq_class(a, c);
        r.at(0, 1) = mpq_class(mpz_class(-b), c);
        r.at(1, 0) = mpq_class(b, c);
        r.at(1, 1) = mpq_class(a, c);
        for (mpq_class& e : r.a) e.canonicalize();
        return r;
    }
    // Dimensions other than 2 and 3 get the identity.
    if (n != 3) return identitymatrix(n);
    // Unit quaternion (a, b, c, d) / |q|: a real part and at least two axis components non-zero,
    // so that the axis is not a coordinate axis.
    int a, b, c, d;
    do {
        a = randomint(rng, -3, 3);
        b = randomint(rng, -3, 3);
        c = randomint(rng, -3, 3);
        d = randomint(rng, -3, 3);
    } while (a == 0 || (b != 0) + (c != 0) + (d != 0) < 2);
    // Dividing the quaternion rotation's integer entries by |q|² gives a rational rotation matrix.
    const mpz_class q = a * a + b * b + c * c + d * d;
    const int m[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                         {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                         {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.at(i, j) = mpq_class(mpz_class(m[i][j]), q);
            r.at(i, j).canonicalize();
        }
    return r;
}

RationalMatrix randomunimodular(int n, VerifyRandom& rng) {
    for (;;) {
        RationalMatrix r = identitymatrix(n);
        // 2n row additions of k times another row; each keeps integer entries and determinant 1.
        for (int step = 0; step < 2 * n; ++step) {
            const int i = randomint(rng, 0, n - 1);
            int j = randomint(rng, 0, n - 2);
            // Draws j from n-1 values and skips i. For example, with n=3 and i=1, draws 0 and 1
            // become rows 0 and 2.
            if (j >= i) ++j;
            int k = randomint(rng, -2, 1);
            // Draws -2, -1, 0 and 1 map to -2, -1, 1 and 2.
            if (k >= 0) ++k;  // -2, -1, 1, 2
            for (int col = 0; col < n; ++col) r.at(i, col) += k * r.at(j, col);
        }
        bool diagonal = true;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && r.at(i, j) != 0) diagonal = false;
        // Any result with no off-diagonal entry is rejected and rebuilt.
        if (!diagonal) return r;
    }
}

// Index 0 varies fastest, so the mode's stride is the product of the earlier radices. For example,
// with radices {3,3} and mode 1, the stride is 3, and each of the 3 fibres reads data[base],
// data[base+3] and data[base+6].
void applytoindex(std::vector<mpq_class>& data, std::size_t offset, const std::vector<int>& radices, int mode,
                  const RationalMatrix& m) {
    std::size_t stride = 1, total = 1;
    for (std::size_t i = 0; i < radices.size(); ++i) {
        if (static_cast<int>(i) < mode) stride *= radices[i];
        total *= radices[i];
    }
    const int r = radices[mode];
    const std::size_t block = stride * r;
    std::vector<mpq_class> in(r);
    for (std::size_t hi = 0; hi < total; hi += block)
        for (std::size_t lo = 0; lo < stride; ++lo) {
            const std::size_t base = offset + hi + lo;
            // The fibre is copied first, so the outputs do not overwrite inputs still needed.
            for (int b = 0; b < r; ++b) in[b] = data[base + b * stride];
            for (int a = 0; a < r; ++a) {
                mpq_class sum = 0;
                for (int b = 0; b < r; ++b)
                    if (m.at(a, b) != 0) sum += m.at(a, b) * in[b];
                data[base + a * stride] = sum;
            }
        }
}

std::size_t FieldSample::valuesPerPoint() const {
    std::size_t v = 1;
    // outerDim to the power of the total rank; for example, 3 and rank 2 give 9.
    for (int i = 0; i < contraRank + coRank; ++i) v *= outerDim;
    return v;
}

FieldSample randomsample(int innerDim, int outerDim, int contraRank, int coRank, int symmetric1,
                         int symmetric2, int points, VerifyRandom& rng) {
    FieldSample s;
    s.innerDim = innerDim;
    s.outerDim = outerDim;
    s.contraRank = contraRank;
    s.coRank = coRank;
    s.points = points;
    const std::size_t v = s.valuesPerPoint();
    s.x.resize(static_cast<std::size_t>(points) * innerDim);
    s.f.resize(static_cast<std::size_t>(points) * v);
    // Coordinates and values are integers in [-3, 3].
    for (mpq_class& e : s.x) e = randomint(rng, -3, 3);
    for (mpq_class& e : s.f) e = randomint(rng, -3, 3);
    const int rank = contraRank + coRank;
    // Symmetrises only for two distinct, in-range index positions; otherwise the values stay fully
    // random.
    if (symmetric1 >= 0 && symmetric2 >= 0 && symmetric1 < rank && symmetric2 < rank &&
        symmetric1 != symmetric2) {
        std::size_t p1 = 1, p2 = 1;
        for (int i = 0; i < symmetric1; ++i) p1 *= outerDim;
        for (int i = 0; i < symmetric2; ++i) p2 *= outerDim;
        // Copy the value of every index tuple with i1 > i2 to its mirror.
        for (int k = 0; k < points; ++k)
            for (std::size_t flat = 0; flat < v; ++flat) {
                // Extracts the digits at the two positions. For example, with outerDim 3 and
                // positions 0 and 1, flat 7 has i1=1 and i2=2, its mirror is 7-1-6+2+3=5, and f[7]
                // takes f[5].
                const std::size_t i1 = flat / p1 % outerDim, i2 = flat / p2 % outerDim;
                if (i1 < i2) {
                    const std::size_t mirror = flat - i1 * p1 - i2 * p2 + i2 * p1 + i1 * p2;
                    s.f[k * v + flat] = s.f[k * v + mirror];
                }
            }
    }
    return s;
}

FieldSample transformsample(const FieldSample& s, const RationalMatrix& a, const RationalMatrix& b,
                            const RationalMatrix& bInverseTranspose) {
    // Works on a copy; each point's coordinates and tensor are transformed in place within it.
    FieldSample t = s;
    const std::vector<int> coordinate(1, s.innerDim);
    const std::vector<int> indices(s.contraRank + s.coRank, s.outerDim);
    const std::size_t v = s.valuesPerPoint();
    for (int k = 0; k < s.points; ++k) {
        applytoindex(t.x, static_cast<std::size_t>(k) * s.innerDim, coordinate, 0, a);
        for (int i = 0; i < s.contraRank + s.coRank; ++i)
            applytoindex(t.f, k * v, indices, i, i < s.contraRank ? b : bInverseTranspose);
    }
    return t;
}

mpq_class samplemoment(const FieldSample& s, const std::int16_t* factor) {
    const std::size_t v = s.valuesPerPoint();
    std::size_t flat = 0, place = 1;
    for (int i = 0; i < s.contraRank + s.coRank; ++i) {
        // factor holds innerDim coordinate exponents followed by one index value per tensor slot,
        // flattened with the first index fastest to match applytoindex.
        flat += factor[s.innerDim + i] * place;
        place *= s.outerDim;
    }
    mpq_class sum = 0;
    for (int k = 0; k < s.points; ++k) {
        const mpq_class& value = s.f[k * v + flat];
        // A zero value contributes nothing, so the powers are not computed for it.
        if (value == 0) continue;
        mpq_class product = value;
        for (int dim = 0; dim < s.innerDim; ++dim)
            if (factor[dim] > 0)
                product *= power(s.x[static_cast<std::size_t>(k) * s.innerDim + dim], factor[dim]);
        sum += product;
    }
    return sum;
}

}  // namespace kalvira
