#pragma once
// The two colour themes and the rule that picks readable text for a fill colour. Colours are
// "#rrggbb" texts (lower-case hex); the window turns them into its toolkit's colours.
//
// Readable in both themes: text on its fill has a contrast ratio of at least 4.5 (3 for the
// star, large), wherever the window lets two colours meet. Hence the light theme draws its
// star, extra-glyph marks and category names in deeper shades than its bright accents, and
// text on the dark theme's bright blue is dark.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quirelle::theme {

// Category key -> colour, in the binding category order followed by "other".
using CategoryColors = std::array<std::pair<std::string_view, std::string_view>, 7>;

// Immutable: the themes are constants and the window holds a pointer to one of them.
struct Theme {
    std::string_view name;
    std::string_view bg;
    std::string_view panel;
    std::string_view panel2;
    std::string_view ink;
    std::string_view muted;
    std::string_view line;
    std::string_view orange;
    std::string_view yellow;
    std::string_view blue;
    std::string_view pink;
    std::string_view star;
    std::string_view extras;
    std::string_view on_primary;
    std::string_view on_accent;
    CategoryColors cat;

    // The value of a colour field ("bg", "ink", ...; "name" gives the theme's name).
    // Throws std::invalid_argument for a name that is no such field: theme tags only ever
    // carry field names, so anything else is a programming error worth seeing.
    std::string_view color(std::string_view field) const;

    // The colour of a category; nullopt for a key the theme has none for (callers then
    // use `muted` themselves).
    std::optional<std::string_view> cat_color(std::string_view key) const;
};

inline constexpr std::string_view ORANGE = "#f08306";
inline constexpr std::string_view YELLOW = "#ebb108";
inline constexpr std::string_view BLUE = "#0a7a90";
inline constexpr std::string_view PINK = "#ef8ab1";

inline constexpr Theme LIGHT{
    .name = "light",
    .bg = "#e7f2f5",
    .panel = "#ffffff",
    .panel2 = "#f7fbfc",
    .ink = "#12243a",
    .muted = "#43526b",
    .line = "#cddfea",
    .orange = ORANGE,
    .yellow = YELLOW,
    .blue = BLUE,
    .pink = PINK,
    .star = "#c86800",
    .extras = "#b8336a",
    .on_primary = "#1a1a1a",
    .on_accent = "#ffffff",
    .cat = {{
        {"serif", "#b45309"},
        {"sans", BLUE},
        {"script", "#b8336a"},
        {"display", "#8a6a00"},
        {"mono", BLUE},
        {"symbol", "#43526b"},
        {"other", "#43526b"},
    }},
};

inline constexpr Theme DARK{
    .name = "dark",
    .bg = "#0c1824",
    .panel = "#12243a",
    .panel2 = "#1a3348",
    .ink = "#f4fafb",
    .muted = "#8aa3b8",
    .line = "#2c5368",
    .orange = ORANGE,
    .yellow = YELLOW,
    .blue = "#2aa7be",
    .pink = "#f3a4c2",
    .star = YELLOW,
    .extras = "#f3a4c2",
    .on_primary = "#1a1a1a",
    .on_accent = "#0c1824",
    .cat = {{
        {"serif", ORANGE},
        {"sans", "#2aa7be"},
        {"script", "#f3a4c2"},
        {"display", YELLOW},
        {"mono", "#7ec8d6"},
        {"symbol", "#8aa3b8"},
        {"other", "#8aa3b8"},
    }},
};

// Name -> theme, light first.
inline constexpr std::array<std::pair<std::string_view, const Theme*>, 2> THEMES = {{
    {"light", &LIGHT},
    {"dark", &DARK},
}};

// The stored theme name "dark" (exactly) gives DARK; anything else, absent included, LIGHT.
const Theme& resolve_theme(std::optional<std::string_view> name);

// The theme's on_primary (dark text) when the fill's Rec. 709 luma of the stored sRGB values
// is above 0.62, else on_accent. A fill that is not six hex digits after its leading '#'s
// gives on_accent. Meant for the themes' accents (category colours, blue, pink, yellow,
// muted): in the dark theme on_accent is dark too.
std::string_view contrast_on(std::string_view fill, const Theme& theme);

// The WCAG 2 contrast ratio of two colours written as contrast_on reads them: 1 (none) to
// 21 (black on white); 1 when either is not a colour.
double contrast_ratio(std::string_view a, std::string_view b);

}  // namespace quirelle::theme
