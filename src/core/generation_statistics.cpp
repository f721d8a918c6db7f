/*
 * Writes and scans the generation block of a statistics file. Both sides use the same three word
 * constants, so changing any of them also changes what largestGenerationBlock recognises in files
 * written earlier.
 */
#include "core/generation_statistics.h"

#include "core/text_format.h"

namespace kalvira::core {

namespace {

// The words around the edge count of the block's first line, and those after the counter of graphs
// that open its second line.
constexpr const char* kOpening = "Statistics for ";
constexpr const char* kClosing = " edges of graphs:";
constexpr const char* kGraphs = " graphs, ";

}  // namespace

std::string generationStatisticsBlock(int edgeCount, std::uint32_t graphs, std::uint32_t zeros,
                                      std::uint32_t identical, std::uint32_t written,
                                      const std::string& elapsedText) {
    // The counters are cast to unsigned long to match %lu. The block starts with a line end and
    // has none at its end.
    return formatText("\n%s%d%s\n", kOpening, edgeCount, kClosing) +
           formatText("%lu%s%lu zeros, %lu identical, %lu written, elapsed time %s.",
                      static_cast<unsigned long>(graphs), kGraphs, static_cast<unsigned long>(zeros),
                      static_cast<unsigned long>(identical), static_cast<unsigned long>(written),
                      elapsedText.c_str());
}

long largestGenerationBlock(const std::string& text) {
    const std::string opening = kOpening, closing = kClosing, graphs = kGraphs;
    long largest = -1;
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        // A match counts only at the start of the text or right after '\n'; otherwise the search
        // moves one byte on.
        if (at > 0 && text[at - 1] != '\n') continue;
        std::size_t i = at + opening.size();
        long count = 0;
        std::size_t digits = 0;
        // At most 9 digits are read, so count fits in a long. A 10th digit leaves i on that digit,
        // and the closing comparison then fails.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9; ++i, ++digits)
            count = count * 10 + (text[i] - '0');
        if (digits == 0 || text.compare(i, closing.size(), closing) != 0) continue;
        i += closing.size();
        // A '\r' before the line end is allowed, so files with CRLF line ends are read too.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i >= text.size() || text[i] != '\n') continue;
        ++i;
        // The counters' line: "G graphs, ..."
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // The second line needs at least one digit followed by " graphs, "; the rest of it is not
        // checked. Example: blocks for 3 and 5 edges give 5.
        if (j == i || text.compare(j, graphs.size(), graphs) != 0) continue;
        if (count > largest) largest = count;
    }
    return largest;
}

}  // namespace kalvira::core
