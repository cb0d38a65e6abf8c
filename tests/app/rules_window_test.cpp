// The window's widget-free rules: completing the catalog with the toolkit's families, line
// ratios, status texts, the right card's width arithmetic and the dialog's place.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/catalog_apply.h"
#include "rules/folded_keys.h"
#include "rules/panel.h"
#include "rules/stylesheet.h"
#include "text.h"

namespace {

using quirelle::catalog::FamilyRecord;
namespace rules = quirelle::rules;

FamilyRecord fam(const std::string& name, double ratio = 0.0) {
    FamilyRecord f;
    f.name = name;
    f.line_ratio = ratio;
    f.category = "sans";
    return f;
}

std::vector<std::string> names(const std::vector<FamilyRecord>& fs) {
    std::vector<std::string> out;
    for (const auto& f : fs) out.push_back(f.name);
    return out;
}

// The catalog with the toolkit's stubs, in display order, as the window lists it.
std::vector<FamilyRecord> merged_with(std::vector<FamilyRecord>& catalog,
                                      const std::vector<std::string>& toolkit) {
    const std::vector<FamilyRecord> stubs = rules::toolkit_only_families(catalog, toolkit);
    std::vector<rules::FamilyRefs::Ref> refs;
    for (const auto& f : catalog) refs.push_back(&f);
    for (const auto& f : stubs) refs.push_back(&f);
    std::vector<FamilyRecord> out;
    for (const auto& f : rules::sorted_by_name(refs)) out.push_back(f);
    return out;
}

TEST(MergeTkFamilies, CatalogRecordTakesToolkitNameInPlace) {
    std::vector<FamilyRecord> catalog = {fam("arial"), fam("Zapf")};
    const auto merged = merged_with(catalog, {"Arial"});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"Arial", "Zapf"}));
    EXPECT_EQ(catalog[0].name, "Arial");  // the document carries the toolkit's form too
    EXPECT_EQ(merged[0].category, "sans");
}

TEST(MergeTkFamilies, SkipsVerticalOemAndBlankNames) {
    std::vector<FamilyRecord> catalog;
    const auto merged = merged_with(
        catalog, {"@MS Gothic", "Terminal OEM", "fixedoem", "   ", "", "  Courier  "});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"Courier"}));
}

TEST(MergeTkFamilies, CaseTwinsGiveOneStubNamedAsTheFirst) {
    std::vector<FamilyRecord> catalog = {fam("Beta")};
    const auto merged = merged_with(catalog, {"gamma Sans", "Gamma sans", "alpha"});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"alpha", "Beta", "gamma Sans"}));
    const FamilyRecord& stub = merged[2];
    EXPECT_EQ(stub.category, "other");
    EXPECT_EQ(stub.line_ratio, 0.0);
    EXPECT_EQ(stub.license_key, "none");
    EXPECT_TRUE(stub.faces.empty());
    EXPECT_FALSE(stub.has_extras);
}

TEST(MergeTkFamilies, SortIsStableForNamesEqualWhenLowerCased) {
    std::vector<FamilyRecord> catalog = {fam("b"), fam("B"), fam("a")};
    const auto merged = merged_with(catalog, {});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"a", "b", "B"}));
}

TEST(ToolkitFamilyNames, FoundryTwinsFoldIntoTheFamily) {
    const std::vector<std::string> qt = {"C059 [UKWN]",       "C059 [urw]", "DejaVu Sans",
                                         "Sans Serif",        "Vesta [x",   "[urw]",
                                         "Nimbus Sans [UKWN]"};
    const std::vector<std::string> want = {"C059",     "DejaVu Sans", "Sans Serif",
                                           "Vesta [x", "[urw]",       "Nimbus Sans"};
    EXPECT_EQ(rules::toolkit_family_names(qt), want);
}

TEST(CarriedTkFamilies, OnlyNamesThatAFileCarriesOrARowHoldsStay) {
    const std::vector<FamilyRecord> catalog = {fam("DejaVu Sans"), fam("Vesta ")};
    const std::vector<std::string> files = {"DejaVu Sans", "C059", "Nimbus Sans", "serif"};
    struct Case {
        std::string tk;
        bool kept;
    };
    const Case cases[] = {
        {"DejaVu Sans", true},  // a row and a file
        {"dejavu sans", true},  // case and white space do not matter
        {" Vesta", true},       // a row the files do not name (fontconfig read another way)
        {"C059", true},         // a file the catalog does not read (Type 1)
        {"Nimbus Sans", true},  // with its foundry already folded
        {"Serif", true},        // a real file's family may be called so
        {"Sans Serif", false},  // fontconfig's generic aliases
        {"Monospace", false},   //
        {"Sans", false},        // names no file carries
        {"Mono", false},        //
    };
    std::vector<std::string> tk;
    std::vector<std::string> want;
    for (const Case& c : cases) {
        tk.push_back(c.tk);
        if (c.kept) want.push_back(c.tk);
    }
    EXPECT_EQ(rules::carried_toolkit_families(tk, catalog, files), want);
    // Where the platform cannot tell, every toolkit name stays.
    EXPECT_EQ(rules::carried_toolkit_families(tk, catalog, std::nullopt), tk);
    // No file and no row: nothing is a family.
    EXPECT_TRUE(rules::carried_toolkit_families(tk, {}, std::vector<std::string>{}).empty());
}

TEST(FoldedKeys, EqualExactlyWhenTheComparisonFormsAre) {
    // Checked against the comparison form itself: ASCII folded as it is read, anything else
    // lowered once, including letters that lower to ASCII (the Kelvin sign, sharp s).
    const std::pair<std::string, std::string> pairs[] = {
        {"Arial", "aRIAL"},          {"Arial", "Arial Narrow"}, {"Arial", "Arial "},
        {"\u00C9t\u00E9", "\u00E9T\u00C9"}, {"\u00E9t\u00E9", "ete"},
        {"\u212Aelvin", "KELVIN"},  {"Stra\u00DFe", "STRASSE"}, {"\u0130stanbul", "istanbul"},
        {"[urw]", "[URW]"},          {"@", "`"},                {"Z", "z"},
        {"", ""},
    };
    for (const auto& [a, b] : pairs) {
        rules::FoldedKeys keys;
        const std::string_view ka = keys.key(a), kb = keys.key(b);
        const bool equal = quirelle::text::lower(a) == quirelle::text::lower(b);
        EXPECT_EQ(rules::FoldedEqual{}(ka, kb), equal) << a << " / " << b;
        if (equal) {
            EXPECT_EQ(rules::FoldedHash{}(ka), rules::FoldedHash{}(kb)) << a;
        }
    }
}

TEST(MergeTkFamilies, RecordsBeyondAsciiTakeTheToolkitsForm) {
    std::vector<FamilyRecord> catalog = {fam("\u00E9t\u00E9 Sans"), fam("Alpha")};
    const auto merged = merged_with(catalog, {"\u00C9T\u00C9 sans", "ALPHA", "Beta"});
    EXPECT_EQ(names(merged), (std::vector<std::string>{"ALPHA", "Beta", "\u00C9T\u00C9 sans"}));
}

TEST(TkNameMap, LastOfCaseTwinsWins) {
    const auto m = rules::toolkit_name_map({"DejaVu Sans", "dejavu sans", "Inter"});
    EXPECT_EQ(m.at("dejavu sans"), "dejavu sans");
    EXPECT_EQ(m.at("inter"), "Inter");
}

std::string strip_suffix(const std::string& name) {
    for (const char* suffix : {" Black", " Bold"}) {
        const std::string s(suffix);
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
            return name.substr(0, name.size() - s.size());
    }
    return name;
}

TEST(LineRatios, BaseNamePrefixAndFallback) {
    const std::vector<FamilyRecord> fs = {fam("Foo", 1.2),     fam("Foo Black"), fam("Foo Display"),
                                          fam("Foobar"),       fam("Lone"),      fam("Bar", 1.5),
                                          fam("Bar Wide Bold")};
    const auto r = rules::line_ratios(fs, strip_suffix);
    std::map<std::string, double> m(r.begin(), r.end());
    EXPECT_EQ(m.size(), fs.size());
    EXPECT_DOUBLE_EQ(m["Foo Black"], 1.2);    // base name
    EXPECT_DOUBLE_EQ(m["Foo Display"], 1.2);  // "foo display" begins with "foo "
    EXPECT_DOUBLE_EQ(m["Foobar"], 1.35);      // no space after the prefix
    EXPECT_DOUBLE_EQ(m["Lone"], 1.35);
    EXPECT_DOUBLE_EQ(m["Bar Wide Bold"], 1.5);  // prefix rule over the first sweep's order
    // The first sweep's entries come first, in family order.
    EXPECT_EQ(r[0].first, "Foo");
    EXPECT_EQ(r[1].first, "Bar");
}

TEST(LineRatios, PrefixRuleSeesEntriesAddedInTheSecondSweep) {
    // "Qux Sans" takes its ratio from its base name in the second sweep and then serves
    // "Qux Sans Extra" through the prefix rule.
    const std::vector<FamilyRecord> fs = {fam("Base", 2.5), fam("Qux Sans"), fam("Qux Sans Extra")};
    const auto r = rules::line_ratios(
        fs, [](const std::string& n) { return n == "Qux Sans" ? std::string("Base") : n; });
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].first, "Qux Sans Extra");
    EXPECT_DOUBLE_EQ(r[2].second, 2.5);
}

TEST(LineRatios, PrefixRuleTakesTheFirstInOrderIgnoringCase) {
    // Both "FOO BAR " and "Foo " begin "foo bar baz"; the earlier entry wins, not the longer.
    const std::vector<FamilyRecord> fs = {fam("FOO BAR", 1.4), fam("Foo", 1.2), fam("foo bar baz"),
                                          fam("foo qux")};
    const auto r = rules::line_ratios(fs, strip_suffix);
    std::map<std::string, double> m(r.begin(), r.end());
    EXPECT_DOUBLE_EQ(m["foo bar baz"], 1.4);
    EXPECT_DOUBLE_EQ(m["foo qux"], 1.2);
}

TEST(StatusTexts, SummaryAndProgress) {
    std::vector<FamilyRecord> fs = {fam("A"), fam("B"), fam("C")};
    fs[1].has_extras = true;
    EXPECT_EQ(rules::catalog_summary("Scanned", fs, 7),
              "Scanned: 3 families  ·  1 with extra glyphs  ·  7 favorites");
    // A library's families are listed but not installed: not counted.
    EXPECT_EQ(rules::catalog_summary("Updated", fs, 0, {"B"}),
              "Updated: 2 families  ·  0 with extra glyphs  ·  0 favorites");
    EXPECT_EQ(rules::progress_text(2, 40, "DejaVuSans.ttf"), "Reading fonts… 2/40  DejaVuSans.ttf");
}

TEST(RightWidth, MaximumFollowsTheListCard) {
    // 1360-pixel window: the list card is 1360 - 330 - 400 = 630 wide.
    EXPECT_EQ(rules::list_card_width(1360, 400), 630);
    EXPECT_EQ(rules::right_max(630, 400, 340, 220), 810);
    // At the minimum window width of 1000.
    EXPECT_EQ(rules::right_max(rules::list_card_width(1000, 400), 400, 340, 220), 450);
    // Never below the minimum, even when the list is already narrower.
    EXPECT_EQ(rules::right_max(100, 340, 340, 220), 340);
    // Not laid out yet: no widening beyond the current width.
    EXPECT_EQ(rules::right_max(std::nullopt, 400, 340, 220), 400);
    EXPECT_EQ(rules::right_max(std::nullopt, 200, 340, 220), 340);
}

TEST(RightWidth, ClampAndWrap) {
    EXPECT_EQ(rules::clamp_right_width(5000, 810, 340), 810);
    EXPECT_EQ(rules::clamp_right_width(-90, 810, 340), 340);
    EXPECT_EQ(rules::clamp_right_width(500, 810, 340), 500);
    EXPECT_EQ(rules::detail_wrap(400), 360);
    EXPECT_EQ(rules::detail_wrap(260), 240);
}

TEST(RightWidth, StoredSettingParsesAsDecimalInteger) {
    struct Case {
        const char* text;
        std::optional<int> want;
    };
    const Case cases[] = {{"400", 400}, {" 512 ", 512},     {"+600", 600}, {"-5", -5},
                          {"", {}},     {"abc", {}},        {"40px", {}},  {"4.5", {}},
                          {"+-5", {}},  {"99999999999", {}}};
    for (const auto& c : cases) EXPECT_EQ(rules::parse_width_setting(c.text), c.want) << c.text;
}

TEST(DialogPosition, CentredAcrossAThirdDownNeverCloserThan40) {
    EXPECT_EQ(rules::dialog_position(100, 50, 1360, 880, 500, 280), std::make_pair(530, 250));
    // A main window smaller than the dialog: 40 right of and below its corner.
    EXPECT_EQ(rules::dialog_position(100, 50, 300, 200, 500, 280), std::make_pair(140, 90));
    // Rounded down.
    EXPECT_EQ(rules::dialog_position(0, 0, 1001, 1000, 500, 300), std::make_pair(250, 233));
}

TEST(StyleSheet, EveryTokenHasItsColour) {
    const std::string sheet =
        rules::window_style_sheet([](std::string_view token) { return "#" + std::string(token); });
    for (std::string_view token : rules::THEME_TOKENS) {
        const std::string t(token);
        EXPECT_NE(sheet.find("*[bg=\"" + t + "\"] { background-color: #" + t + "; }"),
                  std::string::npos)
            << t;
        EXPECT_NE(sheet.find("*[fg=\"" + t + "\"] { color: #" + t + "; }"), std::string::npos) << t;
    }
}

}  // namespace
