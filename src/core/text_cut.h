#pragma once
// Cutting UTF-8 texts to the fixed buffers the messages and names are formatted into, without
// splitting a character.
#include <cstddef>
#include <string>

namespace kalvira {

// Longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
inline std::string cutUtf8Bytes(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so a multi-byte character is kept whole or dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Longest prefix of `text` of at most `maxChars` characters (code points), like a wide buffer of
// maxChars + 1 elements.
inline std::string cutUtf8Chars(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace kalvira
