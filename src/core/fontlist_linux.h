#pragma once
// fontconfig's font list, read once and in an order that does not depend on fontconfig:
// the source of both the system families and the registry entries on Linux.

#include <string>
#include <vector>

#include "gdi.h"
#include "registry.h"

namespace quirelle::fontlist {

struct ListedFont {
    bool user = false;  // the file lies in the per-user font folder or the home folder
    std::string path;
    int index = 0;                      // FC_INDEX: face index, named instance in the high 16 bits
    std::vector<std::string> families;  // FC_FAMILY values in fontconfig's order
    std::vector<std::string> full_names;  // FC_FULLNAME values in fontconfig's order
    int spacing = -1;                     // FC_SPACING, -1 when absent

    bool operator==(const ListedFont&) const = default;
};

// Every font that fontconfig lists under the configuration the environment names now
// (FONTCONFIG_FILE, XDG_*; a private configuration, read afresh on each call), whose file
// has a catalogued extension, in sort_fonts order. Throws std::runtime_error when
// fontconfig cannot be initialised or listed.
std::vector<ListedFont> list_fonts();

// Every family name (FC_FAMILY, all values) of every font fontconfig lists, of any file
// format, sorted and each once. Throws as list_fonts.
std::vector<std::string> file_family_names();

// Per-user fonts first, then by path, face index and the remaining fields, so that equal
// lists in any order sort alike.
void sort_fonts(std::vector<ListedFont>& fonts);

// The file lies inside the folder (whole path components, lexically normalised).
bool is_inside(const std::string& path, const std::string& folder);

// The system family map: every family name of every font, in list order (trimmed; "@"
// names and names ending in "oem" skipped; the first report names the family; an "other"
// category is replaced by a later "mono").
gdi::SystemFamilyMap families_of(const std::vector<ListedFont>& fonts);

// Registry entries in four runs (per-user full names, per-user family names, system full
// names, system family names), each in list order; a (name, path) pair only once.
std::vector<registry::FontEntry> entries_of(const std::vector<ListedFont>& fonts);

}  // namespace quirelle::fontlist
