// The detail panel's widget-free rules: faces, font requests, texts, pills, chip flow.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/detail_logic.h"
#include "rules/filtering.h"

namespace quirelle::rules {
namespace {

// Builds small family records in memory and checks the texts, choices and layout numbers the rules
// derive from them. This helper gives each subfamily one face, with the path "/f/" plus its
// position, so a test can tell from the path which face was picked. Subfamily names are stored
// untrimmed, which lets the weight tests pass in blanks and padding. Weight values feed the
// initial choice, and the chosen name then leads to a face and to a font request.
FamilyRecord family_with(std::vector<std::string> subfamilies) {
    FamilyRecord f;
    f.name = "Test Sans";
    int i = 0;
    for (auto& s : subfamilies)
        f.faces.push_back({s, "/f/" + std::to_string(i), i, "Test Sans " + s}), ++i;
    return f;
}

// Names are trimmed before they are compared, so " Bold " and the later "Bold" make one entry at
// the first one's place. Blank names are dropped. The four classic styles are returned only when
// nothing is left, whether the family has no faces or only blank ones.
TEST(WeightValues, DistinctTrimmedInFaceOrderOrTheFourClassics) {
    EXPECT_EQ(weight_values(family_with({" Bold ", "Regular", "Bold", "", "  ", "Light"})),
              (std::vector<std::string>{"Bold", "Regular", "Light"}));
    const std::vector<std::string> classics{"Regular", "Italic", "Bold", "Bold Italic"};
    EXPECT_EQ(weight_values(FamilyRecord{}), classics);
    EXPECT_EQ(weight_values(family_with({" ", ""})), classics);
}

// A remembered weight counts only while the family still offers it: "Light" is kept, but "Thin" is
// not in the list and falls back to the regular face. A null pointer means nothing is remembered.
// Without any regular-like name the first entry wins, as "Bold" does further down.
TEST(InitialWeight, RememberedThenRegularThenFirst) {
    const std::vector<std::string> brl{"Bold", "Light", "Regular"};
    EXPECT_EQ(initial_weight(brl, nullptr), "Regular");
    const std::string light = "Light";
    EXPECT_EQ(initial_weight(brl, &light), "Light");
    const std::string gone = "Thin";
    EXPECT_EQ(initial_weight(brl, &gone), "Regular");
    EXPECT_EQ(initial_weight({"Book", "Heavy"}, nullptr), "Book");
    EXPECT_EQ(initial_weight({"Bold", "ROMAN"}, nullptr), "ROMAN");
    EXPECT_EQ(initial_weight({"Bold", "Normal", "Regular"}, nullptr), "Normal");
}

// Every word of a name must be a plain one, so "Book Text" qualifies while "Condensed Book", "Book
// Italic" and "Textura" don't. "Roman" beats "Book" even when "Book" comes earlier in the list, so
// list order alone does not decide.
TEST(InitialWeight, TheUprightWeight400FaceByItsOtherNames) {
    using V = std::vector<std::string>;
    struct Case {
        V values;
        const char* chosen;
    };
    const Case cases[] = {
        {{"Bold", "Book"}, "Book"},  // DejaVu Sans
        {{"Bold", "Bold Oblique", "Book", "Condensed", "Oblique"}, "Book"},
        {{"Heavy", "Book Italic", "Book"}, "Book"},
        {{"Black", "plain"}, "plain"},
        {{"Bold", "Text"}, "Text"},
        {{"Bold", "Book", "Roman"}, "Roman"},  // a lighter "Book" beside a "Roman"
        {{"Medium", "Book Text"}, "Book Text"},
        {{"Bold", "Condensed Book", "Book Italic", "Textura"}, "Bold"},  // none: the first
        {{"Book", "Heavy"}, "Book"},
    };
    for (const auto& c : cases) EXPECT_EQ(initial_weight(c.values, nullptr), c.chosen) << c.chosen;
    const std::string bold = "Bold";
    EXPECT_EQ(initial_weight({"Bold", "Book"}, &bold), "Bold");  // a choice still wins
}

// The name is split at spaces and hyphens and each word is compared whole, ignoring case.
// "Book-Text" gives two plain words and passes; "Bookish" is a different word and fails. A name
// with no words at all, such as "" or " - ", is not a regular face.
TEST(NamesRegularFace, PlainWordsOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"Book", true},
        {"ROMAN", true},
        {"Regular", true},
        {"Normal", true},
        {"Plain", true},
        {"Text", true},
        {"Book-Text", true},
        {" Book ", true},
        {"Book Italic", false},
        {"Condensed Book", false},
        {"Medium", false},
        {"Bookish", false},
        {"", false},
        {" - ", false},
    };
    for (auto [name, plain] : cases) EXPECT_EQ(names_regular_face(name), plain) << name;
}

TEST(FaceForWeight, ExactSubfamilyElseFirstElseNone) {
    const FamilyRecord f = family_with({"Regular", "Bold"});
    EXPECT_EQ(face_for_weight(f, "Bold")->path, "/f/1");
    // Unlike the style matching below, this lookup respects case: "bold" finds no face and falls
    // back to the first one, "/f/0". The result is null only for a family without faces here, so
    // callers have to check before using it.
    EXPECT_EQ(face_for_weight(f, "bold")->path, "/f/0");  // exact comparison
    EXPECT_EQ(face_for_weight(FamilyRecord{}, "Bold"), nullptr);
}

// Marks are found inside words too, which is why "SemiBold" counts as bold. The result is coarse:
// "Black" and "Heavy" also become bold, "Medium" stays normal, and oblique or slanted names both
// become italic. An empty name gives normal and roman.
TEST(StyleParts, MarksAnywhereIgnoringCase) {
    struct Case {
        const char* name;
        const char* weight;
        const char* slant;
    };
    for (const Case& c : std::vector<Case>{{"SemiBold Italic", "bold", "italic"},
                                           {"Book", "normal", "roman"},
                                           {"Medium", "normal", "roman"},
                                           {"BOLD", "bold", "roman"},
                                           {"Condensed Black", "bold", "roman"},
                                           {"Heavy Oblique", "bold", "italic"},
                                           {"Slanted", "normal", "italic"},
                                           {"", "normal", "roman"}}) {
        EXPECT_EQ(style_parts(c.name), (StyleParts{c.weight, c.slant})) << c.name;
    }
}

// Candidates run from the most specific name to the bare family, and the picker below depends on
// that order. An empty full name or subfamily adds no entry. Stripping "Regular Oblique" leaves
// "Regular", which adds nothing to the family name, so that candidate is skipped.
TEST(StyledFontCandidates, FullNameFamilySubfamilyStrippedFamily) {
    EXPECT_EQ(
        styled_font_candidates("Fam", "Bold Italic", "Fam Bold Italic Full"),
        (std::vector<std::string>{"Fam Bold Italic Full", "Fam Bold Italic", "Fam Bold", "Fam"}));
    // The stripped name is left out when it says nothing beyond the base face.
    EXPECT_EQ(styled_font_candidates("Fam", "Italic", ""),
              (std::vector<std::string>{"Fam Italic", "Fam"}));
    EXPECT_EQ(styled_font_candidates("Fam", "Regular Oblique", ""),
              (std::vector<std::string>{"Fam Regular Oblique", "Fam"}));
    EXPECT_EQ(styled_font_candidates("Fam", "", ""), (std::vector<std::string>{"Fam"}));
    // Only the exact capitalised and lower-case spellings are taken out.
    EXPECT_EQ(stripped_subfamily("  Light   ITALIC oblique  Wide "), "Light ITALIC Wide");
}

// The two lambdas stand in for the toolkit. The installed set holds lower-case names, so known
// must be asked with lower-cased text. tk returns the toolkit's spelling of a name and hands an
// unknown name back unchanged, so its answer alone does not prove that a font exists.
TEST(PickStyledFont, SpecificFacesAreDrawnUprightAndNormal) {
    std::set<std::string> installed{"fam", "fam bold italic", "fam black", "other"};
    auto known = [&](std::string_view l) { return installed.count(std::string(l)) > 0; };
    auto tk = [&](std::string_view n) {
        const std::string l = lower(n);
        if (l == "fam") return std::string("Fam");
        if (l == "fam bold italic") return std::string("Fam Bold Italic");
        if (l == "fam black") return std::string("Fam Black");
        return std::string(n);
    };
    // The full name is its own family: normal weight, upright because the name says italic.
    EXPECT_EQ(pick_styled_font("Fam", "Bold Italic", "Fam Bold Italic", tk, known),
              (FontPick{"Fam Bold Italic", false, false, true}));
    // Family + stripped subfamily is installed and says nothing of a slant: slant stays.
    EXPECT_EQ(pick_styled_font("Fam", "Black Italic", "", tk, known),
              (FontPick{"Fam Black", false, true, true}));
    // Only the family: weight and slant come from the subfamily.
    EXPECT_EQ(pick_styled_font("Fam", "SemiBold Oblique", "Nope", tk, known),
              (FontPick{"Fam", true, true, false}));
    // Nothing matches at all: the family as the toolkit names it, styled from the subfamily.
    EXPECT_EQ(pick_styled_font("Ghost", "Bold", "", tk, known),
              (FontPick{"Ghost", true, false, false}));
}

// Traits are weight, width and slant, with 400, 100 and upright when the name says nothing. A
// prefix must go with the word it belongs to: in "ExtraCondensed Black" the "Extra" narrows the
// width to 62 and leaves the weight at 900, while in "Extra Bold" it raises the weight to 800.
// "Semi Bold" and "SemiBold" must give the same traits.
TEST(StyleTraits, ReadsWeightWidthAndSlant) {
    struct Case {
        const char* name;
        StyleTraits traits;
    };
    for (const Case& c : std::vector<Case>{
             {"Regular", {400, 100, false}},
             {"Condensed Black", {900, 75, false}},
             {"ExtraCondensed Black Italic", {900, 62, true}},
             {"SemiCondensed", {400, 87, false}},
             {"Semi Bold", {600, 100, false}},
             {"SemiBold", {600, 100, false}},
             {"Bold Oblique", {700, 100, true}},
             {"Extra Light", {200, 100, false}},
             {"Book Oblique", {400, 100, true}},
             {"Demi Italic", {600, 100, true}},
             {"Thin", {100, 100, false}},
             {"Extra Bold", {800, 100, false}},
         }) {
        EXPECT_EQ(style_traits(c.name), c.traits) << c.name;
    }
}

// The result is an index into the list. Names are compared first, ignoring case and repeated
// spaces, so "condensed  black italic" finds entry 4. Only then are traits compared: "Bold
// Oblique" is 700, 100 and slanted, the same as "Bold Italic" at entry 2.
TEST(MatchStyle, SameNameFirstThenSameTraits) {
    const std::vector<std::string> noto{
        "Regular", "Bold", "Bold Italic", "Condensed Black", "Condensed Black Italic", "SemiBold"};
    EXPECT_EQ(match_style("Condensed Black", noto), 3u);
    EXPECT_EQ(match_style("condensed  black italic", noto), 4u);
    EXPECT_EQ(match_style("Semi Bold", noto), 5u);
    // Oblique and italic name the same slant; "Book" is the regular weight.
    EXPECT_EQ(match_style("Bold Oblique", noto), 2u);
    EXPECT_EQ(match_style("Book", noto), 0u);
    // There is no nearest match: "Light" has no entry with its traits, so the result is empty
    // rather than "Regular". An empty name also gives no result.
    EXPECT_EQ(match_style("Light", noto), std::nullopt);
    EXPECT_EQ(match_style("", noto), std::nullopt);
    EXPECT_EQ(match_style("Bold", {}), std::nullopt);
}

// The chart size is worked out from the specimen size, not from the chosen size: 14 is raised to
// 22, which gives a chart of 18, and 64 gives 58. Zero is not merely raised to the minimum but
// gives 28.
TEST(PreviewSizes, SpecimenAtLeast22ChartAtLeast18) {
    EXPECT_EQ(specimen_points(14), 22);
    EXPECT_EQ(chart_points(specimen_points(14)), 18);
    EXPECT_EQ(specimen_points(64), 64);
    EXPECT_EQ(chart_points(specimen_points(64)), 58);
    EXPECT_EQ(specimen_points(0), 28);
    EXPECT_EQ(preview_phrase("   "), "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(preview_phrase("  Hamburgefonstiv "), "Hamburgefonstiv");
}

// A notch is 120 units, and a positive delta gives negative lines. Division drops the remainder,
// so -250 gives 2 lines and anything short of a full notch, such as 119 or -60, gives none.
TEST(GlyphWheel, OneLinePerNotchTruncatedTowardZero) {
    EXPECT_EQ(glyph_wheel_lines(120), -1);
    EXPECT_EQ(glyph_wheel_lines(-240), 2);
    EXPECT_EQ(glyph_wheel_lines(119), 0);
    EXPECT_EQ(glyph_wheel_lines(-60), 0);
    EXPECT_EQ(glyph_wheel_lines(-250), 2);
}

TEST(DetailMeta, ThreeLines) {
    EXPECT_EQ(group_thousands(12345), "12,345");
    EXPECT_EQ(group_thousands(0), "0");
    EXPECT_EQ(group_thousands(999), "999");
    EXPECT_EQ(group_thousands(1000000), "1,000,000");

    FamilyRecord stub;
    stub.name = "Stub";
    // The stub has no faces, yet it reports four weights because the count comes from the classic
    // fallback. No names follow the count, since there are no subfamilies to list. Missing scripts
    // show as a dash.
    EXPECT_EQ(detail_meta_text(stub), "Other\n4 weights\n0 glyphs  ·  —");

    FamilyRecord one = family_with({"Regular"});
    one.category = "serif";
    one.is_variable = true;
    one.glyph_count = 12345;
    one.scripts = {"Latin", "Greek"};
    EXPECT_EQ(detail_meta_text(one),
              "Serif  ·  variable\n1 weight: Regular\n12,345 glyphs  ·  Latin, Greek");

    FamilyRecord ten = family_with({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
    ten.category = "weird";  // a key without a label
    // Eight names are listed and the rest are counted: ten weights give "+2 more".
    EXPECT_EQ(detail_meta_text(ten),
              "Other\n10 weights: A, B, C, D, E, F, G, H +2 more\n0 glyphs  ·  —");

    // Repeated subfamilies stay in the styles text but count once as weights.
    FamilyRecord twice = family_with({"Regular", "Regular"});
    EXPECT_EQ(detail_meta_text(twice), "Other\n1 weight: Regular, Regular\n0 glyphs  ·  —");
}

TEST(ExtrasText, LinesThatApply) {
    FamilyRecord f;
    EXPECT_EQ(extras_text(f),
              "Basic Western set — extra glyphs still listed above when the face has them.");
    f.has_extras = true;
    // The flag alone silences the "Basic Western set" line, even when there are no labels or sets
    // to show in its place.
    EXPECT_EQ(extras_text(f), "");
    for (int i = 1; i <= 14; ++i) f.ot_labels.push_back("L" + std::to_string(i));
    f.extra_sets = {"Arrows", "Math"};
    // Fourteen labels were added, but the line stops at twelve and does not say that two were left
    // out.
    EXPECT_EQ(
        extras_text(f),
        "OpenType: L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L11, L12\nExtra sets: Arrows, Math");
}

TEST(DetailPills, CategoryLicenceExtrasAndSixSets) {
    const theme::Theme& th = theme::LIGHT;
    FamilyRecord f;
    f.category = "script";
    f.has_extras = true;
    f.has_multi_script = true;
    f.extra_sets = {"a", "b", "c", "d", "e", "f", "g"};
    const auto pills = detail_pills(f, "personal", th);
    // Category, licence, extra glyphs and multi-script make four pills, and at most six extra sets
    // follow, so there are ten. The seventh set, "g", is dropped, and the last pill is "f".
    ASSERT_EQ(pills.size(), 10u);
    EXPECT_EQ(pills[0], (Pill{"Script", std::string(*th.cat_color("script"))}));
    EXPECT_EQ(pills[1], (Pill{"Personal only", std::string(th.pink)}));
    EXPECT_EQ(pills[2], (Pill{"Extra glyphs", std::string(th.pink)}));
    EXPECT_EQ(pills[3], (Pill{"Multi-script", std::string(th.blue)}));
    EXPECT_EQ(pills[9], (Pill{"f", std::string(th.muted)}));

    FamilyRecord g;
    g.category = "weird";
    // A category without a label becomes a muted "Other". The licence pill always comes second
    // here, and its wording can differ from the ruling texts, where the same "check" reads "Needs
    // check".
    EXPECT_EQ(detail_pills(g, "check", th),
              (std::vector<Pill>{{"Other", std::string(th.muted)},
                                 {"Licence unchecked", std::string(th.yellow)}}));
    EXPECT_EQ(detail_pills(g, "commercial", theme::DARK)[1],
              (Pill{"Commercial OK", std::string(theme::DARK.blue)}));
}

TEST(NotesTexts, SaveLabelTagsLineAndNoted) {
    // The first argument says whether a font is picked and the second whether there are unsaved
    // edits. Having no font takes priority, so the unsaved message cannot show without one.
    EXPECT_EQ(save_label_text(false, true), "Pick a font, then save notes for it.");
    EXPECT_EQ(save_label_text(true, true), "Unsaved changes — click Save (or Ctrl+S).");
    EXPECT_EQ(save_label_text(true, false), "Saved. Notes stay in Quirelle after you quit.");

    EXPECT_EQ(tags_in_use_text({}), "");
    std::vector<std::string> tags;
    for (int i = 1; i <= 12; ++i) tags.push_back("t" + std::to_string(i));
    EXPECT_EQ(tags_in_use_text(tags), "Tags in use: t1, t2, t3, t4, t5, t6, t7, t8, t9, t10");

    // Tags and body are blank if they hold only white space, and the no-break space counts as
    // white space. Either of the two flags is enough on its own, even with both texts empty.
    EXPECT_FALSE(counts_as_noted(" \t", "\n \u00a0", false, false));
    EXPECT_TRUE(counts_as_noted("", "x", false, false));
    EXPECT_TRUE(counts_as_noted("", "", true, false));
    EXPECT_TRUE(counts_as_noted("", "", false, true));
}

TEST(LicenceTexts, DeclaredLineOriginAndToggle) {
    // Without a licence text the web address is ignored, and the sentence asks the user to check.
    EXPECT_EQ(license_declared_text("", "https://x"),
              "Font states no licence. Worth checking before you sell with it.");
    EXPECT_EQ(license_declared_text("SIL Open Font License", ""),
              "Font declares: SIL Open Font License");
    const std::string url = "https://example.org/" + std::string(60, 'u');
    EXPECT_EQ(license_declared_text("OFL", url), "Font declares: OFL  ·  " + url.substr(0, 60));
    // Cut by characters, not bytes.
    const std::string wide = std::string(59, 'a') + "ééé";
    // The address is cut at 60 characters: 59 letters and one é. Those take 61 bytes in UTF-8, so
    // a cut at 60 bytes would split the é and leave broken text.
    EXPECT_EQ(license_declared_text("OFL", wide),
              "Font declares: OFL  ·  " + std::string(59, 'a') + "é");

    EXPECT_EQ(license_origin_text(true), "  you set this");
    EXPECT_EQ(license_origin_text(false), "  from the font file");
    const struct {
        const char *author, *stamp, *me, *text;
    } rulings[] = {
        {"ann", "2026-12-18T06:17:07.123456+00:00", "bo", "  set by ann, 2026-12-18"},
        {"bo", "2026-12-18T06:17:07+00:00", "bo", "  you set this"},
        {"", "2026-12-18T06:17:07+00:00", "bo", "  you set this"},  // a row from before
        {"ann", "", "bo", "  set by ann"},
    };
    // A ruling by someone else names them and shows the part of the stamp before the "T". An empty
    // author counts as the user, and an empty stamp drops the comma together with the date.
    for (const auto& r : rulings)
        EXPECT_EQ(license_ruling_text(r.author, r.stamp, r.me), r.text) << r.author << r.stamp;
    // The arguments are stamp, author, new status and old status. Gaps get words of their own: an
    // empty new status reads "cleared", an empty old one "none", and a missing author "someone". A
    // status without a label, such as "custom", is shown as it is.
    EXPECT_EQ(ruling_line_text("2026-12-18T06:17:07+00:00", "ann", "commercial", ""),
              "2026-12-18 · ann: Commercial OK, was none");
    EXPECT_EQ(ruling_line_text("2026-12-19", "", "", "personal"),
              "2026-12-19 · someone: cleared, was Personal only");
    EXPECT_EQ(ruling_line_text("", "bo", "custom", "check"), " · bo: custom, was Needs check");
    // Choosing the status that is already set clears it; any other choice replaces it.
    EXPECT_EQ(toggled_license_status("commercial", "commercial"), "");
    EXPECT_EQ(toggled_license_status("", "commercial"), "commercial");
    EXPECT_EQ(toggled_license_status("personal", "check"), "check");
}

TEST(Projects, InsertSortedOnceAndStampMessages) {
    std::vector<std::string> p{"beta"};
    // The list must already be sorted, since each name is put in its place rather than appended.
    // Inserting "beta" a second time changes nothing, because an exact match is already there.
    insert_project(p, "Alpha");
    insert_project(p, "alpha");  // differs in case: a project of its own
    insert_project(p, "beta");
    EXPECT_EQ(p, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    EXPECT_EQ(stamp_message("Inter", "Poster", false), "Inter added to Poster");
    EXPECT_EQ(stamp_message("Inter", "Poster", true), "Inter re-stamped in Poster");
}

TEST(Projects, ChipRowsWrapByEstimatedWidth) {
    // Widths: 7 per character + 40.
    EXPECT_EQ(project_chip_width("abcd"), 68);
    EXPECT_EQ(project_chip_width("éé"), 54);
    const std::vector<std::string> names{"abcd", "abcd", "abcd", "abcd"};
    // Rows hold positions in the names list, not the names. Three chips need 3 * 68 = 204, which
    // just fits, so the limit is inclusive and no gap is added between chips. One unit less pushes
    // the third chip to the next row.
    EXPECT_EQ(project_chip_rows(names, 204),
              (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3}}));
    EXPECT_EQ(project_chip_rows(names, 203),
              (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
    // A chip wider than the wrap still gets a row of its own.
    const std::vector<std::string> long_one{"ab", std::string(80, 'x'), "cd"};
    // The long chip is 80 * 7 + 40 = 600 wide against a limit of 240. It must not leave an empty
    // row before it, and "cd" starts a new row because nothing fits beside it.
    EXPECT_EQ(project_chip_rows(long_one, 240),
              (std::vector<std::vector<std::size_t>>{{0}, {1}, {2}}));
    EXPECT_TRUE(project_chip_rows({}, 240).empty());
}

}  // namespace
}  // namespace quirelle::rules
