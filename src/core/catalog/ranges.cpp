/*
 * Turns sets of code points into flat lists of half-open ranges, unites and searches such lists,
 * and reads the text of a glyph query. Encoding and merging both sort first and then sweep once,
 * which gives the increasing order that the membership search relies on. Query text in UTF-8 or
 * UTF-16 is widened to 32-bit units and handed to the UTF-32 overload, where surrogate pairs are
 * joined before the text is split into tokens. Parsing and classifying share one token matcher, so
 * they agree on what counts as a code notation.
 */
#include "catalog/ranges.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "text.h"

namespace quirelle::catalog {

namespace {

constexpr uint32_t kMaxCodepoint = 0x10FFFF;

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Collects code points in order of first appearance; a small query stays a linear scan.
class QueryBuilder {
public:
    void add(uint32_t cp) {
        // Up to 32 entries a search of the vector is enough; beyond that the hash set answers, so
        // a long pasted text does not cost quadratic time.
        if (out_.size() < 32) {
            if (std::find(out_.begin(), out_.end(), cp) != out_.end()) return;
        } else {
            // Runs once, at the 33rd distinct candidate: the set must first learn the entries that
            // were added without it, or they could be added again.
            if (seen_.empty()) seen_.insert(out_.begin(), out_.end());
            if (!seen_.insert(cp).second) return;
        }
        out_.push_back(cp);
    }
    // Moves the list out, so call it last.
    std::vector<uint32_t> take() { return std::move(out_); }

private:
    std::vector<uint32_t> out_;
    // Stays empty until out_ holds 32 entries.
    std::unordered_set<uint32_t> seen_;
};

}  // namespace

// Sorting and removing duplicates first lets one pass find the runs: {67, 65, 66, 97} becomes [65,
// 68, 97, 98], each end being one past the last member.
CodepointRanges encode_ranges(std::vector<uint32_t> codepoints) {
    std::sort(codepoints.begin(), codepoints.end());
    codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
    CodepointRanges out;
    if (codepoints.empty()) return out;
    uint32_t start = codepoints[0];
    uint32_t prev = start;
    for (size_t i = 1; i < codepoints.size(); ++i) {
        if (codepoints[i] != prev + 1) {
            out.push_back(start);
            out.push_back(prev + 1);
            start = codepoints[i];
        }
        prev = codepoints[i];
    }
    // The loop writes a run only when the next one begins, so the last run is still open here.
    out.push_back(start);
    out.push_back(prev + 1);
    return out;
}

namespace {

// Sorts the caller's pairs in place, then grows one current range until a pair starts beyond it.
CodepointRanges merge_pairs(std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    CodepointRanges out;
    if (pairs.empty()) return out;
    std::sort(pairs.begin(), pairs.end());
    auto [cur_start, cur_end] = pairs[0];
    for (size_t i = 1; i < pairs.size(); ++i) {
        const auto [s, e] = pairs[i];
        // Ends are exclusive, so equality means touching: [65, 68) and [68, 70) fuse into [65,
        // 70). The search needs this, as a repeated boundary would break the strict increase.
        if (s <= cur_end) {
            // The larger end is kept because a later pair may lie wholly inside the current one,
            // as [20, 30) does in [10, 50).
            cur_end = std::max(cur_end, e);
        } else {
            out.push_back(cur_start);
            out.push_back(cur_end);
            cur_start = s;
            cur_end = e;
        }
    }
    out.push_back(cur_start);
    out.push_back(cur_end);
    return out;
}

void collect_pairs(const CodepointRanges& list, std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
    for (size_t i = 0; i + 1 < list.size(); i += 2) pairs.emplace_back(list[i], list[i + 1]);
}

}  // namespace

CodepointRanges merge_ranges(std::span<const CodepointRanges> lists) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& list : lists) collect_pairs(list, pairs);
    return merge_pairs(pairs);
}

CodepointRanges merge_ranges(std::span<const CodepointRanges* const> lists) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto* list : lists) {
        // Null entries are allowed and add nothing.
        if (list != nullptr) collect_pairs(*list, pairs);
    }
    return merge_pairs(pairs);
}

bool has_codepoint(std::span<const uint32_t> ranges, uint32_t cp) {
    // Count of integers <= cp, by halving; written out so that a damaged (unsorted) list
    // gives a wrong answer rather than undefined behaviour.
    size_t lo = 0;
    size_t hi = ranges.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (ranges[mid] <= cp) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Starts and ends alternate, so an odd count means a range was entered and not left. In [65,
    // 68, 97, 98], 67 counts one boundary and is covered; 68 counts two and is not.
    return (lo & 1U) != 0;
}

bool family_has_glyphs(const FamilyRecord& family, std::span<const uint32_t> query) {
    if (family.cmap_ranges.empty()) return false;
    for (uint32_t cp : query) {
        if (!has_codepoint(family.cmap_ranges, cp)) return false;
    }
    return true;
}

std::u32string combine_surrogates(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above the base 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600.
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int64_t match_cp_token(std::u32string_view token) {
    size_t prefix = 0;
    if (token.size() >= 2 && (token[0] == 'U' || token[0] == 'u') && token[1] == '+') {
        prefix = 2;
    } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        prefix = 2;
    } else {
        return -1;
    }
    const size_t digits = token.size() - prefix;
    // Six digits can still exceed the Unicode maximum, as in U+110000, so the caller has to check
    // the value's range.
    if (digits < 2 || digits > 6) return -1;
    int64_t value = 0;
    for (size_t i = prefix; i < token.size(); ++i) {
        const int v = hex_value(token[i]);
        if (v < 0) return -1;
        value = value * 16 + v;
    }
    return value;
}

std::vector<uint32_t> parse_glyph_query(std::u32string_view raw) {
    const std::u32string text = combine_surrogates(raw);
    QueryBuilder result;
    size_t i = 0;
    while (i < text.size()) {
        // Tokens are split at white space as str.split() splits them.
        while (i < text.size() && text::is_space(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !text::is_space(text[i])) ++i;
        if (start == i) break;
        const std::u32string_view token(text.data() + start, i - start);
        if (const int64_t value = match_cp_token(token); value >= 0) {
            // A notation beyond the maximum is dropped whole; the continue keeps its letters and
            // digits from being looked up as characters.
            if (value <= kMaxCodepoint) result.add(uint32_t(value));
            continue;
        }
        for (char32_t c : token) {
            // A surrogate still here found no partner when the pairs were joined, so it is
            // skipped.
            if (!is_surrogate(c) && c <= kMaxCodepoint) result.add(uint32_t(c));
        }
    }
    return result.take();
}

GlyphQueryForm classify_glyph_query(std::u32string_view text) {
    bool any_token = false, all_codes = true, any_code = false, name_chars = true;
    bool letter_run = false;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text::is_space(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !text::is_space(text[i])) ++i;
        if (start == i) break;
        any_token = true;
        const std::u32string_view token = text.substr(start, i - start);
        const bool code = match_cp_token(token) >= 0;
        any_code = any_code || code;
        all_codes = all_codes && code;
        // Starts anew with each token, so letters parted by white space do not add up to a run.
        int run = 0;
        for (char32_t c : token) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            run = letter ? run + 1 : 0;
            letter_run = letter_run || run >= 2;
            name_chars = name_chars && (letter || (c >= '0' && c <= '9') || c == '-');
        }
    }
    // Must come before the all_codes test, which is still true when there were no tokens.
    if (!any_token) return GlyphQueryForm::Empty;
    if (all_codes) return GlyphQueryForm::CodePoints;
    // The any_code test matters for the 0x form, whose characters all suit a name: "face 0x41" is
    // Characters, not Name.
    if (!any_code && name_chars && letter_run) return GlyphQueryForm::Name;
    return GlyphQueryForm::Characters;
}

GlyphQueryForm classify_glyph_query(std::u16string_view text) {
    // Surrogates never make a name, joined or not.
    return classify_glyph_query(std::u32string_view(std::u32string(text.begin(), text.end())));
}

std::vector<uint32_t> parse_glyph_query(std::u16string_view text) {
    // Keep surrogate code units as they are; parsing joins the pairs.
    std::u32string units(text.begin(), text.end());
    return parse_glyph_query(std::u32string_view(units));
}

std::vector<uint32_t> parse_glyph_query(std::string_view utf8) {
    std::u32string cps;
    cps.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            ++i;  // not a lead byte
            continue;
        }
        if (i + len > n) break;
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 98 BA goes 0x2, 0x98, 0x263A.
            cp = (cp << 6) | (c & 0x3F);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (!ok || overlong || cp > kMaxCodepoint) {
            // Only the lead byte is skipped, so the bytes after it are tried again: in E2 41 42
            // the letters A and B are still read.
            ++i;
            continue;
        }
        cps.push_back(cp);
        i += len;
    }
    return parse_glyph_query(std::u32string_view(cps));
}

}  // namespace quirelle::catalog
