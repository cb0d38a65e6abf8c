// Filter and sort rules of the font list, and the glyph hint texts.
#include <gtest/gtest.h>

#include "catalog/ranges.h"
#include "rules/filtering.h"

namespace quirelle::rules {
namespace {

// Runs the font list's search, filters and sorts over small in-memory families and compares the
// resulting names in order. The fixture holds eight families plus the user's favourites, notes,
// projects, use times and licence rulings; a test changes those, sets its choices and calls run.
// The filters narrow the list together, then the sort arranges what is left. The later tests check
// the texts built from single records and code points. This helper's defaults let a test name only
// the fields it needs.
FamilyRecord fam(std::string name, std::string category = "other",
                 std::vector<std::string> scripts = {}, int64_t glyphs = 0) {
    FamilyRecord f;
    f.name = std::move(name);
    f.category = std::move(category);
    f.scripts = std::move(scripts);
    f.glyph_count = glyphs;
    return f;
}

// The result holds pointers to records, so the names are copied out to compare them as plain
// lists. Order is kept, which makes each comparison check the sort as well as the filter.
std::vector<std::string> names(const FilterResult& r) {
    std::vector<std::string> out;
    for (const auto* f : r.shown) out.push_back(f->name);
    return out;
}

// A small catalog in the window's order (ascending lower-cased name).
struct Catalog : ::testing::Test {
    std::vector<FamilyRecord> families;
    std::set<std::string> favs, noted;
    std::map<std::string, std::vector<std::string>> usage;
    std::map<std::string, std::string> last_used;
    std::vector<NoteText> notes;
    std::vector<RecordedStatus> statuses;

    void SetUp() override {
        // The records are in ascending lower-case name order, which the ties in the sort tests
        // rely on. "Sansation" has its script in lower case on purpose: a search for "latin" finds
        // it, but the exact script filter "Latin" does not.
        families = {fam("Alegreya", "serif", {"Latin", "Greek"}, 900),
                    fam("bitter", "serif", {"Latin"}, 500),
                    fam("Caveat", "script", {"Latin", "Cyrillic"}, 500),
                    fam("DejaVu Sans", "sans", {"Latin", "Greek", "Cyrillic"}, 5000),
                    fam("Emoji Pro", "symbol", {}, 3000),
                    fam("Fira Mono", "mono", {"Latin"}, 1200),
                    fam("Glyphless", "other", {}, 0),
                    fam("Sansation", "display", {"latin"}, 300)};
        families[0].license_key = "ofl";
        families[1].license_key = "cc";
        families[2].license_key = "noncommercial";
        families[3].license_key = "microsoft";
        families[5].license_key = "apache";
        families[6].license_key = "";
        // The ranges are a flat list of start and end pairs. ❤ (U+2764) is covered in families 0
        // and 4 only, and the emoji block in family 4 only, which the glyph filter cases depend
        // on.
        families[0].cmap_ranges = {0x20, 0x7F, 0x2764, 0x2765};
        families[3].cmap_ranges = {0x20, 0x7F, 0x391, 0x3CA};
        families[4].cmap_ranges = {0x2764, 0x2765, 0x1F600, 0x1F650};
        families[1].has_extras = true;
        families[2].has_multi_script = true;
    }

    FilterResult run(const FilterChoices& c) {
        // The annotations are gathered anew on each call and point at the fixture's own sets and
        // maps, so a test may change those between two runs and see the effect.
        Annotations a{&favs, &noted, &usage, &last_used, notes, statuses};
        return filtered(families, c, a);
    }
    FilterResult search(std::string q) {
        FilterChoices c;
        c.search = std::move(q);
        // Sorting by name makes the expected lists independent of favourites and category order.
        c.sort = "Name";
        return run(c);
    }
};

TEST_F(Catalog, SearchMatchesNamesCategoriesScriptsCaseInsensitively) {
    using V = std::vector<std::string>;
    EXPECT_EQ(names(search("")), V({"Alegreya", "bitter", "Caveat", "DejaVu Sans", "Emoji Pro",
                                    "Fira Mono", "Glyphless", "Sansation"}));
    // Category key and names; "Sansation" by name although it is display.
    EXPECT_EQ(names(search("  SANS ")), V({"DejaVu Sans", "Sansation"}));
    EXPECT_EQ(names(search("mono")), V({"Fira Mono"}));
    EXPECT_EQ(names(search("latin")),
              V({"Alegreya", "bitter", "Caveat", "DejaVu Sans", "Fira Mono", "Sansation"}));
    EXPECT_EQ(names(search("cyrillic")), V({"Caveat", "DejaVu Sans"}));
    EXPECT_EQ(names(search("nothing like this")), V{});
}

// The text box's own hint can arrive as if it were a query. It must count as empty in any case, or
// the list would be blank before the user types.
TEST_F(Catalog, HintTextInAnyCaseFiltersNothing) {
    EXPECT_EQ(search("Search names, notes, projects…").shown.size(), families.size());
    EXPECT_EQ(search("SEARCH NAMES, NOTES, PROJECTS…").shown.size(), families.size());
}

TEST_F(Catalog, SearchReachesProjectsTagsAndBodyAcrossTheirJoins) {
    // Projects and notes are tied to a family by its name. The projects join as "client alpha
    // menu", followed by the tags and the body with a single space between them, so a query may
    // run across two parts.
    usage["bitter"] = {"Client Alpha", "Menu"};
    notes.push_back({"bitter", "warm, Slab", "Good for Headlines"});
    notes.push_back({"Glyphless", "", "only body"});
    using V = std::vector<std::string>;
    EXPECT_EQ(names(search("alpha menu")), V({"bitter"}));  // project join
    EXPECT_EQ(names(search("menu warm")), V({"bitter"}));   // project, space, tags
    EXPECT_EQ(names(search("slab good")), V({"bitter"}));   // tags, space, body
    EXPECT_EQ(names(search("headlines")), V({"bitter"}));
    EXPECT_EQ(names(search("only body")), V({"Glyphless"}));  // a note without projects
    // The joined text of an unannotated family is only spaces: nothing matches it.
    EXPECT_EQ(names(search("a  w")), V{});
}

TEST(Matches, JoinedAnnotationText) {
    const std::vector<std::string> projects = {"One", "Two"};
    EXPECT_EQ(annotation_text(&projects, "Tag", "Body"), "one two tag body");
    // The two separating spaces stay even when all three parts are empty. Later calls pass this
    // same "  " for a family without notes.
    EXPECT_EQ(annotation_text(nullptr, "", ""), "  ");
    const FamilyRecord f = fam("Noto Serif Ελληνικά", "serif", {"Greek"});
    // The query is already lower-case here, while the name has a capital Ε, so the name has to be
    // lower-cased beyond ASCII for this to match.
    EXPECT_TRUE(matches(f, "ελλην", "  "));
    EXPECT_TRUE(matches(f, "serif", "  "));
    EXPECT_TRUE(matches(f, "greek", "  "));
    EXPECT_TRUE(matches(f, "two tag", annotation_text(&projects, "Tag", "")));
    EXPECT_FALSE(matches(f, "sans", "  "));
}

TEST_F(Catalog, EachFilterInTurn) {
    // A favourite that is not among the families must not add a row to the list.
    favs = {"Caveat", "Fira Mono", "Not Installed"};
    noted = {"bitter"};
    // "Printed" is there to show that the project filter compares whole names: "Print" must not
    // find Alegreya.
    usage = {{"Emoji Pro", {"Web", "Print"}}, {"Alegreya", {"Printed"}}};
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        FilterChoices c;
        V expect;
    };
    // Each case starts from fresh choices and changes only what it tests, so no setting leaks from
    // one case to the next.
    auto with = [](auto set) {
        FilterChoices c;
        c.sort = "Name";
        set(c);
        return c;
    };
    const Case cases[] = {
        {"category exact", with([](auto& c) { c.category = "serif"; }), {"Alegreya", "bitter"}},
        {"category other", with([](auto& c) { c.category = "other"; }), {"Glyphless"}},
        {"script exact",
         with([](auto& c) { c.script = "Latin"; }),
         {"Alegreya", "bitter", "Caveat", "DejaVu Sans", "Fira Mono"}},
        {"favorites only", with([](auto& c) { c.fav_only = true; }), {"Caveat", "Fira Mono"}},
        {"extras or scripts", with([](auto& c) { c.extras_only = true; }), {"bitter", "Caveat"}},
        {"notes only", with([](auto& c) { c.notes_only = true; }), {"bitter"}},
        {"project exact", with([](auto& c) { c.project_filter = "Print"; }), {"Emoji Pro"}},
        {"glyph query", with([](auto& c) { c.glyph = "❤"; }), {"Alegreya", "Emoji Pro"}},
        {"glyph code and char", with([](auto& c) { c.glyph = " U+2764 😀 "; }), {"Emoji Pro"}},
        {"glyph hint text",
         with([](auto& c) { c.glyph = "❤ or U+2764"; }),
         {"Alegreya", "bitter", "Caveat", "DejaVu Sans", "Emoji Pro", "Fira Mono", "Glyphless",
          "Sansation"}},
        {"all together",
         with([](auto& c) {
             c.category = "script";
             c.fav_only = true;
             c.search = "cav";
         }),
         {"Caveat"}},
    };
    // A glyph query with two characters needs both: ❤ alone keeps Alegreya and Emoji Pro, but
    // adding 😀 (U+1F600) leaves only Emoji Pro. In the last case category, favourite and search
    // must all hold at once, which leaves Caveat.
    for (const auto& k : cases) EXPECT_EQ(names(run(k.c)), k.expect) << k.what;
}

TEST_F(Catalog, GlyphQueryIsKeptForTheHint) {
    FilterChoices c;
    c.glyph = "AAB";
    // A repeated character is kept once, at its first place. The code points are returned with the
    // result so that the hint can describe the same query the filter used.
    EXPECT_EQ(run(c).glyph_cps, (std::vector<uint32_t>{'A', 'B'}));
    c.glyph = "   ";
    EXPECT_TRUE(run(c).glyph_cps.empty());
}

TEST_F(Catalog, LicenceFilterUsesRecordedThenDeclaredStatus) {
    // "bitter" declares "cc", which alone would mean "check", so finding it under "commercial"
    // proves that the recorded status wins.
    statuses = {{"bitter", "commercial"},
                {"DejaVu Sans", ""}};  // an empty status: only a source/terms
    using V = std::vector<std::string>;
    auto by = [&](std::string key) {
        FilterChoices c;
        c.sort = "Name";
        c.license_filter = std::move(key);
        return names(run(c));
    };
    EXPECT_EQ(by("commercial"), V({"Alegreya", "bitter", "Fira Mono"}));
    EXPECT_EQ(by("personal"), V({"Caveat"}));
    EXPECT_EQ(by("check"), V({"DejaVu Sans", "Emoji Pro", "Glyphless", "Sansation"}));
    // "unset" means that no status was recorded, whatever the font declares. DejaVu Sans is listed
    // because its record has an empty status; only bitter is missing.
    EXPECT_EQ(by("unset"), V({"Alegreya", "Caveat", "DejaVu Sans", "Emoji Pro", "Fira Mono",
                              "Glyphless", "Sansation"}));
}

// A recorded status is returned unchanged and marked confirmed, even against the declared licence.
// Otherwise the licence key is looked up, and a key that is empty or not in the table gives
// "check", so an unfamiliar licence is not taken as permission.
TEST(LicenseStatus, RecordedWinsElseAutoTable) {
    struct Case {
        std::string_view recorded, key, status;
        bool confirmed;
    };
    const Case cases[] = {
        {"", "ofl", "commercial", false},
        {"", "apache", "commercial", false},
        {"", "ufl", "commercial", false},
        {"", "mit", "commercial", false},
        {"", "noncommercial", "personal", false},
        {"", "cc", "check", false},
        {"", "microsoft", "check", false},
        {"", "other", "check", false},
        {"", "none", "check", false},
        {"", "", "check", false},
        {"", "unheard-of", "check", false},
        {"personal", "ofl", "personal", true},
        {"check", "noncommercial", "check", true},
    };
    for (const auto& k : cases) {
        const auto st = license_status(k.recorded, k.key);
        EXPECT_EQ(st.status, k.status) << k.key;
        EXPECT_EQ(st.confirmed, k.confirmed) << k.key;
    }
}

TEST_F(Catalog, Sorts) {
    // One favourite has no use time and the other has the latest, which shows where favourites
    // matter: "Recent" and "Glyphs" ignore them, so bitter stays among the unused fonts.
    favs = {"bitter", "Fira Mono"};
    last_used = {{"Caveat", "2026-01-02T10:00:00+00:00"},
                 {"Fira Mono", "2026-03-01T09:00:00.250000+00:00"},
                 {"Alegreya", "2026-01-02T10:00:00+00:00"}};
    using V = std::vector<std::string>;
    auto sorted = [&](std::string sort, std::string category = "all") {
        FilterChoices c;
        c.sort = std::move(sort);
        c.category = std::move(category);
        return names(run(c));
    };
    // Latest first, equal times keep their order, the rest by name.
    EXPECT_EQ(sorted("Recent"), V({"Fira Mono", "Alegreya", "Caveat", "bitter", "DejaVu Sans",
                                   "Emoji Pro", "Glyphless", "Sansation"}));
    // bitter and Caveat both have 500 glyphs and keep their name order.
    EXPECT_EQ(sorted("Glyphs"), V({"DejaVu Sans", "Emoji Pro", "Fira Mono", "Alegreya", "bitter",
                                   "Caveat", "Sansation", "Glyphless"}));
    // First script by character code ("Other" for none, "latin" after "Other"), favorites first.
    EXPECT_EQ(sorted("Script"), V({"bitter", "Fira Mono", "Alegreya", "Caveat", "DejaVu Sans",
                                   "Emoji Pro", "Glyphless", "Sansation"}));
    // While all categories are shown, "Category" gives plain name order. Once a single category is
    // chosen, favourites move to the front, so bitter passes Alegreya.
    EXPECT_EQ(sorted("Category"), sorted("Name"));
    EXPECT_EQ(sorted("Category", "serif"), V({"bitter", "Alegreya"}));
    // Any other sort name orders by category rank, favorites first.
    EXPECT_EQ(sorted("Unknown"), V({"bitter", "Alegreya", "DejaVu Sans", "Caveat", "Sansation",
                                    "Fira Mono", "Emoji Pro", "Glyphless"}));
}

// With no use times at all, nothing is dropped and the order falls back to the name.
TEST_F(Catalog, RecentWithoutUseIsByName) {
    FilterChoices c;
    c.sort = "Recent";
    EXPECT_EQ(run(c).shown.size(), families.size());
    EXPECT_EQ(run(c).shown.front()->name, "Alegreya");
    EXPECT_EQ(run(c).shown.back()->name, "Sansation");
}

TEST_F(Catalog, NameSortIsStableForNamesEqualWhenLowerCased) {
    families = {fam("Foo", "sans"), fam("FOO", "serif"), fam("foo", "mono"), fam("abc")};
    FilterChoices c;
    c.sort = "Name";
    // The three spellings are equal once lower-cased, so they keep the order they came in. "abc"
    // was added last and still moves to the front.
    EXPECT_EQ(names(run(c)), (std::vector<std::string>{"abc", "Foo", "FOO", "foo"}));
}

TEST(RowDescription, SaysEveryMarkThatApplies) {
    FamilyRecord plain;
    plain.name = "Plain";
    FamilyRecord rich = plain;
    rich.category = "serif";
    rich.has_extras = true;
    rich.scripts = {"Latin", "Greek"};
    // A category without a label is shown as its raw key here, unlike the detail text, where it
    // becomes "Other". An empty category does read "Other".
    FamilyRecord odd = plain;
    odd.category = "unheard-of";
    struct Case {
        const FamilyRecord* family;
        RowMarks marks;
        std::string_view want;
    };
    const Case cases[] = {
        {&plain, {}, "Other"},
        {&odd, {}, "unheard-of"},
        {&plain,
         {.license = {"check", false}, .face = {}, .restricted = false, .duplicated = false},
         "Other · Needs check, declared by the font"},
        {&rich,
         {true, true, true, {"commercial", true}, "Bold Italic", true, true},
         "Serif · favourite · extra glyphs · scripts: Latin, Greek · notes · not installed · "
         "Commercial OK, recorded · no embedding · duplicate faces · face Bold Italic"},
    };
    // Only marks that are set appear, and an empty licence status adds nothing. "recorded" or
    // "declared by the font" follows the confirmed flag. The face name comes last, after the
    // embedding and duplicate marks.
    for (const auto& c : cases) EXPECT_EQ(row_description(*c.family, c.marks), c.want);
}

TEST(CpDisplay, Labels) {
    struct Case {
        uint32_t cp;
        std::string_view label;
    };
    const Case cases[] = {
        {'A', "A U+0041"},  {0x2764, "❤ U+2764"}, {0x20, "U+0020"},     {0xA0, "U+00A0"},
        {0x0A, "U+000A"},   {0x200B, "U+200B"},   {0x2028, "U+2028"},   {0xD800, "U+D800"},
        {0xE000, "U+E000"}, {0x0378, "U+0378"},   {0x1F600, "U+1F600"}, {0x10FFFF, "U+10FFFF"},
        {0xFFFF, "U+FFFF"}, {0x00E9, "é U+00E9"},
    };
    // The character is put before its code only when it can be shown. Spaces, controls, zero-width
    // and separator characters, lone surrogates, private-use and unassigned code points get the
    // code alone, and so does U+1F600. Codes have at least four digits and grow when needed.
    for (const auto& k : cases) EXPECT_EQ(cp_display(k.cp), k.label) << k.cp;
}

TEST(GlyphHint, Texts) {
    // Without code points the idle text is returned and the count of 12 is ignored.
    EXPECT_EQ(glyph_hint_text({}, 12), GLYPH_IDLE);
    EXPECT_EQ(glyph_hint_text({'A'}, 1), "A U+0041\nin 1 font");
    EXPECT_EQ(glyph_hint_text({'A', 0x20}, 2), "A U+0041   U+0020\nin 2 fonts");
    // Four characters are spelled out and the other two are counted. Zero fonts gives a sentence
    // instead of "in 0 fonts".
    EXPECT_EQ(glyph_hint_text({'a', 'b', 'c', 'd', 'e', 'f'}, 0),
              "a U+0061   b U+0062   c U+0063   d U+0064  +2 more\nNo font on this PC has this.");
}

// ❤ is in Alegreya and Emoji Pro, but neither is a mono font, so the count is zero. The hint
// speaks of what is left after all filters, not of every installed font.
TEST_F(Catalog, GlyphHintCountsWhatTheOtherFiltersLeave) {
    FilterChoices c;
    c.glyph = "❤";
    c.category = "mono";
    const auto r = run(c);
    EXPECT_EQ(glyph_hint_text(r.glyph_cps, r.shown.size()),
              "❤ U+2764\nNo font on this PC has this.");
}

TEST(Search, FindsNamesEqualButForCaseFolding) {
    std::vector<FamilyRecord> families(4);
    families[0].name = "Stra\u00dfe Sans";
    families[1].name = "\u039f\u03b4\u03bf\u03c2";  // final sigma
    families[2].name = "Vesta";
    families[3].name = "\u00c9mile";
    const auto found = [&](std::string q) {
        FilterChoices c;
        c.search = std::move(q);
        std::vector<std::string> out;
        // Empty annotations are accepted, so a plain search needs no favourites, notes or other
        // user data.
        for (const auto* f : filtered(families, c, {}).shown) out.push_back(f->name);
        return out;
    };
    using V = std::vector<std::string>;
    // Lower-casing alone would not match here: ß has to be folded to "ss". In the next check the
    // final sigma ς must equal the σ that a capital Σ turns into.
    EXPECT_EQ(found("STRASSE"), V{"Stra\u00dfe Sans"});
    EXPECT_EQ(found("\u039f\u0394\u039f\u03a3"), V{"\u039f\u03b4\u03bf\u03c2"});
    EXPECT_EQ(found("\u00a0\u00e9MILE\u3000"), V{"\u00c9mile"});  // Unicode white space trimmed
}

TEST(Lower, UnicodeAndBrokenBytes) {
    // Σ becomes σ even at the end of a word, so lower does not produce the final form ς. Matching
    // the two is left to the folding in the search.
    EXPECT_EQ(lower("ÀÉÎ ΣΑΝΣ Кирилл ABC"), "àéî σανσ кирилл abc");
    // Bytes that are not valid UTF-8 pass through unchanged. 0xC3 announces a second byte, but "B"
    // is not one, so it must not be swallowed and is still lower-cased. The literal is split
    // because "\xc3B" would read the B as another hex digit.
    EXPECT_EQ(lower(std::string("A\xff\xc3") + "B"), std::string("a\xff\xc3") + "b");
    EXPECT_EQ(trim(" \t x y \n"), "x y");
    EXPECT_EQ(trim("   "), "");
}

}  // namespace
}  // namespace quirelle::rules
