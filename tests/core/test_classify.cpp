#include <gtest/gtest.h>

#include "classify.h"

using namespace quirelle::classify;

TEST(NameHas, WholeWordsWithSeparators) {
    struct Case {
        const char* name;
        const WordList* words;
        bool hit;
    };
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
    };
    for (const Case& c : cases) EXPECT_EQ(classify_from_name(c.name), c.key) << c.name;
}

TEST(ClassifyFace, RulesInOrder) {
    struct Case {
        FaceTraits face;
        const char* key;
    };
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
    for (auto key : CATEGORIES) EXPECT_NE(category_label(key), key);
}
