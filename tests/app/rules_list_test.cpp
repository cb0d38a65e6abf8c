// Row layout arithmetic, the header rules per view, and the scroll arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "rules/list_layout.h"
#include "rules/scroll.h"

namespace quirelle::rules {
namespace {

// Pixels per point at 96 dpi, about 1.333, since a point is 1/72 inch.
constexpr double k96dpi = 96.0 / 72.0;

TEST(RowHeight, FiguresAt96Dpi) {
    struct Case {
        int size, line, gap, height, centre;
    };
    // The columns hang together: the height is line + gap + 42, as in 54 + 8 + 42 = 104, and the
    // centre is 28 + gap + half the line rounded down, as in 28 + 8 + 14 = 50. A change to one
    // figure has to carry through to the others.
    const Case cases[] = {{14, 29, 8, 79, 50}, {28, 54, 8, 104, 63}, {64, 120, 11, 173, 99}};
    for (const auto& k : cases) {
        EXPECT_EQ(sample_line(1.35, k.size, k96dpi), k.line) << k.size;
        EXPECT_EQ(row_gap(k.size), k.gap) << k.size;
        EXPECT_EQ(row_height_for(1.35, k.size, k96dpi), k.height) << k.size;
        EXPECT_EQ(sample_centre(1.35, k.size, k96dpi), k.centre) << k.size;
    }
}

TEST(RowHeight, RatioCappedAndLineNeverBelowSize) {
    EXPECT_EQ(sample_line(9.0, 28, k96dpi), sample_line(MAX_LINE_RATIO, 28, k96dpi));
    // This keeps the first check honest: the cap must lie above 5.0, or both ratios would give the
    // same line.
    EXPECT_GT(sample_line(9.0, 28, k96dpi), sample_line(5.0, 28, k96dpi));
    // A tiny ratio still leaves a line as tall as the size in points.
    EXPECT_EQ(sample_line(0.1, 40, 1.0), 40);
}

TEST(PreviewSize, ZeroMeans28AndClamped) {
    // Zero has to be tested before clamping, or it would become 14 like the other values that are
    // too small. Negative values do get the lower bound.
    const std::pair<long long, int> cases[] = {{0, 28},  {5, 14},   {14, 14}, {33, 33},
                                               {64, 64}, {100, 64}, {-3, 14}};
    for (auto [raw, size] : cases) EXPECT_EQ(preview_size_from(raw), size) << raw;
}

TEST(Presets, CycleAndSample) {
    // The custom phrase is trimmed and takes index 1, behind the first static preset. A blank
    // phrase adds no entry, which leaves the four static ones.
    const auto with_custom = presets("  My phrase ");
    ASSERT_EQ(with_custom.size(), 5u);
    EXPECT_EQ(with_custom[1], "My phrase");
    EXPECT_EQ(presets("   ").size(), 4u);
    std::string at = "not a preset";
    std::vector<std::string> seen;
    // Each result is fed back in as the current text. The unknown start leads to the first preset,
    // the next four steps walk through the rest, and the sixth wraps round to the first.
    for (int i = 0; i < 6; ++i) seen.push_back(at = next_preset(at, with_custom));
    EXPECT_EQ(seen,
              (std::vector<std::string>{std::string(FOX), "My phrase", "Handmade in small batches",
                                        std::string(STATIC_PRESETS[2]),
                                        std::string(STATIC_PRESETS[3]), std::string(FOX)}));
    EXPECT_EQ(next_preset(" The quick brown fox jumps over the lazy dog", with_custom),
              FOX);  // untrimmed compare

    EXPECT_EQ(sample_text("   "), FOX);
    EXPECT_EQ(sample_text("  Hi  "), "Hi");
    std::string long_text;
    for (int i = 0; i < 100; ++i) long_text += "é";
    // The limit counts characters, not bytes: the input is 200 bytes long, and a cut at 80 bytes
    // would have kept only 40 characters.
    const std::string cut = sample_text(long_text);
    EXPECT_EQ(cut.size(), 160u);  // 80 two-byte characters
}

catalog::FamilyRecord fam(std::string name, std::string category,
                          std::vector<std::string> scripts = {}) {
    catalog::FamilyRecord f;
    f.name = std::move(name);
    f.category = std::move(category);
    f.scripts = std::move(scripts);
    return f;
}

// Flattens a layout to one string per row, with "# " marking headers, so that a whole layout
// compares in one expectation. The labels are copied, so the result does not depend on the layout
// afterwards.
std::vector<std::string> describe(const ListLayout& l) {
    std::vector<std::string> out;
    for (const auto& r : l.rows)
        out.push_back((r.kind == RowKind::header ? "# " : "") + std::string(r.label));
    return out;
}

TEST(Layout, HeadersPerView) {
    const std::vector<catalog::FamilyRecord> fams = {
        fam("A", "sans", {"Latin"}), fam("B", "sans", {"Latin"}), fam("C", "weird", {}),
        fam("D", "", {"Greek"})};
    // The layout works on pointers into fams, so that vector must outlive them and must not grow
    // while they are in use.
    std::vector<const catalog::FamilyRecord*> shown;
    for (const auto& f : fams) shown.push_back(&f);
    using V = std::vector<std::string>;
    struct Case {
        const char *category, *sort;
        V rows;
    };
    // Rows keep the order they came in, and a header opens where the group changes. That is why
    // UNSPECIFIED, for the family without scripts, stands before GREEK. Sorting by script groups
    // the rows whatever the category; the category headers need a category other than "all".
    const Case cases[] = {
        {"all", "Category", {"# ALL FONTS", "A", "B", "C", "D"}},
        {"all", "Name", {"# ALL FONTS", "A", "B", "C", "D"}},
        {"all", "Glyphs", {"# ALL FONTS", "A", "B", "C", "D"}},
        {"all", "Recent", {"# RECENTLY USED", "A", "B", "C", "D"}},
        {"all", "Script", {"# LATIN", "A", "B", "# UNSPECIFIED", "C", "# GREEK", "D"}},
        {"sans", "Script", {"# LATIN", "A", "B", "# UNSPECIFIED", "C", "# GREEK", "D"}},
        // One category chosen: its label; an unknown key reads "Other", as does a missing one.
        {"sans", "Category", {"# SANS", "A", "B", "# OTHER", "C", "D"}},
        {"sans", "Recent", {"A", "B", "C", "D"}},
        {"sans", "Name", {"A", "B", "C", "D"}},
        {"sans", "Glyphs", {"A", "B", "C", "D"}},
    };
    for (const auto& k : cases) {
        const auto l =
            layout_list(shown, {k.category, k.sort, 28, k96dpi}, [](const auto&) { return 1.35; });
        EXPECT_EQ(describe(l), k.rows) << k.category << "/" << k.sort;
    }
}

TEST(Layout, OffsetsAndTotal) {
    const std::vector<catalog::FamilyRecord> fams = {fam("A", "sans"), fam("Tall", "sans")};
    std::vector<const catalog::FamilyRecord*> shown = {&fams[0], &fams[1]};
    const auto l =
        layout_list(shown, {"all", "Name", 28, k96dpi},
                    [](const catalog::FamilyRecord& f) { return f.name == "Tall" ? 9.0 : 1.35; });
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].y, 0);
    EXPECT_EQ(l.rows[0].height, HEAD_H);
    EXPECT_EQ(l.rows[0].family, nullptr);
    // Each row starts where the one before it ends: the header fills 0 to 40, and the first
    // family, 104 high, ends at 144.
    EXPECT_EQ(l.rows[1].y, 40);
    EXPECT_EQ(l.rows[1].height, 104);
    EXPECT_EQ(l.rows[1].family, &fams[0]);
    EXPECT_EQ(l.rows[2].y, 144);
    // The ratio of 9.0 reported for this family is capped here too, so one extreme font cannot
    // stretch its row without limit.
    EXPECT_EQ(l.rows[2].height, row_height_for(MAX_LINE_RATIO, 28, k96dpi));
    EXPECT_EQ(l.total_h, 144 + l.rows[2].height);

    // Nothing passes: the all-fonts view keeps its header, the others are empty.
    EXPECT_EQ(describe(layout_list({}, {"all", "Recent", 28, 1.0}, {})),
              (std::vector<std::string>{"# RECENTLY USED"}));
    // The ratio callback can be left empty because there is no family to measure. The total height
    // is 1 even without rows, not 0.
    const auto empty = layout_list({}, {"serif", "Name", 28, 1.0}, {});
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.total_h, 1);
}

TEST(Layout, HeaderLabelsSurviveAMove) {
    const std::vector<catalog::FamilyRecord> fams = {fam("A", "serif"), fam("B", "sans")};
    std::vector<const catalog::FamilyRecord*> shown = {&fams[0], &fams[1]};
    // The inner scope destroys the source layout before the labels are read. A label still
    // pointing into storage left behind in that object would dangle, so the header texts have to
    // stay valid across the move.
    ListLayout moved;
    {
        auto l = layout_list(shown, {"x", "Category", 14, 1.0}, [](const auto&) { return 1.0; });
        moved = std::move(l);
    }
    EXPECT_EQ(describe(moved), (std::vector<std::string>{"# SERIF", "A", "# SANS", "B"}));
}

TEST(Scroll, Clamp) {
    // total, view, wanted -> clamped
    const std::tuple<int, int, long long, int> clamps[] = {{500, 800, 100, 0},
                                                           {2000, 800, -5, 0},
                                                           {2000, 800, 5000, 1200},
                                                           {2000, 800, 700, 700},
                                                           {2000, 0, 5000, 1999}};
    for (auto [total, view, want, got] : clamps) EXPECT_EQ(clamp_scroll(want, total, view), got);
}

TEST(Scroll, Wheel) {
    // A notch of 120 moves 72 px, and a negative delta moves down the list. Parts of a notch are
    // cut towards zero, so -250 counts as two notches, 144 px, and -119 as none.
    const std::pair<int, int> cases[] = {{-120, 72}, {240, -144}, {60, 0},
                                         {-60, 0},   {-119, 0},   {-250, 144}};
    for (auto [delta, moved] : cases) EXPECT_EQ(wheel_scroll(delta), moved) << delta;
}

TEST(Scroll, WholeNotchesKeepTheRest) {
    struct Step {
        int delta, whole, rest;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The returned value is a multiple of 120 and the remainder stays in rest. After a change of
    // direction the old remainder is dropped: 90 followed by -30 leaves -30, not 60. In the last
    // case INT_MAX leaves 7 over, and 7 + 119 = 126 would make one more notch; that notch no
    // longer fits in an int, so it is given up and 6 remains.
    const Case cases[] = {
        {"notches pass through", {{-120, -120, 0}, {240, 240, 0}, {-250, -240, -10}}},
        {"touchpad parts add up", {{30, 0, 30}, {30, 0, 60}, {30, 0, 90}, {30, 120, 0}}},
        {"and downwards", {{-50, 0, -50}, {-50, 0, -100}, {-50, -120, -30}}},
        {"a turn drops the rest", {{90, 0, 90}, {-30, 0, -30}, {-100, -120, -10}, {20, 0, 20}}},
        {"a sideways wheel keeps it", {{-70, 0, -70}, {0, 0, -70}, {-70, -120, -20}}},
        {"no overflow", {{119, 0, 119}, {INT_MAX, INT_MAX / 120 * 120, 6}}},
    };
    for (const auto& c : cases) {
        // The remainder carries over between the steps of a case, so their order matters, but it
        // starts afresh for each case.
        int rest = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto [delta, whole, left] = c.steps[i];
            EXPECT_EQ(whole_notches(delta, rest), whole) << c.what << ", step " << i;
            EXPECT_EQ(rest, left) << c.what << ", step " << i;
        }
    }
}

// One header and three families cover 0 to 340 without gaps. The family pointers are null, so the
// functions tested with these rows must manage with kind, position and label.
std::vector<ListRow> sample_rows() {
    return {{RowKind::header, 0, 40, "H", nullptr},
            {RowKind::family, 40, 100, "A", nullptr},
            {RowKind::family, 140, 100, "B", nullptr},
            {RowKind::family, 240, 100, "C", nullptr}};
}

TEST(Scroll, HitTest) {
    const auto rows = sample_rows();
    // A row includes its top edge but not its bottom one, so 40 belongs to row 1 and 340 to no
    // row. A header can be hit like any other row.
    const std::pair<int, int> cases[] = {{-1, -1}, {0, 0},   {39, 0},  {40, 1},
                                         {139, 1}, {140, 2}, {339, 3}, {340, -1}};
    for (auto [y, index] : cases) EXPECT_EQ(row_at(rows, y), index) << y;
}

// The arguments are the row's top and height, then the scroll position and the view height.
// Aligning the bottom edge means top + height - view: 440 + 100 - 300 = 240, and for the tall row
// 300 + 500 - 200 = 600.
TEST(Scroll, EnsureVisible) {
    EXPECT_EQ(ensure_visible(140, 100, 200, 300), 140);  // above: align the top
    EXPECT_EQ(ensure_visible(440, 100, 200, 300), 240);  // below: just far enough
    EXPECT_EQ(ensure_visible(250, 100, 200, 300), 200);  // already in view
    EXPECT_EQ(ensure_visible(300, 500, 0, 200), 600);    // taller than the view, below: bottom edge
    EXPECT_EQ(ensure_visible(0, 500, 200, 200), 0);      // taller than the view, above: top edge
}

TEST(Scroll, RowsNearTheBand) {
    // band [1000, 1500): rows ending 20 px above or starting 20 px below are drawn
    const std::tuple<int, int, bool> cases[] = {{880, 100, true}, {879, 100, false},
                                                {1520, 50, true}, {1521, 50, false},
                                                {1200, 10, true}, {0, 5000, true}};
    for (auto [y, h, near] : cases)
        EXPECT_EQ(row_near_band({RowKind::family, y, h, "", nullptr}, 1000, 500), near) << y;
}

// Moves step from family to family and pass over headers, and they stop at both ends without
// wrapping. With no current family, or one no longer listed, the result is the first family in
// either direction.
TEST(Scroll, MoveTarget) {
    const auto rows = sample_rows();
    using O = std::optional<std::string_view>;
    EXPECT_EQ(move_target(rows, std::nullopt, 1), O("A"));
    EXPECT_EQ(move_target(rows, std::nullopt, -1), O("A"));
    EXPECT_EQ(move_target(rows, O("gone"), -1), O("A"));
    EXPECT_EQ(move_target(rows, O("A"), -1), O("A"));
    EXPECT_EQ(move_target(rows, O("A"), 1), O("B"));
    EXPECT_EQ(move_target(rows, O("C"), 1), O("C"));
    EXPECT_EQ(move_target(rows, O("C"), -1), O("B"));
    // With only a header there is nothing to move to, even though a current name is given.
    EXPECT_EQ(move_target({rows[0]}, O("A"), 1), std::nullopt);
}

}  // namespace
}  // namespace quirelle::rules
