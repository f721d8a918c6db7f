#pragma once
// The numeric rank tests of the dependence elimination: the derivatives are evaluated at random
// moment values into the independence matrix (one row per component of each invariant, one column
// per moment), whose rank is computed by the singular value decomposition and by the row echelon
// reduction; the reduction's pivots pick the independent invariants, earlier invariants first.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_reporter.h"
#include "dependence/derivatives.h"
#include "dependence/moment_list.h"
#include "generation/invariant.h"

namespace kalvira {

// The value table gm: one slot per moment that can occur, S = (F+1)^dIn * dOut^(p+q). The slot of
// the moment with exponents e_1..e_dIn and index values i_1..i_(p+q) is E * dOut^(p+q) + I, E the
// number with digits e_1..e_dIn in base F+1 and I the number with digits i_1..i_(p+q) in base dOut,
// first digits most significant.
struct ValueTable {
    int F = 0, dIn = 2, dOut = 2, indices = 0;  // indices = p + q
    std::size_t S = 0;
    std::size_t indexSpan = 1;  // dOut^(p+q)
    std::vector<double> gm;

    // Sets the shape; false when the table would be larger than maxSlots.
    bool shape(int F, int dIn, int dOut, int indices, std::size_t maxSlots);
    // True when the moment has a slot (exponents 0..F, index values 0..dOut-1).
    bool hasSlot(const std::int32_t* moment) const;
    std::size_t slot(const std::int32_t* moment) const;
};

// Largest value table the tests allocate (slots).
constexpr std::size_t kMaxValueSlots = std::size_t(1) << 27;

// Reads the moment-values file (the template written by the generation, filled in) into
// (slot, value) pairs for the value table t. The header gives the outer dimension D (2 or 3), the
// field ranks (they must be the table's p and q) and the largest order M; every component block
// starts with its labels i0=.. j0=.. (digits of the block number in base D, least significant
// first) and holds the exponent blocks of the inner dimension dIn: one block of M+1 rows for
// dIn = 2, M+1 blocks for dIn = 3, each row M+1 entries. An entry "r" gives no value; otherwise the
// characters up to its first digit (signs included) are skipped and the number is read. Entries
// whose moment has no slot are ignored. Any failure gives false and no values; nothing is reported.
// When `texts` is given it receives, for every value, the text the number was read from and its
// place in the file (for the exact test, which reads the decimals exactly).
struct MomentValueText {
    std::size_t slot = 0;
    std::string text;
    int component = 0, block = 0, row = 0, column = 0;  // 0-based, as in the file
};
bool readmomentvalues(const std::string& fileName, const ValueTable& t, int p, int q,
                      std::vector<std::pair<std::size_t, double>>& values,
                      std::vector<MomentValueText>* texts = nullptr);

struct RankTestSetup {
    const DerivativeTable* dm = nullptr;  // the derivatives of the v invariants by the G moments
    const MomentList* lmi = nullptr;
    int v = 0;
    std::vector<int> components;  // component count of each invariant (rows it contributes)
    int dIn = 2, p = 0, q = 0, dOut = 2;
    int tests = 1;  // numberOfTests
    bool makeMomentValues = false;
    std::string momentValuesFile;
    double toleranceSvd = 0.0;   // <= 0: computed once
    double toleranceRref = 0.0;  // 0 or negative: computed by rref
};

struct RankTestResult {
    std::vector<int> rnks;                           // per test: number of independent invariants
    std::vector<std::vector<int>> lbis;              // per test: one-based positions, in pivot order
    int chosen = 0;                                  // index of the chosen test (0-based)
    double toleranceSvd = 0.0, toleranceRref = 0.0;  // as the tests left them
    std::vector<int> rankSvd, rankRref;              // per test, for the record
};

// The rows of the Jacobian: component c of invariant j, all first components first (row c*v + j + 1
// when every invariant has the same number of components). Rows are 1-based.
struct JacobianRows {
    std::vector<int> rowInvariant;        // row - 1 -> invariant (0-based)
    std::vector<std::vector<int>> rowOf;  // invariant -> its rows, by component
};
JacobianRows jacobianrows(const std::vector<int>& components);

// The invariants (1-based, in pivot order, each once) of the first `rank` pivot rows jb (1-based).
std::vector<int> pivotinvariants(const JacobianRows& rows, const int* jb, int rank);

// After the tests: one warning at the first list that differs from the first test's, and the
// chosen test (the first of the largest lists).
void choosetest(RankTestResult& result, ProgressReporter& reporter);

// Runs the tests. Returns 0, or -1 after a failure message or a confirmed stop
// (reporter.cancelled() tells them apart).
int runranktests(const RankTestSetup& setup, RankTestResult& result, ProgressReporter& reporter);

}  // namespace kalvira
