/*
 * Reads a file through a 64 KiB buffer one line at a time and hands out blank-separated tokens
 * from the current line, pulling in further lines when a token search crosses a line end. line_,
 * pos_ and cr_ hold the current line, the position within it and whether a '\r' was stripped.
 * consumed_ counts every byte taken from the buffer; together with the size found by open it gives
 * bytesLeft. Because nextLine leaves pos_ at the end of the line, token reading after it starts on
 * the following line.
 */
#include "formats/line_reader.h"

#include <cstring>

namespace kalvira::formats {

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

bool LineReader::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    // When seeking or ftell fails, size_ stays 0 and bytesLeft is clamped to 0.
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long size = std::ftell(file_);
        size_ = size > 0 ? size : 0;
    }
    std::rewind(file_);
    return true;
}

bool LineReader::nextLine(std::string& line) {
    // The previous line is dropped first, so after a false return line_ is empty and pos_ is 0.
    line_.clear();
    pos_ = 0;
    cr_ = false;
    if (!file_) return false;
    bool any = false;
    for (;;) {
        if (bufferPos_ == bufferEnd_) {
            if (buffer_.empty()) buffer_.resize(1 << 16);
            bufferEnd_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
            bufferPos_ = 0;
            // A zero-byte read ends the loop, and any stays false only when nothing at all was
            // read. A last line without '\n' is therefore still returned.
            if (bufferEnd_ == 0) break;
        }
        any = true;
        const char* start = buffer_.data() + bufferPos_;
        const std::size_t left = bufferEnd_ - bufferPos_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', left));
        const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : left;
        line_.append(start, take);
        bufferPos_ += take;
        consumed_ += static_cast<long long>(take);
        if (newline) {
            // The '\n' is counted in consumed_ but is not kept in line_.
            ++bufferPos_;
            ++consumed_;
            break;
        }
    }
    if (!any) return false;
    cr_ = !line_.empty() && line_.back() == '\r';
    // The stripped '\r' is remembered in cr_ so that bytesLeft can add that byte back while the
    // line is partly unread.
    if (cr_) line_.pop_back();
    line = line_;
    pos_ = line_.size();  // the caller took the whole line
    return true;
}

bool LineReader::skipSpace() {
    for (;;) {
        while (pos_ < line_.size() && isLineBlank(line_[pos_])) ++pos_;
        if (pos_ < line_.size()) return true;
        // Lines skipped here go into scratch_ because the caller does not take them. nextLine sets
        // pos_ to the end, so it is reset to read the new line from its start.
        if (!nextLine(scratch_)) return false;
        pos_ = 0;
    }
}

bool LineReader::nextToken(std::string_view& token) {
    if (!skipSpace()) return false;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !isLineBlank(line_[pos_])) ++pos_;
    token = std::string_view(line_).substr(start, pos_ - start);
    return true;
}

bool LineReader::restOfLineBlank() const {
    for (std::size_t i = pos_; i < line_.size(); ++i)
        if (!isLineBlank(line_[i])) return false;
    return true;
}

long long LineReader::bytesLeft() const {
    // The bytes not yet taken from the file are combined with the unread rest of line_ and the
    // stripped '\r'.
    const long long left = size_ - consumed_ + static_cast<long long>(line_.size() - pos_) + (cr_ ? 1 : 0);
    return left > 0 ? left : 0;
}

bool blankLine(std::string_view line) {
    for (char ch : line)
        if (!isLineBlank(ch)) return false;
    return true;
}

}  // namespace kalvira::formats
