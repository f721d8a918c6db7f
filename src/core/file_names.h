#pragma once
// Output folder and file names of one parameter set, and the byte copy used by "Add edge".
#include <string>

#include "core/generation_parameters.h"

namespace kalvira {

// Longest path the program builds or accepts (bytes).
constexpr std::size_t kMaxPath = 259;

// The parameter name, for example "rotvecttsinvhmgo" (prefix and suffix included).
std::string parameterName(const GenerationParameters& p);

struct FileNames {
    std::string outputFolder;
    std::string nameTemplate;  // outputFolder + "/" + parameterName + edgeCount
};

// Builds the folder and the new template from `nameTemplate`, removing a trailing folder that
// equals the new parameter name or the previous one (`lastSequenceName`, replaced by the new
// name). Returns false (names untouched except lastSequenceName) when a path would exceed kMaxPath,
// that is when the new template followed by the longest file ending ("_statistics.txt") is longer.
bool makefilenames(const std::string& nameTemplate, std::string& lastSequenceName, const GenerationParameters& p,
                   int edgeCount, FileNames& out);

// Deletes the destination, then copies the source byte for byte; a missing source copies nothing.
void copyfile(const std::string& destination, const std::string& source);

}  // namespace kalvira
