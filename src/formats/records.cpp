/*
 * Reads, checks and writes invariant and graph records. Headers are nine numbers in a fixed order:
 * edges, terms, factors, inner dimension, field ranks, result ranks and outer dimension.
 * scanheaderline, completeheader, recordHeaderProblem and setinvariantheader all index them in
 * that order. Loose readers work on C streams and skip what does not belong to a number:
 * coefficients, graph entries and lettered graphs. readgraphrows reads the strict row form through
 * a LineReader. The writers produce the record and graph text, and finishRecord consumes what
 * follows a record up to its closing blank line. recordTermsFit and the lettered reader compare
 * announced counts with the bytes left before they allocate.
 */
#include "formats/records.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <new>

#include "core/text_format.h"
#include "formats/text_input.h"

namespace kalvira::formats {

RecordFamily recordfamily(Dimensionality dimensionality, int contraRank, int coRank, int resultContraRank,
                          int resultCoRank) {
    // The order of the members matches header slots 3 to 8, which completeheader relies on.
    return {innerDim(dimensionality), contraRank,   coRank,
            resultContraRank,         resultCoRank, outerDim(dimensionality)};
}

RecordFamily recordfamily(const GenerationParameters& p) {
    return recordfamily(p.dimensionality, p.inputContravariantRank, p.inputCovariantRank,
                        p.resultContravariantRank, p.resultCovariantRank);
}

void completeheader(RecordHeader& h, const RecordFamily& family) {
    const int defaults[] = {family.innerDim,         family.contraRank,   family.coRank,
                            family.resultContraRank, family.resultCoRank, family.outerDim};
    // Slots already read are kept, and the rest are filled from the family. A header "4 2 3" takes
    // all six from the family; a header of five numbers keeps its inner dimension and field
    // contravariant rank.
    for (int i = std::max(3, h.count); i < 9; ++i) h.numbers[i] = defaults[i - 3];
}

int scanheaderline(const std::string& line, RecordHeader& h) {
    std::int64_t values[9] = {};
    h.count = scanIntegers(line, values, 9);
    // Unread slots are set to 0 so that nothing from an earlier header survives in h.
    for (int i = 0; i < 9; ++i) h.numbers[i] = i < h.count ? values[i] : 0;
    return h.count;
}

HeaderSearch findrecordheader(std::FILE* f, RecordHeader& h, bool* lastLineBlank) {
    char buffer[256];
    std::string line;
    for (int lines = 0; lines < kHeaderSearchLines; ++lines) {
        // fgets stops after 255 characters, so a longer line uses up more than one of the lines
        // searched.
        if (!std::fgets(buffer, sizeof buffer, f)) return HeaderSearch::End;
        line = buffer;
        if (scanheaderline(line, h) >= 3) return HeaderSearch::Found;
    }
    // This is set only on NotFound and describes the last line scanned.
    if (lastLineBlank) *lastLineBlank = isBlankLine(line);
    return HeaderSearch::NotFound;
}

long long RecordLimits::resultRank(long long innerDim, long long outerDim) {
    return maxResultRank(static_cast<int>(std::max(innerDim, outerDim)));
}

std::string recordHeaderProblem(const RecordHeader& header, int edgeWidth) {
    const long long* h = header.numbers;
    for (int i = 0; i < 9; ++i) {
        if (h[i] < 0) return "it has a negative number";
        // Capping all nine values at INT_MAX first keeps the products below, such as edges ×
        // edgeWidth, well inside long long.
        if (h[i] > INT_MAX) return "a number is too large";
    }
    const long long edges = h[0], factors = h[2];
    const long long inner = h[3], contra = h[4], co = h[5], rcontra = h[6], rco = h[7], outer = h[8];
    if (inner < 2 || inner > 3 || outer < 2 || outer > 3)
        return formatText("the dimensions %lld and %lld are not 2 or 3", inner, outer);
    if (factors < 1) return "the invariant has no factors";
    if (factors > kRecordLimits.factors) return formatText("%lld factors are too many", factors);
    if (edges > kRecordLimits.edges) return formatText("%lld edges are too many", edges);
    // A graph of E edges has at most E x (slots per edge) + (free ends) nodes, one factor each.
    const long long nodes = std::max(1LL, std::max(1LL, edges) * edgeWidth + rcontra + rco);
    if (factors > nodes)
        return formatText("%lld factors cannot occur with %lld edges (at most %lld)", factors, edges, nodes);
    if (contra + co > kRecordLimits.fieldRank) return "the ranks of the field are too large";
    if (rcontra + rco > RecordLimits::resultRank(inner, outer))
        return "the ranks of the result are too large";
    return {};
}

bool recordTermsFit(const RecordHeader& header, long long left) {
    const long long terms = header.terms(), factors = header.factors();
    const long long width = header.numbers[3] + header.numbers[4] + header.numbers[5];
    unsigned long long perTerm = 0, numbers = 0;
    // Any overflow counts as not fitting, and a negative left is treated as 0. For example, 2
    // terms, 3 factors and width 4 need (3×4+1)×2 = 26 numbers, so at least 26 bytes must be left.
    return !(__builtin_mul_overflow(static_cast<unsigned long long>(factors),
                                    static_cast<unsigned long long>(width), &perTerm) ||
             __builtin_add_overflow(perTerm, 1ULL, &perTerm) ||
             __builtin_mul_overflow(perTerm, static_cast<unsigned long long>(terms), &numbers) ||
             numbers > static_cast<unsigned long long>(std::max(0LL, left)));
}

void setinvariantheader(Invariant& inv, const RecordHeader& h) {
    std::int32_t* fields[] = {&inv.edges,      &inv.terms,  &inv.factors,          &inv.innerDim,
                              &inv.contraRank, &inv.coRank, &inv.resultContraRank, &inv.resultCoRank,
                              &inv.outerDim};
    // For a header that recordHeaderProblem accepts, every value is at most INT_MAX, and the cast
    // loses nothing.
    for (int i = 0; i < 9; ++i) *fields[i] = static_cast<std::int32_t>(h.numbers[i]);
}

NumberRead FileNumbers::coefficient(double& c) {
    // %lf skips any white space first, line ends included, so the numbers of a term may span
    // lines.
    return std::fscanf(f, "%lf", &c) == 1 ? NumberRead::Ok : NumberRead::Missing;
}

NumberRead FileNumbers::entry(long long& v) {
    std::int64_t value = 0;
    if (!readInteger(f, value)) return NumberRead::Missing;
    v = value;
    return NumberRead::Ok;
}

void skipgraphfileprefix(std::FILE* f) {
    const int c1 = std::fgetc(f);
    const int c2 = std::fgetc(f);
    // Any start other than "CA" rewinds to the file's beginning, so this fits only a stream still
    // at its start.
    if (!(c1 == 'C' && c2 == 'A')) std::rewind(f);
}

GraphLayout readGraphLayout(std::FILE* f) {
    const int c = std::fgetc(f);
    if (c == 'C' || c == 'c') return GraphLayout::Lettered;
    // A line end or blank after the first character is consumed; any other character is pushed
    // back to begin the first entry.
    if (c != EOF && c != '\n' && c != '\r' && !isBlankOrTab(c)) std::ungetc(c, f);
    return GraphLayout::Generation;
}

GraphEntry readgraphentry(std::FILE* f, GraphSlot& slot, int maxSkipped) {
    int c = 0, skipped = 0;
    for (;;) {
        c = std::fgetc(f);
        if (c == EOF) return GraphEntry::End;
        if (isDigit(c) || c == 'A' || c == 'T' || c == 'V') break;
        // A negative maxSkipped means no limit. With 100, the 101st character skipped before an
        // entry gives Skipped.
        if (maxSkipped >= 0 && ++skipped > maxSkipped) return GraphEntry::Skipped;
    }
    std::int16_t colour = ColourCoordinate;
    if (c == 'A')
        colour = ColourEmpty;
    else if (c == 'V')
        colour = ColourContravariant;
    else if (c == 'T')
        colour = ColourCovariant;
    else
        std::ungetc(c, f);
    slot.colour = colour;
    std::int64_t node = 0;
    // A number missing at the end of the file is CutShort; anything else in its place is Damaged.
    if (!readInteger(f, node)) return std::feof(f) ? GraphEntry::CutShort : GraphEntry::Damaged;
    if (node < INT16_MIN || node > INT16_MAX) return GraphEntry::Damaged;
    slot.node = static_cast<std::int16_t>(node);
    return GraphEntry::Read;
}

namespace {

// One slot of a strict graph line from position i: an optional colour letter, then a node number
// that ends at a blank or the end of the line.
bool parsegraphslot(const std::string& line, std::size_t& i, GraphSlot& slot) {
    slot.colour = ColourCoordinate;
    if (line[i] == 'A' || line[i] == 'V' || line[i] == 'T') {
        slot.colour = line[i] == 'A' ? ColourEmpty : line[i] == 'V' ? ColourContravariant : ColourCovariant;
        ++i;
    }
    const std::size_t start = i;
    // One leading '+' is dropped, while "++5" or a lone sign leaves no number and is refused. A
    // '-' is passed to from_chars, and the negative value is then refused.
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    while (i < line.size() && isDigit(line[i])) ++i;
    std::string_view number = std::string_view(line).substr(start, i - start);
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    if (number.empty() || number[0] == '+') return false;
    int node = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), node);
    if (ec != std::errc() || end != number.data() + number.size() || node < 0 || node > INT16_MAX)
        return false;
    // The number must end at a blank or at the line end, so "V12x" is refused.
    if (i < line.size() && !isLineBlank(line[i])) return false;
    slot.node = static_cast<std::int16_t>(node);
    return true;
}

}  // namespace

GraphRowsResult readgraphrows(LineReader& in, GraphRows& out) {
    out = GraphRows();
    std::string line;
    do {
        if (!in.nextLine(line)) return {GraphRowsRead::End, {}};
    } while (blankLine(line));
    std::vector<GraphSlot> row;
    for (;;) {
        row.clear();
        for (std::size_t i = 0; i < line.size();) {
            if (isLineBlank(line[i])) {
                ++i;
                continue;
            }
            GraphSlot slot;
            if (!parsegraphslot(line, i, slot)) return {GraphRowsRead::BadLine, line};
            row.push_back(slot);
        }
        if (out.rows == 0) out.edges = static_cast<int>(row.size());
        // The first row fixes the edge count. Rows "1 2 3" then "4 5" give UnevenLines.
        if (static_cast<int>(row.size()) != out.edges) return {GraphRowsRead::UnevenLines, {}};
        // The test comes before the append, so at most kMaxEdgeWidth rows are taken and one more
        // gives TooManyLines.
        if (out.rows >= kMaxEdgeWidth) return {GraphRowsRead::TooManyLines, {}};
        out.entries.insert(out.entries.end(), row.begin(), row.end());
        ++out.rows;
        // The rows end at a blank line, which is consumed here, or at the end of the file.
        if (!in.nextLine(line) || blankLine(line)) return {};
    }
}

namespace {

constexpr std::int64_t kMaxLetteredNodes = 65536;  // node numbers are 16-bit

LetteredRead letteredentry(std::FILE* f, GraphSlot& slot) {
    // Up to 100 unrelated characters may come before each entry.
    switch (readgraphentry(f, slot, 100)) {
        case GraphEntry::Read:
            return LetteredRead::Ok;
        case GraphEntry::End:
        case GraphEntry::Skipped:
            return LetteredRead::TooFew;
        case GraphEntry::CutShort:
            return LetteredRead::CutShort;
        case GraphEntry::Damaged:
            break;
    }
    return LetteredRead::Damaged;
}

}  // namespace

LetteredRead readletteredgraph(std::FILE* f, LetteredGraph& graph) {
    std::int64_t e = 0, n = 0, k = 0;
    if (!readInteger(f, e) || !readInteger(f, n) || !readInteger(f, k)) return LetteredRead::End;
    // Each of the 2E entries takes at least a digit and a separator.
    if (e < 1 || n < 0 || n > kMaxLetteredNodes || e > bytesLeft(f) / 2 + 1 || e > INT_MAX / 4)
        return LetteredRead::Damaged;
    graph.inner = static_cast<int>(k < 0 ? 0 : k > INT_MAX ? INT_MAX : k);
    try {
        graph.first.assign(static_cast<std::size_t>(e), GraphSlot{});
        graph.second.assign(static_cast<std::size_t>(e), GraphSlot{});
        graph.permutation.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return LetteredRead::End;
    }
    // The identity permutation stays unless a positive value follows.
    for (std::int64_t j = 0; j < n; ++j)
        graph.permutation[static_cast<std::size_t>(j)] = static_cast<int>(j + 1);
    auto missing = [f] { return std::feof(f) ? LetteredRead::CutShort : LetteredRead::Damaged; };
    std::int64_t v = 0, contravariantLast = 0;
    if (!readInteger(f, v)) return missing();
    // A negative first value gives, as its magnitude, how many last columns are marked
    // contravariant below. The next integer then takes its place.
    if (v < 0) {
        contravariantLast = -v;
        if (!readInteger(f, v)) return missing();
    }
    // A value of 0 or less is consumed without changing the identity permutation.
    if (v > 0) {
        // v is the first value of the permutation, the next n - 1 integers the others. With no room
        // (n is 0) the value is dropped and the empty permutation is refused by the drawing.
        for (std::int64_t j = 0; j < n; ++j) {
            if (j > 0 && !readInteger(f, v)) return missing();
            graph.permutation[static_cast<std::size_t>(j)] = static_cast<int>(v < INT_MIN   ? INT_MIN
                                                                              : v > INT_MAX ? INT_MAX
                                                                                            : v);
        }
    }
    // All first ends are read before any second end.
    for (std::vector<GraphSlot>* ends : {&graph.first, &graph.second})
        for (GraphSlot& slot : *ends)
            if (const LetteredRead r = letteredentry(f, slot); r != LetteredRead::Ok) return r;
    // For example, e = 5 with a count of 2 recolours columns 3 and 4 on both ends, and a count of
    // e or more recolours every column.
    for (std::int64_t col = contravariantLast < e ? e - contravariantLast : 0; col < e; ++col) {
        graph.first[static_cast<std::size_t>(col)].colour = ColourContravariant;
        graph.second[static_cast<std::size_t>(col)].colour = ColourContravariant;
    }
    return LetteredRead::Ok;
}

void writeinvariantrecord(std::FILE* f, const Invariant& inv) {
    // Only three header numbers are written; a reader completes the other six from its family.
    std::fprintf(f, "\n%d %d %d \n", inv.edges, inv.terms, inv.factors);
    const int tw = inv.termWidth();
    for (int t = 0; t < inv.terms; ++t) {
        std::fputs(formatCoefficient(inv.coef[t]).c_str(), f);
        std::fputc(' ', f);
        const std::int16_t* term = inv.term(t);
        for (int e = 0; e < tw; ++e) std::fprintf(f, "%d ", term[e]);
        std::fputc('\n', f);
    }
}

void writegraphrecord(std::FILE* f, const Invariant& inv, int edgeWidth) {
    // A record without a full graph writes one empty line, so graph records still come one per
    // invariant.
    if (inv.edges <= 0 || inv.pg.size() < static_cast<std::size_t>(edgeWidth) * inv.edges) {
        std::fputc('\n', f);
        return;
    }
    static const char* const kFormats[] = {"A%hd ", " %hd ", "V%hd ", "T%hd "};
    for (int t = 0; t < edgeWidth; ++t) {
        std::fputc('\n', f);
        for (int e = 0; e < inv.edges; ++e) {
            // Slot t of edge e is stored at e × edgeWidth + t, and row t lists slot t of every
            // edge. With edgeWidth 2, row 0 takes pg[0], pg[2], pg[4], and so on.
            const GraphSlot& s = inv.pg[static_cast<std::size_t>(e) * edgeWidth + t];
            std::fprintf(
                f, kFormats[s.colour >= 0 && s.colour <= 3 ? s.colour : static_cast<int>(ColourCoordinate)],
                s.node);
        }
    }
    std::fputc('\n', f);
}

namespace {

// '\n' is left out because it ends the line rather than being a blank within it.
bool whiteSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the rest of the current line; true when it holds only white space. False at the end of the
// file when nothing was read (*atEnd set).
bool restOfLineBlank(std::FILE* f, bool* atEnd = nullptr) {
    bool onlyBlank = true, any = false;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (!whiteSpace(c)) onlyBlank = false;
    }
    // atEnd is set only when the end of the file came before any character.
    if (atEnd) *atEnd = c == EOF && !any;
    return onlyBlank;
}

}  // namespace

bool finishRecord(std::FILE* f) {
    if (!f) return true;
    // This is the rest of the line holding the record's last number.
    bool clean = restOfLineBlank(f);
    for (;;) {
        bool atEnd = false;
        // The search stops at the first blank line or at the end of the file, and any non-blank
        // line before that makes the result false.
        if (restOfLineBlank(f, &atEnd)) return clean;
        if (atEnd) return clean;
        clean = false;
    }
}

}  // namespace kalvira::formats
