/*
 * Pins down how a font face gets its category key, from the cheapest evidence to the costliest.
 * Words in the name are matched first on their own, then classify_face weighs them against pitch,
 * PANOSE, IBM class and a GDI hint. The keys of several faces can be put to a vote, and Windows
 * family bits are derived and read back separately. Measured letter shapes come last:
 * classify_from_shape judges them alone, while refine_with_shape lets them fill in an open result
 * or correct a weakly founded serif. Most tests are tables whose rows stand next to each other to
 * show which rule wins.
 */
#include <gtest/gtest.h>

#include "classify.h"

using namespace quirelle::classify;

TEST(NameHas, WholeWordsWithSeparators) {
    struct Case {
        const char* name;
        const WordList* words;
        bool hit;
    };
    // Space, hyphen, underscore, plus, slash, tab and the two Unicode spaces part words, while a
    // dot or a digit does not: "vesta.mono" and "mono2" miss. The four "vesta pi" rows show a
    // stricter entry, which hits only when a space and then one more separator follow it. All
    // names here are lower case; that capitals are handled too is seen in the next test, with "EB
    // GARAMOND".
    const Case cases[] = {
        {"consolas", &MONO_WORDS, false},
        {"fixedsys", &MONO_WORDS, false},
        {"vesta-script", &SCRIPT_WORDS, true},
        {"vesta_code", &MONO_WORDS, true},
        {"vesta.mono", &MONO_WORDS, false},
        {"vesta+mono", &MONO_WORDS, true},
        {"vesta/mono", &MONO_WORDS, true},
        {"vesta\tmono", &MONO_WORDS, true},
        {"vesta\u00A0mono", &MONO_WORDS, true},
        {"vesta\u3000mono", &MONO_WORDS, true},
        {"mono2", &MONO_WORDS, false},
        {"vesta's mono", &MONO_WORDS, true},
        {"wingdings", &SYMBOL_WORDS, false},
        {"webdings", &SYMBOL_WORDS, false},
        {"vesta pi", &SYMBOL_WORDS, false},
        {"vesta pi -", &SYMBOL_WORDS, true},
        {"vesta pi  x", &SYMBOL_WORDS, true},
        {"vesta pi x", &SYMBOL_WORDS, false},
        {"vesta hand letter", &SCRIPT_WORDS, true},
        {"", &SANS_WORDS, false},
        {"sans", &SANS_WORDS, true},
        {"xsans sans", &SANS_WORDS, true},  // a later occurrence can be the whole word
    };
    for (const Case& c : cases) EXPECT_EQ(name_has(c.name, *c.words), c.hit) << c.name;
}

TEST(ClassifyFromName, ListOrderDecides) {
    struct Case {
        const char* name;
        const char* key;
    };
    // Names holding words of two categories fix the order of the lists: symbol before mono, mono
    // and script before display, display before sans, and sans before serif. So "Vesta Stencil
    // Sans" is display and "Vesta Sans Serif" is sans. Moving a list changes these rows even if
    // its words stay the same.
    const Case cases[] = {
        {"Comic Sans MS", "display"},
        {"Vesta Sans Serif", "sans"},
        {"Courier New", "mono"},
        {"Vesta Symbol Mono", "symbol"},
        {"Vesta Brush Script", "script"},
        {"Noto Serif", "serif"},
        {"Vesta", "other"},
        {"EB GARAMOND", "serif"},
        {"Vesta Emoji", "symbol"},
        {"Vesta Grotesk", "sans"},
        {"Vesta Hand", "script"},
        {"Vesta Handwritten Sans", "script"},
        {"Vesta Handsome", "other"},  // whole words only
        {"Vesta Sketch", "display"},
        {"Vesta Stencil Sans", "display"},
        {"Vesta Outline Serif", "display"},
        {"Vesta Inline", "display"},
        {"Vesta Shadow", "display"},
        {"Vesta Mono Outline", "mono"},
        {"Vesta Hand Outline", "script"},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_from_name(c.name), c.key) << c.name;
}

// Evidence is tried from the strongest down, and the first rule that gives an answer ends the
// search. A later source is therefore tested by leaving the earlier ones silent, which is why the
// family name in most rows is a plain "Vesta" with no category word in it.
TEST(ClassifyFace, RulesInOrder) {
    struct Case {
        FaceTraits face;
        const char* key;
    };
    // A symbol name beats fixed pitch, and fixed pitch or PANOSE proportion 9 beats a serif name.
    // For PANOSE family 2 the serif digit decides: 2 and 10 are serif, 11 and 15 sans, 14 display.
    // Digits 0 and 1 decide nothing and pass the question on to ibm_class, and a class of 0 passes
    // it on to gdi_hint. An unknown hint such as "bogus" ends as "other". Designators must follow
    // the order in which FaceTraits declares its fields, so a new field has to be placed
    // accordingly.
    const Case cases[] = {
        {{.family_name = "Courier New", .is_fixed_pitch = true}, "mono"},
        {{.family_name = "Vesta Symbol", .is_fixed_pitch = true}, "symbol"},
        {{.family_name = "Vesta", .panose_proportion = 9}, "mono"},
        {{.family_name = "Vesta Serif", .panose_proportion = 9}, "mono"},
        {{.family_name = "Comic Sans MS"}, "display"},
        {{.family_name = "Wingdings", .panose_family = 5}, "symbol"},
        {{.family_name = "Vesta", .panose_family = 3}, "script"},
        {{.family_name = "Vesta", .panose_family = 4}, "display"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 14}, "display"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 11}, "sans"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 15}, "sans"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 2}, "serif"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 10}, "serif"},
        {{.family_name = "Vesta", .panose_family = 2, .panose_serif = 0, .ibm_class = 8}, "sans"},
        {{.family_name = "Vesta",
          .panose_family = 2,
          .panose_serif = 1,
          .ibm_class = 0,
          .gdi_hint = "display"},
         "display"},
        {{.family_name = "Vesta", .panose_family = 2, .ibm_class = 12}, "symbol"},
        {{.family_name = "Vesta", .ibm_class = 11}, "other"},
        {{.family_name = "Vesta", .ibm_class = 6}, "serif"},
        {{.family_name = "Vesta", .gdi_hint = "other"}, "other"},
        {{.family_name = "Vesta", .gdi_hint = "bogus"}, "other"},
        {{.family_name = "Vesta", .gdi_hint = "mono"}, "mono"},
        {{}, "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_face(c.face), c.key) << c.face.family_name;
    }
}

TEST(MajorityCategory, VotesAndTies) {
    struct Case {
        std::vector<std::string> votes;
        const char* key;
    };
    // "other" has no weight against a real category: two of them lose to one "mono". Ties go by a
    // fixed order of categories, not by position, so {"sans", "serif"} gives "serif" and "display"
    // beats "symbol". A key outside the known set loses a tie to a known one, and between two
    // unknown keys the first vote wins. No votes give "other".
    const Case cases[] = {
        {{"serif", "sans", "sans", "other"}, "sans"},
        {{"sans", "serif"}, "serif"},
        {{"other", "other"}, "other"},
        {{}, "other"},
        {{"other", "other", "mono"}, "mono"},
        {{"symbol", "display"}, "display"},
        {{"weird", "symbol"}, "symbol"},
        {{"weird", "odd"}, "weird"},
    };
    for (const Case& c : cases) EXPECT_EQ(majority_category(c.votes), c.key);
}

TEST(CategoryLabels, EveryKeyHasItsLabel) {
    EXPECT_EQ(category_label("serif"), "Serif");
    EXPECT_EQ(category_label("other"), "Other");
    // Catches a category added without a label; a change of case, as from "serif" to "Serif", is
    // enough to differ.
    for (auto key : CATEGORIES) EXPECT_NE(category_label(key), key);
}

TEST(WindowsFamilyBits, DerivedAsGdiDerivesThem) {
    struct Case {
        const char* what;
        FaceTraits face;
        unsigned bits;
    };
    // Hand written and decorative families are settled before pitch, so a fixed pitch script still
    // gives 0x40; pitch in turn comes before the serif digit. Serif digits 2 to 10 then give 0x10
    // and 11 to 15 give 0x20, with nothing outside them. The result differs from classify_face on
    // purpose: a flared serif, 14, is swiss here but "display" there, and family 5 is read like
    // text here, so the two must not share one table.
    const Case cases[] = {
        {"hand written", {.panose_family = 3, .panose_serif = 2, .is_fixed_pitch = true}, 0x40},
        {"decorative", {.panose_family = 4, .panose_serif = 11}, 0x50},
        {"fixed pitch", {.panose_family = 2, .panose_serif = 11, .is_fixed_pitch = true}, 0x30},
        {"monospaced proportion", {.panose_family = 2, .panose_proportion = 9}, 0x30},
        {"cove", {.panose_family = 2, .panose_serif = 2}, 0x10},
        {"triangle", {.panose_family = 2, .panose_serif = 10}, 0x10},
        {"normal sans", {.panose_family = 2, .panose_serif = 11}, 0x20},
        {"flared is swiss", {.panose_family = 2, .panose_serif = 14}, 0x20},
        {"rounded", {.panose_family = 2, .panose_serif = 15}, 0x20},
        {"no fit", {.panose_family = 2, .panose_serif = 1}, 0x00},
        {"past rounded", {.panose_family = 2, .panose_serif = 16}, 0x00},
        {"symbol counts as text", {.panose_family = 5, .panose_serif = 2}, 0x10},
        {"zero block", {.panose_family = 0, .panose_serif = 0, .panose_proportion = 0}, 0x00},
        {"no OS/2", {}, 0x00},
        {"no OS/2, fixed pitch", {.is_fixed_pitch = true}, 0x30},
        // sFamilyClass plays no part: GDI reads PANOSE only.
        {"IBM class alone", {.panose_family = 0, .ibm_class = 8}, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows_family_bits(c.face), c.bits) << c.what;
    }
    // The family sits in the high four bits. The low ones hold the pitch and must be masked off,
    // as 0x22 shows by giving the same key as 0x20. A family value with no meaning, such as 0x60,
    // falls back to "other".
    const std::pair<unsigned, const char*> names[] = {
        {0x00, "other"},  {0x10, "serif"},   {0x20, "sans"},  {0x30, "mono"},
        {0x40, "script"}, {0x50, "display"}, {0x60, "other"}, {0x22, "sans"},
    };
    for (const auto& [bits, key] : names) EXPECT_EQ(family_bits_category(bits), key) << bits;
}

TEST(ClassifyFromShape, EachMeasureInOrder) {
    struct Case {
        const char* what;
        ShapeEvidence shape;
        const char* category;
    };
    // Equal advances are looked at first, then broken or very rough stems, then overhangs, and
    // only later the serif ratio; "inline stems" would be script by its overhang of 0.9 if its two
    // pieces did not count earlier. A ratio near 1 means sans, 2.5 and up means serif, and 1.4 in
    // between stays open. The point count for traced stems lies between 28 and 36, and it makes a
    // script only of a face known to be upright with plain stem ends. A field left out means not
    // measured, which is not the same as false or zero.
    const Case cases[] = {
        {"nothing measured", {}, "other"},
        {"plain stems", {.serif_ratio = 1.0}, "sans"},
        {"flared stems stay open", {.serif_ratio = 1.4}, "other"},
        {"serifs", {.serif_ratio = 2.6}, "serif"},
        {"equal advances first", {.serif_ratio = 2.6, .equal_advances = true}, "mono"},
        {"unequal advances say nothing", {.equal_advances = false}, "other"},
        {"joined letters", {.serif_ratio = 1.9, .overhang_share = 0.9}, "script"},
        {"a few overhangs", {.serif_ratio = 1.0, .overhang_share = 0.2}, "sans"},
        {"inline stems", {.serif_ratio = 1.9, .overhang_share = 0.9, .stem_pieces = 2}, "display"},
        {"sketched stems", {.serif_ratio = 1.3, .stem_pieces = 1, .stem_points = 200}, "display"},
        {"detailed serifs are not rough", {.serif_ratio = 2.9, .stem_points = 58}, "serif"},
        {"traced upright stems",
         {.serif_ratio = 1.1, .stem_points = 36, .declared_italic = false},
         "script"},
        {"traced italic stems",
         {.serif_ratio = 1.1, .stem_points = 36, .declared_italic = true},
         "sans"},
        {"traced, slant unknown", {.serif_ratio = 1.1, .stem_points = 36}, "sans"},
        {"ruled upright stems",
         {.serif_ratio = 1.0, .stem_points = 28, .declared_italic = false},
         "sans"},
        {"many points with serifs",
         {.serif_ratio = 2.5, .stem_points = 40, .declared_italic = false},
         "serif"},
        {"traced stems, ends not measured", {.stem_points = 40, .declared_italic = false}, "other"},
        // Hairline or fat stems where the face calls itself regular; a thin or black weight
        // of a text family draws them so by name.
        {"hairline regular",
         {.serif_ratio = 1.0, .stem_weight = 0.045, .declared_weight = 400},
         "display"},
        {"fat regular",
         {.serif_ratio = 0.7, .stem_weight = 0.4, .declared_weight = 400},
         "display"},
        {"text regular", {.serif_ratio = 1.0, .stem_weight = 0.12, .declared_weight = 400}, "sans"},
        {"thin weight", {.serif_ratio = 1.0, .stem_weight = 0.03, .declared_weight = 100}, "sans"},
        {"black weight",
         {.serif_ratio = 2.6, .stem_weight = 0.35, .declared_weight = 900},
         "serif"},
        {"weight not declared", {.serif_ratio = 1.0, .stem_weight = 0.03}, "sans"},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_from_shape(c.shape), c.category) << c.what;
}

TEST(RefineWithShape, OnlyOpenOrBarePanoseSerifIsChecked) {
    // The weakest serif claim there is: the PANOSE serif digit alone, with proportion and IBM
    // class at zero and no hint in the name. The copies below change one field each, so a row that
    // turns out differently points to that field.
    const FaceTraits bare_serif{.family_name = "Vesta",
                                .panose_family = 2,
                                .panose_serif = 2,
                                .panose_proportion = 0,
                                .ibm_class = 0};
    FaceTraits full_panose = bare_serif;
    full_panose.panose_proportion = 3;
    FaceTraits with_class = bare_serif;
    with_class.ibm_class = 1;
    FaceTraits named = bare_serif;
    named.family_name = "Vesta Serif";
    FaceTraits sans_panose = bare_serif;
    sans_panose.panose_serif = 11;
    struct Case {
        const char* what;
        const FaceTraits* face;
        const char* category;
        bool checked;
    };
    // An open category may be checked whatever the PANOSE says. A serif may be checked only while
    // nothing besides the serif digit supports it: a proportion, a class or a name ends that. The
    // category is handed in and not worked out from the face, which is how "mono" can be paired
    // with bare_serif.
    const Case cases[] = {
        {"no rule decided", &full_panose, "other", true},
        {"bare PANOSE serif", &bare_serif, "serif", true},
        {"PANOSE with proportion", &full_panose, "serif", false},
        {"IBM class agrees", &with_class, "serif", false},
        {"name says serif", &named, "serif", false},
        {"PANOSE sans", &sans_panose, "sans", false},
        {"mono", &bare_serif, "mono", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape_may_decide(*c.face, c.category), c.checked) << c.what;

    const ShapeEvidence plain{.serif_ratio = 1.0};
    const ShapeEvidence outlined{.serif_ratio = 1.9, .stem_pieces = 2};
    const ShapeEvidence joined{.serif_ratio = 1.9, .overhang_share = 1.0};
    // Both fixed shapes would be "mono" to classify_from_shape, since equal advances come first
    // there. Starting from "serif" they must not be: the advances are set aside and the serif
    // ratio decides, 1.0 giving "sans" and 2.5 keeping "serif". Starting from "other", the same
    // plain shape does become "mono".
    const ShapeEvidence fixed{.serif_ratio = 1.0, .equal_advances = true};
    const ShapeEvidence fixed_serifs{.serif_ratio = 2.5, .equal_advances = true};
    EXPECT_EQ(refine_with_shape("other", joined), "script");
    EXPECT_EQ(refine_with_shape("other", fixed), "mono");
    EXPECT_EQ(refine_with_shape("other", {}), "other");
    // A serif the tables claim yields only to stems that plainly have none, or are decorated.
    EXPECT_EQ(refine_with_shape("serif", plain), "sans");
    EXPECT_EQ(refine_with_shape("serif", outlined), "display");
    // An overhang is no ground to drop a serif, though the same evidence turns "other" into
    // "script" above.
    EXPECT_EQ(refine_with_shape("serif", joined), "serif");
    EXPECT_EQ(refine_with_shape("serif", fixed), "sans");  // a pixel face without serifs
    EXPECT_EQ(refine_with_shape("serif", fixed_serifs), "serif");
    EXPECT_EQ(refine_with_shape("serif", {}), "serif");
}
