// Activation on Linux against a private fontconfig setup: a system folder, the per-user
// folder and the user's conf.d included the way Debian's 50-user.conf does. What other
// programs see is asked of a separate process (fc-list) with the same environment.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "activation.h"
#include "activation_internal.h"
#include "appdir.h"

namespace fs = std::filesystem;
namespace act = quirelle::activation;

namespace {

const fs::path kFixtures = QUIRELLE_FIXTURE_FONTS;
// SetUp copies DejaVuSans.ttf from this fixed path, and copy_file throws when it is not there, so
// a machine without that font fails the Activation tests; the plain TEST cases at the end do not
// use it.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// A file that cannot be opened gives an empty string, just as an empty file does, so callers
// compare with the whole expected text and do not merely look for an absence.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shell and the tool inherit this process's environment as it is at the call, so the fixture's
// variables must be set before. The exit status is dropped: a command that cannot start or prints
// nothing gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Each test gets its own folder tree and environment. The library under lib() is named nowhere in
// fonts.conf, so its fonts stay unseen until apply_activation writes the user's conf.d file or a
// link. Results are then checked from two sides: the state the activation code returns or loads,
// and what a new fc-list process sees.
class Activation : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests apart when several run at once. A
        // number can come round again after a crashed run, hence the removal before anything is
        // created.
        root_ = fs::temp_directory_path() /
                ("quirelle-act-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(sys());
        fs::create_directories(user());
        fs::create_directories(lib());
        // One font for each place: DejaVu Sans in the system folder, Quirelle Ledger in the
        // user's, and the rest in the library. The font in job/sub is there to show that
        // activating job reaches its subfolders too.
        fs::copy_file(kDejaVu / "DejaVuSans.ttf", sys() / "DejaVuSans.ttf");
        fs::copy_file(kFixtures / "quirelle-ledger-fixed-pitch.ttf", user() / "ledger.ttf");
        fs::copy_file(kFixtures / "marlowe-text-regular.ttf", lib() / "marlowe.ttf");
        fs::create_directories(lib() / "job" / "sub");
        fs::copy_file(kFixtures / "quirelle-traced-hand.ttf", lib() / "job" / "wren.ttf");
        fs::copy_file(kFixtures / "quirelle-polyglot.ttf", lib() / "job" / "sub" / "poly.ttf");
        // The stream is a temporary, so the file is closed and flushed by the end of the
        // statement. Both xdg prefixes are resolved by fontconfig from the variables set below:
        // the fonts folder becomes user(), and the include finds the file at conf(). That folder
        // does not exist yet, hence ignore_missing. The system folder stands before the user's,
        // and the tie test further down depends on that order.
        std::ofstream(root_ / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
            << "  <dir>" << sys().string() << "</dir>\n"
            << "  <dir prefix=\"xdg\">fonts</dir>\n"
            << "  <include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/conf.d</include>\n"
            << "  <cachedir>" << (root_ / "cache").string() << "</cachedir>\n"
            << "</fontconfig>\n";
        set_env("FONTCONFIG_FILE", root_ / "fonts.conf");
        // Nothing is created at this path, so data folders of the machine running the test do not
        // come in through this variable.
        set_env("XDG_DATA_DIRS", root_ / "sysdata");
        set_env("XDG_DATA_HOME", root_ / "data");
        set_env("XDG_CONFIG_HOME", root_ / "config");
        set_env("APPDATA", root_ / "appdata");
    }

    // The environment belongs to the whole process, so it is put back for the next test. A
    // variable that was unset before is unset again, because an empty value is not the same to
    // programs that read it.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_);
    }

    // The old value is copied before setenv, which may invalidate the pointer from getenv. emplace
    // does not replace an existing entry, so setting a variable twice still restores the value
    // from before the test.
    void set_env(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    // What another program sees now: file -> family, from fc-list.
    std::map<std::string, std::string> listed() const {
        std::map<std::string, std::string> out;
        std::istringstream lines(run("fc-list --format '%{file}\\t%{family}\\n' 2>/dev/null"));
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return out;
    }
    std::set<std::string> families() const {
        std::set<std::string> out;
        for (const auto& [file, family] : listed()) out.insert(family);
        return out;
    }

    fs::path sys() const { return root_ / "sys"; }
    // These paths must agree with SetUp's variables: user() follows XDG_DATA_HOME, conf() follows
    // XDG_CONFIG_HOME and links() follows APPDATA. If only one side changes, the tests look in a
    // folder that neither fontconfig nor the activation code uses.
    fs::path user() const { return root_ / "data" / "fonts"; }
    fs::path lib() const { return root_ / "library"; }
    fs::path conf() const { return root_ / "config" / "fontconfig" / "conf.d" / act::CONF_NAME; }
    fs::path links() const { return root_ / "appdata" / "Quirelle" / "activated"; }

    fs::path root_;
    // Values from before the test; nullopt marks a variable that was not set.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(Activation, FileAndFolderAppearForOtherProgramsAndGoAgain) {
    // The starting point: the three library fonts are not visible, so their later appearance can
    // only come from the activation.
    ASSERT_EQ(families(), (std::set<std::string>{"DejaVu Sans", "Quirelle Ledger"}));
    const std::string file = (lib() / "marlowe.ttf").string();
    const std::string folder = (lib() / "job").string();

    // The folder is given with a trailing slash and expected back without it, so both spellings
    // must mean one entry. The repeat further down passes it without the slash and must count as
    // no change.
    act::ActivationResult r = act::apply_activation({.activate_files = {file},
                                                     .deactivate_files = {},
                                                     .activate_folders = {folder + "/"},
                                                     .deactivate_folders = {},
                                                     .persist = true});
    EXPECT_EQ(r.files_activated, 1u);
    EXPECT_EQ(r.folders_activated, 1u);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(r.state.files, std::vector{file});
    EXPECT_EQ(r.state.folders, std::vector{folder});
    EXPECT_TRUE(r.state.is_active(file));
    // This file was never named itself; it is active because it lies under an active folder. The
    // ledger font on the next line is visible to programs but was not activated here, so it does
    // not count as active.
    EXPECT_TRUE(r.state.is_active(folder + "/sub/poly.ttf"));
    EXPECT_FALSE(r.state.is_active((user() / "ledger.ttf").string()));
    // Nothing copied: a link in the program's folder, the folder named as it is.
    EXPECT_EQ(fs::read_symlink(links() / act::link_name(file)), file);
    EXPECT_EQ(families(), (std::set<std::string>{"DejaVu Sans", "Quirelle Ledger", "Marlowe Text",
                                                 "Quirelle Wren", "Quirelle Polyglot"}));
    EXPECT_TRUE(fs::exists(root_ / "cache")) << "caches written for the new folders";

    // Read back by a fresh load: the same state, nothing to note.
    const act::ActivationState loaded = act::load_activation();
    EXPECT_TRUE(loaded.notes.empty());
    EXPECT_EQ(loaded.files, r.state.files);
    EXPECT_EQ(loaded.folders, r.state.folders);
    EXPECT_EQ(loaded.deactivated, r.state.deactivated);

    // Activating again changes nothing.
    r = act::apply_activation({.activate_files = {file}, .deactivate_files = {},
                               .activate_folders = {folder}, .deactivate_folders = {},
                               .persist = true});
    EXPECT_EQ(r.files_activated + r.folders_activated, 0u);

    r = act::apply_activation({.activate_files = {}, .deactivate_files = {file},
                               .activate_folders = {}, .deactivate_folders = {folder},
                               .persist = true});
    EXPECT_EQ(r.files_deactivated, 1u);
    EXPECT_EQ(r.folders_deactivated, 1u);
    // Turning off a library font takes away its link or folder entry. No hiding rule is needed for
    // it, so the deactivated list stays empty, unlike for the installed fonts in the next test.
    EXPECT_TRUE(r.state.files.empty() && r.state.folders.empty() && r.state.deactivated.empty());
    // is_empty throws on a missing path, so this also requires the link folder itself to remain.
    EXPECT_TRUE(fs::is_empty(links()));
    EXPECT_EQ(families(), (std::set<std::string>{"DejaVu Sans", "Quirelle Ledger"}));
    EXPECT_TRUE(fs::exists(lib() / "marlowe.ttf")) << "the library file itself stays";
}

TEST_F(Activation, InstalledFontsAreHiddenAndShownAgain) {
    // A per-user font and (on Linux, for this user only) a system font.
    const std::string ledger = (user() / "ledger.ttf").string();
    const std::string dejavu = (sys() / "DejaVuSans.ttf").string();
    act::ActivationResult r = act::apply_activation({.activate_files = {},
                                                     .deactivate_files = {ledger, dejavu},
                                                     .activate_folders = {},
                                                     .deactivate_folders = {},
                                                     .persist = true});
    EXPECT_EQ(r.files_deactivated, 2u);
    EXPECT_TRUE(r.state.is_deactivated(ledger));
    EXPECT_TRUE(families().empty());
    EXPECT_TRUE(fs::exists(ledger) && fs::exists(dejavu)) << "files kept";
    // Both paths share root_, and "data" sorts before "sys", so the ledger font comes first.
    EXPECT_EQ(act::load_activation().deactivated, (std::vector{ledger, dejavu}));  // sorted

    r = act::apply_activation({.activate_files = {ledger}, .deactivate_files = {},
                               .activate_folders = {}, .deactivate_folders = {},
                               .persist = true});
    // Lifting a hiding rule counts as an activation although no link is made. DejaVu Sans was not
    // named in this call, so it must stay hidden.
    EXPECT_EQ(r.files_activated, 1u);
    EXPECT_TRUE(r.state.files.empty()) << "no link for a file fontconfig already reads";
    EXPECT_EQ(families(), (std::set<std::string>{"Quirelle Ledger"}));
}

TEST_F(Activation, RefusalsNameTheirReason) {
    const act::ActivationResult r =
        act::apply_activation({.activate_files = {(lib() / "none.ttf").string(),
                                                  lib().string(), "/tmp/bad\nname.ttf"},
                               .deactivate_files = {(lib() / "marlowe.ttf").string()},
                               .activate_folders = {(lib() / "marlowe.ttf").string()},
                               .deactivate_folders = {(lib() / "job").string()},
                               .persist = true});
    // The vector is compared in order: folders to deactivate, folders to activate, files to
    // deactivate, files to activate, each in the order of the request. marlowe.ttf appears twice
    // because it was asked for as a folder and also deactivated without being active. The path
    // with a newline is refused for its form, not as missing, so that check has to come before the
    // look on disk.
    EXPECT_EQ(r.refused,
              (std::vector<act::Refusal>{
                  {(lib() / "job").string(), act::REFUSED_NOT_ACTIVE},
                  {(lib() / "marlowe.ttf").string(), act::REFUSED_NOT_FOLDER},
                  {(lib() / "marlowe.ttf").string(), act::REFUSED_NOT_ACTIVE},
                  {(lib() / "none.ttf").string(), act::REFUSED_MISSING},
                  {lib().string(), act::REFUSED_NOT_FILE},
                  {"/tmp/bad\nname.ttf", act::REFUSED_PATH},
              }));
    EXPECT_FALSE(fs::exists(conf())) << "nothing to write";
}

TEST_F(Activation, WhatIsGoneIsDroppedWithANoteAtLoad) {
    // This font goes into the user's folder so that deactivating it records a hiding rule; an
    // inactive library file would be refused.
    fs::copy_file(kFixtures / "quirelle-mathlet.ttf", user() / "mathlet.ttf");
    const std::string file = (lib() / "marlowe.ttf").string();
    const std::string folder = (lib() / "job").string();
    const std::string hidden = (user() / "mathlet.ttf").string();
    act::apply_activation({.activate_files = {file}, .deactivate_files = {hidden},
                           .activate_folders = {folder}, .deactivate_folders = {},
                           .persist = true});
    fs::remove(file);
    fs::rename(folder, lib() / "moved");  // as an unmounted drive looks
    fs::remove(hidden);

    const act::ActivationState st = act::load_activation();
    // All three kinds of entry must go: the link whose target was deleted, the folder that was
    // renamed and the rule for a hidden file that no longer exists.
    EXPECT_TRUE(st.files.empty() && st.folders.empty() && st.deactivated.empty());
    EXPECT_EQ(st.notes.size(), 3u);
    for (const std::string& path : {file, folder, hidden}) {
        bool noted = false;
        // The notes may come in any order and wording, but each lost path must appear in one of
        // them.
        for (const std::string& note : st.notes) noted |= note.find(path) != std::string::npos;
        EXPECT_TRUE(noted) << path;
    }
    EXPECT_TRUE(fs::is_empty(links())) << "dangling link removed";
    // Loading alone has rewritten the file; what remains names the link folder and nothing else.
    // As the dropped entries are no longer stored, the second load has nothing to report.
    EXPECT_EQ(slurp(conf()), act::conf_text({}, links().string(), {}));
    EXPECT_TRUE(act::load_activation().notes.empty()) << "said once";
}

TEST_F(Activation, HandEditedFileKeepsWhatIsUnderstood) {
    const std::string folder = (lib() / "job").string();
    const std::string linkdir = links().string();
    // No activation has run yet in this test, so the conf.d folder has to be made by hand.
    fs::create_directories(conf().parent_path());
    // A rule of the user's own inside the file: it keeps working until the next change,
    // which writes the file afresh.
    std::string text = act::conf_text({folder}, linkdir, {});
    text.insert(text.find("</fontconfig>"),
                "  <match target=\"pattern\"><edit name=\"dpi\"><double>96</double></edit></match>\n");
    std::ofstream(conf()) << text;
    act::ActivationState st = act::load_activation();
    EXPECT_EQ(st.folders, std::vector{folder});
    // ASSERT ends the test here if the count is wrong, before notes[0] is read.
    ASSERT_EQ(st.notes.size(), 1u);
    EXPECT_NE(st.notes[0].find("edited outside Quirelle"), std::string::npos);
    EXPECT_EQ(slurp(conf()), text) << "not rewritten without a change";
    act::apply_activation({.activate_files = {(lib() / "marlowe.ttf").string()},
                           .deactivate_files = {}, .activate_folders = {},
                           .deactivate_folders = {}, .persist = true});
    // The folder survives the rewrite and the user's own rule does not. marlowe.ttf is absent from
    // the expected text because single files are kept as links, not as entries in this file.
    EXPECT_EQ(slurp(conf()), act::conf_text({folder}, linkdir, {}));

    // Broken (fontconfig refuses the whole file, for every program): what can be read is
    // kept and the file is written afresh at once.
    std::ofstream(conf()) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << folder
                          << "</dir>\n  <dir>" << linkdir << "</dir>\n<selectfont><rejectfont>";
    st = act::load_activation();
    EXPECT_EQ(st.folders, std::vector{folder});
    // The single file is found again through its link, so damage to the configuration text cannot
    // lose it.
    EXPECT_EQ(st.files, std::vector{(lib() / "marlowe.ttf").string()});
    ASSERT_EQ(st.notes.size(), 1u);
    EXPECT_NE(st.notes[0].find("could not be read whole"), std::string::npos);
    EXPECT_EQ(slurp(conf()), act::conf_text({folder}, linkdir, {}));
    // Seeing the job folder's font from fc-list shows that fontconfig itself accepts the rewritten
    // file, beyond the text being as expected.
    EXPECT_TRUE(families().count("Quirelle Wren"));
}

TEST_F(Activation, GlobCharactersInPathsHideOnlyThatFile) {
    // fontconfig's <glob> has no escape; '*' and '?' would hide the neighbours.
    const fs::path dir = lib() / "odd [names]";
    fs::create_directories(dir);
    // Each name is a trap for its neighbours. Taken as a pattern, X*y.ttf would also hide
    // Xzzy.ttf, Xay.ttf and Xqy.ttf; X?y.ttf would hide the last two; and [a] read as a character
    // set would hit Xay.ttf. The name ending in .more.ttf would catch a rule that matches only the
    // beginning. The fourth odd name holds characters that XML has to escape.
    const std::vector<std::string> odd = {"X*y.ttf", "X?y.ttf", "X[a]y.ttf", "a&b<c>'\".ttf"};
    const std::vector<std::string> neighbours = {"Xzzy.ttf", "Xay.ttf", "X*y.ttf.more.ttf",
                                                 "Xqy.ttf", "a.ttf"};
    for (const auto& name : odd) fs::copy_file(kFixtures / "marlowe-text-regular.ttf", dir / name);
    for (const auto& name : neighbours)
        fs::copy_file(kFixtures / "marlowe-text-regular.ttf", dir / name);
    std::vector<std::string> hide;
    for (const auto& name : odd) hide.push_back((dir / name).string());
    // The folder is activated in a call of its own, because a library file can be hidden only once
    // it is active; otherwise it is refused as not active.
    act::apply_activation({.activate_files = {}, .deactivate_files = {},
                           .activate_folders = {dir.string()}, .deactivate_folders = {},
                           .persist = true});
    act::ActivationResult r = act::apply_activation(
        {.activate_files = {}, .deactivate_files = hide, .activate_folders = {},
         .deactivate_folders = {}, .persist = true});
    EXPECT_EQ(r.files_deactivated, odd.size());
    std::set<std::string> seen;
    // The copies all hold the same font, so families() could not tell them apart; the file names
    // can. The parent check leaves out the system and user fonts.
    for (const auto& [file, family] : listed())
        if (fs::path(file).parent_path() == dir) seen.insert(fs::path(file).filename().string());
    EXPECT_EQ(seen, std::set<std::string>(neighbours.begin(), neighbours.end()));
    EXPECT_EQ(act::load_activation().deactivated, r.state.deactivated);
}

TEST_F(Activation, TwoWritersLoseNothing) {
    // Two instances toggling at once: each change is read, applied and written under the
    // lock, so neither writes over the other's folders (which live in the file, unlike the
    // single files' links).
    std::vector<std::string> a, b;
    // Makes a0 to a7 and b0 to b7, sixteen folders with one font each, so a lost folder shows
    // directly in the counts below.
    for (int i = 0; i < 8; ++i) {
        for (auto* list : {&a, &b}) {
            const fs::path dir = lib() / ((list == &a ? "a" : "b") + std::to_string(i));
            fs::create_directories(dir);
            fs::copy_file(kFixtures / "marlowe-text-regular.ttf", dir / "m.ttf");
            list->push_back(dir.string());
        }
    }
    // One call for each folder, not one for the whole list, gives the two threads eight chances
    // each to come between the other's read and write.
    auto writer = [](const std::vector<std::string>& folders) {
        for (const std::string& f : folders)
            act::apply_activation({.activate_files = {}, .deactivate_files = {},
                                   .activate_folders = {f}, .deactivate_folders = {},
                                   .persist = true});
    };
    // std::thread copies its arguments, so cref passes the lists by reference; they outlive both
    // threads because of the joins below.
    std::thread one(writer, std::cref(a));
    std::thread two(writer, std::cref(b));
    one.join();
    two.join();
    EXPECT_EQ(act::load_activation().folders.size(), a.size() + b.size());
    size_t seen = 0;
    // Each matching path adds one. The library's other fonts were not activated here and are not
    // listed, so the total must be 16.
    for (const auto& [file, family] : listed()) seen += file.starts_with(lib().string());
    EXPECT_EQ(seen, a.size() + b.size());
}

TEST_F(Activation, SameFamilyAsASystemFontIsListedTwiceAndTheSystemFileWinsATie) {
    // fontconfig lists both files under one family; matching orders equal fonts by the
    // order of their folders, and the system folder is configured first. (A higher font
    // version would win regardless: fontconfig matches on it before the order.)
    fs::copy_file(kDejaVu / "DejaVuSans.ttf", lib() / "DejaVuSans.ttf");
    act::apply_activation({.activate_files = {(lib() / "DejaVuSans.ttf").string()},
                           .deactivate_files = {}, .activate_folders = {},
                           .deactivate_folders = {}, .persist = true});
    size_t copies = 0;
    // listed() is keyed by path, so the original and the activated copy count separately.
    for (const auto& [file, family] : listed()) copies += family == "DejaVu Sans";
    EXPECT_EQ(copies, 2u);
    // The copy has the same version as the original, so only the folder order can decide. The
    // format has no newline, so the output can be compared as it is.
    EXPECT_EQ(run("fc-match --format '%{file}' 'DejaVu Sans'"), (sys() / "DejaVuSans.ttf").string());
}

// ---- the configuration file's text

TEST(ActivationConf, TextReadsBackAndForeignTextIsTold) {
    const std::vector<std::string> folders = {"/a & b/<fonts>", "/q\"uote's"};
    const std::vector<std::string> hidden = {"/x/X*y.ttf", "/x/plain.ttf", "/x/é?.otf"};
    const std::string text = act::conf_text(folders, "/links", hidden);
    // The link folder is passed in so that its own entry is recognised and left out of the
    // folders; otherwise "/links" would come back as a third one.
    act::ConfEntries read = act::read_conf_text(text, "/links");
    EXPECT_EQ(read.folders, folders);
    EXPECT_EQ(read.deactivated, hidden);
    EXPECT_FALSE(read.foreign);

    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> folders;
        std::vector<std::string> deactivated;
    };
    const std::string head = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    // Each case gives what must still be read from text the program would not have written. A dir
    // with a prefix is skipped, and a glob counts only inside rejectfont. In the entity case
    // &#x41; is A, &#66; is B and &amp; is an ampersand, giving /AB&, while the path with an
    // unknown entity is dropped. An element that is cut off or closed by the wrong tag is dropped,
    // but those complete before it are kept.
    const std::vector<Case> cases = {
        {"no link folder", head + "<dir>/a</dir></fontconfig>", {"/a"}, {}},
        {"attribute", head + "<dir prefix=\"xdg\">b</dir><dir>/c</dir></fontconfig>", {"/c"}, {}},
        {"accepted, not rejected",
         head + "<selectfont><acceptfont><glob>/k</glob></acceptfont>"
                "<rejectfont><glob>/r</glob></rejectfont></selectfont></fontconfig>",
         {}, {"/r"}},
        {"entity", head + "<dir>/&#x41;&#66;&amp;</dir><dir>/&bogus;</dir></fontconfig>",
         {"/AB&"}, {}},
        {"truncated", head + "<dir>/a</dir><dir>/b", {"/a"}, {}},
        {"mismatched", head + "<dir>/a</dir><dir>/b</glob></dir>", {"/a"}, {}},
        {"empty", "", {}, {}},
    };
    for (const Case& c : cases) {
        read = act::read_conf_text(c.text, "/links");
        EXPECT_EQ(read.folders, c.folders) << c.name;
        EXPECT_EQ(read.deactivated, c.deactivated) << c.name;
        EXPECT_TRUE(read.foreign) << c.name;
    }
}

TEST(ActivationPaths, UsableAndInside) {
    EXPECT_TRUE(act::usable_path("/fonts/Ünïcode ✓/a.ttf"));
    // Control characters and broken UTF-8 are refused: tab, newline and DEL; a lead byte with
    // nothing after it; an overlong form of the slash; an encoded surrogate; and U+0085, a control
    // character that is valid UTF-8.
    for (const char* bad : {"/a\tb", "/a\nb", "/a\x7f", "/\xc3", "/\xc0\xaf", "/\xed\xa0\x80",
                            "/\xc2\x85"})
        EXPECT_FALSE(act::usable_path(bad)) << bad;
    // A folder contains what follows its path and a separator. Hence /a/bc is not inside /a/b
    // despite the shared beginning, a folder is not inside itself, and the root works although its
    // path already ends in the separator.
    EXPECT_TRUE(act::inside("/a/b/c.ttf", "/a/b"));
    EXPECT_TRUE(act::inside("/a/b/c.ttf", "/"));
    EXPECT_FALSE(act::inside("/a/bc/d.ttf", "/a/b"));
    EXPECT_FALSE(act::inside("/a/b", "/a/b"));
    // The "." goes, "b/.." cancels out and the trailing slash is dropped, so different spellings
    // of one path compare equal.
    EXPECT_EQ(act::absolute_path("/a/./b/../c/"), "/a/c");
    // All links share one folder, so files of the same name from different folders need different
    // link names. The original name stays at the end, extension included.
    EXPECT_NE(act::link_name("/x/a.ttf"), act::link_name("/y/a.ttf"));
    EXPECT_TRUE(act::link_name("/x/a.ttf").ends_with("-a.ttf"));
}

}  // namespace
