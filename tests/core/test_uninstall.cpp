/*
 * Runs font removal end to end against a throwaway directory tree. Fixture fonts are copied into a
 * folder, wrapped as faces and given to `plan_removal`, which sorts their paths into removable and
 * blocked without touching the disk; `apply_removal` then carries out that plan, moving files to
 * the Trash and reporting what happened to them. Planning leans on two pieces of process-wide
 * state, the environment variables that locate the folders and the registry's index of known
 * fonts, so the environment has to be set and the index invalidated before a test looks anything
 * up. The later tests call the containment, recycling and quoting helpers directly.
 */
#include "uninstall.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "registry.h"
#include "registry_internal.h"
#include "text.h"

using namespace quirelle;
using namespace quirelle::uninstall;
namespace fs = std::filesystem;

namespace {

// Source folder only: tests work on copies, because applying a plan moves the file it is given.
const fs::path kFixtures = QUIRELLE_FIXTURE_FONTS;

// A file that can't be opened yields an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only path and index vary between tests. Several indexes with one path stand for the faces of a
// single collection file.
catalog::FaceRef face(const fs::path& path, int index = 0) {
    return {"Regular", path.string(), index, ""};
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Paths = std::vector<std::string>;

// Every location removal looks at lives under one temporary folder: the per-user data
// folder (fonts and Trash), a machine-wide data folder, a folder beside the per-user font
// folder, and a fontconfig setup that lists all three font folders.
class Removal : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quirelle-removal-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        data = root / "data";
        user = data / "fonts";
        sys = root / "sys" / "fonts";
        // Its path begins with the whole text of the per-user folder's path, so a containment
        // check by plain string prefix would wrongly accept it.
        other = data / "fonts-other";
        elsewhere = root / "elsewhere";
        // `put` relies on these folders, since `copy_file` doesn't create missing parents. The
        // Trash is left uncreated, which lets tests check when it appears.
        for (const auto& d : {user, sys, other, elsewhere, root / "home"})
            fs::create_directories(d);

        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before fontconfig can read it. The `elsewhere` folder isn't listed, so fonts
        // there stay unknown.
        std::ofstream(root / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
               "\"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig>\n  <dir>"
            << sys.string() << "</dir>\n  <dir>" << user.string() << "</dir>\n  <dir>"
            << other.string() << "</dir>\n  <cachedir>" << (root / "cache").string()
            << "</cachedir>\n</fontconfig>\n";
        // These variables must be in place before the registry is next read. They also keep the
        // developer's own fonts, cache and Trash out of the test.
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "sys").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        registry::invalidate();
    }
    void TearDown() override {
        // Entries point into the tree about to be deleted, so they are dropped before another test
        // can look them up.
        registry::invalidate();
        fs::remove_all(root);
    }

    // `copy_file` throws if the target exists, so a name can be used once per folder.
    fs::path put(const char* fixture, const fs::path& dir, const std::string& name) {
        const fs::path to = dir / name;
        fs::copy_file(kFixtures / fixture, to);
        return to;
    }

    // The registry's value name for a file, as planning will find it.
    std::string value_name(const fs::path& p) {
        // Keeping the index in a local keeps the iterator valid until the name is returned. An
        // unregistered path gives an empty string, which tests use as "not known".
        const auto index = registry::path_index();
        const auto it = index.find(text::lower(p.string()));
        return it == index.end() ? std::string() : it->second.value_name;
    }

    fs::path root, data, user, sys, other, elsewhere;
};

}  // namespace

TEST_F(Removal, PlanDecidesEachFileOnceWithItsReason) {
    const fs::path system = put("marlowe-text-regular.ttf", sys, "Marlowe.ttf");
    const fs::path beside = put("marlowe-text-regular.ttf", other, "Marlowe.ttf");
    const fs::path outside = put("marlowe-text-semibold.ttf", elsewhere, "Real.ttf");
    // The link's own path lies in the per-user folder but resolves to a file outside it, so
    // containment must be judged on the resolved path.
    const fs::path link = user / "escape.ttf";
    fs::create_symlink(outside, link);
    const fs::path unregistered = put("not-a-font.ttf", user, "broken.ttf");
    const fs::path gone = put("marlowe-text-semibold.ttf", user, "Gone.ttf");
    const fs::path keep = put("quirelle-trio.ttc", user, "Trio.ttc");

    // Registered while present, deleted by hand before planning.
    ASSERT_FALSE(value_name(gone).empty());
    // The lookup just above read the index while the file existed. The stale entry is what makes
    // planning answer "file already gone" instead of "not registered to your account".
    fs::remove(gone);
    const std::string keep_name = value_name(keep);
    ASSERT_FALSE(keep_name.empty());
    // The folder next door and the link leading out are known to fontconfig as well: only
    // the containment test keeps them out.
    EXPECT_FALSE(value_name(beside).empty());

    // Ten faces go in: six distinct files are blocked, the three Trio.ttc faces collapse into one
    // removable entry, and the empty path appears in neither list.
    const RemovalPlan plan = plan_removal(
        "Family", {face(system), face(beside), face(link), face(outside), face(unregistered),
                   face(gone), face(keep, 0), face(""), face(keep, 1), face(keep, 2)});
    EXPECT_EQ(plan.family, "Family");
    // Blocked entries keep the input order. The file in `elsewhere` is unregistered too, yet gets
    // the folder reason, so location is decided before registration.
    EXPECT_EQ(plan.blocked, (Pairs{{system.string(), "system font"},
                                   {beside.string(), "outside your per-user font folder"},
                                   {link.string(), "outside your per-user font folder"},
                                   {outside.string(), "outside your per-user font folder"},
                                   {unregistered.string(), "not registered to your account"},
                                   {gone.string(), "file already gone"}}));
    EXPECT_EQ(plan.removable, (Pairs{{keep.string(), keep_name}}));
    // Blocked files don't spoil a plan; one removable file is enough for `ok()`.
    EXPECT_TRUE(plan.ok());
    EXPECT_EQ(plan.files(), Paths{keep.string()});
    // Planning changed nothing.
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_FALSE(fs::exists(data / "Trash"));
}

TEST_F(Removal, PerUserFileRegisteredMachineWideIsRefused) {
    const fs::path file = put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    // Substitutes an entry whose scope disagrees with the file's location: the path passes
    // containment, so only the "system" scope can block it.
    registry::replace_entries({{"Marlowe (TrueType)", "Marlowe", file.string(), "system"}});
    const RemovalPlan plan = plan_removal("Marlowe", {face(file)});
    EXPECT_EQ(plan.blocked, (Pairs{{file.string(), "installed for all users"}}));
    EXPECT_FALSE(plan.ok());
}

TEST_F(Removal, FileNamedBeyondAsciiIsFoundInTheRegistry) {
    // The plan looks a path up in the registry's index, which is keyed by the folded path.
    const fs::path file = put("marlowe-text-regular.ttf", user, "\u00c9mile \u00c9T\u00c9.ttf");
    // Folding has to cover accented capitals in the same way for the index and for the lookup,
    // otherwise the plan would call this file unregistered.
    const std::string name = value_name(file);
    ASSERT_FALSE(name.empty());
    const RemovalPlan plan = plan_removal("\u00c9mile", {face(file)});
    EXPECT_TRUE(plan.blocked.empty());
    EXPECT_EQ(plan.removable, (Pairs{{file.string(), name}}));
}

TEST_F(Removal, PathsDifferingInCaseAreTwoFilesHere) {
    const fs::path upper = put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    const fs::path lower_case = put("marlowe-text-semibold.ttf", user, "marlowe.ttf");
    // Both names fold to the same index key, so duplicates must be recognised by exact path. Three
    // faces give two files: the repeated first path is dropped, the lower-case one is kept.
    const RemovalPlan plan = plan_removal("Marlowe", {face(upper), face(lower_case), face(upper)});
    EXPECT_EQ(plan.files(), (Paths{upper.string(), lower_case.string()}));
    EXPECT_TRUE(plan.blocked.empty());
}

TEST(InUserFolder, ResolvedContainment) {
    char tmpl[] = "/tmp/quirelle-contain-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    // The per-user folder itself reached through a link: files in it are still inside.
    fs::create_directories(root / "real" / "fonts" / "sub");
    fs::create_directories(root / "real" / "fonts-other");
    fs::create_directory_symlink(root / "real", root / "data");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    EXPECT_TRUE(in_user_folder((root / "data/fonts/a.ttf").string()));
    EXPECT_TRUE(in_user_folder((root / "data/fonts/sub/a.ttf").string()));
    // The file needn't exist, and naming the folder by its real path works as well as going
    // through the link.
    EXPECT_TRUE(in_user_folder((root / "real/fonts/missing.ttf").string()));
    // The folder itself isn't inside itself, with or without a trailing slash, so it can't be
    // offered for removal.
    EXPECT_FALSE(in_user_folder((root / "data/fonts").string()));
    EXPECT_FALSE(in_user_folder((root / "data/fonts/").string()));
    EXPECT_FALSE(in_user_folder((root / "data/fonts-other/a.ttf").string()));
    // The text starts with the font folder, but resolving ".." leads to its neighbour.
    EXPECT_FALSE(in_user_folder((root / "data/fonts/../fonts-other/a.ttf").string()));
    EXPECT_FALSE(in_user_folder((root / "data/Fonts/a.ttf").string()));
    EXPECT_FALSE(in_user_folder(""));
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

TEST_F(Removal, AppliedFileLandsInTheTrashWithItsInfo) {
    const fs::path file = put("marlowe-text-regular.ttf", user, "My Font \u00e9.ttf");
    const RemovalPlan plan = plan_removal("Marlowe", {face(file)});
    ASSERT_TRUE(plan.ok());
    const std::string name = plan.removable[0].second;

    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.recycled, Paths{file.string()});
    EXPECT_EQ(result.unregistered, Paths{name});
    EXPECT_TRUE(result.locked.empty());
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(result.ok());

    EXPECT_FALSE(fs::exists(file));
    const fs::path trashed = data / "Trash" / "files" / "My Font \u00e9.ttf";
    ASSERT_TRUE(fs::exists(trashed));
    EXPECT_EQ(fs::file_size(trashed), fs::file_size(kFixtures / "marlowe-text-regular.ttf"));
    const std::string info = read_file(data / "Trash" / "info" / "My Font \u00e9.ttf.trashinfo");
    // The root path holds only letters, digits, slashes and hyphens, so it can go into the pattern
    // unescaped. In the info file the space becomes %20 and the accented letter its two UTF-8
    // bytes, %C3%A9, while slashes stay and the trashed file keeps its plain name.
    const std::regex form("\\[Trash Info\\]\nPath=" + root.string() +
                          "/data/fonts/My%20Font%20%C3%A9\\.ttf\n"
                          "DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(info, form)) << info;

    // The registry was read again: the file is no longer known.
    EXPECT_EQ(value_name(file), "");
}

TEST_F(Removal, TrashNamesNeverCollide) {
    const fs::path trash = data / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    // A leftover file without info, and an info whose file is gone: both names are taken.
    std::ofstream(trash / "files" / "Marlowe.ttf") << "older";
    std::ofstream(trash / "info" / "Marlowe.2.ttf.trashinfo") << "[Trash Info]\n";

    // The first choice, Marlowe.ttf, is taken in files and Marlowe.2.ttf in info, so the search
    // must reach Marlowe.3.ttf. A name is free only if both folders lack it.
    const fs::path file = put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    const RemovalResult result = apply_removal(plan_removal("Marlowe", {face(file)}));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(read_file(trash / "files" / "Marlowe.ttf"), "older");
    EXPECT_TRUE(fs::exists(trash / "files" / "Marlowe.3.ttf"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Marlowe.3.ttf.trashinfo"));
    // The rejected first name must not leave an info file behind, as it would describe the older
    // file wrongly.
    EXPECT_FALSE(fs::exists(trash / "info" / "Marlowe.ttf.trashinfo"));
}

// Runs as root too: a Trash that is a plain file stops the move where permissions would not.
TEST_F(Removal, FileThatCannotBeMovedIsLocked) {
    std::ofstream(data / "Trash") << "not a folder";
    const fs::path file = put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    const RemovalPlan plan = plan_removal("Marlowe", {face(file)});
    ASSERT_TRUE(plan.ok());

    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.locked, Paths{file.string()});
    EXPECT_TRUE(result.recycled.empty());
    EXPECT_TRUE(result.errors.empty());  // in use, not an error: the dialog says so
    // The registration is dropped even though the file stays on disk.
    EXPECT_EQ(result.unregistered.size(), 1u);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(Removal, FileGoneBeforeApplyingIsAFailedRecycle) {
    const fs::path file = put("marlowe-text-regular.ttf", user, "Marlowe.ttf");
    const RemovalPlan plan = plan_removal("Marlowe", {face(file)});
    ASSERT_TRUE(plan.ok());
    fs::remove(file);

    const RemovalResult result = apply_removal(plan);
    // The vanished file is still listed as recycled, so that list alone doesn't prove success; the
    // error is what turns `ok()` false.
    EXPECT_EQ(result.recycled, Paths{file.string()});
    EXPECT_TRUE(result.locked.empty());
    EXPECT_EQ(result.errors, Paths{"Recycle failed (code 2)."});
    EXPECT_FALSE(result.ok());
}

TEST_F(Removal, NothingRemovableTouchesNothing) {
    const fs::path a = put("marlowe-text-regular.ttf", sys, "A.ttf");
    const fs::path b = put("marlowe-text-semibold.ttf", sys, "B.ttf");
    const RemovalPlan plan = plan_removal("Marlowe", {face(a), face(b)});
    EXPECT_EQ(plan.blocked, (Pairs{{a.string(), "system font"}, {b.string(), "system font"}}));
    EXPECT_FALSE(plan.ok());

    // Applying a plan that isn't ok is allowed: it reports one error and leaves the lists empty.
    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.errors, Paths{"Nothing removable in this family."});
    EXPECT_TRUE(result.recycled.empty() && result.unregistered.empty() && result.locked.empty());
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));

    EXPECT_TRUE(plan_removal("Empty", {}).removable.empty());
    EXPECT_EQ(apply_removal(RemovalPlan{}).errors, Paths{"Nothing removable in this family."});
}

TEST(Recycle, EmptyListAndNothingToUnregister) {
    EXPECT_EQ(recycle({}), std::make_pair(true, 0));
    // Unregistering a name that isn't registered counts as success.
    EXPECT_TRUE(unregister("Anything (TrueType)"));
}

// A file on another file system goes to that file system's own trash, never copied.
TEST(Recycle, OtherDeviceUsesItsOwnTrash) {
    struct stat tmp {
    }, shm{};
    // The test needs two distinct devices, so it is skipped if either folder is missing, both
    // share a device, or the second isn't writable.
    if (::stat("/tmp", &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "needs /dev/shm writable on a device other than /tmp";
    }
    char tmpl[] = "/tmp/quirelle-xdev-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("XDG_DATA_HOME", tmpl, 1);
    const fs::path trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    // Must be read before recycling, which may create this trash. It decides whether cleanup may
    // delete the whole folder or just this test's two files.
    const bool had_trash = fs::exists(trash);
    const std::string name = "quirelle-xdev-" + std::to_string(::getpid()) + ".ttf";
    const fs::path file = fs::path("/dev/shm") / name;
    std::ofstream(file) << "font";

    EXPECT_EQ(recycle({file.string()}), std::make_pair(true, 0));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(trash / "files" / name));
    // The path is written relative to the top of the mount, so just the file name appears. The
    // surrounding newlines make the match cover a whole line, ruling out an absolute path.
    EXPECT_NE(read_file(trash / "info" / (name + ".trashinfo")).find("\nPath=" + name + "\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(tmpl) / "Trash" / "files" / name));

    if (had_trash) {
        fs::remove(trash / "files" / name);
        fs::remove(trash / "info" / (name + ".trashinfo"));
    } else {
        fs::remove_all(trash);
    }
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(tmpl);
}

TEST(Quoted, WrittenAsALiteral) {
    // Single quotes are the default; double quotes are used when the text has an apostrophe but no
    // double quote, and with both present the apostrophe is escaped. Non-printing characters take
    // the shortest fitting escape: two hex digits for U+00A0, four for U+200B, eight for U+F0000.
    // Printable characters beyond ASCII stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        {"Vesta Bold (TrueType)", "'Vesta Bold (TrueType)'"},
        {"", "''"},
        {"O'Neil Sans", "\"O'Neil Sans\""},
        {"Say \"hi\"", "'Say \"hi\"'"},
        {"It's \"both\"", "'It\\'s \"both\"'"},
        {"C:\\Fonts\\a.ttf", "'C:\\\\Fonts\\\\a.ttf'"},
        {"tab\tline\nret\r", "'tab\\tline\\nret\\r'"},
        {"\x01\x1f\x7f", "'\\x01\\x1f\\x7f'"},
        {"caf\u00e9 \u0416 \u4e2d", "'caf\u00e9 \u0416 \u4e2d'"},
        {"nb\u00a0sp\u00ad", "'nb\\xa0sp\\xad'"},
        {"zw\u200bj \u2028 \ufeff", "'zw\\u200bj \\u2028 \\ufeff'"},
        {"\U0001F600 \U000F0000", "'\U0001F600 \\U000f0000'"},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(quoted(text), literal) << text;
}
