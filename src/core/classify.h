#pragma once
// Style category of a face from its name, PANOSE, IBM class, pitch and the system's hint.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quirelle::classify {

// Binding order: list groups, filter chips and the tie-break of majority_category.
inline constexpr std::array<std::string_view, 6> CATEGORIES = {"serif",   "sans", "script",
                                                               "display", "mono", "symbol"};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> CATEGORY_LABELS = {{
    {"serif", "Serif"},
    {"sans", "Sans"},
    {"script", "Script"},
    {"display", "Display"},
    {"mono", "Mono"},
    {"symbol", "Symbol"},
    {"other", "Other"},
}};

// The label of a category key; empty for a key without one.
std::string_view category_label(std::string_view key);

// OS/2 sFamilyClass high byte -> category; other classes decide nothing.
inline constexpr std::array<std::pair<int, std::string_view>, 11> IBM = {{
    {1, "serif"},
    {2, "serif"},
    {3, "serif"},
    {4, "serif"},
    {5, "serif"},
    {6, "serif"},
    {7, "serif"},
    {8, "sans"},
    {9, "display"},
    {10, "script"},
    {12, "symbol"},
}};

// PANOSE bFamilyType -> category (3 Latin Hand Written, 4 Latin Decorative, 5 Latin Symbol).
inline constexpr std::array<std::pair<int, std::string_view>, 3> PANOSE_FAMILY = {{
    {3, "script"},
    {4, "display"},
    {5, "symbol"},
}};
// PANOSE bSerifStyle values that mean sans under bFamilyType 2 (Normal, Obtuse,
// Perpendicular Sans, Rounded).
inline constexpr std::array<int, 4> PANOSE_SANS_SERIF_STYLES = {11, 12, 13, 15};

using WordList = std::span<const std::string_view>;
extern const WordList SYMBOL_WORDS;
extern const WordList MONO_WORDS;
extern const WordList SCRIPT_WORDS;
extern const WordList DISPLAY_WORDS;
extern const WordList SANS_WORDS;
extern const WordList SERIF_WORDS;

// Whole-word test on an already lower-cased name; separators are white space, + _ / -.
bool name_has(std::string_view lower_name, WordList words);

struct FaceTraits {
    std::string_view family_name = {};
    std::optional<int> panose_family = std::nullopt;      // bFamilyType
    std::optional<int> panose_serif = std::nullopt;       // bSerifStyle
    std::optional<int> panose_proportion = std::nullopt;  // bProportion
    std::optional<int> ibm_class = std::nullopt;          // sFamilyClass >> 8
    bool is_fixed_pitch = false;
    std::optional<std::string_view> gdi_hint = std::nullopt;
};

// Usage: classify_face({.family_name = name, .panose_family = 2, .is_fixed_pitch = true})
std::string classify_face(const FaceTraits& face);

// The family bits (lfPitchAndFamily & 0xF0) that Windows' GDI reports for a face, derived as
// GDI derives them from the face's own tables: PANOSE bFamilyType 3 FF_SCRIPT, 4
// FF_DECORATIVE; otherwise a fixed-pitch face (post isFixedPitch, or PANOSE bProportion 9)
// FF_MODERN; otherwise bSerifStyle 2-10 FF_ROMAN, 11-15 FF_SWISS; else FF_DONTCARE. A Latin
// Symbol (5) or absent family type counts as text. Lets Linux give the classifier the hint
// the system family list gives it on Windows.
unsigned windows_family_bits(const FaceTraits& face);
// The category of family bits, as the system family list maps them ("other" for FF_DONTCARE).
std::string family_bits_category(unsigned bits);

// What a face's outlines show (measured where the tables leave its style open); each value
// absent when the face lacks the letters it needs.
struct ShapeEvidence {
    std::optional<double> serif_ratio{};   // ink at the stem foot / stem width: ~1 sans, 2+ serif
    std::optional<bool> equal_advances{};  // letters and digits all advance alike
    std::optional<double> overhang_share{};  // lower-case letters whose ink runs past their box
    std::optional<double> stem_pieces{};   // separate runs of ink across a stem: 1 plain
    std::optional<double> stem_points{};   // outline points of a stem letter: hundreds rough
    std::optional<bool> declared_italic{};  // OS/2 fsSelection (or head macStyle) says italic
    std::optional<double> stem_weight{};   // stem width half way up / the letter's height
    std::optional<int> declared_weight{};  // OS/2 usWeightClass
};
// Joined scripts run most letters into the next: overhang_share from here on.
inline constexpr double JOINED_AT_LEAST = 0.5;
// The category the outlines alone give, "other" when they say nothing clear.
std::string classify_from_shape(const ShapeEvidence& shape);
// Whether the tables' evidence for `category` is weak enough to be checked against the
// outlines: the rules found nothing ("other"), or a bare PANOSE block (bFamilyType and
// bSerifStyle set, bProportion 0 "Any", no IBM class) made it serif.
bool shape_may_decide(const FaceTraits& face, std::string_view category);
// The category once the outlines are heard: for "other" whatever they give; for a bare PANOSE
// serif only a clear "sans" or "display" (stems without serifs, decorated stems).
std::string refine_with_shape(std::string_view category, const ShapeEvidence& shape);
std::string classify_from_name(std::string_view name);
std::string majority_category(std::span<const std::string> votes);

}  // namespace quirelle::classify
