#pragma once
// Where the files of a command go, known before it runs: the template its driver will build from
// the window's values, and the files that changed while it ran.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "ui/command_drivers.h"

namespace kalvira {

struct CommandFiles {
    bool ok = false;           // false when a name would be too long (the driver refuses then)
    std::string outputFolder;  // the folder of the parameter set
    std::string nameTemplate;  // the template the driver builds (Add edge: the one of the new count)
};

// The names the command's driver will build from these values and the last sequence name (neither
// is changed): the same calls of makefilenames as the driver makes.
CommandFiles predictFiles(KalviraCommand command, const GenerationParameters& p,
                          const std::string& lastSequenceName);

// The LaTeX document and the pictures folder of a template for a latexSource value.
std::string documentFile(const std::string& nameTemplate, LatexSource latexSource);
std::string picturesFolder(const std::string& nameTemplate);

// Size and time of every regular file directly inside some folders, to tell afterwards which files
// a command changed.
class FolderSnapshot {
  public:
    void take(const std::vector<std::string>& folders);
    // The files that are new or differ in size or time since take(), by full path, sorted.
    std::vector<std::string> changedFiles() const;

  private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
    };
    static std::map<std::string, Stamp> scan(const std::vector<std::string>& folders);
    std::vector<std::string> folders_;
    std::map<std::string, Stamp> before_;
};

}  // namespace kalvira
