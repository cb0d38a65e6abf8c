/*
 * Checks the two colour themes as data and the functions that work on them. The first tests fix
 * the form of the colours, their order and the lookups by name, including what a wrong name does.
 * The next ones pin the rule by which contrast_on picks dark or light text for a fill, and check
 * contrast_ratio against known values. The last test joins the two: it runs contrast_ratio over
 * the text and fill pairs of both themes, so a changed colour that becomes hard to read fails
 * there.
 */
#include "theme.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace quirelle::theme;

namespace {

// Names that Theme::color accepts and that hold a colour. "name" is accepted too but is no colour,
// so it is absent; a new colour field must be added here to be checked.
const char* const kColourFields[] = {"bg",   "panel",  "panel2",     "ink",      "muted",
                                     "line", "orange", "yellow",     "blue",     "pink",
                                     "star", "extras", "on_primary", "on_accent"};

}  // namespace

TEST(Theme, EveryColourIsHashAndSixLowerCaseHexDigits) {
    const std::regex colour("#[0-9a-f]{6}");
    for (const auto& [name, theme] : THEMES) {
        for (const char* field : kColourFields) {
            // regex_match must cover the whole string, so a seventh digit or a trailing space
            // fails. It has no overload for a string_view, hence the std::string.
            EXPECT_TRUE(std::regex_match(std::string(theme->color(field)), colour))
                << name << "." << field;
        }
        for (const auto& [key, value] : theme->cat) {
            EXPECT_TRUE(std::regex_match(std::string(value), colour)) << name << ".cat." << key;
        }
    }
}

TEST(Theme, ThemesMapsNamesInOrder) {
    ASSERT_EQ(THEMES.size(), 2u);
    EXPECT_EQ(THEMES[0].first, "light");
    // Compares addresses: the list must point at the LIGHT and DARK objects themselves, not at
    // equal copies.
    EXPECT_EQ(THEMES[0].second, &LIGHT);
    EXPECT_EQ(THEMES[1].first, "dark");
    EXPECT_EQ(THEMES[1].second, &DARK);
    EXPECT_EQ(LIGHT.color("name"), "light");
    EXPECT_EQ(DARK.color("name"), "dark");
}

TEST(Theme, SharedAndDerivedColoursAgree) {
    EXPECT_EQ(LIGHT.ink, DARK.panel);
    EXPECT_EQ(DARK.star, DARK.yellow);
    EXPECT_EQ(DARK.extras, DARK.pink);
    // On the light panels the marks take the deeper pink that script names take.
    EXPECT_EQ(LIGHT.extras, LIGHT.cat_color("script"));
    // Orange and yellow are common to both themes, while the symbol and other categories follow
    // each theme's own muted colour.
    for (const Theme* t : {&LIGHT, &DARK}) {
        EXPECT_EQ(t->orange, "#f08306");
        EXPECT_EQ(t->yellow, "#ebb108");
        EXPECT_EQ(t->cat_color("symbol"), t->muted);
        EXPECT_EQ(t->cat_color("other"), t->muted);
    }
    EXPECT_EQ(LIGHT.cat_color("mono"), LIGHT.cat_color("sans"));
    EXPECT_EQ(DARK.cat_color("mono"), "#7ec8d6");
    // An unknown category gives an empty optional, unlike an unknown field name, which makes
    // color() throw.
    EXPECT_EQ(LIGHT.cat_color("nonsense"), std::nullopt);
}

TEST(Theme, CategoryKeysInBindingOrder) {
    const char* const keys[] = {"serif", "sans", "script", "display", "mono", "symbol", "other"};
    for (const Theme* t : {&LIGHT, &DARK}) {
        // The loop runs to the size of cat, so keys needs an entry for each category a theme has.
        for (size_t i = 0; i < t->cat.size(); ++i) EXPECT_EQ(t->cat[i].first, keys[i]);
    }
}

TEST(Theme, ColorOfUnknownFieldThrows) {
    EXPECT_EQ(LIGHT.color("panel2"), "#f7fbfc");
    // "cat" is a member of the theme but not a single colour, so it is refused like an unknown
    // name. Names are also case-sensitive, as "Panel" shows.
    EXPECT_THROW(LIGHT.color("cat"), std::invalid_argument);
    EXPECT_THROW(LIGHT.color("Panel"), std::invalid_argument);
    EXPECT_THROW(LIGHT.color(""), std::invalid_argument);
}

// Only the exact text "dark" selects the dark theme. Other spellings, extra spaces, an empty
// string and no value at all fall back to light without an error.
TEST(Theme, ResolveTheme) {
    EXPECT_EQ(&resolve_theme("dark"), &DARK);
    EXPECT_EQ(&resolve_theme("Dark"), &LIGHT);
    EXPECT_EQ(&resolve_theme("DARK"), &LIGHT);
    EXPECT_EQ(&resolve_theme(" dark"), &LIGHT);
    EXPECT_EQ(&resolve_theme(""), &LIGHT);
    EXPECT_EQ(&resolve_theme(std::nullopt), &LIGHT);
    EXPECT_EQ(&resolve_theme("light"), &LIGHT);
}

// What each theme colour takes, as the themes were designed.
TEST(ContrastOn, ThemeColours) {
    struct Case {
        const Theme* theme;
        const char* field;
        bool dark_text;
    };
    const Case cases[] = {
        {&LIGHT, "bg", true},     {&LIGHT, "panel", true},   {&LIGHT, "panel2", true},
        {&LIGHT, "line", true},   {&LIGHT, "yellow", true},  {&LIGHT, "ink", false},
        {&LIGHT, "muted", false}, {&LIGHT, "orange", false}, {&LIGHT, "blue", false},
        {&LIGHT, "pink", true},   {&DARK, "ink", true},      {&DARK, "muted", true},
        {&DARK, "yellow", true},  {&DARK, "pink", true},     {&DARK, "bg", false},
        {&DARK, "panel", false},  {&DARK, "panel2", false},  {&DARK, "line", false},
        {&DARK, "orange", false}, {&DARK, "blue", false},
    };
    for (const Case& c : cases) {
        // The table says only dark or light; the colours themselves come from the theme,
        // on_primary being the dark text and on_accent the light.
        const auto expected = c.dark_text ? c.theme->on_primary : c.theme->on_accent;
        EXPECT_EQ(contrast_on(c.theme->color(c.field), *c.theme), expected)
            << c.theme->name << "." << c.field;
    }
    EXPECT_EQ(contrast_on(*DARK.cat_color("mono"), DARK), DARK.on_primary);
}

// The luma figures agree with weights 0.2126, 0.7152 and 0.0722 on the plain byte values. For
// #8aa3b8, that is 138, 163 and 184, they give 159.2, and divided by 255 that is 0.6243.
TEST(ContrastOn, EdgesOfTheRule) {
    // Dark muted sits just above the threshold (luma 0.6243), dark blue below (0.5572).
    EXPECT_EQ(contrast_on("#8aa3b8", DARK), "#1a1a1a");
    EXPECT_EQ(contrast_on("#2aa7be", DARK), DARK.on_accent);
    // Grey 158 has luma 0.6196 and grey 159 0.6235: the step lies between them.
    EXPECT_EQ(contrast_on("#9e9e9e", LIGHT), "#ffffff");
    // Hex 9e is 158 and 9f is 159, so these two neighbouring greys leave the threshold no room to
    // move by a whole step.
    EXPECT_EQ(contrast_on("#9f9f9f", LIGHT), "#1a1a1a");
    // Leading '#'s are all removed; a missing '#' is fine too.
    EXPECT_EQ(contrast_on("##ffffff", LIGHT), "#1a1a1a");
    EXPECT_EQ(contrast_on("ffffff", LIGHT), "#1a1a1a");
    EXPECT_EQ(contrast_on("#FFFFFF", LIGHT), "#1a1a1a");
    // Anything but six characters is white text, unread.
    for (const char* odd : {"#fff", "#", "", "#fffffff", "#ffffff "}) {
        // Length is counted after the '#'s are removed and without trimming, so "#ffffff " has
        // seven characters and is not read as white.
        EXPECT_EQ(contrast_on(odd, LIGHT), "#ffffff") << odd;
    }
    // Six characters, but not hex digits: this also ends in white text, not in an exception.
    EXPECT_EQ(contrast_on("#zzzzzz", LIGHT), "#ffffff");
}

TEST(ContrastRatio, KnownValues) {
    // Black on white is the largest ratio there is, (1 + 0.05) / (0 + 0.05) = 21. Swapping the two
    // colours changes nothing, and a colour against itself gives 1.
    EXPECT_DOUBLE_EQ(contrast_ratio("#000000", "#ffffff"), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio("#ffffff", "#000000"), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio("#43526b", "#43526b"), 1.0);
    // The lightest grey that passes 4.5 on white, and the next one, which does not.
    EXPECT_NEAR(contrast_ratio("#767676", "#ffffff"), 4.54, 0.005);
    EXPECT_LT(contrast_ratio("#777777", "#ffffff"), 4.5);
    // Read as contrast_on reads colours; anything else has no contrast.
    EXPECT_DOUBLE_EQ(contrast_ratio("##000000", "FFFFFF"), 21.0);
    for (const char* odd : {"#fff", "", "#zzzzzz"}) {
        // 1.0 is the lowest ratio possible, so a malformed theme colour fails the minimums in the
        // next test instead of slipping through.
        EXPECT_DOUBLE_EQ(contrast_ratio(odd, "#000000"), 1.0) << odd;
    }
}

// Text against its fill wherever the window lets theme colours meet, in both themes: at
// least 4.5 for text, 3 for the star (large).
TEST(ContrastRatio, EveryPairingIsReadable) {
    // Text and fill are field names, looked up in each theme in turn; where only explains a
    // failure. A misspelt name makes color() throw, so a pair cannot be skipped unnoticed.
    struct Pairing {
        const char* text;
        const char* fill;
        double minimum;
        const char* where;
    };
    const Pairing pairings[] = {
        {"ink", "bg", 4.5, "header, status line, dialogs"},
        {"ink", "panel", 4.5, "cards and the list"},
        {"ink", "panel2", 4.5, "fields, chips, the selected row, specimens"},
        {"muted", "bg", 4.5, "header captions, the status line"},
        {"muted", "panel", 4.5, "captions, names in the list, hints"},
        {"muted", "panel2", 4.5, "waterfall sizes, chart headings"},
        {"on_primary", "orange", 4.5, "primary buttons"},
        {"on_primary", "yellow", 4.5, "primary buttons under the pointer"},
        {"on_primary", "pink", 4.5, "buttons under the pointer"},
        {"on_accent", "blue", 4.5, "blue buttons, selected sort buttons, selections"},
        {"blue", "panel", 4.5, "\"not installed\" in the list"},
        {"blue", "panel2", 4.5, "\"not installed\" on the selected row, offers"},
        {"extras", "panel", 4.5, "the list's marks"},
        {"extras", "panel2", 4.5, "the selected row's marks"},
        {"star", "panel", 3.0, "favourite stars"},
        {"star", "panel2", 3.0, "the selected row's star"},
    };
    for (const auto& [name, t] : THEMES) {
        for (const Pairing& p : pairings) {
            EXPECT_GE(contrast_ratio(t->color(p.text), t->color(p.fill)), p.minimum)
                << name << ": " << p.text << " on " << p.fill << " (" << p.where << ")";
        }
        // Category names in the list, on a row and on the selected row.
        for (const auto& [key, colour] : t->cat) {
            for (const char* fill : {"panel", "panel2"}) {
                EXPECT_GE(contrast_ratio(colour, t->color(fill)), 4.5)
                    << name << ": category " << key << " on " << fill;
            }
        }
        // What contrast_on picks for the fills it is given: pills, selected chips, licence
        // chips, dialog buttons.
        std::vector<std::pair<std::string, std::string_view>> fills = {
            {"blue", t->blue}, {"pink", t->pink}, {"yellow", t->yellow}, {"muted", t->muted}};
        // The label is put together here and needs a string of its own, while the colour is only a
        // view into the theme's data.
        for (const auto& [key, colour] : t->cat)
            fills.emplace_back("category " + std::string(key), colour);
        for (const auto& [what, fill] : fills) {
            // Orange is not among these fills: contrast_on would choose on_accent for it, whereas
            // the table above pairs it with on_primary.
            EXPECT_GE(contrast_ratio(contrast_on(fill, *t), fill), 4.5) << name << ": on " << what;
        }
    }
}
