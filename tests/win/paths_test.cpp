// The data folder and the font folders as Windows names them, and the discovery of font
// files in them, on a real (Wine or Windows) file system.

#include <gtest/gtest.h>

#include "appdir.h"
#include "catalog/cache.h"
#include "text_win.h"
#include "win_fixture.h"

namespace quirelle {
namespace {

using wintest::ScopedEnv;
using wintest::TempDir;
using wintest::utf8;
namespace fs = std::filesystem;

TEST(DataFolder, UnderAppDataElseTheHomeFolder) {
    TempDir tmp;
    {
        // The name mixes German, Greek and Cyrillic letters. A detour through a narrow code page
        // such as 1252 would lose some of them, and the comparisons below would fail.
        const fs::path appdata = tmp.path() / L"Roaming D\u00E4t\u00E4 \u03A9\u0416";
        ScopedEnv env(L"APPDATA", appdata.native());
        EXPECT_EQ(store::APP_DIR(), appdata / L"Quirelle");
        EXPECT_EQ(store::CACHE_PATH(), appdata / L"Quirelle" / L"catalog.json");
        EXPECT_EQ(store::ensure_app_dir(), appdata / L"Quirelle");
        EXPECT_TRUE(fs::is_directory(appdata / L"Quirelle"));
        EXPECT_EQ(store::ensure_app_dir(), appdata / L"Quirelle");  // exists already: fine
    }
    {
        // With APPDATA unset the folder sits directly in the profile, as ana\Quirelle, with no
        // AppData\Roaming in between.
        ScopedEnv appdata(L"APPDATA", std::nullopt);
        ScopedEnv profile(L"USERPROFILE", (tmp.path() / L"ana").native());
        EXPECT_EQ(store::APP_DIR(), tmp.path() / L"ana" / L"Quirelle");
    }
}

// Members are built in declaration order, so tmp_ must stay first: the other paths are derived
// from it and the environment guards from those paths. The guards come last and are therefore
// destroyed first, before the folder they point into. No font folder is created here; each test
// makes the ones it needs.
class FontFolders : public ::testing::Test {
protected:
    TempDir tmp_;
    fs::path windir_ = tmp_.path() / L"Windows";
    fs::path local_ = tmp_.path() / L"AppData" / L"Local";
    fs::path system_fonts_ = windir_ / L"Fonts";
    fs::path user_fonts_ = local_ / L"Microsoft" / L"Windows" / L"Fonts";
    ScopedEnv windir_env_{L"WINDIR", windir_.native()};
    ScopedEnv local_env_{L"LOCALAPPDATA", local_.native()};
};

TEST_F(FontFolders, OnlyExistingFoldersSystemFirst) {
    // Both variables are set, but neither folder is on disk yet, so nothing is listed.
    EXPECT_TRUE(catalog::font_dirs().empty());
    fs::create_directories(user_fonts_);
    EXPECT_EQ(catalog::font_dirs(), std::vector{utf8(user_fonts_)});
    // The system folder is created second yet must be listed first, so the order cannot come from
    // creation time.
    fs::create_directories(system_fonts_);
    EXPECT_EQ(catalog::font_dirs(), (std::vector{utf8(system_fonts_), utf8(user_fonts_)}));
    // The per-user folder still exists on disk; losing the variable alone is enough to drop it.
    ScopedEnv no_local(L"LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(catalog::font_dirs(), std::vector{utf8(system_fonts_)});
}

TEST_F(FontFolders, FindsFontFilesFlatSortedByName) {
    // The extension is matched without regard to case, so b.TTF counts. Bitmap, web and Type 1
    // fonts are left out along with the plain text file and the name without an extension.
    for (const wchar_t* name : {L"b.TTF", L"a.otf", L"notes.txt", L"old.fon", L"web.woff",
                                L"type1.pfb", L"\u00C1mile \u03A9.ttc", L"noext"})
        wintest::write_file(system_fonts_ / name);
    fs::create_directories(system_fonts_ / L"folder.ttf");      // not a file
    wintest::write_file(system_fonts_ / L"sub" / L"deep.ttf");  // flat: not walked
    wintest::write_file(user_fonts_ / L"A.ttf");
    wintest::write_file(user_fonts_ / L"c.otc");

    // The two folders are merged into one order by lower-cased file name: a.otf, a.ttf, b.ttf,
    // c.otc. Sorting by the names as written would put A.ttf first, and going folder by folder
    // would put both per-user files last.
    const std::vector<std::string> expected{
        utf8(system_fonts_ / L"a.otf"),
        utf8(user_fonts_ / L"A.ttf"),
        utf8(system_fonts_ / L"b.TTF"),
        utf8(user_fonts_ / L"c.otc"),
        utf8(system_fonts_ / L"\u00C1mile \u03A9.ttc"),  // only ASCII is lower-cased: sorts last
    };
    EXPECT_EQ(catalog::iter_font_files(), expected);
}

TEST_F(FontFolders, OneFolderReachedTwiceIsListedOnceUnderTheSystemPath) {
    // The per-user folder names the system folder in other letter case.
    ScopedEnv windir(L"WINDIR", (local_ / L"Microsoft" / L"Windows").native());
    // WINDIR now makes the system folder local_\Microsoft\Windows\Fonts, which is user_fonts_
    // itself, and this line reaches the same place spelled APPDATA\LOCAL.
    ScopedEnv local(L"LOCALAPPDATA", (tmp_.path() / L"APPDATA" / L"LOCAL").native());
    wintest::write_file(user_fonts_ / L"vesta.ttf");
    const auto dirs = catalog::font_dirs();
    ASSERT_EQ(dirs.size(), 2u);
    // The list of folders keeps both spellings; it is the file listing that drops the repeat and
    // keeps the first spelling.
    EXPECT_NE(dirs[0], dirs[1]);
    EXPECT_EQ(catalog::iter_font_files(), std::vector{dirs[0] + "\\vesta.ttf"});
}

TEST_F(FontFolders, CacheSavedAndValidatedAgainstTheFolders) {
    // The cache path follows APPDATA, so this keeps the test's catalog.json inside the temporary
    // folder.
    ScopedEnv appdata(L"APPDATA", (tmp_.path() / L"Roaming \u03A9").native());
    wintest::write_file(system_fonts_ / L"vesta.ttf");
    wintest::write_file(user_fonts_ / L"\u00C1mile \u03A9.otf");

    catalog::CatalogDocument doc;
    doc.scanned_at = "2026-01-02T03:04:05.123456+00:00";
    // The signature has to describe the files present now, since loading compares it with the
    // folders. The family below is made up and need not match a scan.
    doc.files = catalog::file_signature(catalog::iter_font_files());
    catalog::FamilyRecord family;
    family.name = win::narrow(L"\u00C1mile \u03A9");
    family.faces.push_back({"Regular", utf8(user_fonts_ / L"\u00C1mile \u03A9.otf"), 0, "Emile"});
    doc.families.push_back(family);
    catalog::save_catalog(doc);
    catalog::save_catalog(doc);  // replaces the existing file
    // No temporary is left beside the cache.
    std::vector<fs::path> in_folder;
    for (const auto& e : fs::directory_iterator(store::APP_DIR())) in_folder.push_back(e.path());
    EXPECT_EQ(in_folder, std::vector<fs::path>{store::CACHE_PATH()});
    EXPECT_EQ(catalog::load_cached_catalog(), doc);

    // One more font file makes the stored signature differ from the folders, so the cache is
    // refused as a whole instead of being returned out of date.
    wintest::write_file(user_fonts_ / L"new.ttf");
    EXPECT_EQ(catalog::load_cached_catalog(), std::nullopt);
}

TEST(FileTimes, ModificationTimeInUnixSeconds) {
    TempDir tmp;
    const fs::path file = tmp.path() / L"t.ttf";
    wintest::write_file(file);
    // 2021-01-01T00:00:00.25Z as FILETIME ticks (100 ns since 1601).
    const unsigned long long ticks = 116444736000000000ULL + 16094592000000000ULL + 2500000ULL;
    HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FILETIME holds the low half first; the cast cuts off the upper 32 bits.
    const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    EXPECT_EQ(catalog::file_mtime(utf8(file)), 1609459200.25);
    // A file that is not there gives zero and no exception.
    EXPECT_EQ(catalog::file_mtime(utf8(tmp.path() / L"missing.ttf")), 0.0);
    const auto sig = catalog::file_signature({utf8(file)});
    ASSERT_EQ(sig.size(), 1u);
    EXPECT_EQ(sig[0].second, 1609459200.25);
}

}  // namespace
}  // namespace quirelle
