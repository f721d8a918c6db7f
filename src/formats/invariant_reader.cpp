/*
 * Reads invariant records from a text file, with an optional parallel graph file.
 * openinvariantreader opens both, records the invariant file's size and skips the graph file's
 * prefix. For each record, findinvariantheader then locates and validates a header, and
 * readinvariantbody fills the coefficients, factor entries and, when a graph file is open, the
 * graph slots. The record count numbers the messages, and the bytes that remain bound how many
 * terms a header may claim. Failures are reported through the ProgressReporter and returned as -1.
 */
#include "formats/invariant_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/text_format.h"

namespace kalvira::formats {

namespace {

// Skips white space; true when the end of the file follows.
bool skipspace(std::FILE* f) {
    int ch;
    do {
        ch = std::fgetc(f);
    } while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return true;
    // Puts the character back, so the next read starts at the first non-space character.
    std::ungetc(ch, f);
    return false;
}

long long remainingbytes(InvariantFileReader& rd) {
    // The bytes after the current position, used to refuse a header whose terms cannot fit; 0 when
    // the position is unknown.
    long pos = std::ftell(rd.inv.get());
    if (pos < 0) return 0;
    return std::max(0LL, rd.invariantSize - static_cast<long long>(pos));
}

}  // namespace

int openinvariantreader(InvariantFileReader& rd, const std::string& invariantFile,
                        const std::string& graphFile, const GenerationParameters& p, ProgressReporter& r,
                        const ReaderCaptions& captions) {
    rd.invariantFile = invariantFile;
    rd.graphFile = graphFile;
    rd.params = p;
    rd.captions = captions;
    rd.edgeWidth = edgeWidth(p);
    rd.records = 0;
    rd.openErrno = 0;
    errno = 0;
    // errno is cleared first, so openErrno holds the failure of this fopen and not an earlier one.
    rd.inv.reset(std::fopen(invariantFile.c_str(), "r"));
    if (!rd.inv) {
        rd.openErrno = errno;
        return -1;
    }
    // If seeking to the end fails, invariantSize keeps whatever value it had before.
    if (std::fseek(rd.inv.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(rd.inv.get());
        rd.invariantSize = size > 0 ? size : 0;
    }
    std::rewind(rd.inv.get());
    rd.graph.reset();
    if (!graphFile.empty()) {
        errno = 0;
        rd.graph.reset(std::fopen(graphFile.c_str(), "r"));
        // A graph file that cannot be opened is only a warning: reading goes on with rd.graph
        // empty, so no graph slots are filled.
        if (!rd.graph) {
            r.showOpenFailure(captions.warning,
                              formatText("The file '%s' with graphs cannot be open.", graphFile.c_str()),
                              errno, MessageIcon::Warning);
        } else {
            skipgraphfileprefix(rd.graph.get());
        }
    }
    return 0;
}

bool atinvariantfileend(InvariantFileReader& rd) { return skipspace(rd.inv.get()); }

int findinvariantheader(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv) {
    std::FILE* f = rd.inv.get();
    RecordHeader header;
    const HeaderSearch search = findrecordheader(f, header);
    // NotFound warns only when text remains after it; at the end of the file reading stops
    // silently. Every outcome other than Found returns 0.
    if (search != HeaderSearch::Found) {
        if (search == HeaderSearch::NotFound && !skipspace(f))
            r.showMessage(
                rd.captions.warning,
                formatText("No invariant header was found in %d lines after invariant n. %d of the file "
                           "'%s'; the rest of the file is not read.",
                           kHeaderSearchLines, rd.records, rd.invariantFile.c_str()),
                MessageIcon::Warning);
        return 0;
    }
    // A header with nothing after it is not an invariant.
    if (skipspace(f)) return 0;
    // Raised before validation, so error messages number this record from 1.
    ++rd.records;

    completeheader(header, recordfamily(rd.params));
    auto refuse = [&](const std::string& reason) {
        r.showMessage(rd.captions.error,
                      formatText("The header of invariant n. %d in the file '%s' cannot be used: %s.",
                                 rd.records, rd.invariantFile.c_str(), reason.c_str()),
                      MessageIcon::Error);
        return -1;
    };
    if (const std::string problem = recordHeaderProblem(header, rd.edgeWidth); !problem.empty())
        return refuse(problem);
    if (!recordTermsFit(header, remainingbytes(rd)))
        return refuse(formatText("%lld terms of %lld factors need more numbers than the file holds",
                                 header.terms(), header.factors()));

    // The record is reset before its header is set, so fields of a previous record do not carry
    // over.
    inv = Invariant();
    setinvariantheader(inv, header);
    return 1;
}

int readinvariantbody(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv, bool* graphRead) {
    std::FILE* f = rd.inv.get();
    const int width = inv.factorWidth();
    const std::size_t perTerm = static_cast<std::size_t>(inv.factors) * width;
    const std::size_t entries = perTerm * inv.terms;
    try {
        // An allocation failure is reported and returns -1 instead of letting bad_alloc escape.
        inv.invar.assign(entries, 0);
    } catch (const std::bad_alloc&) {
        r.showMessage(
            rd.captions.error,
            formatText("Cannot allocate %zd bytes of memory for fp.", entries * sizeof(std::int16_t)),
            MessageIcon::Error);
        return -1;
    }
    try {
        inv.coef.assign(inv.terms, 0.0);
    } catch (const std::bad_alloc&) {
        r.showMessage(rd.captions.error, "Cannot allocate memory for cfa", MessageIcon::Error);
        return -1;
    }
    auto damaged = [&](const std::string& what) {
        r.showMessage(rd.captions.error,
                      formatText("The invariant n. %d in the file '%s' is damaged: %s.", rd.records,
                                 rd.invariantFile.c_str(), what.c_str()),
                      MessageIcon::Error);
        return -1;
    };
    // Every coordinate end of the graph adds 1 to one exponent, so the moment orders of a term add up
    // to at most the number of edge slots.
    const long long slots = static_cast<long long>(std::max(1, inv.edges)) * rd.edgeWidth;
    // Numbers that are missing leave zeros; a number that is there must make sense.
    struct Check {
        const Invariant& inv;
        long long slots;
        int width;
        long long order = 0;
        std::string what;
        bool coefficient(int t, double c) {
            // order restarts at each coefficient, because each term begins with its coefficient
            // and exponent sums are per term.
            order = 0;
            if (std::isfinite(c)) return true;
            what = formatText("the coefficient of term %d is not a finite number", t + 1);
            return false;
        }
        bool entry(int t, int e, long long v) {
            // e % width locates the entry within its factor: the first innerDim entries are
            // exponents, and the rest are index values that must lie in 0..outerDim-1.
            if (e % width < inv.innerDim) {
                if (v < 0 || v > INT16_MAX) {
                    what = formatText("term %d has the moment exponent %lld", t + 1, v);
                    return false;
                }
                order += v;
                // Example: 3 edges with edgeWidth 2 give 6 slots, so a term whose exponents are 2
                // 0 and 3 2 (order 7) is refused.
                if (order > slots) {
                    what = formatText(
                        "the moment orders of term %d add up to more than the %lld edge ends of %d edges",
                        t + 1, slots, inv.edges);
                    return false;
                }
            } else if (v < 0 || v >= inv.outerDim) {
                what = formatText("term %d has the index value %lld", t + 1, v);
                return false;
            }
            return true;
        }
    } check{inv, slots, width, 0, {}};
    FileNumbers numbers{f};
    // readrecordterms passes each number through check; only a Refused status stops the record,
    // and check.what then names the cause.
    if (readrecordterms(numbers, inv.terms, static_cast<int>(perTerm), inv.coef.data(), inv.invar.data(),
                        check)
            .status == TermsRead::Refused)
        return damaged(check.what);
    // Set false before the graph part, so a caller sees false whenever no graph file is open.
    if (graphRead) *graphRead = false;
    if (rd.graph) {
        std::FILE* g = rd.graph.get();
        const int rows = rd.edgeWidth;
        try {
            inv.pg.assign(static_cast<std::size_t>(rows) * inv.edges, GraphSlot());
        } catch (const std::bad_alloc&) {
            r.showMessage(rd.captions.error, "Cannot allocate memory for pg", MessageIcon::Error);
            return -1;
        }
        // Entries are written row by row; slot t of edge e is stored at e * rows + t. An entry that
        // cannot be read leaves its slot a coordinate end of node 0.
        bool ended = false;
        // ended stops both loops at the end of the graph file, leaving the remaining slots at
        // their defaults.
        for (int t = 0; t < rows && !ended; ++t)
            for (int e = 0; e < inv.edges && !ended; ++e) {
                GraphSlot& s = inv.pg[static_cast<std::size_t>(e) * rows + t];
                const GraphEntry entry = readgraphentry(g, s, kGraphEntrySkip);
                if (entry == GraphEntry::End) ended = true;
                if (entry == GraphEntry::Skipped) s.colour = ColourCoordinate;
            }
        // With 0 edges no entry is read, yet the graph still counts as read.
        if (graphRead) *graphRead = true;
    }
    return 0;
}

}  // namespace kalvira::formats
