#pragma once
// The `evaluate` command: the values of a set of invariants on many data files, one row per file.
// Files are read and evaluated on all cores; a file that cannot be used is reported by name and
// skipped, and the others still run. Rows keep the order of the files given.
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "core/memory_budget.h"
#include "core/progress_reporter.h"
#include "evaluation/invariant_values.h"

namespace kalvira {

struct EvaluateOptions {
    std::string invariants;  // the invariant file
    std::string labels;      // its labels file (empty: found beside an "indep" file)
    std::vector<std::string> data;
    bool normalize = false;
    std::string format = "csv";    // csv or json
    std::string output;            // empty: standard output
    int channel = -1;              // keep one channel of multi-valued data
    bool grey = false;             // turn colour data into grey
    bool alpha = false;            // keep the alpha channel as a value
    int threads = 0;               // 0: all cores
    bool omitCentralZero = false;  // leave out the invariants that are zero on central moments
    bool degreeRoot = false;       // sign(v) |v|^(1/degree) of every value (see degreeroot)
};

// Applies o.omitCentralZero to a set just read: leaves out the invariants that are zero on central
// moments, or warns (caption) naming them. Returns 0, or -1 after an error message.
int handlecentralzero(InvariantSet& set, const EvaluateOptions& o, ProgressReporter& r, const char* caption);

enum class EvaluateStatus { Done, Skipped, Failed, Cancelled };

// One data file: moments up to the set's order and the values of every output.
struct EvaluatedFile {
    std::string file;
    bool ok = false;
    std::string error;
    std::vector<double> values;
};

// Reads, checks and evaluates one file (threads: for its moments). The memory of its data is taken
// from `budget` when one is given (files evaluated in parallel share it). Never throws.
EvaluatedFile evaluatefile(const std::string& path, const InvariantSet& set,
                           const CompiledInvariants& compiled, const EvaluateOptions& o, int threads,
                           SharedBudget* budget = nullptr);

// Runs the command: reads the invariant set (p completes three-number headers), evaluates every
// data file and writes the table. Skipped files are reported through the reporter (caption
// "Skipped"). Returns Skipped when at least one file was skipped and the others were written, Failed
// when every file was skipped (the table, with no rows, is still written).
EvaluateStatus evaluatefiles(const EvaluateOptions& o, const GenerationParameters& p, ProgressReporter& r);

// The first of `inputs` that is the same file as `output` (by device and inode, so other spellings
// and hard links count), or an empty text; paths that do not exist are not the same as anything.
std::string outputisinput(const std::string& output, const std::vector<std::string>& inputs);

// Writes text as the file `output`: into a temporary file beside it, renamed over it once it is
// whole. Returns 0, or -1 after a message (caption) naming the file.
int writewholefile(const std::string& output, const std::string& text, ProgressReporter& r,
                   const std::string& caption);

// The table as text (csv or json) for the given rows; skipped rows appear only in json's "skipped".
std::string formatevaluation(const InvariantSet& set, const std::vector<EvaluatedFile>& rows,
                             const EvaluateOptions& o);

}  // namespace kalvira
