// The scan: faces of files and collections, the face record, style stripping, grouping,
// the threaded read, and scan_catalog end to end over a hermetic font folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "appdir.h"
#include "catalog/cache.h"
#include "catalog/scan.h"
#include "sfnt_bytes.h"

using namespace quirelle::catalog;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// The path is joined with a plain "/" and is not normalised, because later checks compare a
// record's path with this exact string.
std::string fixture(const std::string& name) {
    return std::string(QUIRELLE_FIXTURE_FONTS) + "/" + name;
}

// Lists the damaged fixtures as well, so callers must expect files that give no face. The
// extension test is case-sensitive: "x.TTF" would be left out.
std::vector<std::string> fixture_files() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(QUIRELLE_FIXTURE_FONTS)) {
        auto ext = e.path().extension();
        if (ext == ".ttf" || ext == ".ttc") out.push_back(e.path().string());
    }
    // directory_iterator promises no order; sorting makes each run hand the files over in the same
    // sequence.
    std::sort(out.begin(), out.end());
    return out;
}

// EXPECT is used because ASSERT needs a function returning void. On an empty result a default
// record comes back, so the caller's comparisons fail with a message instead of indexing past the
// end.
FaceRecord only_face(const std::string& name, const CategoryHints& hints = {}) {
    auto faces = iter_faces(fixture(name), hints);
    EXPECT_EQ(faces.size(), 1u) << name;
    return faces.empty() ? FaceRecord{} : faces[0];
}

}  // namespace

// Style words are taken off the end repeatedly, so "Vesta Narrow Bold Italic" loses three. The
// last remaining word is kept: "  Bold Italic " is trimmed, loses "Italic" and stays "Bold". A
// space or hyphen separates words, an underscore does not, and a word must match whole, which is
// why "Bookman" survives. After "Bold-" nothing is removed, since the name does not end in a style
// word.
TEST(StripStyleSuffix, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (auto [in, out] :
         {Case{"Vesta Narrow Bold Italic", "Vesta"}, Case{"Vesta-Bold", "Vesta"},
          Case{"Vesta UI Semi Bold", "Vesta UI"}, Case{"Bold", "Bold"},
          Case{"  Bold Italic ", "Bold"}, Case{"Vesta Black", "Vesta"},
          Case{"Vesta ExtraLight", "Vesta"}, Case{"Vesta Extra Light", "Vesta"},
          Case{"Vesta - Bold", "Vesta"}, Case{"Vesta Bold-", "Vesta Bold-"},
          Case{"VestaBold", "VestaBold"},  // a style word counts only after a separator
          Case{"Vesta_Bold", "Vesta_Bold"}, Case{"  Vesta Text  ", "Vesta Text"},
          Case{"Vesta Bookman", "Vesta Bookman"}, Case{"Vesta Variable Wide", "Vesta"},
          Case{"", ""}}) {
        EXPECT_EQ(strip_style_suffix(in), out) << in;
    }
}

TEST(UniqueKeepOrder, DropsEmptyAndRepeats) {
    // The first occurrence fixes the position: the second "Latin" and the second "Greek" vanish,
    // and "Cyrillic" stays third.
    EXPECT_EQ(unique_keep_order({"Latin", "", "Greek", "Latin", "Cyrillic", "Greek"}),
              (Strings{"Latin", "Greek", "Cyrillic"}));
    EXPECT_EQ(unique_keep_order({}), Strings{});
}

// The table runs one face per file through the common fields. Without usable names the family
// comes from the file name without its extension, the subfamily becomes "Regular", and the full
// name joins the two: "nameless.ttf" gives "nameless Regular".
TEST(InspectFace, FieldsFromFixtures) {
    struct Case {
        const char* file;
        const char* family;
        const char* subfamily;
        const char* full_name;
        const char* category;
        double line_ratio;
    };
    for (const Case& c : {
             Case{"marlowe-text-semibold.ttf", "Marlowe Text", "Semibold", "Marlowe Text Semibold",
                  "serif", 1.1172},
             Case{"nameless.ttf", "nameless", "Regular", "nameless Regular", "other", 1.2},
             Case{"no-name-table.ttf", "no-name-table", "Regular", "no-name-table Regular", "other",
                  1.2},
             Case{"os2-without-panose.ttf", "Quirelle Stub", "Regular", "Quirelle Stub Regular",
                  "sans", 0.0},
             Case{"no-os2.ttf", "Quirelle Bare", "Regular", "Quirelle Bare Regular", "other", 0.0},
             Case{"quirelle-ledger-fixed-pitch.ttf", "Quirelle Ledger", "Regular",
                  "Quirelle Ledger Regular", "mono", 1.2},
             Case{"pictos-symbol-cmap.ttf", "Quirelle Pictos", "Regular", "Quirelle Pictos Regular",
                  "symbol", 1.2},
             Case{"name-lookup-order.ttf", "Quirelle English", "Fett", "Quirelle Full \U0001F600",
                  "other", 1.2},
         }) {
        FaceRecord r = only_face(c.file);
        EXPECT_EQ(r.path, fixture(c.file));
        EXPECT_EQ(r.index, 0);
        EXPECT_EQ(r.family, c.family) << c.file;
        EXPECT_EQ(r.subfamily, c.subfamily) << c.file;
        EXPECT_EQ(r.full_name, c.full_name) << c.file;
        EXPECT_EQ(r.category, c.category) << c.file;
        // EXPECT_EQ compares doubles exactly, so the stored ratio must be the very double that the
        // literal gives. A change in how the ratio is rounded shows up here, for example at
        // 1.1172.
        EXPECT_EQ(r.line_ratio, c.line_ratio) << c.file;
    }

    FaceRecord marlowe = only_face("marlowe-text-semibold.ttf");
    EXPECT_EQ(marlowe.license_key, "ofl");
    EXPECT_EQ(marlowe.license_url, "https://openfontlicense.org");
    // The ranges are one flat list of numbers, two for each range: its start, then its end.
    EXPECT_EQ(marlowe.cmap_ranges, (CodepointRanges{0x20, 0x7F}));
    EXPECT_EQ(marlowe.scripts, Strings{"Latin"});
    EXPECT_FALSE(marlowe.has_multi_script);
    EXPECT_FALSE(marlowe.has_extras);
    EXPECT_EQ(marlowe.glyph_count, 10);

    FaceRecord swash = only_face("quirelle-swash-features.ttf");
    // ot_features holds the face's tags in alphabetical order. expert_features is the same list
    // without "kern", "liga" and "locl", still in order.
    EXPECT_EQ(swash.ot_features, (Strings{"cv11", "kern", "liga", "locl", "smcp", "ss03", "ssty"}));
    EXPECT_EQ(swash.expert_features, (Strings{"cv11", "smcp", "ss03", "ssty"}));
    // Labels run parallel to expert_features. The number in a tag is carried over without its
    // leading zero, so "ss03" becomes "Stylistic set 3", and a tag with no label, such as "ssty",
    // stands for itself.
    EXPECT_EQ(swash.ot_labels,
              (Strings{"Character variant 11", "Small caps", "Stylistic set 3", "ssty"}));
    EXPECT_TRUE(swash.has_extras);

    FaceRecord poly = only_face("quirelle-polyglot.ttf");
    // Scripts have a fixed order of their own, not an alphabetical one: Latin comes before Greek
    // and Cyrillic, and Chinese after Japanese.
    EXPECT_EQ(poly.scripts, (Strings{"Latin", "Greek", "Cyrillic", "Japanese", "Chinese"}));
    EXPECT_EQ(poly.extra_sets, (Strings{"Arrows", "Private Use", "Emoji"}));
    EXPECT_TRUE(poly.has_multi_script);
    EXPECT_EQ(poly.license_key, "apache");

    FaceRecord pictos = only_face("pictos-symbol-cmap.ttf");
    // A font whose characters sit only in the private use area supports no script, yet it still
    // reports that area as an extra set.
    EXPECT_EQ(pictos.scripts, Strings{});
    EXPECT_EQ(pictos.extra_sets, Strings{"Private Use"});
    EXPECT_TRUE(only_face("quirelle-flex-variable.ttf").is_variable);
}

TEST(InspectFace, LicenceDescriptionCutTo400CodePoints) {
    std::u16string desc;
    // U+00E9 is one UTF-16 unit but two bytes in UTF-8, so a cut made by bytes and a cut made by
    // characters give different lengths.
    for (int i = 0; i < 450; ++i) desc += u"\u00e9";
    // A Windows, US English name record with ID 13, the licence description. It is the only name
    // in the font, so the family has to come from the path.
    auto name = sfnt::name({{3, 1, 1033, 13, sfnt::utf16be(desc)}});
    FontFile file = FontFile::from_bytes(sfnt::font({{"head", sfnt::head(1000)}, {"name", name}}));
    // The bytes are already in memory, so the path need not exist. It only labels the record and
    // supplies the fallback family.
    auto faces = iter_faces(file, "/x/long-licence.ttf", {});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].license_desc.size(), 800u);  // 400 two-byte characters
    // A licence text that matches no known licence gives "other"; a face that states nothing
    // counts as "none" instead.
    EXPECT_EQ(faces[0].license_key, "other");
    EXPECT_EQ(faces[0].family, "long-licence");
}

// Hint keys are written in lower case while the font's names are not, so the lookup has to lower
// the name first.
TEST(InspectFace, CategoryHints) {
    // Family, then raw family, then full name; a present hint ends the search even as "other".
    EXPECT_EQ(only_face("os2-zero-panose.ttf", {{"quirelle zero", "display"}}).category, "display");
    EXPECT_EQ(only_face("os2-zero-panose.ttf", {{"quirelle zero regular", "script"}}).category,
              "script");
    // Both keys match this face. The family is asked first and its "other" is final, so "script"
    // from the full name is not reached.
    EXPECT_EQ(only_face("os2-zero-panose.ttf",
                        {{"quirelle zero", "other"}, {"quirelle zero regular", "script"}})
                  .category,
              "other");
    // The key is the family name as it stands in the font, before "Black" is stripped. Only face 1
    // carries it, so face 0 keeps its own category although both end up in "Quirelle Trio".
    auto trio = iter_faces(fixture("quirelle-trio.ttc"), {{"quirelle trio black", "display"}});
    ASSERT_EQ(trio.size(), 3u);
    EXPECT_EQ(trio[1].family, "Quirelle Trio");
    EXPECT_EQ(trio[1].category, "display");  // through the raw family
    EXPECT_EQ(trio[0].category, "other");
}

TEST(IterFaces, CollectionsAndDamagedFiles) {
    auto trio = iter_faces(fixture("quirelle-trio.ttc"), {});
    ASSERT_EQ(trio.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(trio[i].index, i);
    EXPECT_EQ(trio[2].subfamily, "Italic");

    auto many = iter_faces(fixture("quirelle-many-40.ttc"), {});
    ASSERT_EQ(many.size(), 33u);
    // Indexes start at 0, so 33 faces end at 32, and the style name carries the same number.
    EXPECT_EQ(many.back().index, 32);
    EXPECT_EQ(many.back().subfamily, "Style 32");

    // Unreadable, damaged and absent files all give an empty list rather than an exception, so one
    // bad file cannot stop a scan.
    for (const char* name :
         {"truncated.ttf", "not-a-font.ttf", "broken-name-table.ttf", "missing.ttf"})
        EXPECT_TRUE(iter_faces(fixture(name), {}).empty()) << name;

    // A collection read under a single-font extension gives face 0 only, and vice versa.
    fs::path tmp = fs::temp_directory_path() / "quirelle-iter-faces";
    fs::create_directories(tmp);
    // overwrite_existing lets the test pass when an interrupted earlier run left its copies
    // behind. The upper-case extensions are deliberate input too.
    fs::copy_file(fixture("quirelle-trio.ttc"), tmp / "trio.TTF",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fixture("marlowe-text-regular.ttf"), tmp / "single.OTC",
                  fs::copy_options::overwrite_existing);
    // The file holds three faces, but its extension decides how it is read, so only the first is
    // returned.
    EXPECT_EQ(iter_faces((tmp / "trio.TTF").string(), {}).size(), 1u);
    EXPECT_EQ(iter_faces((tmp / "single.OTC").string(), {}).size(), 1u);
    // The checks above are EXPECT, which carry on after a failure, so the folder is still removed.
    fs::remove_all(tmp);
}

TEST(GroupFamilies, Aggregation) {
    // Fields not passed in keep their defaults, so each face below states only what its part of
    // the test depends on.
    auto face = [](std::string family, std::string sub, std::string path, std::string category) {
        FaceRecord r;
        r.family = std::move(family);
        r.subfamily = std::move(sub);
        r.full_name = r.family + " " + r.subfamily;
        r.path = std::move(path);
        r.category = std::move(category);
        return r;
    };
    FaceRecord a = face("Vesta", "Regular", "/f/b.ttf", "sans");
    a.scripts = {"Latin", "Greek"};
    a.cmap_ranges = {65, 68};
    a.glyph_count = 300;
    a.line_ratio = 1.2;
    FaceRecord b = face("Vesta", "bold", "/f/a.ttf", "serif");
    b.scripts = {"Latin", "Cyrillic"};
    b.cmap_ranges = {68, 70, 100, 101};
    b.glyph_count = 500;
    b.license_key = "ofl";
    b.license_label = "SIL Open Font License";
    b.license_url = "u";
    b.license_desc = "d";
    b.is_variable = true;
    // Subfamily and path tie with those of b once lower-cased, so only the input order puts b
    // first.
    FaceRecord c = face("Vesta", "Bold", "/f/a.ttf", "sans");
    c.license_key = "other";
    c.expert_features = {"smcp"};
    c.ot_labels = {"Small caps"};
    c.has_extras = true;
    // Differs from the other faces only in letter case. Grouping respects case, so this is a
    // family of its own, while sorting ignores case.
    FaceRecord d = face("VESTA", "Regular", "/f/c.ttf", "other");
    FaceRecord e = face("alpha", "Regular", "/f/z.ttf", "other");

    // d stands between b and c on purpose: faces of one family need not be adjacent in the input.
    auto families = group_families({a, b, d, c, e});
    ASSERT_EQ(families.size(), 3u);
    EXPECT_EQ(families[0].name, "alpha");
    EXPECT_EQ(families[1].name, "Vesta");  // equal lower-cased names keep group order
    EXPECT_EQ(families[2].name, "VESTA");

    const FamilyRecord& v = families[1];
    // Faces by subfamily lower-cased, then path; stable for equal keys.
    ASSERT_EQ(v.faces.size(), 3u);
    EXPECT_EQ(v.faces[0].subfamily, "bold");
    EXPECT_EQ(v.faces[1].subfamily, "Bold");
    EXPECT_EQ(v.faces[2].subfamily, "Regular");
    EXPECT_EQ(v.category, "sans");  // sans 2, serif 1
    // The union is built in face order, not input order: b gives Latin and Cyrillic, c adds
    // nothing, and a, which sorts last, adds Greek.
    EXPECT_EQ(v.scripts, (Strings{"Latin", "Cyrillic", "Greek"}));
    // The largest face counts, not the sum: 500 from b against 300 from a.
    EXPECT_EQ(v.glyph_count, 500);
    // 65 to 68 and 68 to 70 meet at 68 and merge into 65 to 70, while 100 to 101 stays apart.
    EXPECT_EQ(v.cmap_ranges, (CodepointRanges{65, 70, 100, 101}));
    // Only a sets a ratio. The family must report it even though a is the last face.
    EXPECT_EQ(v.line_ratio, 1.2);
    EXPECT_EQ(v.license_key, "ofl");  // first stating face in face order ("bold" sorts first)
    EXPECT_EQ(v.license_desc, "d");
    EXPECT_EQ(v.expert_features, Strings{"smcp"});
    EXPECT_TRUE(v.has_extras);
    EXPECT_TRUE(v.is_variable);
    // The flag is carried up from the faces and not recomputed: the merged list has three scripts,
    // but no single face was marked as multi-script.
    EXPECT_FALSE(v.has_multi_script);
    EXPECT_EQ(families[0].license_key, "none");
    EXPECT_EQ(families[0].license_label, "");

    // "none" then "ofl": the family takes the stating face, whatever the order.
    auto fixtures = read_files(
        {fixture("marlowe-text-regular.ttf"), fixture("marlowe-text-semibold.ttf")}, {});
    auto marlowe = group_families(fixtures);
    ASSERT_EQ(marlowe.size(), 1u);
    EXPECT_EQ(marlowe[0].license_key, "ofl");
    // The semibold covers Latin only, so Greek has to come from the regular face.
    EXPECT_EQ(marlowe[0].scripts, (Strings{"Latin", "Greek"}));
    EXPECT_TRUE(marlowe[0].has_multi_script);
    EXPECT_EQ(marlowe[0].line_ratio, 1.2);
}

TEST(GroupFamilies, EqualLicenceTextsShareOneStorage) {
    std::vector<FaceRecord> faces;
    for (const char* family : {"Alder", "Birch", "Cedar"}) {
        FaceRecord r;
        r.family = family;
        r.path = std::string("/f/") + family + ".ttf";
        r.license_key = "other";
        r.license_label = "Custom licence";
        r.license_url = "https://example.org/licence";
        // Alder and Birch get the same 400 characters and Cedar gets others, so both sharing and
        // not sharing can be checked.
        r.license_desc = std::string(400, family[0] == 'C' ? 'c' : 'x');
        faces.push_back(std::move(r));
    }
    const auto families = group_families(faces);
    ASSERT_EQ(families.size(), 3u);
    // Addresses are compared, because equal values alone would not show that the text is stored
    // once.
    EXPECT_EQ(&families[0].license_desc.str(), &families[1].license_desc.str());
    EXPECT_EQ(&families[0].license_url.str(), &families[2].license_url.str());
    EXPECT_NE(&families[0].license_desc.str(), &families[2].license_desc.str());
    EXPECT_EQ(families[2].license_desc, std::string(400, 'c'));
}

TEST(GroupFamilies, SortedByFoldedNameBeyondAscii) {
    auto face = [](std::string family, std::string sub) {
        FaceRecord r;
        r.family = std::move(family);
        r.subfamily = std::move(sub);
        r.path = "/f/" + r.family + "-" + r.subfamily + ".ttf";
        return r;
    };
    // "É" and "é" differ in their bytes, and by raw bytes "Ézard" would come before "école".
    // Folded, "c" sorts before "z" and so "école" leads. "zeta" precedes both, since every byte of
    // an accented letter is above those of ASCII.
    const auto families =
        group_families({face("\u00c9zard", "Regular"), face("zeta", "Regular"),
                         face("\u00e9cole", "\u00c9troit"), face("\u00e9cole", "\u00e9pais")});
    std::vector<std::string> names;
    for (const auto& f : families) names.push_back(f.name);
    EXPECT_EQ(names, (Strings{"zeta", "\u00e9cole", "\u00c9zard"}));
    // Faces by folded subfamily: "épais" before "Étroit".
    ASSERT_EQ(families[1].faces.size(), 2u);
    EXPECT_EQ(families[1].faces[0].subfamily, "\u00e9pais");
}

TEST(ReadFiles, ThreadsKeepOrderAndValues) {
    auto files = fixture_files();
    // Large system fonts join the list when installed, which gives the threads files of very
    // different size. The test does not depend on them.
    for (const char* real : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"})
        if (fs::exists(real)) files.push_back(real);
    std::vector<size_t> calls;
    auto one = read_files(
        files, {},
        [&](size_t i) {
            calls.push_back(i);
            return true;
        },
        1);
    // An empty callback is allowed: progress is optional and does not change the result.
    auto four = read_files(files, {}, {}, 4);
    EXPECT_EQ(one, four);
    ASSERT_EQ(calls.size(), files.size());
    // The callback gets 0-based positions in ascending order, whereas scan_catalog counts from 1.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i);

    size_t seen = 0;
    // The callback accepts 0, 1 and 2 and refuses 3. If it were called again after the refusal,
    // seen would move past 3, so the final value shows that reading stopped there even with three
    // threads.
    EXPECT_THROW(read_files(
                     files, {},
                     [&](size_t i) {
                         seen = i;
                         return i < 3;
                     },
                     3),
                 ScanCancelled);
    EXPECT_EQ(seen, 3u);
}

TEST(RealFonts, DebianFonts) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!fs::exists(dejavu) || !fs::exists(cjk) || !fs::exists(emoji))
        GTEST_SKIP() << "Debian fonts not installed";

    // at(0) throws on an empty list, which fails the test cleanly where operator[] would be
    // undefined.
    FaceRecord d = iter_faces(dejavu, {}).at(0);
    EXPECT_EQ(d.family, "DejaVu Sans");
    EXPECT_EQ(d.subfamily, "Book");
    EXPECT_EQ(d.category, "sans");
    // Lower bounds instead of exact counts, so that different releases of the installed font still
    // pass.
    EXPECT_GT(d.glyph_count, 5000);
    for (const char* s : {"Latin", "Greek", "Cyrillic", "Hebrew", "Arabic"})
        EXPECT_NE(std::find(d.scripts.begin(), d.scripts.end(), s), d.scripts.end()) << s;
    EXPECT_EQ(d.scripts.front(), "Latin");
    EXPECT_NE(std::find(d.ot_features.begin(), d.ot_features.end(), "kern"), d.ot_features.end());
    EXPECT_GT(d.line_ratio, 1.0);

    auto faces = iter_faces(cjk, {});
    ASSERT_GE(faces.size(), 5u);
    std::set<std::string> families;
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].index, int(i));
        families.insert(faces[i].family);
        for (const char* s : {"Japanese", "Chinese", "Hangul"})
            EXPECT_NE(std::find(faces[i].scripts.begin(), faces[i].scripts.end(), s),
                      faces[i].scripts.end());
        EXPECT_GT(faces[i].glyph_count, 30000);
        // This counts numbers, not ranges. With two to a range, more than 100 means more than 50
        // ranges.
        EXPECT_GT(faces[i].cmap_ranges.size(), 100u);
    }
    EXPECT_TRUE(families.count("Noto Sans CJK JP"));

    FaceRecord e = iter_faces(emoji, {}).at(0);
    EXPECT_EQ(e.family, "Noto Color Emoji");
    EXPECT_NE(std::find(e.extra_sets.begin(), e.extra_sets.end(), "Emoji"), e.extra_sets.end());
}

// scan_catalog over a hermetic font folder, data folder and fontconfig.
class ScanCatalog : public ::testing::Test {
protected:
    fs::path root_;
    std::vector<std::string> files_;

    void SetUp() override {
        // The process ID keeps test binaries that run at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("quirelle-scan-" + std::to_string(::getpid()));
        // Clears what a crashed run with the same process ID may have left. copy_file below would
        // otherwise fail on files that already exist.
        fs::remove_all(root_);
        fs::create_directories(root_ / "sys/fonts");
        fs::create_directories(root_ / "home");
        for (auto& f : fixture_files()) {
            auto to = root_ / "sys/fonts" / fs::path(f).filename();
            fs::copy_file(f, to);
        }
        // The temporary stream is closed at the end of the statement, so the configuration is
        // complete on disk before anything reads it.
        std::ofstream(root_ / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (root_ / "sys/fonts").string()
            << "</dir><cachedir>" << (root_ / "fccache").string() << "</cachedir></fontconfig>\n";
        // The final 1 replaces any value from the developer's environment. All four paths lie
        // under root_, so neither installed fonts nor the user's own data folder take part.
        setenv("APPDATA", (root_ / "appdata").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "sys").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        setenv("FONTCONFIG_FILE", (root_ / "fonts.conf").c_str(), 1);
    }
    // GoogleTest calls this even after a failed ASSERT in the test body.
    void TearDown() override { fs::remove_all(root_); }
};

TEST_F(ScanCatalog, ProgressDocumentAndSave) {
    std::vector<std::tuple<size_t, size_t, std::string>> calls;
    CatalogDocument doc = scan_catalog([&](size_t i, size_t n, const std::string& name) {
        calls.emplace_back(i, n, name);
        return true;
    });
    // A second listing must return the same files in the same order as the one inside the scan,
    // because calls are matched with it by position.
    auto files = iter_font_files();
    // The number of .ttf and .ttc fixtures that SetUp copies; adding such a fixture means raising
    // it.
    ASSERT_EQ(files.size(), 22u);
    ASSERT_EQ(calls.size(), files.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(std::get<0>(calls[i]), i + 1);
        EXPECT_EQ(std::get<1>(calls[i]), files.size());
        EXPECT_EQ(std::get<2>(calls[i]), fs::path(files[i]).filename().string());
    }
    EXPECT_EQ(doc.version, CACHE_VERSION);
    ASSERT_EQ(doc.files.size(), files.size());  // damaged files are listed too
    EXPECT_TRUE(doc.scanned_at.ends_with("+00:00"));

    // The pointer refers into doc.families and stays valid only while that vector is left
    // unchanged.
    auto find = [&](const std::string& name) -> const FamilyRecord* {
        for (auto& f : doc.families)
            if (f.name == name) return &f;
        return nullptr;
    };
    const FamilyRecord* marlowe = find("Marlowe Text");
    ASSERT_NE(marlowe, nullptr);
    EXPECT_EQ(marlowe->faces.size(), 2u);
    EXPECT_EQ(marlowe->license_key, "ofl");
    const FamilyRecord* trio = find("Quirelle Trio");
    ASSERT_NE(trio, nullptr);
    EXPECT_EQ(trio->faces.size(), 3u);
    ASSERT_NE(find("Quirelle Many"), nullptr);
    EXPECT_EQ(find("Quirelle Many")->faces.size(), 33u);
    // "Less or equal" is needed because two families may differ only in letter case, as "Vesta"
    // and "VESTA" do, and are then equal once lowered.
    for (size_t i = 1; i < doc.families.size(); ++i)
        EXPECT_LE(lowered(doc.families[i - 1].name), lowered(doc.families[i].name));

    // Saved, and valid as the cache of these files.
    EXPECT_TRUE(fs::exists(quirelle::store::CACHE_PATH()));
    auto cached = load_cached_catalog();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->families.size(), doc.families.size());
}

TEST_F(ScanCatalog, CancelSavesNothing) {
    size_t last = 0;
    // Counting starts at 1, so the fifth file is the one refused. It lies well inside the 22
    // fixtures, so the cancel is certain to happen.
    EXPECT_THROW(scan_catalog([&](size_t i, size_t, const std::string&) {
                     last = i;
                     return i < 5;
                 }),
                 ScanCancelled);
    EXPECT_EQ(last, 5u);
    // SetUp started from an empty folder, so a cache file here could only come from the cancelled
    // scan.
    EXPECT_FALSE(fs::exists(quirelle::store::CACHE_PATH()));
}

TEST_F(ScanCatalog, NoFilesNoProgress) {
    for (auto& e : fs::directory_iterator(root_ / "sys/fonts")) fs::remove(e.path());
    int calls = 0;
    CatalogDocument doc =
        scan_catalog([&](size_t, size_t, const std::string&) { return ++calls, true; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(doc.files.empty());
    // An empty font folder is a valid result, so the catalog is saved all the same.
    EXPECT_TRUE(fs::exists(quirelle::store::CACHE_PATH()));
}

TEST_F(ScanCatalog, FactsSidecarFollowsItsCatalog) {
    const CatalogWithFacts scan = scan_catalog_with_facts();
    ASSERT_TRUE(scan.facts);
    const auto in_folder = [&](const char* name) { return (root_ / "sys/fonts" / name).string(); };
    // Problems are listed in path order. A file that is not a font at all is Unsupported, while a
    // font with broken contents is Damaged.
    EXPECT_EQ(scan.facts->problems,
              (std::vector<FileProblem>{{in_folder("broken-name-table.ttf"), Problem::Damaged},
                                        {in_folder("not-a-font.ttf"), Problem::Unsupported},
                                        {in_folder("truncated.ttf"), Problem::Damaged}}));
    std::set<std::pair<std::string, int>> faces;  // a rescued system family shares a file's face
    for (const FamilyRecord& family : scan.doc.families) {
        for (const FaceRef& face : family.faces) {
            const FaceRights* rights = scan.facts->find(face.path, face.index);
            ASSERT_NE(rights, nullptr) << face.path;
            // The embedding rights are read from the OS/2 table. A font without that table has no
            // value, which is kept distinct from a stored number.
            EXPECT_EQ(rights->fs_type, face.path.ends_with("no-os2.ttf")
                                           ? std::nullopt
                                           : std::optional<uint16_t>(4))
                << face.path;
            faces.emplace(face.path, face.index);
        }
    }
    // The loop shows that each listed face has facts; equal counts show the reverse, that no facts
    // belong to a face outside the catalog.
    EXPECT_EQ(faces.size(), scan.facts->faces.size());

    // Reused at start: the cached catalog knows its files' facts, problems included.
    auto cached = load_cached_catalog_with_facts();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->facts, scan.facts);

    // A sidecar of another catalog, or a damaged one: the catalog is reused without facts.
    const fs::path sidecar = facts_path(quirelle::store::CACHE_PATH());
    FileSignature other = scan.doc.files;
    // One file fewer gives a well-formed sidecar whose signature no longer matches the catalog.
    other.pop_back();
    const std::string whole = facts_to_json(*scan.facts, scan.doc.files);
    // Three cases: valid text for another file list, JSON cut off halfway, and three NUL bytes.
    // The explicit length 3 is needed because a string built from the literal alone would end at
    // the first NUL.
    for (const std::string& text : {facts_to_json(*scan.facts, other), whole.substr(0, whole.size() / 2),
                                    std::string("\0\0\0", 3)}) {
        // The stream is a temporary, so the sidecar is flushed and closed before the load on the
        // next line.
        std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << text;
        cached = load_cached_catalog_with_facts();
        ASSERT_TRUE(cached);
        // A bad sidecar must cost only the facts; the catalog beside it is returned unchanged.
        EXPECT_EQ(cached->doc, scan.doc);
        EXPECT_FALSE(cached->facts);
    }
    // Saving the catalog with facts writes them again.
    save_catalog(scan.doc, *scan.facts);
    EXPECT_EQ(load_cached_catalog_with_facts()->facts, scan.facts);
}
