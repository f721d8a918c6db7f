#pragma once
// A strict reader of the sequence's text files line by line and token by token (blank-separated,
// either line end), keeping track of the bytes left so that a reader can check every count a record
// announces before it allocates anything. The verification reads invariant and graph files with it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kalvira::formats {

class LineReader {
  public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Returns false (errno set) when the file cannot be opened.
    bool open(const std::string& path);
    // Next line without its line end; false at the end of the file.
    bool nextLine(std::string& line);
    // Next blank-separated token, crossing line ends; false at the end of the file.
    // The view stays valid until the next call.
    bool nextToken(std::string_view& token);
    // Moves to the start of the next token, crossing line ends; false at the end of the file. Only for
    // a reader that goes on with tokens: the line it stops in is then the current one.
    bool skipSpace();
    // True when the rest of the current line holds only blanks.
    bool restOfLineBlank() const;
    // Bytes from the current position (within the current line) to the end of the file.
    long long bytesLeft() const;

  private:
    std::FILE* file_ = nullptr;
    long long size_ = 0, consumed_ = 0;
    std::string line_, scratch_;
    std::size_t pos_ = 0;
    bool cr_ = false;  // the current line ended with "\r\n"
    std::vector<char> buffer_;
    std::size_t bufferPos_ = 0, bufferEnd_ = 0;
};

// True for the blanks that separate tokens on a line (not the line end).
inline bool isLineBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v'; }

// True when the line holds nothing but blanks.
bool blankLine(std::string_view line);

}  // namespace kalvira::formats
