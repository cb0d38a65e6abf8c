#pragma once
// Shaping with HarfBuzz and drawing with QPainter from one face of a font file (see
// face_cache.h). Text is shaped as one run whose script, direction and language HarfBuzz
// guesses from the text, so Arabic, Devanagari or Thai come out joined and in visual order.
// Nothing falls back to another font: characters the face lacks draw nothing (their .notdef
// advance is kept so the rest stays in place).
//
//   render::FaceCache cache;                        // one per window
//   render::TextStyle style;
//   style.pixel_size = 24;
//   style.colour = palette.text().color();
//   render::draw_line(painter, cache, {face.path, face.index}, baseline, row_width,
//                     u"Sphinx of black quartz", style);

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "face_cache.h"

namespace quirelle::render {

// An OpenType feature setting, as HarfBuzz's hb_feature_t: value 0 turns a feature off
// (also one on by default, such as liga or kern), 1 on, n picks the n-th alternate. start
// and end are positions in the text as given (UTF-16 code units for QStringView, bytes for
// UTF-8), end exclusive; the default covers the whole text.
struct Feature {
    std::uint32_t tag = 0;
    std::uint32_t value = 1;
    unsigned start = 0;
    unsigned end = std::numeric_limits<unsigned>::max();
};

// A variation axis coordinate in user units ('wght' 700). Axes the face lacks are ignored.
struct Variation {
    std::uint32_t tag = 0;
    float value = 0;
};

// 'liga' -> the tag value; four ASCII characters.
constexpr std::uint32_t tag(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// A tag from text ("ss01"); shorter text is padded with spaces, as tags are.
inline std::uint32_t tag_of(std::string_view s) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4; ++i) out = (out << 8) | std::uint8_t(i < s.size() ? s[i] : ' ');
    return out;
}

struct TextStyle {
    qreal pixel_size = 16;
    QColor colour = Qt::black;  // colour glyphs keep their own colours
    std::vector<Feature> features;
    std::vector<Variation> variations;
};

// Shaped text: glyph ids of the face and pen positions relative to the start of the line
// on the baseline (y grows down, as in QPainter), in pixels.
struct ShapedLine {
    std::vector<std::uint32_t> glyphs;
    std::vector<QPointF> positions;
    std::vector<std::uint32_t> clusters;  // text position each glyph came from
    qreal advance = 0;                    // width of the whole line
    qreal ascent = 0;                     // the face's hhea/OS2 ascender, pixels, positive
    qreal descent = 0;                    // descender, pixels, positive
    int missing = 0;                      // glyphs the face lacked (.notdef)
};

// Shapes text with the face; empty (no glyphs) when the face is null.
ShapedLine shape(const Face* face, QStringView text, const TextStyle& style);
ShapedLine shape_utf8(const Face* face, std::string_view text, const TextStyle& style);

struct DrawResult {
    bool loaded = false;  // false: the face could not be loaded, nothing was drawn
    qreal advance = 0;    // of the whole line, drawn or clipped
    qreal ascent = 0;
    qreal descent = 0;
    int missing = 0;
    int drawn = 0;  // glyphs drawn (within the width, not .notdef)
};

// Draws the shaped line with its pen start at `baseline`, clipped to [x, x + max_width).
// Leaves the painter's state as it found it.
void draw(QPainter& painter, const Face& face, const ShapedLine& line, QPointF baseline,
          qreal max_width, const TextStyle& style, DrawResult* result = nullptr);

// Whether the face's GSUB or GPOS table has the feature (for any script).
bool has_feature(const Face& face, std::uint32_t tag);

// What the face offers the specimen tools, as the shaper that draws it reads the tables (a
// table it rejects offers nothing).
// A GSUB or GPOS FeatureList record, GSUB's first, in list order: its tag, and the name ID
// of a stylistic set's or character variant's FeatureParams (0 when none).
struct LayoutFeature {
    std::uint32_t tag = 0;
    unsigned label_name_id = 0;
};
std::vector<LayoutFeature> layout_features(const Face& face);
// An fvar axis: its range in user units (widened to hold the default), flags and name ID.
struct Axis {
    std::uint32_t tag = 0;
    float min = 0, def = 0, max = 0;
    unsigned flags = 0;
    unsigned name_id = 0;
};
std::vector<Axis> variation_axes(const Face& face);
// An fvar named instance: its name IDs and a coordinate per axis, in axis order.
struct NamedInstance {
    unsigned subfamily_name_id = 0;
    std::optional<unsigned> postscript_name_id;
    std::vector<float> coordinates;
};
std::vector<NamedInstance> named_instances(const Face& face);
// A table's bytes as the face has them (empty when absent).
QByteArray table_bytes(const Face& face, std::uint32_t tag);

// Loads (or finds) the face, shapes and draws in one call: what the list does per row.
DrawResult draw_line(QPainter& painter, FaceCache& cache, const FaceKey& key, QPointF baseline,
                     qreal max_width, QStringView text, const TextStyle& style);

}  // namespace quirelle::render
