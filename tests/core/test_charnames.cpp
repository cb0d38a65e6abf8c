// Characters by name: the matching rules over a small list, then the platform's own names.

#include <gtest/gtest.h>

#include <algorithm>

#include "charnames.h"

using namespace quirelle::charnames;
using Cps = std::vector<char32_t>;

namespace {

const NameIndex& small_index() {
    static const NameIndex index({
        {0x2603, "SNOWMAN"},
        {0x26C7, "BLACK SNOWMAN"},
        {0x26C4, "SNOWMAN WITHOUT SNOW"},
        {0x2190, "LEFTWARDS ARROW"},
        {0x27A4, "BLACK RIGHTWARDS ARROWHEAD"},
        {0x25C0, "BLACK LEFT-POINTING TRIANGLE"},
        {0x002D, "HYPHEN-MINUS"},
        {0x2212, "MINUS SIGN"},
        {0x03B1, "GREEK SMALL LETTER ALPHA"},
        {0x0391, "GREEK CAPITAL LETTER ALPHA"},
        {0x1D6C2, "MATHEMATICAL BOLD SMALL ALPHA"},
        {0x01A2, "LATIN CAPITAL LETTER OI"},
        {0x01A2, "LATIN CAPITAL LETTER GHA"},  // a correction: a second name
        {0x2603, "SNOWMAN"},                   // listed twice: counts once
    });
    return index;
}

}  // namespace

TEST(CharNames, WholeWordsCaseIgnoredInCodePointOrder) {
    struct Case {
        const char* query;
        Cps found;
        bool exact;
    };
    const Case cases[] = {
        // The whole name first, then the others in code point order.
        {"snowman", {0x2603, 0x26C4, 0x26C7}, true},
        {"Snowman Without  Snow", {0x26C4}, true},
        {"black snowman", {0x26C7}, true},
        {"snow", {0x26C4}, false},   // a whole word, not a part of SNOWMAN
        {"arrow", {0x2190}, false},  // not ARROWHEAD
        {"black", {0x25C0, 0x26C7, 0x27A4}, false},
        {"alpha small", {0x03B1, 0x1D6C2}, false},  // words in any order
        {"greek small letter alpha", {0x03B1}, true},
        {"pointing", {0x25C0}, false},  // hyphens part words
        {"minus", {0x002D, 0x2212}, false},
        {"hyphen-minus", {0x002D}, true},
        {"letter gha", {0x01A2}, false},            // the correction finds it too
        {"latin capital letter", {0x01A2}, false},  // both names match: once
        {"rightwards arrow", {}, false},
        {"", {}, false},
        {"   - ", {}, false},
        {"snowman!", {}, false},  // no name holds "!"
        {"caf\xC3\xA9", {}, false},
    };
    for (const Case& c : cases) {
        const Matches m = small_index().find(c.query);
        EXPECT_EQ(m.codepoints, c.found) << c.query;
        EXPECT_EQ(m.exact, c.exact) << c.query;
        EXPECT_FALSE(m.more) << c.query;
    }
}

TEST(CharNames, LimitKeepsTheWholeNameAndFlagsTheRest) {
    std::vector<std::pair<char32_t, std::string>> names;
    for (char32_t cp = 0x100; cp < 0x110; ++cp) names.emplace_back(cp, "TEST SIGN");
    names.emplace_back(0x200, "TEST");
    const NameIndex index(std::move(names));

    Matches m = index.find("test", 3);
    EXPECT_EQ(m.codepoints, (Cps{0x200, 0x100, 0x101}));
    EXPECT_TRUE(m.exact);
    EXPECT_TRUE(m.more);

    m = index.find("test sign", 16);
    EXPECT_EQ(m.codepoints.size(), 16u);
    EXPECT_FALSE(m.more);
    EXPECT_TRUE(index.find("test sign", 15).more);

    EXPECT_EQ(index.name_of(0x200), "TEST");
    EXPECT_EQ(index.name_of(0x201), "");
}

TEST(CharNames, PlatformNames) {
    if (!names_available()) GTEST_SKIP() << "no character names in this build";
    const NameIndex& names = system_names();
    EXPECT_GT(names.size(), 100000u);
    EXPECT_EQ(names.name_of(0x2603), "SNOWMAN");

    Matches m = names.find("snowman");
    ASSERT_FALSE(m.codepoints.empty());
    EXPECT_EQ(m.codepoints[0], 0x2603u);
    EXPECT_TRUE(m.exact);
    for (char32_t cp : {0x26C4, 0x26C7})
        EXPECT_NE(std::find(m.codepoints.begin(), m.codepoints.end(), cp), m.codepoints.end());

    m = names.find("greek small letter alpha");
    ASSERT_FALSE(m.codepoints.empty());
    EXPECT_EQ(m.codepoints[0], 0x03B1u);
    EXPECT_TRUE(m.exact);

    m = names.find("Arrow");
    EXPECT_FALSE(m.exact);
    EXPECT_TRUE(std::is_sorted(m.codepoints.begin(), m.codepoints.end()));
    EXPECT_NE(std::find(m.codepoints.begin(), m.codepoints.end(), 0x2190), m.codepoints.end());
    for (char32_t cp : m.codepoints)  // a whole word: never ARROWHEAD or ARROWS alone
        EXPECT_NE(names.name_of(cp).find("ARROW"), std::string_view::npos);

    // A name correction, an algorithmic name, a search capped, a name that does not exist.
    EXPECT_EQ(names.find("latin capital letter gha").codepoints, Cps{0x01A2});
    // The ideograph itself and SQUARED CJK UNIFIED IDEOGRAPH-4E00.
    EXPECT_EQ(names.find("cjk unified ideograph-4e00").codepoints, (Cps{0x4E00, 0x1F229}));
    m = names.find("ideograph");
    EXPECT_EQ(m.codepoints.size(), MATCH_LIMIT);
    EXPECT_TRUE(m.more);
    EXPECT_TRUE(names.find("xyzzy plugh").codepoints.empty());
}
