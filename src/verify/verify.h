#pragma once
// "Verify": proves exactly that every written invariant is an invariant. A random sample of the
// tensor field and its transform by random exact matrices (rational rotations, or integer matrices
// of determinant 1 for the affine group) give the invariant's value twice; a scalar invariant must
// give the same value, a tensor-valued one must change as a tensor does. A random evaluation at
// independent moment values tells an identically vanishing polynomial.
#include <cstdint>
#include <functional>
#include <string>

#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

struct VerifyOptions {
    LatexSource source = LatexSource::All;  // ".txt", "irred.txt" or "indep.txt"
    std::string file;        // invariant file; overrides the template and `source` when not empty
    std::string graphFile;   // graph file; empty: derived from `file` (".txt" -> "g.txt", "irred.txt" ->
                             // "girred.txt", "indep.txt" -> "gindep.txt")
    int trials = 3;          // independent samples and transformations per invariant (at least 1)
    std::uint64_t seed = 1;  // seed of the samples and matrices; the same seed gives the same run
    int points = 8;          // points of every sample (at least 1)
    // Receives one line per failing invariant, for example
    // "Invariant 3: not invariant (transformation 1, component 2)".
    std::function<void(const std::string&)> report;
};

struct VerifySummary {
    int invariants = 0;    // invariants read
    int holding = 0;       // invariant and not vanishing
    int notInvariant = 0;  // changed under a transformation, or malformed
    int vanishing = 0;     // identically zero
};

// The summary line "N invariants: N invariant, N not invariant, N vanishing".
std::string verifysummarytext(const VerifySummary& s);

// The graph file that belongs to an invariant file name.
std::string verifygraphfilename(const std::string& invariantFile);

// Reads the invariant and graph files chosen by `o` (by default from the template, built like the
// other commands and written back into p.nameTemplate) and checks every invariant. Shows progress
// per invariant, polls for a stop, reports failing invariants through o.report and the summary on
// the statistics line. Returns Done when every invariant holds, Failed when one does not or a file
// cannot be read (a message box says why), Cancelled after a stop. `out` receives the counts.
CommandStatus verifyinvariants(GenerationParameters& p, std::string& lastSequenceName, const VerifyOptions& o,
                               ProgressReporter& reporter, VerifySummary* out = nullptr);

}  // namespace kalvira
