#pragma once
// The statistics file of a sequence (T_statistics.txt): one block appended by every command that
// finishes, each opening with an empty line and a line that names it. The generation's block is
// written and read by core/generation_statistics.h, below this folder, because whether a sequence is
// complete (core/sequence_state.h) is decided from it; formatStatisticsBlock writes it from there.
#include <cstdint>
#include <string>

namespace kalvira::formats {

// The block appended at the normal end of a generation run (no final line end):
// core::generationStatisticsBlock.
std::string formatStatisticsBlock(int edgeCount, std::uint32_t graphs, std::uint32_t zeros,
                                  std::uint32_t identical, std::uint32_t written,
                                  const std::string& elapsedText);

// The block of "Eliminate reducible", which read invariantFile.
std::string formatReducibleStatistics(const std::string& invariantFile, int irreducible, int tested,
                                      const std::string& elapsedText);

// The opening of the block that the dependence elimination appends, followed by the name of the
// file it read and "':".
constexpr const char* kDependentStatisticsHead = "Removing of dependent invariants from '";
// The block of "Eliminate dependent", which read invariantFile.
std::string formatDependentStatistics(const std::string& invariantFile, int independent, int tested,
                                      const std::string& elapsedText, double toleranceSvd,
                                      double toleranceRref);

// The name of the file the last dependence elimination of a sequence read, from its statistics file
// (the part after the last "/"); empty when the statistics do not say.
std::string labelledsetname(const std::string& statisticsFile);

}  // namespace kalvira::formats
