#pragma once
// `kalvira show`: the invariants of the file chosen by --latex-source as readable formulas in the
// terminal, for users without a window.
#include <cstdio>
#include <string>

#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

struct ShowOptions {
    int label = 0;       // 0: every invariant; otherwise only the one with this number
    bool plain = false;  // plain text that Python reads (m20**2 + 2*m11**2) instead of Unicode
    int width = 0;       // wrap formulas at this many columns (0: no wrapping)
};

// Prints the invariants of the sequence p.nameTemplate (built by runcommand) to `out` and the
// messages (damaged records, files that cannot be opened) to `err`. Done when every record was
// shown, Failed when the file cannot be opened, a record is damaged or the label is not in the file.
CommandStatus showinvariants(const GenerationParameters& p, const ShowOptions& options, std::FILE* out,
                             std::FILE* err);

// Breaks a formula before " + " and " - " so that no line is longer than `width` columns (code
// points) where it can; continuation lines start with `indent`.
std::string wrapformula(const std::string& formula, int width, const std::string& indent);

}  // namespace kalvira
