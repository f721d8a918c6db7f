#pragma once
// What every fuzz target shares: a reporter that shows nothing and never stops, and a private
// folder (in /dev/shm when there is one) where the input is written as the file a reader opens.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/silent_reporter.h"

namespace kalvira::fuzz {

using QuietReporter = SilentReporter;

// The folder of this process, made once.
inline const std::string& workFolder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::filesystem::path dir = base / ("kalvira-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

inline std::string inFolder(const std::string& name) { return workFolder() + "/" + name; }

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace kalvira::fuzz
