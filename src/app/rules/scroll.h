#pragma once
// Scroll arithmetic of the font list: the offset's bounds, the scrollbar's span, the
// scrollbar's commands, the wheel, hit testing and keeping a band in view. The wheel's
// notch counting is shared by every scrolling part of the window.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/list_layout.h"

namespace quirelle::rules {

inline constexpr int WHEEL_STEP = 72;    // pixels per wheel notch and per scrollbar unit
inline constexpr int WHEEL_NOTCH = 120;  // wheel delta of one notch
inline constexpr int STAR_ZONE = 40;     // a press at x <= 40 on a family row acts on its star
inline constexpr int DRAW_MARGIN = 20;   // rows this close to the visible band are drawn too

int max_scroll(int total_h, int view_h);
int clamp_scroll(long long scroll_y, int total_h, int view_h);

// Offset change for a wheel delta: one notch away from the user scrolls up 72 pixels;
// part of a notch scrolls nothing.
int wheel_scroll(int delta);

// The whole notches (a multiple of WHEEL_NOTCH, with the sign of the wheel) in `delta` plus
// the part of a notch left over from earlier deltas in `rest`, which keeps the new part
// left over. Touchpads send small deltas: they add up to notches instead of each scrolling
// nothing. Turning the other way drops what was left.
int whole_notches(int delta, int& rest);

// Index of the first row that contains list position y, or -1.
int row_at(const std::vector<ListRow>& rows, long long y);

// The least scroll that shows the band [y, y + h); not yet clamped.
int ensure_visible(int y, int h, int scroll_y, int view_h);

// Whether a row is close enough to the visible band [scroll_y, scroll_y + view_h) to be drawn.
bool row_near_band(const ListRow& row, int scroll_y, int view_h);

// The family Up (-1) or Down (+1) selects: the first family when the selection is not
// shown, else the neighbour, held at the ends. Nothing when no family row exists.
std::optional<std::string_view> move_target(const std::vector<ListRow>& rows,
                                            std::optional<std::string_view> selected, int delta);

}  // namespace quirelle::rules
