#pragma once
// printf-style formatting into a std::string (messages and progress texts).
#include <string>

namespace kalvira {

// formatText("Reading of invariant n. %d from a file.", 3): the whole text, never cut.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kalvira
