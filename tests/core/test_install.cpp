/*
 * Follows a font from a dropped path to the per-user font folder. collect() turns files, folders
 * and zip members into candidates, declined ones included; plan_install() gives the candidates
 * actions, judged against a catalog of what is installed; apply_install() carries the plan out and
 * reports what was installed, replaced or failed. Several tests change the disk between the last
 * two steps, since a plan can be out of date by the time it is applied. The fixture's tests share
 * the process environment and the registry's cache, so SetUp must set the variables first and drop
 * the cache afterwards.
 */
#include "install.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/cache.h"
#include "catalog/face.h"
#include "catalog/scan.h"
#include "gdi.h"
#include "registry.h"
#include "uninstall.h"

using namespace quirelle;
using namespace quirelle::install;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = QUIRELLE_FIXTURE_FONTS;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string
// instead of throwing, so a missing file shows up as a failed comparison with the expected bytes.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const char* name) {
    return read_file(kFixtures / name);
}

// Makes missing parent folders and truncates a file that is there, so a second call on one path
// replaces its content. The stream is a temporary, closed at the end of the statement, so the
// bytes are written before the caller goes on.
void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A zip made with libzip itself: (member name, bytes), in order.
void make_zip(const fs::path& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
    // ZIP_TRUNCATE discards an archive already at the path. Tests rely on this to swap an
    // archive's content after a plan was made from it.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it as late as zip_close. The strings in `members` must therefore stay alive
        // and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        // Members get their index in the order they are added, which the tests on archive order
        // and on Candidate::member count on. A failed ASSERT here returns from this helper alone,
        // and the calling test runs on.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Every file and folder under the root, relative, with the bytes of the files.
std::map<std::string, std::string> tree(const fs::path& root) {
    // A sorted map makes two snapshots comparable whatever order the file system lists its entries
    // in. The root itself must exist, because the iterator throws on a missing folder.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = entry.path().lexically_relative(root).string();
        out[rel] = entry.is_regular_file() ? read_file(entry.path()) : "<dir>";
    }
    return out;
}

// Families in their cache form, so that a difference reads as text.
std::vector<std::string> json(const std::vector<catalog::FamilyRecord>& families) {
    std::vector<std::string> out;
    for (const auto& family : families) out.push_back(catalog::family_record_json(family));
    return out;
}

// One line per candidate, in collect()'s order. An accepted candidate has an empty reason and so
// ends in " | ", which lets a single comparison check the order, the sources and the verdicts
// together.
std::vector<std::string> sources(const std::vector<Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.source + " | " + c.declined);
    return out;
}

using Row = std::tuple<std::string, Action, std::string,
                       std::string>;  // source, action, destination/reason

// Cuts the folder's prefix off the sources, since the temporary root has a random name. With the
// root as `strip`, a member reads "from/pack.zip!Pack/web.woff2". A source outside `strip` stays
// whole.
std::vector<Row> rows(const InstallPlan& plan, const fs::path& strip) {
    std::vector<Row> out;
    const std::string prefix = strip.string() + "/";
    for (const auto& item : plan.items) {
        std::string source = item.source;
        if (source.starts_with(prefix)) source.erase(0, prefix.size());
        out.emplace_back(source, item.action, item.destination, item.reason);
    }
    return out;
}

// Everything installing touches lives under one temporary folder: the per-user data folder
// (fonts, Trash, the catalog), a machine-wide font folder, the folder the fonts come from,
// and a fontconfig setup that lists both font folders.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the random letters over the X's in place, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/quirelle-install-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        data = root / "data";
        user = data / "fonts";
        sys = root / "sys" / "fonts";
        from = root / "from";
        // The per-user folder `user` is left out on purpose: tests check that planning does not
        // create it and that applying does.
        for (const auto& d : {sys, from, root / "home"}) fs::create_directories(d);
        // The configuration names `user` although it does not exist yet, so fonts put or installed
        // there later are found without rewriting this file.
        std::ofstream(root / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
               "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>"
            << sys.string() << "</dir>\n  <dir>" << user.string() << "</dir>\n  <cachedir>"
            << (root / "cache").string() << "</cachedir>\n</fontconfig>\n";
        // Environment variables belong to the whole process, so they are set afresh for this
        // test's own root. HOME leads to an empty folder, which keeps fonts of the real home
        // folder out of the results.
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "sys").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        unsetenv("APPDATA");
        // The registry keeps its entries until told otherwise. Dropping them after the variables
        // are set makes the next lookup read this test's configuration instead of the previous
        // one's.
        registry::invalidate();
    }
    void TearDown() override {
        // Entries read during the test name files that are about to be deleted, so they are
        // dropped together with the folder.
        registry::invalidate();
        fs::remove_all(root);
    }

    // Copies a fixture under a chosen name and returns its path. Padding goes after the font's own
    // bytes, where the tables' offsets do not reach, so the file still opens with the same faces
    // but no longer has the same bytes. That is how the tests make a newer version of a font.
    fs::path put(const char* fixture_name, const fs::path& dir, const std::string& name,
                 const std::string& padding = {}) {
        write_file(dir / name, fixture(fixture_name) + padding);
        return dir / name;
    }

    // What a start-up would find: a fresh scan of the hermetic font folders.
    catalog::CatalogDocument scanned() {
        // Without this the scan could work from registry entries read before the test put or
        // installed its files.
        registry::invalidate();
        catalog::CatalogDocument doc = catalog::scan_catalog();
        // The time of the scan differs from run to run and would make two scans of the same
        // folders unequal.
        doc.scanned_at.clear();
        return doc;
    }

    // `user` lies inside `data` and may be missing until put() or apply_install() writes to it, so
    // code that lists it must make sure that it exists.
    fs::path root, data, user, sys, from;
};

}  // namespace

TEST(SafeFileName, NeverLeavesTheFolder) {
    // 200 bytes of stem, well past the limit. The last case expects 146 of them and the four bytes
    // of ".ttf", 150 in all: the stem is shortened and the extension survives.
    const std::string long_stem(200, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"Vesta Bold.ttf", "Vesta Bold.ttf"},
        {"../evil.ttf", "evil.ttf"},
        {"/abs.ttf", "abs.ttf"},
        {"a\\..\\x.ttf", "x.ttf"},
        {"fonts/sub/Name.TTF", "Name.TTF"},
        {"..", "font"},
        {"", "font"},
        {"..\\", "font"},
        {".ttf", "font.ttf"},
        {"...ttf", "font.ttf"},
        {".hidden.otf", "hidden.otf"},
        {"bad\x01name\x1f\x7f.ttf", "bad_name__.ttf"},
        {"tab\there\n.ttf", "tab_here_.ttf"},
        {"a:b?c*d<e>f|g\".ttf", "a_b_c_d_e_f_g_.ttf"},
        {"name. .ttf", "name.ttf"},
        {"spaced.ttf. ", "spaced.ttf"},
        {"CON.ttf", "_CON.ttf"},
        {"nul.otf", "_nul.otf"},
        {"Com1.ttf", "_Com1.ttf"},
        {"lpt9.ttc", "_lpt9.ttc"},
        {"aux.tar.ttf", "_aux.tar.ttf"},
        {"COM10.ttf", "COM10.ttf"},
        {"CONSOLE.ttf", "CONSOLE.ttf"},
        {"COM0.ttf", "_COM0.ttf"},
        {"lpt0.otf", "_lpt0.otf"},
        {"COM\u00B9.ttf", "_COM\u00B9.ttf"},
        {"com\u00B2", "_com\u00B2"},
        {"LPT\u00B3.a.ttf", "_LPT\u00B3.a.ttf"},
        {"COM\u00B4.ttf", "COM\u00B4.ttf"},  // an acute accent, no superscript digit
        {"conin$.ttf", "_conin$.ttf"},
        {"CONOUT$.otf", "_CONOUT$.otf"},
        {"CONOUT.otf", "CONOUT.otf"},
        // Invisible characters go: a right-to-left override makes "evil<U+202E>ftt.exe" read
        // as "evilexe.ttf"; zero-width ones hide a device name or make look-alike names.
        {"evil\u202Eftt.exe", "evilftt.exe"},
        {"a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff.ttf", "abcdef.ttf"},
        {"\u202Aa\u202Bb\u202Cc\u202Dd.ttf", "abcd.ttf"},
        {"\u2066a\u2067b\u2068c\u2069.ttf", "abc.ttf"},
        {"\uFEFFbom.ttf", "bom.ttf"},
        {"C\u200BON.ttf", "_CON.ttf"},
        {"\u200B.ttf", "font.ttf"},
        {"\u2060joiner.ttf", "\u2060joiner.ttf"},  // outside the ranges: kept
        {"caf\xc3\xa9.ttf", "caf\xc3\xa9.ttf"},
        {"latin1 caf\xe9.ttf", "latin1 caf_.ttf"},
        {long_stem + ".ttf", std::string(146, 'a') + ".ttf"},
    };
    // The cases also pin the order of the steps. Both slashes separate, so "a\..\x.ttf" keeps
    // "x.ttf". Invisible characters go before the device check, so "CON" with a zero-width space
    // inside becomes "_CON.ttf". The device check looks at the part before the first dot, so
    // "aux.tar.ttf" gets its underscore, while "COM10" and "CONSOLE" merely begin like a device
    // and stay.
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(safe_file_name(name), safe) << name;
        // Cleaning a cleaned name must change nothing: "_CON.ttf" may not gain a second
        // underscore, nor a shortened name lose more letters. A name can then pass through the
        // function twice without pointing at another file.
        EXPECT_EQ(safe_file_name(safe), safe) << "not stable: " << safe;
    }
    // A cut never splits a character.
    std::string accents;
    // Each accented letter takes two bytes, so the stem has 200 bytes but 100 characters.
    for (int i = 0; i < 100; ++i) accents += "\xc3\xa9";
    const std::string cut = safe_file_name(accents + ".otf");
    EXPECT_LE(cut.size(), 150u);
    // 146 bytes are 73 whole letters, and ".otf" brings the name to 150. A cut at an odd byte
    // would leave half a character and invalid UTF-8.
    EXPECT_EQ(cut, std::string(accents, 0, 146) + ".otf");
}

TEST(ValueName, TheInverseOfTheRegistrysSuffixStripping) {
    // The defaults "F" and "S" would show up in a result that used family and style where a full
    // name exists. The last case passes an empty full name and expects the two joined instead:
    // "Vesta" and "Bold" give "Vesta Bold".
    const auto face = [](std::string full, std::string family = "F", std::string style = "S") {
        catalog::FaceRecord r;
        r.full_name = std::move(full);
        r.family = std::move(family);
        r.subfamily = std::move(style);
        return r;
    };
    struct Case {
        std::vector<catalog::FaceRecord> faces;
        bool cff;
        std::string value, display;
    };
    // `cff` picks the suffix, "(OpenType)" when set and "(TrueType)" when not. A collection joins
    // its faces' names with " & " and names a repeated one once: Trio, Trio Black, Trio gives
    // "Trio & Trio Black".
    const Case cases[] = {
        {{face("Marlowe Text Semibold")},
         false,
         "Marlowe Text Semibold (TrueType)",
         "Marlowe Text Semibold"},
        {{face("Vesta Bold")}, true, "Vesta Bold (OpenType)", "Vesta Bold"},
        {{face("Trio"), face("Trio Black"), face("Trio")},
         false,
         "Trio & Trio Black (TrueType)",
         "Trio & Trio Black"},
        {{face("  Padded  ")}, false, "Padded (TrueType)", "Padded"},
        {{face("Sizes (8,10)")}, false, "Sizes (8,10) (TrueType)", "Sizes (8,10)"},
        {{face("", "Vesta", "Bold")}, false, "Vesta Bold (TrueType)", "Vesta Bold"},
    };
    for (const auto& c : cases) {
        Candidate candidate;
        candidate.faces = c.faces;
        candidate.cff = c.cff;
        EXPECT_EQ(value_name(candidate), c.value);
        // Stripping must give back the display name exactly. "Sizes (8,10)" ends in parentheses of
        // its own, so it shows that the type suffix is removed and other brackets are left in
        // place.
        EXPECT_EQ(registry::strip_type_suffix(value_name(candidate)), c.display);
    }
}

TEST(StatusText, CountsFontsFamiliesAndTheRest) {
    // The items carry an action and nothing else, enough for the counts that come from the plan.
    const auto plan_of = [](std::vector<Action> actions) {
        InstallPlan plan;
        for (Action a : actions) {
            PlanItem item;
            item.action = a;
            plan.items.push_back(item);
        }
        return plan;
    };
    // Builds one face per family name given, so the length of the list is the number of fonts in
    // the text. Failures get the sources /from/f0.ttf, /from/f1.ttf and so on, all with the same
    // reason.
    const auto result_of = [](std::vector<std::string> families, size_t failed = 0,
                              const std::string& reason = "cannot write: Disk quota exceeded") {
        InstallResult result;
        for (auto& family : families) {
            catalog::FaceRecord face;
            face.family = family;
            result.faces.push_back(face);
        }
        for (size_t i = 0; i < failed; ++i)
            result.failed.emplace_back("/from/f" + std::to_string(i) + ".ttf", reason);
        return result;
    };
    using A = Action;
    // The fonts are counted from the result's faces and not from the plan: two New items, but
    // three faces. "Vesta" and "vesta" are one family, so the families come to two.
    EXPECT_EQ(status_text(plan_of({A::New, A::New, A::Declined}),
                          result_of({"Vesta", "vesta", "Marlowe"})),
              "Installed 3 fonts (2 families) · 1 declined");
    EXPECT_EQ(status_text(plan_of({A::New}), result_of({"Vesta"})), "Installed 1 font (1 family)");
    // Replaced files are in the installed count through their faces. A Skip is reported as already
    // installed and a Conflict as not replaced.
    EXPECT_EQ(status_text(plan_of({A::Replace, A::Skip, A::Conflict}), result_of({"Vesta"})),
              "Installed 1 font (1 family) · 1 already installed · 1 not replaced");
    EXPECT_EQ(status_text(plan_of({A::Skip, A::Skip, A::New}), result_of({}, 1)),
              "Nothing installed · 2 already installed · 1 failed: f0.ttf: cannot write: Disk "
              "quota exceeded");
    EXPECT_EQ(status_text(plan_of({}), result_of({})), "Nothing installed");
    // Failures say why: one reason for many files once, with their count; several reasons,
    // the first three and how many more.
    InstallResult full = result_of(std::vector<std::string>(25, "Vesta"), 1975,
                                   "cannot write: No space left on device");
    EXPECT_EQ(status_text(plan_of(std::vector<Action>(2000, A::New)), full),
              "Installed 25 fonts (1 family) · 1975 failed: cannot write: No space left on "
              "device (1975 files)");
    // Seven failures with six different reasons. The two files with the same reason share one
    // entry, B.ttf and C.ttf are named with theirs, and the remaining three become "3 more". The
    // names are cut to their last part after a slash, a backslash or an archive's inner path.
    InstallResult mixed = result_of({}, 2, "changed since it was reviewed");
    mixed.failed.emplace_back("/a/pack.zip!Pack/B.ttf", REASON_APPEARED);
    mixed.failed.emplace_back("C:\\from\\C.ttf", "could not be read");
    mixed.failed.emplace_back("/from/D.ttf", "cannot flush: Input/output error");
    mixed.failed.emplace_back("/from/E.ttf", "cannot write: Input/output error");
    mixed.failed.emplace_back("", "unexpected");
    EXPECT_EQ(status_text(plan_of(std::vector<Action>(7, A::New)), mixed),
              "Nothing installed · 7 failed: changed since it was reviewed (2 files); B.ttf: "
              "cannot rename: a file of that name appeared after the review; C.ttf: could not "
              "be read; 3 more");
    // An empty reason still has to leave a readable sentence, hence "unknown reason".
    EXPECT_EQ(status_text(plan_of({A::New}), result_of({}, 1, "")),
              "Nothing installed · 1 failed: f0.ttf: unknown reason");
    // Left-out and already installed items have the same action, Skip. The reason text alone tells
    // them apart, so changing one item's reason splits the two into separate counts.
    InstallPlan unticked = plan_of({A::Skip, A::Skip});
    unticked.items[0].reason = SKIP_LEFT_OUT;
    EXPECT_EQ(status_text(unticked, result_of({})),
              "Nothing installed · 1 already installed · 1 left out");
}

TEST_F(Install, FoldersAreWalkedAndEveryFileAnswered) {
    // The extensions are in capitals or mixed case, so that a comparison in one letter case would
    // decline these files.
    put("marlowe-text-regular.ttf", from / "a", "Upper.TTF");
    put("marlowe-text-semibold.ttf", from / "a" / "deep", "Mixed.OtF");
    put("quirelle-trio.ttc", from / "b", "trio.TTC");
    write_file(from / "b" / "site.woff2", "wOF2");
    write_file(from / "b" / "site.WOFF", "wOFF");
    write_file(from / "b" / "README.txt", "hello");
    put("not-a-font.ttf", from / "b", "broken.ttf");
    put("truncated.ttf", from / "b", "cut.otc");
    // The link points to a folder above itself. A walk that followed it would find the same files
    // again under ever longer paths.
    fs::create_directory_symlink(from, from / "b" / "loop");  // walked once
    const fs::path single = put("quirelle-mathlet.ttf", root, "single.ttf");

    const std::vector<Candidate> found = collect({from.string(), single.string()});
    const std::string f = from.string() + "/";
    // Files within a folder come in byte order of their paths, capitals before small letters:
    // "Upper.TTF" before "deep", "README.txt" before "broken.ttf". The paths given to collect()
    // keep their own order, so the single file comes last. The indexes used below depend on this
    // list.
    EXPECT_EQ(sources(found), (std::vector<std::string>{
                                  f + "a/Upper.TTF | ",
                                  f + "a/deep/Mixed.OtF | ",
                                  f + "b/README.txt | not a font file type",
                                  f + "b/broken.ttf | damaged: no font could be read from it",
                                  f + "b/cut.otc | damaged: no font could be read from it",
                                  f + "b/site.WOFF | web font format",
                                  f + "b/site.woff2 | web font format",
                                  f + "b/trio.TTC | ",
                                  single.string() + " | ",
                              }));
    // A collection keeps every face, read in any letter case of its extension.
    ASSERT_EQ(found[7].faces.size(), 3u);
    EXPECT_EQ(found[7].faces[0].family, "Quirelle Trio");
    EXPECT_EQ(found[1].faces[0].subfamily, "Semibold");
    EXPECT_EQ(found[0].faces[0].path, found[0].source);
    // An empty archive name marks a file read straight from disk. For a zip member it holds the
    // path of the archive.
    EXPECT_TRUE(found[0].archive.empty());
}

TEST_F(Install, HostileZipWritesOnlyIntoTheFontFolder) {
    const fs::path zip = from / "pack.zip";
    make_zip(zip, {
                      {"Pack/Marlowe-Regular.ttf", fixture("marlowe-text-regular.ttf")},
                      {"Pack/web.woff2", "wOF2 not really"},
                      {"Pack/damaged.ttf", fixture("truncated.ttf")},
                      {"../evil.ttf", fixture("quirelle-mathlet.ttf")},
                      {"/abs.ttf", fixture("quirelle-polyglot.ttf")},
                      {"..\\..\\win.ttf", fixture("quirelle-ledger-fixed-pitch.ttf")},
                      {"Pack/CON.ttf", fixture("quirelle-swash-features.ttf")},
                      {"__MACOSX/Pack/._Marlowe-Regular.ttf", "AppleDouble"},
                      {"inner.zip", "PK"},
                      {"Pack/notes.txt", "read me"},
                  });
    // Taken after the zip is made and before anything is planned, so every later difference comes
    // from planning or installing.
    const auto before = tree(root);

    // The empty second argument is a catalog without fonts, so nothing here can count as installed
    // already.
    const InstallPlan plan = plan_install(collect({zip.string()}), {});
    EXPECT_EQ(plan.folder, user.string());
    const std::string z = "from/pack.zip!";
    // The items keep the archive's order. Ten members give nine rows: the one under __MACOSX is
    // passed over without an answer, while other unusable members are declined with a reason. A
    // source keeps the member's name as written, "../" included; the destination is the cleaned
    // leaf.
    EXPECT_EQ(rows(plan, root),
              (std::vector<Row>{
                  {z + "Pack/Marlowe-Regular.ttf", Action::New, "Marlowe-Regular.ttf", ""},
                  {z + "Pack/web.woff2", Action::Declined, "", "web font format"},
                  {z + "Pack/damaged.ttf", Action::Declined, "",
                   "damaged: no font could be read from it"},
                  {z + "../evil.ttf", Action::New, "evil.ttf", ""},
                  {z + "/abs.ttf", Action::New, "abs.ttf", ""},
                  {z + "..\\..\\win.ttf", Action::New, "win.ttf", ""},
                  {z + "Pack/CON.ttf", Action::New, "_CON.ttf", ""},
                  {z + "inner.zip", Action::Declined, "", "archive inside an archive"},
                  {z + "Pack/notes.txt", Action::Declined, "", "not a font file type"},
              }));
    EXPECT_EQ(plan.items[0].family, "Marlowe Text");
    EXPECT_EQ(plan.items[0].style, "Regular");
    // Planning wrote nothing, not even the font folder.
    EXPECT_EQ(tree(root), before);

    const InstallResult result = apply_install(plan);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.failed.empty());
    // The five New rows: Marlowe-Regular, evil, abs, win and _CON.
    EXPECT_EQ(result.installed.size(), 5u);
    auto after = tree(root);
    // Everything new lies in the font folder (and fontconfig's cache); nothing else changed,
    // and nothing was extracted beside the archive.
    std::erase_if(after, [](const auto& e) { return e.first.starts_with("cache"); });
    std::map<std::string, std::string> added;
    // What is in `after` and not in `before` is what installing wrote. The next loop then checks
    // the old entries, and at() throws if one of them has gone.
    for (const auto& [path, bytes] : after)
        if (!before.contains(path)) added[path] = bytes;
    for (const auto& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path;
    EXPECT_EQ(added, (std::map<std::string, std::string>{
                         {"data", "<dir>"},
                         {"data/fonts", "<dir>"},
                         {"data/fonts/Marlowe-Regular.ttf", fixture("marlowe-text-regular.ttf")},
                         {"data/fonts/evil.ttf", fixture("quirelle-mathlet.ttf")},
                         {"data/fonts/abs.ttf", fixture("quirelle-polyglot.ttf")},
                         {"data/fonts/win.ttf", fixture("quirelle-ledger-fixed-pitch.ttf")},
                         {"data/fonts/_CON.ttf", fixture("quirelle-swash-features.ttf")},
                     }));
    EXPECT_EQ(status_text(plan, result), "Installed 5 fonts (5 families) · 4 declined");
}

TEST_F(Install, SameBytesAreSkippedAndNamesKeptApart) {
    put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    put("marlowe-text-regular.ttf", from / "a", "Copy.ttf");  // installed already
    put("quirelle-mathlet.ttf", from / "a", "Marlowe.ttf");   // another font, same name
    put("quirelle-swash-features.ttf", from / "b", "Swash.ttf");
    put("quirelle-swash-features.ttf", from / "c", "Swash.ttf");         // twice in this batch
    put("quirelle-polyglot.ttf", from / "c", "swash.TTF");               // a name this batch took
    put("quirelle-swash-features.ttf", from / "c", "Swash2.ttf", "v2");  // same font, newer

    // The scan has to come after the put() into `user`, or the plan would not know Marlowe.ttf as
    // an installed font.
    const InstallPlan plan = plan_install(collect({from.string()}), scanned());
    const std::string m = (user / "Marlowe.ttf").string();
    // Earlier files win over later ones. "b/Swash.ttf" takes its name; the equal bytes in "c" are
    // skipped; Swash2.ttf holds the same font in other bytes and is a conflict. "swash.TTF" is
    // another font, but its name differs from a taken one in letter case alone, so it becomes
    // "swash-2.TTF", the number set before the extension.
    EXPECT_EQ(rows(plan, from),
              (std::vector<Row>{
                  {"a/Copy.ttf", Action::Skip, "", "already installed"},
                  {"a/Marlowe.ttf", Action::Replace, "Marlowe.ttf", ""},
                  {"b/Swash.ttf", Action::New, "Swash.ttf", ""},
                  {"c/Swash.ttf", Action::Skip, "", "same file as another one here"},
                  {"c/Swash2.ttf", Action::Conflict, "", "same font as another file here"},
                  {"c/swash.TTF", Action::New, "swash-2.TTF", ""},
              }));
    // `existing` names the file that the decision was made against. For the first two items it is
    // the installed one, and for the skipped copy it is the source of the earlier file in the same
    // batch.
    EXPECT_EQ(plan.items[0].existing, m);
    EXPECT_EQ(plan.items[1].existing, m);
    EXPECT_EQ(plan.items[3].existing, (from / "b" / "Swash.ttf").string());
}

TEST_F(Install, ReplaceIsOfferedForPerUserFontsOnly) {
    const fs::path system = put("marlowe-text-regular.ttf", sys, "Marlowe.ttf");
    const fs::path mine = put("marlowe-text-semibold.ttf", user / "Marlowe", "Semi.ttf");
    put("quirelle-trio.ttc", user, "Trio.ttc");
    // Scanned while the system, per-user and collection files are in place, so the plan can tell
    // by path which of them the user may replace.
    const auto installed = scanned();
    // Other bytes of the same fonts, under other names.
    put("marlowe-text-regular.ttf", from, "Regular v2.ttf", "v2");
    put("marlowe-text-semibold.ttf", from, "Semibold v2.ttf", "v2");
    put("quirelle-trio.ttc", from, "trio-black.ttc", "v2");
    const InstallPlan plan = plan_install(collect({from.string()}), installed);
    // The match goes by the fonts inside and not by file name: "Semibold v2.ttf" is to replace
    // "Semi.ttf". The same kind of match against a font in the system folder ends as a conflict.
    EXPECT_EQ(rows(plan, from), (std::vector<Row>{
                                    {"Regular v2.ttf", Action::Conflict, "", "system font"},
                                    {"Semibold v2.ttf", Action::Replace, "Semi.ttf", ""},
                                    {"trio-black.ttc", Action::Replace, "Trio.ttc", ""},
                                }));
    EXPECT_EQ(plan.items[0].existing, system.string());
    EXPECT_EQ(plan.items[1].existing, mine.string());

    const InstallResult result = apply_install(plan);
    // A replacement keeps the old file's place and name, here inside the subfolder "Marlowe".
    // Nothing is added under the new file's name, which would leave the same font installed twice.
    EXPECT_EQ(result.installed,
              (std::vector<std::string>{mine.string(), (user / "Trio.ttc").string()}));
    EXPECT_EQ(result.replaced, result.installed);
    EXPECT_EQ(read_file(mine), fixture("marlowe-text-semibold.ttf") + "v2");
    EXPECT_EQ(read_file(system), fixture("marlowe-text-regular.ttf"));  // never touched
    // Fonts are faces and not files: one in Semi.ttf and three in Trio.ttc make four.
    EXPECT_EQ(status_text(plan, result), "Installed 4 fonts (2 families) · 1 not replaced");
}

TEST_F(Install, AFileOfOtherFontsIsNotReplacedForOneOfThem) {
    put("quirelle-trio.ttc", user, "Trio.ttc");
    const auto installed = scanned();
    // The collection's first face alone, as its own file: same family and style.
    Candidate single = collect({(kFixtures / "quirelle-trio.ttc").string()}).at(0);
    // Builds the candidate by hand from the collection's reading, cut down to its first face and
    // given a name and path of its own.
    single.faces.resize(1);
    single.name = "Trio-Regular.ttf";
    single.source = single.path = (from / single.name).string();
    write_file(single.path, "other bytes");
    // The length of "other bytes", so that the candidate agrees with the file just written.
    single.size = 11;

    const InstallPlan plan = plan_install({single}, installed);
    ASSERT_EQ(plan.items.size(), 1u);
    // Replacing Trio.ttc with this one face would take the collection's other two faces away. The
    // plan refuses even though family and style match and the file is the user's own.
    EXPECT_EQ(plan.items[0].action, Action::Conflict);
    EXPECT_EQ(plan.items[0].reason, CONFLICT_SHARED);
    EXPECT_EQ(plan.items[0].existing, (user / "Trio.ttc").string());
}

TEST_F(Install, ApplyWritesExactlyThePlannedFilesAndKeepsTheRest) {
    put("marlowe-text-regular.ttf", from, "A.ttf");
    put("quirelle-mathlet.ttf", from, "B.ttf");
    put("quirelle-polyglot.ttf", from, "C.ttf");
    InstallPlan plan = plan_install(collect({from.string()}), {});
    ASSERT_EQ(plan.count(Action::New), 3u);
    // The user left one out; another cannot be placed: a folder took its name meanwhile;
    // a third changed after the review.
    plan.items[0].action = Action::Skip;
    // This is how an unticked item looks in a plan: the action Skip with this reason. It must lead
    // to no write and no failure.
    plan.items[0].reason = SKIP_LEFT_OUT;
    // The folder is not empty, so a file cannot be renamed over it. It is made after planning,
    // when B.ttf is already marked New.
    fs::create_directories(user / "B.ttf" / "in-the-way");
    // Copied with the user's choice in it, to be applied later once C.ttf has its reviewed bytes
    // back.
    const InstallPlan again = plan;
    put("quirelle-polyglot.ttf", from, "C.ttf", "changed");

    const InstallResult result = apply_install(plan);
    EXPECT_TRUE(result.installed.empty());
    // The failures follow the plan's order, B before C. The left-out A.ttf is not among them.
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].first, (from / "B.ttf").string());
    EXPECT_NE(result.failed[0].second.find("cannot rename"), std::string::npos)
        << result.failed[0].second;
    EXPECT_EQ(result.failed[1], std::make_pair((from / "C.ttf").string(),
                                               std::string("changed since it was reviewed")));
    // No temporary file is left behind, and nothing else was written.
    EXPECT_EQ(tree(user), (std::map<std::string, std::string>{{"B.ttf", "<dir>"},
                                                              {"B.ttf/in-the-way", "<dir>"}}));

    // One failure does not stop the others.
    put("quirelle-polyglot.ttf", from, "C.ttf");
    // C.ttf was written anew but holds the reviewed bytes, so it passes the check that failed
    // before. B.ttf fails again because the folder is still in its way, and C.ttf is installed all
    // the same.
    const InstallResult second = apply_install(again);
    EXPECT_EQ(second.installed, std::vector<std::string>{(user / "C.ttf").string()});
    EXPECT_EQ(second.failed.size(), 1u);
    EXPECT_EQ(second.faces.size(), 1u);
    EXPECT_EQ(second.faces[0].path, (user / "C.ttf").string());
    EXPECT_EQ(read_file(user / "C.ttf"), fixture("quirelle-polyglot.ttf"));
    EXPECT_EQ(tree(user).size(), 3u);  // B.ttf/, B.ttf/in-the-way/, C.ttf
    EXPECT_EQ(status_text(again, second),
              "Installed 1 font (1 family) · 1 left out · 1 failed: B.ttf: cannot rename: a file "
              "of that name appeared after the review");
}

TEST_F(Install, CatalogGainsTheFacesAsAScanWouldAndTheRoundTripLeavesNothing) {
    put("marlowe-text-regular.ttf", sys, "Marlowe.ttf");
    put("quirelle-ledger-fixed-pitch.ttf", user, "Ledger.ttf");
    const auto before_tree = fs::exists(user) ? tree(user) : std::map<std::string, std::string>{};
    // Serves twice: as the catalog the plan is made against, and as the state that the removal at
    // the end must bring back.
    const catalog::CatalogDocument before = scanned();

    // A face for a family that has one already, a new collection, a new family.
    put("marlowe-text-semibold.ttf", from, "Marlowe Semibold.ttf");
    put("quirelle-trio.ttc", from, "Trio.ttc");
    put("quirelle-polyglot.ttf", from, "Polyglot.ttf");
    const InstallPlan plan = plan_install(collect({from.string()}), before);
    ASSERT_EQ(plan.count(Action::New), 3u);
    const InstallResult result = apply_install(plan);
    ASSERT_TRUE(result.ok());

    catalog::CatalogDocument updated = before;
    // The files were installed after the registry was last read. Its entries are dropped first, so
    // that the family list passed on the next line includes the new fonts.
    registry::invalidate();
    catalog::add_installed(updated, result.installed, gdi::family_categories());
    const catalog::CatalogDocument rescanned = scanned();
    // Adding the new files to the old catalog must give the same families as reading all folders
    // again. The Semibold tests a face joining an existing family, the other two files new
    // families.
    EXPECT_EQ(json(updated.families), json(rescanned.families));
    // The signature matches the folders (order included), so the next start keeps the cache.
    EXPECT_EQ(updated.files, rescanned.files);
    EXPECT_GT(updated.families.size(), before.families.size());
    // The installed files' facts replace whatever was known of those paths, as a scan
    // finds them: here stale entries planted on the rescanned ones.
    {
        const catalog::CatalogWithFacts fresh = catalog::scan_catalog_with_facts();
        ASSERT_TRUE(fresh.facts);
        // A copy that already holds the right facts for the installed files. One value is then
        // changed and one problem invented, so the comparison below fails if the old entries are
        // kept or if the new ones are added beside them.
        catalog::CatalogFacts facts = *fresh.facts;
        for (catalog::FaceRights& face : facts.faces)
            if (face.path == result.installed[0]) face.fs_type = 0x0002;
        facts.problems.push_back({result.installed[1], catalog::Problem::Damaged});
        // The document starts from before the install while the facts come from after it, so the
        // call has to add to the one and correct the other.
        catalog::CatalogDocument doc = before;
        catalog::apply_installed(doc, facts,
                                 catalog::read_installed(doc, result.installed,
                                                         gdi::family_categories()));
        EXPECT_EQ(facts, *fresh.facts);
        EXPECT_EQ(json(doc.families), json(rescanned.families));
    }

    // Removed again with the removal's own planning: the folder and a fresh catalog are as
    // they were.
    std::vector<catalog::FaceRef> faces;
    // One face per file is enough, since removal goes by file: Trio.ttc is listed through face 0
    // and goes with all three of its faces.
    for (const auto& path : result.installed) faces.push_back({"Regular", path, 0, ""});
    const auto removal = uninstall::plan_removal("installed", faces);
    EXPECT_EQ(removal.files(), result.installed);
    EXPECT_TRUE(removal.blocked.empty());
    EXPECT_TRUE(uninstall::apply_removal(removal).ok());
    EXPECT_EQ(tree(user), before_tree);
    const catalog::CatalogDocument after = scanned();
    EXPECT_EQ(json(after.families), json(before.families));
    // `files` pairs each path with its modification time, so this also shows that the fonts which
    // stayed were not rewritten.
    EXPECT_EQ(after.files, before.files);
}

TEST_F(Install, CollectingReportsEachReadAndStopsWhenAsked) {
    put("marlowe-text-regular.ttf", from, "a/A.ttf");
    put("quirelle-mathlet.ttf", from, "b/B.ttf");
    write_file(from / "c.woff2", "wOF2");  // declined by its name: nothing read
    make_zip(from / "d.zip", {{"D.ttf", fixture("quirelle-polyglot.ttf")},
                              {"E.ttf", fixture("quirelle-swash-features.ttf")}});
    const std::string f = from.string() + "/";

    // Records what the callback is given: the number of reads done so far, and the source about to
    // be read.
    std::vector<std::pair<std::size_t, std::string>> seen;
    const auto all = collect({from.string()}, {}, [&](std::size_t read, const std::string& s) {
        seen.emplace_back(read, s);
        return true;
    });
    // Five candidates but four reads. c.woff2 gets its answer from its name, so it appears in the
    // result and not in `seen`.
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::string>>{
                        {0, f + "a/A.ttf"},
                        {1, f + "b/B.ttf"},
                        {2, f + "d.zip!D.ttf"},
                        {3, f + "d.zip!E.ttf"},
                    }));

    // Stopped before the third read, also inside an archive and across the paths given.
    const auto some = collect({from.string(), (from / "a/A.ttf").string()}, {},
                              [](std::size_t read, const std::string&) { return read < 3; });
    // The callback refuses at read number 3, which is E.ttf. The candidates gathered until then
    // are kept, c.woff2 among them. E.ttf gets no entry, not even a declined one, and the second
    // path given is not started.
    EXPECT_EQ(sources(some),
              (std::vector<std::string>{f + "a/A.ttf | ", f + "b/B.ttf | ",
                                        f + "c.woff2 | web font format", f + "d.zip!D.ttf | "}));
}

TEST_F(Install, ADroppedFolderOffersOnlyItsOwnFilesAndABoundedNumber) {
    // Links out of the dropped folder are not followed: one to "/" offered the machine.
    put("marlowe-text-regular.ttf", from, "A.ttf");
    put("quirelle-mathlet.ttf", sys, "elsewhere.ttf");
    fs::create_directory_symlink(sys, from / "fonts-elsewhere");
    fs::create_directory_symlink("/", from / "everything");
    const std::string f = from.string() + "/";
    // The links leave no trace: neither the files behind them nor the links themselves become
    // candidates.
    EXPECT_EQ(sources(collect({from.string()})), (std::vector<std::string>{f + "A.ttf | "}));

    // More files than one drop may offer: the first are, and the folder says why no more.
    for (std::size_t i = 0; i < MAX_DROP_FILES; ++i)
        write_file(from / "many" / (std::to_string(100000 + i) + ".txt"), "");
    // With A.ttf the folder holds one file more than the limit. Text files count as well, although
    // they are declined for their type. Numbering from 100000 keeps the names equally long, so
    // their order is that of the numbers.
    const std::vector<Candidate> found = collect({from.string()});
    // The extra entry stands for the folder and carries the reason. A caller that shows the
    // candidates thus also shows that the list is incomplete.
    ASSERT_EQ(found.size(), MAX_DROP_FILES + 1);
    EXPECT_EQ(found.back().source, from.string());
    EXPECT_EQ(found.back().declined, DECLINED_TOO_MANY);
}

// The face reader is lenient and finds a family (named after the file) in a font cut
// short; such a file must not be offered.
TEST_F(Install, FontsThatDoNotReallyOpenAreDeclined) {
    const std::string polyglot = fixture("quirelle-polyglot.ttf");
    const std::string marlowe = fixture("marlowe-text-regular.ttf");
    const fs::path zip = from / "cut.zip";
    make_zip(zip, {
                      {"Cut.ttf", polyglot.substr(0, 3000)},  // cmap cut off halfway
                      {"Nameless.ttf", marlowe.substr(0, 717)},  // name and post missing
                      {"Whole.ttf", marlowe},
                  });
    // The same cut font as in the zip, this time as a loose file, so both ways of reading must
    // reach the same verdict. The check that follows makes sure that the lenient reader does find
    // faces in these bytes; without it the test could pass for the wrong reason.
    write_file(from / "Cut Too.ttf", polyglot.substr(0, 3000));
    // Everything the reader accepts of these.
    for (const std::string& bytes : {polyglot.substr(0, 3000), marlowe.substr(0, 717)})
        ASSERT_FALSE(
            catalog::iter_faces(catalog::FontFile::from_bytes(bytes), "Cut.ttf", {}).empty());

    const std::vector<Candidate> found = collect({zip.string(), (from / "Cut Too.ttf").string()});
    const std::string z = zip.string() + "!";
    EXPECT_EQ(sources(found),
              (std::vector<std::string>{
                  z + "Cut.ttf | damaged: the 'cmap' table lies past the end of the file",
                  z + "Nameless.ttf | damaged: the 'name' table lies past the end of the file",
                  z + "Whole.ttf | ",
                  (from / "Cut Too.ttf").string() +
                      " | damaged: the 'cmap' table lies past the end of the file",
              }));
    // The reader did find faces in this file. They are cleared when it is declined, so no later
    // step can take it for an installable font.
    EXPECT_TRUE(found[0].faces.empty());
    const InstallPlan plan = plan_install(found, {});
    EXPECT_EQ(plan.count(Action::New), 1u);
    EXPECT_EQ(plan.count(Action::Declined), 3u);
    EXPECT_EQ(plan.items[0].reason, "damaged: the 'cmap' table lies past the end of the file");
}

TEST(FontDamage, EveryFaceMustOpenAndDraw) {
    const std::string marlowe = fixture("marlowe-text-regular.ttf");
    const std::string trio = fixture("quirelle-trio.ttc");
    // Fields the reader passes over but FreeType needs (offsets in this fixture): maxp
    // numGlyphs 0 at 264 + 4, head unitsPerEm 0 at 172 + 18.
    std::string no_glyphs = marlowe, no_em = marlowe;
    // Checks that the bytes are the expected ones, 10 glyphs here and 1000 units per em below,
    // before they are zeroed. A rebuilt fixture with another layout then fails here instead of
    // having some other field patched. The length 2 is given because the string begins with a NUL.
    ASSERT_EQ(marlowe.substr(268, 2), std::string("\0\x0a", 2));
    no_glyphs[268] = no_glyphs[269] = '\0';
    ASSERT_EQ(marlowe.substr(190, 2), std::string("\x03\xe8", 2));
    no_em[190] = no_em[191] = '\0';
    // The list of faces limits what is checked: the collection that lost its last byte is damaged
    // for faces 0, 1, 2 but sound for 0 and 1. The two short cuts end inside the 12-byte header
    // and inside the first 16-byte table record. With no em size the font does not open at all;
    // with no glyphs it opens, and drawing fails.
    const std::tuple<std::string, std::string, std::vector<unsigned>, std::string> cases[] = {
        {"whole", marlowe, {0}, ""},
        {"whole collection", trio, {0, 1, 2}, ""},
        {"no such face", trio, {3}, "damaged: the collection header is cut short"},
        {"header only", marlowe.substr(0, 10), {0}, "damaged: the table directory is cut short"},
        {"directory cut", marlowe.substr(0, 20), {0}, "damaged: the table directory is cut short"},
        {"last table cut", marlowe.substr(0, 800), {0},
         "damaged: the 'post' table lies past the end of the file"},
        // The third face's 'name' table ends the file.
        {"collection cut", trio.substr(0, trio.size() - 1), {0, 1, 2},
         "damaged: the 'name' table lies past the end of the file"},
        {"collection cut after the face", trio.substr(0, trio.size() - 1), {0, 1}, ""},
        {"no glyphs", no_glyphs, {0}, "damaged: glyph 0 cannot be drawn (FreeType error 6)"},
        {"no em", no_em, {0}, "damaged: FreeType cannot open it (FreeType error 8)"},
    };
    for (const auto& [what, bytes, faces, damage] : cases)
        EXPECT_EQ(font_damage(bytes, faces), damage) << what;
}

// Archive members are not kept in memory: they are read again when installed and must
// still be what was reviewed.
TEST_F(Install, ArchiveMembersAreReadAgainWhenInstalled) {
    const fs::path zip = from / "pack.zip";
    make_zip(zip, {{"A.ttf", fixture("marlowe-text-regular.ttf")},
                   {"B.ttf", fixture("quirelle-mathlet.ttf")}});
    const InstallPlan plan = plan_install(collect({zip.string()}), {});
    ASSERT_EQ(plan.count(Action::New), 2u);
    EXPECT_EQ(plan.candidates[1].archive, zip.string());
    // The member's index in the archive, counted from 0: B.ttf was added second.
    EXPECT_EQ(plan.candidates[1].member, 1u);
    // The archive changes after the review: one member other bytes, one as it was.
    make_zip(zip, {{"A.ttf", fixture("marlowe-text-regular.ttf") + "v2"},
                   {"B.ttf", fixture("quirelle-mathlet.ttf")}});

    // Members are judged one by one. A.ttf has other bytes now and fails, while B.ttf from the
    // same rewritten archive still matches and is installed.
    const InstallResult result = apply_install(plan);
    EXPECT_EQ(result.installed, std::vector<std::string>{(user / "B.ttf").string()});
    EXPECT_EQ(result.failed, (std::vector<std::pair<std::string, std::string>>{
                                 {zip.string() + "!A.ttf", "changed since it was reviewed"}}));
    EXPECT_EQ(read_file(user / "B.ttf"), fixture("quirelle-mathlet.ttf"));
    EXPECT_FALSE(fs::exists(user / "A.ttf"));

    // Gone, or the members in another order: nothing is taken for what was reviewed.
    make_zip(zip, {{"B.ttf", fixture("quirelle-mathlet.ttf")},
                   {"A.ttf", fixture("marlowe-text-regular.ttf")}});
    // With B.ttf still in the folder, the next attempt could fail because the name is taken.
    // Removing it leaves the archive as the one cause of failure.
    fs::remove(user / "B.ttf");
    const InstallResult moved = apply_install(plan);
    EXPECT_TRUE(moved.installed.empty());
    // Both members are still there with their reviewed bytes, at each other's index. The plan's
    // index 1 now leads to A.ttf instead of B.ttf, and neither is searched for elsewhere in the
    // archive.
    EXPECT_EQ(moved.failed.size(), 2u);
    for (const auto& failure : moved.failed) EXPECT_EQ(failure.second, DECLINED_UNREADABLE);
}

// A few kilobytes of zip can unpack to gigabytes: what one drop's members unpack to is
// capped, across its archives, and members past the cap are declined unread.
TEST_F(Install, ADropsArchivesAreCappedTogether) {
    // 300 KiB of zeros pack down to almost nothing, so the archives stay small while their members
    // unpack to a size that the limits can be set by.
    const std::string padded = fixture("quirelle-mathlet.ttf") + std::string(300 << 10, '\0');
    make_zip(from / "a.zip", {{"A1.ttf", padded}, {"A2.ttf", padded}});
    make_zip(from / "b.zip", {{"B1.ttf", padded}, {"B2.ttf", padded}, {"B3.ttf", "tiny"}});
    make_zip(from / "c.zip", {{"Big.ttf", padded + padded}});
    CollectLimits limits;
    // With P for the size of `padded`, one font may have 2P - 1 bytes. Big.ttf has 2P and is over
    // by a single byte.
    limits.font_bytes = 2 * padded.size() - 1;
    // Room for three members and 10 bytes more. A1, A2 and B1 use up 3P, B2 no longer fits, and B3
    // with its 4 bytes does. Big.ttf must not count, or B1 would already be over the cap.
    limits.archive_bytes = 3 * padded.size() + 10;
    std::vector<std::string> read;
    const std::vector<Candidate> found = collect(
        {(from / "c.zip").string(), (from / "a.zip").string(), (from / "b.zip").string()}, {},
        [&](std::size_t, const std::string& source) {
            // "!" is not a path separator, so the last part of the source is archive and member
            // together, as in "a.zip!A1.ttf".
            read.push_back(fs::path(source).filename().string());
            return true;
        },
        {}, limits);
    const std::string f = from.string() + "/";
    EXPECT_EQ(sources(found), (std::vector<std::string>{
                                  f + "c.zip!Big.ttf | too large for a font file",
                                  f + "a.zip!A1.ttf | ",
                                  f + "a.zip!A2.ttf | ",
                                  f + "b.zip!B1.ttf | ",
                                  f + "b.zip!B2.ttf | archive too large",
                                  f + "b.zip!B3.ttf | damaged: no font could be read from it",
                              }));
    // The two members declined for their size are missing here: the callback is not asked about
    // them, because they are not read. Being over the cap does not end the archive, so B3.ttf
    // still gets its turn.
    EXPECT_EQ(read, (std::vector<std::string>{"a.zip!A1.ttf", "a.zip!A2.ttf", "b.zip!B1.ttf",
                                              "b.zip!B3.ttf"}));
}

// Two installs reviewed at the same time, each with its own Pack.ttf: the second must not
// overwrite what the first installed.
TEST_F(Install, ANewFileNeverReplacesOneThatAppearedAfterTheReview) {
    put("marlowe-text-regular.ttf", from / "a", "Pack.ttf");
    put("quirelle-mathlet.ttf", from / "b", "Pack.ttf");
    // Both plans are made while the font folder is empty, so each finds the name "Pack.ttf" free
    // and marks its file New.
    const InstallPlan first = plan_install(collect({(from / "a" / "Pack.ttf").string()}), {});
    const InstallPlan second = plan_install(collect({(from / "b" / "Pack.ttf").string()}), {});
    ASSERT_EQ(first.items[0].action, Action::New);
    ASSERT_EQ(second.items[0].action, Action::New);
    ASSERT_EQ(second.items[0].destination, "Pack.ttf");

    EXPECT_TRUE(apply_install(first).ok());
    // The second plan still says New. It is the write itself that must notice the file, since the
    // plan cannot know of it.
    const InstallResult result = apply_install(second);
    EXPECT_TRUE(result.installed.empty());
    EXPECT_EQ(result.failed, (std::vector<std::pair<std::string, std::string>>{
                                 {(from / "b" / "Pack.ttf").string(), REASON_APPEARED}}));
    // The bytes are those of the first install, so the second one neither overwrote the file nor
    // emptied it.
    EXPECT_EQ(read_file(user / "Pack.ttf"), fixture("marlowe-text-regular.ttf"));
    EXPECT_EQ(tree(user).size(), 1u);  // no temporary file left
    EXPECT_EQ(status_text(second, result),
              "Nothing installed · 1 failed: Pack.ttf: cannot rename: a file of that name "
              "appeared after the review");
}

// A file of the same name that holds another family is offered for replacing only with
// what would be lost.
TEST_F(Install, ReplacingAFileOfAnotherFamilyNamesWhatIsLost) {
    put("marlowe-text-regular.ttf", user, "Pack.ttf");
    put("quirelle-swash-features.ttf", user, "Swash.ttf");
    const auto installed = scanned();
    put("quirelle-mathlet.ttf", from, "Pack.ttf");
    put("quirelle-swash-features.ttf", from, "Swash.ttf", "v2");
    // The second round passes an empty catalog, as if the installed files were unknown. The
    // answers must be the same, so a file already at the destination and the family it holds have
    // to be found without the catalog's help.
    for (const auto& catalog : {installed, catalog::CatalogDocument{}}) {
        const InstallPlan plan = plan_install(collect({from.string()}), catalog);
        ASSERT_EQ(plan.items.size(), 2u);
        // Found by file name, for the two files share no font. `lost` is filled because Marlowe
        // Text would go and nothing of it comes back with the new file.
        EXPECT_EQ(plan.items[0].action, Action::Replace);
        EXPECT_EQ(plan.items[0].lost, "Marlowe Text");
        EXPECT_EQ(plan.items[1].action, Action::Replace);
        EXPECT_EQ(plan.items[1].lost, "");  // a newer version of the same family
    }
}

// Temporary files of an install killed halfway are swept by the next one: only the
// program's own, and only old ones.
TEST_F(Install, LeftoversOfAKilledInstallAreSwept) {
    const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The files differ from a leftover in one point each: one is recent, one has another prefix,
    // one another suffix. A folder with a fitting name is added below, since it must not be swept
    // as a file.
    const std::string ours = std::string(TEMP_PREFIX) + "4242-0" + TEMP_SUFFIX;
    const std::string young = std::string(TEMP_PREFIX) + "4243-0" + TEMP_SUFFIX;
    for (const std::string& name : {ours, young, std::string(".other.part"),
                                   std::string(TEMP_PREFIX) + "4244-0.ttf"})
        write_file(user / name, "half a font");
    fs::create_directories(user / (std::string(TEMP_PREFIX) + "dir" + TEMP_SUFFIX));
    // Ages everything but the recent file, so that the others cannot owe their survival to their
    // age. A recent temporary file may belong to an install that is still running.
    for (const auto& entry : fs::directory_iterator(user))
        if (entry.path().filename() != young) fs::last_write_time(entry.path(), hour_ago);

    put("quirelle-mathlet.ttf", from, "Mathlet.ttf");
    // The sweep is part of applying; planning leaves the folder as it is.
    EXPECT_TRUE(apply_install(plan_install(collect({from.string()}), {})).ok());
    std::vector<std::string> left;
    for (const auto& [path, bytes] : tree(user)) left.push_back(path);
    // Just the old file with both the right prefix and the right suffix is gone.
    EXPECT_EQ(left, (std::vector<std::string>{".other.part", young,
                                              std::string(TEMP_PREFIX) + "4244-0.ttf",
                                              std::string(TEMP_PREFIX) + "dir" + TEMP_SUFFIX,
                                              "Mathlet.ttf"}));
}

// Collecting stops within a file or member when asked, not only between reads.
TEST_F(Install, AStopRequestEndsCollectingWithinTheCurrentFile) {
    make_zip(from / "a.zip", {{"A.ttf", fixture("marlowe-text-regular.ttf")},
                              {"B.ttf", fixture("quirelle-mathlet.ttf")}});
    put("quirelle-polyglot.ttf", from, "b.ttf");
    std::stop_source stop;
    std::size_t calls = 0;
    const auto found = collect({from.string()}, {},
                               [&](std::size_t, const std::string&) {
                                   ++calls;
                                   stop.request_stop();  // while the first member is read
                                   // The callback agrees to go on, so the token alone can be what
                                   // ends the collecting.
                                   return true;
                               },
                               stop.get_token());
    EXPECT_EQ(calls, 1u);
    // The member being read when the stop came is dropped and not offered half read, and b.ttf
    // after the archive is not reached.
    EXPECT_TRUE(found.empty());
}

// A NUL in a name record: fontconfig lists the name up to it, so the reader must too, or
// the family is listed twice (once as read, once as the system lists it).
TEST_F(Install, ANulInAFamilyNameListsTheFamilyOnce) {
    std::string bytes = fixture("marlowe-text-regular.ttf");
    // "Marlowe Text" in UTF-16 with the high byte first: 12 characters, 24 bytes. The length is
    // spelled out because the text starts with a NUL and would otherwise be empty.
    const std::string name("\0M\0a\0r\0l\0o\0w\0e\0 \0T\0e\0x\0t", 24);
    int patched = 0;
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        // Byte 23 is the low half of the last "t", so the character becomes U+0000. The name keeps
        // its stored length and the font's offsets stay valid. Longer names that begin with the
        // family name are changed too.
        bytes[at + 23] = '\0';  // "Marlowe Tex\0"
        ++patched;
    }
    // Without a match the font would go in unchanged, and the test would no longer be about a NUL.
    ASSERT_GT(patched, 0);
    write_file(sys / "Nul.ttf", bytes);
    std::vector<std::string> listed;
    // The prefix catches both possible spellings, the name cut at the NUL and one that runs past
    // it, so a family listed twice would give two entries here.
    for (const auto& family : scanned().families)
        if (family.name.starts_with("Marlowe")) listed.push_back(family.name);
    EXPECT_EQ(listed, std::vector<std::string>{"Marlowe Tex"});
}
