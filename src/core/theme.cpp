/*
 * Looks up theme colours by name and measures how colours contrast. Both contrast functions parse
 * their input through channels(), then weigh the three channels differently: contrast_on applies a
 * quick threshold to the stored values, while contrast_ratio linearises them first. Text that does
 * not parse as a colour leads to a fallback result, whereas an unknown field name throws.
 */
#include "theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace quirelle::theme {

std::string_view Theme::color(std::string_view field) const {
    // Pointers to members let one table serve either theme. A string_view field added to Theme
    // needs a row here too, or asking for it by name throws; cat has another type and goes through
    // cat_color.
    const std::pair<std::string_view, std::string_view Theme::*> fields[] = {
        {"name", &Theme::name},
        {"bg", &Theme::bg},
        {"panel", &Theme::panel},
        {"panel2", &Theme::panel2},
        {"ink", &Theme::ink},
        {"muted", &Theme::muted},
        {"line", &Theme::line},
        {"orange", &Theme::orange},
        {"yellow", &Theme::yellow},
        {"blue", &Theme::blue},
        {"pink", &Theme::pink},
        {"star", &Theme::star},
        {"extras", &Theme::extras},
        {"on_primary", &Theme::on_primary},
        {"on_accent", &Theme::on_accent},
    };
    for (const auto& [key, member] : fields) {
        if (key == field) return this->*member;
    }
    throw std::invalid_argument("no colour field named '" + std::string(field) + "'");
}

std::optional<std::string_view> Theme::cat_color(std::string_view key) const {
    for (const auto& [k, colour] : cat) {
        if (k == key) return colour;
    }
    return std::nullopt;
}

const Theme& resolve_theme(std::optional<std::string_view> name) {
    return name && *name == "dark" ? DARK : LIGHT;
}

namespace {

// Takes either letter case; -1 marks a character that is no hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Red, green and blue, 0 to 255, of "#rrggbb" (any number of leading '#'s).
std::optional<std::array<int, 3>> channels(std::string_view colour) {
    while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
    // Counted after the '#'s are gone, so the short form "#fff" is rejected.
    if (colour.size() != 6) return std::nullopt;
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(colour[2 * i]);
        const int lo = hex_digit(colour[2 * i + 1]);
        // Checked before combining, because a -1 would otherwise blend into a wrong channel value.
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = hi * 16 + lo;
    }
    return out;
}

// WCAG 2's relative luminance: the sRGB channels linearised, then Rec. 709 weights.
double relative_luminance(const std::array<int, 3>& rgb) {
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        // Dark channels take the straight segment: 10 (0.039) is divided, 11 (0.043) already goes
        // through the power curve.
        linear[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

}  // namespace

std::string_view contrast_on(std::string_view fill, const Theme& theme) {
    // Not a colour at all: on_accent, as for any other fill the rule finds dark.
    const auto channel = channels(fill);
    if (!channel) return theme.on_accent;
    const auto [r, g, b] = *channel;
    // Rec. 709 luma weights on the stored values, deliberately without linearisation.
    const double luma = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
    // Yellow #ebb108 gives about 0.69 and takes on_primary; orange #f08306 gives about 0.57 and
    // takes on_accent.
    return luma > 0.62 ? theme.on_primary : theme.on_accent;
}

double contrast_ratio(std::string_view a, std::string_view b) {
    const auto ca = channels(a), cb = channels(b);
    if (!ca || !cb) return 1.0;
    const double la = relative_luminance(*ca), lb = relative_luminance(*cb);
    // Lighter over darker makes the argument order irrelevant, and the 0.05 keeps the divisor
    // above zero for black: 1.05 / 0.05 = 21 against white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quirelle::theme
