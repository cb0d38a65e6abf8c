/*
 * Computes the detail panel's choices and texts from a family record and plain strings, keeping no
 * state between calls. A face's name is read in two ways: style_parts gives a coarse bold and
 * italic pair, which pick_styled_font uses while it tries candidate names from most to least
 * specific, and style_traits gives weight, width and slant, which match_style compares when names
 * differ. The summary texts and pills are built from record fields, with caps on some of the
 * lists. Project chips get their widths here and their rows from flow_rows.
 */
#include "rules/detail_logic.h"

#include <algorithm>
#include <array>
#include <utility>

#include "rules/chip_flow.h"
#include "rules/filtering.h"
#include "store.h"

namespace quirelle::rules {

namespace {

constexpr std::string_view FOX_PHRASE = "The quick brown fox jumps over the lazy dog";

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

// The limit counts items, and those past it are dropped without a mark. An empty item still gets
// its separator.
template <class Range>
std::string join(const Range& items, std::string_view sep, std::size_t limit = SIZE_MAX) {
    std::string out;
    std::size_t n = 0;
    for (const auto& item : items) {
        if (n == limit) break;
        if (n++) out += sep;
        out += item;
    }
    return out;
}

// UTF-8 code points, counting a stray byte as one.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string first_code_points(std::string_view s, std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a byte that starts a code point is counted, so the cut never falls inside a
        // character. With limit 2, "aéb" stops at the "b" and returns "aé", three bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == limit)
            return std::string(s.substr(0, i));
    }
    return std::string(s);
}

// Lower case without spaces, hyphens and underscores: "Semi Bold" and "SemiBold" meet.
std::string squash(std::string_view name) {
    std::string out;
    for (char c : lower(name))
        if (c != ' ' && c != '-' && c != '_' && c != '\t') out.push_back(c);
    return out;
}

// Removes the first occurrence of word from s; true when there was one.
bool take(std::string& s, std::string_view word) {
    const auto at = s.find(word);
    if (at == std::string::npos) return false;
    s.erase(at, word.size());
    return true;
}

}  // namespace

// ---- Faces ----

std::vector<std::string> weight_values(const FamilyRecord& family) {
    std::vector<std::string> out;
    for (const auto& face : family.faces) {
        const std::string name(trim(face.subfamily));
        // Names are compared after trimming, so "Bold" and "Bold " give one entry, and a face with
        // a blank name gives none.
        if (name.empty() || std::find(out.begin(), out.end(), name) != out.end()) continue;
        out.push_back(name);
    }
    // The result is never empty, even for a record without faces.
    if (out.empty()) out = {"Regular", "Italic", "Bold", "Bold Italic"};
    return out;
}

std::string initial_weight(const std::vector<std::string>& values, const std::string* remembered) {
    if (remembered && std::find(values.begin(), values.end(), *remembered) != values.end())
        return *remembered;
    // A full pass for the three exact words comes before the wider test, so {"Book", "Regular"}
    // gives "Regular" although "Book" is first. {"Bold", "Book"} reaches the second pass and gives
    // "Book".
    for (const auto& v : values) {
        const std::string l = lower(v);
        if (l == "roman" || l == "normal" || l == "regular") return v;
    }
    for (const auto& v : values)
        if (names_regular_face(v)) return v;
    return values.empty() ? std::string("Regular") : values.front();
}

bool names_regular_face(std::string_view subfamily) {
    static constexpr std::array<std::string_view, 6> plain_words = {"regular", "normal", "roman",
                                                                    "book",    "plain",  "text"};
    const std::string l = lower(subfamily);
    // Stays false for a name with no words at all, so an empty or all-separator subfamily does not
    // count as regular.
    bool any = false;
    std::size_t at = 0;
    while (at < l.size()) {
        // The last word has no separator after it; taking the smaller of npos and the length ends
        // it at the end of the text. Runs of separators give end == at and are skipped.
        const std::size_t end = std::min(l.find_first_of(" -_\t", at), l.size());
        if (end > at) {
            const std::string_view word(l.data() + at, end - at);
            if (std::find(plain_words.begin(), plain_words.end(), word) == plain_words.end())
                return false;
            any = true;
        }
        at = end + 1;
    }
    return any;
}

// The pointer refers into family.faces, so it lasts only as long as that vector is left unchanged.
// Null comes back only for a family without faces.
const FaceRef* face_for_weight(const FamilyRecord& family, std::string_view weight) {
    for (const auto& face : family.faces)
        if (face.subfamily == weight) return &face;
    return family.faces.empty() ? nullptr : &family.faces.front();
}

// ---- Fonts for a face ----

StyleParts style_parts(std::string_view subfamily) {
    const std::string l = lower(subfamily);
    // The marks are looked for anywhere in the name, so "SemiBold" and "ExtraBold" count as bold
    // while "Light" and "Medium" stay normal. The views point at literals and do not depend on the
    // argument.
    StyleParts out{"normal", "roman"};
    for (auto mark : ITALIC_MARKS)
        if (contains(l, mark)) out.slant = "italic";
    for (auto mark : BOLD_MARKS)
        if (contains(l, mark)) out.weight = "bold";
    return out;
}

std::string stripped_subfamily(std::string_view subfamily) {
    std::string s(subfamily);
    for (std::string_view word : {"Italic", "Oblique", "Slanted", "italic", "oblique", "slanted"}) {
        // Each slant word becomes a space instead of vanishing, so its neighbours do not run
        // together: "BoldItalicCaption" turns into "Bold Caption". The search resumes after that
        // space.
        for (auto at = s.find(word); at != std::string::npos; at = s.find(word, at + 1))
            s.replace(at, word.size(), " ");
    }
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // A space is only noted here and written before the next visible character. That drops
            // leading and trailing white space: "Bold Italic" ends as "Bold".
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> styled_font_candidates(std::string_view family, std::string_view subfamily,
                                                std::string_view full_name) {
    std::vector<std::string> out;
    if (!full_name.empty()) out.emplace_back(full_name);
    if (!subfamily.empty()) out.push_back(std::string(family) + " " + std::string(subfamily));
    const std::string stripped = stripped_subfamily(subfamily);
    const std::string ls = lower(stripped);
    // Names that say no more than the family are left out. The "italic" test catches spellings
    // such as "ITALIC", which the stripping leaves in place. For family "Foo" and "Bold Italic"
    // the order is the full name, "Foo Bold Italic", "Foo Bold", "Foo".
    if (!stripped.empty() && ls != "roman" && ls != "italic" && ls != "normal" && ls != "regular")
        out.push_back(std::string(family) + " " + stripped);
    out.emplace_back(family);
    return out;
}

FontPick pick_styled_font(std::string_view family, std::string_view subfamily,
                          std::string_view full_name,
                          const std::function<std::string(std::string_view)>& toolkit_name,
                          const std::function<bool(std::string_view)>& known) {
    const StyleParts parts = style_parts(subfamily);
    const bool bold = parts.weight == "bold";
    const bool italic = parts.slant == "italic";
    const std::string lfamily = lower(family);
    for (const auto& candidate : styled_font_candidates(family, subfamily, full_name)) {
        const std::string resolved = toolkit_name(candidate);
        const std::string lresolved = lower(resolved);
        // Either form is enough: the toolkit's name or the candidate as written. Both are
        // lower-cased first because known expects that.
        if (!known(lresolved) && !known(lower(candidate))) continue;
        FontPick pick{resolved, bold, italic, lresolved != lfamily};
        // A name other than the family's already carries its weight, so bold is not requested on
        // top of it. Italic is dropped only if the name says it: when just "Foo Bold" is known for
        // "Bold Italic", the pick is "Foo Bold" with italic still set.
        if (pick.specific) {
            pick.bold = false;
            bool italic_name = false;
            for (auto mark : ITALIC_MARKS) italic_name = italic_name || contains(lresolved, mark);
            if (italic_name) pick.italic = false;
        }
        return pick;
    }
    // Reached when no candidate is known, not even the bare family; the flags then carry the whole
    // style.
    return FontPick{toolkit_name(family), bold, italic, false};
}

StyleTraits style_traits(std::string_view style_name) {
    std::string s = squash(style_name);
    StyleTraits out;
    // Widths first: "semicondensed" must not leave a "semi" behind for the weights.
    static constexpr std::array<std::pair<std::string_view, int>, 12> widths = {{
        {"ultracondensed", 50},
        {"extracondensed", 62},
        {"semicondensed", 87},
        {"condensed", 75},
        {"narrow", 75},
        {"compressed", 75},
        {"ultraexpanded", 200},
        {"extraexpanded", 150},
        {"semiexpanded", 112},
        {"expanded", 125},
        {"extended", 125},
        {"wide", 125},
    }};
    // The first hit wins, so the compound words must stay ahead of the short ones. "Extra
    // Condensed Light" loses "extracondensed" and leaves "light", 300; taking "condensed" first
    // would leave "extralight", 200.
    for (const auto& [word, value] : widths) {
        if (take(s, word)) {
            out.stretch = value;
            break;
        }
    }
    // There is no break, so a name with two slant words loses both.
    for (std::string_view word : {"italic", "oblique", "slanted", "inclined"})
        if (take(s, word)) out.italic = true;
    static constexpr std::array<std::pair<std::string_view, int>, 19> weights = {{
        {"extralight", 200}, {"ultralight", 200}, {"semilight", 350}, {"demilight", 350},
        {"hairline", 100},   {"thin", 100},       {"light", 300},     {"extrablack", 950},
        {"ultrablack", 950}, {"extrabold", 800},  {"ultrabold", 800}, {"semibold", 600},
        {"demibold", 600},   {"demi", 600},       {"black", 900},     {"heavy", 900},
        {"bold", 700},       {"medium", 500},     {"book", 400},
    }};
    // Order matters here too: "Demi Light" must meet "demilight", 350, before "light" or "demi". A
    // name with none of these words keeps the default 400.
    for (const auto& [word, value] : weights) {
        if (contains(s, word)) {
            out.weight = value;
            break;
        }
    }
    return out;
}

std::optional<std::size_t> match_style(std::string_view subfamily,
                                       const std::vector<std::string>& styles) {
    const std::string want = squash(subfamily);
    // Without this return a blank name would have the default traits and match any plain upright
    // style.
    if (want.empty()) return std::nullopt;
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (squash(styles[i]) == want) return i;
    // Traits are tried only after every name has failed, so a same-named style beats an earlier
    // one with equal traits. "Roman" against {"Bold", "Book"} has no name match; both "Roman" and
    // "Book" come to 400, 100 and upright, giving index 1.
    const StyleTraits traits = style_traits(subfamily);
    for (std::size_t i = 0; i < styles.size(); ++i)
        if (style_traits(styles[i]) == traits) return i;
    return std::nullopt;
}

// ---- Preview sizes and phrase ----

int specimen_points(int var_size) {
    // Values below 22 are raised, so 12 gives 22.
    return std::max(22, var_size == 0 ? 28 : var_size);
}

int chart_points(int specimen_size) {
    // Six points below the specimen but at least 18: 28 gives 22, and 24 or less gives 18.
    return std::max(18, specimen_size - 6);
}

std::string preview_phrase(std::string_view var_preview) {
    const std::string_view t = trim(var_preview);
    return std::string(t.empty() ? FOX_PHRASE : t);
}

int glyph_wheel_lines(int delta) {
    // The sign flips, so a delta of 240 gives -2. Division drops the fraction, so a delta smaller
    // than one notch scrolls nothing.
    return -delta / 120;
}

// ---- Summary and extras ----

std::string group_thousands(long long n) {
    const bool negative = n < 0;
    // Negating in unsigned arithmetic also covers the lowest long long, whose positive value does
    // not fit the signed type.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: "12345" gets it at i = 2,
        // with three left. Testing i keeps "123" from starting with one.
        if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string category_text(const FamilyRecord& family) {
    const std::string_view key =
        family.category.empty() ? std::string_view("other") : std::string_view(family.category);
    const std::string_view label = category_label(key);
    return std::string(label.empty() ? "Other" : label);
}

std::string detail_meta_text(const FamilyRecord& family) {
    std::string line1 = category_text(family);
    if (family.is_variable) line1 += "  ·  variable";

    // This counts distinct names, while the list after it shows the first eight faces as recorded.
    // Ten faces end the list with "+2 more".
    const std::size_t n = weight_values(family).size();
    std::string line2 = std::to_string(n) + (n == 1 ? " weight" : " weights");
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < family.faces.size() && i < 8; ++i)
        names.push_back(family.faces[i].subfamily);
    std::string styles = join(names, ", ");
    if (family.faces.size() > 8) styles += " +" + std::to_string(family.faces.size() - 8) + " more";
    if (!styles.empty()) line2 += ": " + styles;

    std::string line3 = group_thousands(family.glyph_count) + " glyphs  ·  " +
                        (family.scripts.empty() ? std::string("—") : join(family.scripts, ", "));
    return line1 + "\n" + line2 + "\n" + line3;
}

std::string extras_text(const FamilyRecord& family) {
    std::vector<std::string> lines;
    if (!family.ot_labels.empty()) lines.push_back("OpenType: " + join(family.ot_labels, ", ", 12));
    if (!family.extra_sets.empty()) lines.push_back("Extra sets: " + join(family.extra_sets, ", "));
    // This depends on the flag alone, so the sentence can follow the lines above. The text is
    // empty only when the flag is set and both lists are empty.
    if (!family.has_extras)
        lines.emplace_back(
            "Basic Western set — extra glyphs still listed above when the face has them.");
    return join(lines, "\n");
}

std::vector<Pill> detail_pills(const FamilyRecord& family, std::string_view status,
                               const theme::Theme& theme) {
    std::vector<Pill> out;
    const std::string_view key =
        family.category.empty() ? std::string_view("other") : std::string_view(family.category);
    // Pills come in a fixed order: category, licence, the two flags, then at most six extra sets.
    // A category without a colour of its own takes the muted one.
    out.push_back({category_text(family), std::string(theme.cat_color(key).value_or(theme.muted))});
    // Any status but these two, the empty one included, shows as unchecked.
    if (status == "commercial")
        out.push_back({"Commercial OK", std::string(theme.blue)});
    else if (status == "personal")
        out.push_back({"Personal only", std::string(theme.pink)});
    else
        out.push_back({"Licence unchecked", std::string(theme.yellow)});
    if (family.has_extras) out.push_back({"Extra glyphs", std::string(theme.pink)});
    if (family.has_multi_script) out.push_back({"Multi-script", std::string(theme.blue)});
    for (std::size_t i = 0; i < family.extra_sets.size() && i < 6; ++i)
        out.push_back({family.extra_sets[i], std::string(theme.muted)});
    return out;
}

// ---- Notes ----

std::string save_label_text(bool selected, bool dirty) {
    // Selection is tested first, so dirty has no effect while no font is selected.
    if (!selected) return "Pick a font, then save notes for it.";
    if (dirty) return "Unsaved changes — click Save (or Ctrl+S).";
    return "Saved. Notes stay in Quirelle after you quit.";
}

std::string tags_in_use_text(const std::vector<std::string>& tags) {
    if (tags.empty()) return {};
    return "Tags in use: " + join(tags, ", ", 10);
}

bool is_blank_text(std::string_view text) {
    return store::strip_spaces(text).empty();
}

bool counts_as_noted(std::string_view tags, std::string_view body, bool has_projects,
                     bool has_license_record) {
    // One of the four is enough; tags or a body made only of white space do not count.
    return !is_blank_text(tags) || !is_blank_text(body) || has_projects || has_license_record;
}

// ---- Projects and licence ----

std::string license_declared_text(std::string_view label, std::string_view url) {
    // Without a label the URL is not shown either.
    if (label.empty()) return "Font states no licence. Worth checking before you sell with it.";
    std::string out = "Font declares: " + std::string(label);
    if (!url.empty()) out += "  ·  " + first_code_points(url, 60);
    return out;
}

std::string license_origin_text(bool set_by_user) {
    return set_by_user ? "  you set this" : "  from the font file";
}

std::string license_ruling_text(std::string_view author, std::string_view stamp,
                                std::string_view me) {
    if (author.empty() || author == me) return license_origin_text(true);
    std::string out = "  set by " + std::string(author);
    // Stamps start with the UTC date, YYYY-MM-DD.
    if (stamp.size() >= 10) out += ", " + std::string(stamp.substr(0, 10));
    return out;
}

std::string ruling_line_text(std::string_view day_stamp, std::string_view author,
                             std::string_view status, std::string_view from_status) {
    // An empty key gives the caller's word for "no status", and a key without a chip is shown as
    // it is.
    const auto label = [](std::string_view key, std::string_view none) {
        for (const auto& [k, text] : LICENSE_CHIPS)
            if (k == key) return std::string(text);
        return std::string(key.empty() ? none : key);
    };
    std::string out(day_stamp.substr(0, std::min<std::size_t>(day_stamp.size(), 10)));
    out += " · " + std::string(author.empty() ? "someone" : author) + ": ";
    out += label(status, "cleared") + ", was " + label(from_status, "none");
    return out;
}

std::string toggled_license_status(std::string_view recorded, std::string_view key) {
    // Clicking the chip that is already recorded clears the status: "personal" over "personal"
    // gives an empty string, while another key replaces it.
    return recorded == key ? std::string() : std::string(key);
}

void insert_project(std::vector<std::string>& projects, const std::string& project) {
    if (std::find(projects.begin(), projects.end(), project) != projects.end()) return;
    projects.push_back(project);
    // The new name is appended before the stable sort, so in a sorted list it lands after names
    // that differ from it only by case.
    std::stable_sort(
        projects.begin(), projects.end(),
        [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
}

int project_chip_width(std::string_view name) {
    // Unlike the sidebar's chips these have no minimum width: five characters give 75.
    return static_cast<int>(code_points(name)) * 7 + 40;
}

std::vector<std::vector<std::size_t>> project_chip_rows(const std::vector<std::string>& names,
                                                        int wrap) {
    // flow_rows returns one empty row for no widths, so the empty case is answered here to yield
    // no rows.
    if (names.empty()) return {};
    std::vector<int> widths;
    widths.reserve(names.size());
    for (const auto& n : names) widths.push_back(project_chip_width(n));
    // A chip wider than the wrap still gets a row, of its own; no empty rows.
    return flow_rows(widths, wrap, Overflow::new_row_unless_empty);
}

std::string stamp_message(std::string_view family, std::string_view project, bool already) {
    return std::string(family) + (already ? " re-stamped in " : " added to ") +
           std::string(project);
}

}  // namespace quirelle::rules
