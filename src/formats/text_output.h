#pragma once
// Text building shared by the writers of formats/ (not used outside the folder).
#include <cstdio>
#include <string>

namespace kalvira::formats::detail {

// Appends printf-formatted text to out, whatever its length.
template <typename... Args>
void appendf(std::string& out, const char* format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, args...);
    out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace kalvira::formats::detail
