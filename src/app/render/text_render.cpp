/*
 * Shapes text with HarfBuzz, paints the result with QPainter and reads layout and variation data
 * from a face. Both shape functions differ only in how they fill the buffer; shape_with does the
 * rest and returns pixel positions that depend on no painter. The drawing step then picks colour
 * bitmaps, outlines or images rasterised by the face. It reads size and axis coordinates from the
 * style again, so it needs the style the line was shaped with.
 */
#include "text_render.h"

#include <QPaintDevice>
#include <QPainterPath>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quirelle::render {

namespace {

// A font at the style's axis coordinates: its own hb_font_t, since a sub-font would take
// glyph advances and outlines from its parent's (default) coordinates.
struct VariedFont {
    hb_font_t* font = nullptr;
    // True only for a font created here; a borrowed one belongs to the face, which must outlive
    // this object.
    bool owned = false;
    VariedFont(const Face& face, const TextStyle& style) {
        if (style.variations.empty() || !face.has_variations()) {
            font = face.hb_font();
            return;
        }
        font = hb_font_create(face.hb_face());
        owned = true;
        const int upem = static_cast<int>(face.units_per_em());
        // Font units, as in the face's own font, so one factor of pixel size / units per em fits
        // both cases.
        hb_font_set_scale(font, upem, upem);
        std::vector<hb_variation_t> v;
        v.reserve(style.variations.size());
        for (const Variation& a : style.variations) v.push_back({a.tag, a.value});
        hb_font_set_variations(font, v.data(), static_cast<unsigned>(v.size()));
    }
    ~VariedFont() {
        if (owned) hb_font_destroy(font);
    }
    VariedFont(const VariedFont&) = delete;
    VariedFont& operator=(const VariedFont&) = delete;
};

// Shapes whatever fill puts into the buffer. A null face or a size of zero or less gives an empty
// line with zero metrics.
template <class Fill>
ShapedLine shape_with(const Face* face, const TextStyle& style, Fill fill) {
    ShapedLine line;
    if (!face || style.pixel_size <= 0) return line;
    VariedFont varied(*face, style);
    // Pixels per font unit: at 24 px and 1000 units per em it is 0.024, so an advance of 500
    // becomes 12 px.
    const qreal scale = style.pixel_size / face->units_per_em();

    hb_buffer_t* buffer = hb_buffer_create();
    fill(buffer);
    // Has to follow fill, because the guess is made from the buffer's text, and precede hb_shape,
    // which needs a direction.
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> features;
    features.reserve(style.features.size());
    for (const Feature& f : style.features) features.push_back({f.tag, f.value, f.start, f.end});
    hb_shape(varied.font, buffer, features.data(), static_cast<unsigned>(features.size()));

    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    line.glyphs.reserve(n);
    line.positions.reserve(n);
    line.clusters.reserve(n);
    // The pen stays in font units and is scaled on use. Offsets move one glyph without moving the
    // pen; y is negated because font units count upwards.
    qreal x = 0;
    for (unsigned i = 0; i < n; ++i) {
        line.glyphs.push_back(info[i].codepoint);
        line.clusters.push_back(info[i].cluster);
        line.positions.emplace_back((x + pos[i].x_offset) * scale, -pos[i].y_offset * scale);
        x += pos[i].x_advance;
        if (info[i].codepoint == 0) ++line.missing;
    }
    line.advance = x * scale;
    hb_buffer_destroy(buffer);

    // hhea (or OS/2 typo metrics where USE_TYPO_METRICS says so), as HarfBuzz reads them.
    hb_font_extents_t extents{};
    hb_font_get_h_extents(varied.font, &extents);
    line.ascent = extents.ascender * scale;
    // HarfBuzz gives the descender as negative below the baseline: -200 at a scale of 0.024
    // becomes 4.8.
    line.descent = -extents.descender * scale;
    return line;
}

// Glyph outlines from HarfBuzz into a QPainterPath, in pixels around the pen position.
struct PathSink {
    QPainterPath path;
    qreal scale = 1;
    QPointF origin;
    // With origin (10, 50) and scale 0.024, the font point (500, 700) lands at (22, 33.2).
    QPointF at(float x, float y) const { return origin + QPointF(x * scale, -y * scale); }
};

// Built on the first call and kept for the life of the program. The callbacks hold no state of
// their own: the PathSink arrives as draw data, so one table serves every call.
hb_draw_funcs_t* path_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                auto* s = static_cast<PathSink*>(d);
                s->path.moveTo(s->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                auto* s = static_cast<PathSink*>(d);
                s->path.lineTo(s->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y,
               void*) {
                auto* s = static_cast<PathSink*>(d);
                s->path.quadTo(s->at(cx, cy), s->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x,
               float c2y, float x, float y, void*) {
                auto* s = static_cast<PathSink*>(d);
                s->path.cubicTo(s->at(c1x, c1y), s->at(c2x, c2y), s->at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
                static_cast<PathSink*>(d)->path.closeSubpath();
            },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

// Clusters and feature ranges count UTF-16 code units here and bytes in shape_utf8: after a
// leading "é" the next character is at 1 here, at 2 there.
ShapedLine shape(const Face* face, QStringView text, const TextStyle& style) {
    return shape_with(face, style, [&](hb_buffer_t* b) {
        const int n = static_cast<int>(text.size());
        hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(text.utf16()), n, 0, n);
    });
}

ShapedLine shape_utf8(const Face* face, std::string_view text, const TextStyle& style) {
    return shape_with(face, style, [&](hb_buffer_t* b) {
        const int n = static_cast<int>(text.size());
        hb_buffer_add_utf8(b, text.data(), n, 0, n);
    });
}

void draw(QPainter& painter, const Face& face, const ShapedLine& line, QPointF baseline,
          qreal max_width, const TextStyle& style, DrawResult* result) {
    DrawResult r;
    r.loaded = true;
    r.advance = line.advance;
    r.ascent = line.ascent;
    r.descent = line.descent;
    r.missing = line.missing;

    // What lies within the width; .notdef boxes are not drawn (the face lacks the character).
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        // With a width of 100, a glyph at 99.5 stays and is clipped, one at 100 is dropped. The
        // loop goes on after a dropped glyph, since offsets can put a later one further left.
        if (line.glyphs[i] == 0 || line.positions[i].x() >= max_width) continue;
        glyphs.push_back(line.glyphs[i]);
        positions.push_back(line.positions[i]);
    }
    r.drawn = static_cast<int>(glyphs.size());
    // Filled before the early return, so the caller gets the metrics even when nothing is left to
    // draw. The drawn count includes spaces.
    if (result) *result = r;
    if (glyphs.isEmpty() || style.pixel_size <= 0) return;

    painter.save();
    // Ink may reach past the last pen position (and before the first): clip, do not guess.
    const qreal px = style.pixel_size;
    // Set before the transform is reset below, so the rectangle is read in the caller's
    // coordinates. Only the width is meant to cut: at 24 px there are 192 px of room above and
    // below the baseline. Intersecting keeps a clip the caller has set.
    painter.setClipRect(QRectF(baseline.x(), baseline.y() - 8 * px, max_width, 16 * px),
                        Qt::IntersectClip);
    const qreal scale = px / face.units_per_em();
    const bool plain_transform = painter.transform().type() <= QTransform::TxTranslate;

    if (face.has_colour_bitmaps()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QImage image = face.colour_glyph(glyphs[i]);
            // HarfBuzz measures height downwards from the top bearing, so it is negative. At scale
            // 0.024 a y_bearing of 800 and a height of -1000 put the top 19.2 px above the pen and
            // make the image 24 px tall, whatever the PNG's own size.
            hb_glyph_extents_t e{};
            if (image.isNull() || !hb_font_get_glyph_extents(face.hb_font(), glyphs[i], &e))
                continue;
            const QPointF pen = baseline + positions[i];
            painter.drawImage(QRectF(pen.x() + e.x_bearing * scale, pen.y() - e.y_bearing * scale,
                                     e.width * scale, -e.height * scale),
                              image);
        }
    } else if ((!style.variations.empty() && face.has_variations()) || !plain_transform) {
        // Outlines from HarfBuzz: they follow axis coordinates, and a rotated or scaled
        // painter gets them transformed rather than as stretched pixels.
        VariedFont varied(face, style);
        PathSink sink;
        sink.scale = scale;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            sink.origin = baseline + positions[i];
            hb_font_get_glyph_shape(varied.font, glyphs[i], path_funcs(), &sink);
        }
        // Contours may overlap, above all in variable fonts; the default odd-even rule would leave
        // holes there.
        sink.path.setFillRule(Qt::WindingFill);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(sink.path, style.colour);
    } else {
        // Rasterised at device pixels, pen x to a quarter pixel, y to a whole pixel.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Read before the reset below and added to each pen position by hand, so that rounding
        // sees the final device position.
        const QPointF shift(painter.transform().dx(), painter.transform().dy());
        const QRgb colour = style.colour.rgba();
        painter.resetTransform();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF pen = (baseline + positions[i] + shift) * dpr;
            // Pen x 10.3 gives pixel 10, phase 1; 10.9 rounds up to phase 4, which is phase 0 of
            // pixel 11. Floor rather than truncation keeps the phase positive left of zero: -0.25
            // is pixel -1, phase 3.
            const qreal fx = std::floor(pen.x());
            int phase = static_cast<int>(std::lround((pen.x() - fx) * 4));
            int x = static_cast<int>(fx);
            if (phase == 4) {
                phase = 0;
                ++x;
            }
            const GlyphImage g = face.glyph_image(glyphs[i], px * dpr, phase, colour);
            if (g.image.isNull()) continue;
            const QPoint at(x + g.offset.x(),
                            static_cast<int>(std::lround(pen.y())) + g.offset.y());
            // Dividing by the ratio makes one image pixel cover one device pixel: at ratio 2, an
            // image 20 pixels wide spans 10 units.
            painter.drawImage(QRectF(QPointF(at) / dpr, QSizeF(g.image.size()) / dpr), g.image);
        }
    }
    painter.restore();
}

// Reads the tags in pages of 64. count is both capacity and result, hence the reset each round: 70
// tags come as 64 and 6, and exactly 64 take a second, empty round.
bool has_feature(const Face& face, std::uint32_t tag) {
    for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        hb_tag_t tags[64];
        unsigned start = 0, count = 64;
        do {
            count = 64;
            hb_ot_layout_table_get_feature_tags(face.hb_face(), table, start, &count, tags);
            if (std::find(tags, tags + count, tag) != tags + count) return true;
            start += count;
        } while (count == 64);
    }
    return false;
}

// A tag may appear several times, once per list record; duplicates are kept. The list is read from
// 0 because the position in it is the feature index the name lookup needs.
std::vector<LayoutFeature> layout_features(const Face& face) {
    std::vector<LayoutFeature> out;
    for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        const unsigned count =
            hb_ot_layout_table_get_feature_tags(face.hb_face(), table, 0, nullptr, nullptr);
        std::vector<hb_tag_t> tags(count);
        unsigned n = count;
        hb_ot_layout_table_get_feature_tags(face.hb_face(), table, 0, &n, tags.data());
        for (unsigned i = 0; i < n; ++i) {
            hb_ot_name_id_t label = HB_OT_NAME_ID_INVALID;
            // FeatureParams: a stylistic set's UINameID, a character variant's
            // FeatUILabelNameID.
            hb_ot_layout_feature_get_name_ids(face.hb_face(), table, i, &label, nullptr, nullptr,
                                              nullptr, nullptr);
            out.push_back({tags[i], label == HB_OT_NAME_ID_INVALID ? 0u : label});
        }
    }
    return out;
}

std::vector<Axis> variation_axes(const Face& face) {
    const unsigned count = hb_ot_var_get_axis_infos(face.hb_face(), 0, nullptr, nullptr);
    std::vector<hb_ot_var_axis_info_t> infos(count);
    // In: room in the array; out: axes written. A face without axes gives an empty list.
    unsigned n = count;
    hb_ot_var_get_axis_infos(face.hb_face(), 0, &n, infos.data());
    std::vector<Axis> out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const hb_ot_var_axis_info_t& a = infos[i];
        out.push_back({a.tag, a.min_value, a.default_value, a.max_value,
                       static_cast<unsigned>(a.flags), a.name_id});
    }
    return out;
}

std::vector<NamedInstance> named_instances(const Face& face) {
    std::vector<NamedInstance> out;
    const unsigned count = hb_ot_var_get_named_instance_count(face.hb_face());
    const unsigned axes = hb_ot_var_get_axis_count(face.hb_face());
    for (unsigned i = 0; i < count; ++i) {
        NamedInstance instance;
        instance.subfamily_name_id = hb_ot_var_named_instance_get_subfamily_name_id(face.hb_face(), i);
        const hb_ot_name_id_t ps =
            hb_ot_var_named_instance_get_postscript_name_id(face.hb_face(), i);
        if (ps != HB_OT_NAME_ID_INVALID) instance.postscript_name_id = ps;
        // Room for every axis first, then cut to the number HarfBuzz wrote.
        instance.coordinates.resize(axes);
        unsigned n = axes;
        hb_ot_var_named_instance_get_design_coords(face.hb_face(), i, &n,
                                                   instance.coordinates.data());
        instance.coordinates.resize(n);
        out.push_back(std::move(instance));
    }
    return out;
}

QByteArray table_bytes(const Face& face, std::uint32_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face.hb_face(), tag);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // Copies the bytes, so the result stays valid once the blob is released.
    QByteArray out(data, static_cast<qsizetype>(length));
    hb_blob_destroy(blob);
    return out;
}

DrawResult draw_line(QPainter& painter, FaceCache& cache, const FaceKey& key, QPointF baseline,
                     qreal max_width, QStringView text, const TextStyle& style) {
    DrawResult r;
    // Held until the end, so the face survives an eviction while it is being drawn.
    const std::shared_ptr<const Face> face = cache.face(key);
    if (!face) return r;
    draw(painter, *face, shape(face.get(), text, style), baseline, max_width, style, &r);
    return r;
}

}  // namespace quirelle::render
