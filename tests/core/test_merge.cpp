// The merge of file families into system families, and the registry rescue of the rows
// that no file family matched.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "catalog/merge.h"
#include "registry_internal.h"

using namespace quirelle::catalog;
using quirelle::gdi::SystemFamily;
using quirelle::gdi::SystemFamilyMap;
namespace registry = quirelle::registry;

namespace {

// A file family as the scan groups it: one face whose path names the family, so that a row
// shows which file family it came from.
FamilyRecord file_family(const std::string& name, int64_t glyphs = 100,
                         const std::string& category = "sans") {
    FamilyRecord f;
    f.name = name;
    f.category = category;
    f.glyph_count = glyphs;
    f.scripts = {"Latin"};
    f.cmap_ranges = {32, 127};
    f.line_ratio = 1.25;
    f.license_key = "ofl";
    // rows_of cuts the family name back out of this path, so the "/fonts/" prefix and the
    // four-character extension must change in both places together.
    f.faces = {FaceRef{"Regular", "/fonts/" + name + ".ttf", 0, name + " Regular"}};
    return f;
}

// Keeps the families in the order given and does not sort them, which lets a test hand them over
// out of name order. The keys come from registry::lowered, so callers write only the reported
// spelling.
SystemFamilyMap system_map(const std::vector<std::pair<std::string, std::string>>& families) {
    SystemFamilyMap out;
    for (const auto& [name, category] : families)
        out.emplace_back(registry::lowered(name), SystemFamily{name, category});
    return out;
}

// name, category, and the file family the row's data came from ("" for an empty row).
struct Row {
    std::string name;
    std::string category;
    std::string source;
    bool operator==(const Row&) const = default;
};

// gtest finds this operator through the argument's namespace and uses it to print both row lists
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.name << ", " << r.category << ", " << r.source << "}";
}

// Reduces each merged family to what the table compares. Only the first face is read, and a family
// without faces gets an empty source.
std::vector<Row> rows_of(const std::vector<FamilyRecord>& families) {
    std::vector<Row> out;
    for (const auto& f : families) {
        std::string source;
        if (!f.faces.empty()) {
            const std::string& p = f.faces.front().path;
            // "/fonts/Vesta.ttf" has 16 bytes, so the count is 16 - 7 - 4 = 5 and "Vesta" is left.
            // The sizes are in bytes, so a UTF-8 name comes through whole. Below 11 bytes the
            // unsigned count would wrap, so only paths built like those of file_family fit here.
            source = p.substr(7, p.size() - 7 - 4);  // "/fonts/" ... ".ttf"
        }
        out.push_back({f.name, f.category, source});
    }
    return out;
}

struct MergeCase {
    // Also the source of the generated test name, so two cases must differ in their letters or
    // digits, not just in spaces or punctuation.
    const char* what;
    std::vector<std::pair<std::string, std::string>> system;
    std::vector<FamilyRecord> files;  // as the scan hands them: sorted by lower-cased name
    std::vector<Row> expected;
};

// gtest calls this to show the parameter, so a failure names the case by its description instead
// of dumping the object's bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.what;
}

class MergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, Rows) {
    const MergeCase& c = GetParam();
    // Comparing whole vectors checks the order of the rows as well as their contents.
    EXPECT_EQ(rows_of(merge_with_gdi(c.files, system_map(c.system))), c.expected);
}

// An exact match on the folded name comes first and may reuse a claimed family. Otherwise an
// unclaimed file family whose name extends the system name by whole words, or is extended by it,
// can match, and the one with most glyphs wins. With system families "Vesta" and "Vesta Icons",
// "Vesta" takes the file family "Vesta Icons" (900 glyphs against 120), "Vesta Icons" then takes
// it again as an exact match, and the leftover "Vesta Text" gets a row of its own.
const MergeCase kMergeCases[] = {
    {"exact match takes the system spelling",
     {{"VESTA", "sans"}},
     {file_family("Vesta")},
     {{"VESTA", "sans", "Vesta"}}},
    {"a family grouped under its base name leaves the style family empty",
     {{"Vesta", "serif"}, {"Vesta Black", "serif"}},
     {file_family("Vesta")},
     {{"Vesta", "sans", "Vesta"}, {"Vesta Black", "serif", ""}}},
    {"most glyphs wins, an exact match may take an assigned family again",
     {{"Vesta", "other"}, {"Vesta Icons", "other"}},
     {file_family("Vesta Icons", 900), file_family("Vesta Text", 120)},
     {{"Vesta", "sans", "Vesta Icons"},
      {"Vesta Icons", "sans", "Vesta Icons"},
      {"Vesta Text", "sans", "Vesta Text"}}},
    {"the key may extend the file family's name by words",
     {{"Vesta Text Bold", "other"}},
     {file_family("Vesta Text")},
     {{"Vesta Text Bold", "sans", "Vesta Text"}}},
    {"a prefix candidate is claimed once",
     {{"Vesta Text Bold", "other"}, {"Vesta Text Italic", "other"}},
     {file_family("Vesta Text")},
     {{"Vesta Text Bold", "sans", "Vesta Text"}, {"Vesta Text Italic", "other", ""}}},
    {"equal glyph counts: the first candidate in list order",
     {{"Vesta", "other"}},
     {file_family("Vesta A", 100), file_family("Vesta B", 100)},
     {{"Vesta", "sans", "Vesta A"}, {"Vesta B", "sans", "Vesta B"}}},
    {"a tie between longer and shorter names: the first in list order",
     {{"Vesta Text", "other"}},
     {file_family("Vesta Text Bold Italic", 100), file_family("Vesta", 100),
      file_family("Vesta Text Bold", 100)},
     {{"Vesta", "sans", "Vesta"},
      {"Vesta Text", "sans", "Vesta Text Bold Italic"},
      {"Vesta Text Bold", "sans", "Vesta Text Bold"}}},
    {"only whole words extend a name",
     {{"Vesta", "other"}, {"Vesta Sans", "other"}},
     {file_family("Vesta-Sans Cond"), file_family("Vestal")},
     {{"Vesta", "other", ""},
      {"Vesta Sans", "other", ""},
      {"Vesta-Sans Cond", "sans", "Vesta-Sans Cond"},
      {"Vestal", "sans", "Vestal"}}},
    {"an \"other\" file family takes the system category, any other keeps its own",
     {{"Quill", "script"}, {"Serifa", "sans"}},
     {file_family("Quill", 10, "other"), file_family("Serifa", 10, "serif")},
     {{"Quill", "script", "Quill"}, {"Serifa", "serif", "Serifa"}}},
    {"an unclaimed file family keeps its name and category",
     {{"Alpha", "mono"}},
     {file_family("Zeta", 10, "display")},
     {{"Alpha", "mono", ""}, {"Zeta", "display", "Zeta"}}},
    {"case collision: the exact match is the later family, neither is added again",
     {{"Vesta", "other"}},
     {file_family("VESTA"), file_family("vesta")},
     {{"Vesta", "sans", "vesta"}}},
    {"case collision without a system family: only the first gets in",
     {},
     {file_family("VESTA"), file_family("vesta")},
     {{"VESTA", "sans", "VESTA"}}},
    {"case collision beyond ASCII: only the first gets in",
     {},
     {file_family("\u00c9mile"), file_family("\u00e9mile")},
     {{"\u00c9mile", "sans", "\u00c9mile"}}},
    {"an exact match ignores case beyond ASCII",
     {{"\u00c9MILE", "other"}, {"STRASSE", "other"}},
     {file_family("\u00e9mile"), file_family("Stra\u00dfe")},
     {{"STRASSE", "sans", "Stra\u00dfe"}, {"\u00c9MILE", "sans", "\u00e9mile"}}},
    {"rows sort by the folded name beyond ASCII",
     {{"\u00c9zard", "other"}},
     {file_family("\u00e9cole")},
     {{"\u00e9cole", "sans", "\u00e9cole"}, {"\u00c9zard", "other", ""}}},
    {"rows are sorted by lower-cased name",
     {{"beta", "other"}, {"Delta", "other"}},
     {file_family("Alpha"), file_family("charlie")},
     {{"Alpha", "sans", "Alpha"},
      {"beta", "other", ""},
      {"charlie", "sans", "charlie"},
      {"Delta", "other", ""}}},
};

// gtest accepts only ASCII letters, digits and underscores in these names and needs each one to be
// unique. "a prefix candidate is claimed once" therefore becomes "aprefixcandidateisclaimedonce".
INSTANTIATE_TEST_SUITE_P(Merge, MergeTable, ::testing::ValuesIn(kMergeCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

TEST(Merge, SystemFamiliesAreWalkedInNameOrderNotEnumerationOrder) {
    // "vesta text bold" sorts before "vesta text italic", so Bold claims the file family
    // although the system reported Italic first.
    const auto rows = rows_of(merge_with_gdi(
        {file_family("Vesta Text")},
        system_map({{"Vesta Text Italic", "other"}, {"Vesta Text Bold", "other"}})));
    // In the order given, Italic would have claimed the only file family and Bold would have been
    // the empty row.
    EXPECT_EQ(rows, (std::vector<Row>{{"Vesta Text Bold", "sans", "Vesta Text"},
                                      {"Vesta Text Italic", "other", ""}}));
}

// A null file family stands for no match: name and category come from the system family, and the
// other fields must equal those of a default-constructed FamilyRecord.
TEST(Merge, RowWithoutMatchHasEveryEmptyValue) {
    FamilyRecord expected;
    expected.name = "Vesta";
    expected.category = "mono";
    EXPECT_EQ(family_from_gdi({"Vesta", "mono"}, nullptr), expected);
}

TEST(Merge, RowWithMatchCopiesEveryValue) {
    // The name and the category differ from the system's here, because these are the two values
    // the row may take from it. The category is replaced only because it is "other"; the table
    // above shows that "serif" would stay.
    FamilyRecord file = file_family("vesta", 321, "other");
    file.is_variable = true;
    file.expert_features = {"ss01"};
    FamilyRecord expected = file;
    expected.name = "Vesta";
    expected.category = "script";
    EXPECT_EQ(family_from_gdi({"Vesta", "script"}, &file), expected);
}

TEST(Merge, HintsMapKeysToCategories) {
    const auto hints = gdi_hints(system_map({{"Vesta", "sans"}, {"Quill", "other"}}));
    // The result is a sorted map, so "quill" precedes "vesta" although Vesta was given first. A
    // family with category "other" is kept as a hint and not left out.
    EXPECT_EQ(hints, (std::map<std::string, std::string>{{"quill", "other"}, {"vesta", "sans"}}));
}

// ---- registry rescue -------------------------------------------------------------------

FaceRecord face(const std::string& path, int index, const std::string& family,
                const std::string& subfamily, const std::string& full_name,
                const std::string& category = "serif") {
    FaceRecord f;
    f.path = path;
    f.index = index;
    f.family = family;
    f.subfamily = subfamily;
    f.full_name = full_name;
    f.category = category;
    // Makes the faces of one collection distinguishable: index 0 has 400 glyphs and index 1 has
    // 401.
    f.glyph_count = 400 + index;
    f.cmap_ranges = {65, 91};
    f.line_ratio = 1.1172;
    f.license_key = "ofl";
    f.license_label = "SIL Open Font License";
    f.license_url = "https://openfontlicense.org";
    f.license_desc = "Licensed under the OFL";
    f.scripts = {"Latin", "Greek"};
    f.extra_sets = {"Arrows"};
    f.ot_features = {"kern", "ss01"};
    f.expert_features = {"ss01"};
    f.ot_labels = {"Stylistic set 1"};
    f.has_extras = true;
    f.has_multi_script = true;
    f.is_variable = index == 0;
    return f;
}

registry::FontEntry entry(const std::string& name, const std::string& path,
                          const std::string& scope = "system") {
    // The same text serves as value name and display name, so these tests do not depend on the
    // stripping of a type marker.
    return {name, name, path, scope};
}

// A row as the merge leaves a system family without a match. Its empty face list is what makes it
// a candidate for the rescue.
FamilyRecord empty_row(const std::string& name, const std::string& category = "other") {
    FamilyRecord f;
    f.name = name;
    f.category = category;
    return f;
}

// Registry entries outlive a test, since replace_entries stores them outside the fixture. Without
// clearing them, the next test could find names it never set up.
class Rescue : public ::testing::Test {
protected:
    void TearDown() override { registry::invalidate(); }
};

TEST_F(Rescue, FillsEmptyRowFromTheFileTheRegistryNames) {
    registry::replace_entries({entry("Vesta Black", "/fonts/VestaBlack.ttf")});
    const std::vector<FaceRecord> faces = {
        face("/fonts/Vesta.ttf", 0, "Vesta", "Regular", "Vesta Regular", "sans"),
        face("/fonts/VestaBlack.ttf", 0, "Vesta", "Black", "Vesta Black", "display")};
    std::vector<FamilyRecord> families = {file_family("Vesta"), empty_row("Vesta Black", "sans")};
    // The rescue takes two steps: the row's name leads to a registry entry, and the entry's path
    // leads to a scanned face. "Vesta Black" thus reaches faces[1] through
    // "/fonts/VestaBlack.ttf", although that face calls its family "Vesta".
    fill_from_registry(families, faces);

    const FaceRecord& f = faces[1];
    // The name stays the row's own, but the category becomes the face's: this row goes in as
    // "sans" and comes out as "display". The merge differs here, since it lets the system category
    // replace "other".
    FamilyRecord expected = empty_row("Vesta Black", f.category);
    expected.scripts = f.scripts;
    expected.extra_sets = f.extra_sets;
    expected.glyph_count = f.glyph_count;
    expected.cmap_ranges = f.cmap_ranges;
    expected.line_ratio = f.line_ratio;
    expected.expert_features = f.expert_features;
    expected.ot_labels = f.ot_labels;
    expected.has_extras = f.has_extras;
    expected.has_multi_script = f.has_multi_script;
    expected.is_variable = f.is_variable;
    expected.license_key = f.license_key;
    expected.license_label = f.license_label;
    expected.license_url = f.license_url;
    expected.license_desc = f.license_desc;
    expected.faces = {FaceRef{"Black", "/fonts/VestaBlack.ttf", 0, "Vesta Black"}};
    EXPECT_EQ(families[1], expected);
    EXPECT_EQ(families[0], file_family("Vesta"));  // rows with faces are left alone
}

// A registry entry holds a path but no face index, so a collection yields its face 0 even when the
// row's name is that of face 1. Both lookups fold case: "TRIO BLACK" finds "Trio Black", and
// "/Fonts/TRIO.TTC" finds "/fonts/trio.ttc".
TEST_F(Rescue, CollectionGivesItsFirstFaceAndLookupsIgnoreCase) {
    registry::replace_entries({entry("Trio Black", "/Fonts/TRIO.TTC")});
    const std::vector<FaceRecord> faces = {
        face("/fonts/trio.ttc", 0, "Trio", "Regular", "Trio Regular"),
        face("/fonts/trio.ttc", 1, "Trio", "Black", "Trio Black"),
    };
    std::vector<FamilyRecord> families = {empty_row("TRIO BLACK")};
    fill_from_registry(families, faces);
    // A fatal check, because the next line indexes the first face.
    ASSERT_EQ(families[0].faces.size(), 1u);
    EXPECT_EQ(families[0].faces[0], (FaceRef{"Regular", "/fonts/trio.ttc", 0, "Trio Regular"}));
    EXPECT_EQ(families[0].glyph_count, 400);
    EXPECT_EQ(families[0].name, "TRIO BLACK");
}

TEST_F(Rescue, BlankSubfamilyAndFullNameTakeTheirFallbacks) {
    registry::replace_entries({entry("Vesta Wide", "/fonts/w.ttf")});
    std::vector<FamilyRecord> families = {empty_row("Vesta Wide")};
    fill_from_registry(families, {face("/fonts/w.ttf", 0, "Vesta", "", "")});
    // A blank subfamily becomes "Regular". A blank full name takes the row's name, "Vesta Wide",
    // and not the face's family, "Vesta".
    EXPECT_EQ(families[0].faces,
              (std::vector<FaceRef>{{"Regular", "/fonts/w.ttf", 0, "Vesta Wide"}}));
}

// Each row fails at a different step: "Unscanned" has an entry, but no scanned face has its path,
// and "Unregistered" has no entry at all. In both cases the row must stay exactly as it was.
TEST_F(Rescue, RowsWhoseLookupsFailStayEmpty) {
    registry::replace_entries({entry("Unscanned", "/elsewhere/u.ttf")});
    const std::vector<FamilyRecord> before = {empty_row("Unscanned"), empty_row("Unregistered")};
    std::vector<FamilyRecord> families = before;
    fill_from_registry(families, {face("/fonts/a.ttf", 0, "A", "Regular", "A")});
    EXPECT_EQ(families, before);
}

// A face whose family equals the row's name is not enough: without a registry entry nothing links
// the two.
TEST_F(Rescue, EmptyRegistryChangesNothing) {
    registry::replace_entries({});
    const std::vector<FamilyRecord> before = {empty_row("Vesta")};
    std::vector<FamilyRecord> families = before;
    fill_from_registry(families, {face("/fonts/Vesta.ttf", 0, "Vesta", "Regular", "Vesta")});
    EXPECT_EQ(families, before);
}

}  // namespace
