/*
 * Reads integers from a file or from a line with no overflow, tells blank lines apart, and
 * measures what is left of a file. Each helper works on its own and keeps no state between calls.
 */
#include "formats/text_input.h"

#include <cctype>
#include <limits>

namespace kalvira::formats {

namespace {

// Digits are added only while v is below this bound, so v * 10 + 9 cannot overflow. Once it is
// reached, the remaining digits are read and dropped, and the value stays between this bound and
// the int64 maximum.
constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 10 - 10;

// These are the six characters of the C locale's isspace, and the set does not change with the
// locale.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool readInteger(std::FILE* f, std::int64_t& value) {
    int c = std::fgetc(f);
    while (c != EOF && isSpace(c)) c = std::fgetc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    if (!isDigit(c)) {
        // The non-digit is put back for the next reader, but a sign read before it is not, because
        // ungetc promises only one character.
        if (c != EOF) std::ungetc(c, f);
        return false;
    }
    std::int64_t v = 0;
    while (isDigit(c)) {
        if (v < kSaturated) v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    value = negative ? -v : v;
    return true;
}

int scanIntegers(const std::string& line, std::int64_t* values, int maxCount) {
    std::size_t i = 0;
    int count = 0;
    while (count < maxCount) {
        while (i < line.size() && isSpace(static_cast<unsigned char>(line[i]))) ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
            negative = line[i] == '-';
            ++i;
        }
        // A sign with no digit after it ends the scan, and the sign is not counted.
        if (i >= line.size() || !isDigit(static_cast<unsigned char>(line[i]))) break;
        std::int64_t v = 0;
        while (i < line.size() && isDigit(static_cast<unsigned char>(line[i]))) {
            if (v < kSaturated) v = v * 10 + (line[i] - '0');
            ++i;
        }
        values[count++] = negative ? -v : v;
    }
    return count;
}

bool isBlankLine(const std::string& line) {
    for (char c : line)
        if (!isSpace(static_cast<unsigned char>(c))) return false;
    return true;
}

std::int64_t bytesLeft(std::FILE* f) {
    const long here = std::ftell(f);
    // An unseekable stream counts as having nothing left.
    if (here < 0) return 0;
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(f);
    // The position is restored so that reading goes on where it was.
    std::fseek(f, here, SEEK_SET);
    return end > here ? end - here : 0;
}

}  // namespace kalvira::formats
