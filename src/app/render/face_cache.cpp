#include "face_cache.h"

#include <QFile>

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
constexpr std::size_t KEPT_SIZES = 4;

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

Face::~Face() {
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
        QRawFont raw;
        raw.loadFromData(face->bytes_, 16, QFont::PreferDefaultHinting);
        if (!raw.isValid()) {
            *error = QStringLiteral("the outlines cannot be read");
            return nullptr;
        }
        face->sizes_.push_front(raw);
    }
    face->cost_ = static_cast<std::size_t>(face->bytes_.size()) + FACE_OVERHEAD;
    return face;
}

QRawFont Face::raw_font(qreal pixel_size) const {
    if (sizes_.empty()) return {};
    for (auto it = sizes_.begin(); it != sizes_.end(); ++it) {
        if (it->pixelSize() == pixel_size) {
            sizes_.splice(sizes_.begin(), sizes_, it);
            return sizes_.front();
        }
    }
    // Another size of the same engine: no new load of the bytes, no font matching.
    QRawFont sized = sizes_.front();
    sized.setPixelSize(pixel_size);
    sizes_.push_front(sized);
    if (sizes_.size() > KEPT_SIZES) sizes_.pop_back();
    return sized;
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
    if (auto it = index_.find(key); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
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
    lru_.push_front(Entry{key, loaded});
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

void FaceCache::trim(std::size_t keep_within) {
    // The front entry is the face in use; it stays even when it alone is over the budget.
    while (bytes_ > keep_within && lru_.size() > 1) {
        bytes_ -= lru_.back().face->cost();
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

}  // namespace quirelle::render
