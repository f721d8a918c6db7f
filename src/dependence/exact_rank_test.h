#pragma once
// The exact rank test of the dependence elimination: the Jacobian of the invariants with respect to
// the moments, evaluated exactly at random points over prime fields, with the rows in the order of
// the numeric independence matrix (all first components, then all second components, ...; within a
// component the invariants in order). The rows independent of all rows before them pick the
// independent invariants, earlier invariants first, as the numeric row echelon test does.
//
// The rank at a point modulo p never exceeds the true (generic) rank; it falls short only when the
// point is a root of a minor or p divides it. Every prefix of rows is therefore judged by the
// largest rank seen at several points, each with its own prime: at least kExactMinPoints points,
// more (up to kExactMaxPoints) until two points agree with the best ranks found.
#include <cstdint>
#include <string>
#include <vector>

#include "core/progress_reporter.h"
#include "dependence/moment_list.h"
#include "generation/invariant.h"

namespace kalvira {

constexpr int kExactMinPoints = 2;
constexpr int kExactMaxPoints = 8;
// Seed of the exact test's own generator (primes and points), so that every run draws the same
// points and the program's numeric random sequence is left alone.
constexpr std::uint64_t kExactSeed = 0x4b616c7669726132ULL;

struct ExactRankSetup {
    std::vector<const Invariant*> f;  // the v invariants in the driver's order
    std::vector<int> components;      // component count of each invariant
    const MomentList* lmi = nullptr;
    int dIn = 2, p = 0, q = 0, dOut = 2;
    bool makeMomentValues = false;
    std::string momentValuesFile;
    std::uint64_t seed = kExactSeed;
};

struct ExactRankResult {
    int rank = 0;                 // number of independent rows
    std::vector<int> list;        // independent invariants, one-based positions, in pivot order
    std::vector<int> pointRanks;  // the rank at each point, for the record
};

// A moment value of the moment-values file as an exact fraction: the text of a plain decimal
// number (digits with at most one decimal point, at most 18 digits) as numerator / 10^decimals.
// False for any other text (exponent form, too many digits).
bool decimalfraction(const std::string& text, std::uint64_t& numerator, int& decimals);

// Runs the exact test. Returns 0, or -1 after a failure message (caption "Error in independence
// test") or a confirmed stop.
int exactranktest(const ExactRankSetup& setup, ExactRankResult& result, ProgressReporter& reporter);

}  // namespace kalvira
