/*
 * Checks the font catalog cache from number formatting up to saving by several processes at once.
 * The plain tests feed values and JSON text straight to the writers and readers; the fixture tests
 * run font discovery, signatures, saving and loading against real files in a temporary folder.
 * Data follows one path: iter_font_files lists the fonts, file_signature pairs each path with its
 * modification time, save_catalog writes the document, and load_cached_catalog returns it while
 * version and signature still match. The fixture steers all this through environment variables, so
 * its SetUp must run before a catalog call, and current_doc must be called after the font files
 * are in place.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <thread>

#include "appdir.h"
#include "catalog/cache.h"

namespace fs = std::filesystem;
using namespace quirelle::catalog;
namespace store = quirelle::store;

namespace {

// Every location the catalog reads or writes, inside one temporary folder.
class CacheTest : public ::testing::Test {
protected:
    // The process id and the test name make the folder unique, so test programs running side by
    // side do not delete each other's files.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quirelle-cache-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a folder with the same name, because process ids are
        // reused; its files would otherwise show up as fonts or leftovers.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // APPDATA decides where the data folder lies as long as it is set and not empty;
        // AppDirFollowsEnvironment walks through the fallbacks.
        setenv("APPDATA", (root_ / "appdata").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "sys").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        // With no folders named, fontconfig adds nothing to the search, so the fonts installed on
        // the machine cannot change a result.
        write_conf({});
        setenv("FONTCONFIG_FILE", (root_ / "fonts.conf").c_str(), 1);
        // getenv returns null when HOME is unset, and a std::string must not be built from null;
        // home_ then stays empty.
        if (const char* home = std::getenv("HOME")) home_ = home;
    }
    void TearDown() override {
        // Some tests point HOME into root_, which is about to be deleted. The other variables need
        // no restoring here, as the next SetUp sets them again.
        setenv("HOME", home_.c_str(), 1);
        fs::remove_all(root_);
    }

    // Matches the XDG_DATA_DIRS entry set in SetUp, as user_fonts matches XDG_DATA_HOME. Neither
    // folder is created there, so a test starts without font folders until it makes one or calls
    // touch.
    fs::path sys_fonts() const { return root_ / "sys" / "fonts"; }
    fs::path user_fonts() const { return root_ / "home" / "fonts"; }

    // A fontconfig configuration naming these font folders and nothing else.
    void write_conf(const std::vector<std::string>& dirs) const {
        // Opening the stream truncates the file, so a later call replaces the folder list and does
        // not add to it.
        std::ofstream conf(root_ / "fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
        for (const std::string& dir : dirs) conf << "  <dir>" << dir << "</dir>\n";
        // Fontconfig keeps its own cache too; placing it under root_ keeps it out of the user's
        // folders and lets TearDown remove it.
        conf << "  <cachedir>" << (root_ / "fc-cache").string() << "</cachedir>\n</fontconfig>\n";
    }

    // Creates a one-byte file with an exact modification time. The content is no font at all,
    // which is enough here because discovery and signatures go by name and time.
    static void touch(const fs::path& p, long sec = 1700000000, long nsec = 123456789) {
        fs::create_directories(p.parent_path());
        // The unnamed stream is closed at the end of this statement. The time has to be set after
        // that, since writing the byte would move it to the present.
        std::ofstream(p) << "x";
        const timespec times[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }

    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write_file(const fs::path& p, std::string_view text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // What the data folder holds besides the cache itself: temporaries a save left behind.
    static std::vector<std::string> leftovers() {
        // Meant to be compared with an empty list after a save, whether the save worked or threw.
        std::vector<std::string> out;
        // With an error code, a missing data folder gives an empty iteration instead of an
        // exception, so the result is simply empty.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(store::APP_DIR(), ec))
            if (e.path() != store::CACHE_PATH()) out.push_back(e.path().filename().string());
        return out;
    }

    // Documents that differ from each other and take a while to write.
    static std::vector<CatalogDocument> distinct_docs(size_t count) {
        // Document number i carries i in scanned_at and in its 300 family names, so a file mixed
        // from two saves equals none of the documents. The size makes it likely that saves overlap
        // in time.
        std::vector<CatalogDocument> docs(count);
        for (size_t i = 0; i < docs.size(); ++i) {
            docs[i].scanned_at = "run " + std::to_string(i);
            for (int k = 0; k < 300; ++k) {
                FamilyRecord f;
                f.name = "Family " + std::to_string(i) + "-" + std::to_string(k);
                f.cmap_ranges = {32, 127, 160, 1000};
                docs[i].families.push_back(f);
            }
        }
        return docs;
    }

    // A document whose files are the current signature, so it loads back.
    static CatalogDocument current_doc() {
        // The signature is taken at the moment of the call. Touching, adding or removing a font
        // afterwards makes the saved document stale, which FileChangesInvalidate relies on.
        CatalogDocument doc;
        doc.scanned_at = "2026-12-15T03:00:00.123456+00:00";
        doc.files = file_signature(iter_font_files());
        FamilyRecord f;
        f.name = "Vesta Grotesk \u00C9t\u00E9 \u65E5\u672C";
        f.category = "sans";
        f.scripts = {"Latin", "Greek"};
        f.extra_sets = {"Arrows"};
        f.glyph_count = 812;
        // Start and end values lie flat in one list, two per range; the last pair is above 0xFFFF,
        // so code points beyond 16 bits are covered as well.
        f.cmap_ranges = {32, 127, 160, 384, 0x1F600, 0x1F650};
        f.line_ratio = 1.1172;
        f.license_key = "ofl";
        f.license_label = "SIL Open Font License";
        f.license_url = "https://scripts.sil.org/OFL";
        // Holds the characters JSON must escape: quote, backslash, tab, newline and a bare control
        // character. The space after \x07 matters, because a hex escape takes every hex digit that
        // follows and would swallow the e of "end".
        f.license_desc = "Quote \" backslash \\ tab \t newline \n bell \x07 end";
        f.expert_features = {"smcp", "ss01"};
        f.ot_labels = {"Small caps", "Stylistic set 1"};
        f.has_extras = true;
        f.is_variable = true;
        for (const auto& [path, mtime] : doc.files)
            f.faces.push_back({"Regular", path, 0, "Vesta"});
        doc.families.push_back(f);
        // A family with nothing but a name shows that default values survive the round trip too.
        FamilyRecord empty;
        empty.name = "System Only";
        doc.families.push_back(empty);
        return doc;
    }

    fs::path root_;
    // HOME as it was before the test, put back by TearDown.
    std::string home_;
};

}  // namespace

TEST(JsonDouble, ShortestRoundTripWithPointZero) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {1.1172, "1.1172"},
        {1700000000.123456, "1700000000.123456"},
        {100000.0, "100000.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e17, "1.5e+17"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.5, "-2.5"},
        {NAN, "0.0"},
        {INFINITY, "0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_double(c.value), c.text);
}

TEST(JsonDouble, ReadsBackIdentically) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double v;
        if (i % 2) {
            // Odd rounds turn 64 random bits into a double, which reaches tiny, huge and negative
            // values alike. memcpy does this without breaking the aliasing rules.
            const uint64_t b = bits(rng);
            std::memcpy(&v, &b, sizeof v);
            // Infinity and NaN are written as "0.0" and cannot read back as themselves.
            if (!std::isfinite(v)) continue;
        } else {
            // File times: whole seconds plus nanoseconds, as stat reports them.
            v = double(1600000000 + i) + double(bits(rng) % 1000000000) * 1e-9;
        }
        const std::string text = json_double(v);
        double back = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), back).ec, std::errc());
        // Comparing the bytes is stricter than ==, which would accept 0.0 in place of -0.0.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
}

// Pins the text byte for byte: key order, a space after each comma and colon, no line breaks, and
// non-ASCII letters written as themselves.
TEST(CacheJson, ExactForm) {
    CatalogDocument doc;
    doc.scanned_at = "2026-12-15T03:00:00+00:00";
    doc.files = {{"/f/\u00C9.ttf", 1700000000.5}, {"/f/b.otf", 0.0}};
    FamilyRecord f;
    f.name = "\u00C9t\u00E9";
    f.line_ratio = 1.0;
    f.cmap_ranges = {65, 91};
    f.faces.push_back({"Regular", "/f/\u00C9.ttf", 0, "\u00C9t\u00E9 Regular"});
    doc.families.push_back(f);
    // Version 14, category "other" and license key "none" are never assigned above; they are the
    // defaults of the records, so changing a default changes this text.
    EXPECT_EQ(to_json(doc),
              "{\"version\": 14, \"scanned_at\": \"2026-12-15T03:00:00+00:00\", \"files\": "
              "{\"/f/\u00C9.ttf\": 1700000000.5, \"/f/b.otf\": 0.0}, \"families\": [{\"name\": "
              "\"\u00C9t\u00E9\", \"category\": \"other\", \"scripts\": [], \"extra_sets\": [], "
              "\"glyph_count\": 0, \"cmap_ranges\": [65, 91], \"line_ratio\": 1.0, "
              "\"license_key\": \"none\", \"license_label\": \"\", \"license_url\": \"\", "
              "\"license_desc\": \"\", \"expert_features\": [], \"ot_labels\": [], "
              "\"has_extras\": false, \"has_multi_script\": false, \"is_variable\": false, "
              "\"faces\": [{\"subfamily\": \"Regular\", \"path\": \"/f/\u00C9.ttf\", \"index\": 0, "
              "\"full_name\": \"\u00C9t\u00E9 Regular\"}]}]}");
}

TEST(CacheJson, FaceRecordHas21KeysInOrder) {
    FaceRecord face;
    face.path = "/f/a.ttc";
    face.index = 2;
    face.ot_features = {"kern", "liga"};
    const std::string json = face_record_json(face);
    const char* keys[] = {
        "path",          "index",           "cmap_ranges",  "line_ratio", "license_key",
        "license_label", "license_url",     "license_desc", "family",     "subfamily",
        "full_name",     "category",        "scripts",      "extra_sets", "glyph_count",
        "ot_features",   "expert_features", "ot_labels",    "has_extras", "has_multi_script",
        "is_variable"};
    // Each search begins where the previous key was found, so a key written too early is not found
    // and the test fails.
    size_t pos = 0;
    for (const char* k : keys) {
        // The opening quote keeps "family" from matching inside "subfamily", and the colon keeps a
        // list value from passing as a key.
        const size_t at = json.find("\"" + std::string(k) + "\": ", pos);
        ASSERT_NE(at, std::string::npos) << k;
        pos = at;
    }
    EXPECT_NE(json.find("\"ot_features\": [\"kern\", \"liga\"]"), std::string::npos);
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
}

TEST(CacheJson, StringsRoundTripIncludingUndecodableBytes) {
    CatalogDocument doc;
    doc.scanned_at = std::string("ctl \x01\x1f del \x7f");
    // A Linux file name in Latin-1: not UTF-8, must come back byte for byte.
    doc.files = {{"/fonts/caf\xE9.ttf", 1.5}, {"/fonts/\xF0\x9F\x98\x80.otf", 2.0}};
    const std::string json = to_json(doc);
    EXPECT_NE(json.find("caf\\udce9.ttf"), std::string::npos);
    EXPECT_NE(json.find("\xF0\x9F\x98\x80"), std::string::npos);  // as itself
    const auto back = catalog_from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

// Reading stores a repeated licence text once and lets the families share it. Equal content alone
// would not show this, so the addresses behind str() are compared.
TEST(CacheJson, EqualLicenceTextsAreReadIntoOneStorageAndWrittenUnchanged) {
    const std::string ofl(300, 'o');  // beyond any short-string buffer
    CatalogDocument doc;
    for (const char* name : {"A", "B", "C", "D"}) {
        FamilyRecord f;
        f.name = name;
        f.license_key = "ofl";
        f.license_label = "SIL Open Font License";
        f.license_url = "https://openfontlicense.org/";
        f.license_desc = std::string(ofl);  // each its own copy before the round trip
        doc.families.push_back(f);
    }
    // This text begins with the same 300 letters, so sharing must depend on the whole string.
    // Label and URL of this family still equal those of the first one and are shared.
    doc.families[2].license_desc = ofl + " and more";
    // A default record replaces the last family, to see that empty licence texts come back empty
    // among the shared ones.
    doc.families[3] = FamilyRecord{};
    doc.families[3].name = "D";
    const std::string json = to_json(doc);
    const auto back = catalog_from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
    EXPECT_EQ(to_json(*back), json);
    const auto& fams = back->families;
    EXPECT_EQ(&fams[0].license_desc.str(), &fams[1].license_desc.str());
    EXPECT_EQ(&fams[0].license_label.str(), &fams[2].license_label.str());
    EXPECT_EQ(&fams[0].license_url.str(), &fams[2].license_url.str());
    EXPECT_NE(&fams[0].license_desc.str(), &fams[2].license_desc.str());
    EXPECT_EQ(fams[2].license_desc, ofl + " and more");
    EXPECT_TRUE(fams[3].license_desc.empty());
}

TEST(CacheJson, ReaderEscapesAndDefaults) {
    // Inside a family, a value of the wrong type falls back to the field's default and a wrong
    // list element is dropped, while the rest of the document is kept. Thus glyph_count "9" gives
    // 0, line_ratio true gives 0.0, has_extras 1 gives false, and the 3 in scripts and the 5 in
    // faces disappear. Unknown keys are skipped at any content.
    const auto doc = catalog_from_json(
        R"({"version": 10, "files": {"/a.ttf": 1700000000, "/b.ttf": 1.5, "/a.ttf": 3.25},)"
        R"( "families": [{"name": "A\u00e9\ud83d\ude00\/", "category": "", "glyph_count": "9",)"
        R"( "cmap_ranges": [65, 60], "line_ratio": true, "license_key": null, "scripts": ["Latin", 3],)"
        R"( "has_extras": 1, "is_variable": true, "faces": [5, {"subfamily": "Bold", "index": 1.0}],)"
        R"( "unknown": {"deep": [[[{}]]]}}, {}]})");
    ASSERT_TRUE(doc);
    // The reader reports the number it finds, even an old one; refusing it is left to
    // load_cached_catalog.
    EXPECT_EQ(doc->version, 10);
    // A repeated key keeps its first place and takes the last value.
    EXPECT_EQ(doc->files, (FileSignature{{"/a.ttf", 3.25}, {"/b.ttf", 1.5}}));
    // Several keys repeat here, one of them three times: /c is seen with 1, 3 and 6 and ends up
    // first with 6, while /a goes from 2 to 5 in second place.
    const auto repeats = catalog_from_json(
        R"({"files": {"/c": 1, "/a": 2, "/c": 3, "/b": 4, "/a": 5, "/c": 6}, "families": []})");
    ASSERT_TRUE(repeats);
    EXPECT_EQ(repeats->files, (FileSignature{{"/c", 6}, {"/a", 5}, {"/b", 4}}));
    ASSERT_EQ(doc->families.size(), 2u);
    const FamilyRecord& f = doc->families[0];
    EXPECT_EQ(f.name, "A\u00E9\U0001F600/");
    EXPECT_EQ(f.category, "other");
    EXPECT_EQ(f.glyph_count, 0);
    // The pair 65, 60 ends before it starts, and the list comes back empty.
    EXPECT_TRUE(f.cmap_ranges.empty());
    EXPECT_EQ(f.line_ratio, 0.0);
    EXPECT_EQ(f.license_key, "none");
    EXPECT_EQ(f.scripts, std::vector<std::string>{"Latin"});
    EXPECT_FALSE(f.has_extras);
    EXPECT_TRUE(f.is_variable);
    ASSERT_EQ(f.faces.size(), 1u);
    // The index 1.0 counts as the whole number 1; the absent path and full name become empty
    // strings.
    EXPECT_EQ(f.faces[0], (FaceRef{"Bold", "", 1, ""}));
    EXPECT_EQ(doc->families[1], FamilyRecord{});
}

// Broken syntax or a wrong type at the outer levels rejects the whole document, unlike the single
// family fields in ReaderEscapesAndDefaults.
TEST(CacheJson, DamagedInputMeansNothing) {
    const std::string valid = R"({"version": 10, "files": {}, "families": []})";
    // The base text must load first, or the cases built from it could fail for a reason of their
    // own.
    ASSERT_TRUE(catalog_from_json(valid));
    // Many cases leave out files or families. That alone is allowed, so they fail for the damage
    // they show. A null for files as a whole is accepted too, but not a null or a string as a
    // file's time, and 1e999 is too large for a double. The texts nested 100000 deep must be
    // refused without exhausting the stack, also below an unknown key.
    const std::string cases[] = {
        "",
        "[]",
        "null",
        valid.substr(0, valid.size() - 1),
        R"({"version": 10, "scanned_at": "half)",
        valid + " x",
        valid + "{}",
        "\xEF\xBB\xBF" + valid,                                 // byte-order mark
        R"({"version": 10, "scanned_at": "\xC3"})",             // cut UTF-8
        "{\"version\": 10, \"scanned_at\": \"\xC0\xAF\"}",      // overlong
        "{\"version\": 10, \"scanned_at\": \"\xED\xA0\x80\"}",  // encoded surrogate
        "{\"version\": 10, \"scanned_at\": \"a\nb\"}",          // raw control character
        R"({"version": 10, "scanned_at": "\x41"})",             // bad escape
        R"({"version": 10, "scanned_at": "\u12"})",
        R"({"version": NaN})",
        R"({"version": 010})",
        R"({"version": 1.})",
        R"({"version": -})",
        R"({"version": 10,})",
        R"({"version" 10})",
        R"({version: 10})",
        R"({"files": {"/a.ttf": "1.5"}})",
        R"({"files": {"/a.ttf": null}})",
        R"({"files": {"/a.ttf": 1e999}})",
        R"({"files": []})",
        R"({"families": {}})",
        R"({"families": [1]})",
        R"({"families": [null]})",
        std::string(100000, '[') + std::string(100000, ']'),
        "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
        "{\"x\": " + std::string(100000, '{'),
    };
    for (const std::string& text : cases) {
        // Some cases are about 200000 characters long, so the failure message shows just the
        // start.
        EXPECT_FALSE(catalog_from_json(text)) << text.substr(0, 80);
    }
}

// The facts text carries a key computed from the signature and is accepted only together with the
// same signature.
TEST(FactsSidecar, RoundTripOnlyForItsOwnFiles) {
    const FileSignature files = {{"/f/a.ttf", 1700000000.25}, {"/f/b\xff \"q\".ttc", 1.0},
                                 {"/f/text.ttf", 2.0}, {"/f/empty.otf", 3.0}};
    // The faces stand out of order and one path holds an undecodable byte and quotes. The third
    // field tells 0 from absent, so 0x0000 and nullopt must stay different.
    CatalogFacts facts;
    facts.faces = {{"/f/b\xff \"q\".ttc", 1, 0x0104}, {"/f/a.ttf", 0, 0x0000},
                   {"/f/b\xff \"q\".ttc", 0, std::nullopt}};
    // /f/x.ttf and /f/y.ttf are not in the signature and still come back: the key is compared, not
    // each path.
    facts.problems = {{"/f/text.ttf", Problem::Unsupported}, {"/f/empty.otf", Problem::Empty},
                      {"/f/x.ttf", Problem::Damaged}, {"/f/y.ttf", Problem::Unreadable}};
    // The comparison below depends on order, so the facts are brought into their sorted form
    // before they are written.
    facts.sort();
    const std::string text = facts_to_json(facts, files);
    EXPECT_EQ(facts_from_json(text, files), facts);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // Another catalog: a file more, a file less, another time, another path.
    FileSignature more = files, fewer = files, later = files, moved = files;
    more.emplace_back("/f/c.ttf", 4.0);
    fewer.pop_back();
    // Half a second on a single file is enough to give another key.
    later[0].second += 0.5;
    moved[0].first = "/g/a.ttf";
    for (const FileSignature& other : {more, fewer, later, moved, FileSignature{}})
        EXPECT_FALSE(facts_from_json(text, other)) << other.size();
    // No facts for no files is a valid result, not a failure: the reader returns an empty
    // CatalogFacts and not nullopt.
    EXPECT_EQ(facts_from_json(facts_to_json({}, {}), {}), CatalogFacts{});
}

TEST(FactsSidecar, DamagedMeansNothing) {
    const FileSignature files = {{"/a.ttf", 1.0}};
    // The right key goes into each case, so a rejection comes from the damage itself and not from
    // a signature that does not match.
    const std::string key = "\"" + facts_key(files) + "\"";
    const auto with = [&](const std::string& faces, const std::string& problems,
                          const std::string& version = "1") {
        return "{\"version\": " + version + ", \"key\": " + key + ", \"faces\": " + faces +
               ", \"problems\": " + problems + "}";
    };
    // The intact form must be accepted, or the rejections below would prove nothing.
    ASSERT_TRUE(facts_from_json(with(R"([["/a.ttf", 0, 2]])", R"([["/a.ttf", "empty"]])"), files));
    // A face row needs exactly three items: a path string, a whole index of at least 0, and a
    // whole number that fits in 16 bits, so 65536 is one too many. A problem row needs a path and
    // a known word. One bad row discards all the facts, with no partial result.
    const std::string cases[] = {
        "",
        "{}",
        with("[]", "[]", "2"),
        with("[]", "[]").substr(0, 40),
        with(R"([["/a.ttf", 0]])", "[]"),
        with(R"([["/a.ttf", 0, 2, 3]])", "[]"),
        with(R"([["/a.ttf", "0", 2]])", "[]"),
        with(R"([["/a.ttf", -1, 2]])", "[]"),
        with(R"([["/a.ttf", 0, 65536]])", "[]"),
        with(R"([["/a.ttf", 0, 2.5]])", "[]"),
        with(R"([[1, 0, 2]])", "[]"),
        with(R"([null])", "[]"),
        with("[]", R"([["/a.ttf", "sad"]])"),
        with("[]", R"([["/a.ttf"]])"),
        with("[]", R"([["/a.ttf", "empty", "x"]])"),
        with("[]", R"([["/a.ttf", 3]])"),
        with("[]", "{}"),
        with("[]", "[]") + "x",
    };
    for (const std::string& text : cases) EXPECT_FALSE(facts_from_json(text, files)) << text;
}

TEST(CacheJson, NullAndAbsentFilesAndFamiliesAreEmpty) {
    for (const char* text :
         {R"({"version": 10})", R"({"version": 10, "files": null, "families": null})",
          R"({"version": 10.0, "files": {}})"}) {
        const auto doc = catalog_from_json(text);
        ASSERT_TRUE(doc) << text;
        EXPECT_EQ(doc->version, 10);
        EXPECT_TRUE(doc->files.empty());
        EXPECT_TRUE(doc->families.empty());
    }
    // An absent version reads as -1 and one of the wrong type as 0. Neither equals CACHE_VERSION,
    // so such a document can be parsed but not reused as a cache.
    EXPECT_EQ(catalog_from_json("{}")->version, -1);
    EXPECT_EQ(catalog_from_json(R"({"version": "10"})")->version, 0);
}

// The order is APPDATA, then XDG_DATA_HOME, then .local/share under HOME. The variables are read
// again on each call, so a change takes effect at once.
TEST_F(CacheTest, AppDirFollowsEnvironment) {
    EXPECT_EQ(store::APP_DIR(), root_ / "appdata" / "Quirelle");
    EXPECT_EQ(store::CACHE_PATH(), root_ / "appdata" / "Quirelle" / "catalog.json");
    EXPECT_EQ(store::DB_PATH(), root_ / "appdata" / "Quirelle" / "quirelle.sqlite");
    EXPECT_EQ(store::ERROR_LOG(), root_ / "appdata" / "Quirelle" / "error.log");
    // An empty APPDATA counts as unset; otherwise the data folder would become a relative path.
    setenv("APPDATA", "", 1);
    EXPECT_EQ(store::APP_DIR(), root_ / "home" / "Quirelle");
    unsetenv("APPDATA");
    EXPECT_EQ(store::APP_DIR(), root_ / "home" / "Quirelle");
    // A relative XDG_DATA_HOME is skipped, as the XDG rules demand, and HOME takes over.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(store::APP_DIR(), root_ / ".local" / "share" / "Quirelle");
    // None of the folders down to this one exists yet, so the parents have to be created as well.
    EXPECT_EQ(store::ensure_app_dir(), store::APP_DIR());
    EXPECT_TRUE(fs::is_directory(store::APP_DIR()));
    EXPECT_EQ(store::ensure_app_dir(), store::APP_DIR());  // exists already: fine
}

TEST_F(CacheTest, FontDirsExistingOnlyInOrder) {
    // Neither folder has been created at this point, and missing folders are left out.
    EXPECT_TRUE(font_dirs().empty());
    fs::create_directories(user_fonts());
    fs::create_directories(sys_fonts());
    fs::create_directories(root_ / "sys2" / "fonts");
    // The list holds a missing folder, an empty entry, a relative one, a good one and one with a
    // trailing slash. Two remain, and the slash must not end up doubled in the result.
    setenv("XDG_DATA_DIRS",
           ((root_ / "missing").string() + "::relative:" + (root_ / "sys").string() + ":" +
            (root_ / "sys2").string() + "/")
               .c_str(),
           1);
    // The per-user folder comes last although it was created first; the system folders keep the
    // order of the variable.
    EXPECT_EQ(font_dirs(),
              (std::vector<std::string>{sys_fonts().string(), (root_ / "sys2" / "fonts").string(),
                                        user_fonts().string()}));
}

TEST_F(CacheTest, FontDirsAddFontconfigFoldersOnceEach) {
    fs::create_directories(sys_fonts() / "sub");
    fs::create_directories(user_fonts());
    fs::create_directories(root_ / "ada" / ".fonts");
    fs::create_directories(root_ / "extra");
    fs::create_directory_symlink(sys_fonts(), root_ / "same-as-sys");
    // The configuration below names ~/.fonts, and the tilde is resolved through HOME, so this must
    // be set before font_dirs runs.
    setenv("HOME", (root_ / "ada").c_str(), 1);
    // A subfolder and another name of a folder listed anyway, ~/.fonts (per-user, after the
    // system folders), a folder of its own, the per-user folder again and a missing one.
    write_conf({(sys_fonts() / "sub").string(), "~/.fonts", (root_ / "same-as-sys").string(),
                (root_ / "extra").string(), user_fonts().string(), (root_ / "missing").string()});
    // Six folders are named and two are added. The subfolder is already covered by its parent, the
    // link leads to a folder already listed, the per-user folder is there from XDG_DATA_HOME, and
    // the missing one is dropped.
    EXPECT_EQ(font_dirs(), (std::vector<std::string>{
                               sys_fonts().string(), (root_ / "extra").string(),
                               user_fonts().string(), (root_ / "ada" / ".fonts").string()}));

    touch(sys_fonts() / "sub" / "a.ttf");
    touch(root_ / "ada" / ".fonts" / "b.ttf");
    // The file in the subfolder appears once, reached through the parent folder.
    EXPECT_EQ(iter_font_files(),
              (std::vector<std::string>{(sys_fonts() / "sub" / "a.ttf").string(),
                                        (root_ / "ada" / ".fonts" / "b.ttf").string()}));
}

// Kept are .ttf, .otf, .ttc and .otc in either case, at any depth. A file named just ".ttf" has no
// extension by the rules of std::filesystem and is left out.
TEST_F(CacheTest, DiscoveryFiltersDedupesAndSorts) {
    touch(sys_fonts() / "Zeta.TTF");
    touch(sys_fonts() / "sub" / "deeper" / "alpha.otf");
    touch(sys_fonts() / "beta.ttc");
    touch(sys_fonts() / "gamma.OTC");
    touch(sys_fonts() / "old.fon");
    touch(sys_fonts() / "web.woff");
    touch(sys_fonts() / "type1.pfb");
    touch(sys_fonts() / ".ttf");
    touch(user_fonts() / "Beta.ttf");
    touch(user_fonts() / "mine.ttf");
    // The same file through a link in the per-user folder: listed once, under the system path.
    fs::create_symlink(sys_fonts() / "beta.ttc", user_fonts() / "linked-beta.ttc");
    // A folder link back to the top: the walk must end.
    fs::create_directory_symlink(sys_fonts(), sys_fonts() / "sub" / "loop");
    // A link without a target and a folder with a font's extension both have a fitting name, yet
    // neither is a regular file, so neither may be listed.
    fs::create_symlink(root_ / "nowhere.ttf", user_fonts() / "dangling.ttf");
    fs::create_directories(sys_fonts() / "dir.ttf");

    const auto s = [](const fs::path& p) { return p.string(); };
    // Order goes by file name with case ignored, not by folder: "beta.ttc" precedes "Beta.ttf"
    // because c sorts before f. In plain byte order the capitals of Beta and Zeta would come
    // first.
    EXPECT_EQ(iter_font_files(),
              (std::vector<std::string>{s(sys_fonts() / "sub" / "deeper" / "alpha.otf"),
                                        s(sys_fonts() / "beta.ttc"), s(user_fonts() / "Beta.ttf"),
                                        s(sys_fonts() / "gamma.OTC"), s(user_fonts() / "mine.ttf"),
                                        s(sys_fonts() / "Zeta.TTF")}));
}

// Folding covers letters beyond ASCII. Once É and é are equal, the next letter decides and c puts
// école before ézard; unfolded, É would sort first. Both follow zeta, since é has a higher code
// than z and no language rules apply.
TEST_F(CacheTest, DiscoverySortsByFoldedFileName) {
    touch(sys_fonts() / "\u00c9zard.ttf");
    touch(sys_fonts() / "zeta.ttf");
    touch(user_fonts() / "\u00e9cole.ttf");
    const auto s = [](const fs::path& p) { return p.string(); };
    EXPECT_EQ(iter_font_files(), (std::vector<std::string>{s(sys_fonts() / "zeta.ttf"),
                                                           s(user_fonts() / "\u00e9cole.ttf"),
                                                           s(sys_fonts() / "\u00c9zard.ttf")}));
}

TEST_F(CacheTest, SignatureKeepsSubSecondTimes) {
    touch(sys_fonts() / "a.ttf", 1700000000, 123456789);
    // A file that cannot be read keeps its entry with time 0.0, so the result has one entry per
    // path given.
    const auto sig = file_signature({(sys_fonts() / "a.ttf").string(), "/no/such/file.ttf"});
    ASSERT_EQ(sig.size(), 2u);
    // The comparison is exact, so the signature must come from the same sum: seconds plus
    // nanoseconds times 1e-9, rounded to a double.
    EXPECT_EQ(sig[0].second, 1700000000.0 + 123456789 * 1e-9);
    EXPECT_EQ(sig[1].second, 0.0);
}

TEST_F(CacheTest, SaveThenLoadIsIdentical) {
    touch(sys_fonts() / "a.ttf", 1700000000, 123456789);
    // Near 1.7e9 a double moves in steps of about 0.24 microseconds, so 1700000001.999999999
    // rounds to 1700000002.0, the same time as c.ttf. The two entries still differ by path.
    touch(user_fonts() / "b.otf", 1700000001, 999999999);
    touch(user_fonts() / "c.ttf", 1700000002, 0);
    const CatalogDocument doc = current_doc();
    save_catalog(doc);
    const std::string text = read_file(store::CACHE_PATH());
    // The file holds exactly what to_json returns, in one line, with nothing added at the end.
    EXPECT_EQ(text, to_json(doc));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\u00C9t\u00E9 \u65E5\u672C"), std::string::npos);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    const auto loaded = load_cached_catalog();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, doc);
}

TEST_F(CacheTest, LargeCatalogIsWrittenInPiecesExactly) {
    // Several megabytes: the text is handed to the file in pieces, and a piece boundary may
    // fall anywhere, inside a name or a multi-byte character.
    CatalogDocument doc;
    doc.scanned_at = "2026-01-01T00:00:00+00:00";
    for (int i = 0; i < 6000; ++i) {
        const std::string path = "/fonts/\u00e9t\u00e9/Family " + std::to_string(i) + ".ttf";
        // Dividing by 7 gives times with long fractions, so the numbers vary in length as well.
        doc.files.emplace_back(path, 1700000000.0 + i / 7.0);
        FamilyRecord f;
        f.name = "Caf\u00e9 \u65e5\u672c " + std::to_string(i);
        // The length runs from 300 to 396 characters, which shifts the place where a piece ends
        // from family to family. The é, quote and newline at the end bring multi-byte and escaped
        // characters near such places.
        f.license_desc = std::string(300 + i % 97, 'x') + "\u00e9\"\n";
        f.cmap_ranges = {32, 127, 160, 256};
        f.faces.push_back({"Regular", path, 0, f.name + " Regular"});
        doc.families.push_back(std::move(f));
    }
    save_catalog(doc);
    // The fonts named here do not exist on disk, so load_cached_catalog would refuse the document;
    // the text is compared instead.
    const std::string text = read_file(store::CACHE_PATH());
    // Guards the test itself: below 3 MiB the text might not be split often enough to mean much.
    ASSERT_GT(text.size(), 3u << 20);
    EXPECT_EQ(text, to_json(doc));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The producer hands over one piece and then throws, as when memory runs out halfway. The
// exception must reach the caller, the old content must stay, and the half-written text must not
// be left beside it.
TEST_F(CacheTest, FailedPieceWriterLeavesTheOldFile) {
    const std::string path = (root_ / "kept.json").string();
    write_file(path, "old");
    EXPECT_THROW(write_file_atomically(path,
                                       [](const ChunkSink& sink) {
                                           sink("new, half");
                                           throw std::bad_alloc();
                                       }),
                 std::bad_alloc);
    EXPECT_EQ(read_file(path), "old");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_))
        names.push_back(e.path().filename().string());
    // Only names beginning with kept.json are counted, because the folder also holds fonts.conf.
    // The one match is the old file.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("kept.json"); }),
              1);
}

TEST_F(CacheTest, FileChangesInvalidate) {
    touch(sys_fonts() / "a.ttf");
    touch(sys_fonts() / "Case.ttf");
    save_catalog(current_doc());
    ASSERT_TRUE(load_cached_catalog());

    // 123457789 - 123456789 is 1000 nanoseconds, about four steps of a double at this size, so the
    // stored time does change. A difference below one step could vanish in rounding.
    touch(sys_fonts() / "a.ttf", 1700000000, 123457789);  // one microsecond later
    EXPECT_FALSE(load_cached_catalog());
    save_catalog(current_doc());
    ASSERT_TRUE(load_cached_catalog());

    touch(user_fonts() / "new.otf");
    EXPECT_FALSE(load_cached_catalog());
    fs::remove(user_fonts() / "new.otf");
    // A refused load leaves the cache file alone, so it is valid again once the extra font is
    // gone.
    EXPECT_TRUE(load_cached_catalog());

    fs::remove(sys_fonts() / "a.ttf");
    EXPECT_FALSE(load_cached_catalog());
    // The file is a new one on disk, but path and time equal the recorded ones, and the signature
    // holds nothing else.
    touch(sys_fonts() / "a.ttf", 1700000000, 123457789);
    EXPECT_TRUE(load_cached_catalog());

    // A rename keeps the modification time, so the mismatch must come from the path, compared with
    // its case.
    fs::rename(sys_fonts() / "Case.ttf", sys_fonts() / "case.ttf");  // same time, new case
    EXPECT_FALSE(load_cached_catalog());
}

// A cache written under older rules holds other categories for the same files, or lacks the
// facts beside it: it must be scanned anew.
TEST_F(CacheTest, OlderFormVersionIsNotReused) {
    touch(sys_fonts() / "a.ttf");
    CatalogDocument doc = current_doc();
    save_catalog(doc);
    ASSERT_TRUE(load_cached_catalog());
    // save_catalog writes the version held by the document, which lets the test store an older one
    // while the signature still matches.
    doc.version = 13;
    save_catalog(doc);
    EXPECT_FALSE(load_cached_catalog());
    // Raising the version must be a deliberate step: this check fails then, and so do the tests
    // that spell out 14 in their JSON text.
    EXPECT_EQ(CACHE_VERSION, 14);
}

TEST_F(CacheTest, LoadRejectsBadFiles) {
    EXPECT_FALSE(load_cached_catalog());  // no file
    const fs::path cache = store::CACHE_PATH();
    // No fonts exist here, so the empty files list would match. The refusals come from an old or
    // absent version or from text that does not parse as a catalog.
    const char* cases[] = {
        R"({"version": 9, "files": {}, "families": []})",
        R"([{"version": 10}])",
        R"({"version": 10, "scanned_at": "2026-)",
        R"({"files": {}})",
        "",
    };
    for (const char* text : cases) {
        write_file(cache, text);
        EXPECT_FALSE(load_cached_catalog()) << text;
    }
    fs::remove(cache);
    // Reading a folder as a file fails later than a missing file does; the result must still be
    // nothing and not an exception.
    fs::create_directories(cache);  // a folder where the file should be
    EXPECT_FALSE(load_cached_catalog());
}

TEST_F(CacheTest, NoFontFoldersMeansEmptyFilesStillValid) {
    for (const char* text : {R"({"version": 14, "files": {}, "families": []})",
                             R"({"version": 14, "files": null})", R"({"version": 14})"}) {
        write_file(store::CACHE_PATH(), text);
        EXPECT_TRUE(load_cached_catalog()) << text;
    }
    // A default document already carries the current version and an empty signature, so it loads
    // back while there are no fonts.
    save_catalog(CatalogDocument{});
    const auto doc = load_cached_catalog();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->files.empty());
    // Once a font appears, the empty signature no longer holds.
    touch(sys_fonts() / "a.ttf");
    EXPECT_FALSE(load_cached_catalog());
}

// Saving neither drops nor fills in a family without faces: the category given stays, and the
// other fields keep their defaults.
TEST_F(CacheTest, FamilyWithoutFilesSavedAsIs) {
    CatalogDocument doc;
    FamilyRecord f;
    f.name = "System Only";
    f.category = "mono";
    doc.families.push_back(f);
    save_catalog(doc);
    const auto loaded = load_cached_catalog();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->families.size(), 1u);
    EXPECT_TRUE(loaded->families[0].faces.empty());
    EXPECT_EQ(loaded->families[0].glyph_count, 0);
    EXPECT_EQ(loaded->families[0].license_key, "none");
    EXPECT_EQ(loaded->families[0].category, "mono");
}

TEST_F(CacheTest, ConcurrentSavesNeverInterleave) {
    const std::vector<CatalogDocument> docs = distinct_docs(6);
    std::vector<std::thread> threads;
    for (const auto& d : docs) {
        // The threads refer to elements of docs, which stays unchanged and outlives them because
        // of the joins below. An exception leaving a thread would end the whole program, so a
        // failing save cannot go unnoticed.
        threads.emplace_back([&d] {
            for (int r = 0; r < 5; ++r) save_catalog(d);
        });
    }
    for (auto& t : threads) t.join();
    const auto loaded = catalog_from_json(read_file(store::CACHE_PATH()));
    ASSERT_TRUE(loaded);
    // Which save ends last is open, so the file may equal any of the six documents, but it must
    // equal one of them as a whole.
    EXPECT_NE(std::find(docs.begin(), docs.end(), *loaded), docs.end());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CacheTest, SavesOfTwoRunningInstancesNeverMix) {
    // Each instance serialises its own saves only; another process saves at any moment.
    const std::vector<CatalogDocument> docs = distinct_docs(4);
    // The pipe is used as a starting gate: the children block in read, and closing the last write
    // end releases them together, so their saves really overlap.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const CatalogDocument& d : docs) {
        const pid_t pid = ::fork();
        // A child has to close its own copy of the write end. Otherwise the pipe would never reach
        // its end and the read would wait forever.
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            [[maybe_unused]] const auto n = ::read(gate[0], &c, 1);  // 0 once the gate opens
            // The count becomes the exit status, at most 10, which fits in the 8 bits a status
            // has. Leaving through _exit skips the test framework's cleanup and the buffered
            // output the child inherited.
            int failures = 0;
            for (int r = 0; r < 10; ++r) {
                // An exception must not leave this block, or the child would unwind into the test
                // framework and carry on as a second test run.
                try {
                    save_catalog(d);
                } catch (...) {
                    ++failures;
                }
            }
            ::_exit(failures);
        }
        // A failed fork returns -1 and is not recorded. The count is checked after the gate has
        // opened, so the children already started are not left waiting.
        if (pid > 0) children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child starts saving now
    ASSERT_EQ(children.size(), docs.size());
    for (const pid_t pid : children) {
        int status = 0;
        // All the children are waited for before the cache is read, so no save is still under way
        // at that point.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saves failed in " << pid;
    }
    const auto loaded = catalog_from_json(read_file(store::CACHE_PATH()));
    ASSERT_TRUE(loaded);
    EXPECT_NE(std::find(docs.begin(), docs.end(), *loaded), docs.end());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CacheTest, SaveFailureReachesCaller) {
    // A plain file stands where a parent folder is needed, so the data folder cannot be created
    // and the save fails before it has a place to write.
    write_file(root_ / "appdata", "a file where the data folder's parent should be");
    EXPECT_ANY_THROW(save_catalog(CatalogDocument{}));
    fs::remove(root_ / "appdata");
    // Now the data folder exists, but a file cannot replace a folder. The save fails at its last
    // step and has to remove its temporary; leftovers does not count the folder at the cache path.
    fs::create_directories(store::CACHE_PATH());  // the cache path is a non-empty folder
    write_file(store::CACHE_PATH() / "x", "x");
    EXPECT_ANY_THROW(save_catalog(CatalogDocument{}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CacheTest, UndecodableFileNameKeepsCacheValid) {
    // A legacy Latin-1 name: the cache text stays UTF-8 and the path comes back byte-exact.
    touch(sys_fonts() / "caf\xE9.ttf");
    CatalogDocument doc = current_doc();
    // Without this check, a font that discovery had skipped because of its name would let the
    // comparison of files pass on two empty lists.
    ASSERT_EQ(doc.files.size(), 1u);
    save_catalog(doc);
    const std::string text = read_file(store::CACHE_PATH());
    // The family name in the document also has an é, but in UTF-8 that is the bytes C3 A9. A byte
    // E9 could therefore only come from the file name written raw.
    EXPECT_EQ(text.find('\xE9'), std::string::npos);
    const auto loaded = load_cached_catalog();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->files, doc.files);
    // The path is stored twice, as a key in files and in the face, and both must come back with
    // the same bytes.
    EXPECT_EQ(loaded->families[0].faces[0].path, (sys_fonts() / "caf\xE9.ttf").string());
}
