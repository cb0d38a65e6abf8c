// The registry module without fontconfig: type markers, folders, the indexes over the cache,
// and the deterministic reading of a font list (hand-made lists stand in for fontconfig).

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "fontlist_linux.h"
#include "registry_internal.h"

namespace registry = quirelle::registry;
namespace fontlist = quirelle::fontlist;
using quirelle::gdi::SystemFamily;
using quirelle::gdi::SystemFamilyMap;
using registry::FontEntry;

namespace {

struct SuffixCase {
    const char* value_name;
    const char* display;
};

// Both sides in one line, bytes outside printable ASCII escaped: a failure shows the case.
void PrintTo(const SuffixCase& c, std::ostream* os) {
    auto quoted = [os](std::string_view s) {
        *os << '"';
        // Reading the bytes as unsigned matters where char is signed: a byte such as 0xC2 would be
        // negative, and its shifted value would index outside the digit table.
        for (const unsigned char ch : s) {
            if (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') {
                *os << ch;
            } else {
                // The upper and the lower four bits each select a digit, so the byte 0xC2 prints
                // as C, then 2.
                constexpr char kHex[] = "0123456789ABCDEF";
                *os << "\\x" << kHex[ch >> 4] << kHex[ch & 0xF];
            }
        }
        *os << '"';
    };
    quoted(c.value_name);
    *os << " -> ";
    quoted(c.display);
}

class TypeSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(TypeSuffix, Strips) {
    EXPECT_EQ(registry::strip_type_suffix(GetParam().value_name), GetParam().display);
}

// Outer spaces go first, then at most one known marker at the very end, whatever its case. A
// bracketed list of numbers counts as a marker only when it is strictly digits and commas:
// "(120,96)" goes, but "(12, 96)" stays for its space and "(,96)" for its missing first number. A
// name that is nothing but a marker becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Registry, TypeSuffix,
    ::testing::Values(
        SuffixCase{"Vesta Bold (TrueType)", "Vesta Bold"}, SuffixCase{"Vesta (OpenType)", "Vesta"},
        SuffixCase{"Vesta (opentype)", "Vesta"}, SuffixCase{"Modern (All Res)", "Modern"},
        SuffixCase{"Courier 10,12,15 (VGA RES)", "Courier 10,12,15"},
        SuffixCase{"Small Fonts (120,96)", "Small Fonts"},
        SuffixCase{"  Vesta(TrueType)  \t", "Vesta"},
        SuffixCase{"Raster 8,10", "Raster 8,10"},                       // bare digits stay
        SuffixCase{"Vesta (TrueType) (TrueType)", "Vesta (TrueType)"},  // one only
        SuffixCase{"Vesta (TrueType) Bold", "Vesta (TrueType) Bold"},   // at the end
        SuffixCase{"Vesta (Type 1)", "Vesta (Type 1)"},
        SuffixCase{"Vesta (12, 96)", "Vesta (12, 96)"}, SuffixCase{"Vesta (,96)", "Vesta (,96)"},
        SuffixCase{"\xC2\xA0Vesta\xE3\x80\x80(TrueType)", "Vesta"},  // Unicode spaces
        SuffixCase{"(TrueType)", ""}, SuffixCase{"", ""}));

// Sets or unsets environment variables for one test and restores them after.
class EnvGuard {
public:
    // A null value unsets the variable. The old value is saved only on the first call for a name,
    // so a test may change a variable several times and still get back what was there before it.
    void set(const char* name, const char* value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // Copied into a string because the pointer from getenv may no longer be valid after
            // the setenv below.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Runs as well when a failed ASSERT leaves the test early, so a changed environment does not
    // reach later tests.
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // An empty optional records that the variable was not set, which differs from one set to an
    // empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Folders, SystemFoldersFollowXdgDataDirs) {
    EnvGuard env;
    // Three of the five parts survive. The relative and the empty one are dropped, the trailing
    // slash of /opt/b/ disappears, and /opt/d/../e is normalised to /opt/e before "fonts" is
    // appended.
    env.set("XDG_DATA_DIRS", "/opt/a:/opt/b/:relative/c::/opt/d/../e");
    EXPECT_EQ(registry::system_font_dirs(),
              (std::vector<std::string>{"/opt/a/fonts", "/opt/b/fonts", "/opt/e/fonts"}));
    EXPECT_EQ(registry::system_font_dir(), "/opt/a/fonts");
    // An unset and an empty variable must both give the default folders. The cast gives the list
    // one element type, since nullptr and "" have none in common to deduce.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        env.set("XDG_DATA_DIRS", unset);
        EXPECT_EQ(registry::system_font_dirs(),
                  (std::vector<std::string>{"/usr/local/share/fonts", "/usr/share/fonts"}));
    }
}

TEST(Folders, UserFolderFollowsXdgDataHome) {
    EnvGuard env;
    env.set("HOME", "/home/ada");
    env.set("XDG_DATA_HOME", "/data/ada/");
    EXPECT_EQ(registry::user_font_dir(), "/data/ada/fonts");
    env.set("XDG_DATA_HOME", "relative");  // invalid: the default applies
    EXPECT_EQ(registry::user_font_dir(), "/home/ada/.local/share/fonts");
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(registry::user_font_dir(), "/home/ada/.local/share/fonts");
    env.set("HOME", "not-absolute");
    // An empty result means there is no per-user folder: neither XDG_DATA_HOME nor HOME gives an
    // absolute path to build on.
    EXPECT_EQ(registry::user_font_dir(), "");
}

TEST(Folders, PrefixTests) {
    EnvGuard env;
    env.set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    env.set("XDG_DATA_HOME", "/home/ada/.local/share");
    struct Case {
        const char* path;
        bool system;
        bool user;
    };
    // The path is normalised before the comparison, so
    // "/home/ada/.local/share/fonts/../../evil.ttf" is tested as "/home/ada/.local/evil.ttf" and
    // lies outside the per-user folder.
    const Case cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", true, false},
        {"/usr/local/share/fonts/x.otf", true, false},
        {"/usr/share/FONTS/x.ttf", true, false},              // case ignored
        {"/usr/share/fontsextra/x.ttf", true, false},         // a text prefix, not containment
        {"/usr/share/fonts/../secrets/x.ttf", false, false},  // normalised first
        {"/usr/share/fonts", true, false},
        {"/home/ada/.local/share/fonts/mine.ttf", false, true},
        {"/home/ada/.local/share/fonts/./sub/../mine.ttf", false, true},
        {"/home/ada/.local/share/fonts/../../evil.ttf", false, false},
        {"/home/ada/.fonts/old.ttf", false, false},
        {"relative/fonts/x.ttf", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry::is_system_path(c.path), c.system) << c.path;
        EXPECT_EQ(registry::is_user_path(c.path), c.user) << c.path;
    }
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", "not-absolute");  // no per-user folder at all
    // The folder is an empty string here, and as a plain text prefix that would match every path,
    // so its absence has to be handled as a case of its own.
    EXPECT_FALSE(registry::is_user_path("/home/ada/.local/share/fonts/mine.ttf"));
    EXPECT_FALSE(registry::is_user_path("not-absolute/.local/share/fonts/mine.ttf"));
}

// The entries are kept by the registry module and not by the fixture, so they are dropped after
// each test to keep one test's list out of the next.
class Indexes : public ::testing::Test {
protected:
    void TearDown() override { registry::invalidate(); }
};

TEST_F(Indexes, FirstEntryOfAKeyWinsAndKeysAreLowerCased) {
    // The second entry shares its folded name with the first, and the third shares its folded path
    // with the first. Each index therefore holds two of the three entries: "vesta sys" can be
    // found by name, but its path leads to entry 0. The full list keeps all three.
    const std::vector<FontEntry> entries = {
        {"Vesta", "Vesta", "/home/ada/.local/share/fonts/Vesta.ttf", "user"},
        {"VESTA", "VESTA", "/usr/share/fonts/vesta.ttf", "system"},
        {"Vesta Sys", "Vesta Sys", "/HOME/ADA/.local/share/fonts/vesta.ttf", "system"},
    };
    registry::replace_entries(entries);
    EXPECT_EQ(registry::font_entries(), entries);
    const auto names = registry::name_index();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.at("vesta"), entries[0]);
    EXPECT_EQ(names.at("vesta sys"), entries[2]);
    const auto paths = registry::path_index();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths.at("/home/ada/.local/share/fonts/vesta.ttf"), entries[0]);
    EXPECT_EQ(paths.at("/usr/share/fonts/vesta.ttf"), entries[1]);
}

TEST_F(Indexes, EntriesComeBackAsGivenWhateverTheyShare) {
    // Paths shared between entries, display names equal to, cut from or unlike the value's.
    const std::vector<FontEntry> entries = {
        {"Vesta (TrueType)", "Vesta", "C:\\Fonts\\vesta.ttf", "system"},
        {"Vesta Bold", "Vesta Bold", "C:\\Fonts\\vesta.ttf", "system"},
        {" (TrueType)", "", "C:\\Fonts\\blank.ttf", "user"},
        {"Trio", "Trio", "/f/trio.ttc", "user"},
        {"Trio Black", "Trio Black", "/f/trio.ttc", "system"},
    };
    registry::replace_entries(entries);
    EXPECT_EQ(registry::font_entries(), entries);
    // Lookups by name go through the lower-cased display name and not the value name, which is why
    // "vesta (truetype)" finds nothing although a value has that name.
    EXPECT_EQ(registry::find_name("vesta"), entries[0]);
    EXPECT_EQ(registry::find_name("trio black"), entries[4]);
    EXPECT_EQ(registry::find_name("vesta (truetype)"), std::nullopt);
    const auto paths = registry::path_index();
    // Five entries share three paths. For "/f/trio.ttc" the earlier entry, "Trio", is the one the
    // index returns.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.at("/f/trio.ttc"), entries[3]);
}

TEST_F(Indexes, ReplacingEntriesRebuildsBothIndexes) {
    registry::replace_entries({{"A", "A", "/a.ttf", "system"}});
    // Reading both indexes before the second replacement ensures that they have already been used
    // with the old list, so an index that was not renewed would still contain "a" or "/a.ttf".
    ASSERT_TRUE(registry::name_index().contains("a"));
    ASSERT_TRUE(registry::path_index().contains("/a.ttf"));
    registry::replace_entries({{"B", "B", "/b.ttf", "system"}});
    EXPECT_EQ(registry::name_index().count("a"), 0u);
    EXPECT_EQ(registry::path_index().count("/a.ttf"), 0u);
    EXPECT_TRUE(registry::name_index().contains("b"));
}

TEST_F(Indexes, ConcurrentLookupsAndClearingAreSafe) {
    // After each clearing the readers read fontconfig again: give them an empty configuration.
    const auto conf = std::filesystem::temp_directory_path() /
                      ("quirelle-empty-" + std::to_string(::getpid()) + ".conf");
    // The temporary stream is closed at the end of this statement, so the configuration is
    // completely written before a thread can read it.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    EnvGuard env;
    // Set before the threads start, because changing the environment while another thread reads it
    // is a data race. The guard restores it only after the threads have been joined.
    env.set("FONTCONFIG_FILE", conf.c_str());
    std::vector<FontEntry> entries;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Family " + std::to_string(i);
        entries.push_back({name, name, "/f/" + std::to_string(i) + ".ttf", "system"});
    }
    // Atomic because the clearing thread reads it while the main thread writes it.
    std::atomic<bool> stop = false;
    std::thread clearer([&] {
        while (!stop) {
            registry::replace_entries(entries);
            registry::invalidate();
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // Both checks below look at the result of this one call. Separate calls could fall
                // on either side of a clearing and disagree without any error.
                const auto names = registry::name_index();
                // Either a full reading or whatever the platform gives: never half of one.
                if (names.contains("family 0")) {
                    EXPECT_EQ(names.size(), 200u);
                }
                (void)registry::path_index();
            }
        });
    }
    // The readers are joined while the clearing thread is still at work, so their lookups can
    // collide with it to the end. The flag must be set before that thread is joined, or its loop
    // would never finish. The file goes last, since a reader may load it after any clearing.
    for (auto& r : readers) r.join();
    stop = true;
    clearer.join();
    std::filesystem::remove(conf);
}

// ---- deterministic reading of a font list ----------------------------------------------

fontlist::ListedFont font(bool user, const std::string& path, int index,
                          std::vector<std::string> families, std::vector<std::string> full_names,
                          int spacing = -1) {
    // With the default spacing of -1 a family is reported as "other" in the tests below, while 100
    // and 110 make it "mono".
    return {user, path, index, std::move(families), std::move(full_names), spacing};
}

// Deliberately unsorted, with names that compete: "Vesta Black" is the full name of a per-user and
// a system file, and "Quill Mono" is that of both a.ttc and c.otf. The untrimmed name, "@Vertical"
// and "Terminal OEM" exercise the name rules.
std::vector<fontlist::ListedFont> sample_fonts() {
    return {
        font(false, "/sys/b.ttf", 0, {"Vesta", "Vesta Black"}, {"Vesta Black"}),
        font(false, "/sys/a.ttc", 1, {"Quill Mono"}, {"Quill Mono"}, 100),
        font(false, "/sys/a.ttc", 0, {"Quill"}, {"Quill Regular"}),
        font(true, "/home/fonts/z.ttf", 0, {"Vesta"}, {"Vesta Regular"}),
        font(false, "/sys/c.otf", 0, {" Quill Mono ", "@Vertical", "Terminal OEM"}, {"Quill Mono"},
             110),
        font(true, "/home/fonts/y.otf", 0, {"Quill"}, {"Vesta Black"}),
    };
}

TEST(FontList, SortDoesNotDependOnFontconfigsOrder) {
    auto sorted = sample_fonts();
    fontlist::sort_fonts(sorted);
    std::vector<std::string> order;
    for (const auto& f : sorted) order.push_back(f.path + "#" + std::to_string(f.index));
    // Per-user files precede system files, then path and face index decide: a.ttc#0 comes before
    // a.ttc#1 although the sample lists them the other way round.
    EXPECT_EQ(order, (std::vector<std::string>{"/home/fonts/y.otf#0", "/home/fonts/z.ttf#0",
                                               "/sys/a.ttc#0", "/sys/a.ttc#1", "/sys/b.ttf#0",
                                               "/sys/c.otf#0"}));
    // A fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        auto shuffled = sample_fonts();
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        fontlist::sort_fonts(shuffled);
        // Equal results for every shuffle require an order without ties between these fonts. The
        // check is fatal because the two below build on the sorted list.
        ASSERT_EQ(shuffled, sorted);
        EXPECT_EQ(fontlist::entries_of(shuffled), fontlist::entries_of(sorted));
        EXPECT_EQ(fontlist::families_of(shuffled), fontlist::families_of(sorted));
    }
}

TEST(FontList, EntriesComeInFourRunsWithEachNameAndPathOnce) {
    auto fonts = sample_fonts();
    fontlist::sort_fonts(fonts);
    // A name is left out only when the same name and path are already listed. "Quill Mono" thus
    // appears for a.ttc and for c.otf, but their family names do not add it again, as each file
    // already has it as a full name. The order matters, because the name index keeps the first
    // entry of a key.
    const std::vector<FontEntry> expected = {
        // per-user full names
        {"Vesta Black", "Vesta Black", "/home/fonts/y.otf", "user"},
        {"Vesta Regular", "Vesta Regular", "/home/fonts/z.ttf", "user"},
        // per-user family names
        {"Quill", "Quill", "/home/fonts/y.otf", "user"},
        {"Vesta", "Vesta", "/home/fonts/z.ttf", "user"},
        // system full names
        {"Quill Regular", "Quill Regular", "/sys/a.ttc", "system"},
        {"Quill Mono", "Quill Mono", "/sys/a.ttc", "system"},
        {"Vesta Black", "Vesta Black", "/sys/b.ttf", "system"},
        {"Quill Mono", "Quill Mono", "/sys/c.otf", "system"},
        // system family names ("Quill Mono" of c.otf was already had as a full name)
        {"Quill", "Quill", "/sys/a.ttc", "system"},
        {"Vesta", "Vesta", "/sys/b.ttf", "system"},
        {"@Vertical", "@Vertical", "/sys/c.otf", "system"},
        {"Terminal OEM", "Terminal OEM", "/sys/c.otf", "system"},
    };
    EXPECT_EQ(fontlist::entries_of(fonts), expected);

    // A name resolves to the per-user file first, then to the file whose full name it is.
    registry::replace_entries(fontlist::entries_of(fonts));
    const auto names = registry::name_index();
    EXPECT_EQ(names.at("vesta black").path, "/home/fonts/y.otf");
    EXPECT_EQ(names.at("quill mono").path, "/sys/a.ttc");
    EXPECT_EQ(names.at("quill regular").path, "/sys/a.ttc");
    // This test has no fixture to clear the registry, so it drops the sample entries itself.
    registry::invalidate();
}

TEST(FontList, FamiliesFollowTheEnumerationRules) {
    auto fonts = sample_fonts();
    fontlist::sort_fonts(fonts);
    // Families stand in the order of their first report, not by name: y.otf brings "quill" and
    // z.ttf "vesta" before the system files are read. "@Vertical" and "Terminal OEM" are missing,
    // although entries_of lists both.
    const SystemFamilyMap expected = {
        {"quill", {"Quill", "other"}},
        {"vesta", {"Vesta", "other"}},
        {"quill mono", {"Quill Mono", "mono"}},  // spacing 100; c.otf's charcell agrees
        {"vesta black", {"Vesta Black", "other"}},
    };
    EXPECT_EQ(fontlist::families_of(fonts), expected);
}

TEST(FontList, FirstReportNamesTheFamilyAndOnlyOtherIsUpgraded) {
    // The first spelling, "vesta code", stays when b.ttf reports "Vesta Code", which changes only
    // the category. The blank name and "quill oem" are skipped, the latter whatever its case,
    // while "Quill@" stays because its @ is not at the start.
    const std::vector<fontlist::ListedFont> fonts = {
        font(false, "/a.ttf", 0, {"vesta code", "  "}, {}),
        font(false, "/b.ttf", 0, {"Vesta Code"}, {}, 110),  // charcell upgrades "other"
        font(false, "/c.ttf", 0, {"Quill Mono"}, {}, 100),
        font(false, "/d.ttf", 0, {"QUILL MONO", "quill oem", "Quill@"}, {}, 0),  // never downgraded
    };
    const SystemFamilyMap expected = {
        {"vesta code", {"vesta code", "mono"}},
        {"quill mono", {"Quill Mono", "mono"}},
        {"quill@", {"Quill@", "other"}},
    };
    EXPECT_EQ(fontlist::families_of(fonts), expected);
}

// Stricter than is_system_path, which compares text: "fonts2" is not inside "fonts" here. A
// trailing slash on the folder makes no difference, ".." is resolved first, a folder is not inside
// itself, and an empty folder, as user_font_dir can return, contains nothing.
TEST(FontList, InsideTestsWholeComponents) {
    EXPECT_TRUE(
        fontlist::is_inside("/home/a/.local/share/fonts/x.ttf", "/home/a/.local/share/fonts"));
    EXPECT_TRUE(
        fontlist::is_inside("/home/a/.local/share/fonts/s/x.ttf", "/home/a/.local/share/fonts/"));
    EXPECT_FALSE(
        fontlist::is_inside("/home/a/.local/share/fonts2/x.ttf", "/home/a/.local/share/fonts"));
    EXPECT_FALSE(
        fontlist::is_inside("/home/a/.local/share/fonts/../x.ttf", "/home/a/.local/share/fonts"));
    EXPECT_FALSE(fontlist::is_inside("/home/a/.local/share/fonts", "/home/a/.local/share/fonts"));
    EXPECT_FALSE(fontlist::is_inside("/x.ttf", ""));
}

}  // namespace
