// The one folder walk: which links it follows, what it skips, where it stops.

#include "walk.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quirelle;
namespace fs = std::filesystem;

namespace {

class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quirelle-walk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        root = base / "root";
        outside = base / "outside";
        for (const char* name : {"b/deep/x.ttf", "a.OTF", "notes.txt", "z/late.ttc"}) touch(root / name);
        touch(outside / "far.ttf");
        fs::create_directory_symlink(root / "z", root / "0first");   // inside: followed
        fs::create_directory_symlink(root, root / "b" / "loop");     // inside, a loop: once
        fs::create_directory_symlink(outside, root / "out");         // elsewhere
        fs::create_directory_symlink("/", root / "slash");           // the whole machine
        fs::create_directory_symlink("/proc", root / "proc");
        fs::create_symlink(outside / "far.ttf", root / "file-link.ttf");  // a file: read
    }
    void TearDown() override { fs::remove_all(base); }

    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::vector<std::string> rel(const std::vector<std::string>& files) const {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(fs::path(f).lexically_relative(root).string());
        return out;
    }

    fs::path base, root, outside;
};

}  // namespace

TEST_F(Walk, LinksAreFollowedOnlyInsideTheRootUnlessAskedOtherwise) {
    walk::Options inside;
    inside.accept = walk::has_font_extension;
    const walk::Result in = walk::files(root.string(), inside);
    EXPECT_EQ(in.outcome, walk::Outcome::Complete);
    EXPECT_EQ(rel(in.files), (std::vector<std::string>{"0first/late.ttc", "a.OTF",
                                                       "b/deep/x.ttf", "file-link.ttf"}));

    // The system's font folders: links anywhere, each folder once; still never /proc. The
    // link to "/" is removed first: following it is this mode's rule, not this test's.
    fs::remove(root / "slash");
    walk::Options anywhere = inside;
    anywhere.links = walk::Links::Anywhere;
    EXPECT_EQ(rel(walk::files(root.string(), anywhere).files),
              (std::vector<std::string>{"0first/late.ttc", "a.OTF", "b/deep/x.ttf",
                                        "file-link.ttf", "out/far.ttf"}));
}

// The folders to watch are the ones the walk read, by the same rules: an empty one too,
// never one behind a link that leads out.
TEST_F(Walk, ListsTheFoldersItRead) {
    fs::create_directories(root / "empty");
    walk::Options options;
    options.accept = [](std::string_view) { return false; };
    options.list_folders = true;
    const walk::Result r = walk::files(root.string(), options);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(rel(r.folders),
              (std::vector<std::string>{".", "0first", "b", "b/deep", "empty"}));
}

TEST_F(Walk, RootsThatAreNotFoldersSayWhy) {
    struct Case {
        std::string root;
        walk::Outcome outcome;
    };
    const std::vector<Case> cases{
        {(base / "nothing").string(), walk::Outcome::Missing},
        {(root / "notes.txt").string(), walk::Outcome::Missing},
        {"/proc", walk::Outcome::Complete},  // a virtual file system is not entered
        {"/sys", walk::Outcome::Complete},
    };
    for (const Case& c : cases) {
        const walk::Result r = walk::files(c.root);
        EXPECT_EQ(r.outcome, c.outcome) << c.root;
        EXPECT_TRUE(r.files.empty()) << c.root;
    }
}

TEST_F(Walk, ACapCutsTheWalkShortAndSaysSo) {
    walk::Options options;
    options.accept = walk::has_font_extension;
    options.max_files = 2;
    const walk::Result r = walk::files(root.string(), options);
    EXPECT_EQ(r.outcome, walk::Outcome::CutShort);
    EXPECT_EQ(rel(r.files), (std::vector<std::string>{"0first/late.ttc", "a.OTF"}));
    options.max_files = 4;  // exactly all of them is no cut
    EXPECT_EQ(walk::files(root.string(), options).outcome, walk::Outcome::Complete);
}

TEST_F(Walk, AStopRequestEndsALongWalk) {
    for (int i = 0; i < 1000; ++i) touch(root / "many" / (std::to_string(i) + ".ttf"));
    int asked = 0;
    walk::Options options;
    options.stop_requested = [&] { return ++asked == 2; };
    const walk::Result r = walk::files(root.string(), options);
    EXPECT_EQ(r.outcome, walk::Outcome::Stopped);
    EXPECT_EQ(asked, 2);
    EXPECT_LT(r.files.size(), 1000u);
}

TEST(FontExtension, TheFourCataloguedKindsInAnyCase) {
    struct Case {
        const char* name;
        bool font;
    };
    const std::vector<Case> cases{
        {"a.ttf", true},          {"A.TTF", true},     {"b.OtF", true},     {"c.ttc", true},
        {"d.OTC", true},          {"dir/e.ttf", true}, {"dir\\f.otf", true}, {".ttf", false},
        {"g.ttf.zip", false},     {"h.woff", false},   {"i.ttfx", false},   {"ttf", false},
        {"j.", false},            {"dir.ttf/k", false},
    };
    for (const Case& c : cases) EXPECT_EQ(walk::has_font_extension(c.name), c.font) << c.name;
}
