#pragma once
// The font list laid out arithmetically: header and family rows with pixel offsets.
// No text is measured; a family row's height follows from the preview size, the
// family's line ratio and the display's pixels per point.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace quirelle::rules {

inline constexpr int HEAD_H = 40;
inline constexpr int NAME_BAND = 28;
inline constexpr double MAX_LINE_RATIO = 5.6;
inline constexpr double DEFAULT_LINE_RATIO = 1.35;

inline constexpr std::string_view FOX = "The quick brown fox jumps over the lazy dog";
inline constexpr std::array<std::string_view, 4> STATIC_PRESETS = {
    FOX, "Handmade in small batches", "ABCDEFGHIJKLMNOPQRSTUVWXYZ  abcdefghijklmnopqrstuvwxyz",
    "0123456789  $18.00  50% off"};

// FOX, the saved custom phrase (trimmed) when there is one, then the other built-in phrases.
std::vector<std::string> presets(std::string_view custom_phrase);
// The phrase after current (compared whole, untrimmed), wrapping; FOX when current is none.
std::string next_preset(std::string_view current, const std::vector<std::string>& list);
// The sample line: the phrase trimmed, FOX when blank, at most 80 code points.
std::string sample_text(std::string_view phrase);

enum class RowKind { header, family };

struct ListRow {
    RowKind kind = RowKind::family;
    int y = 0;       // top, from the top of the whole list
    int height = 0;  // pixels
    // A header's upper-cased text (owned by the ListLayout) or the family's name.
    std::string_view label;
    const catalog::FamilyRecord* family = nullptr;  // nothing for a header
};

// Rows plus the storage of the header texts they point at. Move-only, so the views
// in rows never outlive their texts.
struct ListLayout {
    std::vector<ListRow> rows;
    int total_h = 1;
    std::deque<std::string> header_texts;

    ListLayout() = default;
    ListLayout(ListLayout&&) = default;
    ListLayout& operator=(ListLayout&&) = default;
    ListLayout(const ListLayout&) = delete;
    ListLayout& operator=(const ListLayout&) = delete;
};

int row_gap(int size);
// ratio: the family's stored line ratio (capped here at MAX_LINE_RATIO).
int sample_line(double ratio, int size, double pixels_per_point);
int row_height_for(double ratio, int size, double pixels_per_point);
// Vertical centre of the sample line, from a family row's top.
int sample_centre(double ratio, int size, double pixels_per_point);

// The preview size from the raw slider/spin value: 0 means 28; clamped to 14..64.
int preview_size_from(long long raw);

// True when the list shows one header for the whole list ("ALL FONTS"/"RECENTLY USED").
bool all_fonts_view(std::string_view category, std::string_view sort);

// Header text (not yet upper-cased) of a family in a grouped view; empty for none.
std::string_view header_text(const catalog::FamilyRecord& family, std::string_view category,
                             std::string_view sort);

std::string upper(std::string_view text);

struct LayoutInput {
    std::string_view category = "all";   // var_category
    std::string_view sort = "Category";  // var_sort
    int size = 28;
    double pixels_per_point = 1.0;
};

// ratio_of gives the line ratio of a family (DEFAULT_LINE_RATIO when it has none).
ListLayout layout_list(const std::vector<const catalog::FamilyRecord*>& shown,
                       const LayoutInput& in,
                       const std::function<double(const catalog::FamilyRecord&)>& ratio_of);

}  // namespace quirelle::rules
