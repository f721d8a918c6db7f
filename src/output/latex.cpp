#include "output/latex.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "core/output_file.h"
#include "core/text_format.h"
#include "output/text_input.h"

namespace kalvira {

namespace {

constexpr const char* kCaption = "Error in writing to Latex";
constexpr const char* kGraphCaption = "Warning in reducibility test";
constexpr int kMaxRank = 16;  // largest rank a header may name

// Characters of an integer written with "%d".
int len(long long v) {
    char buffer[32];
    return std::snprintf(buffer, sizeof buffer, "%lld", v);
}

// Characters of a whole-number coefficient v (already cut toward zero), minus sign included.
int lenCoefficient(double v) {
    if (v == 0.0) return 1;
    char buffer[400];
    const int digits = std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(v));
    return digits + (v < 0 ? 1 : 0);
}

// An index list: run together when every value is below 10, else separated by commas.
bool runTogether(const std::int16_t* values, int n) {
    for (int i = 0; i < n; ++i)
        if (values[i] >= 10) return false;
    return true;
}

int listLength(const std::int16_t* values, int n) {
    int length = 0;
    for (int i = 0; i < n; ++i) length += len(values[i]);
    if (!runTogether(values, n) && n > 0) length += n - 1;
    return length;
}

void appendList(std::string& out, const std::int16_t* values, int n) {
    const bool together = runTogether(values, n);
    for (int i = 0; i < n; ++i) {
        out += std::to_string(values[i]);
        if (!together && i + 1 < n) out += ',';
    }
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

enum class HeaderResult { Found, End, Damaged };

// Looks for the next header: the first line holding at least three integers, within 100 lines.
HeaderResult readHeader(std::FILE* f, std::int64_t* values, int& count) {
    char buffer[256];
    std::string line;
    for (int lines = 0; lines < 100; ++lines) {
        if (!std::fgets(buffer, sizeof buffer, f)) return HeaderResult::End;
        line = buffer;
        count = scanIntegers(line, values, 9);
        if (count >= 3) return HeaderResult::Found;
    }
    return isBlankLine(line) ? HeaderResult::End : HeaderResult::Damaged;
}

bool inRange(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Fills the header of `inv` from the scanned numbers and the run's parameters; false when a value
// is out of the range the program can write or the file cannot hold the announced terms.
bool fillHeader(Invariant& inv, const std::int64_t* v, int count, const LatexJob& job, std::int64_t left) {
    if (!inRange(v[0], 0, 32767) || !inRange(v[1], 0, std::numeric_limits<std::int32_t>::max()) ||
        !inRange(v[2], 0, 32767))
        return false;
    inv.edges = static_cast<std::int32_t>(v[0]);
    inv.terms = static_cast<std::int32_t>(v[1]);
    inv.factors = static_cast<std::int32_t>(v[2]);
    inv.innerDim = innerDim(job.dimensionality);
    inv.outerDim = outerDim(job.dimensionality);
    inv.contraRank = job.inputContravariantRank;
    inv.coRank = job.inputCovariantRank;
    inv.resultContraRank = job.resultContravariantRank;
    inv.resultCoRank = job.resultCovariantRank;
    std::int32_t* fields[] = {&inv.innerDim,         &inv.contraRank,   &inv.coRank,
                              &inv.resultContraRank, &inv.resultCoRank, &inv.outerDim};
    for (int i = 3; i < count; ++i) {
        if (!inRange(v[i], 0, kMaxRank)) return false;
        *fields[i - 3] = static_cast<std::int32_t>(v[i]);
    }
    if (!inRange(inv.innerDim, 2, 3) || !inRange(inv.outerDim, 2, 3)) return false;
    const std::int32_t ranks[] = {inv.contraRank, inv.coRank, inv.resultContraRank, inv.resultCoRank};
    for (std::int32_t r : ranks)
        if (!inRange(r, 0, kMaxRank)) return false;
    // A generated invariant has at least one term per component.
    if (latexComponentCount(inv) > inv.terms) return false;
    // Every number of the record takes at least one character of the file.
    const std::int64_t perTerm = 1 + static_cast<std::int64_t>(inv.factors) * inv.factorWidth();
    if (inv.terms > 0 && inv.terms > left / perTerm) return false;
    return true;
}

enum class GraphResult { Read, CutShort, Damaged };

// Reads edges x edgeWidth entries in file order (row after row) into pg (slot t of edge e at
// e * edgeWidth + t).
GraphResult readGraph(std::FILE* f, Invariant& inv, int width) {
    const std::int64_t count = static_cast<std::int64_t>(inv.edges) * width;
    if (count > bytesLeft(f)) return GraphResult::CutShort;
    inv.pg.assign(static_cast<std::size_t>(count), GraphSlot{});
    for (std::int64_t l = 0; l < count; ++l) {
        int c = 0, others = 0;
        for (;;) {
            c = std::fgetc(f);
            if (c == EOF) return GraphResult::CutShort;
            if (isDigit(c) || c == 'A' || c == 'T' || c == 'V') break;
            if (++others > 100) break;  // the next character is taken whatever it is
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
        std::int64_t node = 0;
        if (!readInteger(f, node)) return std::feof(f) ? GraphResult::CutShort : GraphResult::Damaged;
        if (!inRange(node, -32768, 32767)) return GraphResult::Damaged;
        const std::int64_t row = l / inv.edges, edge = l % inv.edges;
        GraphSlot& slot = inv.pg[static_cast<std::size_t>(edge * width + row)];
        slot.node = static_cast<std::int16_t>(node);
        slot.colour = colour;
    }
    return GraphResult::Read;
}

// The display(s) of every component.
void appendComponents(std::string& out, const Invariant& inv, int n, const std::string& symbol,
                      const LatexJob& job, int& pageLines) {
    const long long components = latexComponentCount(inv);
    const long long u = termsPerComponent(inv);
    const bool tensor = inv.resultContraRank + inv.resultCoRank > 0;
    for (long long j = 0; j < components; ++j) {
        long long width = 0;
        for (long long k = 0; k < u; ++k) width += termwidth(inv, static_cast<int>(j * u + k), 1.5);
        const bool longDisplay = width > job.charactersInLine;
        out += longDisplay ? "$$\n\\begin{array}{rcl}" : "$$\n";
        out += symbol;
        if (tensor) out += formatText("^{(%lld)}", j + 1);
        out += longDisplay ? formatText("_{%d}&=&", n) : formatText("_{%d}=", n);
        long long lineWidth = 0;
        for (long long k = 0; k < u; ++k) {
            const int t = static_cast<int>(j * u + k);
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
            out += latexTerm(inv, t, k == 0);
            lineWidth += w;
        }
        out += "\n";
        if (longDisplay) out += "\\end{array}\n";
        out += "$$\n\n";
    }
}

void appendGraph(std::string& out, const Invariant& inv, int n, int width, const LatexJob& job,
                 int& pageLines) {
    const int edges = inv.edges;
    const long long entries = static_cast<long long>(edges) * width;
    out += "Generating graph:\n\n$$\n\\begin{array}{";
    out.append(static_cast<std::size_t>(entries / 2), 'r');
    out += "}\n";
    for (long long l = 0; l < entries; ++l) {
        const GraphSlot& slot = inv.pg[static_cast<std::size_t>((l % edges) * width + l / edges)];
        static const char* const kFormats[] = {"A%d ", " %d ", "V%d ", "T%d "};
        out += formatText(kFormats[slot.colour & 3], slot.node);
        if (l % edges == edges - 1)
            out += "\\\\\n";
        else if (l != entries - 1)
            out += "& ";
    }
    out += "\\end{array}\n$$\n\n";
    out += "\\begin{center}\n";
    out += formatText("\\includegraphics[width=0.3\\textwidth]{graph%s%d}\n", job.pictureSuffix.c_str(), n);
    out += "\\end{center}\n\n";
    const int s = pageLines + 3 + width;
    pageLines = (s < job.linesInPage ? s : 0) + 10;
    if (pageLines >= job.linesInPage) pageLines = 0;
}

}  // namespace

std::string invariantSymbol(const LatexJob& job) {
    if (job.resultContravariantRank + job.resultCovariantRank >= 1) return "P";
    const int s = job.inputContravariantRank + job.inputCovariantRank;
    if (s >= 2) return "T";
    if (s == 1) return "V";
    return job.transformation == TransformationRotation ? "\\Phi" : "I";
}

long long latexComponentCount(const Invariant& inv) {
    return static_cast<long long>(
        std::floor(std::pow(inv.innerDim, inv.resultContraRank + inv.resultCoRank) + 0.5));
}

int termwidth(const Invariant& inv, int t, double x) {
    const long long u = termsPerComponent(inv);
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
    std::string out;
    const double c = inv.coef[static_cast<std::size_t>(t)];
    if (c != 0.0) {
        if (c == -1.0)
            out += "-";
        else if (c == 1.0)
            out += first ? "" : "+";
        else
            out += (!first && c > 0 ? "+" : "") + formatCoefficient(c);
    }
    const int width = inv.factorWidth();
    const std::int16_t* term = inv.term(t);
    for (int i = 0; i < inv.factors;) {
        const int k = groupSize(term, i, inv.factors, width);
        const std::int16_t* factor = term + static_cast<std::size_t>(i) * width;
        if (k > 1 && inv.contraRank > 0) out += "(";
        out += "m_{";
        appendList(out, factor, inv.innerDim);
        if (inv.coRank > 0) {
            out += "(";
            appendList(out, factor + inv.innerDim + inv.contraRank, inv.coRank);
            out += ")";
        }
        out += "}";
        if (inv.contraRank > 0) {
            out += "^{(";
            appendList(out, factor + inv.innerDim, inv.contraRank);
            out += ")}";
        }
        if (k > 1) {
            if (inv.contraRank > 0) out += ")";
            out += formatText("^{%d}", k);
        }
        i += k;
    }
    return out;
}

int writelatex(ProgressReporter& reporter, const LatexJob& job) {
    reporter.setStatistics();
    Files files;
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
        const int c1 = std::fgetc(files.graphs);
        const int c2 = std::fgetc(files.graphs);
        if (!(c1 == 'C' && c2 == 'A')) std::rewind(files.graphs);
    }
    // The document replaces the old one only when it is whole: a stop or a failure leaves it as it was.
    ReplacingFile document(job.documentFile);
    if (!document.open()) {
        reporter.showOpenFailure(kCaption,
                                 formatText("The file '%s' cannot be open.", job.documentFile.c_str()),
                                 document.error());
        return -1;
    }

    std::string preamble =
        "\\documentclass[12pt]{article}\n"
        "\\usepackage{graphicx}   %including figures\n\n"
        "\\textwidth 180mm\n"
        "\\textheight 240mm\n"
        "\\oddsidemargin 0mm\n"
        "\\evensidemargin 0mm\n"
        "\\topmargin -20mm\n";
    if (files.graphs) preamble += "\n\\graphicspath{ {" + job.graphicsFolder + "} }\n\n";
    preamble += "\n\\begin{document}\n";
    document.write(preamble);

    const std::string symbol = invariantSymbol(job);
    const int width = edgeWidth(job.transformation, job.dimensionality);
    int pageLines = 0;
    int written = 0;
    for (int n = 1;; ++n) {
        reporter.setProgress(formatText("Transcription of invariant n. %d to Latex.", n));
        if (reporter.pollCancel("Stop operation ?")) return -1;

        std::int64_t values[9] = {};
        int count = 0;
        const HeaderResult header = readHeader(files.invariants, values, count);
        if (header == HeaderResult::End) break;
        Invariant inv;
        if (header == HeaderResult::Damaged ||
            !fillHeader(inv, values, count, job, bytesLeft(files.invariants))) {
            showError(reporter, kCaption,
                      formatText("The invariant n. %d in the file '%s' cannot be read.", n,
                                 job.invariantFile.c_str()));
            return -1;
        }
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
        bool damaged = false;
        for (int t = 0; t < inv.terms && !damaged; ++t) {
            double c = 0.0;
            // Coefficients are whole numbers; anything else is a damaged record.
            if (std::fscanf(files.invariants, "%lf", &c) != 1 || !std::isfinite(c) || c != std::trunc(c)) {
                damaged = true;
                break;
            }
            inv.coef[static_cast<std::size_t>(t)] = c;
            std::int16_t* entries = inv.term(t);
            for (int e = 0; e < inv.termWidth(); ++e) {
                std::int64_t v = 0;
                if (!readInteger(files.invariants, v) || !inRange(v, -32768, 32767)) {
                    damaged = true;
                    break;
                }
                entries[e] = static_cast<std::int16_t>(v);
            }
        }
        if (damaged) {
            showError(reporter, kCaption,
                      formatText("The invariant n. %d in the file '%s' cannot be read.", n,
                                 job.invariantFile.c_str()));
            return -1;
        }
        if (files.graphs) {
            GraphResult graph = GraphResult::Read;
            try {
                graph = readGraph(files.graphs, inv, width);
            } catch (const std::bad_alloc&) {
                showError(reporter, kCaption, "Cannot allocate memory for pg");
                return -1;
            }
            if (graph != GraphResult::Read) {
                // The invariants are still transcribed, only without their graphs from here on.
                reporter.showMessage(
                    kGraphCaption,
                    formatText(graph == GraphResult::CutShort
                                   ? "The graph of the invariant n. %d in the file '%s' is cut short."
                                   : "The graph of the invariant n. %d in the file '%s' is damaged.",
                               n, job.graphFile.c_str()),
                    MessageIcon::Warning);
                std::fclose(files.graphs);
                files.graphs = nullptr;
                inv.pg.clear();
            }
        }
        std::string text;
        appendComponents(text, inv, n, symbol, job, pageLines);
        text += "\n\n";
        if (files.graphs) appendGraph(text, inv, n, width, job, pageLines);
        document.write(text);
        written = n;
    }

    std::fclose(files.invariants);
    files.invariants = nullptr;
    if (files.graphs) std::fclose(files.graphs);
    files.graphs = nullptr;
    document.write("\n\\end{document}\n");
    if (!document.commit()) {
        showError(reporter, kCaption, writeFailureText(job.documentFile, document.error()));
        return -1;
    }
    reporter.setProgress("Done");
    reporter.setStatistics(formatText("Transcripted %d invariants", written));
    return 0;
}

}  // namespace kalvira
