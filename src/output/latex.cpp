/*
 * Turns a file of invariant records, and optionally a file of their generating graphs, into one
 * LaTeX document. writelatex opens both inputs and a replacing output file, writes the preamble,
 * and then, for each record, reads and checks it with readlatexrecord, reads its graph with
 * readlatexgraph and appends the text built by latexrecordtext. A graph file that is cut short or
 * damaged is closed, and the remaining records are written without graphs. pageLines is carried
 * from record to record so that long displays and graphs are broken at page-sized intervals, and
 * the document replaces the old one only at commit.
 */
#include "output/latex.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "core/output_file.h"
#include "core/text_format.h"
#include "formats/formula.h"
#include "formats/records.h"
#include "formats/text_input.h"

namespace kalvira {

using formats::bytesLeft;
using formats::completeheader;
using formats::FileNumbers;
using formats::formatCoefficient;
using formats::GraphEntry;
using formats::HeaderSearch;
using formats::InvariantNumbers;
using formats::kGraphEntrySkip;
using formats::readrecordterms;
using formats::RecordFamily;
using formats::recordfamily;
using formats::RecordHeader;
using formats::recordHeaderProblem;
using formats::recordTermsFit;
using formats::skipgraphfileprefix;
using formats::TermsRead;

namespace {

// kCaption heads every failure message; kGraphCaption heads the warnings about the graph file,
// which never stop the run.
constexpr const char* kCaption = "Error in writing to Latex";
constexpr const char* kGraphCaption = "Warning in reducibility test";

// Characters of an integer written with "%d".
int len(long long v) {
    // snprintf returns the length of the full output, so the buffer only has to be large enough
    // for a long long; for example, -305 gives 4.
    char buffer[32];
    return std::snprintf(buffer, sizeof buffer, "%lld", v);
}

// Characters of a whole-number coefficient v (already cut toward zero), minus sign included.
int lenCoefficient(double v) {
    // Zero is written as a single "0" and has no sign.
    if (v == 0.0) return 1;
    // 400 bytes holds "%.0f" even for the largest double, which prints about 309 digits; for
    // example, -12 gives the 2 digits "12" plus 1 for the sign, so 3.
    char buffer[400];
    const int digits = std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(v));
    return digits + (v < 0 ? 1 : 0);
}

// An index list: run together when every value is below 10, else separated by commas.
bool runTogether(const std::int16_t* values, int n) {
    // Negative values are below 10 as well, so they do not force commas; for example, {1,2} is
    // written "12" and {1,12} is written "1,12".
    for (int i = 0; i < n; ++i)
        if (values[i] >= 10) return false;
    return true;
}

// The result is the sum of the digit counts plus one comma between each pair of values when the
// list is not run together; for example, {1,12} gives 1+2+1 = 4 and {1,2} gives 2.
int listLength(const std::int16_t* values, int n) {
    int length = 0;
    for (int i = 0; i < n; ++i) length += len(values[i]);
    if (!runTogether(values, n) && n > 0) length += n - 1;
    return length;
}

// Number of factors from factor i on that are entry for entry equal to factor i.
int groupSize(const std::int16_t* term, int i, int factors, int width) {
    int k = 1;
    while (i + k < factors) {
        const std::int16_t* a = term + static_cast<std::size_t>(i) * width;
        const std::int16_t* b = term + static_cast<std::size_t>(i + k) * width;
        bool equal = true;
        for (int e = 0; e < width; ++e)
            if (a[e] != b[e]) {
                equal = false;
                break;
            }
        if (!equal) break;
        ++k;
    }
    return k;
}

// Terms are split evenly among components, and integer division drops any remainder. For example,
// 12 terms with 4 components gives 3. A count of 0 gives 0, which avoids dividing by zero.
long long termsPerComponent(const Invariant& inv) {
    const long long c = latexComponentCount(inv);
    return c > 0 ? inv.terms / c : 0;
}

// The open input and output files of one run, closed on every way out.
struct Files {
    std::FILE* invariants = nullptr;
    std::FILE* graphs = nullptr;
    ~Files() { closeAll(); }
    void closeAll() {
        if (invariants) std::fclose(invariants);
        if (graphs) std::fclose(graphs);
        invariants = graphs = nullptr;
    }
};

// Both bounds are inclusive.
bool inRange(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Checks a completed header against the limits of every reader (kRecordLimits); false when a value
// is beyond them, a component would have no term, or the file cannot hold the announced terms.
bool headerFits(const RecordHeader& h, int edgeWidth, std::int64_t left) {
    // recordHeaderProblem returns an empty text when the header is acceptable. A scratch Invariant
    // is filled only so that latexComponentCount can be reused. The last check keeps
    // termsPerComponent at 1 or more.
    if (!recordHeaderProblem(h, edgeWidth).empty() || !recordTermsFit(h, left)) return false;
    Invariant inv;
    setinvariantheader(inv, h);
    // A generated invariant has at least one term per component.
    return latexComponentCount(inv) <= inv.terms;
}

// Coefficients are whole numbers and entries 16-bit; anything else is a damaged record.
struct WholeNumbers {
    // The coefficient check rejects NaN, infinities and fractions: 2.0 passes, while 2.5 fails. An
    // entry must lie within -32768..32767.
    bool coefficient(int, double c) const { return std::isfinite(c) && c == std::trunc(c); }
    bool entry(int, int, long long v) const { return inRange(v, INT16_MIN, INT16_MAX); }
};

// CutShort covers both an early end of the file and too few bytes; Damaged covers any other failed
// entry.
enum class GraphResult { Read, CutShort, Damaged };

// Reads edges x edgeWidth entries in file order (row after row) into pg (slot t of edge e at
// e * edgeWidth + t).
GraphResult readGraph(std::FILE* f, Invariant& inv, int width) {
    // A count larger than the bytes left is rejected before pg is allocated, so a bad edge count
    // cannot cause a huge allocation.
    const std::int64_t count = static_cast<std::int64_t>(inv.edges) * width;
    if (count > bytesLeft(f)) return GraphResult::CutShort;
    // assign can throw bad_alloc, which readlatexgraph turns into a message.
    inv.pg.assign(static_cast<std::size_t>(count), GraphSlot{});
    for (std::int64_t l = 0; l < count; ++l) {
        // The file lists one row after another, so l / edges is the row and l % edges is the edge.
        // The entries are stored per edge; for example, with 3 edges and width 2, l = 4 is row 1
        // of edge 1, which goes to slot 1*2+1 = 3.
        const std::int64_t row = l / inv.edges, edge = l % inv.edges;
        switch (readgraphentry(f, inv.pg[static_cast<std::size_t>(edge * width + row)], kGraphEntrySkip)) {
            case GraphEntry::Read:
                break;
            case GraphEntry::End:
            case GraphEntry::CutShort:
                return GraphResult::CutShort;
            // Any other result of readgraphentry counts as damage rather than truncation.
            default:
                return GraphResult::Damaged;
        }
    }
    return GraphResult::Read;
}

// The display(s) of every component.
void appendComponents(std::string& out, const Invariant& inv, int n, const std::string& symbol,
                      const LatexJob& job, int& pageLines) {
    // In the first pass, the widths of the written terms are added up; when the total exceeds a
    // line, the component is set as an rcl array. In the second pass, a row is broken before a
    // term that would overflow it. Each break counts one page line, and when linesInPage is
    // reached the array and display are closed and a new one is opened. For example, with 80
    // characters per line and widths 30, 30, 30, the total of 90 selects the array, and the third
    // term starts a new row because 60+30 > 80.
    const long long components = latexComponentCount(inv);
    const long long u = termsPerComponent(inv);
    const bool tensor = inv.resultContraRank + inv.resultCoRank > 0;
    for (long long j = 0; j < components; ++j) {
        // A term of coefficient 0 fills a component up to the terms of the others: it is not written.
        auto filler = [&](long long t) { return inv.coef[static_cast<std::size_t>(t)] == 0.0; };
        long long width = 0;
        for (long long k = 0; k < u; ++k)
            if (!filler(j * u + k)) width += termwidth(inv, static_cast<int>(j * u + k), 1.5);
        const bool longDisplay = width > job.charactersInLine;
        out += longDisplay ? "$$\n\\begin{array}{rcl}" : "$$\n";
        out += symbol;
        // Only tensor results number their components; for example, the first one becomes
        // "^{(1)}".
        if (tensor) out += formatText("^{(%lld)}", j + 1);
        out += longDisplay ? formatText("_{%d}&=&", n) : formatText("_{%d}=", n);
        long long lineWidth = 0;
        bool first = true;
        for (long long k = 0; k < u; ++k) {
            const int t = static_cast<int>(j * u + k);
            if (filler(t)) continue;
            const int w = termwidth(inv, t, 1.5);
            if (longDisplay && lineWidth + w > job.charactersInLine) {
                ++pageLines;
                if (pageLines >= job.linesInPage) {
                    out += "\\end{array}\n$$\n\n$$\n\\begin{array}{rcl}&&\n";
                    pageLines = 0;
                } else {
                    out += "\\\\ \n & & ";
                }
                lineWidth = 0;
            }
            out += latexTerm(inv, t, first);
            first = false;
            lineWidth += w;
        }
        // A component whose terms are all fillers is written as "= 0" rather than left empty.
        if (first) out += "0";
        out += "\n";
        if (longDisplay) out += "\\end{array}\n";
        out += "$$\n\n";
    }
}

void appendGraph(std::string& out, const Invariant& inv, int n, int width, const LatexJob& job,
                 int& pageLines) {
    const int edges = inv.edges;
    const long long entries = static_cast<long long>(edges) * width;
    // The entries are read from pg in the same row-by-row order used by readGraph, so the array
    // shows the rows as they were in the file.
    out += "Generating graph:\n\n$$\n\\begin{array}{";
    out.append(static_cast<std::size_t>(entries / 2), 'r');
    out += "}\n";
    for (long long l = 0; l < entries; ++l) {
        const GraphSlot& slot = inv.pg[static_cast<std::size_t>((l % edges) * width + l / edges)];
        // colour & 3 always picks one of the four prefixes, whatever the value of colour.
        static const char* const kFormats[] = {"A%d ", " %d ", "V%d ", "T%d "};
        out += formatText(kFormats[slot.colour & 3], slot.node);
        // Each row ends with "\\" after its last edge, and the other entries are separated by "&".
        if (l % edges == edges - 1)
            out += "\\\\\n";
        else if (l != entries - 1)
            out += "& ";
    }
    out += "\\end{array}\n$$\n\n";
    out += "\\begin{center}\n";
    // The picture is named graph, then the suffix, then the number n this record is shown as.
    out += formatText("\\includegraphics[width=0.3\\textwidth]{graph%s%d}\n", job.pictureSuffix.c_str(), n);
    out += "\\end{center}\n\n";
    // The array takes 3 lines plus one per row, and the picture takes 10. If the array does not
    // fit on the page the count restarts at 0, and it resets again once the picture fills the
    // page. For example, with 50 lines, 30+3+2 = 35 leaves 45; but from 46, the 51 lines overflow,
    // so the count becomes 10.
    const int s = pageLines + 3 + width;
    pageLines = (s < job.linesInPage ? s : 0) + 10;
    if (pageLines >= job.linesInPage) pageLines = 0;
}

// One record of the invariant file: 1 with inv filled, 0 at the end of the records, -1 after a
// message.
int readlatexrecord(std::FILE* f, const RecordFamily& family, int n, const LatexJob& job,
                    ProgressReporter& reporter, Invariant& inv) {
    // Each failure path returns this lambda directly, so it both shows the message and yields -1.
    const auto unreadable = [&] {
        showError(
            reporter, kCaption,
            formatText("The invariant n. %d in the file '%s' cannot be read.", n, job.invariantFile.c_str()));
        return -1;
    };
    RecordHeader header;
    bool lastLineBlank = false;
    const HeaderSearch search = findrecordheader(f, header, &lastLineBlank);
    // End of the file, or no header after a trailing blank line, is the normal end of the records.
    // No header in any other case means the record is unreadable.
    if (search == HeaderSearch::End || (search == HeaderSearch::NotFound && lastLineBlank)) return 0;
    // Missing fields are filled from the family before headerFits checks them, because the check
    // needs every value.
    completeheader(header, family);
    if (search == HeaderSearch::NotFound ||
        !headerFits(header, edgeWidth(job.transformation, job.dimensionality), bytesLeft(f)))
        return unreadable();
    setinvariantheader(inv, header);
    // The two allocations are in separate try blocks so the message names the array that could not
    // be allocated. invar has termWidth entries per term and coef has one entry per term, both
    // filled with zero.
    try {
        inv.invar.assign(static_cast<std::size_t>(inv.terms) * inv.termWidth(), 0);
    } catch (const std::bad_alloc&) {
        showError(reporter, kCaption, "Cannot allocate memory for ina");
        return -1;
    }
    try {
        inv.coef.assign(static_cast<std::size_t>(inv.terms), 0.0);
    } catch (const std::bad_alloc&) {
        showError(reporter, kCaption, "Cannot allocate memory for cfa");
        return -1;
    }
    FileNumbers numbers{f};
    WholeNumbers whole;
    // WholeNumbers checks each value as it is read. Any status other than Whole, such as a partial
    // read or a rejected value, makes the record unreadable.
    if (readrecordterms(numbers, inv.terms, inv.termWidth(), inv.coef.data(), inv.invar.data(), whole)
            .status != TermsRead::Whole)
        return unreadable();
    return 1;
}

// The graph of record n into inv.pg: 1 when read, 0 after a warning when it is cut short or damaged,
// -1 after a message when no memory is left for it.
int readlatexgraph(std::FILE* f, int n, int width, const LatexJob& job, ProgressReporter& reporter,
                   Invariant& inv) {
    GraphResult graph = GraphResult::Read;
    try {
        graph = readGraph(f, inv, width);
    } catch (const std::bad_alloc&) {
        showError(reporter, kCaption, "Cannot allocate memory for pg");
        return -1;
    }
    // Only a lack of memory is fatal. A short or damaged graph gives a warning and 0, and
    // writelatex then stops using the graph file.
    if (graph == GraphResult::Read) return 1;
    reporter.showMessage(kGraphCaption,
                         formatText(graph == GraphResult::CutShort
                                        ? "The graph of the invariant n. %d in the file '%s' is cut short."
                                        : "The graph of the invariant n. %d in the file '%s' is damaged.",
                                    n, job.graphFile.c_str()),
                         MessageIcon::Warning);
    return 0;
}

}  // namespace

std::string latexpreamble(const LatexJob& job, bool withGraphs) {
    std::string preamble =
        "\\documentclass[12pt]{article}\n"
        "\\usepackage{graphicx}   %including figures\n\n"
        "\\textwidth 180mm\n"
        "\\textheight 240mm\n"
        "\\oddsidemargin 0mm\n"
        "\\evensidemargin 0mm\n"
        "\\topmargin -20mm\n";
    // For example, the folder "rot4/" gives "\graphicspath{ {rot4/} }"; without graphs, no folder
    // is named.
    if (withGraphs) preamble += "\n\\graphicspath{ {" + job.graphicsFolder + "} }\n\n";
    preamble += "\n\\begin{document}\n";
    return preamble + job.numbering;
}

namespace {

// A file name as LaTeX text: the characters LaTeX treats specially are escaped.
std::string latexText(const std::string& text) {
    // Backslash, tilde and caret become text commands, because a backslash in front of them would
    // form a different command. The other special characters just get a backslash; for example,
    // "a_b%" becomes "a\_b\%".
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\textbackslash{}";
                break;
            case '~':
                out += "\\textasciitilde{}";
                break;
            case '^':
                out += "\\textasciicircum{}";
                break;
            case '_':
            case '%':
            case '&':
            case '#':
            case '$':
            case '{':
            case '}':
                out += '\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string baseName(const std::string& path) {
    // Only '/' separates folders; "dir/set.txt" gives "set.txt", and a path without '/' is
    // returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string latexnumbering(const std::string& setFile, const InvariantNumbers& numbers,
                           const std::string& labelledSet, const std::string& nameTemplate,
                           const std::string& pictureSuffix) {
    const std::string names =
        "; \\texttt{kalvira show --label}, \\texttt{evaluate}, \\texttt{export}, the results viewer "
        "and the Python module name it I$k$, and its picture is \\texttt{graph" +
        latexText(pictureSuffix) + "}$k$.\n\n";
    // Without labels, k is the position in the set file. With labels, k refers to labelledSet, or,
    // when that is empty, to the two candidate files built from the base name of the template.
    // Both texts end with the same sentence about names and pictures.
    if (!numbers.labelled())
        return "\\noindent The number $k$ of an invariant below is its position in the file \\texttt{" +
               latexText(baseName(setFile)) + "}" + names;
    const std::string base = baseName(nameTemplate);
    const std::string set =
        labelledSet.empty()
            ? "the set the dependence elimination read (\\texttt{" + latexText(base) +
                  "irred.txt}, or \\texttt{" + latexText(base) + ".txt} when it read every invariant)"
            : "\\texttt{" + latexText(labelledSet) + "}, the set the dependence elimination read";
    return "\\noindent The number $k$ of an invariant below is its number in " + set +
           ", as the labels file \\texttt{" + latexText(baseName(numbers.labelsFile)) +
           "} gives it, so that each independent invariant of \\texttt{" + latexText(baseName(setFile)) +
           "} keeps the name it has there" + names;
}

std::string latexrecordtext(const Invariant& inv, int n, const std::string& symbol, const LatexJob& job,
                            bool withGraph, int& pageLines) {
    std::string text;
    appendComponents(text, inv, n, symbol, job, pageLines);
    // Two blank lines separate the last display from the graph.
    text += "\n\n";
    if (withGraph)
        appendGraph(text, inv, n, edgeWidth(job.transformation, job.dimensionality), job, pageLines);
    return text;
}

std::string invariantSymbol(const LatexJob& job) {
    // Result ranks come first; for example, result ranks 0 with input ranks 1 and 0 give "V".
    if (job.resultContravariantRank + job.resultCovariantRank >= 1) return "P";
    const int s = job.inputContravariantRank + job.inputCovariantRank;
    if (s >= 2) return "T";
    if (s == 1) return "V";
    return job.transformation == Transformation::Rotation ? "\\Phi" : "I";
}

long long latexComponentCount(const Invariant& inv) {
    // pow works in floating point, so floor(x + 0.5) rounds the result to the nearest whole count.
    // For example, innerDim 3 with result rank 2 gives 9, and a scalar result (rank 0) gives 1.
    return static_cast<long long>(
        std::floor(std::pow(inv.innerDim, inv.resultContraRank + inv.resultCoRank) + 0.5));
}

int termwidth(const Invariant& inv, int t, double x) {
    const long long u = termsPerComponent(inv);
    // Only the first term of a component may omit a sign, so -1 costs one symbol there and 1 costs
    // none. Later terms always carry a sign, so ±1 cost one symbol and other coefficients cost
    // their digits plus the sign.
    const bool first = u == 0 || t % u == 0;
    const double c = inv.coef[static_cast<std::size_t>(t)];
    const double v = std::trunc(c);
    long long symbols = 0, indices = 0;
    if (c != 0.0) {
        if (first)
            symbols = c == -1.0 ? 1 : c == 1.0 ? 0 : lenCoefficient(v);
        else
            symbols = (c == -1.0 || c == 1.0) ? 1 : lenCoefficient(std::fabs(v)) + 1;
    }
    const int width = inv.factorWidth();
    const std::int16_t* term = inv.term(t);
    // Each group of equal factors is counted once, as a power. A nonempty upper or covariant list
    // adds 2 to its length. An exponent is a separate index when there are contravariant indices,
    // and otherwise joins the upper index. Lower and upper indices stack, so only the longer of
    // the two is counted. For example, a first term 3*m12 with innerDim 2 and no other indices
    // gives 2 symbols and 2 indices: 2*1.5+2 = 5.
    for (int i = 0; i < inv.factors;) {
        const int k = groupSize(term, i, inv.factors, width);
        const std::int16_t* factor = term + static_cast<std::size_t>(i) * width;
        if (k > 1 && inv.contraRank > 0) ++symbols;
        ++symbols;  // the letter m
        long long lower = listLength(factor, inv.innerDim);
        if (inv.coRank > 0) lower += 2 + listLength(factor + inv.innerDim + inv.contraRank, inv.coRank);
        long long upper = 0;
        if (inv.contraRank > 0) upper = 2 + listLength(factor + inv.innerDim, inv.contraRank);
        if (k > 1) {
            if (inv.contraRank > 0) {
                ++symbols;
                indices += len(k);
            } else {
                upper += len(k);
            }
        }
        indices += lower > upper ? lower : upper;
        i += k;
    }
    return static_cast<int>(static_cast<double>(symbols) * x + static_cast<double>(indices) + 0.5);
}

std::string latexTerm(const Invariant& inv, int t, bool first) {
    return formats::latexTerm(formats::formulaTerm(inv, t), first);
}

int writelatex(ProgressReporter& reporter, const LatexJob& job) {
    reporter.setStatistics();
    Files files;
    // errno is cleared so the code passed to showOpenFailure comes from this fopen alone.
    errno = 0;
    files.invariants = std::fopen(job.invariantFile.c_str(), "r");
    if (!files.invariants) {
        reporter.showOpenFailure(
            kCaption, formatText("The file '%s' cannot be open.", job.invariantFile.c_str()), errno);
        return -1;
    }
    errno = 0;
    files.graphs = std::fopen(job.graphFile.c_str(), "r");
    if (!files.graphs) {
        reporter.showOpenFailure(
            kGraphCaption, formatText("The file '%s' with graphs cannot be open.", job.graphFile.c_str()),
            errno, MessageIcon::Warning);
    } else {
        // When the graph file cannot be opened, only a warning is shown; the preamble then leaves
        // out the graphics path, and no record gets a graph.
        skipgraphfileprefix(files.graphs);
    }
    // The document replaces the old one only when it is whole: a stop or a failure leaves it as it was.
    ReplacingFile document(job.documentFile);
    if (!document.open()) {
        reporter.showOpenFailure(kCaption,
                                 formatText("The file '%s' cannot be open.", job.documentFile.c_str()),
                                 document.error());
        return -1;
    }

    document.write(latexpreamble(job, files.graphs != nullptr));

    const std::string symbol = invariantSymbol(job);
    const RecordFamily family =
        recordfamily(job.dimensionality, job.inputContravariantRank, job.inputCovariantRank,
                     job.resultContravariantRank, job.resultCovariantRank);
    const int width = edgeWidth(job.transformation, job.dimensionality);
    int pageLines = 0;
    int written = 0;
    for (int n = 1;; ++n) {
        reporter.setProgress(formatText("Transcription of invariant n. %d to Latex.", n));
        // A stop returns without commit, so the old document stays.
        if (reporter.pollCancel("Stop operation ?")) return -1;
        Invariant inv;
        const int read = readlatexrecord(files.invariants, family, n, job, reporter, inv);
        if (read < 0) return -1;
        if (read == 0) break;
        const int graph = files.graphs ? readlatexgraph(files.graphs, n, width, job, reporter, inv) : 1;
        if (graph < 0) return -1;
        if (graph == 0) {
            // The invariants are still transcribed, only without their graphs from here on.
            std::fclose(files.graphs);
            files.graphs = nullptr;
            inv.pg.clear();
        }
        document.write(
            latexrecordtext(inv, job.numbers.number(n), symbol, job, files.graphs != nullptr, pageLines));
        written = n;
    }

    // The inputs are closed and set to null before the closing lines are written, so the Files
    // destructor has nothing left to close.
    std::fclose(files.invariants);
    files.invariants = nullptr;
    if (files.graphs) std::fclose(files.graphs);
    files.graphs = nullptr;
    document.write("\n\\end{document}\n");
    // Commit is the only step that replaces the document, and its failure is reported as a write
    // failure.
    if (!document.commit()) {
        showError(reporter, kCaption, writeFailureText(job.documentFile, document.error()));
        return -1;
    }
    reporter.setProgress("Done");
    reporter.setStatistics(formatText("Transcripted %d invariants", written));
    return 0;
}

}  // namespace kalvira
