/*
 * Sorts a font face into a category key such as "serif" or "mono" by asking its sources in a fixed
 * order until one answers. Fixed pitch and words in the family name come first, then the PANOSE
 * digits, the IBM class and the GDI hint, with "other" when all are silent. shape_may_decide then
 * tells whether measured outlines may settle or overturn that answer, and refine_with_shape
 * applies them. majority_category merges several such keys into one, and two further functions
 * translate to and from the Windows family bits.
 */
#include "classify.h"

#include <algorithm>
#include <vector>

#include "text.h"

namespace quirelle::classify {

namespace {

using namespace std::string_view_literals;

// Entries in these lists must be lower case: classify_from_name and classify_face lower the name
// first, and name_has compares bytes exactly.
constexpr std::array kSymbol = {"symbol"sv, "dingbat"sv, "wingding"sv, "webding"sv,
                                "emoji"sv,  "icon"sv,    "pi "sv};
constexpr std::array kMono = {"mono"sv,  "console"sv, "courier"sv, "typewriter"sv,
                              "fixed"sv, "code"sv,    "terminal"sv};
// Matching is by whole word, so "hand" does not hit "handwriting" and each joined form needs its
// own entry.
constexpr std::array kScript = {"script"sv,      "cursive"sv,     "handwriting"sv,
                                "handwrite"sv,   "handwritten"sv, "hand"sv,
                                "calligraphy"sv, "calligraphic"sv, "brush"sv,
                                "handletter"sv,  "hand letter"sv};
// Outline, inline, shadow, stencil and sketch name a drawing of the letters, not a text face.
constexpr std::array kDisplay = {"display"sv, "decorative"sv, "poster"sv,  "blackletter"sv,
                                 "fraktur"sv, "uncial"sv,     "graffiti"sv, "comic"sv,
                                 "outline"sv, "inline"sv,     "shadow"sv,  "stencil"sv,
                                 "sketch"sv};
constexpr std::array kSans = {"sans"sv, "grotesk"sv, "grotesque"sv};
constexpr std::array kSerif = {"serif"sv, "mincho"sv, "didot"sv, "bodoni"sv, "garamond"sv};

// Separators: white space (text::is_space), "+", "_", "/", "-".
// Returns the byte length of the separator that starts at i, 0 when none does.
size_t separator_at(std::string_view s, size_t i) {
    // Reads s[i] unchecked, so i must lie inside the string; name_has tests for the end of the
    // name before it calls.
    const char b = s[i];
    if (b == '+' || b == '_' || b == '/' || b == '-') return 1;
    return text::space_at(s, i);
}

// Whether a separator ends exactly at byte `end` (exclusive).
bool separator_ends_at(std::string_view s, size_t end) {
    // Looks back one to three bytes, since a white-space character may take several in UTF-8. The
    // length found must equal the distance stepped back, or the separator would end somewhere
    // other than `end`; `len <= end` keeps the start from running below zero.
    for (size_t len = 1; len <= 3 && len <= end; ++len) {
        if (separator_at(s, end - len) == len) return true;
    }
    return false;
}

// A key outside CATEGORIES ranks after all the listed ones; classify_face also uses this to reject
// unknown hints.
int category_rank(std::string_view key) {
    const auto it = std::find(CATEGORIES.begin(), CATEGORIES.end(), key);
    return it == CATEGORIES.end() ? int(CATEGORIES.size()) : int(it - CATEGORIES.begin());
}

}  // namespace

const WordList SYMBOL_WORDS = kSymbol;
const WordList MONO_WORDS = kMono;
const WordList SCRIPT_WORDS = kScript;
const WordList DISPLAY_WORDS = kDisplay;
const WordList SANS_WORDS = kSans;
const WordList SERIF_WORDS = kSerif;

std::string_view category_label(std::string_view key) {
    for (const auto& [k, label] : CATEGORY_LABELS) {
        if (k == key) return label;
    }
    return {};
}

// A hit inside a longer word does not end the search: in "monoline mono" the "mono" at 0 fails
// because "l" follows, and the one at 9 matches.
bool name_has(std::string_view name, WordList words) {
    for (std::string_view word : words) {
        if (word.empty()) continue;
        for (size_t pos = name.find(word); pos != std::string_view::npos;
             pos = name.find(word, pos + 1)) {
            const size_t end = pos + word.size();
            const bool before = pos == 0 || separator_ends_at(name, pos);
            const bool after = end == name.size() || separator_at(name, end) > 0;
            if (before && after) return true;
        }
    }
    return false;
}

std::string classify_from_name(std::string_view name) {
    const std::string lower = text::lower_ascii(name);
    // The first list with a hit wins, so the order settles names with several words: "sans serif"
    // holds words of both lists and becomes "sans".
    static const std::array<std::pair<const WordList*, std::string_view>, 6> kOrder = {{
        {&SYMBOL_WORDS, "symbol"},
        {&MONO_WORDS, "mono"},
        {&SCRIPT_WORDS, "script"},
        {&DISPLAY_WORDS, "display"},
        {&SANS_WORDS, "sans"},
        {&SERIF_WORDS, "serif"},
    }};
    for (const auto& [words, key] : kOrder) {
        if (name_has(lower, *words)) return std::string(key);
    }
    return "other";
}

std::string classify_face(const FaceTraits& face) {
    const std::string lower = text::lower_ascii(face.family_name);
    // Fixed pitch outranks the name, so a fixed-pitch "Foo Script" is "mono". With a symbol word
    // the test is passed over, and the name lookup, which tries symbols first, answers "symbol".
    if ((face.is_fixed_pitch || face.panose_proportion == 9) && !name_has(lower, SYMBOL_WORDS)) {
        return "mono";
    }
    if (std::string by_name = classify_from_name(lower); by_name != "other") return by_name;
    if (face.panose_family) {
        for (const auto& [type, key] : PANOSE_FAMILY) {
            if (type == *face.panose_family) return std::string(key);
        }
        // A serif style that none of these tests accepts gives no answer here, and the IBM class
        // is asked next.
        if (*face.panose_family == 2 && face.panose_serif) {
            const int serif = *face.panose_serif;
            if (std::find(PANOSE_SANS_SERIF_STYLES.begin(), PANOSE_SANS_SERIF_STYLES.end(),
                          serif) != PANOSE_SANS_SERIF_STYLES.end()) {
                return "sans";
            }
            if (serif == 14) return "display";
            if (serif >= 2 && serif <= 10) return "serif";
        }
    }
    if (face.ibm_class) {
        for (const auto& [cls, key] : IBM) {
            if (cls == *face.ibm_class) return std::string(key);
        }
    }
    if (face.gdi_hint && category_rank(*face.gdi_hint) < int(CATEGORIES.size())) {
        return std::string(*face.gdi_hint);
    }
    return "other";
}

// Script and decorative families are tested before fixed pitch, the reverse of classify_face, so a
// fixed-pitch face of PANOSE family 3 yields FF_SCRIPT. A missing serif style counts as 0 and ends
// in FF_DONTCARE.
unsigned windows_family_bits(const FaceTraits& face) {
    constexpr unsigned FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30,
                       FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;
    if (face.panose_family == 3) return FF_SCRIPT;
    if (face.panose_family == 4) return FF_DECORATIVE;
    if (face.is_fixed_pitch || face.panose_proportion == 9) return FF_MODERN;
    const int serif = face.panose_serif.value_or(0);
    if (serif >= 2 && serif <= 10) return FF_ROMAN;
    if (serif >= 11 && serif <= 15) return FF_SWISS;
    return FF_DONTCARE;
}

std::string family_bits_category(unsigned bits) {
    // Only the high four bits carry the family; the mask drops the low ones, so 0x22 reads as
    // 0x20, "sans".
    switch (bits & 0xF0) {
        case 0x10:
            return "serif";
        case 0x20:
            return "sans";
        case 0x30:
            return "mono";
        case 0x40:
            return "script";
        case 0x50:
            return "display";
        default:
            return "other";
    }
}

namespace {

// Thresholds measured on a labelled set of families (bench/labelled-set).
constexpr double SERIF_AT_LEAST = 1.6;  // plain stems stay within 1.2; serifs reach 2 and more
// Ratios between this and SERIF_AT_LEAST prove nothing: at 1.4 classify_from_shape finds neither
// sans nor serif.
constexpr double SANS_AT_MOST = 1.2;
constexpr double DECORATED_PIECES = 2;   // inline, outline, shadow: two runs across a stem
constexpr double ROUGH_POINTS = 80;      // sketched stems; plain ones need under 60
// Ruled stems without serifs take 4 to 28 points; one traced from a pen stroke takes dozens.
// Italics are left out: their curved stems take as many.
constexpr double TRACED_POINTS = 30;

// A face that calls itself regular yet draws hairline or fat stems is made for large sizes:
// text faces' regular stems take 0.065 to 0.25 of the letter's height.
constexpr double HAIRLINE_AT_MOST = 0.055;
constexpr double FAT_AT_LEAST = 0.3;
constexpr int REGULAR_WEIGHT_FROM = 350, REGULAR_WEIGHT_TO = 500;

bool extreme_stems(const ShapeEvidence& shape) {
    // An undeclared weight becomes 0, outside the regular range, so such a face is never called
    // extreme. At weight 400 a stem of 0.05 counts as extreme; at 700 even 0.35 does not.
    const int weight = shape.declared_weight.value_or(0);
    return weight >= REGULAR_WEIGHT_FROM && weight <= REGULAR_WEIGHT_TO && shape.stem_weight &&
           (*shape.stem_weight <= HAIRLINE_AT_MOST || *shape.stem_weight >= FAT_AT_LEAST);
}

bool decorated(const ShapeEvidence& shape) {
    return shape.stem_pieces >= DECORATED_PIECES || shape.stem_points >= ROUGH_POINTS ||
           extreme_stems(shape);
}

bool traced(const ShapeEvidence& shape) {
    return shape.declared_italic == false && shape.serif_ratio &&
           *shape.serif_ratio <= SANS_AT_MOST && shape.stem_points >= TRACED_POINTS;
}

}  // namespace

// Order matters: a traced face also has a ratio of at most 1.2, so it must be caught before the
// sans test. An upright face with ratio 1.1 and 40 stem points is "script"; with 20 points and no
// joined letters it is "sans".
std::string classify_from_shape(const ShapeEvidence& shape) {
    if (shape.equal_advances == true) return "mono";
    if (decorated(shape)) return "display";
    if (shape.overhang_share >= JOINED_AT_LEAST || traced(shape)) return "script";
    if (shape.serif_ratio >= SERIF_AT_LEAST) return "serif";
    // An empty optional compares less than a number, so without the presence check an unmeasured
    // ratio would pass as sans. The `>=` test above needs no such check.
    if (shape.serif_ratio && *shape.serif_ratio <= SANS_AT_MOST) return "sans";
    return "other";
}

// Besides "other", only a "serif" that rests on the PANOSE serif style alone is open to doubt. A
// proportion other than 0, a non-zero IBM class or a telling word in the name, such as "garamond",
// backs it up and closes the question.
bool shape_may_decide(const FaceTraits& face, std::string_view category) {
    if (category == "other") return true;
    const int serif = face.panose_serif.value_or(0);
    return category == "serif" && face.panose_family == 2 && serif >= 2 && serif <= 10 &&
           face.panose_proportion == 0 && face.ibm_class.value_or(0) == 0 &&
           classify_from_name(face.family_name) == "other";
}

std::string refine_with_shape(std::string_view category, const ShapeEvidence& shape) {
    if (category == "other") return classify_from_shape(shape);
    // Decoration is tested first, or an outlined face with plain stems would come out as "sans".
    if (decorated(shape)) return "display";
    // Plain stems, whatever the advances: pixel and Latin-in-CJK faces often advance alike.
    if (shape.serif_ratio && *shape.serif_ratio <= SANS_AT_MOST) return "sans";
    return std::string(category);
}

std::string majority_category(std::span<const std::string> votes) {
    if (votes.empty()) return "other";
    const bool all_other =
        std::all_of(votes.begin(), votes.end(), [](const std::string& v) { return v == "other"; });
    // (key, count) in first-counted order, so that ties outside CATEGORIES keep it.
    std::vector<std::pair<std::string_view, int>> counts;
    for (const std::string& v : votes) {
        // "other" counts only when nobody voted for anything else: two "other" and one "sans" give
        // "sans".
        if (!all_other && v == "other") continue;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.first == v; });
        if (it == counts.end()) {
            counts.emplace_back(v, 1);
        } else {
            ++it->second;
        }
    }
    // counts cannot be empty here: votes is not, and "other" is skipped only if a different vote
    // exists.
    const auto* best = &counts.front();
    for (const auto& entry : counts) {
        // Ties go to the category listed earlier in CATEGORIES; the strict comparison leaves the
        // first-counted key in place when ranks are equal too.
        if (entry.second > best->second ||
            (entry.second == best->second &&
             category_rank(entry.first) < category_rank(best->first))) {
            best = &entry;
        }
    }
    return std::string(best->first);
}

}  // namespace quirelle::classify
