#pragma once
// What the glyph box searches for when its text may be a character name, and what it offers
// to pick. Widget-free: the sidebar shows the answer, the filter searches its code points.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle::charnames {
class NameIndex;
}

namespace quirelle::rules {

// Characters shown in the pick list at most; the rest are counted.
inline constexpr std::size_t PICK_SHOWN = 8;

struct GlyphSearch {
    std::vector<uint32_t> cps;     // what the filter searches for
    std::vector<char32_t> offers;  // characters to pick from, at most PICK_SHOWN
    std::size_t more = 0;          // further matches not offered
    bool more_uncounted = false;   // the name search stopped counting
    bool named = false;            // cps is the one character the name points at
    bool unknown_name = false;     // a name query no character has
    std::string name;              // the name as typed (trimmed), for the hint
    bool operator==(const GlyphSearch&) const = default;
};

// text: the glyph box's value (its shown hint counts as empty). names: null where the build
// has no character names; the code point and pasted forms never consult it. A name that one
// character has, or one character's whole name, searches for that character; otherwise the
// text searches as pasted characters, and several matches are offered to pick from.
GlyphSearch resolve_glyph_query(std::string_view text, const charnames::NameIndex* names);
// With the platform's names, read only when the text is a name.
GlyphSearch resolve_glyph_query(std::string_view text);

// The hint under the glyph box for a search and the number of families shown.
std::string glyph_search_hint(const GlyphSearch& search, std::size_t shown);

// The note under the pick list for the matches it leaves out; empty when none.
std::string more_offers_text(const GlyphSearch& search);

// A pick list entry: "☃  snowman".
std::string offer_label(char32_t cp, const charnames::NameIndex& names);

}  // namespace quirelle::rules
