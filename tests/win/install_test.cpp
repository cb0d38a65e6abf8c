// Installing a per-user font on a real (Wine or Windows) registry and GDI: the file in the
// per-user font folder, its HKCU value in the registry's name form, loaded for the session,
// one WM_FONTCHANGE per batch; and removal of it leaving nothing behind.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gdi.h"
#include "install.h"
#include "install_internal.h"
#include "registry.h"
#include "text.h"
#include "text_win.h"
#include "uninstall.h"
#include "win_fixture.h"

namespace quirelle::install {
namespace {

using wintest::FontValues;
using wintest::ScopedEnv;
using wintest::TempDir;
using wintest::utf8;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A hidden top-level window that counts the WM_FONTCHANGE broadcasts it receives.
class FontChangeListener {
public:
    FontChangeListener() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &FontChangeListener::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuirelleInstallListener";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr,
                                nullptr, wc.hInstance, nullptr);
    }
    ~FontChangeListener() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    bool ready() const { return hwnd_ != nullptr; }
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
    static inline int count_ = 0;
    HWND hwnd_ = nullptr;
};

bool gdi_lists(const std::string& key) {
    for (const auto& [k, family] : gdi::family_categories())
        if (k == key) return true;
    return false;
}

std::vector<std::wstring> files_in(const fs::path& dir) {
    std::vector<std::wstring> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().native());
    return out;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry::invalidate();
        const auto probe = wintest::test_font();
        if (!probe) GTEST_SKIP() << "QUIRELLE_TEST_FONT not set";
        probe_ = read_file(*probe);
        ASSERT_FALSE(probe_.empty());
    }
    void TearDown() override {
        // Whatever a failed check left loaded or registered goes, so later tests start clean.
        for (const auto& name : files_in(user_fonts_))
            RemoveFontResourceW((user_fonts_ / name).c_str());
        registry::invalidate();
    }

    // The probe font as a file of that name in a folder of its own (read again when applied).
    Candidate probe(const std::string& name, const std::string& padding = {}) const {
        const std::string bytes = probe_ + padding;
        const fs::path dir = tmp_.path() / L"from" / std::to_wstring(++sources_);
        fs::create_directories(dir);
        const fs::path file = dir / fs::path(win::widen(safe_file_name(name)));
        std::ofstream(file, std::ios::binary) << bytes;
        Candidate c;
        c.source = utf8(file);
        c.name = name;
        c.path = utf8(file);
        c.size = bytes.size();
        c.digest = digest_of(bytes);
        catalog::FaceRecord face;
        face.family = "Quirelle Probe Mono";
        face.subfamily = "Regular";
        face.full_name = "Quirelle Probe Mono";
        face.path = c.source;
        c.faces = {face};
        return c;
    }

    std::string probe_;
    mutable int sources_ = 0;
    TempDir tmp_;
    ScopedEnv local_env_{L"LOCALAPPDATA", (tmp_.path() / L"Local").native()};
    fs::path user_fonts_ = tmp_.path() / L"Local" / L"Microsoft" / L"Windows" / L"Fonts";
    FontValues values_;  // deletes the values the tests name through it
};

TEST_F(InstallTest, InstallsForTheUserAndRemovalLeavesNothing) {
    FontChangeListener listener;
    ASSERT_TRUE(listener.ready());
    const int broadcasts_before = listener.received();

    const InstallPlan plan = plan_install({probe("../QuirelleProbeMono.ttf")}, {});
    EXPECT_EQ(plan.folder, utf8(user_fonts_));
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].action, Action::New);
    EXPECT_EQ(plan.items[0].destination, "QuirelleProbeMono.ttf");

    const InstallResult result = apply_install(plan);
    const fs::path path = user_fonts_ / L"QuirelleProbeMono.ttf";
    ASSERT_TRUE(result.ok()) << (result.failed.empty() ? "" : result.failed[0].second);
    EXPECT_EQ(result.installed, std::vector{utf8(path)});
    EXPECT_EQ(read_file(path), probe_);
    EXPECT_EQ(files_in(user_fonts_), std::vector<std::wstring>{L"QuirelleProbeMono.ttf"});

    // Registered for this user only, in the name form the registry reads back.
    const std::wstring value = L"Quirelle Probe Mono (TrueType)";
    EXPECT_TRUE(wintest::font_value_exists(HKEY_CURRENT_USER, value));
    EXPECT_FALSE(wintest::font_value_exists(HKEY_LOCAL_MACHINE, value));
    const registry::FontEntry entry = registry::name_index().at("quirelle probe mono");
    EXPECT_EQ(entry.scope, "user");
    EXPECT_EQ(entry.display, "Quirelle Probe Mono");
    EXPECT_EQ(text::lower(entry.path), text::lower(utf8(path)));
    EXPECT_TRUE(gdi_lists("quirelle probe mono"));  // loaded for the session
    // Telling every window is the caller's, on its event-loop thread.
    EXPECT_EQ(listener.received(), broadcasts_before);

    // The existing removal takes it all away again.
    const uninstall::RemovalPlan removal =
        uninstall::plan_removal("Quirelle Probe Mono", {{"Regular", utf8(path), 0, ""}});
    ASSERT_TRUE(removal.ok());
    EXPECT_TRUE(removal.blocked.empty());
    EXPECT_TRUE(uninstall::apply_removal(removal).ok());
    EXPECT_TRUE(files_in(user_fonts_).empty());
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, value));
    EXPECT_EQ(registry::name_index().count("quirelle probe mono"), 0u);
    EXPECT_FALSE(gdi_lists("quirelle probe mono"));
}

TEST_F(InstallTest, ReplacingKeepsOneValueAndBroadcastsNothing) {
    const fs::path path = user_fonts_ / L"Probe.ttf";
    ASSERT_TRUE(apply_install(plan_install({probe("Probe.ttf")}, {})).ok());
    // An older version registered under another name for the same file.
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Probe Mono Old (TrueType)", path.native());
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Probe Mono (TrueType)", path.native());
    registry::invalidate();

    FontChangeListener listener;
    ASSERT_TRUE(listener.ready());
    const int broadcasts_before = listener.received();
    const InstallPlan plan =
        plan_install({probe("Probe.ttf", "v2"), probe("Second.ttf", "v3")}, {});
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].action, Action::Replace);
    EXPECT_EQ(text::lower(plan.items[0].existing), text::lower(utf8(path)));
    // The second is the same font again: not installed twice.
    EXPECT_EQ(plan.items[1].action, Action::Conflict);

    const InstallResult result = apply_install(plan);
    ASSERT_TRUE(result.ok()) << (result.failed.empty() ? "" : result.failed[0].second);
    EXPECT_EQ(result.replaced, std::vector{utf8(path)});
    EXPECT_EQ(read_file(path), probe_ + "v2");
    EXPECT_EQ(files_in(user_fonts_), std::vector<std::wstring>{L"Probe.ttf"});
    EXPECT_FALSE(
        wintest::font_value_exists(HKEY_CURRENT_USER, L"Quirelle Probe Mono Old (TrueType)"));
    EXPECT_TRUE(wintest::font_value_exists(HKEY_CURRENT_USER, L"Quirelle Probe Mono (TrueType)"));
    EXPECT_EQ(listener.received(), broadcasts_before);

    const uninstall::RemovalPlan removal =
        uninstall::plan_removal("Quirelle Probe Mono", {{"Regular", utf8(path), 0, ""}});
    EXPECT_TRUE(uninstall::apply_removal(removal).ok());
    EXPECT_TRUE(files_in(user_fonts_).empty());
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, L"Quirelle Probe Mono (TrueType)"));
}

}  // namespace
}  // namespace quirelle::install
