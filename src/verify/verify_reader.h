#pragma once
// The verification's reading of the invariant file and the graph file: one record at a time through
// the strict line reader and the record readers of formats, every count checked against the file
// before anything is allocated, coefficients read exactly, and the verification's own messages.
#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/generation_parameters.h"
#include "formats/line_reader.h"
#include "formats/records.h"
#include "generation/invariant.h"

namespace kalvira {

// One invariant as written: the nine header values (missing ones filled in from the parameters),
// exact coefficients and the factor entries.
struct VerifyInvariant {
    int headerNumbers = 0;  // numbers found on the header line (3 to 9)
    int edges = 0, terms = 0, factors = 0, innerDim = 0, contraRank = 0, coRank = 0;
    int resultContraRank = 0, resultCoRank = 0, outerDim = 0;
    std::vector<mpq_class> coef;
    std::vector<std::int16_t> invar;  // terms * factors * factorWidth entries
    int factorWidth() const { return innerDim + contraRank + coRank; }
};

// Parses a decimal number ("-2", "1e+06", "1.5") exactly; false when the text is not a number.
bool parseexactnumber(std::string_view text, mpq_class& value);

// Reads the next invariant. Returns 1 with a record, 0 at the end of the file, -1 with a message in
// `error` when the file is damaged or made for other parameters. `ordinal` names the record in
// messages.
int readverifyinvariant(formats::LineReader& in, const GenerationParameters& p, int ordinal,
                        VerifyInvariant& out, std::string& error);

// Reads the next graph record through the strict reader of formats (formats::readgraphrows). Returns 1,
// 0 at the end, -1 with a message.
int readverifygraph(formats::LineReader& in, int ordinal, formats::GraphRows& out, std::string& error);

}  // namespace kalvira
