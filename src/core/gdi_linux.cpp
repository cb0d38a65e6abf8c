// System families on Linux: the family names of fontconfig's font list, categorised by their
// spacing alone (fontconfig has nothing like GDI's family bits).

#include "fontlist_linux.h"
#include "gdi.h"
#include "registry_internal.h"

namespace quirelle::gdi {

SystemFamilyMap family_categories() {
    const auto fonts = fontlist::_list_fonts();  // throws: a failed enumeration fails the scan
    // The same reading feeds the registry, so the scan's rescue matches files against the
    // fonts it enumerated rather than against an older reading.
    registry::_replace_entries(fontlist::_entries(fonts));
    return fontlist::_families(fonts);
}

std::optional<std::vector<std::string>> file_family_names() {
    try {
        return fontlist::_file_family_names();
    } catch (const std::exception&) {
        return std::nullopt;  // no fontconfig: every toolkit family stays
    }
}

}  // namespace quirelle::gdi
