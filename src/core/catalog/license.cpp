#include "catalog/license.h"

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

// Python's str.isspace set, so that a description of only (Unicode) blanks is "none".
bool is_space_at(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) {
            ++i;
            return true;
        }
        return false;
    }
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    char32_t cp = 0;
    size_t len = 0;
    if ((b & 0xE0) == 0xC0) {
        cp = ((b & 0x1F) << 6) | (at(1) & 0x3F);
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        cp = ((b & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
        len = 3;
    } else {
        return false;
    }
    const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    if (space) i += len;
    return space;
}

bool is_blank(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (!is_space_at(s, i)) return false;
    }
    return true;
}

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
    if (is_blank(text)) return {"none", ""};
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
