/*
 * Does the integer arithmetic that divides the window body between the list card and the right
 * card, and places a dialog over the main window. The functions share no state; the ceiling
 * right_max finds is the kind of value clamp_right_width takes as `max_width`.
 */
#include "rules/panel.h"

#include <algorithm>
#include <charconv>

namespace quirelle::rules {

int list_card_width(int body_width, int right_width) {
    return body_width - BODY_FIXED_W - right_width;
}

int right_max(std::optional<int> list_width, int right_width, int right_min, int list_min) {
    if (!list_width) return std::max(right_min, right_width);
    // Negative when the list card is below its minimum, so the right card gives way: list 300,
    // list_min 360 and right 400 make 340, unless right_min is larger.
    const int slack = *list_width - list_min;
    return std::max(right_min, right_width + slack);
}

int clamp_right_width(long long width, int max_width, int right_min) {
    // right_min is applied last, so it wins over a smaller max_width. Comparing as long long
    // brings an oversized width into int range before the cast.
    return static_cast<int>(std::max<long long>(right_min, std::min<long long>(width, max_width)));
}

int detail_wrap(int shell_width) {
    return std::max(240, shell_width - 40);
}

std::optional<int> parse_width_setting(std::string_view text) {
    // Decimal digits with an optional sign and surrounding white space, as int() reads them.
    const auto b = text.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return std::nullopt;
    const auto e = text.find_last_not_of(" \t\r\n\f\v");
    text = text.substr(b, e - b + 1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars reads a minus but no plus. With the plus stripped, "+-5" would pass as -5.
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {
int floor_div(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
}  // namespace

std::pair<int, int> dialog_position(int main_x, int main_y, int main_w, int main_h, int dlg_w,
                                    int dlg_h) {
    return {main_x + std::max(40, floor_div(main_w - dlg_w, 2)),
            main_y + std::max(40, floor_div(main_h - dlg_h, 3))};
}

}  // namespace quirelle::rules
