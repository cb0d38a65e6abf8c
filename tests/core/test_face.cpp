// The font reader: opening, name lookup, OS/2 and other fields, cmap choice, feature tags.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalog/face.h"
#include "catalog/ranges.h"
#include "sfnt_bytes.h"

using namespace quirelle::catalog;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(QUIRELLE_FIXTURE_FONTS) + "/" + name;
}

// A face opened from bytes kept alive with it.
struct Opened {
    FontFile file;
    Face face;
    explicit Opened(const std::string& bytes, unsigned index = 0)
        : file(FontFile::from_bytes(bytes)), face(file, index) {}
};

struct OpenedFile {
    FontFile file;
    Face face;
    explicit OpenedFile(const std::string& name, unsigned index = 0)
        : file(fixture(name)), face(file, index) {}
};

std::string with_cmap(const std::string& cmap) {
    return sfnt::font({{"head", sfnt::head(1000)}, {"cmap", cmap}});
}

CodepointRanges cmap_of(const std::string& cmap) {
    return face_cmap(Opened(with_cmap(cmap)).face);
}

}  // namespace

TEST(FaceOpen, FailsForWhatIsNotAFaceOfAFont) {
    EXPECT_THROW(FontFile(fixture("does-not-exist.ttf")), FaceOpenError);
    for (const char* name : {"not-a-font.ttf", "truncated.ttf"}) {
        FontFile file(fixture(name));
        EXPECT_THROW(Face(file, 0), FaceOpenError) << name;
    }
    FontFile single(fixture("os2-zero-panose.ttf"));
    EXPECT_EQ(single.face_count(), 1u);
    EXPECT_NO_THROW(Face(single, 0));
    EXPECT_THROW(Face(single, 1), FaceOpenError);

    FontFile trio(fixture("quirelle-trio.ttc"));
    EXPECT_EQ(trio.face_count(), 3u);
    EXPECT_NO_THROW(Face(trio, 2));
    EXPECT_THROW(Face(trio, 3), FaceOpenError);

    // Empty bytes, and a directory whose only table lies outside the file.
    EXPECT_THROW(Opened(""), FaceOpenError);
    std::string cut = sfnt::font({{"head", sfnt::head(1000)}});
    EXPECT_THROW(Opened(cut.substr(0, 40)), FaceOpenError);
}

TEST(FaceOpen, TableViewsStayValidWhileTheFaceLives) {
    // Tables short enough for a string's inline buffer must not move when more are read.
    std::map<std::string, std::string> tables{{"head", sfnt::head(1000)}};
    const char* tags[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg", "hhhh"};
    for (const char* tag : tags) tables[tag] = std::string(tag) + "-small";
    Opened f(sfnt::font(tables));

    std::string_view first = f.face.table("aaaa"), second = f.face.table("bbbb");
    for (const char* tag : tags) f.face.table(tag);
    EXPECT_EQ(first, "aaaa-small");
    EXPECT_EQ(second, "bbbb-small");
}

TEST(FaceName, LookupOrderAndDecoding) {
    OpenedFile f("name-lookup-order.ttf");
    EXPECT_EQ(name_text(f.face, 1), "Quirelle English");  // (3,1,1033) over the first (3,1,1031)
    EXPECT_EQ(name_text(f.face, 2), "Fett");              // first (3,1,any) in table order
    EXPECT_EQ(name_text(f.face, 4), "Quirelle Full \U0001F600");              // (3,10,1033) over (1,0)
    EXPECT_EQ(name_text(f.face, 13), "Caf\u00e9 cr\u00e8me \u2014 licence");  // Mac Roman
    EXPECT_EQ(name_text(f.face, 14), "h\uFFFDx");  // unpaired surrogate: lenient form
    EXPECT_EQ(name_text(f.face, 6), "od");         // odd length: the trailing byte is dropped
    EXPECT_EQ(name_text(f.face, 16), "");
}

TEST(FaceName, RecordsThatDoNotCount) {
    // (3,10) in another language and platform 0 are not looked up; (1,0) is the last resort.
    auto table = sfnt::name({{0, 3, 0, 1, sfnt::utf16be(u"Unicode platform")},
                             {3, 10, 1031, 1, sfnt::utf16be(u"UCS German")},
                             {1, 0, 0, 1, "Mac\x8e"},
                             {3, 1, 1033, 2, sfnt::utf16be(u"\u3000 Bold\t\n")},
                             {3, 1, 1033, 3, std::string("\x00W\x00z", 4)}});
    Opened f(sfnt::font({{"head", sfnt::head(1000)}, {"name", table}}));
    EXPECT_EQ(name_text(f.face, 1), "Mac\u00e9");
    EXPECT_EQ(name_text(f.face, 2), "Bold");  // Unicode white space stripped
    EXPECT_EQ(name_text(f.face, 5), "");

    // A record reaching past the table keeps what is there.
    std::string clipped = table.substr(0, table.size() - 2);
    Opened g(sfnt::font({{"head", sfnt::head(1000)}, {"name", clipped}}));
    EXPECT_EQ(name_text(g.face, 3), "W");
}

TEST(FaceName, DamagedTableEndsTheFace) {
    OpenedFile f("broken-name-table.ttf");
    EXPECT_THROW(name_text(f.face, 1), NameTableError);
    Opened tiny(sfnt::font({{"head", sfnt::head(1000)}, {"name", std::string("\0\0", 2)}}));
    EXPECT_THROW(name_text(tiny.face, 1), NameTableError);
    // No name table at all is not damage.
    OpenedFile none("no-name-table.ttf");
    EXPECT_EQ(name_text(none.face, 1), "");
}

TEST(FaceFields, Os2ClassAndPanose) {
    struct Case {
        const char* file;
        std::optional<int> ibm, family, serif, proportion;
    };
    for (const Case& c :
         {Case{"marlowe-text-semibold.ttf", 1, 2, 2, 3},
          Case{"os2-without-panose.ttf", 8, {}, {}, {}}, Case{"os2-zero-panose.ttf", 0, 0, 0, 0},
          Case{"no-os2.ttf", {}, {}, {}, {}}}) {
        OpenedFile f(c.file);
        Os2Class os2 = os2_class(f.face);
        EXPECT_EQ(os2.ibm_class, c.ibm) << c.file;
        EXPECT_EQ(os2.panose_family, c.family) << c.file;
        EXPECT_EQ(os2.panose_serif, c.serif) << c.file;
        EXPECT_EQ(os2.panose_proportion, c.proportion) << c.file;
    }
    // sFamilyClass is signed: the class is its high byte shifted arithmetically.
    Opened neg(sfnt::font({{"head", sfnt::head(1000)}, {"OS/2", sfnt::os2(78, -256, {}, 0, 0)}}));
    EXPECT_EQ(os2_class(neg.face).ibm_class, -1);
}

TEST(FaceFields, LineRatio) {
    struct Case {
        uint32_t units, ascent, descent, os2_length;
        double ratio;
    };
    for (const Case& c : {
             Case{256, 230, 56, 78, 1.1172},     // 1.1171875
             Case{32, 22, 11, 78, 1.0312},       // 1.03125: the tie goes to the even digit
             Case{32, 23, 10, 78, 1.0312},       // same sum
             Case{2048, 1901, 483, 78, 1.1641},  // 1.1640625
             Case{1000, 0, 0, 78, 0.0},          // no height
             Case{0, 900, 300, 78, 0.0},         // no units
             Case{1000, 900, 300, 76, 0.9},      // usWinDescent cut off counts as 0
             Case{1000, 900, 300, 68, 0.0},      // both cut off
         }) {
        Opened f(sfnt::font({{"head", sfnt::head(c.units)},
                             {"OS/2", sfnt::os2(c.os2_length, 0, {}, c.ascent, c.descent)}}));
        EXPECT_EQ(line_ratio(f.face), c.ratio) << c.units << " " << c.ascent << " " << c.descent;
    }
    EXPECT_EQ(line_ratio(OpenedFile("marlowe-text-semibold.ttf").face), 1.1172);
    EXPECT_EQ(line_ratio(OpenedFile("no-os2.ttf").face), 0.0);
}

TEST(FaceFields, PitchGlyphsVariable) {
    OpenedFile ledger("quirelle-ledger-fixed-pitch.ttf"), flex("quirelle-flex-variable.ttf");
    EXPECT_TRUE(is_fixed_pitch(ledger.face));
    EXPECT_FALSE(is_fixed_pitch(flex.face));
    EXPECT_EQ(glyph_count(ledger.face), 10);
    EXPECT_TRUE(is_variable(flex.face));
    EXPECT_FALSE(is_variable(ledger.face));

    // Missing or short tables give the fallbacks.
    Opened bare(sfnt::font({{"head", sfnt::head(1000)}, {"post", "\0\0\1"}, {"maxp", "\0\0"}}));
    EXPECT_FALSE(is_fixed_pitch(bare.face));
    EXPECT_EQ(glyph_count(bare.face), 0);
    EXPECT_FALSE(is_variable(bare.face));
}

TEST(FaceCmap, Formats) {
    using sfnt::Group;
    // Format 4 through idDelta; the code that lands on glyph 0 is not mapped.
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{3, 1}, sfnt::format4({{0x41, 0x5A, -0x40}, {0x61, 0x63, 5}})}})),
        (CodepointRanges{0x41, 0x5B, 0x61, 0x64}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, sfnt::format4({{0x40, 0x44, -0x42}})}})),
              (CodepointRanges{0x40, 0x42, 0x43, 0x45}));
    // Format 12 across planes, glyph 0 only at a group's first code; format 13 with glyph 0.
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{3, 10}, sfnt::format12({{0x20, 0x7E, 0}, {0x1F600, 0x1F64F, 7}})}})),
        (CodepointRanges{0x21, 0x7F, 0x1F600, 0x1F650}));
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{0, 4}, sfnt::format12({{0x30, 0x39, 3}, {0x41, 0x42, 0}}, 13)}})),
        (CodepointRanges{0x30, 0x3A}));
    // Codes past U+10FFFF are dropped.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 10}, sfnt::format12({{0x10FFFE, 0x110005, 1}})}})),
              (CodepointRanges{0x10FFFE, 0x110000}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{0, 3}, sfnt::format6(0x100, {1, 0, 2, 3})}})),
              (CodepointRanges{0x100, 0x101, 0x102, 0x104}));
    EXPECT_EQ(cmap_of(sfnt::cmap(
                  {{{3, 2}, sfnt::format2({{0x41, 1}, {0x81, 3}}, 0x81, 0x40, {5, 0, 6})}})),
              (CodepointRanges{0x41, 0x42, 0x8140, 0x8141, 0x8142, 0x8143}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{1, 0}, sfnt::format0({{0x41, 1}, {0x42, 1}, {0x8E, 2}})}})),
              (CodepointRanges{0x41, 0x43, 0x8E, 0x8F}));
}

TEST(FaceCmap, ChoiceOfSubtable) {
    auto ascii = sfnt::format4({{0x20, 0x7E, 1}});
    auto sym = sfnt::format4({{0xF020, 0xF07E, 1}});
    auto mac = sfnt::format0({{0x41, 1}});
    auto empty = sfnt::format4({});
    auto broken = std::string("\0\4\0\0", 4);
    // Unicode wins over symbol, wherever it stands.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 0}, sym}, {{3, 1}, ascii}})), (CodepointRanges{0x20, 0x7F}));
    // The full-repertoire subtable is preferred over the BMP one.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, ascii}, {{3, 10}, sfnt::format12({{0x41, 0x41, 1}})}})),
              (CodepointRanges{0x41, 0x42}));
    // An empty or damaged Unicode subtable does not hide the fallbacks, in their order.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{1, 0}, mac}, {{3, 1}, empty}, {{3, 0}, sym}})),
              (CodepointRanges{0xF020, 0xF07F}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, broken}, {{1, 0}, mac}})),
              (CodepointRanges{0x41, 0x42}));
    // Else the first non-empty subtable, its codes as they stand.
    EXPECT_EQ(
        cmap_of(sfnt::cmap(
            {{{1, 1}, empty}, {{3, 2}, sfnt::format4({{0x8140, 0x8142, 1}})}, {{1, 1}, mac}})),
        (CodepointRanges{0x8140, 0x8143}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, empty}})), CodepointRanges{});
    EXPECT_EQ(cmap_of(std::string("\0\0\0\5", 4)), CodepointRanges{});  // claims 5 subtables
    EXPECT_EQ(face_cmap(Opened(sfnt::font({{"head", sfnt::head(1000)}})).face), CodepointRanges{});

    OpenedFile pictos("pictos-symbol-cmap.ttf");
    EXPECT_EQ(face_cmap(pictos.face), (CodepointRanges{0xF020, 0xF07F}));
}

TEST(FaceFeatures, TagsOfBothTables) {
    OpenedFile swash("quirelle-swash-features.ttf");
    EXPECT_EQ(feature_tags(swash.face),
              (std::vector<std::string>{"cv11", "kern", "liga", "locl", "smcp", "ss03", "ssty"}));

    auto gsub = sfnt::layout({"smcp", "liga", "locl", std::string("\0\0\0\0", 4)});
    auto gpos = sfnt::layout({"locl", "kern"});
    Opened both(sfnt::font({{"head", sfnt::head(1000)}, {"GSUB", gsub}, {"GPOS", gpos}}));
    EXPECT_EQ(feature_tags(both.face), (std::vector<std::string>{"kern", "liga", "locl", "smcp"}));

    // A FeatureList cut short is skipped as a whole; the other table still counts.
    Opened cut(sfnt::font(
        {{"head", sfnt::head(1000)}, {"GSUB", gsub.substr(0, gsub.size() - 3)}, {"GPOS", gpos}}));
    EXPECT_EQ(feature_tags(cut.face), (std::vector<std::string>{"kern", "locl"}));
    // A tag byte outside ASCII stays valid text.
    Opened odd(sfnt::font({{"head", sfnt::head(1000)}, {"GSUB", sfnt::layout({"ss\xe9 "})}}));
    EXPECT_EQ(feature_tags(odd.face), (std::vector<std::string>{"ss\u00e9 "}));
}

TEST(FaceText, StripUnicodeSpace) {
    EXPECT_EQ(strip_text(" \t Vesta \u00a0"), "Vesta");
    EXPECT_EQ(strip_text("\u3000\u2003"), "");
    EXPECT_EQ(strip_text("Vesta\u200b"), "Vesta\u200b");  // zero-width space is no space
}
