// The scan over the machine's real fonts (Debian's /usr/share/fonts): one row for every
// family fontconfig lists, and almost every row with the data of a font file. The only test
// that reads the machine's own font configuration; the catalog it saves goes to a temporary
// data folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "catalog/scan.h"
#include "gdi.h"
#include "registry.h"

namespace fs = std::filesystem;

namespace {

TEST(RealFonts, EveryFontconfigFamilyHasARowAndAlmostAllHaveFaces) {
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "the Debian fonts are not installed";
    const fs::path root =
        fs::temp_directory_path() / ("quirelle-real-" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    unsetenv("FONTCONFIG_FILE");
    unsetenv("XDG_DATA_DIRS");
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);    // no per-user fonts
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);  // fontconfig's own cache, if stale
    setenv("APPDATA", (root / "appdata").c_str(), 1);

    const auto system = quirelle::gdi::family_categories();
    const auto doc = quirelle::catalog::scan_catalog();
    fs::remove_all(root);

    size_t faces = 0, no_glyphs = 0;
    for (const auto& family : doc.families) {
        faces += family.faces.size();
        if (family.glyph_count == 0) ++no_glyphs;
    }
    std::cout << faces << " face references, " << no_glyphs << " rows without glyphs\n";
    std::set<std::string> row_names;
    std::vector<std::string> empty;
    for (const auto& family : doc.families) {
        row_names.insert(family.name);
        if (family.faces.empty()) empty.push_back(family.name);
    }
    size_t missing = 0;
    for (const auto& [key, family] : system) {
        if (!row_names.contains(family.name)) {
            ++missing;
            ADD_FAILURE() << "no row for " << family.name;
        }
    }
    const double share = doc.families.empty() ? 0.0 : 100.0 * empty.size() / doc.families.size();
    std::cout << doc.files.size() << " files, " << system.size() << " fontconfig families, "
              << doc.families.size() << " rows, " << empty.size() << " without faces (" << share
              << "%)\n";
    for (const auto& name : empty) std::cout << "  empty: " << name << "\n";
    EXPECT_EQ(missing, 0u);
    EXPECT_LT(share, 1.0);
}

}  // namespace
