#include "theme.h"

#include <stdexcept>
#include <string>

namespace quirelle::theme {

std::string_view Theme::color(std::string_view field) const {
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

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string_view contrast_on(std::string_view fill, const Theme& theme) {
    while (!fill.empty() && fill.front() == '#') fill.remove_prefix(1);
    if (fill.size() != 6) return theme.on_accent;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(fill[2 * i]);
        const int lo = hex_digit(fill[2 * i + 1]);
        // Not a colour at all: white text, as for any other unreadable fill.
        if (hi < 0 || lo < 0) return theme.on_accent;
        channel[i] = hi * 16 + lo;
    }
    // Rec. 709 luma weights on the stored values, deliberately without linearisation.
    const double luma = (0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2]) / 255.0;
    return luma > 0.62 ? theme.on_primary : theme.on_accent;
}

}  // namespace quirelle::theme
