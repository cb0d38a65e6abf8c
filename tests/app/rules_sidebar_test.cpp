// Chip rows laid out by arithmetic, and the writing-system and project choices that survive
// a rebuild.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/chip_flow.h"
#include "rules/filtering.h"

using namespace quirelle;
using Rows = std::vector<std::vector<std::size_t>>;

// The expected widths follow 8 per code point plus 18, with a floor of 48: four letters give 4 * 8
// + 18 = 50 and nine give 90, while three would give 42 and are raised to 48.
TEST(ChipWidth, EstimatedFromCodePoints) {
    struct Case {
        std::string label;
        int width;
    } cases[] = {
        {"", 48},
        {"A", 48},
        {"All", 48},  // three characters or fewer: 48
        {"Sans", 50},
        {"All Fonts", 90},
        {"Ünïcödé", 74},  // code points, not bytes
        {std::string(25, 'x'), 218},
        {std::string(26, 'x'), 226},
    };
    for (const auto& c : cases) EXPECT_EQ(rules::sidebar_chip_width(c.label), c.width) << c.label;
}

// Rows hold indexes into the labels, not widths. A 26-character label is 226 wide and exceeds the
// wrap width, so it moves to a new row and leaves an empty one behind when nothing preceded it.
TEST(ChipFlow, SidebarRows) {
    struct Case {
        const char* what;
        std::vector<std::string> labels;
        Rows rows;
    } cases[] = {
        {"nothing still has its first row", {}, {{}}},
        {"25 characters fit an empty row", {std::string(25, 'x')}, {{0}}},
        {"26 characters open a row even when the first is empty",
         {std::string(26, 'x')},
         {{}, {0}}},
        {"a wide chip after a narrow one", {"Ab", std::string(26, 'x'), "Cd"}, {{0}, {1}, {2}}},
        {"categories", {}, {{0, 1, 2}, {3, 4, 5}, {6, 7}}},
    };
    for (auto& c : cases) {
        // These labels come from the real filter table, so renaming a category can change the
        // expected rows. All Fonts, Serif and Sans take 90 + 58 + 50 = 198; Script would bring
        // that to 264, so it starts the second row.
        if (std::string(c.what) == "categories")
            for (const auto& [key, label] : rules::CAT_FILTERS) c.labels.emplace_back(label);
        EXPECT_EQ(rules::sidebar_chip_rows(c.labels), c.rows) << c.what;
    }
}

TEST(ChipFlow, WrapIsExclusiveAndOverflowRules) {
    using rules::Overflow;
    // Exactly the wrap width fits; one pixel more wraps.
    EXPECT_EQ(rules::flow_rows({111, 111}, 222, Overflow::new_row), (Rows{{0, 1}}));
    EXPECT_EQ(rules::flow_rows({111, 112}, 222, Overflow::new_row), (Rows{{0}, {1}}));
    // The used width restarts on a new row.
    EXPECT_EQ(rules::flow_rows({200, 100, 100, 30}, 222, Overflow::new_row),
              (Rows{{0}, {1, 2}, {3}}));
    // The other rule never leaves an empty row.
    EXPECT_EQ(rules::flow_rows({300}, 222, Overflow::new_row_unless_empty), (Rows{{0}}));
    // A 300 never fits in 222, but both of them find a row that already holds a chip, so each
    // moves to a row of its own and none is left empty.
    EXPECT_EQ(rules::flow_rows({100, 300, 300}, 222, Overflow::new_row_unless_empty),
              (Rows{{0}, {1}, {2}}));
    EXPECT_EQ(rules::flow_rows({300}, 222, Overflow::new_row), (Rows{{}, {0}}));
}

// Duplicates are dropped by exact spelling, so latin and Latin both stay; only the sort ignores
// case.
TEST(Scripts, CollectedOnceSortedWithoutCase) {
    std::vector<catalog::FamilyRecord> families(4);
    families[0].scripts = {"latin", "Greek"};
    families[1].scripts = {"Latin", "greek", "Arabic", "latin"};
    families[2].scripts = {};
    families[3].scripts = {"Cyrillic", "Greek"};
    // Names equal but for case keep the order in which they were first met.
    EXPECT_EQ(rules::collect_scripts(families),
              (std::vector<std::string>{"Arabic", "Cyrillic", "Greek", "greek", "latin", "Latin"}));
    EXPECT_TRUE(rules::collect_scripts({}).empty());
}

// An exact match keeps the script and uses its name as the label; the other cases give the key all
// with the label All.
TEST(Scripts, PickSurvivesOnlyWhenStillPresent) {
    const std::vector<std::string> scripts{"Greek", "Latin"};
    struct Case {
        const char* current;
        const char* script;
        const char* label;
    } cases[] = {
        {"all", "all", "All"},   {"Greek", "Greek", "Greek"},
        {"Thai", "all", "All"},   // gone after a rescan
        {"greek", "all", "All"},  // names are exact keys
        {"", "all", "All"},
    };
    for (const auto& c : cases) {
        const auto pick = rules::pick_script(c.current, scripts);
        EXPECT_EQ(pick.script, c.script) << c.current;
        EXPECT_EQ(pick.label, c.label) << c.current;
    }
}

TEST(Projects, StaleFilterFallsBackToAll) {
    const std::vector<std::string> projects{"Brand", "Poster"};
    // With no projects at all the answer is still all, whether the filter was all already or a
    // name that is gone.
    EXPECT_EQ(rules::keep_project_filter("all", {}), "all");
    EXPECT_EQ(rules::keep_project_filter("Poster", projects), "Poster");
    EXPECT_EQ(rules::keep_project_filter("poster", projects), "all");
    EXPECT_EQ(rules::keep_project_filter("Gone", projects), "all");
    EXPECT_EQ(rules::keep_project_filter("Gone", {}), "all");
}
