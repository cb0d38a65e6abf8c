// Activation on a real (Wine or Windows) GDI and registry: a probe font from a folder of
// its own is loaded for other programs and named under HKCU to be kept, without being
// copied; deactivation takes both back; a per-user font is hidden and restored; a system
// font is refused. Another program (family_probe.exe) tells what other programs see.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "activation.h"
#include "appdir.h"
#include "gdi.h"
#include "registry.h"
#include "text_win.h"
#include "win_fixture.h"

namespace quirelle::activation {
namespace {

using wintest::FontValues;
using wintest::ScopedEnv;
using wintest::TempDir;
using wintest::utf8;
namespace fs = std::filesystem;

// The probe font's full name, as the registry value is named.
const std::wstring kValue = L"Quirelle Probe Mono Regular (TrueType)";

// Wine (8.0) loads neither a font another process added with AddFontResourceW nor the
// current user's font values into a new process (only HKLM's): there, what another program
// sees of an activation is the registry value alone.
bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool gdi_lists(const std::string& key) {
    for (const auto& [k, family] : gdi::family_categories())
        if (k == key) return true;
    return false;
}

// What a program started now sees: runs family_probe.exe beside this test. "found" or
// "missing" (GDI), then "registered" or "unregistered" (HKCU value naming the file).
std::string other_program_sees(const std::wstring& family, const std::wstring& file = {}) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path probe = fs::path(self).parent_path() / L"family_probe.exe";
    std::wstring command = L"\"\"" + probe.native() + L"\" \"" + family + L"\"";
    if (!file.empty()) command += L" \"" + file + L"\"";
    command += L"\"";
    std::string out;
    if (FILE* p = _wpopen(command.c_str(), L"r")) {
        char buf[64];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        _pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto font = wintest::test_font();
        if (!font) GTEST_SKIP() << "QUIRELLE_TEST_FONT not set";
        fs::create_directories(library_);
        fs::copy_file(*font, library_ / L"QuirelleProbeMono.ttf");
        registry::invalidate();
    }
    void TearDown() override {
        RemoveFontResourceW((library_ / L"QuirelleProbeMono.ttf").c_str());
        RemoveFontResourceW((user_fonts_ / L"QuirelleProbeMono.ttf").c_str());
        registry::invalidate();
    }
    ActivationChange change(std::vector<std::string> on, std::vector<std::string> off,
                            bool persist = true) const {
        return {.activate_files = std::move(on), .deactivate_files = std::move(off),
                .activate_folders = {}, .deactivate_folders = {}, .persist = persist};
    }

    TempDir tmp_;
    ScopedEnv appdata_{L"APPDATA", (tmp_.path() / L"appdata").native()};
    ScopedEnv local_{L"LOCALAPPDATA", (tmp_.path() / L"Local").native()};
    fs::path library_ = tmp_.path() / L"library";
    fs::path user_fonts_ = tmp_.path() / L"Local" / L"Microsoft" / L"Windows" / L"Fonts";
    FontValues values_;  // removes any value a failed check leaves
    void forget_value() { values_.remove(HKEY_CURRENT_USER, kValue); }
};

TEST_F(ActivationTest, FileIsSeenByAnotherProgramAndKeptUntilDeactivated) {
    const fs::path path = library_ / L"QuirelleProbeMono.ttf";
    const std::string file = utf8(path);
    ASSERT_EQ(other_program_sees(L"Quirelle Probe Mono", path), "missing unregistered");

    ActivationResult r = apply_activation(change({file}, {}));
    EXPECT_EQ(r.files_activated, 1u);
    EXPECT_TRUE(r.refused.empty());
    EXPECT_TRUE(gdi_lists("quirelle probe mono"));
    EXPECT_EQ(other_program_sees(L"Quirelle Probe Mono", path),
              under_wine() ? "missing registered" : "found registered");
    // Kept after restart: named under HKCU with the file's own path; nothing copied.
    EXPECT_TRUE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue));
    EXPECT_FALSE(wintest::font_value_exists(HKEY_LOCAL_MACHINE, kValue));
    EXPECT_FALSE(fs::exists(user_fonts_));
    const ActivationState loaded = load_activation();
    EXPECT_TRUE(loaded.notes.empty());
    EXPECT_EQ(loaded.files, r.state.files);
    EXPECT_TRUE(loaded.is_active(file));

    r = apply_activation(change({}, {file}));
    EXPECT_EQ(r.files_deactivated, 1u);
    EXPECT_FALSE(gdi_lists("quirelle probe mono"));
    EXPECT_EQ(other_program_sees(L"Quirelle Probe Mono", path), "missing unregistered");
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue));
    EXPECT_TRUE(fs::exists(file));
    forget_value();
}

TEST_F(ActivationTest, FolderAndSessionOnlyActivation) {
    const std::string folder = utf8(library_);
    ActivationResult r = apply_activation({.activate_files = {}, .deactivate_files = {},
                                           .activate_folders = {folder},
                                           .deactivate_folders = {}, .persist = false});
    EXPECT_EQ(r.folders_activated, 1u);
    EXPECT_TRUE(gdi_lists("quirelle probe mono"));
    if (!under_wine()) {
        EXPECT_EQ(other_program_sees(L"Quirelle Probe Mono"), "found");
    }
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue)) << "not kept";
    r = apply_activation({.activate_files = {}, .deactivate_files = {}, .activate_folders = {},
                          .deactivate_folders = {folder}, .persist = false});
    EXPECT_EQ(r.folders_deactivated, 1u);
    EXPECT_FALSE(gdi_lists("quirelle probe mono"));
    forget_value();
}

TEST_F(ActivationTest, GoneFileIsDroppedWithANoteAndItsValueRemoved) {
    const std::string file = utf8(library_ / L"QuirelleProbeMono.ttf");
    apply_activation(change({file}, {}));
    RemoveFontResourceW(win::widen(file).c_str());  // lets the file go, as a sign-out would
    ASSERT_TRUE(fs::remove(library_ / L"QuirelleProbeMono.ttf"));
    const ActivationState st = load_activation();
    EXPECT_TRUE(st.files.empty());
    ASSERT_EQ(st.notes.size(), 1u);
    EXPECT_NE(st.notes[0].find(file), std::string::npos);
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue));
    forget_value();
}

TEST_F(ActivationTest, PerUserFontIsHiddenAndRestoredSystemFontRefused) {
    fs::create_directories(user_fonts_);
    const fs::path installed = user_fonts_ / L"QuirelleProbeMono.ttf";
    fs::copy_file(library_ / L"QuirelleProbeMono.ttf", installed);
    values_.set_text(HKEY_CURRENT_USER, kValue, installed.native());
    AddFontResourceW(installed.c_str());
    registry::invalidate();

    ActivationResult r = apply_activation(change({}, {utf8(installed)}));
    EXPECT_EQ(r.files_deactivated, 1u);
    EXPECT_FALSE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue));
    EXPECT_FALSE(gdi_lists("quirelle probe mono"));
    EXPECT_EQ(other_program_sees(L"Quirelle Probe Mono", installed), "missing unregistered");
    EXPECT_TRUE(load_activation().is_deactivated(utf8(installed)));

    r = apply_activation(change({utf8(installed)}, {}));
    EXPECT_EQ(r.files_activated, 1u);
    EXPECT_TRUE(wintest::font_value_exists(HKEY_CURRENT_USER, kValue)) << "value restored";
    EXPECT_TRUE(gdi_lists("quirelle probe mono"));
    EXPECT_EQ(other_program_sees(L"Quirelle Probe Mono", installed),
              under_wine() ? "missing registered" : "found registered");

    // A font of the Windows font folder: refused, with the reason.
    const fs::path system = fs::path(win::widen(registry::system_font_dir())) / L"probe.ttf";
    wintest::write_file(system);
    r = apply_activation(change({}, {utf8(system)}));
    EXPECT_EQ(r.refused, (std::vector<Refusal>{{utf8(system), REFUSED_SYSTEM}}));
    fs::remove(system);
}

}  // namespace
}  // namespace quirelle::activation
