/*
 * Reads invariant records from a text file, and optionally their graphs from a second file, into
 * Invariant objects, checking each number before it is used. It also derives orders, weights,
 * component counts, hash keys and family checks from them. An InvariantFileReader carries the open
 * files, the file size, the edge width and the record count that the calls share. Per record,
 * reading runs atinvariantfileend, findinvariantheader and readinvariantbody after
 * openinvariantreader. readinvariantlist drives that loop, checks each invariant against the
 * sequence, tracks the list's extremes and drops records that repeat an earlier one up to a
 * coefficient factor.
 */
#include "reducibility/invariant_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/text_format.h"
#include "formats/records.h"

namespace kalvira {

namespace {

bool fitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// Skips white space; true when the end of the file follows.
bool skipspace(std::FILE* f) {
    int ch;
    do {
        // A read error also yields EOF, so it counts as the end of the file.
        ch = std::fgetc(f);
    } while (ch != EOF && std::isspace(ch));
    if (ch == EOF) return true;
    // The first non-space character is pushed back so the next reader sees it whole.
    std::ungetc(ch, f);
    return false;
}

// Gives the bytes left from the current position to the size measured at open, or 0 when the
// position cannot be told or lies past that size; it bounds how many numbers a header may
// announce.
long long remainingbytes(InvariantFileReader& rd) {
    long pos = std::ftell(rd.inv.get());
    if (pos < 0) return 0;
    return std::max(0LL, rd.invariantSize - static_cast<long long>(pos));
}

// Folds v into h; the shifts of h make the result depend on the order in which values are folded.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

// Sets up rd for a new file and returns 0, or -1 without a message, leaving fopen's errno in
// rd.openErrno for the caller to report. A graph file that cannot be opened only gives a warning
// and leaves rd.graph empty, so bodies are then read without graphs.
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
    // Cleared so openErrno holds only what fopen sets.
    errno = 0;
    rd.inv.reset(std::fopen(invariantFile.c_str(), "r"));
    if (!rd.inv) {
        rd.openErrno = errno;
        return -1;
    }
    // When seeking to the end fails, invariantSize keeps the value it had before.
    if (std::fseek(rd.inv.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(rd.inv.get());
        rd.invariantSize = size > 0 ? size : 0;
    }
    // Back to the start after measuring, or the first header search would begin at the end.
    std::rewind(rd.inv.get());
    // Cleared so that a reused reader does not keep an earlier graph file when graphFile is empty
    // or cannot be opened.
    rd.graph.reset();
    if (!graphFile.empty()) {
        errno = 0;
        rd.graph.reset(std::fopen(graphFile.c_str(), "r"));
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

// Returns 1 after setting inv to a fresh invariant with this header, 0 when no further record can
// be read, and -1 after an error message when the header's numbers are unusable. These checks
// bound every size before readinvariantbody allocates from them.
int findinvariantheader(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv) {
    std::FILE* f = rd.inv.get();
    RecordHeader header;
    const HeaderSearch search = findrecordheader(f, header);
    if (search != HeaderSearch::Found) {
        // Only a search that found nothing while text remains gets a warning; every other outcome
        // ends the reading quietly.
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
    // Counted before the checks, so a refused header is reported under its own number.
    ++rd.records;

    completeheader(header, recordfamily(rd.params));
    const long long* h = header.numbers;

    auto refuse = [&](const std::string& reason) {
        r.showMessage(rd.captions.error,
                      formatText("The header of invariant n. %d in the file '%s' cannot be used: %s.",
                                 rd.records, rd.invariantFile.c_str(), reason.c_str()),
                      MessageIcon::Error);
        return -1;
    };
    // The nine numbers are, in order: edges, terms, factors, inner dimension, the two field ranks,
    // the two result ranks and the outer dimension.
    for (int i = 0; i < 9; ++i) {
        if (h[i] < 0) return refuse("it has a negative number");
        if (!fitsInt(h[i])) return refuse("a number is too large");
    }
    const long long edges = h[0], terms = h[1], factors = h[2];
    const long long inner = h[3], contra = h[4], co = h[5], rcontra = h[6], rco = h[7], outer = h[8];
    if (inner < 2 || inner > 3 || outer < 2 || outer > 3)
        return refuse(formatText("the dimensions %lld and %lld are not 2 or 3", inner, outer));
    if (factors < 1) return refuse("the invariant has no factors");
    // A factor is a node of the graph, and node numbers are 16-bit.
    if (factors > kMaxRecordFactors) return refuse(formatText("%lld factors are too many", factors));
    if (edges > kMaxRecordEdges) return refuse(formatText("%lld edges are too many", edges));
    // A graph of E edges has at most E x (slots per edge) + (free ends) nodes, one factor each.
    const long long nodes = std::max(1LL, std::max(1LL, edges) * rd.edgeWidth + rcontra + rco);
    if (factors > nodes)
        return refuse(
            formatText("%lld factors cannot occur with %lld edges (at most %lld)", factors, edges, nodes));
    if (contra + co > kMaxReaderFieldRank) return refuse("the ranks of the field are too large");
    if (rcontra + rco > maxResultRank(static_cast<int>(std::max(inner, outer))))
        return refuse("the ranks of the result are too large");
    // Every number of the record takes at least one byte of the file.
    const long long width = inner + contra + co;
    unsigned long long perTerm = 0, numbers = 0;
    // Each term holds factors x width entries plus one coefficient, so terms x (factors x width +
    // 1) numbers must fit in the bytes left. For example, 5 terms of 2 factors of width 3 need 35
    // bytes. An overflow in the product is refused the same way.
    if (__builtin_mul_overflow(static_cast<unsigned long long>(factors),
                               static_cast<unsigned long long>(width), &perTerm) ||
        __builtin_add_overflow(perTerm, 1ULL, &perTerm) ||
        __builtin_mul_overflow(perTerm, static_cast<unsigned long long>(terms), &numbers) ||
        numbers > static_cast<unsigned long long>(remainingbytes(rd)))
        return refuse(
            formatText("%lld terms of %lld factors need more numbers than the file holds", terms, factors));

    // Reset first, so no entries, coefficients or graph from an earlier record stay in inv.
    inv = Invariant();
    setinvariantheader(inv, header);
    return 1;
}

// Allocates the entries (factors x factorWidth per term) and the coefficients that the header set
// by findinvariantheader calls for, and reads them with a check of every number. When a graph file
// is open, it then reads edges x edgeWidth graph slots. Returns 0, or -1 after a message.
int readinvariantbody(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv, bool* graphRead) {
    std::FILE* f = rd.inv.get();
    const int width = inv.factorWidth();
    const std::size_t perTerm = static_cast<std::size_t>(inv.factors) * width;
    const std::size_t entries = perTerm * inv.terms;
    try {
        // Allocation failures become a message and -1 instead of an exception.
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
            // Restarts the running order at each coefficient, so order sums only the exponents
            // checked since then.
            order = 0;
            if (std::isfinite(c)) return true;
            what = formatText("the coefficient of term %d is not a finite number", t + 1);
            return false;
        }
        bool entry(int t, int e, long long v) {
            if (e % width < inv.innerDim) {
                if (v < 0 || v > INT16_MAX) {
                    what = formatText("term %d has the moment exponent %lld", t + 1, v);
                    return false;
                }
                order += v;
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
    // Only a refused number is an error here; the reason that Check left in what becomes the
    // message.
    FileNumbers numbers{f};
    if (readrecordterms(numbers, inv.terms, static_cast<int>(perTerm), inv.coef.data(), inv.invar.data(),
                        check)
            .status == TermsRead::Refused)
        return damaged(check.what);
    // graphRead stays false when no graph file is open, and becomes true even when the graph file
    // ends early.
    if (graphRead) *graphRead = false;
    if (rd.graph) {
        std::FILE* g = rd.graph.get();
        const int rows = rd.edgeWidth;
        try {
            // One GraphSlot per edge end, with rows = edgeWidth slots for each edge.
            inv.pg.assign(static_cast<std::size_t>(rows) * inv.edges, GraphSlot());
        } catch (const std::bad_alloc&) {
            r.showMessage(rd.captions.error, "Cannot allocate memory for pg", MessageIcon::Error);
            return -1;
        }
        // Entries are written row by row; slot t of edge e is stored at e * rows + t. An entry that
        // cannot be read leaves its slot a coordinate end of node 0.
        bool ended = false;
        for (int t = 0; t < rows && !ended; ++t)
            for (int e = 0; e < inv.edges && !ended; ++e) {
                GraphSlot& s = inv.pg[static_cast<std::size_t>(e) * rows + t];
                const GraphEntry entry = readgraphentry(g, s, kGraphEntrySkip);
                // After the end of the graph file both loops stop, and the remaining slots keep
                // their default values.
                if (entry == GraphEntry::End) ended = true;
                if (entry == GraphEntry::Skipped) s.colour = ColourCoordinate;
            }
        if (graphRead) *graphRead = true;
    }
    return 0;
}

// Gives each factor the sum of its moment exponents (the first innerDim entries of its block) in
// term 0 only; for example, a block 1, 2, 0 with innerDim 2 gives 3. Gives all zeros when there
// are no terms or no entries.
std::vector<int> termzeroorders(const Invariant& inv) {
    std::vector<int> orders(std::max(0, inv.factors), 0);
    if (inv.terms <= 0 || inv.invar.empty()) return orders;
    const int width = inv.factorWidth();
    const std::int16_t* t0 = inv.term(0);
    for (int k = 0; k < inv.factors; ++k) {
        int o = 0;
        for (int i = 0; i < inv.innerDim; ++i) o += t0[k * width + i];
        orders[k] = o;
    }
    return orders;
}

// The sum of term 0's factor orders, clipped to INT_MAX.
int invariantweight(const Invariant& inv) {
    long long w = 0;
    for (int o : termzeroorders(inv)) w += o;
    return static_cast<int>(std::min<long long>(w, INT_MAX));
}

// Returns 0 when there are no factors.
int largestfactororder(const Invariant& inv) {
    auto o = termzeroorders(inv);
    return o.empty() ? 0 : *std::max_element(o.begin(), o.end());
}

// Counts the result's components as a product of one dimension per result index. With equal
// dimensions this is dim^r. Otherwise the graph's free edges (first slot on a node above 0, every
// other slot on node 0) each give innerDim for a coordinate end and outerDim otherwise, used only
// when there are exactly r of them. For example, inner 3, outer 2 and r 2, with one free end of
// each kind, give 6. Otherwise the count falls back to outerDim^r.
int resultcomponents(const Invariant& inv) {
    const int r = inv.resultContraRank + inv.resultCoRank;
    auto power = [r](int base) {
        int c = 1;
        for (int i = 0; i < r; ++i) c *= base;
        return c;
    };
    // No result indices means one component.
    if (r <= 0) return 1;
    if (inv.innerDim == inv.outerDim) return power(inv.innerDim);
    // The graph is used only when it holds a whole number of rows for each edge and at least two
    // rows.
    if (inv.edges > 0 && !inv.pg.empty() && inv.pg.size() % inv.edges == 0) {
        const std::size_t rows = inv.pg.size() / inv.edges;
        if (rows >= 2) {
            int c = 1, freeEnds = 0;
            for (int e = 0; e < inv.edges; ++e) {
                const GraphSlot* s = &inv.pg[e * rows];
                bool isFree = s[0].node > 0;
                for (std::size_t t = 1; t < rows; ++t) isFree = isFree && s[t].node == 0;
                if (!isFree) continue;
                // More free ends than the result ranks: the graph does not tell the components (and
                // the product would overflow).
                if (++freeEnds > r) break;
                c *= (s[0].colour == ColourCoordinate) ? inv.innerDim : inv.outerDim;
            }
            if (freeEnds == r) return c;
        }
    }
    return power(inv.outerDim);
}

// Tells whether b's coefficients are a fixed multiple of a's, over the first min(terms) terms
// only. Leading terms where both are zero are skipped; the first other term s gives as and bs, and
// every t needs as x b[t] = bs x a[t]. For example, a = 0, 2, 4 and b = 0, 1, 2 give s = 1 and
// ratio 2. All-zero coefficients give true with ratio 1.
bool proportionalcoefficients(const Invariant& a, const Invariant& b, double tol, double* ratio) {
    const int n = std::min(a.terms, b.terms);
    int s = 0;
    while (s < n && a.coef[s] == 0.0 && b.coef[s] == 0.0) ++s;
    if (s == n) {
        if (ratio) *ratio = 1.0;
        return true;
    }
    // One zero and one non-zero coefficient cannot be in proportion.
    if ((a.coef[s] == 0.0) != (b.coef[s] == 0.0)) return false;
    const double as = a.coef[s], bs = b.coef[s];
    // Whole-number coefficients (all generated ones) are compared exactly: their cross products are
    // whole numbers, so any tolerance below 1 means equality, and doubles would round products above
    // 2^53 (1e9 * 1e9 + 1 and 1e9 * 1e9 look the same).
    auto whole = [](double x) { return std::fabs(x) < 9.2e18 && x == std::floor(x); };
    // A tolerance of 1 or more always takes the floating comparison, and so does a single
    // coefficient that is not whole; the 9.2e18 bound keeps the casts to long long in range.
    bool exact = tol < 1.0;
    for (int t = 0; t < n && exact; ++t) exact = whole(a.coef[t]) && whole(b.coef[t]);
    for (int t = 0; t < n; ++t) {
        if (exact) {
            // The products of two values below 2^63 fit in 128 bits, so this comparison is exact.
            const __int128 x =
                static_cast<__int128>(static_cast<long long>(as)) * static_cast<long long>(b.coef[t]);
            const __int128 y =
                static_cast<__int128>(static_cast<long long>(bs)) * static_cast<long long>(a.coef[t]);
            if (x != y) return false;
        } else if (std::fabs(as * b.coef[t] - bs * a.coef[t]) > tol) {
            return false;
        }
    }
    // At s neither coefficient is zero, so the ratio is defined.
    if (ratio) *ratio = as / bs;
    return true;
}

// Hashes the header numbers and all entries, but not the edges or the coefficients, so invariants
// with proportional coefficients share a key and meet in one bucket; equal keys still need
// sameheaderandentries. withOuterDim adds the outer dimension to the key.
std::uint64_t invariantkeyhash(const Invariant& inv, bool withOuterDim) {
    std::uint64_t h = 1469598103934665603ULL;
    const std::int32_t head[] = {inv.terms,  inv.factors,          inv.innerDim,    inv.contraRank,
                                 inv.coRank, inv.resultContraRank, inv.resultCoRank};
    for (std::int32_t v : head) h = mix(h, static_cast<std::uint32_t>(v));
    if (withOuterDim) h = mix(h, static_cast<std::uint32_t>(inv.outerDim));
    // Entries four at a time.
    const std::size_t n = inv.invar.size();
    std::size_t i = 0;
    // Four 16-bit entries are packed into one 64-bit value per mix, and the last, fewer than four,
    // are mixed one by one.
    for (; i + 4 <= n; i += 4) {
        std::uint64_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 16) | static_cast<std::uint16_t>(inv.invar[i + k]);
        h = mix(h, v);
    }
    for (; i < n; ++i) h = mix(h, static_cast<std::uint16_t>(inv.invar[i]));
    return h;
}

// Returns an empty string when the invariant can belong to the sequence p, and otherwise the first
// reason it cannot: other dimensions or field ranks, larger result ranks, more edges than
// p.edgeCount, or edge-end counts that do not fit its edges and factors.
std::string familyproblem(const Invariant& inv, const GenerationParameters& p) {
    const int inner = innerDim(p.dimensionality), outer = outerDim(p.dimensionality);
    if (inv.innerDim != inner || inv.outerDim != outer)
        return formatText("its dimensions %d and %d are not those of the sequence (%d and %d)", inv.innerDim,
                          inv.outerDim, inner, outer);
    if (inv.contraRank != p.inputContravariantRank || inv.coRank != p.inputCovariantRank)
        return formatText("the ranks %d and %d of its field are not those of the sequence (%d and %d)",
                          inv.contraRank, inv.coRank, p.inputContravariantRank, p.inputCovariantRank);
    if (inv.resultContraRank > p.resultContravariantRank || inv.resultCoRank > p.resultCovariantRank)
        return formatText("the ranks %d and %d of its result are above those of the sequence (%d and %d)",
                          inv.resultContraRank, inv.resultCoRank, p.resultContravariantRank,
                          p.resultCovariantRank);
    if (p.edgeCount > 0 && inv.edges > p.edgeCount)
        return formatText("%d edges cannot occur in a sequence of %d edges", inv.edges, p.edgeCount);
    // Every factor is a node of the graph: its moment order counts its coordinate ends, and it has
    // the field's index ends besides. The terms of one graph differ only in the index values.
    const int width = inv.factorWidth();
    const long long indexEnds = static_cast<long long>(inv.factors) * (inv.contraRank + inv.coRank);
    const long long slots = static_cast<long long>(std::max(1, inv.edges)) * edgeWidth(p);
    long long first = 0;
    bool seen = false;
    // A term's edge ends are the factors' index ends plus all its moment exponents, and every
    // non-zero term must give the same count as the first; with no non-zero term, first stays 0.
    for (int t = 0; t < inv.terms; ++t) {
        if (inv.coef[t] == 0.0) continue;  // a filler
        const std::int16_t* term = inv.term(t);
        long long ends = indexEnds;
        for (int k = 0; k < inv.factors; ++k)
            for (int i = 0; i < inv.innerDim; ++i) ends += term[k * width + i];
        if (!seen) first = ends, seen = true;
        if (ends != first)
            return formatText("its term %d uses %lld edge ends and its first term %lld", t + 1, ends, first);
    }
    if (first > slots)
        return formatText("it uses %lld edge ends, more than the %lld of %d edges", first, slots, inv.edges);
    // Every edge joins two ends, but a free edge (one per result index) has one; only the graph
    // without edges (one factor, written with one empty edge) uses none.
    const long long least = 2LL * inv.edges - (inv.resultContraRank + inv.resultCoRank);
    // For example, 3 edges with result ranks 1 and 0 need at least 2 x 3 - 1 = 5 ends.
    if (first < least && !(first == 0 && inv.edges <= 1 && inv.factors == 1))
        return formatText("it uses %lld edge ends, fewer than its %d edges need (%lld)", first, inv.edges,
                          least);
    // For example, 4 factors with only 2 edge ends are refused, since 4 > 2 + 1.
    if (inv.factors > first + 1)
        return formatText("%d factors cannot share %lld edge ends", inv.factors, first);
    return {};
}

namespace {

// Compares the same header numbers that invariantkeyhash uses without the outer dimension, plus
// every entry, so hash collisions are told apart; edges and coefficients are not compared.
bool sameheaderandentries(const Invariant& a, const Invariant& b) {
    return a.terms == b.terms && a.factors == b.factors && a.innerDim == b.innerDim &&
           a.contraRank == b.contraRank && a.coRank == b.coRank && a.resultContraRank == b.resultContraRank &&
           a.resultCoRank == b.resultCoRank && a.invar == b.invar;
}

}  // namespace

// Fills list with the distinct invariants of the file, and fills ext with bounds over every record
// read, duplicates included. Returns 0 when reading reaches the end or a point where no usable
// header follows. Returns -1 on an open failure, a cancel, a refused header, a damaged body, a
// family problem or lack of memory; list then keeps what was read before.
int readinvariantlist(const std::string& invariantFile, const std::string& graphFile,
                      const GenerationParameters& p, ProgressReporter& r, InvlcList& list, ListExtremes& ext,
                      bool checkFamily) {
    list.clear();
    ext = ListExtremes();
    InvariantFileReader rd;
    if (openinvariantreader(rd, invariantFile, graphFile, p, r) != 0) {
        r.showOpenFailure(rd.captions.error,
                          formatText("The file '%s' cannot be open.", invariantFile.c_str()), rd.openErrno);
        return -1;
    }
    // Tells the caller whether the records could carry graphs.
    ext.graphFileRead = rd.graph != nullptr;
    InvariantIndex index;
    bool first = true;
    while (!atinvariantfileend(rd)) {
        r.setProgress(
            formatText("Reading of invariant n. %d from a file.", static_cast<int>(list.size()) + 1));
        if (r.pollCancel("Stop operation ?")) return -1;
        invlc node;
        // ids are positions in list, so a dropped duplicate does not use one up.
        node.id = static_cast<int>(list.size());
        int found = findinvariantheader(rd, r, node.inv);
        if (found < 0) return -1;
        // No further header: the list read so far is kept.
        if (found == 0) break;
        // A sequence of N edges holds invariants of at most N edges. A record with more would only
        // widen the bounds of the product list (weight and degree) beyond what the sequence allows.
        if (p.edgeCount > 0 && node.inv.edges > p.edgeCount) {
            r.showMessage(
                rd.captions.error,
                formatText("The header of invariant n. %d in the file '%s' cannot be used: %d edges "
                           "cannot occur in a sequence of %d edges.",
                           rd.records, invariantFile.c_str(), node.inv.edges, p.edgeCount),
                MessageIcon::Error);
            return -1;
        }
        if (readinvariantbody(rd, r, node.inv, &node.hasGraph) != 0) return -1;
        const std::string problem = checkFamily ? familyproblem(node.inv, p) : std::string();
        if (!problem.empty()) {
            showError(r, rd.captions.error,
                      formatText("The invariant n. %d in the file '%s' cannot occur in this sequence: %s.",
                                 rd.records, invariantFile.c_str(), problem.c_str()));
            return -1;
        }

        const std::vector<int> orders = termzeroorders(node.inv);
        const int weight = invariantweight(node.inv);
        int largest = 0, smallest = 0;
        for (std::size_t k = 0; k < orders.size(); ++k) {
            largest = k == 0 ? orders[k] : std::max(largest, orders[k]);
            smallest = k == 0 ? orders[k] : std::min(smallest, orders[k]);
        }
        // The first record sets both order bounds instead of being compared with the values
        // ListExtremes() starts with.
        if (first) {
            ext.largestFactorOrder = largest;
            ext.smallestFactorOrder = smallest;
            first = false;
        } else {
            ext.largestFactorOrder = std::max(ext.largestFactorOrder, largest);
            ext.smallestFactorOrder = std::min(ext.smallestFactorOrder, smallest);
        }
        ext.largestWeight = std::max(ext.largestWeight, weight);
        ext.largestDegree = std::max(ext.largestDegree, node.inv.factors);
        ext.largestCoRank = std::max(ext.largestCoRank, node.inv.coRank);
        // Taken from the last record read.
        ext.factorWidth = node.inv.factorWidth();
        ++ext.tested;

        // The key leaves out the outer dimension, like sameheaderandentries.
        const std::uint64_t key = invariantkeyhash(node.inv, false);
        bool duplicate = false;
        if (const std::vector<int>* bucket = index.find(key)) {
            for (int m : *bucket) {
                const Invariant& earlier = list[m].inv;
                // With whole-number coefficients, the tolerance below 1 makes this proportion test
                // exact.
                if (sameheaderandentries(earlier, node.inv) &&
                    proportionalcoefficients(earlier, node.inv, 1e-7)) {
                    duplicate = true;
                    break;
                }
            }
        }
        // Duplicates still count in ext but are not added to list.
        if (duplicate) continue;
        node.components = resultcomponents(node.inv);
        try {
            list.push_back(std::move(node));
            // The index gets the position only after the push succeeds, so every position in it
            // names an element of list.
            index.add(key, static_cast<int>(list.size()) - 1);
        } catch (const std::bad_alloc&) {
            showError(r, rd.captions.error, "Cannot allocate memory for invlc");
            return -1;
        }
    }
    return 0;
}

}  // namespace kalvira
