#pragma once
// The generation's block of the statistics file of a sequence, written and read in one place. It
// stands in core, below formats (which owns the statistics file's other blocks and writes this one
// through formats::formatStatisticsBlock), because runcommand, in core, decides from it whether a
// sequence is complete (core/sequence_state.h).
#include <cstdint>
#include <string>

namespace kalvira::core {

// The block appended at the normal end of a generation run (no final line end):
//   "\nStatistics for N edges of graphs:\nG graphs, Z zeros, I identical, W written, elapsed time T."
std::string generationStatisticsBlock(int edgeCount, std::uint32_t graphs, std::uint32_t zeros,
                                      std::uint32_t identical, std::uint32_t written,
                                      const std::string& elapsedText);

// The largest edge count N of the generation blocks in the text of a statistics file: a line that
// is "Statistics for N edges of graphs:" (N of at most 9 digits) followed by a line that starts with
// the counter of graphs ("G graphs, "); -1 when there is none.
long largestGenerationBlock(const std::string& statisticsText);

}  // namespace kalvira::core
