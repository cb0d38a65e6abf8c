#pragma once
// Window arithmetic: the right card's width rules, the detail wrap length and the place of
// the setup dialog. Widget-free.

#include <optional>
#include <string_view>
#include <utility>

namespace quirelle::rules {

// Fixed horizontal space of the body row besides the list card and the right card:
// margins 16+16, left card 268, gap 10, gap 10, grip 6, gap 4.
inline constexpr int BODY_FIXED_W = 330;
inline constexpr int LEFT_CARD_W = 268;

// Width the list card gets in a body `body_width` wide when the right card is `right_width`.
int list_card_width(int body_width, int right_width);

// The widest the right card may be now. `list_width` is the list card's width, or nothing
// while the body is not laid out yet.
int right_max(std::optional<int> list_width, int right_width, int right_min, int list_min);

// max(right_min, min(width, max_width)).
int clamp_right_width(long long width, int max_width, int right_min);

// Wrap length of the detail panel's texts for a right card `shell_width` wide.
int detail_wrap(int shell_width);

// A stored `right_width`: a decimal integer (optional sign), else nothing.
std::optional<int> parse_width_setting(std::string_view text);

// Top-left corner of a dialog over the main window: centred across, a third of the way
// down, never closer than 40 px to the main window's top-left corner.
std::pair<int, int> dialog_position(int main_x, int main_y, int main_w, int main_h, int dlg_w,
                                    int dlg_h);

}  // namespace quirelle::rules
