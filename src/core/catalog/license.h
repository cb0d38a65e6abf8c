#pragma once
// Licence key and label from a face's name ID 13 (description) and 14 (URL).

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace quirelle::catalog {

struct LicensePattern {
    std::string_view key;
    std::string_view label;
    std::span<const std::string_view> needles;  // lower-case, plain substrings
};

extern const std::array<LicensePattern, 7> LICENSE_PATTERNS;

inline constexpr std::string_view LICENSE_OTHER_LABEL = "Licence stated in font";

struct LicenseMatch {
    std::string key;
    std::string label;

    bool operator==(const LicenseMatch&) const = default;
};

// ("none", "") for blank text; the first pattern row with a needle in the lower-cased
// "description url"; else ("other", "Licence stated in font").
LicenseMatch classify_license(std::string_view description, std::string_view url);

}  // namespace quirelle::catalog
