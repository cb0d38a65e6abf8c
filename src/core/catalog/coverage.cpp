#include "catalog/coverage.h"

namespace quirelle::catalog {

const std::array<Block, 40> SCRIPT_BLOCKS = {};
const std::array<Block, 14> EXTRA_BLOCKS = {};
const std::array<std::pair<std::string_view, std::string_view>, 10> FEATURE_LABELS = {};

std::vector<std::string> _coverage(std::span<const uint32_t>, std::span<const Block>, int) {
    return {};
}
bool _is_expert_feature(std::string_view) {
    return false;
}
std::vector<std::string> _expert_features(std::span<const std::string>) {
    return {};
}
std::string _feature_label(std::string_view tag) {
    return std::string(tag);
}

}  // namespace quirelle::catalog
