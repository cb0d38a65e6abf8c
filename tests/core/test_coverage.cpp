/*
 * Checks how a font's set of code points becomes a list of script and symbol labels, and how
 * feature tags get theirs. Helpers build runs of code points and encode them as ranges;
 * coverage_of then counts hits per label and keeps the labels that reach a threshold, in order of
 * their first hit. A slow count, one code point at a time, serves as the yardstick for the range
 * arithmetic. The block tables are checked for overlaps as well, since a shared code point would
 * make the count depend on row order.
 */
#include <gtest/gtest.h>

#include <set>

#include "catalog/coverage.h"
#include "catalog/ranges.h"

using namespace quirelle::catalog;
using Labels = std::vector<std::string>;

namespace {

std::vector<uint32_t> span_of(uint32_t first, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

CodepointRanges ranges_of(std::initializer_list<std::vector<uint32_t>> parts) {
    // The parts are joined as given, without sorting; one test passes them in descending blocks,
    // so ordering is left to encode_ranges and coverage_of.
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return encode_ranges(all);
}

// The per-code-point rule, to check the range arithmetic against.
Labels coverage_by_codepoint(const std::vector<uint32_t>& sorted, std::span<const Block> table,
                             int threshold) {
    // A list and not a map, because the order in which labels are first hit is part of the result.
    // The input must be sorted and free of repeats, or order and counts go wrong.
    std::vector<std::pair<std::string, int>> hits;
    for (uint32_t cp : sorted) {
        for (const Block& row : table) {
            if (row.first <= cp && cp <= row.last) {
                // Looked up by label, so rows far apart that share one add to the same count.
                auto it = std::find_if(hits.begin(), hits.end(),
                                       [&](auto& h) { return h.first == row.label; });
                if (it == hits.end()) {
                    hits.emplace_back(std::string(row.label), 1);
                } else {
                    ++it->second;
                }
                // The first row that holds the code point takes it, so overlapping rows do not
                // count it twice.
                break;
            }
        }
    }
    Labels out;
    for (auto& [label, n] : hits) {
        // Reaching the threshold is enough.
        if (n >= threshold) out.push_back(label);
    }
    return out;
}

}  // namespace

TEST(Coverage, Thresholds) {
    struct Case {
        CodepointRanges ranges;
        Labels scripts;
        Labels extras;
    };
    // The pairs of rows sit on either side of a limit: 11 Greek code points are too few and 12 are
    // enough, 3 arrows are too few and 4 are enough. Six from each Greek block add up to 12.
    // Unassigned code points count like others, as U+0378 and U+0379 are among the twelve.
    const Case cases[] = {
        {ranges_of({span_of(0x370, 11)}), {}, {}},
        {ranges_of({span_of(0x370, 12)}), {"Greek"}, {}},
        {ranges_of({span_of(0x370, 6), span_of(0x1F00, 6)}), {"Greek"}, {}},
        {ranges_of({span_of(0x20, 95)}), {"Latin"}, {}},
        {ranges_of({span_of(0x2190, 4)}), {}, {"Arrows"}},
        {ranges_of({span_of(0x2190, 3)}), {}, {}},
        {ranges_of({span_of(0xE000, 400)}), {}, {"Private Use"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverage_of(c.ranges, SCRIPT_BLOCKS, SCRIPT_MIN_HITS), c.scripts);
        EXPECT_EQ(coverage_of(c.ranges, EXTRA_BLOCKS, EXTRA_MIN_HITS), c.extras);
    }
}

TEST(Coverage, FirstHitOrder) {
    // Both Japanese and Chinese pass here, so neither hides the other.
    const auto r = ranges_of({span_of(0x20, 95), span_of(0x391, 25), span_of(0x410, 64),
                              span_of(0x3041, 86), span_of(0x4E00, 20000)});
    EXPECT_EQ(coverage_of(r, SCRIPT_BLOCKS, SCRIPT_MIN_HITS),
              (Labels{"Latin", "Greek", "Cyrillic", "Japanese", "Chinese"}));
    // Chinese rows: 3400 comes before 4E00 by code point although it is listed after.
    const auto cjk = ranges_of({span_of(0x4E00, 5), span_of(0x3400, 20), span_of(0x3040, 20)});
    EXPECT_EQ(coverage_of(cjk, SCRIPT_BLOCKS, SCRIPT_MIN_HITS), (Labels{"Japanese", "Chinese"}));
}

TEST(Coverage, MatchesPerCodepointRuleOnMixedSets) {
    // Ranges that straddle row edges, gaps between rows and rows of one label far apart.
    const std::vector<std::vector<uint32_t>> sets = {
        span_of(0x0240, 0x40),   // Latin edge into IPA gap
        span_of(0x2C5A, 0x30),   // gap into Latin row 3
        span_of(0x1FF0, 0x80),   // Greek end into punctuation
        span_of(0x2060, 0x200),  // many extra rows
        span_of(0xD700, 0x300),  // Hangul end, surrogates
        span_of(0x1F2F0, 0x20),  // into Emoji
    };
    std::vector<uint32_t> all;
    for (const auto& s : sets) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // The third and fourth sets share U+2060 to U+206F, sixteen code points that the slow count
    // would take twice. unique removes only neighbours, so the sort has to come first.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const auto r = encode_ranges(all);
    // 1 lists every label that is hit at all, which shows stray hits at row edges that higher
    // thresholds would hide.
    for (int threshold : {1, 4, 12, 100}) {
        EXPECT_EQ(coverage_of(r, SCRIPT_BLOCKS, threshold),
                  coverage_by_codepoint(all, SCRIPT_BLOCKS, threshold));
        EXPECT_EQ(coverage_of(r, EXTRA_BLOCKS, threshold),
                  coverage_by_codepoint(all, EXTRA_BLOCKS, threshold));
    }
}

TEST(Coverage, OverlappingRowsCountForTheFirst) {
    const Block table[] = {{0x41, 0x5A, "Upper"}, {0x30, 0x7A, "Wide"}};
    // Upper takes 26 code points and leaves 3 to Wide. If Wide counted Upper's as well it would
    // have 29 and also pass the threshold of 26.
    const auto r = ranges_of({span_of(0x41, 26), span_of(0x61, 3)});
    EXPECT_EQ(coverage_of(r, table, 26), Labels{"Upper"});
    EXPECT_EQ(coverage_of(r, table, 3), (Labels{"Upper", "Wide"}));
}

TEST(BlockTables, ShapeAndNoOverlap) {
    EXPECT_EQ(SCRIPT_BLOCKS.size(), 40u);
    EXPECT_EQ(EXTRA_BLOCKS.size(), 14u);
    // Joined so that a script row is also compared with the extra rows: no code point may count in
    // both tables.
    std::vector<Block> all(SCRIPT_BLOCKS.begin(), SCRIPT_BLOCKS.end());
    all.insert(all.end(), EXTRA_BLOCKS.begin(), EXTRA_BLOCKS.end());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_LE(all[i].first, all[i].last);
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_TRUE(all[i].last < all[j].first || all[j].last < all[i].first)
                << all[i].label << " / " << all[j].label;
        }
    }
}

TEST(Features, ExpertTagsAndLabels) {
    struct Case {
        const char* tag;
        bool expert;
        const char* label;
    };
    // The expert test is looser than the labels: "ssty" and "ss1" pass it, but are not a set with
    // a two-digit number and so keep the tag as their label. Numbers lose their leading zero,
    // "cv01" becoming variant 1.
    const Case cases[] = {
        {"smcp", true, "Small caps"},
        {"c2sc", true, "Caps \u2192 small caps"},
        {"ss03", true, "Stylistic set 3"},
        {"ss20", true, "Stylistic set 20"},
        {"cv11", true, "Character variant 11"},
        {"cv01", true, "Character variant 1"},
        {"ssty", true, "ssty"},
        {"ss1", true, "ss1"},
        {"liga", false, "liga"},
        {"kern", false, "kern"},
        {"hist", true, "Historical forms"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_expert_feature(c.tag), c.expert) << c.tag;
        EXPECT_EQ(feature_label(c.tag), c.label) << c.tag;
    }
    const std::vector<std::string> tags = {"kern", "liga", "smcp", "ss01"};
    // Filters without reordering, and returns tags rather than labels.
    EXPECT_EQ(expert_features(tags), (Labels{"smcp", "ss01"}));
}
