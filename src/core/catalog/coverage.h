#pragma once
// Writing systems and extra glyph sets from a range list; expert OpenType features.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"

namespace quirelle::catalog {

struct Block {
    uint32_t first;  // inclusive
    uint32_t last;   // inclusive
    std::string_view label;
};

extern const std::array<Block, 40> SCRIPT_BLOCKS;
extern const std::array<Block, 14> EXTRA_BLOCKS;

inline constexpr int SCRIPT_MIN_HITS = 12;
inline constexpr int EXTRA_MIN_HITS = 4;

// Labels whose mapped code points (a code point counts for the first row that holds it)
// reach the threshold, in the order of each label's lowest mapped code point. Works on the
// flat range list, never per code point.
std::vector<std::string> coverage_of(std::span<const uint32_t> ranges, std::span<const Block> table,
                                   int threshold);

inline constexpr std::array<std::string_view, 10> EXPERT_FEATURES = {
    "c2sc", "cswh", "dlig", "hist", "hlig", "ornm", "salt", "smcp", "swsh", "titl"};

extern const std::array<std::pair<std::string_view, std::string_view>, 10> FEATURE_LABELS;

// One of EXPERT_FEATURES, or a tag beginning with "ss" or "cv".
bool is_expert_feature(std::string_view tag);
// The expert tags of a sorted tag list, in the same order.
std::vector<std::string> expert_features(std::span<const std::string> sorted_tags);
std::string feature_label(std::string_view tag);

}  // namespace quirelle::catalog
