/*
 * Builds the titled rows of sample characters that show what a face contains. The face's character
 * map first filters six fixed samples, then supplies further rows from Latin, script and extra
 * code point ranges. The range rows share one set of characters already shown, so the order of the
 * steps decides which row a character lands in. When no map can be read, the fixed samples are
 * given unfiltered and the range rows are left out.
 */
#include "catalog/chart.h"

#include <initializer_list>
#include <string_view>
#include <unordered_set>

#include "catalog/coverage.h"
#include "catalog/face.h"
#include "catalog/ranges.h"
#include "text.h"

namespace quirelle::catalog {
namespace {

using Codes = std::u32string;

// Both ends are included. `last` must be below the largest char32_t value, or the counter would
// wrap and the loop never end.
Codes span_of(char32_t first, char32_t last) {
    Codes out;
    for (char32_t c = first; c <= last; ++c) out += c;
    return out;
}

const Codes LATIN_UPPER = span_of(U'A', U'Z');
const Codes LATIN_LOWER = span_of(U'a', U'z');
const Codes DIGITS = span_of(U'0', U'9');
// (_PUNCT is a macro of the Windows C headers.)
const Codes PUNCTUATION =
    span_of(0x21, 0x2F) + span_of(0x3A, 0x40) + span_of(0x5B, 0x60) + span_of(0x7B, 0x7E);
const Codes CURRENCY = U"$\u00A2\u00A3\u00A4\u00A5\u20AC\u20B9\u20A9\u20AA\u20B1";
const Codes MATH_SAMPLE = U"\u00B1\u00D7\u00F7=\u2260\u2248\u221E\u221A\u2211\u03C0\u00B0\u00B5";

constexpr char32_t LATIN_EXTRAS_FIRST = 0x00A0, LATIN_EXTRAS_LAST = 0x024F;
// The MAX values limit how many characters a row takes, while SCRIPT_ROW_SPAN limits how far past
// its first code point a script row is searched.
constexpr size_t LATIN_EXTRAS_MAX = 96, SCRIPT_ROW_MAX = 64, SCRIPT_ROW_SPAN = 400;
constexpr size_t EXTRA_ROW_MAX = 80, PRIVATE_USE_MAX = 128;

std::string join(const Codes& codes, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i) out += sep;
        text::append_utf8(out, codes[i]);
    }
    return out;
}

std::string spaced(const Codes& codes) {
    return join(codes, "  ");
}

CodepointRanges read_cmap(const std::optional<std::string>& path, int index) {
    // A negative index is refused before the cast below, which would turn it into a huge unsigned
    // one.
    if (!path || index < 0) return {};
    try {
        FontFile file(*path);
        Face face(file, unsigned(index));
        return face_cmap(face);
    } catch (...) {
        // Any failure to open or parse the font becomes an empty map, so the chart is still built.
        return {};
    }
}

}  // namespace

std::vector<ChartSection> glyph_chart(const std::optional<std::string>& path, int index) {
    const CodepointRanges cmap = read_cmap(path, index);
    auto has = [&](char32_t c) { return has_codepoint(cmap, uint32_t(c)); };

    std::vector<ChartSection> chart;
    std::unordered_set<char32_t> shown;
    // Every row goes through here so that its characters are recorded before a later range row is
    // gathered.
    auto add = [&](std::string title, const Codes& codes, std::string text) {
        for (char32_t c : codes)
            if (c != U' ') shown.insert(c);
        chart.emplace_back(std::move(title), std::move(text));
    };

    for (auto [title, sample] :
         std::initializer_list<std::pair<const char*, const Codes*>>{{"Uppercase", &LATIN_UPPER},
                                                                     {"Lowercase", &LATIN_LOWER},
                                                                     {"Numbers", &DIGITS},
                                                                     {"Punctuation", &PUNCTUATION},
                                                                     {"Currency", &CURRENCY},
                                                                     {"Math", &MATH_SAMPLE}}) {
        Codes kept;
        // An empty map lets every character through. The shown set is not consulted, so "$" can
        // stand in both Punctuation and Currency, and "=" in both Punctuation and Math.
        for (char32_t c : *sample)
            if (cmap.empty() || has(c)) kept += c;
        if (!kept.empty()) add(title, kept, spaced(kept));
    }

    if (!cmap.empty()) {
        // Walks a row in ascending order, taking what the face has and was not shown yet.
        auto take = [&](char32_t first, char32_t last, size_t limit) {
            Codes taken;
            // Only characters taken count towards the limit; missing or already shown ones are
            // passed over.
            for (char32_t c = first; c <= last && taken.size() < limit; ++c)
                if (has(c) && !shown.count(c)) taken += c;
            return taken;
        };
        // A pound sign already listed under Currency is not repeated here.
        Codes extras = take(LATIN_EXTRAS_FIRST, LATIN_EXTRAS_LAST, LATIN_EXTRAS_MAX);
        if (!extras.empty()) add("Latin extras", extras, spaced(extras));

        for (const Block& row : SCRIPT_BLOCKS) {
            // The samples and the extras row above already stand for Latin.
            if (row.label == "Latin") continue;
            // Bounds the search in large blocks: a row from 0x4E00 to 0x9FFF would stop at 0x4F90,
            // and characters beyond that are not looked for even if the row is still short.
            char32_t last = std::min<char32_t>(row.last, row.first + SCRIPT_ROW_SPAN);
            Codes taken = take(row.first, last, SCRIPT_ROW_MAX);
            if (taken.empty()) continue;
            // These labels must match the block table's spelling exactly, or the row falls back to
            // spaced text.
            bool unspaced =
                row.label == "Hangul" || row.label == "Chinese" || row.label == "Japanese";
            add(std::string(row.label), taken, unspaced ? join(taken, "") : spaced(taken));
        }
        for (const Block& row : EXTRA_BLOCKS) {
            // No span limit applies here, so the walk runs until the row ends or the limit is
            // reached.
            size_t limit = row.label == "Private Use" ? PRIVATE_USE_MAX : EXTRA_ROW_MAX;
            Codes taken = take(row.first, row.last, limit);
            if (!taken.empty()) add(std::string(row.label), taken, spaced(taken));
        }
    }

    // Happens only with a non-empty map that matched no row, since an empty one keeps all the
    // samples. The letters and digits here are therefore ones the map lacks.
    if (chart.empty())
        chart.emplace_back("Alphabet", spaced(LATIN_UPPER) + "\n" + spaced(LATIN_LOWER) + "\n" +
                                           spaced(DIGITS));
    return chart;
}

}  // namespace quirelle::catalog
