#pragma once
// The window's one style sheet, built from a theme's colours. Widgets carry the names of
// their colour tokens as properties; the sheet maps every token to its colour, so a theme
// change is one new sheet. Widget-free.
//
// Properties a widget may carry (values are token names):
//   bg, fg      background and text colour
//   abg, afg    active (hovered or pressed) colours of a button
//   ring        "1": a 1-pixel focus ring, `line` unfocused and `blue` focused (entries)
// Flat buttons, sliders, scroll bars and combo boxes are styled by kind.

#include <functional>
#include <string>
#include <string_view>

namespace quirelle::rules {

// Colour tokens of a theme, in the theme's field order (cat excluded).
inline constexpr std::string_view THEME_TOKENS[] = {
    "bg",     "panel", "panel2", "ink",  "muted",  "line",       "orange",
    "yellow", "blue",  "pink",   "star", "extras", "on_primary", "on_accent"};

// color(token) gives "#rrggbb".
std::string window_style_sheet(const std::function<std::string(std::string_view)>& color);

}  // namespace quirelle::rules
