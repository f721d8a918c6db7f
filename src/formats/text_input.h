#pragma once
// Small readers shared by every reader of the sequence files: integers read like "%d" but
// without undefined behaviour on overflow, and the number of bytes left in a file, which bounds
// every count a record header may announce.
#include <cstdint>
#include <cstdio>
#include <string>

namespace kalvira::formats {

// Reads one integer as "%d" does: skips white space (line ends included), an optional sign, then
// digits. The character after the number is put back. Values beyond the 64-bit range saturate.
// Returns false when no digit follows (the offending character is put back, a lone sign is lost).
bool readInteger(std::FILE* f, std::int64_t& value);

// Scans up to `maxCount` integers from the start of a text line, as sscanf with "%d %d ..." does:
// stops at the first text that is not an integer. Returns how many were read.
int scanIntegers(const std::string& line, std::int64_t* values, int maxCount);

// True when the line holds only white space (or nothing).
bool isBlankLine(const std::string& line);

// Bytes between the current position and the end of the file (0 when unknown).
std::int64_t bytesLeft(std::FILE* f);

// True for a blank or a tab.
inline bool isBlankOrTab(int c) { return c == ' ' || c == '\t'; }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace kalvira::formats
