// The registry and the system families read from fontconfig, and the scan's use of them,
// over fixture folders that a test configuration names: nothing here depends on the
// machine's own font configuration.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "catalog/cache.h"
#include "catalog/scan.h"
#include "gdi.h"
#include "registry_internal.h"
#include "system_font.h"

namespace fs = std::filesystem;
namespace registry = quirelle::registry;
namespace gdi = quirelle::gdi;
using gdi::SystemFamily;
using gdi::SystemFamilyMap;

namespace {

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
const fs::path kFixtures = QUIRELLE_FIXTURE_FONTS;

// A system folder and a per-user folder, a fontconfig configuration naming both and a cache
// folder, all under one temporary root; the environment points at them for one test.
class Fontconfig : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quirelle-fc-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(sys_fonts() / "dejavu");
        fs::create_directories(user_fonts());
        fs::copy_file(kDejaVu / "DejaVuSans.ttf", sys_fonts() / "dejavu" / "DejaVuSans.ttf");
        fs::copy_file(kDejaVu / "DejaVuSansMono.ttf", sys_fonts() / "DejaVuSansMono.ttf");
        fs::copy_file(kFixtures / "quirelle-trio.ttc", sys_fonts() / "quirelle-trio.ttc");
        // Families "Marlowe Text" and "Marlowe Text Semibold"; the extension in capitals.
        fs::copy_file(kFixtures / "marlowe-text-semibold.ttf", sys_fonts() / "UPPER.TTF");
        // A font fontconfig lists but the catalog does not read.
        fs::copy_file("/usr/share/fonts/type1/urw-base35/C059-Roman.t1", sys_fonts() / "c059.t1");
        fs::copy_file(kDejaVu / "DejaVuSans-Bold.ttf", user_fonts() / "DejaVuSans-Bold.ttf");

        write_conf({});
        set_env("FONTCONFIG_FILE", root_ / "fonts.conf");
        set_env("XDG_DATA_DIRS", root_ / "sys");
        set_env("XDG_DATA_HOME", root_ / "home");
        set_env("APPDATA", root_ / "appdata");
        registry::invalidate();
    }

    void TearDown() override {
        registry::invalidate();
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }

    // The system folder, the per-user folder (fontconfig's "xdg" prefix) and `extra`.
    void write_conf(const std::vector<std::string>& extra) const {
        std::ofstream conf(root_ / "fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
             << "  <dir>" << sys_fonts().string() << "</dir>\n"
             << "  <dir prefix=\"xdg\">fonts</dir>\n";
        for (const std::string& dir : extra) conf << "  <dir>" << dir << "</dir>\n";
        conf << "  <cachedir>" << (root_ / "cache").string() << "</cachedir>\n"
             << "</fontconfig>\n";
    }

    void set_env(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    fs::path sys_fonts() const { return root_ / "sys" / "fonts"; }
    fs::path user_fonts() const { return root_ / "home" / "fonts"; }
    std::string sys(const std::string& leaf) const { return (sys_fonts() / leaf).string(); }
    std::string user(const std::string& leaf) const { return (user_fonts() / leaf).string(); }

    fs::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(Fontconfig, FamiliesComePerUserFirstThenByPath) {
    // Per-user DejaVuSans-Bold.ttf; then the system files by path: DejaVuSansMono.ttf,
    // UPPER.TTF, dejavu/DejaVuSans.ttf, quirelle-trio.ttc faces 0, 1, 2. The fixtures have
    // one advance width for every glyph, so fontconfig calls them monospaced.
    const SystemFamilyMap expected = {
        {"dejavu sans", {"DejaVu Sans", "other"}},
        {"dejavu sans mono", {"DejaVu Sans Mono", "mono"}},
        {"marlowe text", {"Marlowe Text", "mono"}},
        {"marlowe text semibold", {"Marlowe Text Semibold", "mono"}},
        {"quirelle trio", {"Quirelle Trio", "mono"}},
        {"quirelle trio black", {"Quirelle Trio Black", "mono"}},
    };
    EXPECT_EQ(gdi::family_categories(), expected);
}

TEST_F(Fontconfig, RegistryNamesResolvePerUserFirstThenByFullName) {
    const auto names = registry::name_index();
    const auto at = [&](const std::string& key) {
        const auto it = names.find(key);
        return it == names.end() ? registry::FontEntry{} : it->second;
    };
    // A family name of the per-user file beats the system file whose full name it is.
    EXPECT_EQ(at("dejavu sans"), (registry::FontEntry{"DejaVu Sans", "DejaVu Sans",
                                                      user("DejaVuSans-Bold.ttf"), "user"}));
    EXPECT_EQ(at("dejavu sans bold").scope, "user");
    EXPECT_EQ(at("dejavu sans mono").path, sys("DejaVuSansMono.ttf"));
    EXPECT_EQ(at("marlowe text semibold").path, sys("UPPER.TTF"));
    EXPECT_EQ(at("quirelle trio black").path, sys("quirelle-trio.ttc"));
    EXPECT_EQ(at("quirelle trio italic").path, sys("quirelle-trio.ttc"));
    EXPECT_EQ(names.count("c059"), 0u);  // Type 1 is not catalogued

    std::set<std::string> paths;
    for (const auto& [key, entry] : registry::path_index()) paths.insert(entry.path);
    EXPECT_EQ(paths, (std::set<std::string>{user("DejaVuSans-Bold.ttf"), sys("DejaVuSansMono.ttf"),
                                            sys("UPPER.TTF"), sys("dejavu/DejaVuSans.ttf"),
                                            sys("quirelle-trio.ttc")}));
    EXPECT_TRUE(registry::is_user_path(user("DejaVuSans-Bold.ttf")));
    EXPECT_FALSE(registry::is_system_path(user("DejaVuSans-Bold.ttf")));
    EXPECT_TRUE(registry::is_system_path(sys("dejavu/DejaVuSans.ttf")));
    EXPECT_FALSE(registry::is_user_path(sys("dejavu/DejaVuSans.ttf")));
}

TEST_F(Fontconfig, FileFamilyNamesAreEveryFilesFamiliesAndNoAlias) {
    // Also the Type 1 file the catalog does not read; none of fontconfig's generic aliases.
    EXPECT_EQ(gdi::file_family_names(),
              (std::vector<std::string>{"C059", "DejaVu Sans", "DejaVu Sans Mono", "Marlowe Text",
                                        "Marlowe Text Semibold", "Quirelle Trio",
                                        "Quirelle Trio Black"}));
}

TEST_F(Fontconfig, EnumerationRefreshesTheRegistry) {
    registry::replace_entries({{"Stale", "Stale", "/gone.ttf", "user"}});
    (void)gdi::family_categories();
    const auto names = registry::name_index();
    EXPECT_EQ(names.count("stale"), 0u);
    EXPECT_TRUE(names.contains("quirelle trio"));
}

TEST_F(Fontconfig, InvalidateSeesAFontInstalledMeanwhile) {
    const auto before = registry::font_entries();
    ASSERT_FALSE(before.empty());
    fs::copy_file(kFixtures / "quirelle-ledger-fixed-pitch.ttf", user_fonts() / "ledger.ttf");
    // fontconfig trusts its cache while the folder's time is unchanged; make the change
    // visible even within the same second.
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, user_fonts().c_str(), later, 0), 0);

    EXPECT_EQ(registry::font_entries(), before);  // cached until invalidated
    EXPECT_FALSE(registry::name_index().contains("quirelle ledger"));
    registry::invalidate();
    const auto names = registry::name_index();
    ASSERT_TRUE(names.contains("quirelle ledger"));
    EXPECT_EQ(names.at("quirelle ledger").path, user("ledger.ttf"));
    EXPECT_EQ(names.at("quirelle ledger").scope, "user");
}

TEST_F(Fontconfig, ScanHasOneRowPerSystemFamilyAndRescuesTheEmptyOnes) {
    const auto system = gdi::family_categories();
    const auto doc = quirelle::catalog::scan_catalog();

    std::map<std::string, const quirelle::catalog::FamilyRecord*> rows;
    for (const auto& family : doc.families) rows[family.name] = &family;
    for (const auto& [key, family] : system) {
        ASSERT_TRUE(rows.contains(family.name)) << family.name;
        EXPECT_FALSE(rows[family.name]->faces.empty()) << family.name;
    }
    // File families: DejaVu Sans, DejaVu Sans Mono, Marlowe Text, Quirelle Trio (its Black
    // face grouped under its base name): every one is a system family too.
    EXPECT_EQ(doc.families.size(), system.size());

    // Quirelle Trio Black found no unclaimed file family; the registry names the collection,
    // whose face 0 fills the row.
    const auto& black = *rows.at("Quirelle Trio Black");
    ASSERT_EQ(black.faces.size(), 1u);
    EXPECT_EQ(black.faces[0].path, sys("quirelle-trio.ttc"));
    EXPECT_EQ(black.faces[0].index, 0);
    // Marlowe Text Semibold: rescued through its full name.
    const auto& semibold = *rows.at("Marlowe Text Semibold");
    ASSERT_EQ(semibold.faces.size(), 1u);
    EXPECT_EQ(semibold.faces[0].path, sys("UPPER.TTF"));
    EXPECT_EQ(semibold.faces[0].full_name, "Marlowe Text Semibold");
    EXPECT_GT(semibold.glyph_count, 0);
    // DejaVu Sans: the file family with both the per-user and the system file.
    EXPECT_EQ(rows.at("DejaVu Sans")->faces.size(), 2u);
    EXPECT_EQ(rows.at("DejaVu Sans Mono")->category, "mono");
}

TEST_F(Fontconfig, ScanLeavesNoRegistryCacheBehind) {
    (void)quirelle::catalog::scan_catalog();
    // Installed after the scan with no invalidate(): seen only if the scan dropped the cache
    // its rescue filled, and the next lookup read fontconfig again.
    fs::copy_file(kFixtures / "quirelle-ledger-fixed-pitch.ttf", user_fonts() / "ledger.ttf");
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, user_fonts().c_str(), later, 0), 0);
    const auto names = registry::name_index();
    ASSERT_TRUE(names.contains("quirelle ledger"));
    EXPECT_EQ(names.at("quirelle ledger").path, user("ledger.ttf"));
    EXPECT_TRUE(names.contains("quirelle trio black"));
}

TEST_F(Fontconfig, ScanWalksEveryFolderFontconfigReads) {
    // ~/.fonts and a folder of its own; a subfolder of a folder walked anyway must not give
    // its file twice.
    const fs::path home = root_ / "ada";
    fs::create_directories(home / ".fonts");
    fs::create_directories(root_ / "extra");
    fs::copy_file(kFixtures / "quirelle-ledger-fixed-pitch.ttf", home / ".fonts" / "ledger.ttf");
    fs::copy_file(kFixtures / "quirelle-mathlet.ttf", root_ / "extra" / "mathlet.ttf");
    write_conf({"~/.fonts", (root_ / "extra").string(), (sys_fonts() / "dejavu").string()});
    set_env("HOME", home);
    registry::invalidate();

    const auto doc = quirelle::catalog::scan_catalog();
    std::map<std::string, const quirelle::catalog::FamilyRecord*> rows;
    for (const auto& family : doc.families) rows[family.name] = &family;
    ASSERT_TRUE(rows.contains("Quirelle Ledger"));
    ASSERT_EQ(rows["Quirelle Ledger"]->faces.size(), 1u);
    EXPECT_EQ(rows["Quirelle Ledger"]->faces[0].path, (home / ".fonts" / "ledger.ttf").string());
    EXPECT_GT(rows["Quirelle Ledger"]->glyph_count, 0);
    ASSERT_TRUE(rows.contains("Quirelle Mathlet"));
    ASSERT_EQ(rows["Quirelle Mathlet"]->faces.size(), 1u);
    EXPECT_EQ(rows["Quirelle Mathlet"]->faces[0].path, (root_ / "extra" / "mathlet.ttf").string());
    EXPECT_EQ(rows.at("DejaVu Sans")->faces.size(), 2u);
    std::set<std::string> files;
    for (const auto& [path, mtime] : doc.files)
        EXPECT_TRUE(files.insert(path).second) << path << " listed twice";
    EXPECT_EQ(files.size(), 7u);
    // A font of the home folder is the user's own.
    EXPECT_EQ(registry::name_index().at("quirelle ledger").scope, "user");
    EXPECT_EQ(registry::name_index().at("quirelle mathlet").scope, "system");

    // A font added to ~/.fonts makes the cached catalog stale.
    ASSERT_TRUE(quirelle::catalog::load_cached_catalog().has_value());
    fs::copy_file(kFixtures / "quirelle-polyglot.ttf", home / ".fonts" / "polyglot.ttf");
    EXPECT_FALSE(quirelle::catalog::load_cached_catalog().has_value());
}

}  // namespace

TEST_F(Fontconfig, TheFileTheSystemUsesForAStyle) {
    // DejaVu Sans: Book in the system folder, Bold in the per-user one.
    const auto file_for = [](const std::string& family, const std::string& style) {
        return quirelle::system_font::file_for(family, {style, "", 0, family + " " + style});
    };
    EXPECT_EQ(file_for("DejaVu Sans", "Bold"), user("DejaVuSans-Bold.ttf"));
    EXPECT_EQ(file_for("DejaVu Sans", "Book"), sys("dejavu/DejaVuSans.ttf"));
    EXPECT_EQ(file_for("dejavu sans mono", "Book"), sys("DejaVuSansMono.ttf"));
    EXPECT_EQ(file_for("Quirelle Trio", "Italic"), sys("quirelle-trio.ttc"));
    // fontconfig would substitute another family: not this family's file.
    EXPECT_EQ(file_for("Quirelle Nowhere", "Regular"), std::nullopt);
}
