// The glyph box's name form, decided without widgets: what a query searches for, what it
// offers to pick, and the hint it shows.

#include <gtest/gtest.h>

#include "charnames.h"
#include "rules/filtering.h"
#include "rules/glyph_names.h"

using namespace quirelle;
using rules::GlyphSearch;

namespace {

const charnames::NameIndex& names() {
    static const charnames::NameIndex index({
        {0x2603, "SNOWMAN"},
        {0x26C7, "BLACK SNOWMAN"},
        {0x26C4, "SNOWMAN WITHOUT SNOW"},
        {0x03B1, "GREEK SMALL LETTER ALPHA"},
        {0x0391, "GREEK CAPITAL LETTER ALPHA"},
        {0x2764, "HEAVY BLACK HEART"},
        {0x0041, "LATIN CAPITAL LETTER A"},
        // Ten arrows: more than the pick list shows.
        {0x2190, "LEFTWARDS ARROW"},
        {0x2191, "UPWARDS ARROW"},
        {0x2192, "RIGHTWARDS ARROW"},
        {0x2193, "DOWNWARDS ARROW"},
        {0x2194, "LEFT RIGHT ARROW"},
        {0x2195, "UP DOWN ARROW"},
        {0x2196, "NORTH WEST ARROW"},
        {0x2197, "NORTH EAST ARROW"},
        {0x2198, "SOUTH EAST ARROW"},
        {0x2199, "SOUTH WEST ARROW"},
    });
    return index;
}

}  // namespace

TEST(GlyphNames, QueryDecidesWhatToSearchAndOffer) {
    struct Case {
        const char* text;
        std::vector<uint32_t> cps;
        std::vector<char32_t> offers;
        std::size_t more;
        bool unknown;
    };
    const std::vector<Case> cases = {
        // The existing forms, untouched.
        {"", {}, {}, 0, false},
        {"   ", {}, {}, 0, false},
        {"❤ or U+2764", {}, {}, 0, false},  // the shown hint
        {"U+2603", {0x2603}, {}, 0, false},
        {"0x263A u+00e9", {0x263A, 0xE9}, {}, 0, false},
        {"❤é", {0x2764, 0xE9}, {}, 0, false},
        {"A a", {0x41, 0x61}, {}, 0, false},
        {"2764", {0x32, 0x37, 0x36, 0x34}, {}, 0, false},
        // One character's whole name, in any case: that character, its namesakes offered.
        {"snowman", {0x2603}, {0x26C7, 0x26C4}, 0, false},
        {"  SnowMan ", {0x2603}, {0x26C7, 0x26C4}, 0, false},
        {"greek small letter alpha", {0x03B1}, {}, 0, false},
        // One match without being a whole name: that character.
        {"heart", {0x2764}, {}, 0, false},
        {"snow without", {0x26C4}, {}, 0, false},
        // Several: the letters as before, and a pick list of at most eight, shorter names
        // first, the rest counted.
        {"alpha", {0x61, 0x6C, 0x70, 0x68}, {0x03B1, 0x0391}, 0, false},
        {"arrow",
         {0x61, 0x72, 0x6F, 0x77},
         {0x2191, 0x2195, 0x2190, 0x2193, 0x2192, 0x2194, 0x2196, 0x2197},
         2,
         false},
        // Whole words only: no character is named "snow" alone or "arr".
        {"arr", {0x61, 0x72}, {}, 0, true},
        // No name: the letters as pasted characters, as before.
        {"ab", {0x61, 0x62}, {}, 0, true},
        {"xyzzy plugh", {0x78, 0x79, 0x7A, 0x70, 0x6C, 0x75, 0x67, 0x68}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GlyphSearch s = rules::resolve_glyph_query(c.text, &names());
        EXPECT_EQ(s.cps, c.cps);
        EXPECT_EQ(s.offers, c.offers);
        EXPECT_EQ(s.more, c.more);
        EXPECT_EQ(s.unknown_name, c.unknown);
        // Without name data every text keeps its pasted reading.
        EXPECT_TRUE(rules::resolve_glyph_query(c.text, nullptr).offers.empty());
    }
}

TEST(GlyphNames, HintSaysWhatTheNameFound) {
    struct Case {
        const char* text;
        std::size_t shown;
        std::string hint;
        std::string more;
    };
    const std::vector<Case> cases = {
        {"snowman", 3, "☃ U+2603\nin 3 fonts\nOthers named “snowman”:", ""},
        {"heart", 0, "❤ U+2764\nNo font on this PC has this.", ""},
        {"alpha", 40,
         "a U+0061   l U+006C   p U+0070   h U+0068\nin 40 fonts\nOr pick one of 2 characters "
         "named “alpha”:",
         ""},
        {"arrow", 40,
         "a U+0061   r U+0072   o U+006F   w U+0077\nin 40 fonts\nOr pick one of 10 characters "
         "named “arrow”:",
         "and 2 more; type more of the name."},
        {"ab", 5,
         "No character is named “ab”; looking for its letters instead.\na U+0061   b U+0062\nin 5 "
         "fonts",
         ""},
        {"U+2603", 1, "☃ U+2603\nin 1 font", ""},
        {"", 7, std::string(rules::GLYPH_IDLE), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GlyphSearch s = rules::resolve_glyph_query(c.text, &names());
        EXPECT_EQ(rules::glyph_search_hint(s, c.shown), c.hint);
        EXPECT_EQ(rules::more_offers_text(s), c.more);
    }
    EXPECT_EQ(rules::offer_label(0x2190, names()), "← U+2190  leftwards arrow");
}

TEST(GlyphNames, FilterSearchesTheNamedCharacter) {
    if (!charnames::names_available()) GTEST_SKIP() << "no character names in this build";
    const auto cps = [](const char* glyph) {
        return rules::filtered({}, rules::FilterChoices{.search = "", .glyph = glyph}, {}).glyph_cps;
    };
    EXPECT_EQ(cps("snowman"), (std::vector<uint32_t>{0x2603}));
    EXPECT_EQ(cps("Greek Small Letter Alpha"), (std::vector<uint32_t>{0x03B1}));
    EXPECT_EQ(cps("arrow"), (std::vector<uint32_t>{0x61, 0x72, 0x6F, 0x77}));  // several
    EXPECT_EQ(cps("U+2603"), (std::vector<uint32_t>{0x2603}));
    EXPECT_EQ(cps("ab"), (std::vector<uint32_t>{0x61, 0x62}));
}
