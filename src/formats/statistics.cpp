/*
 * Builds the text blocks that finishing commands append to a sequence's statistics file, and reads
 * back from that file which invariant file the last dependence elimination read. The generation's
 * block is handed on unchanged to core::generationStatisticsBlock. The two elimination blocks are
 * built with formatText, and the dependent one opens with kDependentStatisticsHead so that
 * labelledsetname can find it again.
 */
#include "formats/statistics.h"

#include <fstream>
#include <sstream>

#include "core/generation_statistics.h"
#include "core/text_format.h"

namespace kalvira::formats {

std::string formatStatisticsBlock(int edgeCount, std::uint32_t graphs, std::uint32_t zeros,
                                  std::uint32_t identical, std::uint32_t written,
                                  const std::string& elapsedText) {
    return core::generationStatisticsBlock(edgeCount, graphs, zeros, identical, written, elapsedText);
}

std::string formatReducibleStatistics(const std::string& invariantFile, int irreducible, int tested,
                                      const std::string& elapsedText) {
    return formatText("\nRemoving of reducible invariants from '%s':\n", invariantFile.c_str()) +
           formatText("%d irreducible invariants from %d tested, elapsed time %s.", irreducible, tested,
                      elapsedText.c_str());
}

std::string formatDependentStatistics(const std::string& invariantFile, int independent, int tested,
                                      const std::string& elapsedText, double toleranceSvd,
                                      double toleranceRref) {
    return formatText("\n%s%s':\n", kDependentStatisticsHead, invariantFile.c_str()) +
           formatText(
               "%d independent invariants from %d tested, elapsed time %s. \nThe used tolreance %g for "
               "SVD and %g for RREF",
               independent, tested, elapsedText.c_str(), toleranceSvd, toleranceRref);
}

std::string labelledsetname(const std::string& statisticsFile) {
    std::ifstream in(statisticsFile);
    // A statistics file that cannot be opened gives the empty name, the same as one with no
    // dependent block.
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // rfind picks the last dependent block, so a later elimination of the same sequence overrides
    // earlier ones.
    const std::size_t head = s.rfind(kDependentStatisticsHead);
    if (head == std::string::npos) return {};
    const std::size_t begin = head + std::char_traits<char>::length(kDependentStatisticsHead);
    const std::size_t end = s.find("':", begin);
    // A head that is never followed by "':" also yields the empty name.
    if (end == std::string::npos) return {};
    std::string name = s.substr(begin, end - begin);
    const std::size_t slash = name.find_last_of('/');
    // Example: after the head comes "runs/set.txt':", so name is "runs/set.txt" and the result is
    // "set.txt"; a name without "/" is returned whole.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace kalvira::formats
