// The glyph chart of a face.

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/chart.h"
#include "sfnt_bytes.h"

using namespace quirelle::catalog;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(QUIRELLE_FIXTURE_FONTS) + "/" + name;
}

// Keeps order and repeats, so comparing titles also checks where a section stands in the chart.
std::vector<std::string> titles(const std::vector<ChartSection>& chart) {
    std::vector<std::string> out;
    for (auto& s : chart) out.push_back(s.first);
    return out;
}

// Characters of a section's text (separators removed), as code points.
std::u32string chars(const std::string& text) {
    // The lead byte gives the length n, and 0xFF >> (n + 1) masks off its length bits; the inner
    // loop then adds six bits from each following byte. For the euro sign, E2 82 AC, cp goes from
    // 0x2 to 0x82 to 0x20AC. The text must be well-formed UTF-8, as a stray continuation byte
    // would be taken for a two-byte lead.
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        // Only U+0020 is dropped; line breaks and the no-break space stay and count towards the
        // sizes tested below.
        if (cp != U' ') out += cp;
        i += n;
    }
    return out;
}

// In chart order, because the tests reach sections by index: 3 is Punctuation, 4 Currency and 5
// Math.
const std::vector<std::string> SAMPLES = {"Uppercase",   "Lowercase", "Numbers",
                                          "Punctuation", "Currency",  "Math"};

// A face mapping exactly these code points, written to a temporary file.
struct TempFace {
    fs::path path;
    explicit TempFace(const std::vector<sfnt::Group>& groups) {
        // The name varies only by process, so keep one TempFace alive at a time: a second would
        // write over the first one's file, and the first to go would delete it.
        path =
            fs::temp_directory_path() / ("quirelle-chart-" + std::to_string(::getpid()) + ".ttf");
        sfnt::write(path, sfnt::font({{"head", sfnt::head(1000)},
                                      {"cmap", sfnt::cmap({{{3, 10}, sfnt::format12(groups)}})}}));
    }
    ~TempFace() { fs::remove(path); }
};

}  // namespace

TEST(GlyphChart, WithoutKnownCharactersTheFullSamples) {
    // With no characters to go by, the samples come unfiltered, whether the path, the file or the
    // face index is what fails.
    for (auto chart :
         {glyph_chart(std::nullopt), glyph_chart(fixture("not-a-font.ttf")),
          glyph_chart(fixture("missing.ttf"), 3), glyph_chart(fixture("quirelle-trio.ttc"), 7)}) {
        ASSERT_EQ(titles(chart), SAMPLES);
        EXPECT_EQ(chart[0].second,
                  "A  B  C  D  E  F  G  H  I  J  K  L  M  N  O  P  Q  R  S  T  U  V  W  X  Y  Z");
        EXPECT_EQ(chars(chart[3].second).size(), 32u);
        EXPECT_EQ(chart[4].second,
                  "$  \u00a2  \u00a3  \u00a4  \u00a5  \u20ac  \u20b9  \u20a9  \u20aa  \u20b1");
        EXPECT_EQ(chars(chart[5].second),
                  U"\u00b1\u00d7\u00f7=\u2260\u2248\u221e\u221a\u2211\u03c0\u00b0\u00b5");
    }
}

TEST(GlyphChart, OnlyWhatTheFaceHas) {
    // Samples left without characters get no section, so 26 capitals give one section rather than
    // six.
    TempFace upper({{'A', 'Z', 1}});
    auto chart = glyph_chart(upper.path.string());
    ASSERT_EQ(chart.size(), 1u);
    EXPECT_EQ(chart[0].first, "Uppercase");
    EXPECT_EQ(chars(chart[0].second).size(), 26u);

    // Only code points outside every sample and row: the "Alphabet" fallback.
    auto math = glyph_chart(fixture("quirelle-mathlet.ttf"));
    ASSERT_EQ(titles(math), std::vector<std::string>{"Alphabet"});
    // 26 one-byte letters with two spaces between them take 26 + 25 * 2 = 76 bytes, so the first
    // line break must sit at offset 76.
    EXPECT_EQ(math[0].second.find('\n'), 3u * 26 - 2);
    EXPECT_EQ(std::count(math[0].second.begin(), math[0].second.end(), '\n'), 2);
}

TEST(GlyphChart, RowsLimitsAndNoRepeats) {
    // Full Latin-1 and Latin Extended, both Greek rows, 500 ideographs, currency and math rows.
    TempFace face({{0x20, 0x24F, 1},
                   {0x370, 0x3FF, 1},
                   {0x1F00, 0x1FFF, 1},
                   {0x20A0, 0x20CF, 1},
                   {0x2200, 0x2203, 1},
                   {0x4E00, 0x4FF3, 1},
                   {0xE000, 0xF8FF, 1}});
    auto chart = glyph_chart(face.path.string());
    std::vector<std::string> expected = SAMPLES;
    for (const char* t :
         {"Latin extras", "Greek", "Greek", "Chinese", "Currency", "Math", "Private Use"})
        expected.push_back(t);
    // Titles may repeat: the two Greek blocks are separate sections, and Currency and Math return
    // with what their samples left out. The six samples come first, so the rows checked below
    // start at index 6.
    ASSERT_EQ(titles(chart), expected);

    auto extras = chars(chart[6].second);
    // U+00A0 to U+024F offers 432 code points, so 96 is a cap and not the size of the row.
    EXPECT_EQ(extras.size(), 96u);
    EXPECT_EQ(extras.find(U'\u00a2'), std::u32string::npos);  // shown under Currency already
    EXPECT_EQ(extras.find(U'\u00b1'), std::u32string::npos);  // and under Math
    EXPECT_EQ(extras[0], U'\u00a0');

    EXPECT_EQ(chars(chart[7].second).size(), 64u);
    EXPECT_EQ(chars(chart[7].second).find(U'\u03c0'), std::u32string::npos);  // pi was in Math
    EXPECT_EQ(chart[9].second.find(' '), std::string::npos);  // ideographs without spaces
    EXPECT_EQ(chars(chart[9].second).size(), 64u);

    auto currency = chars(chart[10].second);  // the row minus the sample's signs
    // U+20A0 to U+20CF is 48 code points, and five of the ten sample signs lie in it.
    EXPECT_EQ(currency.size(), 48u - 5);
    EXPECT_EQ(currency.find(U'\u20ac'), std::u32string::npos);
    EXPECT_EQ(chars(chart[11].second), U"\u2200\u2201\u2202\u2203");
    EXPECT_EQ(chars(chart[12].second).size(), 128u);
}

TEST(GlyphChart, ScriptRowSpanLimit) {
    // Hangul syllables far into their row are outside the first 401 code points.
    TempFace face(
        {{'A', 'A', 1}, {0xAC00 + 401, 0xAC00 + 500, 1}, {0xAC00 + 400, 0xAC00 + 400, 1}});
    // Offset 400 is the 401st code point of the row, so it is the last one looked at; the hundred
    // syllables after it add nothing.
    auto chart = glyph_chart(face.path.string());
    ASSERT_EQ(titles(chart), (std::vector<std::string>{"Uppercase", "Hangul"}));
    EXPECT_EQ(chars(chart[1].second), std::u32string(1, char32_t(0xAC00 + 400)));
}
