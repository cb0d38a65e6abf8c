#include "face_cache.h"

#include <QFile>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace quirelle::render {

namespace {

// Glyph caches, shaping plans and FreeType's face records built from the bytes; a rough
// figure, so that a thousand tiny fonts do not count as nothing.
constexpr std::size_t FACE_OVERHEAD = 32u << 10;
// Rendered glyphs kept per face; past either bound the face starts over (a list row needs
// about 40 small ones, a glyph chart a few hundred).
constexpr std::size_t KEPT_GLYPHS = 2048;
constexpr std::size_t KEPT_GLYPH_BYTES = 4u << 20;

FT_Library ft_library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

// A blob over a QByteArray's data that keeps the (implicitly shared) array alive.
hb_blob_t* blob_of(const QByteArray& bytes) {
    auto* keep = new QByteArray(bytes);
    return hb_blob_create(keep->constData(), static_cast<unsigned>(keep->size()),
                          HB_MEMORY_MODE_READONLY, keep,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

// The tables of one face of a collection, written out as a font of its own.
QByteArray single_face_font(hb_face_t* face) {
    hb_face_t* builder = hb_face_builder_create();
    unsigned start = 0;
    hb_tag_t tags[32];
    for (;;) {
        unsigned n = 32;
        hb_face_get_table_tags(face, start, &n, tags);
        for (unsigned i = 0; i < n; ++i) {
            hb_blob_t* table = hb_face_reference_table(face, tags[i]);
            hb_face_builder_add_table(builder, tags[i], table);
            hb_blob_destroy(table);
        }
        if (n < 32) break;
        start += n;
    }
    hb_blob_t* out = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out, &length);
    QByteArray bytes(data, static_cast<qsizetype>(length));
    hb_blob_destroy(out);
    hb_face_destroy(builder);
    return bytes;
}

}  // namespace

std::size_t FaceKeyHash::operator()(const FaceKey& k) const noexcept {
    return std::hash<std::string>()(k.path) * 31 + static_cast<std::size_t>(k.index);
}

std::size_t Face::GlyphKeyHash::operator()(const GlyphKey& k) const noexcept {
    std::size_t h = k.glyph;
    h = h * 1000003u ^ static_cast<std::size_t>(k.size64);
    h = h * 1000003u ^ static_cast<std::size_t>(k.phase);
    return h * 1000003u ^ k.colour;
}

Face::~Face() {
    if (ft_face_) FT_Done_Face(ft_face_);
    hb_font_destroy(hb_font_);
    hb_face_destroy(hb_face_);
}

std::shared_ptr<Face> Face::load(const QByteArray& file_bytes, int index, QString* error) {
    hb_blob_t* file_blob = blob_of(file_bytes);
    const unsigned count = hb_face_count(file_blob);
    if (count == 0 || index < 0 || static_cast<unsigned>(index) >= count) {
        hb_blob_destroy(file_blob);
        *error = count == 0
                     ? QStringLiteral("not a font file")
                     : QStringLiteral("the file has %1 face(s), no face %2").arg(count).arg(index);
        return nullptr;
    }
    std::shared_ptr<Face> face(new Face);
    face->bytes_ = file_bytes;
    // TTC header tag: a collection, whatever its extension says.
    if (file_bytes.startsWith("ttcf")) {
        hb_face_t* member = hb_face_create(file_blob, static_cast<unsigned>(index));
        face->bytes_ = single_face_font(member);
        hb_face_destroy(member);
        hb_blob_destroy(file_blob);
        file_blob = blob_of(face->bytes_);
    }
    face->hb_face_ = hb_face_create(file_blob, 0);
    hb_blob_destroy(file_blob);
    // maxp.numGlyphs: zero when the tables are missing or cut short.
    if (hb_face_get_glyph_count(face->hb_face_) == 0) {
        *error = QStringLiteral("no glyphs (damaged or cut short)");
        return nullptr;
    }
    face->upem_ = hb_face_get_upem(face->hb_face_);
    face->hb_font_ = hb_font_create(face->hb_face_);
    hb_font_set_scale(face->hb_font_, static_cast<int>(face->upem_), static_cast<int>(face->upem_));
    face->colour_bitmaps_ = hb_ot_color_has_png(face->hb_face_);
    face->variable_ = hb_ot_var_has_data(face->hb_face_);
    if (!face->colour_bitmaps_) {
        FT_Face ft = nullptr;
        if (!ft_library() ||
            FT_New_Memory_Face(ft_library(),
                               reinterpret_cast<const FT_Byte*>(face->bytes_.constData()),
                               static_cast<FT_Long>(face->bytes_.size()), 0, &ft) != 0) {
            *error = QStringLiteral("the outlines cannot be read");
            return nullptr;
        }
        face->ft_face_ = ft;
        if (!FT_IS_SCALABLE(ft)) {
            *error = QStringLiteral("bitmap-only face");
            return nullptr;
        }
    }
    face->cost_ = static_cast<std::size_t>(face->bytes_.size()) + FACE_OVERHEAD;
    return face;
}

const GlyphImage& Face::glyph_image(unsigned glyph, qreal pixel_size, int phase,
                                    QRgb colour) const {
    const GlyphKey key{glyph, static_cast<int>(pixel_size * 64 + 0.5), phase, colour};
    if (auto found = glyph_images_.find(key); found != glyph_images_.end()) return found->second;
    if (glyph_images_.size() >= KEPT_GLYPHS || glyph_bytes_ >= KEPT_GLYPH_BYTES) {
        glyph_images_.clear();
        glyph_bytes_ = 0;
    }
    GlyphImage& out = glyph_images_[key];
    if (!ft_face_ || key.size64 <= 0) return out;
    if (ft_size64_ != key.size64) {
        // 72 dpi: points are pixels.
        if (FT_Set_Char_Size(ft_face_, 0, key.size64, 72, 72) != 0) return out;
        ft_size64_ = key.size64;
    }
    FT_Vector shift{static_cast<FT_Pos>(phase * 16), 0};  // quarter pixels in 26.6
    FT_Set_Transform(ft_face_, nullptr, &shift);
    // Light hinting (vertical only), as Qt's engine uses under fontconfig's usual hintslight.
    const FT_Error err =
        FT_Load_Glyph(ft_face_, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
    FT_Set_Transform(ft_face_, nullptr, nullptr);
    if (err != 0) return out;
    const FT_GlyphSlot slot = ft_face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
    QImage image(static_cast<int>(bm.width), static_cast<int>(bm.rows),
                 QImage::Format_ARGB32_Premultiplied);
    const int a0 = qAlpha(colour), r0 = qRed(colour), g0 = qGreen(colour), b0 = qBlue(colour);
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = src[x] * a0 / 255;
            dst[x] = qRgba(r0 * a / 255, g0 * a / 255, b0 * a / 255, a);
        }
    }
    glyph_bytes_ += static_cast<std::size_t>(image.sizeInBytes()) + sizeof(GlyphImage);
    out.image = std::move(image);
    out.offset = QPoint(slot->bitmap_left, -slot->bitmap_top);
    return out;
}

QImage Face::colour_glyph(unsigned glyph) const {
    auto found = colour_glyphs_.find(glyph);
    if (found != colour_glyphs_.end()) return found->second;
    QImage image;
    // The largest strike (hb_font_ has no ppem set); it is scaled down when drawn.
    hb_blob_t* png = hb_ot_color_glyph_reference_png(hb_font_, glyph);
    unsigned length = 0;
    const char* data = hb_blob_get_data(png, &length);
    if (length > 0)
        image =
            QImage::fromData(reinterpret_cast<const uchar*>(data), static_cast<int>(length), "PNG");
    hb_blob_destroy(png);
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    colour_glyphs_.emplace(glyph, image);
    return image;
}

FaceCache::FaceCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

FaceCache::~FaceCache() = default;

std::shared_ptr<const Face> FaceCache::face(const FaceKey& key) {
    // The face asked for last is the one drawn with since: its glyphs count now.
    if (!lru_.empty()) recount(lru_.front());
    if (auto it = index_.find(key); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        trim(budget_);
        return lru_.front().face;
    }
    if (failed_.count(key)) return nullptr;

    QString error;
    std::shared_ptr<Face> loaded;
    QFile file(QString::fromStdString(key.path));
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        loaded = Face::load(file.readAll(), key.index, &error);
    if (!loaded) {
        failed_.insert(key);
        std::fprintf(stderr, "quirelle: cannot draw from %s (face %d): %s\n", key.path.c_str(),
                     key.index, error.toUtf8().constData());
        std::fflush(stderr);
        return nullptr;
    }
    lru_.push_front(Entry{key, loaded, loaded->cost()});
    index_.emplace(key, lru_.begin());
    bytes_ += loaded->cost();
    trim(budget_);
    return loaded;
}

void FaceCache::set_budget(std::size_t bytes) {
    budget_ = bytes;
    trim(budget_);
}

void FaceCache::clear() {
    index_.clear();
    lru_.clear();
    bytes_ = 0;
}

void FaceCache::recount(Entry& e) {
    const std::size_t now = e.face->cost();
    bytes_ = bytes_ - e.counted + now;
    e.counted = now;
}

void FaceCache::trim(std::size_t keep_within) {
    // The front entry is the face in use; it stays even when it alone is over the budget.
    while (bytes_ > keep_within && lru_.size() > 1) {
        bytes_ -= lru_.back().counted;
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

}  // namespace quirelle::render
