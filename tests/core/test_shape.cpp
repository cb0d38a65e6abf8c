// Outline measurements: ink across hand-drawn polygons, then a table of Debian's installed
// fonts whose style a reader of type would name at a glance.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalog/scan.h"
#include "catalog/shape.h"

using namespace quirelle::catalog::shape;

namespace {

std::vector<Point> box(double x0, double y0, double x1, double y1, bool clockwise = false) {
    if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(InkAt, WidthExtentAndPieces) {
    const Outline stem = {box(100, 0, 200, 700)};
    // An I with slab serifs: the stem and a foot and a head bar, overlapping as drawn.
    const Outline serif_i = {box(100, 0, 200, 700), box(40, 0, 260, 30), box(40, 670, 260, 700)};
    // An outlined stem: the outer contour and a hole wound the other way.
    const Outline hollow = {box(100, 0, 200, 700), box(120, 20, 180, 680, true)};
    struct Case {
        const char* what;
        const Outline* outline;
        double y, width, extent;
        int pieces;
        double left;
    };
    const Case cases[] = {
        {"stem", &stem, 350, 100, 100, 1, 100},
        {"below the ink", &stem, -1, 0, 0, 0, 0},
        {"on the top edge", &stem, 700, 0, 0, 0, 0},
        {"on the bottom edge", &stem, 0, 100, 100, 1, 100},
        {"overlaps count once", &serif_i, 10, 220, 220, 1, 40},
        {"stem above the serif", &serif_i, 350, 100, 100, 1, 100},
        {"hole splits the ink", &hollow, 350, 40, 100, 2, 100},
    };
    for (const Case& c : cases) {
        const InkSpan span = ink_at(*c.outline, c.y);
        EXPECT_DOUBLE_EQ(span.width, c.width) << c.what;
        EXPECT_DOUBLE_EQ(span.extent, c.extent) << c.what;
        EXPECT_EQ(span.pieces, c.pieces) << c.what;
        EXPECT_DOUBLE_EQ(span.left, c.left) << c.what;
    }
    EXPECT_NEAR(*stem_end_ratio(serif_i), 2.2, 1e-9);
    EXPECT_NEAR(*stem_end_ratio(stem), 1.0, 1e-9);
    EXPECT_FALSE(stem_end_ratio({}));
}

// Ink that reaches out from a stem's foot on one side only is a tail (a sans l, a t), not
// a serif; a serif reaching both ways further on one side still is one.
TEST(StemEndRatio, OneSidedFeetAreTails) {
    const Outline tail = {box(100, 0, 200, 700), box(100, 0, 320, 25)};
    const Outline lopsided = {box(100, 0, 200, 700), box(60, 0, 300, 25)};
    const Outline slanted_plain = {{{100, 0}, {200, 0}, {300, 700}, {200, 700}}};
    EXPECT_DOUBLE_EQ(*stem_end_ratio(tail), 1.0);
    EXPECT_NEAR(*stem_end_ratio(lopsided), 2.4, 1e-9);
    EXPECT_LT(*stem_end_ratio(slanted_plain), 1.2);
}

// Equal advances show a monospaced design only where the letters are drawn: fixture fonts of
// empty glyphs advance alike too.
TEST(Measure, EqualAdvancesNeedDrawnLetters) {
    const std::vector<double> advances(62, 600.0);
    std::vector<std::pair<char, Glyph>> empty, drawn;
    for (char c : std::string_view("IliLTacdeh")) {
        empty.emplace_back(c, Glyph{{}, 600, 0});
        drawn.emplace_back(c, Glyph{{box(100, 0, 200, 700)}, 600, 4});
    }
    EXPECT_FALSE(measure(empty, advances, 1000).equal_advances);
    EXPECT_EQ(measure(drawn, advances, 1000).equal_advances, true);
    std::vector<double> uneven = advances;
    uneven[5] = 500;
    EXPECT_EQ(measure(drawn, uneven, 1000).equal_advances, false);
    // Digits alone (a non-Latin face's tabular figures) say nothing.
    EXPECT_FALSE(measure(drawn, std::vector<double>(10, 600.0), 1000).equal_advances);
}

// The lower-case letters are read only until the share of joined ones is on one side of the
// classifier's mark (0.5) whatever the letters left show; at the mark itself it counts as
// joined, and fewer than five letters seen say nothing.
TEST(Measure, JoinsSettled) {
    struct Case {
        int over, seen, left;
        bool settled;
    };
    const Case cases[] = {
        {0, 0, 11, false}, {0, 5, 6, false},                    // 6 of 11 could still overhang
        {0, 6, 5, true},                                        // at most 5 of 11
        {3, 5, 6, false},  {5, 5, 5, true},                     // at least 5 of 10: on the mark
        {4, 4, 7, false},  {6, 6, 5, true},  {5, 5, 6, false},  // at least 5 of 11 is short
        {0, 6, 4, true},   {1, 6, 4, false},                    // at most 5 of 10 reaches the mark
        {4, 4, 1, false},  // four seen: the fifth may be missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(joins_settled(c.over, c.seen, c.left), c.settled)
            << c.over << " of " << c.seen << ", " << c.left << " left";
}

TEST(MeasureFace, DebianFonts) {
    const std::string root = "/usr/share/fonts/";
    if (!std::filesystem::exists(root + "opentype/urw-base35/C059-Roman.otf"))
        GTEST_SKIP() << "the Debian fonts are not installed";
    struct Case {
        const char* file;
        const char* category;  // what the outlines alone give
        unsigned index = 0;
    };
    const Case cases[] = {
        {"opentype/inter/Inter-Regular.otf", "sans"},        // no PANOSE serif style
        {"truetype/inter-vf/Inter.var.ttf", "sans"},         // variable, overlapping contours
        {"opentype/urw-base35/URWGothic-Book.otf", "sans"},  // PANOSE all zero
        {"opentype/urw-base35/C059-Roman.otf", "serif"},     // PANOSE all zero
        {"opentype/urw-base35/P052-Roman.otf", "serif"},     // PANOSE all zero
        {"truetype/dejavu/DejaVuSerif.ttf", "serif"},
        {"truetype/liberation2/LiberationSerif-Regular.ttf", "serif"},
        {"truetype/dejavu/DejaVuSans.ttf", "sans"},
        {"opentype/urw-base35/Z003-MediumItalic.otf", "script"},  // joined letters
        {"opentype/urw-base35/NimbusMonoPS-Regular.otf", "mono"},
        {"truetype/dejavu/DejaVuSansMono.ttf", "mono"},
        // Later faces of large collections, whose tables FreeType reads in frames of megabytes.
        {"opentype/noto/NotoSerifCJK-Regular.ttc", "serif", 2},
        {"opentype/noto/NotoSansCJK-Regular.ttc", "sans", 3},
    };
    for (const Case& c : cases) {
        const ShapeTraits t = measure_face(root + c.file, c.index);
        EXPECT_EQ(quirelle::classify::classify_from_shape(t), c.category) << c.file;
        EXPECT_LT(t.stem_pieces.value_or(9), 2.0) << c.file;  // plain, not decorated
        // Text stems: neither hairline nor fat.
        EXPECT_GT(t.stem_weight.value_or(0), 0.06) << c.file;
        EXPECT_LT(t.stem_weight.value_or(1), 0.25) << c.file;
    }
    // The weight each face declares, the variable one its default.
    EXPECT_EQ(measure_face(root + "truetype/dejavu/DejaVuSans.ttf", 0).declared_weight, 400);
    EXPECT_EQ(measure_face(root + "truetype/dejavu/DejaVuSans-Bold.ttf", 0).declared_weight, 700);
    // No outlines to measure: nothing is claimed.
    const ShapeTraits none = measure_face(root + "does-not-exist.ttf", 0);
    EXPECT_FALSE(none.serif_ratio || none.equal_advances || none.stem_pieces);
}

// Stems traced through dozens of points read as handwriting only in a face that is not
// italic: an italic's curved stems take as many points.
TEST(MeasureFace, TracedStemsAndTheItalicFlag) {
    struct Case {
        const char* file;
        bool italic;
        const char* category;
    };
    const Case cases[] = {
        {"quirelle-traced-hand.ttf", false, "script"},
        {"quirelle-traced-hand-italic.ttf", true, "sans"},
    };
    for (const Case& c : cases) {
        const ShapeTraits t = measure_face(std::string(QUIRELLE_FIXTURE_FONTS) + "/" + c.file, 0);
        EXPECT_EQ(t.declared_italic, c.italic) << c.file;
        EXPECT_GE(t.stem_points.value_or(0), 30) << c.file;
        EXPECT_EQ(quirelle::classify::classify_from_shape(t), c.category) << c.file;
    }
    const std::string root = "/usr/share/fonts/";
    if (!std::filesystem::exists(root + "opentype/urw-base35/C059-Roman.otf"))
        GTEST_SKIP() << "the Debian fonts are not installed";
    EXPECT_EQ(measure_face(root + "opentype/urw-base35/C059-Roman.otf", 0).declared_italic, false);
    // A real italic whose plain-ended stems take over 40 points.
    const ShapeTraits bold_italic = measure_face(root + "opentype/urw-base35/C059-BdIta.otf", 0);
    EXPECT_EQ(bold_italic.declared_italic, true);
    EXPECT_GE(bold_italic.stem_points.value_or(0), 30);
    EXPECT_NE(quirelle::classify::classify_from_shape(bold_italic), "script");
}

TEST(MeasureFace, FixtureWithoutLatinLettersSaysNothing) {
    const ShapeTraits t =
        measure_face(std::string(QUIRELLE_FIXTURE_FONTS) + "/pictos-symbol-cmap.ttf", 0);
    EXPECT_EQ(quirelle::classify::classify_from_shape(t), "other");
}

}  // namespace

namespace {

// The scan's category for faces the tables leave open or mislabel, with and without a hint
// from the system's list.
TEST(InspectFace, OutlinesDecideWhereTheTablesDoNot) {
    const std::string root = "/usr/share/fonts/";
    if (!std::filesystem::exists(root + "opentype/urw-base35/C059-Roman.otf"))
        GTEST_SKIP() << "the Debian fonts are not installed";
    struct Case {
        const char* file;
        quirelle::catalog::CategoryHints hints;
        const char* category;
    };
    const Case cases[] = {
        {"opentype/inter/Inter-Regular.otf", {}, "sans"},
        {"opentype/inter/Inter-Regular.otf", {{"inter", "other"}}, "sans"},
        {"opentype/inter/Inter-Regular.otf", {{"inter", "script"}}, "script"},  // hint first
        {"opentype/urw-base35/C059-Roman.otf", {}, "serif"},
        {"opentype/urw-base35/URWGothic-Book.otf", {}, "sans"},
        {"opentype/urw-base35/Z003-MediumItalic.otf", {}, "script"},
        {"opentype/urw-base35/D050000L.otf", {}, "symbol"},  // IBM class 12 keeps it
        {"opentype/urw-base35/StandardSymbolsPS.otf", {}, "symbol"},
    };
    for (const Case& c : cases) {
        const auto faces = quirelle::catalog::iter_faces(root + c.file, c.hints);
        ASSERT_EQ(faces.size(), 1u) << c.file;
        EXPECT_EQ(faces[0].category, c.category) << c.file;
    }
}

// A font taken from an archive is read from memory under its member's name, which is no
// path: its outlines are measured from those bytes, not from a file of that name.
TEST(InspectFace, OutlinesOfAFontInMemory) {
    const std::string root = "/usr/share/fonts/";
    if (!std::filesystem::exists(root + "opentype/inter/Inter-Regular.otf"))
        GTEST_SKIP() << "the Debian fonts are not installed";
    std::ifstream in(root + "opentype/inter/Inter-Regular.otf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto file = quirelle::catalog::FontFile::from_bytes(bytes);
    const auto faces = quirelle::catalog::iter_faces(file, "Inter-Regular.otf", {});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].category, "sans");
    // Cut short, the outlines are not there to measure, and nothing is read past the end.
    const auto cut = quirelle::catalog::FontFile::from_bytes(bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(measure_face(cut, 0).serif_ratio);
}

}  // namespace
