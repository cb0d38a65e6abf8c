#pragma once
// The families the system enumerates, with a coarse category each.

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

}  // namespace quirelle::gdi
