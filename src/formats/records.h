#pragma once
// The text formats of a sequence's invariant and graph files, read and written in one place.
//
// An invariant record is a header line of 3 to 9 whole numbers (edges, terms, factors, then
// innerDim, contraRank, coRank, resultContraRank, resultCoRank, outerDim; the numbers a header
// leaves out come from the parameters of the run), then per term a coefficient and the
// factors * factorWidth entries. A graph record lists, per slot row, every edge's entry: a colour
// letter ("A" empty, "V" contravariant, "T" covariant, none for a coordinate end) and a node number.
// A graph file may start with the two letters "CA", which are not part of any record.
//
// The readers here find and complete headers and read terms and graph entries; what a command
// refuses, and with which message, stays with the command.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/field_ranges.h"
#include "core/generation_parameters.h"
#include "formats/invariant.h"
#include "formats/line_reader.h"

namespace kalvira::formats {

// The one set of limits of every reader of invariant records (the eliminations and the readers on
// top of theirs, LaTeX, the verification): a header beyond them is refused as damaged, each reader
// in its own words. They are those of the values a run may be given (core/field_ranges.h and
// maxResultRank, the checks of every front end): no generation writes a record beyond them.
struct RecordLimits {
    // Edges of a graph: the largest edge count of a run.
    long long edges = kEdgeRange.high;
    // Factors: nodes are numbered with 16 bits (the header check also asks for at most as many
    // factors as a graph of the record's edges has nodes).
    long long factors = INT16_MAX;
    // contraRank + coRank of the field: every index end of a factor ends an edge, and an edge has at
    // most kMaxEdgeWidth ends.
    long long fieldRank = static_cast<long long>(kEdgeRange.high) * kMaxEdgeWidth;
    // contraRank + coRank of the result, by the larger of the two dimensions (maxResultRank).
    static long long resultRank(long long innerDim, long long outerDim);
};
inline constexpr RecordLimits kRecordLimits{};
// Lines searched for the next header before the rest of the file is given up.
constexpr int kHeaderSearchLines = 100;
// Characters that may stand before a graph entry of the generation's layout.
constexpr int kGraphEntrySkip = 100;

// The values that complete a short header: the dimensions and ranks of the run.
struct RecordFamily {
    int innerDim = 2, contraRank = 0, coRank = 0, resultContraRank = 0, resultCoRank = 0, outerDim = 2;
};
RecordFamily recordfamily(const GenerationParameters& p);
RecordFamily recordfamily(Dimensionality dimensionality, int contraRank, int coRank, int resultContraRank,
                          int resultCoRank);

// The nine numbers of a header in file order, `count` of them read from the file.
struct RecordHeader {
    long long numbers[9] = {};
    int count = 0;
    long long edges() const { return numbers[0]; }
    long long terms() const { return numbers[1]; }
    long long factors() const { return numbers[2]; }
};

// The one header policy: the numbers after the first `count` come from the family.
void completeheader(RecordHeader& h, const RecordFamily& family);

// Up to nine integers from the start of a line, as "%d %d ..." takes them (values beyond the 64-bit
// range saturate). Returns how many were read.
int scanheaderline(const std::string& line, RecordHeader& h);

enum class HeaderSearch { Found, End, NotFound };
// Reads lines up to the first that starts with at least three integers, at most kHeaderSearchLines
// of them. End: the file ended first; NotFound: the limit was reached (*lastLineBlank tells
// whether the last line read held only white space).
HeaderSearch findrecordheader(std::FILE* f, RecordHeader& h, bool* lastLineBlank = nullptr);

// Why a completed header cannot be read under kRecordLimits (a negative or too large number, a
// dimension other than 2 or 3, no factors, more factors than a graph of its edges has nodes with
// edgeWidth slots per edge, ranks beyond the limits), or an empty text. The reasons are the
// eliminations' words; the other readers give their own message.
std::string recordHeaderProblem(const RecordHeader& h, int edgeWidth);

// Whether the terms a header announces can stand in the `left` bytes of the file still to read
// (every number takes at least one byte).
bool recordTermsFit(const RecordHeader& h, long long left);

// Copies the nine numbers (already checked against the int32 range) into the header of inv.
void setinvariantheader(Invariant& inv, const RecordHeader& h);

// How the reading of the terms of one record ended.
enum class NumberRead { Ok, Missing, Bad };
enum class TermsRead { Whole, Short, Bad, Refused };
struct TermsResult {
    TermsRead status = TermsRead::Whole;
    int term = 0;                // the term where the reading stopped (0-based)
    bool atCoefficient = false;  // it stopped at the coefficient, not at an entry
};

// Reads `terms` terms of `perTerm` entries into coef and entries, whatever the coefficient type:
// the source gives the numbers (NumberRead coefficient(Coef&), NumberRead entry(long long&)), the
// check refuses values (bool coefficient(int term, const Coef&), bool entry(int term, int position,
// long long value); false stops the reading with Refused after the check's own message). Short:
// the numbers ran out; Bad: the source found something that is not a number.
template <typename Coef, typename Source, typename Check>
TermsResult readrecordterms(Source& in, int terms, int perTerm, Coef* coef, std::int16_t* entries,
                            Check& check) {
    for (int t = 0; t < terms; ++t) {
        const NumberRead c = in.coefficient(coef[t]);
        if (c != NumberRead::Ok)
            return {c == NumberRead::Missing ? TermsRead::Short : TermsRead::Bad, t, true};
        if (!check.coefficient(t, coef[t])) return {TermsRead::Refused, t, true};
        std::int16_t* term = entries + static_cast<std::size_t>(t) * perTerm;
        for (int e = 0; e < perTerm; ++e) {
            long long v = 0;
            const NumberRead r = in.entry(v);
            if (r != NumberRead::Ok)
                return {r == NumberRead::Missing ? TermsRead::Short : TermsRead::Bad, t, false};
            if (!check.entry(t, e, v)) return {TermsRead::Refused, t, false};
            term[e] = static_cast<std::int16_t>(v);
        }
    }
    return {};
}

// The numbers of a record from an open file: coefficients as "%lf" reads them, entries as "%d"
// (saturating, see readInteger). A number that is not there is Missing.
struct FileNumbers {
    std::FILE* f;
    NumberRead coefficient(double& c);
    NumberRead entry(long long& v);
};

// Skips the "CA" that may open a graph file of the generation layout (the file is rewound when it is
// not there): the eliminations and LaTeX read graphs this way.
void skipgraphfileprefix(std::FILE* f);

// Records of the invariant and graph files end with an empty line. Moves past the rest of the current
// record (up to and including the next line of nothing but white space); true when the current line
// and the next one held nothing but white space, that is when the record ended where the reader
// stopped. A file that is not open counts as a record that ended.
bool finishRecord(std::FILE* f);

// The two layouts of a graph file, as "Draw graphs" tells them apart: a file that starts with "C" or
// "c" holds lettered graphs (readletteredgraph), any other the generation's records.
enum class GraphLayout { Generation, Lettered };
// Reads the first character of the file and tells the layout. The character is consumed for the
// lettered layout and, for the generation layout, when it is the empty line (or blank) that starts
// a record; anything else is left to be read.
GraphLayout readGraphLayout(std::FILE* f);

enum class GraphEntry {
    Read,      // slot filled
    End,       // the file ended before the entry
    Skipped,   // more than maxSkipped characters stood before the entry
    CutShort,  // the node number is missing at the end of the file
    Damaged    // no node number, or one beyond 16 bits
};
// Reads one graph entry: characters up to a colour letter or a digit (at most maxSkipped of them,
// no limit when negative), then the node number.
GraphEntry readgraphentry(std::FILE* f, GraphSlot& slot, int maxSkipped);

// One graph record of the generation layout as the strict reader takes it (readgraphrows): `rows`
// lines of `edges` slots; slot t of edge e at t * edges + e.
struct GraphRows {
    int rows = 0, edges = 0;
    std::vector<GraphSlot> entries;  // not "slots": the window's Qt headers take that word
    const GraphSlot& slot(int edge, int row) const {
        return entries[static_cast<std::size_t>(row) * edges + edge];
    }
};
enum class GraphRowsRead {
    Whole,         // a record was read
    End,           // only blank lines were left
    BadLine,       // a line is not a list of slots
    UnevenLines,   // the lines list different numbers of edges
    TooManyLines,  // more than kMaxEdgeWidth lines before the blank line that ends the record
};
struct GraphRowsResult {
    GraphRowsRead status = GraphRowsRead::Whole;
    std::string line;  // BadLine: the line as read
};
// Reads the next graph record of the generation layout strictly: blank lines are skipped, then every
// line up to a blank line (or the end of the file) must be a list of slots, each a colour letter or
// nothing, then a node number 0..32767 ("+" allowed), separated by blanks. out.rows counts the lines
// taken (for BadLine, the lines before the bad one).
GraphRowsResult readgraphrows(LineReader& in, GraphRows& out);

// One graph of the lettered graph layout (a file that starts with "C"): per graph the edge count E,
// the node count N and the inner count K, an optional -G (the last G columns are contravariant
// whatever their letters), an optional permutation of the N nodes (it starts with a positive value;
// 0 or a missing one keeps 1..N), then the first ends of the E edges and their second ends, each an
// entry as readgraphentry reads it (at most 100 characters before it).
struct LetteredGraph {
    int inner = 0;                         // K, clamped to 0..INT_MAX
    std::vector<int> permutation;          // N values
    std::vector<GraphSlot> first, second;  // E ends each, contravariant columns already marked
};
enum class LetteredRead {
    Ok,
    End,       // no further graph (E, N and K are not all there), or no memory for it
    CutShort,  // the file ends within the graph
    Damaged,   // a count out of range, or an entry that cannot be read
    TooFew     // an entry is missing (too many other characters before it, or the file ended)
};
LetteredRead readletteredgraph(std::FILE* f, LetteredGraph& graph);

// Writes one invariant in the three-number-header form: "\n%d %d %d \n", then per term the
// coefficient (formatCoefficient) and the factor entries, each followed by a blank, and "\n".
void writeinvariantrecord(std::FILE* f, const Invariant& inv);
// Writes one graph record: for each of the edgeWidth rows a line end and the row's entries
// ("A%hd ", " %hd ", "V%hd ", "T%hd " by colour), then a line end (a record with no edges is a single
// line end).
void writegraphrecord(std::FILE* f, const Invariant& inv, int edgeWidth);

}  // namespace kalvira::formats
