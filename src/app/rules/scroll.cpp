/*
 * Computes scroll offsets for a list of rows, in pixels, and finds rows by position or by keyboard
 * step. For the wheel, whole_notches gathers small deltas into multiples of WHEEL_NOTCH, which
 * wheel_scroll turns into pixels; the caller keeps `rest` between events. Offsets from
 * ensure_visible still need clamp_scroll.
 */
#include "rules/scroll.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quirelle::rules {

int max_scroll(int total_h, int view_h) {
    return std::max(0, total_h - std::max(view_h, 1));
}

int clamp_scroll(long long scroll_y, int total_h, int view_h) {
    return static_cast<int>(std::clamp<long long>(scroll_y, 0, max_scroll(total_h, view_h)));
}

int wheel_scroll(int delta) {
    // The division comes first and drops part notches: 119 gives 0, 240 gives -144.
    return -(delta / WHEEL_NOTCH) * WHEEL_STEP;
}

int whole_notches(int delta, int& rest) {
    if (delta == 0) return 0;  // a sideways wheel: the vertical rest stays
    if (rest != 0 && (delta > 0) != (rest > 0)) rest = 0;
    const long long sum = static_cast<long long>(delta) + rest;
    // With delta 100 and rest 50 the sum is 150: 30 stays in `rest` and 120 is returned.
    rest = static_cast<int>(sum % WHEEL_NOTCH);
    // The largest multiple of WHEEL_NOTCH an int holds, so a clamped result is still whole
    // notches.
    constexpr long long most = INT_MAX / WHEEL_NOTCH * WHEEL_NOTCH;
    return static_cast<int>(std::clamp<long long>(sum - rest, -most, most));
}

int row_at(const std::vector<ListRow>& rows, long long y) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].y <= y && y < static_cast<long long>(rows[i].y) + rows[i].height)
            return static_cast<int>(i);
    return -1;
}

int ensure_visible(int y, int h, int scroll_y, int view_h) {
    const int v = std::max(view_h, 1);
    if (y < scroll_y) return y;
    // Aligns the band's bottom with the view's: y 500, h 40 and a view of 300 at offset 100 give
    // 240.
    if (y + h > scroll_y + v) return y + h - v;
    return scroll_y;
}

bool row_near_band(const ListRow& row, int scroll_y, int view_h) {
    const int top = scroll_y, bottom = scroll_y + view_h;
    return row.y + row.height >= top - DRAW_MARGIN && row.y <= bottom + DRAW_MARGIN;
}

std::optional<std::string_view> move_target(const std::vector<ListRow>& rows,
                                            std::optional<std::string_view> selected, int delta) {
    std::vector<std::string_view> names;
    for (const auto& r : rows)
        if (r.kind == RowKind::family) names.push_back(r.label);
    if (names.empty()) return std::nullopt;
    if (!selected) return names.front();
    // `names` holds family rows only, so a step passes over rows of other kinds.
    const auto it = std::find(names.begin(), names.end(), *selected);
    if (it == names.end()) return names.front();
    const long long pos = std::clamp<long long>((it - names.begin()) + delta, 0,
                                                static_cast<long long>(names.size()) - 1);
    return names[static_cast<std::size_t>(pos)];
}

}  // namespace quirelle::rules
