/*
 * Reads one invariant record or one graph record at a time from a LineReader and turns every
 * failure into a message with the result -1. For an invariant, the header line is split and
 * parsed, completed from the generation parameters, and checked for impossible values and against
 * the parameters. The term count is then checked against the bytes left in the file before the
 * coefficient and entry arrays are allocated. The terms are read through the shared record reader,
 * with exact rational coefficients and 16-bit entries. Graph records are read entirely by the
 * formats reader, and its statuses are mapped to results and messages.
 */
#include "verify/verify_reader.h"

#include <cctype>
#include <charconv>
#include <climits>

#include "formats/records.h"

namespace kalvira {

using formats::blankLine;
using formats::completeheader;
using formats::GraphRows;
using formats::GraphRowsRead;
using formats::GraphRowsResult;
using formats::isLineBlank;
using formats::LineReader;
using formats::NumberRead;
using formats::readgraphrows;
using formats::readrecordterms;
using formats::recordfamily;
using formats::RecordHeader;
using formats::recordHeaderProblem;
using formats::recordTermsFit;
using formats::TermsRead;
using formats::TermsResult;

namespace {

// A piece of the file quoted in a message: at most 40 characters, control and non-ASCII bytes
// shown as '?', so that a damaged file cannot garble the terminal.
std::string quoted(std::string_view text) {
    std::string out;
    // Only the first 40 bytes are copied, and each byte outside printable ASCII (0x20 to 0x7e)
    // becomes '?', so a tab or any UTF-8 byte is replaced too.
    for (char ch : text.substr(0, 40)) out += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
    // The ellipsis shows that the text was cut: a 50-byte token gives 40 characters followed by
    // '...'.
    if (text.size() > 40) out += "...";
    return out;
}

// Takes one optional leading '+', which from_chars does not accept, and a '-', which from_chars
// handles. The whole text must be consumed and the value must lie in [lo, hi], so '12x', '' and
// '++3' fail. value is written only on success.
bool parseinteger(std::string_view text, long long lo, long long hi, long long& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    // A lone '+', or a second '+' after the removed one, is refused here.
    if (text.empty() || text[0] == '+') return false;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    value = v;
    return true;
}

// Splits on the characters isLineBlank accepts. Runs of blanks, and blanks at either end, give no
// empty tokens, so ' 1  2 ' gives {"1", "2"}.
std::vector<std::string> splitblanks(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isLineBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isLineBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The numbers of a record as blank-separated tokens, coefficients exact; `token` keeps the last one
// for the messages.
struct ExactNumbers {
    LineReader& in;
    std::string_view token;
    // Missing when the reader has no next token, Bad when the token fails parseexactnumber; this
    // lets a file that ends be told apart from one that holds a bad number.
    NumberRead coefficient(mpq_class& c) {
        if (!in.nextToken(token)) return NumberRead::Missing;
        return parseexactnumber(token, c) ? NumberRead::Ok : NumberRead::Bad;
    }
    NumberRead entry(long long& v) {
        if (!in.nextToken(token)) return NumberRead::Missing;
        // Entries are stored as std::int16_t in VerifyInvariant::invar, so the range is checked
        // here: 40000 is Bad rather than wrapped.
        return parseinteger(token, INT16_MIN, INT16_MAX, v) ? NumberRead::Ok : NumberRead::Bad;
    }
};

// The verification refuses no value that reads: what does not hold shows in the check itself.
struct AnyValue {
    // Both checks accept every value, so only tokens that do not parse are refused.
    bool coefficient(int, const mpq_class&) const { return true; }
    bool entry(int, int, long long) const { return true; }
};

}  // namespace

// Texts shorter than 19 characters first try the integer path, where any such decimal fits in a
// long long. '1.5' or '1e+06' fail there because from_chars stops at '.' or 'e', and they fall
// through to the exact decimal parse below.
bool parseexactnumber(std::string_view text, mpq_class& value) {
    long long whole;
    if (text.size() < 19 && parseinteger(text, LLONG_MIN, LLONG_MAX, whole)) {
        value = static_cast<long>(whole);
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    long long scale = 0;  // value = digits * 10^scale
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        digits.push_back(text[i++]);
        any = true;
    }
    // Digits after the point go into the same digit string, and each one lowers scale by one:
    // '1.5' gives digits '15' and scale -1.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits.push_back(text[i++]);
            --scale;
            any = true;
        }
    }
    // At least one digit is required before or after the point, so '.', '-' and 'e5' are refused.
    if (!any) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        long long exponent;
        // The exponent follows the integer rules, so '1e+06' reads '+06' as 6 and scale becomes 6.
        // An exponent outside ±400 fails, and so does any text after it.
        if (!parseinteger(text.substr(i + 1), -400, 400, exponent)) return false;
        scale += exponent;
        i = text.size();
    }
    // Leftover characters are refused, and so are more than 400 digits; together with the exponent
    // limit, this keeps the power of ten and the numerator small.
    if (i != text.size() || digits.size() > 400) return false;
    mpz_class num(digits, 10);
    mpz_class ten;
    // 10^|scale| is built once. A negative scale divides by it and a positive scale multiplies by
    // it: '1.5' becomes 15/10, canonicalized to 3/2, and '1e+06' becomes 1 * 10^6.
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
    value = scale < 0 ? mpq_class(num, ten) : mpq_class(num * ten);
    value.canonicalize();
    // The sign is applied after canonicalize, so '-0.50' gives digits '050', then 50/100, then
    // 1/2, and finally -1/2.
    if (negative) value = -value;
    return true;
}

int readverifyinvariant(LineReader& in, const GenerationParameters& p, int ordinal, VerifyInvariant& out,
                        std::string& error) {
    const std::string name = "invariant " + std::to_string(ordinal);
    std::string line;
    // Blank lines between records are skipped. A file that ends before any non-blank line gives 0,
    // the normal end of the sequence.
    do {
        if (!in.nextLine(line)) return 0;
    } while (blankLine(line));

    const std::vector<std::string> fields = splitblanks(line);
    // A header may hold 3 to 9 numbers; any other count is refused before anything is parsed.
    if (fields.size() < 3 || fields.size() > 9) {
        error =
            "The header of " + name + " has " + std::to_string(fields.size()) + " numbers instead of 3 or 9.";
        return -1;
    }
    RecordHeader header;
    header.count = static_cast<int>(fields.size());
    // Each token must be a plain int. One bad token refuses the whole header, and the line is
    // quoted in the message.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!parseinteger(fields[i], INT_MIN, INT_MAX, header.numbers[i])) {
            error = "The header of " + name + " is not a line of numbers: '" + quoted(line) + "'.";
            return -1;
        }
    // A header with fewer than nine numbers takes the missing ones from the parameters; a short
    // header with 4 to 8 numbers keeps the outer dimension of the parameters.
    completeheader(header, recordfamily(p));
    // After completion, all nine slots are read in the fixed order of the header, whatever count
    // the line itself had.
    const long long* h = header.numbers;
    out.headerNumbers = header.count;
    out.edges = static_cast<int>(h[0]);
    out.terms = static_cast<int>(h[1]);
    out.factors = static_cast<int>(h[2]);
    out.innerDim = static_cast<int>(h[3]);
    out.contraRank = static_cast<int>(h[4]);
    out.coRank = static_cast<int>(h[5]);
    out.resultContraRank = static_cast<int>(h[6]);
    out.resultCoRank = static_cast<int>(h[7]);
    out.outerDim = static_cast<int>(h[8]);

    // Impossible header values are refused before any comparison or allocation uses them.
    if (!recordHeaderProblem(header, edgeWidth(p)).empty()) {
        error = "The header of " + name + " holds an impossible value: '" + line + "'.";
        return -1;
    }
    // Only the dimensions and the input ranks are compared with the parameters; edges, terms,
    // factors and result ranks are taken from the file as written.
    if (out.innerDim != innerDim(p.dimensionality) || out.outerDim != outerDim(p.dimensionality) ||
        out.contraRank != p.inputContravariantRank || out.coRank != p.inputCovariantRank) {
        error = "The header of " + name + " ('" + line + "') does not match the parameters: dimensions " +
                std::to_string(innerDim(p.dimensionality)) + " and " +
                std::to_string(outerDim(p.dimensionality)) + ", field ranks " +
                std::to_string(p.inputContravariantRank) + " and " + std::to_string(p.inputCovariantRank) +
                ".";
        return -1;
    }

    // Refuse counts the file cannot hold, by the limit every reader of records shares (measured from
    // the first number after the header, as the eliminations measure it).
    if (out.terms > 0 && !(in.skipSpace() && recordTermsFit(header, in.bytesLeft()))) {
        error = "The file ends before the " + std::to_string(out.terms) + " terms of " + name + ".";
        return -1;
    }
    out.coef.assign(out.terms, 0);
    // The layout is flat, with factors × factorWidth entries per term: 3 terms of 2 factors with
    // width 2 give 12 entries.
    out.invar.assign(static_cast<std::size_t>(out.terms) * out.factors * out.factorWidth(), 0);
    ExactNumbers numbers{in, {}};
    AnyValue any;
    const TermsResult read = readrecordterms(numbers, out.terms, out.factors * out.factorWidth(),
                                             out.coef.data(), out.invar.data(), any);
    // read.term counts from zero, while messages number terms from 1.
    const std::string term = std::to_string(read.term + 1) + " of " + name;
    if (read.status == TermsRead::Short) {
        error = "The file ends inside term " + term + ".";
        return -1;
    }
    if (read.status == TermsRead::Bad) {
        // atCoefficient tells which kind of token failed, and numbers.token still holds that token
        // for the message.
        error = read.atCoefficient ? "Term " + term + " has the coefficient '" + quoted(numbers.token) +
                                         "', which is not a number."
                                   : "Term " + term + " has the entry '" + std::string(numbers.token) +
                                         "', which is not a 16-bit whole number.";
        return -1;
    }
    // Numbers left after the last term on its line mean the file holds more than the header
    // counts, so the record is refused.
    if (!in.restOfLineBlank()) {
        error = "The last term of " + name + " has more numbers than its header allows.";
        return -1;
    }
    return 1;
}

int readverifygraph(LineReader& in, int ordinal, GraphRows& out, std::string& error) {
    const std::string name = "the graph of invariant " + std::to_string(ordinal);
    const GraphRowsResult read = readgraphrows(in, out);
    switch (read.status) {
        case GraphRowsRead::Whole:
            return 1;
        case GraphRowsRead::End:
            return 0;
        case GraphRowsRead::BadLine:
            // The failing line is numbered one past the rows already stored in out.
            error = "Line " + std::to_string(out.rows + 1) + " of " + name + " is not a list of slots: '" +
                    read.line + "'.";
            break;
        case GraphRowsRead::UnevenLines:
            error = "The lines of " + name + " list different numbers of edges.";
            break;
        case GraphRowsRead::TooManyLines:
            error = "The graph of invariant " + std::to_string(ordinal) + " has more than three lines.";
            break;
    }
    // Each error case breaks out of the switch with its message set and ends here with -1.
    return -1;
}

}  // namespace kalvira
