// The shared text rules: UTF-8, white space, the comparison form of names. Built for
// Windows too (tests/win), where the same table must hold with the system's lower-casing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace text = quirelle::text;

namespace {

struct Pair {
    std::string in;
    std::string out;
};

TEST(Text, DecodeTakesWellFormedSequencesOnly) {
    struct Case {
        std::string in;
        char32_t cp;
        std::size_t len;
    };
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\u00e9", 0xE9, 2},
        {"\u20ac", 0x20AC, 3},
        {"\U0001F600", 0x1F600, 4},
        {"\x80", text::INVALID, 1},              // stray continuation byte
        {"\xc3", text::INVALID, 1},              // cut short
        {"\xc3z", text::INVALID, 1},             // not continued
        {"\xc0\xaf", text::INVALID, 1},          // overlong
        {"\xe0\x80\xaf", text::INVALID, 1},      // overlong
        {"\xed\xa0\x80", text::INVALID, 1},      // encoded surrogate
        {"\xf4\x90\x80\x80", text::INVALID, 1},  // beyond U+10FFFF
        {"\xff", text::INVALID, 1},
    };
    for (const auto& c : cases) {
        const text::Decoded d = text::decode(c.in, 0);
        EXPECT_EQ(d.cp, c.cp) << c.in;
        EXPECT_EQ(d.len, c.len) << c.in;
    }
}

TEST(Text, AppendUtf8RoundTripsEveryLength) {
    for (const char32_t cp :
         {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string s;
        text::append_utf8(s, cp);
        const text::Decoded d = text::decode(s, 0);
        EXPECT_EQ(d.cp, cp);
        EXPECT_EQ(d.len, s.size());
    }
}

TEST(Text, LowerIsFullCaseFoldingAndKeepsStrayBytes) {
    const Pair cases[] = {
        {"", ""},
        {"Arial", "arial"},
        {"ARIAL 12-Bold_x", "arial 12-bold_x"},
        {"\u00c9mile", "\u00e9mile"},
        {"\u00c9MILE", "\u00e9mile"},
        {"\u00e9mile", "\u00e9mile"},
        {"ABC \u00c9\u0394\u0416 x", "abc \u00e9\u03b4\u0436 x"},
        // Greek: capital, medial and final sigma have one key.
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"},
        {"\u03bf\u03b4\u03bf\u03c2", "\u03bf\u03b4\u03bf\u03c3"},
        // German sharp s meets its capital spelling.
        {"Stra\u00dfe", "strasse"},
        {"STRASSE", "strasse"},
        {"\u1e9e", "ss"},
        // Turkish dotted capital I: the default (not Turkish) mapping, i + combining dot;
        // plain I stays i and dotless i stays itself.
        {"\u0130stanbul", "i\u0307stanbul"},
        {"A\u0130B", "ai\u0307b"},
        {"I\u0131", "i\u0131"},
        {"\u65e5\u672c \uac00", "\u65e5\u672c \uac00"},
        {"\U00010400x", "\U00010428x"},  // beyond the BMP (Deseret)
        // Bytes that are not UTF-8 come out as they went in.
        {"\xffZ", "\xffz"},
        {"Z\xff\xc3Q", "z\xff\xc3q"},
        {"\xed\xa0\x80\u00c9", "\xed\xa0\x80\u00e9"},
        {"\xc0\xafZ", "\xc0\xafz"},
        {"\u00c9\x80", "\u00e9\x80"},
        {"\u00c9\xc3", "\u00e9\xc3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::lower(c.in), c.out) << c.in;
        std::string appended = "Kept ";
        text::append_lower(c.in, appended);
        EXPECT_EQ(appended, "Kept " + c.out) << c.in;
    }
}

TEST(Text, LowerAsciiTouchesAsciiLettersOnly) {
    EXPECT_EQ(text::lower_ascii("\u00c9MILE Bold \xff"), "\u00c9mile bold \xff");
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    const Pair cases[] = {
        {"", ""},
        {"Vesta", "Vesta"},
        {" \t Vesta \u00a0", "Vesta"},  // no-break space
        {"\u3000\u2003", ""},           // ideographic space, em space
        {"\u00a0caf\u00e9\u2003", "caf\u00e9"},
        {"\x1c x \x1f\n\r\v\f", "x"},  // the ASCII separators count
        {"\u0085\u1680a b\u2028\u2029\u205f\u202f", "a b"},
        {"Vesta\u200b", "Vesta\u200b"},  // zero-width space is no space
        {"\ufeffVesta", "\ufeffVesta"},  // nor is the byte order mark
        {"x\xa0", "x\xa0"},              // a stray byte is never white space
        {"\x85x", "\x85x"},
        {"\xc0\xa0x", "\xc0\xa0x"},    // nor an overlong space
        {"\xe3\x80 x", "\xe3\x80 x"},  // a cut-short sequence before a space
        {"x\u00e9\u3000", "x\u00e9"},
        {"x\U0001F600 ", "x\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
    EXPECT_EQ(text::trim_end(" a\u00a0 "), " a");
}

TEST(Text, BlankIsEmptyOrOnlyWhiteSpace) {
    for (const char* s : {"", " ", "\t\n", "\u00a0\u3000\u2003\n"})
        EXPECT_TRUE(text::is_blank(s)) << s;
    for (const char* s : {"x", "\u200b", "\x85", " \xc2", "\u00a0.\u00a0"})
        EXPECT_FALSE(text::is_blank(s)) << s;
}

TEST(Text, SpaceAtGivesTheSequenceLength) {
    const std::string s = " \u00a0\u3000x";
    EXPECT_EQ(text::space_at(s, 0), 1u);
    EXPECT_EQ(text::space_at(s, 1), 2u);
    EXPECT_EQ(text::space_at(s, 3), 3u);
    EXPECT_EQ(text::space_at(s, 6), 0u);
}

}  // namespace
