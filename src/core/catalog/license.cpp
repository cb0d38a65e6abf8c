#include "catalog/license.h"

#include "text.h"

namespace quirelle::catalog {

namespace {

using namespace std::string_view_literals;

constexpr std::array kOfl = {"openfontlicense"sv, "open font license"sv, "scripts.sil.org/ofl"sv};
constexpr std::array kApache = {"apache license"sv, "www.apache.org/licenses"sv};
constexpr std::array kUfl = {"ubuntu font licence"sv, "ubuntu font license"sv};
constexpr std::array kMit = {"mit license"sv, "mit licence"sv};
constexpr std::array kNonCommercial = {"personal use only"sv, "non-commercial"sv,
                                       "noncommercial"sv,     "not for commercial"sv,
                                       "demo version"sv,      "demo font"sv};
constexpr std::array kCc = {"creative commons"sv, "creativecommons.org"sv};
constexpr std::array kMicrosoft = {"microsoft corporation"sv, "microsoft typography"sv};

}  // namespace

// The web-address needles: the OFL's published page (scripts.sil.org/OFL), the Apache
// licences' pages (www.apache.org/licenses/...), the Creative Commons host.
const std::array<LicensePattern, 7> LICENSE_PATTERNS = {{
    {"ofl", "SIL Open Font License", kOfl},
    {"apache", "Apache License", kApache},
    {"ufl", "Ubuntu Font Licence", kUfl},
    {"mit", "MIT License", kMit},
    {"noncommercial", "Personal / non-commercial", kNonCommercial},
    {"cc", "Creative Commons", kCc},
    {"microsoft", "Bundled with Windows", kMicrosoft},
}};

LicenseMatch classify_license(std::string_view description, std::string_view url) {
    std::string text;
    text.reserve(description.size() + 1 + url.size());
    text.append(description);
    text.push_back(' ');
    text.append(url);
    // A description of only (Unicode) white space is "none".
    if (text::is_blank(text)) return {"none", ""};
    // ASCII lower-casing is enough: every needle is ASCII, and no non-ASCII letter
    // lower-cases to a plain ASCII run that could complete one.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    for (const auto& row : LICENSE_PATTERNS) {
        for (std::string_view needle : row.needles) {
            if (text.find(needle) != std::string::npos) {
                return {std::string(row.key), std::string(row.label)};
            }
        }
    }
    return {"other", std::string(LICENSE_OTHER_LABEL)};
}

}  // namespace quirelle::catalog
