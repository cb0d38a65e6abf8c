#pragma once
// The detail panel's rules without widgets: the faces of a family, which face is chosen,
// how a face's name becomes a font request, the summary and extras texts, the pills, and
// the texts and chip flow of the notes, projects and licence sections.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "theme.h"

namespace quirelle::rules {

using catalog::FaceRef;
using catalog::FamilyRecord;

inline constexpr std::array<std::string_view, 3> ITALIC_MARKS = {"italic", "oblique", "slanted"};
inline constexpr std::array<std::string_view, 3> BOLD_MARKS = {"bold", "black", "heavy"};

inline constexpr std::string_view PICK_A_FONT = "Pick a font";
inline constexpr std::string_view GLYPH_IDLE_TEXT =
    "Click a font to see its alphabet, symbols, and extra glyphs.";
inline constexpr std::string_view NO_PROJECTS_TEXT =
    "Not used in a project yet.  Press U to stamp the active one.";
inline constexpr std::string_view NO_ACTIVE_PROJECT_TEXT =
    "Set a project in the top bar first, then press U to stamp fonts into it.";

// ---- Faces ----

// Distinct trimmed subfamily names in face order; the four classic styles when none.
std::vector<std::string> weight_values(const FamilyRecord& family);

// The face to show: the remembered choice when it is offered, else the first of
// "roman"/"normal"/"regular" (any case), else the first face whose name says it is the
// family's upright weight-400 face (names_regular_face), else the first value.
std::string initial_weight(const std::vector<std::string>& values, const std::string* remembered);

// Whether a subfamily names the plain upright face of normal width and weight 400 by one of
// the words families use for it: "Book", "Normal", "Roman", "Regular", "Plain", "Text"
// ("Book" in DejaVu, "Roman" or "Text" elsewhere). "Book Italic" or "Condensed Book" do not.
bool names_regular_face(std::string_view subfamily);

// The first face whose subfamily is exactly `weight`, else the first face, else none.
const FaceRef* face_for_weight(const FamilyRecord& family, std::string_view weight);

// ---- Fonts for a face ----

struct StyleParts {
    std::string_view weight;  // "normal" or "bold"
    std::string_view slant;   // "roman" or "italic"
    bool operator==(const StyleParts&) const = default;
};
StyleParts style_parts(std::string_view subfamily);

// The subfamily with the slant words (in their exact capitalised or lower-case spelling)
// taken out and white space collapsed.
std::string stripped_subfamily(std::string_view subfamily);

// Names that may be installed as families of their own, most specific first.
std::vector<std::string> styled_font_candidates(std::string_view family, std::string_view subfamily,
                                                std::string_view full_name);

struct FontPick {
    std::string family;  // the installed name to ask for
    bool bold = false;
    bool italic = false;
    bool specific = false;  // that name is the face itself, not its family
    bool operator==(const FontPick&) const = default;
};

// Resolves the candidates: toolkit_name maps a name to the toolkit's name for it; known tells
// whether a lower-cased name is one of the toolkit's families.
FontPick pick_styled_font(std::string_view family, std::string_view subfamily,
                          std::string_view full_name,
                          const std::function<std::string(std::string_view)>& toolkit_name,
                          const std::function<bool(std::string_view)>& known);

// What a style name says: weight on the 100..900 scale, width in percent, slant.
struct StyleTraits {
    int weight = 400;
    int stretch = 100;
    bool italic = false;
    bool operator==(const StyleTraits&) const = default;
};
StyleTraits style_traits(std::string_view style_name);

// The installed style that is the face named `subfamily`: the same name once case, spaces,
// hyphens and underscores are ignored; else the first style with the same traits. Styles are
// the toolkit's style names of the family, in its order.
std::optional<std::size_t> match_style(std::string_view subfamily,
                                       const std::vector<std::string>& styles);

// ---- Preview sizes and phrase ----

// The specimen's size in points for the size slider's value (0 counts as 28).
int specimen_points(int var_size);
// The glyph chart's size in points for the specimen's size.
int chart_points(int specimen_size);
// The phrase trimmed, or the default phrase when nothing is left.
std::string preview_phrase(std::string_view var_preview);

// Lines to scroll the glyph box for a wheel delta (a notch of 120 is one line).
int glyph_wheel_lines(int delta);

// ---- Summary and extras ----

// 12345 -> "12,345".
std::string group_thousands(long long n);

// The three summary lines, joined by line breaks.
std::string detail_meta_text(const FamilyRecord& family);
// The family's category label ("Other" for a key without one).
std::string category_text(const FamilyRecord& family);

std::string extras_text(const FamilyRecord& family);

struct Pill {
    std::string text;
    std::string fill;  // "#rrggbb"
    bool operator==(const Pill&) const = default;
};
// status: the family's effective licence status.
std::vector<Pill> detail_pills(const FamilyRecord& family, std::string_view status,
                               const theme::Theme& theme);

// ---- Notes ----

std::string save_label_text(bool selected, bool dirty);
// "Tags in use: " and the first ten tags, or nothing.
std::string tags_in_use_text(const std::vector<std::string>& tags);
// Whether a family counts as annotated after its note was saved.
bool counts_as_noted(std::string_view tags, std::string_view body, bool has_projects,
                     bool has_license_record);
bool is_blank_text(std::string_view text);

// ---- Projects and licence ----

// The declared-licence line of the licence section.
std::string license_declared_text(std::string_view label, std::string_view url);
std::string license_origin_text(bool set_by_user);
// A ruling someone else made (a team store's row): "  set by <author>, <day>", the day the
// stamp's date; "  you set this" for one's own or a row that names nobody.
std::string license_ruling_text(std::string_view author, std::string_view stamp,
                                std::string_view me);
// One line of a family's ruling history, newest first in the panel:
// "<day> · <author>: Commercial OK, was Needs check" ("cleared" for no status, "none" before
// the first ruling).
std::string ruling_line_text(std::string_view day_stamp, std::string_view author,
                             std::string_view status, std::string_view from_status);
// The status to record when the chip `key` is clicked over the recorded status.
std::string toggled_license_status(std::string_view recorded, std::string_view key);

// Adds a project to a family's list (exact comparison), keeping it sorted by lower case.
void insert_project(std::vector<std::string>& projects, const std::string& project);

// Project chips in rows: each inner list holds the indexes of the names on that row.
std::vector<std::vector<std::size_t>> project_chip_rows(const std::vector<std::string>& names,
                                                        int wrap);
int project_chip_width(std::string_view name);

std::string stamp_message(std::string_view family, std::string_view project, bool already);

}  // namespace quirelle::rules
