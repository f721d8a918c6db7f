#pragma once
// A C file that closes itself.
#include <cstdio>
#include <memory>

namespace kalvira {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace kalvira
