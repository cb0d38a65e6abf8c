#pragma once
// Which families the font list shows, and in which order. Widget-free: the window
// hands in its filter choices and annotation maps, and gets back pointers into its
// own family list.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "classify.h"
#include "rules/family_refs.h"
#include "rules/glyph_names.h"
#include "text.h"

namespace quirelle::rules {

using catalog::FamilyRecord;

inline constexpr std::array<std::string_view, 5> SORTS = {"Category", "Recent", "Script", "Name",
                                                          "Glyphs"};

using KeyLabel = std::pair<std::string_view, std::string_view>;

// "All Fonts", then every category with its one label.
inline constexpr std::array<KeyLabel, 1 + classify::CATEGORY_LABELS.size()> CAT_FILTERS = [] {
    std::array<KeyLabel, 1 + classify::CATEGORY_LABELS.size()> out{};
    out[0] = {"all", "All Fonts"};
    for (std::size_t i = 0; i < classify::CATEGORY_LABELS.size(); ++i)
        out[i + 1] = classify::CATEGORY_LABELS[i];
    return out;
}();

// "restricted": families a face of which declares it may not be embedded (OS/2 fsType).
inline constexpr std::array<KeyLabel, 6> LICENSE_FILTERS = {{{"all", "All"},
                                                             {"commercial", "Commercial"},
                                                             {"personal", "Personal"},
                                                             {"check", "Needs check"},
                                                             {"unset", "Not recorded"},
                                                             {"restricted", "No embedding"}}};

inline constexpr std::array<KeyLabel, 3> LICENSE_CHIPS = {
    {{"commercial", "Commercial OK"}, {"personal", "Personal only"}, {"check", "Needs check"}}};

// Detected licence key -> implied status; keys not listed imply "check".
inline constexpr std::array<KeyLabel, 5> AUTO_LICENSE = {{{"ofl", "commercial"},
                                                          {"apache", "commercial"},
                                                          {"ufl", "commercial"},
                                                          {"mit", "commercial"},
                                                          {"noncommercial", "personal"}}};

inline constexpr std::string_view SEARCH_HINT = "Search names, notes, projects…";
inline constexpr std::string_view GLYPH_HINT = "❤ or U+2764";
inline constexpr std::string_view GLYPH_IDLE = "Paste a character to find every font that has it.";

using classify::category_label;
// Position of a key in CATEGORIES; 99 for "other" and any key not listed.
int category_rank(std::string_view key);

// The list's keys and search text are in the core's comparison form; trimming is Unicode's.
using text::append_lower;
using text::lower;
using text::trim;

struct FilterChoices {
    std::string search;  // var_search
    std::string glyph;   // var_glyph
    std::string category = "all";
    std::string script = "all";
    bool fav_only = false;
    bool extras_only = false;
    bool notes_only = false;
    bool dups_only = false;  // families with a style in more than one file
    bool active_only = false;  // families other programs see at least one file of
    std::string project_filter = "all";
    std::string license_filter = "all";
    std::string sort = "Category";
    std::string source = "all";  // "installed", "library" (not installed) or "all"
};

// A saved note as the search reads it.
struct NoteText {
    std::string_view name;
    std::string_view tags;
    std::string_view body;
};

// A licence status the user recorded (records with an empty status are left out).
struct RecordedStatus {
    std::string_view name;
    std::string_view status;
};

struct Annotations {
    const std::set<std::string>* favs = nullptr;
    const std::set<std::string>* noted = nullptr;
    const std::map<std::string, std::vector<std::string>>* usage = nullptr;
    const std::map<std::string, std::string>* last_used = nullptr;
    std::vector<NoteText> notes;
    std::vector<RecordedStatus> statuses;
    const std::set<std::string>* library_only = nullptr;  // families not installed
    const std::set<std::string>* restricted = nullptr;    // a face forbids embedding
    const std::set<std::string>* duplicated = nullptr;    // a style in several files
    const std::set<std::string>* active = nullptr;        // a file active for other programs
};

inline constexpr std::array<KeyLabel, 3> SOURCE_FILTERS = {
    {{"installed", "Installed"}, {"library", "Library"}, {"all", "All"}}};

struct LicenseStatus {
    std::string_view status;  // "commercial", "personal" or "check"
    bool confirmed = false;   // recorded by the user, not implied by the font file
    bool operator==(const LicenseStatus&) const = default;
};

// recorded_status: the user's recorded status for the family, empty when none.
LicenseStatus license_status(std::string_view recorded_status, std::string_view license_key);

// What a family row says besides the family's name, for assistive technology: "Serif ·
// favourite · extra glyphs · scripts: Latin, Greek · not installed · Commercial OK, recorded
// · face Regular". Marks that do not apply are left out.
struct RowMarks {
    bool favorite = false;
    bool library_only = false;
    bool noted = false;
    LicenseStatus license;
    std::string_view face;    // the face the row draws, empty for none
    bool restricted = false;  // a face forbids embedding
    bool duplicated = false;  // a style comes from several files
};
std::string row_description(const FamilyRecord& family, const RowMarks& marks);

// The text a search runs over besides names, category and scripts: projects joined by
// spaces, a space, the note's tags, a space, its body; lower-cased.
std::string annotation_text(const std::vector<std::string>* projects, std::string_view tags,
                            std::string_view body);

// q is trimmed and lower-cased; annotation is annotation_text of the family.
bool matches(const FamilyRecord& family, std::string_view q, std::string_view annotation);

// What the filters and sorts read of every family, in contiguous memory: built once per
// catalog, so a keystroke scans one block of text instead of visiting 20,000 records.
// Refers to the family vector it was built from by address and size only.
struct FamilyIndex {
    const void* base = nullptr;  // FamilyRefs::identity() of the list
    std::size_t count = 0;
    // Per family: lower-cased name, '\n', category as stored, '\n', each script
    // lower-cased and followed by '\n'. Block i is text[start[i], start[i + 1]).
    std::string text;
    std::vector<uint32_t> start;
    std::vector<uint32_t> name_len;
    std::vector<double> ratio;  // line ratio for row heights
    // Rank of each family's first script ("Other" for none) among all first scripts,
    // compared by character code: the "Script" sort compares integers.
    std::vector<uint32_t> script_rank;
    // Family name -> position, so annotations (a few hundred) mark families, rather than
    // every family looking itself up in the annotations.
    std::unordered_multimap<std::string_view, uint32_t> by_name;
    // The last glyph query's answer per family: typing in the search box while a glyph
    // query stands does not search every family's ranges again.
    mutable std::vector<uint32_t> glyph_query;
    mutable std::vector<char> glyph_hits;

    // (record, position) ascending by record address: where a shown family sits.
    std::vector<std::pair<const FamilyRecord*, uint32_t>> by_record;

    // Position of the record in the list the index was built from; count when absent.
    std::size_t position_of(const FamilyRecord* record) const {
        const auto it = std::lower_bound(
            by_record.begin(), by_record.end(), record,
            [](const auto& entry, const FamilyRecord* r) { return std::less<>()(entry.first, r); });
        return it != by_record.end() && it->first == record ? it->second : count;
    }
    bool built_for(const FamilyRefs& families) const {
        return base == families.identity() && count == families.size() && start.size() == count + 1;
    }
    std::string_view lname(std::size_t i) const {
        return std::string_view(text).substr(start[i], name_len[i]);
    }
};

// ratio_of: the line ratio of a family (may be empty: every family gets DEFAULT ratio 1.35).
FamilyIndex index_families(const FamilyRefs& families,
                           const std::function<double(const FamilyRecord&)>& ratio_of = {});

struct FilterResult {
    std::vector<const FamilyRecord*> shown;
    std::vector<uint32_t> glyph_cps;  // code points of the glyph search
    GlyphSearch glyph;                // the glyph query as resolved (its cps are glyph_cps)
};

// Every family that passes every filter, in display order. Pointers refer into
// families' records and stay valid until those change.
FilterResult filtered(const FamilyRefs& families, const FamilyIndex& index,
                      const FilterChoices& choices, const Annotations& notes);
// Builds a throw-away index first.
FilterResult filtered(const FamilyRefs& families, const FilterChoices& choices,
                      const Annotations& notes);

// The short label of one code point: "❤ U+2764", or "U+0020" for what does not print.
std::string cp_display(uint32_t cp);

// The glyph hint for the current query and the number of families shown.
std::string glyph_hint_text(const std::vector<uint32_t>& cps, std::size_t shown);

}  // namespace quirelle::rules
