#pragma once
// Streaming readers of the invariant file and the graph file for the verification: one record at a
// time, every count checked against the file before anything is allocated, coefficients read
// exactly.
#include <gmpxx.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/generation_parameters.h"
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

// One graph as written: `rows` lines of `edges` slots; slot t of edge e at t * edges + e.
struct VerifyGraph {
    int rows = 0, edges = 0;
    std::vector<GraphSlot> slots;
    const GraphSlot& slot(int edge, int row) const {
        return slots[static_cast<std::size_t>(row) * edges + edge];
    }
};

// Reads lines of a text file (either line end), keeping track of the bytes left.
class VerifyLineReader {
  public:
    VerifyLineReader() = default;
    ~VerifyLineReader();
    VerifyLineReader(const VerifyLineReader&) = delete;
    VerifyLineReader& operator=(const VerifyLineReader&) = delete;

    // Returns false (errno set) when the file cannot be opened.
    bool open(const std::string& path);
    // Next line without its line end; false at the end of the file.
    bool nextLine(std::string& line);
    // Next blank-separated token, crossing line ends; false at the end of the file.
    // The view stays valid until the next call.
    bool nextToken(std::string_view& token);
    // True when the rest of the current line holds only blanks.
    bool restOfLineBlank() const;
    long long bytesLeft() const;

  private:
    std::FILE* file_ = nullptr;
    long long size_ = 0, consumed_ = 0;
    std::string line_, scratch_;
    std::size_t pos_ = 0;
    std::vector<char> buffer_;
    std::size_t bufferPos_ = 0, bufferEnd_ = 0;
};

// Parses a decimal number ("-2", "1e+06", "1.5") exactly; false when the text is not a number.
bool parseexactnumber(std::string_view text, mpq_class& value);

// Reads the next invariant. Returns 1 with a record, 0 at the end of the file, -1 with a message in
// `error` when the file is damaged or made for other parameters. `ordinal` names the record in
// messages.
int readverifyinvariant(VerifyLineReader& in, const GenerationParameters& p, int ordinal,
                        VerifyInvariant& out, std::string& error);

// Reads the next graph record (non-blank lines up to a blank line). Returns 1, 0 at the end, -1 with
// a message.
int readverifygraph(VerifyLineReader& in, int ordinal, VerifyGraph& out, std::string& error);

}  // namespace kalvira
