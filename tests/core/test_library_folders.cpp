// Library folders: the walk of each folder and what the scan says of it, reading only what
// changed, and the settings row of the folder list.

#include "catalog/library.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/cache.h"

using namespace quirelle;
using namespace quirelle::catalog;
namespace fs = std::filesystem;

namespace {

// Runs the library scan against real font files copied into a temporary tree, then checks the text
// form of the folder list without touching the disk. The fixture builds two folders afresh for
// each of its tests, which then change that tree and call the folder walk or the full scan on it.
// The rescan tests feed the result of a first scan back in with a planted value, so a value that
// survives proves its file was not read again. The folder list tests are tables of inputs and
// expected results.
const fs::path kFixtures = QUIRELLE_FIXTURE_FONTS;

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and is
        // copied into base only after the call.
        char tmpl[] = "/tmp/quirelle-library-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        one = base / "one";
        two = base / "two";
        // Five files give four families and seven faces: the two Marlowe files share a family, and
        // the Trio collection holds three faces. The counts expected below rest on this layout.
        put("marlowe-text-regular.ttf", one / "Marlowe-Regular.ttf");
        put("marlowe-text-semibold.ttf", one / "deep" / "Marlowe-Semibold.ttf");
        put("quirelle-polyglot.ttf", one / "Polyglot.ttf");
        put("quirelle-mathlet.ttf", two / "Mathlet.ttf");
        put("quirelle-trio.ttc", two / "Trio.ttc");
    }
    void TearDown() override {
        // Only one test creates "locked", so elsewhere this call fails and the error code swallows
        // it. Where it exists, the owner's rights must come back first, or remove_all could not
        // list the folder and would throw.
        fs::permissions(base / "locked", fs::perms::owner_all, fs::perm_options::add,
                        ignored);
        fs::remove_all(base);
    }

    // Overwriting lets a test call this again on an existing path to replace a font's bytes under
    // the same name.
    static void put(const char* fixture, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(kFixtures / fixture, to, fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> folders() const { return {one.string(), two.string()}; }

    static std::vector<std::string> names(const CatalogDocument& doc) {
        std::vector<std::string> out;
        for (const auto& family : doc.families) out.push_back(family.name);
        return out;
    }

    fs::path base, one, two;
    std::error_code ignored;
};

}  // namespace

TEST_F(Library, LinksOutOfTheFolderAreNotFollowed) {
    // A link to "/" walked the whole machine and listed every font on it.
    fs::create_directory_symlink("/", one / "everything");
    fs::create_directory_symlink(two, one / "sibling");
    // The font is reachable as deep/ and again/, and the path through the link is the one kept.
    // Ordering by whole path would put "again/..." after "Polyglot.ttf", since capitals sort
    // first; by file name, Marlowe-Semibold comes before Polyglot.
    fs::create_directory_symlink(one / "deep", one / "again");  // inside: its fonts once
    std::vector<std::string> got;
    for (const auto& f : library_files({one.string()}))
        got.push_back(fs::path(f).lexically_relative(one).string());
    // In file name order, as the installed fonts are.
    EXPECT_EQ(got, (std::vector<std::string>{"Marlowe-Regular.ttf", "again/Marlowe-Semibold.ttf",
                                             "Polyglot.ttf"}));
}

TEST_F(Library, EachFolderSaysHowItWasRead) {
    put("quirelle-mathlet.ttf", base / "file.ttf");
    fs::create_directories(base / "locked");
    put("quirelle-mathlet.ttf", base / "locked" / "M.ttf");
    // The rights go last, because the copy into the folder would fail without them. Root ignores
    // permission bits, so under root the same folder is expected to read normally with its one
    // font.
    fs::permissions(base / "locked", fs::perms::none);
    const bool root_reads_anything = ::geteuid() == 0;

    struct Case {
        std::string folder;
        FolderState state;
        std::size_t files;
    };
    // A path that names a regular file counts as Missing, just like one that does not exist.
    const std::vector<Case> cases{
        {one.string(), FolderState::Read, 3},
        {(base / "gone").string(), FolderState::Missing, 0},
        {(base / "file.ttf").string(), FolderState::Missing, 0},
        {(base / "locked").string(),
         root_reads_anything ? FolderState::Read : FolderState::Unreadable,
         root_reads_anything ? 1u : 0u},
    };
    for (const Case& c : cases) {
        std::vector<FolderReport> reports;
        EXPECT_EQ(library_files({c.folder}, &reports).size(), c.files) << c.folder;
        EXPECT_EQ(reports, (std::vector<FolderReport>{{c.folder, c.state}})) << c.folder;
    }

    // More fonts than a folder may hold: the first are listed, and the folder says so.
    std::vector<FolderReport> reports;
    // The limit of 2 applies to each folder, not to the sum: "one" holds 3 files and is cut to 2,
    // "two" holds exactly 2 and still counts as Read, which makes 4.
    EXPECT_EQ(library_files(folders(), &reports, {}, 2).size(), 4u);
    EXPECT_EQ(reports, (std::vector<FolderReport>{{one.string(), FolderState::CutShort},
                                                  {two.string(), FolderState::Read}}));
    EXPECT_NE(library_folder_note(reports).find("only the first are listed"), std::string::npos);
    EXPECT_EQ(library_folder_note({{one.string(), FolderState::Read}}), "");
}

TEST_F(Library, AFolderGoneWhileItsFontsAreReadKeepsNoneOfThem) {
    bool removed = false;
    const LibraryScan scan = scan_library(folders(), {}, [&](std::size_t i, std::size_t, const std::string&) {
        // The folder disappears in the middle of the scan, once the progress index reaches 1. The
        // flag keeps later calls from removing it again, when remove_all would return 0 and reset
        // the result to false.
        if (i >= 1 && !removed) removed = fs::remove_all(two) > 0;
        return true;
    });
    ASSERT_TRUE(removed);
    EXPECT_EQ(scan.folders, (std::vector<FolderReport>{{one.string(), FolderState::Read},
                                                       {two.string(), FolderState::Missing}}));
    // Families and the file list are separate parts of the document, so a leftover path could hide
    // in either one.
    for (const auto& family : scan.doc.families)
        for (const auto& face : family.faces)
            EXPECT_FALSE(face.path.starts_with(two.string())) << family.name;
    for (const auto& [path, mtime] : scan.doc.files)
        EXPECT_FALSE(path.starts_with(two.string())) << path;
    // An empty document would pass both loops above, so this shows that the fonts of the surviving
    // folder were kept.
    EXPECT_FALSE(scan.doc.families.empty());
}

TEST_F(Library, ARescanReadsOnlyWhatChangedAndEqualsAFullScan) {
    const LibraryScan first = scan_library(folders());
    ASSERT_EQ(names(first.doc).size(), 4u);

    // Untouched families come from the previous catalog as they are: a value planted in
    // one shows that it was not read again.
    CatalogDocument previous = first.doc;
    for (auto& family : previous.families)
        if (family.name == "Quirelle Polyglot") family.glyph_count = 99999;

    // A new file joins Marlowe Text, Mathlet is replaced by other bytes, Trio is removed.
    put("marlowe-text-semibold.ttf", two / "Marlowe-Copy.ttf");
    put("quirelle-swash-features.ttf", two / "Mathlet.ttf");
    // Moving the time an hour ahead guarantees it differs from the one in the first scan, even if
    // both writes fall within one tick of the file system clock.
    fs::last_write_time(two / "Mathlet.ttf", fs::file_time_type::clock::now() + std::chrono::hours(1));
    fs::remove(two / "Trio.ttc");

    std::vector<std::string> read;
    const LibraryScan again = scan_library(folders(), previous,
                                           [&](std::size_t i, std::size_t, const std::string& name) {
                                               // Calls with index 0 are left out of the list of
                                               // files read.
                                               if (i > 0) read.push_back(name);
                                               return true;
                                           });
    std::sort(read.begin(), read.end());
    // The changed and new files, and the other files of the family that gained one.
    EXPECT_EQ(read, (std::vector<std::string>{"Marlowe-Copy.ttf", "Marlowe-Regular.ttf",
                                              "Marlowe-Semibold.ttf", "Mathlet.ttf"}));

    // A full scan of the same tree is the reference. It reads Polyglot's true glyph count, so the
    // planted value is set here too; the records then match only if the rescan carried it over.
    CatalogDocument expected = scan_library(folders()).doc;
    for (auto& family : expected.families)
        if (family.name == "Quirelle Polyglot") family.glyph_count = 99999;
    EXPECT_EQ(again.doc.files, expected.files);
    EXPECT_EQ(names(again.doc), names(expected));
    // The name check above does not stop the test on failure, so both sizes bound the loop.
    for (std::size_t i = 0; i < expected.families.size() && i < again.doc.families.size(); ++i)
        EXPECT_EQ(family_record_json(again.doc.families[i]),
                  family_record_json(expected.families[i]));
}

TEST_F(Library, ARescanKeepsTheFactsOfFilesNotReadAgain) {
    put("not-a-font.ttf", one / "Notes.ttf");
    put("truncated.ttf", two / "Cut.ttf");
    const LibraryScan first = scan_library(folders());
    // The order matters in this comparison: Cut.ttf comes before Notes.ttf although its folder is
    // listed second.
    const std::vector<FileProblem> problems = {{(two / "Cut.ttf").string(), Problem::Damaged},
                                               {(one / "Notes.ttf").string(), Problem::Unsupported}};
    EXPECT_EQ(first.facts.problems, problems);
    EXPECT_EQ(first.facts.faces.size(), 7u);  // 2 Marlowe, Polyglot, Mathlet, 3 Trio

    // Cut.ttf is mended (read again: its problem goes); Notes.ttf and the untouched
    // families are not read, and keep what the previous facts said of them. A value
    // planted in those shows that they were not read again.
    CatalogFacts previous = first.facts;
    for (FaceRights& face : previous.faces)
        if (face.path.ends_with("Trio.ttc")) face.fs_type = 0x0008;
    put("quirelle-mathlet.ttf", two / "Cut.ttf");
    fs::last_write_time(two / "Cut.ttf", fs::file_time_type::clock::now() + std::chrono::hours(1));
    const LibraryScan again = scan_library(folders(), first.doc, previous);
    EXPECT_EQ(again.facts.problems, std::vector<FileProblem>{problems[1]});
    // The seven earlier faces plus the one from the mended Cut.ttf.
    EXPECT_EQ(again.facts.faces.size(), 8u);
    // Index 2 is the last of the three faces in the collection, so the lookup must tell apart
    // faces that share a path.
    const FaceRights* trio = again.facts.find((two / "Trio.ttc").string(), 2);
    ASSERT_NE(trio, nullptr);
    EXPECT_EQ(trio->fs_type, 0x0008);
    ASSERT_NE(again.facts.find((two / "Cut.ttf").string(), 0), nullptr);
}

TEST(FolderList, EveryFolderReadsBackAsItself) {
    // Stored bare, most of these would be damaged on reading: outer spaces would be trimmed and
    // line breaks would split one folder into two. The last shows that backslashes inside a plain
    // path survive.
    const std::vector<std::string> folders{
        "/fonts/plain",
        "/fonts/ends in a space ",
        " /starts with one",
        "/holds\na line break",
        "/holds\r\nwindows breaks",
        "\"/begins with a quote",
        "/back\\slash and \"quotes\"",
        "/tab\tinside\t",
        "C:\\Users\\me\\Fonts",
    };
    EXPECT_EQ(parse_folder_list(folder_list_text(folders)), folders);
    // Plain paths are stored as they always were: one a line.
    EXPECT_EQ(folder_list_text({"/a", "C:\\b c"}), "/a\nC:\\b c");
}

TEST(FolderList, RowsWrittenBeforeQuotingReadAsTheyDid) {
    struct Case {
        const char* row;
        std::vector<std::string> folders;
    };
    // Quotes inside a line are ordinary characters. A line that starts with a quote but is not a
    // valid quoted path, such as a lone quote, an empty pair or one with the unknown escape \q, is
    // kept literally as the folder's name.
    const std::vector<Case> cases{
        {"", {}},
        {"/a\n/b", {"/a", "/b"}},
        {"  /a  \r\n\n\t\n/b\n/a", {"/a", "/b"}},  // trimmed, blank lines and repeats dropped
        {"/a \"b\"", {"/a \"b\""}},
        {"\"", {"\""}},
        {"\"\"", {"\"\""}},
        {"\"bad \\q escape\"", {"\"bad \\q escape\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_folder_list(c.row), c.folders) << c.row;
}

TEST(FolderList, WhatCannotJoinTheListIsRefusedWithItsReason) {
    std::vector<std::string> many;
    // Fills the list exactly to its limit, /f0 to /f63. The folder tried against it is a full path
    // and not a repeat, so only the count can refuse it.
    for (std::size_t i = 0; i < MAX_LIBRARY_FOLDERS; ++i) many.push_back("/f" + std::to_string(i));
    struct Case {
        std::vector<std::string> folders;
        std::string folder;
        std::string reason;  // a part of it; empty: accepted
    };
    const std::vector<Case> cases{
        {{}, "/fonts", ""},
        {{}, "", "No folder"},
        {{}, "  ", "No folder"},
        {{}, "fonts/mine", "not a full path"},
        {{}, "./fonts", "not a full path"},
        {{"/fonts"}, "/fonts", "already"},
        {many, "/one-more", "At most 64"},
    };
    // An empty optional means accepted. Where a refusal is expected, value_or turns that into an
    // empty string, so a wrongly accepted folder fails the search for its reason.
    for (const Case& c : cases) {
        const auto refusal = folder_refusal(c.folders, c.folder);
        if (c.reason.empty())
            EXPECT_FALSE(refusal) << c.folder;
        else
            EXPECT_NE(refusal.value_or("").find(c.reason), std::string::npos) << c.folder;
    }
}
