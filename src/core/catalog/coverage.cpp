/*
 * Turns a flat list of code point ranges into the names of the blocks it covers, and OpenType
 * feature tags into readable labels. coverage_of cuts a block table into pieces, has count_in
 * measure each piece against the ranges, then pools the counts by label and applies the threshold.
 * The range list must be sorted, disjoint, half-open start and end pairs, since the search and the
 * early exit rely on it. The feature functions are separate lookups, and nothing here keeps state
 * between calls.
 */
#include "catalog/coverage.h"

#include <algorithm>
#include <limits>

namespace quirelle::catalog {

// Rows that repeat a label pool their hits, so 6 characters in each Greek row make 12 for Greek.
// The rows do not overlap, so their order does not affect the result.
const std::array<Block, 40> SCRIPT_BLOCKS = {{
    {0x0000, 0x024F, "Latin"},    {0x1E00, 0x1EFF, "Latin"},
    {0x2C60, 0x2C7F, "Latin"},    {0xA720, 0xA7FF, "Latin"},
    {0x0370, 0x03FF, "Greek"},    {0x1F00, 0x1FFF, "Greek"},
    {0x0400, 0x052F, "Cyrillic"}, {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},   {0x0600, 0x06FF, "Arabic"},
    {0x0750, 0x077F, "Arabic"},   {0x08A0, 0x08FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},   {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},  {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"}, {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},  {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},  {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},      {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},  {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul"},   {0xAC00, 0xD7AF, "Hangul"},
    {0x13A0, 0x13FF, "Cherokee"}, {0x1400, 0x167F, "Canadian Aboriginal"},
    {0x1680, 0x169F, "Ogham"},    {0x16A0, 0x16FF, "Runic"},
    {0x1780, 0x17FF, "Khmer"},    {0x3040, 0x30FF, "Japanese"},
    {0x31F0, 0x31FF, "Japanese"}, {0x4E00, 0x9FFF, "Chinese"},
    {0x3400, 0x4DBF, "Chinese"},  {0xF900, 0xFAFF, "Chinese"},
}};

const std::array<Block, 14> EXTRA_BLOCKS = {{
    {0x2070, 0x209F, "Superscripts"},
    {0x20A0, 0x20CF, "Currency"},
    {0x2100, 0x214F, "Letterlike"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Math"},
    {0x2300, 0x23FF, "Technical"},
    {0x2460, 0x24FF, "Enclosed"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x1F300, 0x1FAFF, "Emoji"},
    {0xE000, 0xF8FF, "Private Use"},
}};

// Holds the same ten tags as EXPERT_FEATURES. A tag added only there would still count as expert,
// but feature_label would show it as the bare tag.
const std::array<std::pair<std::string_view, std::string_view>, 10> FEATURE_LABELS = {{
    {"smcp", "Small caps"},
    {"c2sc", "Caps \u2192 small caps"},
    {"swsh", "Swashes"},
    {"cswh", "Contextual swashes"},
    {"salt", "Stylistic alts"},
    {"dlig", "Discretionary ligatures"},
    {"hlig", "Historical ligatures"},
    {"titl", "Titling"},
    {"ornm", "Ornaments"},
    {"hist", "Historical forms"},
}};

namespace {

// Mapped code points of [a, b) and the lowest of them, from the flat list.
struct Hits {
    uint64_t count = 0;
    // Meaningful only when count is above zero.
    uint32_t first = 0;
};

// Binary search skips the ranges that end at or before a, then the walk clips each remaining one
// to [a, b). With ranges {0x41, 0x5B, 0x61, 0x7B} and the piece [0, 0x250), it adds 26 and 26,
// giving count 52 and first 0x41.
Hits count_in(std::span<const uint32_t> ranges, uint64_t a, uint64_t b) {
    Hits hits;
    // First pair whose end is above a: ends sit at odd positions.
    size_t lo = 0;
    size_t hi = ranges.size() / 2;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (ranges[2 * mid + 1] <= a) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (size_t p = lo; p < ranges.size() / 2; ++p) {
        const uint64_t s = std::max<uint64_t>(ranges[2 * p], a);
        const uint64_t e = std::min<uint64_t>(ranges[2 * p + 1], b);
        // Starts ascend, so no later range can reach into the piece either.
        if (ranges[2 * p] >= b) break;
        if (s >= e) continue;
        if (hits.count == 0) hits.first = uint32_t(s);
        hits.count += e - s;
    }
    return hits;
}

}  // namespace

std::vector<std::string> coverage_of(std::span<const uint32_t> ranges, std::span<const Block> table,
                                   int threshold) {
    std::vector<std::string> out;
    if (ranges.size() < 2 || table.empty()) return out;

    // Cut the code space at every row edge: inside one piece the owning row (the first row
    // that holds the piece) is fixed, so hits are counted per piece from the range list.
    std::vector<uint64_t> cuts;
    cuts.reserve(table.size() * 2);
    for (const Block& row : table) {
        if (row.first > row.last) continue;
        cuts.push_back(row.first);
        // Widened before adding, so a row ending at the largest 32-bit value does not wrap to 0.
        cuts.push_back(uint64_t(row.last) + 1);
    }
    std::sort(cuts.begin(), cuts.end());
    // Neighbouring rows share an edge, as Cyrillic and Armenian do at 0x0530; a duplicate would
    // only make an empty piece.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    struct Label {
        std::string_view name;
        uint64_t hits = 0;
        uint32_t first = std::numeric_limits<uint32_t>::max();
        bool seen = false;
    };
    std::vector<Label> labels;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const uint64_t a = cuts[k];
        const uint64_t b = cuts[k + 1];
        const Block* owner = nullptr;
        for (const Block& row : table) {
            // Testing the start of the piece is enough, because no row begins or ends inside it.
            if (row.first <= a && a <= row.last) {
                owner = &row;
                break;
            }
        }
        // Gaps between rows are pieces too, such as [0x0250, 0x0370) between Latin and Greek.
        if (owner == nullptr) continue;
        const Hits hits = count_in(ranges, a, b);
        if (hits.count == 0) continue;
        auto it = std::find_if(labels.begin(), labels.end(),
                               [&](const Label& l) { return l.name == owner->label; });
        if (it == labels.end()) {
            labels.push_back({owner->label});
            it = labels.end() - 1;
        }
        it->hits += hits.count;
        if (!it->seen || hits.first < it->first) it->first = hits.first;
        it->seen = true;
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label& x, const Label& y) { return x.first < y.first; });
    for (const Label& l : labels) {
        // The sign test comes first because a negative threshold cast to unsigned would be huge.
        // At zero or below, every label with at least one hit is kept.
        if (threshold <= 0 || l.hits >= uint64_t(threshold)) out.emplace_back(l.name);
    }
    return out;
}

bool is_expert_feature(std::string_view tag) {
    if (std::find(EXPERT_FEATURES.begin(), EXPERT_FEATURES.end(), tag) != EXPERT_FEATURES.end()) {
        return true;
    }
    // The prefix alone decides, so "ssty" is expert although feature_label finds no number in it
    // and returns the tag itself.
    return tag.starts_with("ss") || tag.starts_with("cv");
}

std::vector<std::string> expert_features(std::span<const std::string> sorted_tags) {
    std::vector<std::string> out;
    for (const std::string& tag : sorted_tags) {
        if (is_expert_feature(tag)) out.push_back(tag);
    }
    return out;
}

std::string feature_label(std::string_view tag) {
    for (const auto& [t, label] : FEATURE_LABELS) {
        if (t == tag) return std::string(label);
    }
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length test guards the two index reads. "ss07" gives 0 * 10 + 7, hence "Stylistic set 7"
    // without the leading zero.
    if (tag.size() == 4 && is_digit(tag[2]) && is_digit(tag[3])) {
        const int n = (tag[2] - '0') * 10 + (tag[3] - '0');
        if (tag.starts_with("ss")) return "Stylistic set " + std::to_string(n);
        if (tag.starts_with("cv")) return "Character variant " + std::to_string(n);
    }
    return std::string(tag);
}

}  // namespace quirelle::catalog
