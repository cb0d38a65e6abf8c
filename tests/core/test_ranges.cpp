/*
 * Covers sets of code points and the reading of glyph queries. A set is a flat, ascending list of
 * half-open pairs, start then end, which encode_ranges builds, merge_ranges unites and
 * has_codepoint searches. For queries, surrogates are joined and notations such as U+41
 * recognised, so that parse_glyph_query can give the code points and classify_glyph_query the form
 * of the text. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/ranges.h"

using namespace quirelle::catalog;
using Cps = std::vector<uint32_t>;

TEST(EncodeRanges, RunsBecomeHalfOpenPairs) {
    // 65, 66 and 67 form one run that ends at 68, exclusive, and 70 alone becomes 70 to 71.
    // Unsorted input with duplicates, as in the third check, must give the same list.
    EXPECT_EQ(encode_ranges({65, 66, 67, 70}), (CodepointRanges{65, 68, 70, 71}));
    EXPECT_EQ(encode_ranges({}), CodepointRanges{});
    EXPECT_EQ(encode_ranges({70, 65, 66, 65, 67, 66}), (CodepointRanges{65, 68, 70, 71}));
    // Since an end lies one past the last member, U+10FFFF needs the end 0x110000, which is itself
    // no code point.
    EXPECT_EQ(encode_ranges({0, 0x10FFFF}), (CodepointRanges{0, 1, 0x10FFFF, 0x110000}));
}

TEST(MergeRanges, UnionFusesOverlapAndTouch) {
    struct Case {
        std::vector<CodepointRanges> in;
        CodepointRanges out;
    };
    // Ranges that touch are fused, so 65-68 and 68-70 give 65-70, but 5-6 and 7-8 stay apart
    // because 6 is in neither. A trailing start without an end, such as 99, is dropped.
    const Case cases[] = {
        {{{65, 68}, {68, 70}}, {65, 70}},
        {{{65, 68, 70, 71}, {66, 67}}, {65, 68, 70, 71}},
        {{{65, 68, 99}}, {65, 68}},
        {{}, {}},
        {{{}, {}}, {}},
        {{{100, 200}, {10, 20, 150, 300}, {20, 30}}, {10, 30, 100, 300}},
        {{{5, 6}, {7, 8}}, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge_ranges(std::span<const CodepointRanges>(c.in)), c.out);
        // The other overload takes pointers to the lists and must give the same union. The
        // pointers refer to c.in, which outlives the call.
        std::vector<const CodepointRanges*> ptrs;
        for (const auto& l : c.in) ptrs.push_back(&l);
        EXPECT_EQ(merge_ranges(std::span<const CodepointRanges* const>(ptrs)), c.out);
    }
}

TEST(HasCodepoint, HalfOpenEdges) {
    const CodepointRanges r{65, 68, 70, 71};
    EXPECT_TRUE(has_codepoint(r, 65));
    EXPECT_TRUE(has_codepoint(r, 67));
    EXPECT_FALSE(has_codepoint(r, 64));
    EXPECT_FALSE(has_codepoint(r, 68));
    EXPECT_FALSE(has_codepoint(r, 69));
    EXPECT_TRUE(has_codepoint(r, 70));
    EXPECT_FALSE(has_codepoint(r, 71));
    EXPECT_FALSE(has_codepoint({}, 0));
    EXPECT_TRUE(has_codepoint(CodepointRanges{0, 1}, 0));
}

TEST(HasCodepoint, AgreesWithEncodedSet) {
    Cps cps;
    // The step varies from 1 to 7 and gives 0, 1, 3, 7, 8, 10, 14 and so on, which mixes single
    // code points with short runs. The check below goes on to 3099 to cover values past the last
    // range.
    for (uint32_t c = 0; c < 3000; c += (c % 7) + 1) cps.push_back(c);
    const auto r = encode_ranges(cps);
    for (uint32_t c = 0; c < 3100; ++c) {
        const bool in = std::find(cps.begin(), cps.end(), c) != cps.end();
        ASSERT_EQ(has_codepoint(r, c), in) << c;
    }
}

// A family without ranges fails even an empty query, whereas one with ranges passes it, as nothing
// is missing. The range 65 to 91 holds 90 but not 97, and one absent code point is enough to fail.
TEST(FamilyHasGlyphs, EmptyRangesMatchNothing) {
    FamilyRecord f;
    EXPECT_FALSE(family_has_glyphs(f, Cps{}));
    EXPECT_FALSE(family_has_glyphs(f, Cps{65}));
    f.cmap_ranges = {65, 91};
    EXPECT_TRUE(family_has_glyphs(f, Cps{}));
    EXPECT_TRUE(family_has_glyphs(f, Cps{65, 90}));
    EXPECT_FALSE(family_has_glyphs(f, Cps{65, 97}));
}

TEST(CombineSurrogates, PairsJoinLoneStay) {
    EXPECT_EQ(combine_surrogates(U"\xD83D\xDE00"), U"\U0001F600");
    EXPECT_EQ(combine_surrogates(U"a\xD83D"), U"a\xD83D");
    EXPECT_EQ(combine_surrogates(U"\xDE00\xD83D"), U"\xDE00\xD83D");
    // The first high surrogate stays alone and the second joins the low one: 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    EXPECT_EQ(combine_surrogates(U"\xD83D\xD83D\xDE00x"), U"\xD83D\U0001F600x");
}

TEST(CpToken, WholeTokenOnly) {
    struct Case {
        std::u32string token;
        int64_t value;
    };
    // -1 means the token is no code notation. Matching does not check the Unicode limit: U+110000
    // still returns its value, and it is parse_glyph_query that drops it.
    const Case cases[] = {
        {U"U+41", 0x41},
        {U"u+1f600", 0x1F600},
        {U"0x1F600", 0x1F600},
        {U"0X10FFFF", 0x10FFFF},
        {U"U+110000", 0x110000},
        {U"U+1", -1},
        {U"U+1234567", -1},
        {U"U+", -1},
        {U"x41", -1},
        {U"0x4G", -1},
        {U"U-41", -1},
        {U"1x41", -1},
        {U"U+41 ", -1},
        {U"U+\uFF11\uFF12", -1},  // full-width digits are no hex
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_cp_token(c.token), c.value) << std::string(c.token.begin(), c.token.end());
    }
}

TEST(ParseGlyphQuery, Cases) {
    struct Case {
        std::u32string text;
        Cps query;
    };
    // A token that is no code notation counts character by character, so "U+1" gives three code
    // points, while U+110000 is a notation and gives none. A lone surrogate in the text is
    // dropped, but one named as U+D800 is kept. Repeats are removed across both kinds: "U+41 A"
    // gives just 65.
    const Case cases[] = {
        {U"A a A", {65, 97}},
        {U"U+41 A", {65}},
        {U"0x1F600 u+1f600", {0x1F600}},
        {U"U+10FFFF", {0x10FFFF}},
        {U"U+110000", {}},
        {U"U+1", {'U', '+', '1'}},
        {U"2764", {'2', '7', '6', '4'}},
        {U"\xD83D\xDE00", {0x1F600}},
        {U"\xD83D", {}},
        {U"x\xD83D y", {'x', 'y'}},
        {U"U+D800", {0xD800}},
        {U"", {}},
        {U"  \t\u3000 ", {}},
        {U"ab\u00A0cd", {'a', 'b', 'c', 'd'}},
        {U"U+41\u2003U+42", {65, 66}},
        {U"\U0001F600abc", {0x1F600, 'a', 'b', 'c'}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_glyph_query(c.text), c.query);
}

TEST(ParseGlyphQuery, Utf16AndUtf8Inputs) {
    EXPECT_EQ(parse_glyph_query(std::u16string_view(u"\xD83D\xDE00 U+41")), (Cps{0x1F600, 65}));
    EXPECT_EQ(parse_glyph_query(std::u16string_view(u"\xD83D")), Cps{});
    EXPECT_EQ(parse_glyph_query(std::string_view("\xC3\xA9 \xF0\x9F\x98\x80")),
              (Cps{0xE9, 0x1F600}));
    // CESU-style encoded surrogates from a toolkit join like UTF-16 ones.
    EXPECT_EQ(parse_glyph_query(std::string_view("\xED\xA0\xBD\xED\xB8\x80")), (Cps{0x1F600}));
    // Bytes that are no UTF-8 are ignored, not read as Latin-1.
    EXPECT_EQ(parse_glyph_query(std::string_view("a\xFF\x80z")), (Cps{'a', 'z'}));
}

TEST(ParseGlyphQuery, LongQueryKeepsFirstAppearanceOrder) {
    std::u32string text;
    Cps expect;
    for (char32_t c = 0x4E00; c < 0x4E00 + 500; ++c) {
        text.push_back(c);
        expect.push_back(c);
    }
    text += text;  // every character again: still once each
    EXPECT_EQ(parse_glyph_query(text), expect);
}

TEST(ClassifyGlyphQuery, Cases) {
    using F = GlyphQueryForm;
    struct Case {
        std::u32string text;
        F form;
    };
    // One code notation beside other text makes the query Characters, even next to a word such as
    // "arrow". Without a notation, the Name cases all have two ASCII letters side by side, as in
    // "b008 ab", which "a1b2" and "A a A" lack.
    const Case cases[] = {
        {U"", F::Empty},
        {U"  \t\u3000 ", F::Empty},
        {U"U+00E9", F::CodePoints},
        {U"0xE9 u+1f600", F::CodePoints},
        {U"U+110000", F::CodePoints},  // a code notation still, though it names nothing
        {U"U+41 A", F::Characters},
        {U"U+41 arrow", F::Characters},  // a code notation keeps the code point forms
        {U"U+1", F::Characters},
        {U"\u00E9", F::Characters},
        {U"\U0001F600abc", F::Characters},
        {U"\xD83D\xDE00", F::Characters},
        {U"A a A", F::Characters},  // single letters are characters
        {U"2764", F::Characters},
        {U"a1b2", F::Characters},
        {U"caf\u00E9", F::Characters},  // no name holds a letter outside ASCII
        {U"snow-man!", F::Characters},
        {U"snowman", F::Name},
        {U"  Greek Small Letter ALPHA ", F::Name},
        {U"Arrow", F::Name},
        {U"left-pointing", F::Name},
        {U"hangul syllable ga", F::Name},
        {U"b008 ab", F::Name},
        {U"0xZZ", F::Name},  // not a code notation; finds no name
        {U"ab\u00A0cd", F::Name},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_glyph_query(c.text), c.form) << testing::PrintToString(c.text);
        // Only text without characters above 0xFFFF can be copied unit by unit into UTF-16;
        // U+1F600 would be cut to 16 bits.
        if (std::all_of(c.text.begin(), c.text.end(), [](char32_t ch) { return ch <= 0xFFFF; })) {
            EXPECT_EQ(classify_glyph_query(std::u16string(c.text.begin(), c.text.end())), c.form);
        }
    }
    // As the toolkit hands a pasted emoji: a surrogate pair.
    EXPECT_EQ(classify_glyph_query(std::u16string_view(u"ab\xD83D\xDE00")), F::Characters);
}
