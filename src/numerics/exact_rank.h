#pragma once
// Exact ranks for the decisions of the eliminations, on FLINT: matrices over a word-size prime field
// (nmod_mat) and over the integers (fmpz_mat). Both find the rows that are linearly independent of
// all rows before them, the greedy choice that keeps earlier rows first.
#include <cstdint>
#include <vector>

namespace kalvira {

// Arithmetic modulo a prime p < 2^63.
inline std::uint64_t mulmod(std::uint64_t a, std::uint64_t b, std::uint64_t p) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) % p);
}
inline std::uint64_t addmod(std::uint64_t a, std::uint64_t b, std::uint64_t p) {
    const std::uint64_t s = a + b;  // a, b < p < 2^63: no overflow
    return s >= p ? s - p : s;
}
// Inverse of a (not 0 mod p).
std::uint64_t invmod(std::uint64_t a, std::uint64_t p);

// The smallest prime above 2^61 + (random mod 2^61): a prime between 2^61 and 2^62.
std::uint64_t randomprime(std::uint64_t random);

// The exact value of a finite double (a whole number, or m * 2^e for a fraction) modulo p; false
// for infinities and NaN.
bool doublemod(double x, std::uint64_t p, std::uint64_t& out);

// Rows (0-based, increasing) of the rows x cols matrix a (row-major, entries below p) that are
// linearly independent of all rows before them over the field with p elements.
std::vector<int> independentrowsmod(const std::vector<std::uint64_t>& a, int rows, int cols, std::uint64_t p);

// The prime of independentrowsinteger's first, modular look (fixed for the program).
std::uint64_t integerprime();

// The same over the rationals for a matrix of whole numbers (doubles holding integers, checked by
// the caller): a modular rank settles a matrix of full row rank at once (a minor that is not 0
// modulo p is not 0); otherwise FLINT's exact integer reduction decides.
std::vector<int> independentrowsinteger(const std::vector<double>& a, int rows, int cols);

}  // namespace kalvira
