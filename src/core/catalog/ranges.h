#pragma once
// Flat code-point range lists and the glyph box's query.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace quirelle::catalog {

// A whole token: U+ / u+ / 0x / 0X followed by 2 to 6 hexadecimal digits. Matched by hand
// (see match_cp_token); the pattern is kept here as the rule's one written form.
inline constexpr std::string_view CP_TOKEN = "^(?:[Uu]\\+|0[xX])([0-9A-Fa-f]{2,6})$";

// Any order, duplicates allowed.
CodepointRanges encode_ranges(std::vector<uint32_t> codepoints);

// Union of several flat lists; touching and overlapping ranges fuse, a trailing unpaired
// integer of a list is ignored.
CodepointRanges merge_ranges(std::span<const CodepointRanges> lists);
CodepointRanges merge_ranges(std::span<const CodepointRanges* const> lists);

// Halving search: covered when the count of integers <= cp is odd.
bool has_codepoint(std::span<const uint32_t> ranges, uint32_t cp);

// False for a family with no ranges, whatever the query (even an empty one).
bool family_has_glyphs(const FamilyRecord& family, std::span<const uint32_t> query);

// Joins UTF-16 surrogate pairs that arrive as two code points; lone ones stay.
std::u32string combine_surrogates(std::u32string_view text);

// The token's value when the whole token is a code notation, else -1.
int64_t match_cp_token(std::u32string_view token);

// The form the glyph box's text takes. Unicode names are written in ASCII letters, digits,
// spaces and hyphens, so only such text can be a name; it must also hold a run of two
// letters, so that single letters ("A a A") and bare digits ("2764") stay characters, and a
// code notation anywhere keeps the whole text in the code point forms. A name that no
// character has may still be letters pasted to look for: parse_glyph_query reads it so.
enum class GlyphQueryForm {
    Empty,       // nothing but white space
    CodePoints,  // every token a code notation: "U+00E9 0x263A"
    Characters,  // characters taken as they are, code notations among them or not
    Name,        // words of a character name: "snowman", "greek small letter alpha"
};
GlyphQueryForm classify_glyph_query(std::u32string_view text);
GlyphQueryForm classify_glyph_query(std::u16string_view text);

// Code points in order of first appearance, each once.
std::vector<uint32_t> parse_glyph_query(std::u32string_view text);
// UTF-16 as the widget toolkit hands it (QString::utf16()).
std::vector<uint32_t> parse_glyph_query(std::u16string_view text);
// UTF-8; encoded surrogates (as some toolkits leak them) count as surrogate code units,
// bytes that are not UTF-8 are ignored.
std::vector<uint32_t> parse_glyph_query(std::string_view utf8);

}  // namespace quirelle::catalog
