// GDI's family enumeration: the callback's rules on hand-made reports, then a real walk of
// the prefix's fonts with a probe font added, and the family bits GDI gives real fonts
// against those the classifier derives from the same files' tables (Linux's hint).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <set>
#include <thread>
#include <vector>

#include "catalog/face.h"
#include "catalog/shape.h"
#include "classify.h"
#include "gdi_win.h"
#include "registry_internal.h"
#include "text_win.h"
#include "win_fixture.h"

namespace quirelle::gdi {
namespace {

LOGFONTW report(const wchar_t* face, BYTE pitch_and_family) {
    LOGFONTW lf{};
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE);
    lf.lfPitchAndFamily = pitch_and_family;
    return lf;
}

SystemFamilyMap walk(std::initializer_list<LOGFONTW> reports) {
    EnumState state;
    for (const LOGFONTW& lf : reports)
        EXPECT_EQ(
            enum_family_proc(&lf, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&state)),
            1);
    return state.families;
}

TEST(GdiFamilyBits, MapHighNibbleToCategory) {
    const std::pair<unsigned, const char*> cases[] = {
        {0x00, "other"},  {0x10, "serif"},   {0x12, "serif"}, {0x20, "sans"},  {0x31, "mono"},
        {0x40, "script"}, {0x50, "display"}, {0x60, "other"}, {0xF0, "other"}, {0x02, "other"},
    };
    for (const auto& [bits, category] : cases) EXPECT_EQ(ff_category(bits), category) << bits;
}

TEST(GdiCallback, FirstReportNamesFamilyLaterOnlySharpensOther) {
    const SystemFamilyMap map = walk({
        report(L"Vesta", 0x00 | FIXED_PITCH),
        report(L"VESTA", 0x20),
        report(L"vesta", 0x10),  // already "sans": stays
        report(L"Lumen", 0x10),
        report(L"Lumen", 0x00),
    });
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, "vesta");
    EXPECT_EQ(map[0].second, (SystemFamily{"Vesta", "sans"}));
    EXPECT_EQ(map[1].first, "lumen");
    EXPECT_EQ(map[1].second, (SystemFamily{"Lumen", "serif"}));
}

TEST(GdiCallback, SkipsVerticalOemAndBlankNamesAndTrims) {
    const SystemFamilyMap map = walk({
        report(L"@Vesta", 0x20),
        report(L"Terminal OEM", 0x30),
        report(L"Fixedsys oem", 0x30),
        report(L"   ", 0x20),
        report(L"", 0x20),
        report(L"  Vesta Oem Sans \u3000", 0x20),  // "oem" inside the name is fine
        report(L"\u00C9toile", 0x40),
    });
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].second.name, "Vesta Oem Sans");
    EXPECT_EQ(map[0].first, "vesta oem sans");
    // Keys are in the comparison form the merge gives file family names.
    EXPECT_EQ(map[1].first, win::narrow(L"\u00E9toile"));
    EXPECT_EQ(map[1].second, (SystemFamily{win::narrow(L"\u00C9toile"), "script"}));
}

TEST(GdiCallback, FullFaceNameWithoutTerminator) {
    LOGFONTW lf{};
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'W');  // 32 units, no NUL
    lf.lfPitchAndFamily = 0x20;
    const SystemFamilyMap map = walk({lf});
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].second.name, std::string(LF_FACESIZE, 'W'));
}

TEST(GdiEnumeration, ListsThePrefixFontsUnderTheCallbackRules) {
    const auto font = wintest::test_font();
    if (font) {
        ASSERT_GT(AddFontResourceExW(font->c_str(), FR_PRIVATE, nullptr), 0);
    }
    const SystemFamilyMap map = family_categories();
    if (font) RemoveFontResourceExW(font->c_str(), FR_PRIVATE, nullptr);

    ASSERT_FALSE(map.empty());
    const std::set<std::string> categories{"serif", "sans",   "script", "display",
                                           "mono",  "symbol", "other"};
    std::set<std::string> keys;
    for (const auto& [key, family] : map) {
        EXPECT_TRUE(keys.insert(key).second) << "duplicate " << key;
        EXPECT_EQ(key, registry::lowered(family.name));
        EXPECT_FALSE(family.name.empty());
        EXPECT_NE(family.name.front(), '@') << family.name;
        EXPECT_FALSE(key.ends_with("oem")) << family.name;
        EXPECT_TRUE(categories.contains(family.category)) << family.category;
    }
    if (!font) GTEST_SKIP() << "QUIRELLE_TEST_FONT not set: probe font not checked";
    // The probe declares a monospaced design (post.isFixedPitch, PANOSE proportion 9).
    auto probe = std::find_if(map.begin(), map.end(),
                              [](const auto& item) { return item.first == "quirelle probe mono"; });
    ASSERT_NE(probe, map.end());
    EXPECT_EQ(probe->second, (SystemFamily{"Quirelle Probe Mono", "mono"}));
}

int CALLBACK first_family_bits(const LOGFONTW* logfont, const TEXTMETRICW*, DWORD, LPARAM out) {
    *reinterpret_cast<int*>(out) = logfont->lfPitchAndFamily & 0xF0;
    return 0;  // the first report is enough
}

// The family bits GDI reports for the face name, or -1 when it does not list it.
int gdi_family_bits(const std::string& face_name) {
    HDC dc = GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, win::widen(face_name).c_str(), LF_FACESIZE - 1);
    int bits = -1;
    EnumFontFamiliesExW(dc, &query, first_family_bits, reinterpret_cast<LPARAM>(&bits), 0);
    ReleaseDC(nullptr, dc);
    return bits;
}

TEST(GdiFamilyBits, TablesGiveWhatGdiReports) {
    // Fixture fonts and Debian's (through Wine's Z: drive): PANOSE blocks of text, sans,
    // monospaced and symbol designs, zero blocks with and without an IBM class, no OS/2.
    const std::string fixtures = QUIRELLE_FIXTURE_FONTS;
    const std::string debian = "/usr/share/fonts/";
    const std::string files[] = {
        fixtures + "/marlowe-text-regular.ttf",
        fixtures + "/os2-zero-panose.ttf",
        fixtures + "/no-os2.ttf",
        fixtures + "/pictos-symbol-cmap.ttf",
        fixtures + "/quirelle-ledger-fixed-pitch.ttf",
        debian + "truetype/dejavu/DejaVuSerif.ttf",
        debian + "truetype/dejavu/DejaVuSans.ttf",
        debian + "truetype/dejavu/DejaVuSansMono.ttf",
        debian + "opentype/urw-base35/C059-Roman.otf",
        debian + "opentype/urw-base35/D050000L.otf",
        debian + "opentype/urw-base35/StandardSymbolsPS.otf",
        debian + "opentype/inter/Inter-Regular.otf",
    };
    int compared = 0;
    for (const std::string& unix_path : files) {
        std::wstring path = L"Z:" + win::widen(unix_path);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const catalog::FontFile file(win::narrow(path));
        const catalog::Face face(file, 0);
        const catalog::Os2Class os2 = catalog::os2_class(face);
        const unsigned derived = classify::windows_family_bits(
            {.panose_family = os2.panose_family,
             .panose_serif = os2.panose_serif,
             .panose_proportion = os2.panose_proportion,
             .ibm_class = os2.ibm_class,
             .is_fixed_pitch = catalog::is_fixed_pitch(face)});
        const std::string name = catalog::name_text(face, 1);
        // GDI takes no font without an OS/2 table: nothing to compare.
        if (AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) == 0) continue;
        const int reported = gdi_family_bits(name);
        RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
        EXPECT_EQ(reported, int(derived)) << unix_path << " (" << name << ")";
        ++compared;
    }
    EXPECT_GE(compared, 5);  // the fixture fonts at least
}

}  // namespace
}  // namespace quirelle::gdi

// Threads that read outlines end cleanly: their FreeType library must outlive nothing of the
// thread's own (a thread_local one was closed after MinGW had freed the thread's storage, and
// the reading threads crashed as they ended).
TEST(OutlineMeasures, ReadingThreadsEndCleanly) {
    // A font with the letters measured, through Wine's Z: drive as the scan names files.
    const std::string font = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSerif.ttf";
    for (int round = 0; round < 24; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> measured{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                if (quirelle::catalog::shape::measure_face(font, 0).serif_ratio) ++measured;
            });
        for (auto& th : threads) th.join();
        ASSERT_EQ(measured.load(), 4);
    }
}
