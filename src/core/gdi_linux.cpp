// System families on Linux: the family names of fontconfig's font list, categorised by their
// spacing alone (fontconfig has nothing like GDI's family bits).

#include "fontlist_linux.h"
#include "gdi.h"
#include "registry_internal.h"

namespace quirelle::gdi {

SystemFamilyMap family_categories() {
    const auto fonts = fontlist::list_fonts();  // throws: a failed enumeration fails the scan
    // The same reading feeds the registry, so the scan's rescue matches files against the
    // fonts it enumerated rather than against an older reading.
    registry::replace_entries(fontlist::entries_of(fonts));
    return fontlist::families_of(fonts);
}

std::optional<std::vector<std::string>> file_family_names() {
    try {
        return fontlist::file_family_names();
    } catch (const std::exception&) {
        return std::nullopt;  // no fontconfig: every toolkit family stays
    }
}

}  // namespace quirelle::gdi
