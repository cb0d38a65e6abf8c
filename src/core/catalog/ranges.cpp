#include "catalog/ranges.h"

namespace quirelle::catalog {

CodepointRanges encode_ranges(std::vector<uint32_t>) {
    return {};
}
CodepointRanges merge_ranges(std::span<const CodepointRanges>) {
    return {};
}
CodepointRanges merge_ranges(std::span<const CodepointRanges* const>) {
    return {};
}
bool has_codepoint(std::span<const uint32_t>, uint32_t) {
    return false;
}
bool family_has_glyphs(const FamilyRecord&, std::span<const uint32_t>) {
    return false;
}
std::u32string _combine_surrogates(std::u32string_view text) {
    return std::u32string(text);
}
int64_t _match_cp_token(std::u32string_view) {
    return -1;
}
std::vector<uint32_t> parse_glyph_query(std::u32string_view) {
    return {};
}
std::vector<uint32_t> parse_glyph_query(std::u16string_view) {
    return {};
}
std::vector<uint32_t> parse_glyph_query(std::string_view) {
    return {};
}

}  // namespace quirelle::catalog
