#pragma once
// The families the system enumerates, with a coarse category each.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quirelle::gdi {

struct SystemFamily {
    std::string name;      // as the system reported it first
    std::string category;  // category key

    bool operator==(const SystemFamily&) const = default;
};

// Lower-cased name -> family, in enumeration order.
using SystemFamilyMap = std::vector<std::pair<std::string, SystemFamily>>;

// Throws std::runtime_error when the enumeration itself fails.
SystemFamilyMap family_categories();

// Every family name that some font file carries, whatever its format, as the system reports
// it; nothing when that cannot be told apart from the families the toolkit lists. Linux:
// fontconfig's font list, whose files carry no generic alias such as "Sans Serif". Windows:
// nothing, the toolkit lists GDI's families. Never throws.
std::optional<std::vector<std::string>> file_family_names();

}  // namespace quirelle::gdi
