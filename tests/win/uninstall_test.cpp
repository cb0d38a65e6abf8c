// Removal of a per-user font on a real (Wine or Windows) registry, GDI and shell: planning's
// five tests, and applying (HKCU value deleted, file moved through SHFileOperationW).

#include <gtest/gtest.h>

#include "gdi.h"
#include "registry.h"
#include "text_win.h"
#include "uninstall.h"
#include "win_fixture.h"

namespace quirelle::uninstall {
namespace {

using wintest::FontValues;
using wintest::ScopedEnv;
using wintest::TempDir;
using wintest::utf8;
namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs removal against the real registry hives but a temporary LOCALAPPDATA, so the per-user font
// folder that planning recognises lies inside the test's own directory. Each test starts with an
// empty folder and no cached font index; fonts are added with install() or by writing files and
// values separately, which lets a test leave out one condition at a time.
class RemovalTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(user_fonts_);
        // The index built by an earlier test would still describe that test's values, so it is
        // dropped before planning reads the registry again.
        registry::invalidate();
    }
    void TearDown() override { registry::invalidate(); }

    // A per-user font file registered under HKCU, as the Windows font installer leaves it.
    std::string install(const std::wstring& file, const std::wstring& value_name) {
        // The value data is the full path, not a bare file name, and the returned UTF-8 form of
        // the same path is what the plan and result lists are compared with.
        const fs::path path = user_fonts_ / file;
        wintest::write_file(path);
        values_.set_text(HKEY_CURRENT_USER, value_name, path.native());
        return utf8(path);
    }

    // Declaration order matters: the two members below build their values from tmp_.path().
    // Destruction runs in reverse, so the registry values go first, then LOCALAPPDATA is restored,
    // and the directory is deleted last.
    TempDir tmp_;
    ScopedEnv local_env_{L"LOCALAPPDATA", (tmp_.path() / L"Local").native()};
    fs::path user_fonts_ = tmp_.path() / L"Local" / L"Microsoft" / L"Windows" / L"Fonts";
    FontValues values_;
};

// A hidden top-level window that counts the WM_FONTCHANGE broadcasts it receives.
class FontChangeListener {
public:
    // A second listener in the same process fails to register the class again, which is harmless
    // because the first registration is still in force; only the window handle decides ready().
    FontChangeListener() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &FontChangeListener::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuirelleFontChangeListener";
        RegisterClassW(&wc);
        // The window has no parent because broadcasts reach top-level windows only; a message-only
        // or child window would count nothing. It is never shown, as WS_VISIBLE is not set.
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr,
                                nullptr, wc.hInstance, nullptr);
    }
    ~FontChangeListener() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    bool ready() const { return hwnd_ != nullptr; }
    // Sent messages are delivered to proc while PeekMessageW runs and posted ones through
    // DispatchMessageW, so the count is current only after this loop has drained the queue.
    int received() {
        MSG msg;
        while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return count_;
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_FONTCHANGE) ++count_;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Static because proc has no instance pointer. The count therefore carries over between
    // listeners, and a test must compare it with a value read beforehand.
    static inline int count_ = 0;
    HWND hwnd_ = nullptr;
};

// Planning is driven by the path; the index only tells apart faces of one collection file, as with
// the two faces of Vesta.ttc below.
catalog::FaceRef face(const std::string& path, int index = 0) {
    return {"Regular", path, index, "Vesta"};
}

// Nine faces go in: five are blocked, each for a different reason and in input order, the one with
// an empty path appears in neither list, and the last three name one file and give one removable
// entry.
TEST_F(RemovalTest, PlanDecidesEachFileOnceByTheFiveTests) {
    // No such file is created, yet the expected reason is the system folder and not a missing
    // file, so the location has to be judged before existence.
    const std::string system = registry::system_font_dir() + "\\quirelle-vesta.ttf";
    const std::string outside = utf8(tmp_.path() / L"Elsewhere" / L"vesta.ttf");
    wintest::write_file(tmp_.path() / L"Elsewhere" / L"vesta.ttf");
    const std::string unregistered = utf8(user_fonts_ / L"unregistered.ttf");
    wintest::write_file(user_fonts_ / L"unregistered.ttf");
    const std::string all_users = utf8(user_fonts_ / L"allusers.ttf");
    wintest::write_file(user_fonts_ / L"allusers.ttf");
    // The file sits in the per-user folder, so only the machine-wide registration can block it.
    values_.set_text(HKEY_LOCAL_MACHINE, L"Quirelle All Users (TrueType)", win::widen(all_users));
    const std::string gone = install(L"gone.ttf", L"Quirelle Gone (TrueType)");
    // The value stays registered while its file disappears, which leaves the existence test as the
    // one that fails.
    fs::remove(user_fonts_ / L"gone.ttf");
    const std::string keep = install(L"Vesta.ttc", L"Quirelle Vesta & Bold (TrueType)");
    std::string keep_upper = keep;
    // The cast keeps UTF-8 bytes above 127 from reaching toupper as negative numbers, which is
    // undefined behaviour.
    for (char& c : keep_upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    const RemovalPlan plan = plan_removal(
        "Vesta", {face(system), face(outside), face(""), face(unregistered), face(all_users),
                  face(gone), face(keep, 0), face(keep, 1), face(keep_upper)});
    EXPECT_EQ(plan.family, "Vesta");
    EXPECT_EQ(plan.blocked, (Pairs{{system, "Windows system font"},
                                   {outside, "outside your per-user font folder"},
                                   {unregistered, "not registered to your account"},
                                   {all_users, "installed for all users"},
                                   {gone, "file already gone"}}));
    EXPECT_EQ(plan.removable, (Pairs{{keep, "Quirelle Vesta & Bold (TrueType)"}}));
    // Blocked files do not spoil a plan; one removable file is enough for ok().
    EXPECT_TRUE(plan.ok());
}

TEST_F(RemovalTest, SystemFontsAreNeverRemovable) {
    const std::string system = registry::system_font_dir() + "\\quirelle-vesta.ttf";
    const RemovalPlan plan = plan_removal("Vesta", {face(system)});
    EXPECT_FALSE(plan.ok());
    // Applying a plan with nothing removable must stop with a single error and leave the other
    // three lists empty.
    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.errors, std::vector<std::string>{"Nothing removable in this family."});
    EXPECT_TRUE(result.recycled.empty() && result.unregistered.empty() && result.locked.empty());
    EXPECT_FALSE(result.ok());
}

TEST_F(RemovalTest, ApplyUnregistersPerUserValueAndRecyclesTheFile) {
    // AddFontResourceW needs a genuine font file, so the placeholder files of the other tests
    // won't do here.
    const auto probe = wintest::test_font();
    if (!probe) GTEST_SKIP() << "QUIRELLE_TEST_FONT not set";
    const fs::path path = user_fonts_ / L"QuirelleProbeMono.ttf";
    ASSERT_TRUE(CopyFileW(probe->c_str(), path.c_str(), FALSE));
    const std::wstring value = L"Quirelle Probe Mono (TrueType)";
    values_.set_text(HKEY_CURRENT_USER, value, path.native());
    // The same name machine-wide must survive: only HKCU is ever written.
    values_.set_text(HKEY_LOCAL_MACHINE, value, L"quirelle-probe-machine.ttf");
    // Loaded into GDI as a per-user install leaves it, so that the release has work to do.
    ASSERT_GT(AddFontResourceW(path.c_str()), 0);
    FontChangeListener listener;
    ASSERT_TRUE(listener.ready());
    // Draining the queue now sets the baseline, so that the check after removal sees only what
    // apply_removal caused.
    const int broadcasts_before = listener.received();

    const RemovalPlan plan = plan_removal("Quirelle Probe Mono", {face(utf8(path))});
    ASSERT_EQ(plan.removable, (Pairs{{utf8(path), win::narrow(value)}}));
    // With the name in both hives the per-user entry wins. This lookup also fills the cache, so
    // the later "system" result proves that removal cleared it.
    EXPECT_EQ(registry::name_index().at("quirelle probe mono").scope, "user");

    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.unregistered, std::vector{win::narrow(value)});
    EXPECT_EQ(result.recycled, std::vector{utf8(path)});
    EXPECT_TRUE(result.locked.empty());
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_TRUE(result.ok());

    EXPECT_FALSE(fs::exists(path));
    // Under Wine the Recycle Bin is the freedesktop Trash that the test script points at.
    if (const std::wstring trash = win::env(L"QUIRELLE_WINE_TRASH"); !trash.empty()) {
        EXPECT_TRUE(fs::exists(fs::path(trash) / L"files" / L"QuirelleProbeMono.ttf"));
    }
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, value));
    EXPECT_TRUE(wintest::font_value_exists(HKEY_LOCAL_MACHINE, value));
    // The registry cache was cleared: the machine-wide entry is what is left.
    EXPECT_EQ(registry::name_index().at("quirelle probe mono").scope, "system");
    EXPECT_EQ(listener.received(), broadcasts_before + 1);  // every window was told
    // GDI let go of the font.
    for (const auto& [key, family] : gdi::family_categories())
        EXPECT_NE(key, "quirelle probe mono");
}

// Unregistering aims at the value being absent, so a value that is already missing counts as
// success, both within a plan and in a direct call to unregister().
TEST_F(RemovalTest, ValueDeletedAfterPlanningCountsAsUnregistered) {
    const std::string path = install(L"vesta.ttf", L"Quirelle Vesta (TrueType)");
    const RemovalPlan plan = plan_removal("Vesta", {face(path)});
    ASSERT_TRUE(plan.ok());
    values_.remove(HKEY_CURRENT_USER, L"Quirelle Vesta (TrueType)");  // someone else was first

    const RemovalResult result = apply_removal(plan);
    EXPECT_EQ(result.unregistered, std::vector<std::string>{"Quirelle Vesta (TrueType)"});
    EXPECT_EQ(result.recycled, std::vector{path});
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(unregister("Quirelle Never Registered (TrueType)"));
}

// The path is expected under recycled because the file is no longer there, but the shell's failure
// still adds an error, and that makes ok() false.
TEST_F(RemovalTest, FileGoneBeforeTheShellCallIsReportedAsRecycleFailure) {
    const std::string path = install(L"vesta.ttf", L"Quirelle Vesta (TrueType)");
    const RemovalPlan plan = plan_removal("Vesta", {face(path)});
    ASSERT_TRUE(plan.ok());
    fs::remove(win::widen(path));

    const RemovalResult result = apply_removal(plan);
    // Repeating the call on the same missing file obtains the shell's own code, so the expected
    // message needs no fixed number.
    const auto [ok, code] = recycle({path});
    EXPECT_FALSE(ok);
    EXPECT_NE(code, 0);
    EXPECT_EQ(result.recycled, std::vector{path});
    EXPECT_TRUE(result.locked.empty());
    EXPECT_EQ(result.errors, std::vector{"Recycle failed (code " + std::to_string(code) + ")."});
    EXPECT_FALSE(result.ok());
}

// A locked file still loses its registration and stays on disk. It is listed in locked, not
// errors, so the result remains ok().
TEST_F(RemovalTest, FileInUseStaysLockedWithoutError) {
    const std::string path = install(L"vesta.ttf", L"Quirelle Vesta (TrueType)");
    const RemovalPlan plan = plan_removal("Vesta", {face(path)});
    ASSERT_TRUE(plan.ok());
    // Open without FILE_SHARE_DELETE, as a program holding the font would.
    HANDLE held = CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const RemovalResult result = apply_removal(plan);
    // Released before the checks, since an open handle without delete sharing would also keep the
    // temporary directory from being removed.
    CloseHandle(held);

    EXPECT_EQ(result.unregistered, std::vector<std::string>{"Quirelle Vesta (TrueType)"});
    EXPECT_EQ(result.locked, std::vector{path});
    EXPECT_TRUE(result.recycled.empty());
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(fs::exists(win::widen(path)));
}

// Zero is the shell's success code, so an empty list looks the same to callers as a completed
// operation.
TEST(Recycle, EmptyListSucceedsWithoutTheShell) {
    EXPECT_EQ(recycle({}), (std::pair<bool, int>{true, 0}));
}

}  // namespace
}  // namespace quirelle::uninstall
