// The font registry read from a real (Wine or Windows) registry: both hives, the indexes,
// the type-marker stripping and the folder tests.

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/merge.h"
#include "registry_internal.h"
#include "registry_win.h"
#include "system_font.h"
#include "text_win.h"
#include "win_fixture.h"

namespace quirelle::registry {
namespace {

using wintest::FontValues;
using wintest::ScopedEnv;
using wintest::TempDir;

// Both the name and the scope must match, because the same value name may stand in both hives. The
// pointer leads into the caller's vector and is valid only while that vector lives unchanged; null
// means no such entry.
const FontEntry* find_value(const std::vector<FontEntry>& entries, const std::string& value_name,
                            const std::string& scope) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const FontEntry& e) {
        return e.value_name == value_name && e.scope == scope;
    });
    return it == entries.end() ? nullptr : &*it;
}

// The registry module keeps what it has read between calls, so the cache is dropped before each
// test, to see the values that test writes, and after it, so that none of them reach the next one.
// The values go into the real hives; only LOCALAPPDATA is turned to a temporary folder. TearDown
// runs before the members are destroyed, so nothing should read the registry between the two, or
// the cache would fill again with values about to go.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { invalidate(); }
    void TearDown() override { invalidate(); }

    TempDir local_;
    ScopedEnv localappdata_{L"LOCALAPPDATA", local_.path().native()};
    FontValues values_;
};

TEST(RegistryTypeSuffix, StripsOneTrailingMarker) {
    // A parenthesised ending goes only when it is a known type word, in either letter case, or a
    // pair of numbers, which is why (Bold) stays. Blanks are trimmed on both sides of the marker:
    // "Vesta  (TrueType)  " has two before it and two after, and leaves "Vesta".
    const std::pair<const char*, const char*> cases[] = {
        {"Vesta Bold (TrueType)", "Vesta Bold"},
        {"Vesta (OpenType)", "Vesta"},
        {"Vesta (opentype)", "Vesta"},
        {"Vesta (ALL RES)", "Vesta"},
        {"Vesta (VGA Res)", "Vesta"},
        {"Small Fonts (120,96)", "Small Fonts"},
        {"Vesta  (TrueType)  ", "Vesta"},
        {"Vesta (TrueType) (TrueType)", "Vesta (TrueType)"},  // only one marker goes
        {"Vesta (TrueType) Bold", "Vesta (TrueType) Bold"},   // only at the very end
        {"Modern 8,10,12", "Modern 8,10,12"},                 // raster digits, no parentheses
        {"Vesta (Bold)", "Vesta (Bold)"},
        {"  Vesta  ", "Vesta"},
    };
    for (const auto& [name, display] : cases) EXPECT_EQ(strip_type_suffix(name), display) << name;
}

// The font folder is passed in as an argument, so these cases do not depend on the environment.
TEST(RegistryValueData, AbsoluteOrInsideTheSystemFontFolder) {
    const std::wstring fonts = L"C:\\Windows\\Fonts";
    // A bare name or a relative path is joined to the folder, while a path with a drive or a
    // server name comes back exactly as written, forward slashes included. The rooted case takes
    // only the drive, C:, from the folder.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"vestab.ttf", L"C:\\Windows\\Fonts\\vestab.ttf"},
        {L"sub\\vestab.ttf", L"C:\\Windows\\Fonts\\sub\\vestab.ttf"},
        {L"D:\\Fonts\\vestab.ttf", L"D:\\Fonts\\vestab.ttf"},
        {L"d:/fonts/vestab.ttf", L"d:/fonts/vestab.ttf"},
        {L"\\\\server\\fonts\\vestab.ttf", L"\\\\server\\fonts\\vestab.ttf"},
        {L"\\Fonts2\\vestab.ttf", L"C:\\Fonts2\\vestab.ttf"},  // rooted: the folder's drive
    };
    for (const auto& [data, path] : cases)
        EXPECT_EQ(resolve_font_path(data, fonts), path) << win::narrow(data);
}

TEST_F(RegistryTest, ReadsBothHivesUserFirst) {
    const std::wstring user_file = win::widen(user_font_dir()) + L"\\QuirelleVesta-Bold.ttf";
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Vesta Bold (TrueType)", user_file);
    // This has the same value name as the per-user one above, and both must come back as separate
    // entries, told apart by scope. Its data is a bare file name, to be resolved against the
    // system font folder. Writing here needs a process with rights to HKEY_LOCAL_MACHINE, which on
    // Windows means an elevated one.
    values_.set_text(HKEY_LOCAL_MACHINE, L"Quirelle Vesta Bold (TrueType)", L"quirelle-vestab.ttf");
    values_.set_text(HKEY_LOCAL_MACHINE, L"Quirelle Vesta Black (OpenType)",
                     L"  D:\\Fonts\\vk.otf ");

    const std::vector<FontEntry> entries = font_entries();
    const FontEntry* user = find_value(entries, "Quirelle Vesta Bold (TrueType)", "user");
    const FontEntry* machine = find_value(entries, "Quirelle Vesta Bold (TrueType)", "system");
    const FontEntry* absolute = find_value(entries, "Quirelle Vesta Black (OpenType)", "system");
    // This has to stop the test on failure, since all three pointers are dereferenced below.
    ASSERT_TRUE(user && machine && absolute);
    EXPECT_EQ(*user, (FontEntry{"Quirelle Vesta Bold (TrueType)", "Quirelle Vesta Bold",
                                win::narrow(user_file), "user"}));
    EXPECT_EQ(*machine, (FontEntry{"Quirelle Vesta Bold (TrueType)", "Quirelle Vesta Bold",
                                   system_font_dir() + "\\quirelle-vestab.ttf", "system"}));
    EXPECT_EQ(absolute->path, "D:\\Fonts\\vk.otf");  // trimmed, absolute as it stands
    EXPECT_EQ(absolute->display, "Quirelle Vesta Black");

    // Every per-user entry precedes every machine-wide one.
    auto first_system = std::find_if(entries.begin(), entries.end(),
                                     [](const FontEntry& e) { return e.scope == "system"; });
    // Everything from the first system entry to the end must be a system entry, so a user entry
    // further down fails the check. The range cannot be empty, as the machine entries were found
    // above.
    EXPECT_TRUE(std::all_of(first_system, entries.end(),
                            [](const FontEntry& e) { return e.scope == "system"; }));
}

TEST_F(RegistryTest, SkipsValuesThatAreNotText) {
    const DWORD number = 7;
    // Read as UTF-16 these bytes would be a usable file name, so it is the REG_BINARY type that
    // must rule the value out, not its content.
    const BYTE bytes[] = {'a', 0, 'b', 0, '.', 0, 't', 0, 't', 0, 'f', 0};
    // The literal's own closing NUL supplies the second terminator a REG_MULTI_SZ needs. sizeof
    // counts it: 13 units, 26 bytes.
    const wchar_t multi[] = L"a.ttf\0b.ttf\0";
    values_.set_raw(HKEY_CURRENT_USER, L"Quirelle Number", REG_DWORD, &number, sizeof number);
    values_.set_raw(HKEY_CURRENT_USER, L"Quirelle Bytes", REG_BINARY, bytes, sizeof bytes);
    values_.set_raw(HKEY_CURRENT_USER, L"Quirelle Multi", REG_MULTI_SZ, multi, sizeof multi);
    // This value and the two after it do have a text type, but no path is left once blanks are
    // trimmed. The zero-length one has no bytes at all, not even a NUL, so a reader must not
    // assume there is a terminator to take off.
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Empty", L"");
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Blank", L" \t ");
    values_.set_raw(HKEY_CURRENT_USER, L"Quirelle Zero Length", REG_SZ, L"", 0);
    // Unexpanded on purpose: the data is not an absolute path as it stands.
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Expand", L"%WINDIR%\\Fonts\\e.ttf",
                     REG_EXPAND_SZ);
    // Text stored without its terminating NUL still reads whole.
    const std::wstring bare = L"C:\\bare.ttf";
    // The size passed is 11 units, 22 bytes, with no room for a NUL. The reader has to go by the
    // stored length and keep the final letter.
    values_.set_raw(HKEY_CURRENT_USER, L"Quirelle Unterminated", REG_SZ, bare.data(),
                    static_cast<DWORD>(bare.size() * sizeof(wchar_t)));

    // Reading one hive directly keeps the machine's own fonts out of the result; the second
    // argument becomes the scope of the entries.
    const std::vector<FontEntry> entries = read_hive(HKEY_CURRENT_USER, "user");
    for (const char* name : {"Quirelle Number", "Quirelle Bytes", "Quirelle Multi",
                             "Quirelle Empty", "Quirelle Blank", "Quirelle Zero Length"})
        EXPECT_EQ(find_value(entries, name, "user"), nullptr) << name;
    const FontEntry* expand = find_value(entries, "Quirelle Expand", "user");
    ASSERT_NE(expand, nullptr);
    // Data that is not absolute is joined to the system font folder even when it comes from the
    // user's hive, and the variable stays in the path as literal text.
    EXPECT_EQ(expand->path, system_font_dir() + "\\%WINDIR%\\Fonts\\e.ttf");
    const FontEntry* unterminated = find_value(entries, "Quirelle Unterminated", "user");
    ASSERT_NE(unterminated, nullptr);
    EXPECT_EQ(unterminated->path, "C:\\bare.ttf");
}

TEST_F(RegistryTest, IndexesPreferPerUserEntries) {
    // Two collisions are set up, one for each index. The Twin values share a name and differ in
    // path, which tests the name index; the Shared values share a path and differ in name, which
    // tests the path index. In both the machine value is written first, so winning cannot come
    // from being written earlier.
    const std::wstring shared = win::widen(user_font_dir()) + L"\\QuirelleShared.ttf";
    values_.set_text(HKEY_LOCAL_MACHINE, L"Quirelle Twin (TrueType)", L"quirelle-twin.ttf");
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Twin (TrueType)", L"C:\\Elsewhere\\twin.ttf");
    values_.set_text(HKEY_LOCAL_MACHINE, L"Quirelle Shared Machine (TrueType)", shared);
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Shared User (TrueType)", shared);

    const auto names = name_index();
    ASSERT_TRUE(names.contains("quirelle twin"));
    EXPECT_EQ(names.at("quirelle twin").scope, "user");
    EXPECT_EQ(names.at("quirelle twin").path, "C:\\Elsewhere\\twin.ttf");

    const auto paths = path_index();
    // Path keys are lower-cased, so a lookup must put its path through the same function or it
    // will miss.
    const std::string key = lowered(win::narrow(shared));
    ASSERT_TRUE(paths.contains(key));
    EXPECT_EQ(paths.at(key).value_name, "Quirelle Shared User (TrueType)");
    EXPECT_TRUE(paths.contains("c:\\elsewhere\\twin.ttf"));

    // The copy the system draws with is the one the registry names for the face's full name,
    // the user's own first; a face the registry does not name has none.
    const catalog::FaceRef twin{"Regular", "C:\\Lib\\twin.ttf", 0, "Quirelle Twin"};
    // The answer is the path in the registry, not the C:\Lib path the face itself carries. The
    // match is made through the face's full name, its last field.
    EXPECT_EQ(system_font::file_for("Quirelle Twin", twin), "C:\\Elsewhere\\twin.ttf");
    const catalog::FaceRef stranger{"Regular", "C:\\Lib\\x.ttf", 0, "Quirelle Stranger"};
    EXPECT_FALSE(system_font::file_for("Quirelle Stranger", stranger).has_value());
}

TEST_F(RegistryTest, InvalidateRereadsTheRegistry) {
    // This check also fills the cache while the value does not exist yet. Without it the next
    // lookup would be the first read and would find the value.
    EXPECT_FALSE(name_index().contains("quirelle late"));
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Late (TrueType)", L"C:\\late.ttf");
    EXPECT_FALSE(name_index().contains("quirelle late"));  // cached until invalidated
    EXPECT_FALSE(path_index().contains("c:\\late.ttf"));   // built from the cached entries
    invalidate();
    // One invalidation must renew both indexes, since a fresh name index beside an old path index
    // would disagree about the same font.
    EXPECT_TRUE(name_index().contains("quirelle late"));
    EXPECT_TRUE(path_index().contains("c:\\late.ttf"));
}

TEST_F(RegistryTest, NonAsciiNamesAndPathsSurvive) {
    const std::wstring path = win::widen(user_font_dir()) + L"\\Vésta Ωmega.ttf";
    values_.set_text(HKEY_CURRENT_USER, L"Vésta Ωmega Grüße (TrueType)", path);
    const auto names = name_index();
    // Folding changes the length as well as the case: the sharp s becomes two letters, so Grüße is
    // found under grüsse. A key made by lowering letters one for one would not match.
    auto it = names.find(win::narrow(L"vésta ωmega grüsse"));  // case-folded
    ASSERT_NE(it, names.end());
    // Only the key is folded; the entry keeps the spelling of the registry value, less its type
    // marker.
    EXPECT_EQ(it->second.display, win::narrow(L"Vésta Ωmega Grüße"));
    EXPECT_EQ(it->second.path, win::narrow(path));
    EXPECT_TRUE(is_user_path(win::narrow(path)));
}

TEST_F(RegistryTest, RescueFillsFacelessFamilyFromTheRegistryValue) {
    // GDI knows "Quirelle Vesta Black"; the scan read its file under the family "Vesta".
    const std::string path = user_font_dir() + "\\QuirelleVesta.ttc";
    values_.set_text(HKEY_CURRENT_USER, L"Quirelle Vesta Black (TrueType)", win::widen(path));
    catalog::FaceRecord face0, face1;
    face0.path = path;
    face0.family = "Vesta";
    face0.subfamily = "Black";
    face0.full_name = "Vesta Black";
    face0.category = "display";
    face0.glyph_count = 321;
    // The second face lies in the same collection file and differs only in index and style, so the
    // path from the registry fits both of them.
    face1 = face0;
    face1.index = 1;
    face1.subfamily = "Black Italic";
    // The family starts with a name and nothing else, so whatever the checks below find in it was
    // filled in by the call.
    std::vector<catalog::FamilyRecord> families(1);
    families[0].name = "Quirelle Vesta Black";

    catalog::fill_from_registry(families, {face0, face1});
    EXPECT_EQ(families[0].name, "Quirelle Vesta Black");
    EXPECT_EQ(families[0].category, "display");
    EXPECT_EQ(families[0].glyph_count, 321);
    // Just one of the two faces is taken. Its reference carries the file's own full name, "Vesta
    // Black", while the family keeps the longer name it had.
    EXPECT_EQ(families[0].faces,
              (std::vector<catalog::FaceRef>{{"Black", path, 0, "Vesta Black"}}));
}

TEST(RegistryFolders, FollowWindirAndLocalAppData) {
    {
        ScopedEnv windir(L"WINDIR", L"C:\\Windows");
        ScopedEnv local(L"LOCALAPPDATA", L"C:\\Users\\ana\\AppData\\Local");
        EXPECT_EQ(system_font_dir(), "C:\\Windows\\Fonts");
        EXPECT_EQ(user_font_dir(), "C:\\Users\\ana\\AppData\\Local\\Microsoft\\Windows\\Fonts");
        // Paths are normalised before they are compared: the fourth case resolves to
        // C:\Windows\System32\x.ttf and so falls outside, though its text begins with the font
        // folder.
        const std::pair<const char*, bool> system_cases[] = {
            {"C:\\WINDOWS\\Fonts\\vesta.ttf", true},       // case ignored
            {"C:\\Windows\\FontsExtra\\vesta.ttf", true},  // plain prefix, not containment
            {"c:/windows/fonts/vesta.ttf", true},          // normalised to backslashes
            {"C:\\Windows\\Fonts\\..\\System32\\x.ttf", false},
            {"D:\\Windows\\Fonts\\vesta.ttf", false},
            {"", false},
        };
        for (const auto& [path, expected] : system_cases)
            EXPECT_EQ(is_system_path(path), expected) << path;
        EXPECT_TRUE(
            is_user_path("C:\\Users\\ANA\\AppData\\Local\\Microsoft\\Windows\\Fonts\\v.ttf"));
        // Lying under LOCALAPPDATA is not enough; the Microsoft\Windows part must be there too.
        EXPECT_FALSE(is_user_path("C:\\Users\\ana\\AppData\\Local\\Fonts\\v.ttf"));
        EXPECT_FALSE(is_user_path("C:\\Windows\\Fonts\\v.ttf"));
    }
    {
        ScopedEnv windir(L"WINDIR", std::nullopt);
        ScopedEnv local(L"LOCALAPPDATA", std::nullopt);
        // The system folder has a fixed default when WINDIR is missing, whereas the per-user
        // folder has none.
        EXPECT_EQ(system_font_dir(), "C:\\Windows\\Fonts");
        EXPECT_EQ(user_font_dir(), "");
        EXPECT_FALSE(
            is_user_path("C:\\Users\\ana\\AppData\\Local\\Microsoft\\Windows\\Fonts\\v.ttf"));
        // With no per-user folder to compare against, a bare file name must not pass as the
        // user's, and neither may the usual absolute path above.
        EXPECT_FALSE(is_user_path("v.ttf"));
    }
}

}  // namespace
}  // namespace quirelle::registry
