// Library folders on Windows: walked into their subfolders like Linux ones (the system's
// font folders stay flat), links out of the folder not followed, the cap and the reports.

#include <gtest/gtest.h>

#include <system_error>

#include "catalog/library.h"
#include "walk.h"
#include "win_fixture.h"

namespace quirelle {
namespace {

using wintest::TempDir;
using wintest::utf8;
namespace fs = std::filesystem;

TEST(LibraryWalk, SubfoldersAreWalkedAndLinksStayInside) {
    TempDir tmp;
    const fs::path lib = tmp.path() / L"Library \u03A9";
    const fs::path outside = tmp.path() / L"Elsewhere";
    for (const wchar_t* name : {L"top.ttf", L"notes.txt", L"a\\deep\\Deeper.OTF",
                                L"b\\\u00C1mile.ttc"})
        wintest::write_file(lib / name);
    wintest::write_file(outside / L"far.ttf");
    // Where the file system makes links (Wine and Windows both may refuse): one out of the
    // folder is not followed.
    std::error_code ec;
    fs::create_directory_symlink(outside, lib / L"out", ec);

    std::vector<catalog::FolderReport> reports;
    const std::vector<std::string> files = catalog::library_files({utf8(lib)}, &reports);
    EXPECT_EQ(files, (std::vector<std::string>{utf8(lib / L"a" / L"deep" / L"Deeper.OTF"),
                                               utf8(lib / L"top.ttf"),
                                               utf8(lib / L"b" / L"\u00C1mile.ttc")}));
    EXPECT_EQ(reports, (std::vector<catalog::FolderReport>{{utf8(lib), catalog::FolderState::Read}}));

    reports.clear();
    EXPECT_EQ(catalog::library_files({utf8(lib), utf8(tmp.path() / L"gone")}, &reports, {}, 1).size(),
              1u);
    EXPECT_EQ(reports, (std::vector<catalog::FolderReport>{
                           {utf8(lib), catalog::FolderState::CutShort},
                           {utf8(tmp.path() / L"gone"), catalog::FolderState::Missing}}));
}

TEST(LibraryWalk, InsideComparesWholeComponentsInAnyLetterCase) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const std::vector<Case> cases{
        {"C:\\Fonts\\a", "C:\\Fonts", true},  {"c:\\FONTS", "C:\\Fonts", true},
        {"C:\\Fonts2", "C:\\Fonts", false},   {"C:\\x", "C:\\", true},
        {"D:\\Fonts", "C:\\Fonts", false},    {"C:/Fonts/a", "C:\\Fonts\\", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walk::detail::inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

}  // namespace
}  // namespace quirelle
