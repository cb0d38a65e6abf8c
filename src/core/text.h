#pragma once
// The text rules every part of the program shares: UTF-8, white space and the comparison
// form of names (sorting, merging, search, the store). Text is UTF-8 throughout; bytes that
// are not UTF-8 (a file name in a legacy encoding) are kept as they are, never lost.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quirelle::text {

// A code point and the byte length of its sequence. A byte that starts no well-formed
// sequence (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short)
// decodes as INVALID with length 1.
inline constexpr char32_t INVALID = 0x110000;
struct Decoded {
    char32_t cp;
    std::size_t len;
};
Decoded decode(std::string_view s, std::size_t i);

// Appends cp as UTF-8; the caller passes a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

// White space as Python's str.isspace() has it: Unicode's White_Space plus the ASCII
// separators U+001C..U+001F. Zero-width space (U+200B) is not white space.
constexpr bool is_space(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character at s[i], 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t i);

// Surrounding white space removed (what str.strip() removes).
std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);

// Nothing but white space, or empty.
bool is_blank(std::string_view s);

// The comparison form of text: Unicode full case folding (ß and "SS" meet, final and medial
// sigma meet, "İ" becomes "i" + combining dot), so that names equal but for letter case
// have one key and sort together. ASCII letters are lower-cased in place without a library
// call; bytes that are not UTF-8 are copied unchanged.
void append_lower(std::string_view s, std::string& out);
std::string lower(std::string_view s);

// ASCII letters only, every other byte kept: for matching plain ASCII words inside names,
// where byte offsets of the lowered text must stay those of the original.
std::string lower_ascii(std::string_view s);

// Paths are UTF-8 text throughout; std::filesystem would read a narrow string in the
// Windows code page, so every conversion goes through these.
std::filesystem::path to_path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// Platform half: appends the case folding of well-formed UTF-16 text to out.
void fold_utf16(std::u16string_view in, std::u16string& out);

}  // namespace quirelle::text
