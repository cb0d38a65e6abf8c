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

// Joins the fixture directory, a macro that the build must define, and a file name. It does not
// check that the file exists, so a test can also pass a missing name to provoke an open failure.
std::string fixture(const std::string& name) {
    return std::string(QUIRELLE_FIXTURE_FONTS) + "/" + name;
}

// A face opened from bytes kept alive with it.
struct Opened {
    // The file must be declared before the face: members are initialised in declaration order, and
    // the face is built from the file. On destruction the order reverses, so the face goes first
    // and does not outlive what it was opened from.
    FontFile file;
    Face face;
    // An exception from either member's constructor leaves this constructor too, which lets a test
    // wrap the whole of Opened(...) in EXPECT_THROW.
    explicit Opened(const std::string& bytes, unsigned index = 0)
        : file(FontFile::from_bytes(bytes)), face(file, index) {}
};

// The same pairing for a fixture on disk, with the same need for the file to come first.
struct OpenedFile {
    FontFile file;
    Face face;
    explicit OpenedFile(const std::string& name, unsigned index = 0)
        : file(fixture(name)), face(file, index) {}
};

// The cmap bytes go in unchanged, so a caller can pass a damaged table as well as a sound one. The
// head table gives the font a second, valid table beside it.
std::string with_cmap(const std::string& cmap) {
    return sfnt::font({{"head", sfnt::head(1000)}, {"cmap", cmap}});
}

// The temporary Opened lives until the end of the full expression, so its face is valid throughout
// the face_cmap call. The ranges come back by value and need nothing from it afterwards.
CodepointRanges cmap_of(const std::string& cmap) {
    return face_cmap(Opened(with_cmap(cmap)).face);
}

}  // namespace

// Failure can come at two stages, and the test separates them: FontFile throws when there is no
// file to read, while Face throws when the content or the index is wrong.
TEST(FaceOpen, FailsForWhatIsNotAFaceOfAFont) {
    EXPECT_THROW(FontFile(fixture("does-not-exist.ttf")), FaceOpenError);
    // The FontFile here is built outside EXPECT_THROW, so constructing it must succeed for both
    // files. The error has to come from opening a face in them.
    for (const char* name : {"not-a-font.ttf", "truncated.ttf"}) {
        FontFile file(fixture(name));
        EXPECT_THROW(Face(file, 0), FaceOpenError) << name;
    }
    // A plain font counts as one face, so index 0 is valid and index 1 is the first that must be
    // refused.
    FontFile single(fixture("os2-zero-panose.ttf"));
    EXPECT_EQ(single.face_count(), 1u);
    EXPECT_NO_THROW(Face(single, 0));
    EXPECT_THROW(Face(single, 1), FaceOpenError);

    // In a collection of three the last valid index is 2, and 3 is one past the end.
    FontFile trio(fixture("quirelle-trio.ttc"));
    EXPECT_EQ(trio.face_count(), 3u);
    EXPECT_NO_THROW(Face(trio, 2));
    EXPECT_THROW(Face(trio, 3), FaceOpenError);

    // Empty bytes, and a directory whose only table lies outside the file.
    EXPECT_THROW(Opened(""), FaceOpenError);
    // The sfnt header takes 12 bytes and one directory record 16, so the first 40 bytes hold the
    // whole directory but cut into the head table, which is 54 bytes long.
    std::string cut = sfnt::font({{"head", sfnt::head(1000)}});
    EXPECT_THROW(Opened(cut.substr(0, 40)), FaceOpenError);
}

// Two views are taken, then all eight tables are read, and the views are compared afterwards. If
// reading a table moved the storage of an earlier one, the first two views would dangle.
TEST(FaceOpen, TableViewsStayValidWhileTheFaceLives) {
    // Tables short enough for a string's inline buffer must not move when more are read.
    std::map<std::string, std::string> tables{{"head", sfnt::head(1000)}};
    const char* tags[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg", "hhhh"};
    // Each value is 10 characters, such as "aaaa-small". Strings that short usually sit inside the
    // string object itself, so moving the object would move the bytes a view points to.
    for (const char* tag : tags) tables[tag] = std::string(tag) + "-small";
    Opened f(sfnt::font(tables));

    std::string_view first = f.face.table("aaaa"), second = f.face.table("bbbb");
    // The results are dropped on purpose: the calls matter for whatever storage they cause to
    // grow. The loop also asks again for the two tables already viewed.
    for (const char* tag : tags) f.face.table(tag);
    EXPECT_EQ(first, "aaaa-small");
    EXPECT_EQ(second, "bbbb-small");
}

// The triples in these notes are platform, encoding and language. Language 1033 is US English and
// 1031 is German, so the expected order is English Windows records, then a Windows record in
// another language, then Mac Roman.
TEST(FaceName, LookupOrderAndDecoding) {
    OpenedFile f("name-lookup-order.ttf");
    EXPECT_EQ(name_text(f.face, 1), "Quirelle English");  // (3,1,1033) over the first (3,1,1031)
    EXPECT_EQ(name_text(f.face, 2), "Fett");              // first (3,1,any) in table order
    EXPECT_EQ(name_text(f.face, 4), "Quirelle Full \U0001F600");              // (3,10,1033) over (1,0)
    EXPECT_EQ(name_text(f.face, 13), "Caf\u00e9 cr\u00e8me \u2014 licence");  // Mac Roman
    // One bad UTF-16 unit costs one U+FFFD. The characters on both sides, h and x, survive, and
    // nothing is thrown.
    EXPECT_EQ(name_text(f.face, 14), "h\uFFFDx");  // unpaired surrogate: lenient form
    EXPECT_EQ(name_text(f.face, 6), "od");         // odd length: the trailing byte is dropped
    // A name ID that yields no text gives an empty string, not an error.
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
    // Byte 0x8E is e with an acute accent in Mac Roman, so the result shows both that the (1,0)
    // record was picked and that it was decoded with that character set.
    EXPECT_EQ(name_text(f.face, 1), "Mac\u00e9");
    // U+3000 and the space go from the front, the tab and the line feed from the back.
    EXPECT_EQ(name_text(f.face, 2), "Bold");  // Unicode white space stripped
    EXPECT_EQ(name_text(f.face, 5), "");

    // A record reaching past the table keeps what is there.
    std::string clipped = table.substr(0, table.size() - 2);
    // The last record's string is the four bytes of "Wz" in UTF-16BE. With the table two bytes
    // shorter, the record still claims four bytes but two are left, which decode to "W".
    Opened g(sfnt::font({{"head", sfnt::head(1000)}, {"name", clipped}}));
    EXPECT_EQ(name_text(g.face, 3), "W");
}

// Damage and absence have different results: a name table that cannot be parsed throws
// NameTableError, while a font without one gives an empty string. Both damaged fonts open without
// error, so the exception comes from the lookup.
TEST(FaceName, DamagedTableEndsTheFace) {
    OpenedFile f("broken-name-table.ttf");
    EXPECT_THROW(name_text(f.face, 1), NameTableError);
    // Two bytes cannot hold the six-byte header of a name table. The explicit length is needed
    // because the literal consists of NUL characters.
    Opened tiny(sfnt::font({{"head", sfnt::head(1000)}, {"name", std::string("\0\0", 2)}}));
    EXPECT_THROW(name_text(tiny.face, 1), NameTableError);
    // No name table at all is not damage.
    OpenedFile none("no-name-table.ttf");
    EXPECT_EQ(name_text(none.face, 1), "");
}

// Optional values keep "the field is absent" apart from "the field is 0". A font with an all-zero
// PANOSE must give 0 four times, and a font without OS/2 must give four empty values.
TEST(FaceFields, Os2ClassAndPanose) {
    struct Case {
        const char* file;
        std::optional<int> ibm, family, serif, proportion;
    };
    for (const Case& c :
         {Case{"marlowe-text-semibold.ttf", 1, 2, 2, 3},
          Case{"os2-without-panose.ttf", 8, {}, {}, {}}, Case{"os2-zero-panose.ttf", 0, 0, 0, 0},
          Case{"no-os2.ttf", {}, {}, {}, {}}}) {
        // In os2-without-panose.ttf the class is present but the PANOSE values are not.
        // sFamilyClass ends at byte 32 of OS/2, where PANOSE begins, so a table cut there still
        // holds the class.
        OpenedFile f(c.file);
        Os2Class os2 = os2_class(f.face);
        EXPECT_EQ(os2.ibm_class, c.ibm) << c.file;
        EXPECT_EQ(os2.panose_family, c.family) << c.file;
        EXPECT_EQ(os2.panose_serif, c.serif) << c.file;
        EXPECT_EQ(os2.panose_proportion, c.proportion) << c.file;
    }
    // sFamilyClass is signed: the class is its high byte shifted arithmetically.
    Opened neg(sfnt::font({{"head", sfnt::head(1000)}, {"OS/2", sfnt::os2(78, -256, {}, 0, 0)}}));
    // -256 is stored as 0xFF00. Its high byte is 0xFF, which reads as -1 when the sign is kept and
    // would read as 255 if the field were taken as unsigned.
    EXPECT_EQ(os2_class(neg.face).ibm_class, -1);
}

// The ratio is usWinAscent plus usWinDescent, divided by the units per em and rounded to four
// decimals. Anything that leaves no height or no units gives 0.0.
TEST(FaceFields, LineRatio) {
    struct Case {
        uint32_t units, ascent, descent, os2_length;
        double ratio;
    };
    // For the first case 230 + 56 = 286, and 286 / 256 = 1.1171875, which rounds to 1.1172. For
    // the second 33 / 32 = 1.03125 lies exactly between 1.0312 and 1.0313, and rounding half up
    // would fail. In OS/2 the ascent occupies bytes 74-75 and the descent 76-77, so a length of 76
    // keeps the first and loses the second.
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
        // The comparison is exact, without a tolerance, so the rounded result must be the very
        // double that the literal denotes.
        EXPECT_EQ(line_ratio(f.face), c.ratio) << c.units << " " << c.ascent << " " << c.descent;
    }
    EXPECT_EQ(line_ratio(OpenedFile("marlowe-text-semibold.ttf").face), 1.1172);
    // A font without OS/2 gives the same 0.0 as one whose heights are zero, so a caller cannot
    // tell the two apart by this value.
    EXPECT_EQ(line_ratio(OpenedFile("no-os2.ttf").face), 0.0);
}

// Each of the two flags is checked on a font where it is set and on one where it is not, so a
// function that returned a constant would fail.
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

// The expected values are a flat list of start and end pairs with the end excluded: codes 0x41 to
// 0x5A appear as 0x41, 0x5B. A code counts as mapped when its glyph is not 0, so a hole in the
// glyphs splits a range.
TEST(FaceCmap, Formats) {
    using sfnt::Group;
    // Format 4 through idDelta; the code that lands on glyph 0 is not mapped.
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{3, 1}, sfnt::format4({{0x41, 0x5A, -0x40}, {0x61, 0x63, 5}})}})),
        (CodepointRanges{0x41, 0x5B, 0x61, 0x64}));
    // The glyph is the code plus the delta, modulo 65536. With -0x42, codes 0x40 and 0x41 wrap to
    // 0xFFFE and 0xFFFF and stay mapped, 0x42 lands on 0 and drops out, and 0x43 and 0x44 get
    // glyphs 1 and 2.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, sfnt::format4({{0x40, 0x44, -0x42}})}})),
              (CodepointRanges{0x40, 0x42, 0x43, 0x45}));
    // Format 12 across planes, glyph 0 only at a group's first code; format 13 with glyph 0.
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{3, 10}, sfnt::format12({{0x20, 0x7E, 0}, {0x1F600, 0x1F64F, 7}})}})),
        (CodepointRanges{0x21, 0x7F, 0x1F600, 0x1F650}));
    // In format 13 all codes of a group share one glyph, so the group 0x41-0x42 with glyph 0
    // vanishes as a whole. In format 12 the glyph rises with the code, which is why the group
    // above loses just 0x20.
    EXPECT_EQ(
        cmap_of(sfnt::cmap({{{0, 4}, sfnt::format12({{0x30, 0x39, 3}, {0x41, 0x42, 0}}, 13)}})),
        (CodepointRanges{0x30, 0x3A}));
    // Codes past U+10FFFF are dropped.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 10}, sfnt::format12({{0x10FFFE, 0x110005, 1}})}})),
              (CodepointRanges{0x10FFFE, 0x110000}));
    // The glyph list starts at code 0x100. The 0 in second place leaves out 0x101, giving the
    // ranges 0x100-0x101 and 0x102-0x104.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{0, 3}, sfnt::format6(0x100, {1, 0, 2, 3})}})),
              (CodepointRanges{0x100, 0x101, 0x102, 0x104}));
    // 0x81 is a lead byte, so it is not reported as a code by itself although it has a glyph
    // entry. Trail bytes start at 0x40, and the glyphs 5, 0, 6 map 0x8140 and 0x8142 and skip
    // 0x8141.
    EXPECT_EQ(cmap_of(sfnt::cmap(
                  {{{3, 2}, sfnt::format2({{0x41, 1}, {0x81, 3}}, 0x81, 0x40, {5, 0, 6})}})),
              (CodepointRanges{0x41, 0x42, 0x8140, 0x8141, 0x8142, 0x8143}));
    // The codes of a Mac subtable are not converted to Unicode: 0x8E stays 0x8E, unlike in the
    // name table, where the same byte is decoded to an accented e.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{1, 0}, sfnt::format0({{0x41, 1}, {0x42, 1}, {0x8E, 2}})}})),
              (CodepointRanges{0x41, 0x43, 0x8E, 0x8F}));
}

// The choice depends on what a subtable yields as well as on its platform and encoding. A
// preferred subtable that maps nothing or cannot be read is passed over, and the next candidate is
// tried.
TEST(FaceCmap, ChoiceOfSubtable) {
    // The helper subtables cover code ranges that differ from each other, so the ranges that come
    // back show which one was chosen.
    auto ascii = sfnt::format4({{0x20, 0x7E, 1}});
    auto sym = sfnt::format4({{0xF020, 0xF07E, 1}});
    auto mac = sfnt::format0({{0x41, 1}});
    auto empty = sfnt::format4({});
    // These four bytes are a format number of 4 and a length of 0, with none of the segment arrays
    // that the format needs.
    auto broken = std::string("\0\4\0\0", 4);
    // Unicode wins over symbol, wherever it stands.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 0}, sym}, {{3, 1}, ascii}})), (CodepointRanges{0x20, 0x7F}));
    // The full-repertoire subtable is preferred over the BMP one.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, ascii}, {{3, 10}, sfnt::format12({{0x41, 0x41, 1}})}})),
              (CodepointRanges{0x41, 0x42}));
    // An empty or damaged Unicode subtable does not hide the fallbacks, in their order.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{1, 0}, mac}, {{3, 1}, empty}, {{3, 0}, sym}})),
              (CodepointRanges{0xF020, 0xF07F}));
    // The damaged subtable causes no exception. The Mac subtable is used, and its one code gives
    // the range 0x41-0x42.
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, broken}, {{1, 0}, mac}})),
              (CodepointRanges{0x41, 0x42}));
    // Else the first non-empty subtable, its codes as they stand.
    EXPECT_EQ(
        cmap_of(sfnt::cmap(
            {{{1, 1}, empty}, {{3, 2}, sfnt::format4({{0x8140, 0x8142, 1}})}, {{1, 1}, mac}})),
        (CodepointRanges{0x8140, 0x8143}));
    EXPECT_EQ(cmap_of(sfnt::cmap({{{3, 1}, empty}})), CodepointRanges{});
    // The header is version 0 with a count of 5 and no records behind it. The result is empty
    // ranges, the same as for a font without a cmap in the next check.
    EXPECT_EQ(cmap_of(std::string("\0\0\0\5", 4)), CodepointRanges{});  // claims 5 subtables
    EXPECT_EQ(face_cmap(Opened(sfnt::font({{"head", sfnt::head(1000)}})).face), CodepointRanges{});

    OpenedFile pictos("pictos-symbol-cmap.ttf");
    // Symbol codes stay in the private use area at 0xF020 and up; they are not shifted down to
    // 0x20.
    EXPECT_EQ(face_cmap(pictos.face), (CodepointRanges{0xF020, 0xF07F}));
}

// The tags of GSUB and GPOS are merged, sorted and freed of duplicates, so the expected lists are
// alphabetical whatever the order in the tables.
TEST(FaceFeatures, TagsOfBothTables) {
    OpenedFile swash("quirelle-swash-features.ttf");
    EXPECT_EQ(feature_tags(swash.face),
              (std::vector<std::string>{"cv11", "kern", "liga", "locl", "smcp", "ss03", "ssty"}));

    // The tags are unsorted, and locl also stands in the GPOS list below. The tag of four NUL
    // bytes needs an explicit length to survive as a string, and it must not appear in the result.
    auto gsub = sfnt::layout({"smcp", "liga", "locl", std::string("\0\0\0\0", 4)});
    auto gpos = sfnt::layout({"locl", "kern"});
    Opened both(sfnt::font({{"head", sfnt::head(1000)}, {"GSUB", gsub}, {"GPOS", gpos}}));
    EXPECT_EQ(feature_tags(both.face), (std::vector<std::string>{"kern", "liga", "locl", "smcp"}));

    // A FeatureList cut short is skipped as a whole; the other table still counts.
    Opened cut(sfnt::font(
        {{"head", sfnt::head(1000)}, {"GSUB", gsub.substr(0, gsub.size() - 3)}, {"GPOS", gpos}}));
    // The last three bytes of GSUB are missing, yet smcp and liga are gone too although they stand
    // near the front. The locl that remains comes from GPOS.
    EXPECT_EQ(feature_tags(cut.face), (std::vector<std::string>{"kern", "locl"}));
    // A tag byte outside ASCII stays valid text.
    Opened odd(sfnt::font({{"head", sfnt::head(1000)}, {"GSUB", sfnt::layout({"ss\xe9 "})}}));
    // The byte 0xE9 is taken as the character U+00E9 and written in UTF-8, so the four-byte tag
    // becomes a string of five bytes.
    EXPECT_EQ(feature_tags(odd.face), (std::vector<std::string>{"ss\u00e9 "}));
}

namespace {

// The fields of a FaceFeature that these tests compare. The defaulted operator compares all three,
// so whole lists can be checked in one expectation.
struct FeatureRow {
    std::string tag, label;
    bool on_by_default;
    bool operator==(const FeatureRow&) const = default;
};
// The order of the features is kept, so comparing the rows also checks how face_features sorts
// them.
std::vector<FeatureRow> rows(const std::vector<FaceFeature>& features) {
    std::vector<FeatureRow> out;
    for (const auto& f : features) out.push_back({f.tag, f.label, f.on_by_default});
    return out;
}

// A font of the system, not a fixture. It may be missing, so a test that uses it has to check for
// the file first.
const char* const INTER_VARIABLE = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

}  // namespace

TEST(FaceFeatures, LabelsFromTheNameTableElseNumberedOrRegistered) {
    // A stylistic set or character variant takes its label from the font if there is one, as ss01
    // does. Otherwise the label is built from the number in the tag without its leading zero: ss02
    // becomes "Stylistic set 2".
    OpenedFile sets("quirelle-named-sets.ttf");
    EXPECT_EQ(rows(face_features(sets.face)), (std::vector<FeatureRow>{
                                                  {"cv01", "Round b", false},
                                                  {"cv02", "Character variant 2", false},
                                                  {"liga", "Standard ligatures", true},
                                                  {"ss01", "Single-storey a", false},
                                                  {"ss02", "Stylistic set 2", false},
                                              }));
    // locl in both tables once; the catalog's label for smcp; an unnamed tag as it is.
    OpenedFile swash("quirelle-swash-features.ttf");
    EXPECT_EQ(rows(face_features(swash.face)), (std::vector<FeatureRow>{
                                                   {"cv11", "Character variant 11", false},
                                                   {"kern", "Kerning", true},
                                                   {"liga", "Standard ligatures", true},
                                                   {"locl", "Localized forms", true},
                                                   {"smcp", "Small caps", false},
                                                   {"ss03", "Stylistic set 3", false},
                                                   {"ssty", "ssty", false},
                                               }));
    OpenedFile plain("quirelle-flex-variable.ttf");
    // A font that offers no features gives an empty list.
    EXPECT_TRUE(face_features(plain.face).empty());
}

// A label that cannot be read must not cost the feature itself. In each case exactly one feature
// comes back, with the font's name if the whole chain from params to name record holds and a
// built-in label if it breaks.
TEST(FaceFeatures, DamagedParamsOrNamesFallBack) {
    const std::string name = sfnt::name({{3, 1, 1033, 300, sfnt::utf16be(u"Swashy")}});
    struct Case {
        const char* what;
        sfnt::LayoutFeature feature;
        std::string name_table;
        const char* label;
    };
    // The name ID sits in the second 16-bit field of the params, after a version or format field,
    // so two remaining bytes are not enough to reach it. The damaged name table claims 0x50 = 80
    // records but ends after its six-byte header.
    const Case cases[] = {
        {"named", {"ss04", 300}, name, "Swashy"},
        {"no such name", {"ss04", 301}, name, "Stylistic set 4"},
        {"params past the table", {"ss04", 300, 0x7FF0}, name, "Stylistic set 4"},
        {"params cut short", {"cv07", 300, 6}, name, "Character variant 7"},  // 2 bytes left
        {"no name table", {"ss04", 300}, "", "Stylistic set 4"},
        {"damaged name table",
         {"ss04", 300},
         std::string("\0\0\0\x50\0\x06", 6),
         "Stylistic set 4"},
        // Params on a feature that is no set or variant are not a name.
        {"other feature", {"salt", 300}, name, "Stylistic alts"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> tables{{"head", sfnt::head(1000)},
                                                  {"GSUB", sfnt::layout_with_params({c.feature})}};
        // An empty string in the case means that the font gets no name table at all, not one of
        // length zero.
        if (!c.name_table.empty()) tables["name"] = c.name_table;
        Opened f(sfnt::font(tables));
        const auto features = face_features(f.face);
        // This must be an ASSERT: it leaves the test before features[0] is read from a list that
        // might be empty.
        ASSERT_EQ(features.size(), 1u) << c.what;
        EXPECT_EQ(features[0].label, c.label) << c.what;
    }
}

TEST(FaceVariations, AxesAndNamedInstances) {
    OpenedFile flex("quirelle-flex-variable.ttf");
    Variations v = face_variations(flex.face);
    // The sizes are asserted before any element is used, since indexing an empty vector would be
    // undefined behaviour.
    ASSERT_EQ(v.axes.size(), 1u);
    EXPECT_EQ(v.axes[0].tag, "wght");
    EXPECT_EQ(v.axes[0].name, "Weight");
    EXPECT_EQ(v.axes[0].name_id, 256u);
    EXPECT_EQ((std::array{v.axes[0].min, v.axes[0].def, v.axes[0].max}),
              (std::array{100.0, 400.0, 900.0}));
    EXPECT_FALSE(v.axes[0].hidden());
    ASSERT_EQ(v.instances.size(), 2u);
    EXPECT_EQ(v.instances[0].name, "Thin");
    // An instance holds one coordinate for each axis, in axis order, so with a single axis the
    // vector has one element.
    EXPECT_EQ(v.instances[0].coordinates, std::vector<double>{100.0});
    EXPECT_EQ(v.instances[1].name, "Black");
    EXPECT_EQ(v.instances[1].coordinates, std::vector<double>{900.0});
    EXPECT_FALSE(v.instances[1].postscript_name_id.has_value());

    // Not variable: nothing.
    OpenedFile swash("quirelle-swash-features.ttf");
    // A font that does not vary gives an empty result, not an error.
    EXPECT_TRUE(face_variations(swash.face).axes.empty());
}

TEST(FaceVariations, NamesFlagsAndPostScriptNames) {
    // IDs 256 to 258 are the names that exist. The ID 999 used below has no record, so whatever
    // refers to it must take its fallback.
    const std::string name = sfnt::name({
        {3, 1, 1033, 256, sfnt::utf16be(u"Grade")},
        {3, 1, 1033, 257, sfnt::utf16be(u"Heavy Wide")},
        {3, 1, 1033, 258, sfnt::utf16be(u"Vesta-HeavyWide")},
    });
    // An axis is given as tag, minimum, default, maximum, flags and name ID, and bit 0 of the
    // flags marks it as hidden. An instance is a name ID, its coordinates and a PostScript name
    // ID; the final true makes room for that last field in the records.
    const std::string fvar = sfnt::fvar(
        {{"GRAD", -50, 0, 50, 0x0001, 256},
         {"wdth", 75, 100, 125, 0, 999},  // a name ID with no record: the registered name
         {"XOPQ", 40, 20, 90, 0, 999},    // default below min: widened; no name: the tag
         {"opsz", 8, 12, 6, 0, 999}},     // max below default: widened
        {{257, {50, 125, 90, 12}, 258}, {999, {-12.5, 75, 40, 8}}}, true);
    Opened f(sfnt::font({{"head", sfnt::head(1000)}, {"name", name}, {"fvar", fvar}}));
    Variations v = face_variations(f.face);
    ASSERT_EQ(v.axes.size(), 4u);
    // Gathers the checked fields of an axis, with hidden() already evaluated, so that all four
    // axes can be compared at once.
    struct AxisRow {
        std::string tag, name;
        double min, def, max;
        bool hidden;
        bool operator==(const AxisRow&) const = default;
    };
    std::vector<AxisRow> axes;
    for (auto& a : v.axes) axes.push_back({a.tag, a.name, a.min, a.def, a.max, a.hidden()});
    // The default is kept and the limits give way. XOPQ declares 40, 20, 90, so its minimum drops
    // to 20; opsz declares 8, 12, 6, so its maximum rises to 12.
    EXPECT_EQ(axes, (std::vector<AxisRow>{{"GRAD", "Grade", -50, 0, 50, true},
                                          {"wdth", "Width", 75, 100, 125, false},
                                          {"XOPQ", "XOPQ", 20, 20, 90, false},
                                          {"opsz", "Optical size", 8, 12, 12, false}}));
    ASSERT_EQ(v.instances.size(), 2u);
    EXPECT_EQ(v.instances[0].name, "Heavy Wide");
    EXPECT_EQ(v.instances[0].postscript_name_id, 258u);
    EXPECT_EQ(v.instances[0].postscript_name, "Vesta-HeavyWide");
    EXPECT_EQ(v.instances[0].coordinates, (std::vector<double>{50, 125, 90, 12}));
    // No subfamily name: the coordinates written out; 0xFFFF: no PostScript name.
    EXPECT_EQ(v.instances[1].name, "GRAD -12.5 wdth 75 XOPQ 40 opsz 8");
    EXPECT_FALSE(v.instances[1].postscript_name_id.has_value());
}

// The table is taken whole or not at all: one bad field or one missing byte gives no axes and no
// instances, even if the first axis could still be read.
TEST(FaceVariations, DamagedTablesGiveNothing) {
    // The sound table is 80 bytes: a 16-byte header, two axis records of 20 bytes, and two
    // instances of 12 bytes, each with 4 bytes of fixed fields and two 4-byte coordinates.
    const std::string good =
        sfnt::fvar({{"wght", 100, 400, 900, 0, 256}, {"wdth", 75, 100, 100, 0, 257}},
                   {{258, {100, 75}}, {259, {900, 100}}}, false);
    // Returns a copy with one 16-bit field overwritten, high byte first as in the file format. The
    // good table itself stays unchanged for the other cases.
    auto with_u16 = [&](size_t at, uint16_t v) {
        std::string t = good;
        t[at] = char(v >> 8);
        t[at + 1] = char(v & 0xFF);
        return t;
    };
    struct Case {
        const char* what;
        std::string fvar;
        size_t axes;
    };
    // In the header, byte 0 holds the major version, 4 the axes offset, 8 the axis count, 10 the
    // axis size, 12 the instance count and 14 the instance size. Three instances would need 16 +
    // 40 + 36 = 92 bytes where there are 80, and an instance of 8 bytes has no room for two
    // coordinates.
    const Case cases[] = {
        {"whole", good, 2},
        {"cut in the header", good.substr(0, 12), 0},
        {"cut in the axes", good.substr(0, 16 + 30), 0},
        {"cut in the last instance", good.substr(0, good.size() - 1), 0},
        {"major version 2", with_u16(0, 2), 0},
        {"axes offset past the end", with_u16(4, 0xFFF0), 0},
        {"axes offset 0", with_u16(4, 0), 0},
        {"more axes than there are", with_u16(8, 40), 0},
        {"axis records of 24 bytes", with_u16(10, 24), 0},
        {"more instances than there are", with_u16(12, 3), 0},
        {"instances without all coordinates", with_u16(14, 8), 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        Opened f(sfnt::font({{"head", sfnt::head(1000)}, {"fvar", c.fvar}}));
        Variations v = face_variations(f.face);
        EXPECT_EQ(v.axes.size(), c.axes) << c.what;
        // Two instances are expected exactly when axes are, so a reader that dropped the axes but
        // kept the instances would fail here.
        EXPECT_EQ(v.instances.size(), c.axes ? 2u : 0u) << c.what;
    }
}

// face_details opens the file itself and turns failure into an empty result. This differs from
// Face, whose constructor throws FaceOpenError.
TEST(FaceDetails, ReadFromPathAndIndex) {
    FaceDetails d = face_details(fixture("quirelle-flex-variable.ttf"), 0);
    EXPECT_EQ(d.variations.axes.size(), 1u);
    d = face_details(fixture("quirelle-named-sets.ttf"), 0);
    EXPECT_EQ(d.features.size(), 5u);
    EXPECT_TRUE(d.variations.axes.empty());
    // Three ways to fail: an index past the single face, a damaged file, and no file at all. Since
    // d is assigned anew each time, nothing from an earlier call can satisfy the check.
    for (auto [file, index] : {std::pair{"quirelle-named-sets.ttf", 1u},
                               {"truncated.ttf", 0u},
                               {"does-not-exist.ttf", 0u}}) {
        d = face_details(fixture(file), index);
        EXPECT_TRUE(d.features.empty() && d.variations.axes.empty()) << file;
    }
}

TEST(FaceDetails, InterVariable) {
    // Without the font the test is reported as skipped, not as passed or failed.
    if (!fs::exists(INTER_VARIABLE)) GTEST_SKIP() << "fonts-inter-variable is not installed";
    FaceDetails d = face_details(INTER_VARIABLE, 0);
    ASSERT_EQ(d.variations.axes.size(), 2u);
    // These references point into d, so d must not be assigned again while they are in use.
    const VariationAxis& wght = d.variations.axes[0];
    const VariationAxis& slnt = d.variations.axes[1];
    EXPECT_EQ(wght.tag + " " + wght.name, "wght Weight");
    EXPECT_EQ((std::array{wght.min, wght.def, wght.max}), (std::array{100.0, 400.0, 900.0}));
    EXPECT_EQ(slnt.tag + " " + slnt.name, "slnt Slant");
    // The default of the slant axis equals its maximum, 0, and the range extends to negative
    // values. A default on a limit must be left as it is.
    EXPECT_EQ((std::array{slnt.min, slnt.def, slnt.max}), (std::array{-10.0, 0.0, 0.0}));
    ASSERT_EQ(d.variations.instances.size(), 18u);
    EXPECT_EQ(d.variations.instances.front().name, "Thin");
    EXPECT_EQ(d.variations.instances.front().coordinates, (std::vector<double>{100, 0}));
    EXPECT_EQ(d.variations.instances.back().name, "Black Italic");
    EXPECT_EQ(d.variations.instances.back().coordinates, (std::vector<double>{900, -10}));

    std::map<std::string, FeatureRow> features;
    // Keyed by tag, so the checks do not depend on the font's full feature list. A tag that is
    // absent makes operator[] insert an empty row, and the comparison then fails without a crash.
    for (const FeatureRow& r : rows(d.features)) features[r.tag] = r;
    EXPECT_EQ(features["ss01"].label, "Open digits");
    EXPECT_EQ(features["cv11"].label, "Single-storey a");
    EXPECT_EQ(features["kern"], (FeatureRow{"kern", "Kerning", true}));
    EXPECT_EQ(features["calt"], (FeatureRow{"calt", "Contextual alternates", true}));
    EXPECT_EQ(features["tnum"], (FeatureRow{"tnum", "Tabular figures", false}));
}

TEST(FaceText, StripUnicodeSpace) {
    // The no-break space U+00A0 at the end is removed together with the ordinary space before it.
    EXPECT_EQ(strip_text(" \t Vesta \u00a0"), "Vesta");
    // Text made up of nothing but white space shrinks to an empty string.
    EXPECT_EQ(strip_text("\u3000\u2003"), "");
    EXPECT_EQ(strip_text("Vesta\u200b"), "Vesta\u200b");  // zero-width space is no space
}
