/*
 * Computes the geometry and texts of the font list without measuring any text. layout_list walks
 * the families in the order given, stacks header and family rows on a running offset, and takes
 * headings from header_text and heights from row_height_for. The row height and the sample's
 * centre are built from the same gap and sample line functions, so a change to either moves both.
 * The preset and sample functions choose the phrase to draw.
 */
#include "rules/list_layout.h"

#include <algorithm>
#include <cmath>

#include "rules/filtering.h"

namespace quirelle::rules {

// The floor of 8 holds for small sizes: 28 gives 5 and becomes 8, while 64 gives 11.
int row_gap(int size) {
    return std::max(8, static_cast<int>(std::trunc(size * 0.18)));
}

int sample_line(double ratio, int size, double pixels_per_point) {
    const double r = std::min(ratio, MAX_LINE_RATIO);
    // Left to right, as the figures in the tests were computed: size × scaling × ratio.
    const int body = static_cast<int>(std::trunc(size * pixels_per_point * r));
    const int pad = std::max(4, static_cast<int>(std::trunc(size * 0.08)));
    // A low ratio must not make the line shorter than the size itself: ratio 0.5 at size 28 and
    // scale 1 gives 14 + 4 = 18, raised to 28. Ratio 1.35 gives 37 + 4 = 41.
    return std::max(body + pad, size);
}

// The final 14 is space below the sample. Size 28, ratio 1.35 and scale 1 give 28 + 8 + 41 + 14 =
// 91.
int row_height_for(double ratio, int size, double pixels_per_point) {
    return NAME_BAND + row_gap(size) + sample_line(ratio, size, pixels_per_point) + 14;
}

// Must keep the same terms above the sample as row_height_for, or the text drifts within its row.
// The 91 pixel row has its centre at 28 + 8 + 20 = 56.
int sample_centre(double ratio, int size, double pixels_per_point) {
    return NAME_BAND + row_gap(size) + sample_line(ratio, size, pixels_per_point) / 2;
}

std::vector<std::string> presets(std::string_view custom_phrase) {
    std::vector<std::string> out{std::string(FOX)};
    const std::string_view custom = trim(custom_phrase);
    if (!custom.empty()) out.emplace_back(custom);
    // Starts at 1 because entry 0 is FOX, already placed first.
    for (std::size_t i = 1; i < STATIC_PRESETS.size(); ++i) out.emplace_back(STATIC_PRESETS[i]);
    return out;
}

std::string next_preset(std::string_view current, const std::vector<std::string>& list) {
    // An empty list never enters the loop, so the modulo by its size is not reached.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == current) return list[(i + 1) % list.size()];
    return std::string(FOX);
}

std::string sample_text(std::string_view phrase) {
    std::string_view text = trim(phrase);
    if (text.empty()) text = FOX;
    // The first 80 code points: count UTF-8 lead bytes.
    std::size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        // Stops on the lead byte of the 81st code point, so the cut never splits a multi-byte
        // character; shorter text runs to its end.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == 80) break;
    }
    return std::string(text.substr(0, i));
}

int preview_size_from(long long raw) {
    if (raw == 0) return 28;
    // Clamps while still long long, so a huge value becomes 64 instead of being mangled by the
    // narrowing.
    return static_cast<int>(std::clamp<long long>(raw, 14, 64));
}

bool all_fonts_view(std::string_view category, std::string_view sort) {
    return category == "all" && sort != "Script";
}

// The result views the family record or constant text, so a caller may hold it only while the
// record stays unchanged.
std::string_view header_text(const catalog::FamilyRecord& family, std::string_view category,
                             std::string_view sort) {
    if (all_fonts_view(category, sort)) return {};
    if (sort == "Category") {
        const std::string_view key =
            family.category.empty() ? std::string_view("other") : family.category;
        const std::string_view label = category_label(key);
        return label.empty() ? std::string_view("Other") : label;
    }
    if (sort == "Script")
        return family.scripts.empty() ? std::string_view("Unspecified") : family.scripts.front();
    return {};
}

std::string upper(std::string_view text) {
    // Header texts are category labels and script names; ASCII covers the first, and a
    // script name outside ASCII keeps its letters as they are.
    std::string out(text);
    // Bytes of multi-byte UTF-8 characters lie outside a to z, so they pass through intact.
    for (auto& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return out;
}

ListLayout layout_list(const std::vector<const catalog::FamilyRecord*>& shown,
                       const LayoutInput& in,
                       const std::function<double(const catalog::FamilyRecord&)>& ratio_of) {
    ListLayout out;
    // Leaves room for a few headers; growing past it is harmless, since nothing points into rows.
    out.rows.reserve(shown.size() + 8);
    int y = 0;
    const bool all_view = all_fonts_view(in.category, in.sort);
    if (all_view) {
        // This header appears even when no family is shown, making the total height 40.
        out.header_texts.emplace_back(in.sort == "Recent" ? "RECENTLY USED" : "ALL FONTS");
        out.rows.push_back({RowKind::header, y, HEAD_H, out.header_texts.back(), nullptr});
        y += HEAD_H;
    }
    // Row heights depend on the ratio only; a catalog has few distinct ratios.
    double last_ratio = -1.0;
    int last_height = 0;
    std::string_view last_header;  // points into a family record or a constant
    bool have_header = false;
    const bool grouped = !all_view && (in.sort == "Category" || in.sort == "Script");
    for (const auto* f : shown) {
        if (grouped) {
            const std::string_view text = header_text(*f, in.category, in.sort);
            // Compares with the previous header only, so families must arrive already sorted by
            // group: Latin, Greek, Latin would produce three headers.
            if (!text.empty() && (!have_header || text != last_header)) {
                // The row's label views this string. Appending to a deque leaves its existing
                // elements in place, so earlier labels stay valid; a vector could move them.
                out.header_texts.push_back(upper(text));
                out.rows.push_back({RowKind::header, y, HEAD_H, out.header_texts.back(), nullptr});
                y += HEAD_H;
                last_header = text;
                have_header = true;
            }
        }
        const double ratio = ratio_of(*f);
        // Reuses the height while neighbouring families share a ratio; size and scale are fixed
        // for the whole call.
        if (ratio != last_ratio) {
            last_ratio = ratio;
            last_height = row_height_for(ratio, in.size, in.pixels_per_point);
        }
        out.rows.push_back({RowKind::family, y, last_height, f->name, f});
        y += last_height;
    }
    // A grouped view with no families adds no rows, and its height is still at least one pixel.
    out.total_h = std::max(y, 1);
    return out;
}

}  // namespace quirelle::rules
