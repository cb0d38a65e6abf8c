#include "face_cache.h"

#include <QFile>
#include <QFileInfo>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace quirelle::render {

namespace {

// Glyph caches, shaping plans and FreeType's face records built from the bytes; a rough
// figure, so that a thousand tiny fonts do not count as nothing.
constexpr std::size_t FACE_OVERHEAD = 32u << 10;
// Rendered glyphs kept per face, and decoded colour images; past either bound the face
// starts over (a list row needs about 40 small ones, a glyph chart a few hundred).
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

// Files from this size on are mapped, smaller ones read: unmapping costs a TLB flush, more
// than reading a font of a few hundred kilobytes (a scroll through a library drops faces by
// the thousand), while a 20 MB CJK collection is mostly never touched. Windows refuses to
// delete or replace a file while a view of it is mapped, so there every file is read and
// closed: removing or replacing a font on screen must not fail because it is drawn.
#ifdef Q_OS_WIN
constexpr qint64 MAP_FROM = std::numeric_limits<qint64>::max();
#else
constexpr qint64 MAP_FROM = 1 << 20;
#endif

// The file's bytes kept alive by its blob: mapped, or read (a small file, or one on a file
// system that cannot map).
struct FileBytes {
    QFile file;
    QByteArray read;
};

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

FileStamp FileStamp::of(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return {};
    return {info.size(), info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()};
}

FontData::~FontData() {
    hb_blob_destroy(blob_);
}

std::shared_ptr<const FontData> FontData::open(const std::string& path, QString* error) {
    std::shared_ptr<FontData> out(new FontData);
    out->stamp_ = FileStamp::of(path);
    auto bytes = std::make_unique<FileBytes>();
    bytes->file.setFileName(QString::fromStdString(path));
    if (!bytes->file.open(QIODevice::ReadOnly)) {
        *error = bytes->file.errorString();
        return nullptr;
    }
    const qint64 size = bytes->file.size();
    // HarfBuzz and FreeType take lengths as unsigned int and long.
    if (size > static_cast<qint64>(UINT_MAX)) {
        *error = QStringLiteral("the file is too large");
        return nullptr;
    }
    if (const uchar* mapped = size >= MAP_FROM ? bytes->file.map(0, size) : nullptr) {
        out->data_ = reinterpret_cast<const char*>(mapped);
        out->size_ = static_cast<std::size_t>(size);
    } else {
        bytes->read = bytes->file.readAll();
        // An open handle, too, keeps the file from being removed or replaced on Windows.
        bytes->file.close();
        out->data_ = bytes->read.constData();
        out->size_ = static_cast<std::size_t>(bytes->read.size());
    }
    out->blob_ = hb_blob_create(out->data_, static_cast<unsigned>(out->size_),
                                HB_MEMORY_MODE_READONLY, bytes.release(),
                                [](void* p) { delete static_cast<FileBytes*>(p); });
    return out;
}

Face::~Face() {
    if (ft_face_) FT_Done_Face(ft_face_);
    hb_font_destroy(hb_font_);
    hb_face_destroy(hb_face_);
}

std::shared_ptr<Face> Face::load(std::shared_ptr<const FontData> data, int index,
                                 QString* error) {
    const unsigned count = hb_face_count(data->blob());
    if (count == 0 || index < 0 || static_cast<unsigned>(index) >= count) {
        *error = count == 0
                     ? QStringLiteral("not a font file")
                     : QStringLiteral("the file has %1 face(s), no face %2").arg(count).arg(index);
        return nullptr;
    }
    std::shared_ptr<Face> face(new Face);
    face->data_ = std::move(data);
    const FontData& bytes = *face->data_;
    face->hb_face_ = hb_face_create(bytes.blob(), static_cast<unsigned>(index));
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
        // The face of a collection by its index, from the same bytes HarfBuzz reads.
        if (!ft_library() ||
            FT_New_Memory_Face(ft_library(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), index, &ft) != 0) {
            *error = QStringLiteral("the outlines cannot be read");
            return nullptr;
        }
        face->ft_face_ = ft;
        if (!FT_IS_SCALABLE(ft)) {
            *error = QStringLiteral("bitmap-only face");
            return nullptr;
        }
    }
    face->cost_ = FACE_OVERHEAD;
    return face;
}

GlyphImage Face::glyph_image(unsigned glyph, qreal pixel_size, int phase, QRgb colour) const {
    const GlyphKey key{glyph, static_cast<int>(pixel_size * 64 + 0.5), phase, colour};
    if (auto found = glyph_images_.find(key); found != glyph_images_.end()) return found->second;
    if (glyph_images_.size() >= KEPT_GLYPHS || glyph_bytes_ >= KEPT_GLYPH_BYTES) {
        glyph_images_.clear();
        colour_glyphs_.clear();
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
    if (colour_glyphs_.size() >= KEPT_GLYPHS || glyph_bytes_ >= KEPT_GLYPH_BYTES) {
        glyph_images_.clear();
        colour_glyphs_.clear();
        glyph_bytes_ = 0;
    }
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
    glyph_bytes_ += static_cast<std::size_t>(image.sizeInBytes()) + sizeof(QImage);
    colour_glyphs_.emplace(glyph, image);
    return image;
}

FaceCache::FaceCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

FaceCache::~FaceCache() = default;

FaceCache::Paint::Paint(FaceCache& cache) : cache_(cache) {
    if (cache_.paint_depth_++ == 0) ++cache_.paint_;
}

FaceCache::Paint::~Paint() {
    cache_.end_paint();
}

void FaceCache::end_paint() {
    if (--paint_depth_ > 0) return;
    for (Entry& e : lru_)
        if (e.paint == paint_) recount(e);
    trim(budget_);
}

FaceCache::File* FaceCache::current_file(const std::string& path) {
    const auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    const Clock::time_point now = Clock::now();
    if (now - it->second.checked < recheck_) return &it->second;
    it->second.checked = now;
    if (FileStamp::of(path) == it->second.stamp) return &it->second;
    // Replaced, rewritten or gone since: what was loaded or failed from it no longer holds.
    drop_file(path);
    return nullptr;
}

std::shared_ptr<const Face> FaceCache::face(const FaceKey& key) {
    // The face asked for last is the one drawn with since: its glyphs count now.
    if (!lru_.empty()) recount(lru_.front());
    File* file = current_file(key.path);
    if (auto it = index_.find(key); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        lru_.front().paint = paint_;
        trim(budget_);
        return lru_.front().face;
    }
    if (file && file->failed.count(key.index)) return nullptr;

    QString error;
    std::shared_ptr<const FontData> data = file ? file->data : nullptr;
    if (!data) {
        data = FontData::open(key.path, &error);
        // Changed since the failures were recorded, within the recheck interval.
        if (file && data && data->stamp() != file->stamp) {
            file->stamp = data->stamp();
            file->failed.clear();
        }
    }
    std::shared_ptr<Face> loaded = data ? Face::load(data, key.index, &error) : nullptr;
    if (!file) {
        file = &files_[key.path];
        file->stamp = data ? data->stamp() : FileStamp::of(key.path);
        file->checked = Clock::now();
    }
    if (!loaded) {
        file->failed.insert(key.index);
        std::fprintf(stderr, "quirelle: cannot draw from %s (face %d): %s\n", key.path.c_str(),
                     key.index, error.toUtf8().constData());
        std::fflush(stderr);
        return nullptr;
    }
    if (file->loaded++ == 0) {
        file->data = data;
        bytes_ += data->size();
    }
    lru_.push_front(Entry{key, loaded, loaded->cost(), paint_});
    index_.emplace(key, lru_.begin());
    bytes_ += loaded->cost();
    trim(budget_);
    return loaded;
}

bool FaceCache::failed(const FaceKey& key) const {
    const auto it = files_.find(key.path);
    return it != files_.end() && it->second.failed.count(key.index) != 0;
}

void FaceCache::forget(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) drop_file(path);
}

void FaceCache::set_budget(std::size_t bytes) {
    budget_ = bytes;
    trim(budget_);
}

void FaceCache::clear() {
    index_.clear();
    lru_.clear();
    bytes_ = 0;
    for (auto it = files_.begin(); it != files_.end();) {
        it->second.data.reset();
        it->second.loaded = 0;
        it = it->second.failed.empty() ? files_.erase(it) : std::next(it);
    }
}

void FaceCache::recount(Entry& e) {
    const std::size_t now = e.face->cost();
    bytes_ = bytes_ - e.counted + now;
    e.counted = now;
}

void FaceCache::evict(std::list<Entry>::iterator it) {
    bytes_ -= it->counted;
    const auto file = files_.find(it->key.path);
    if (file != files_.end() && --file->second.loaded == 0) {
        bytes_ -= file->second.data->size();
        file->second.data.reset();
        if (file->second.failed.empty()) files_.erase(file);
    }
    index_.erase(it->key);
    lru_.erase(it);
}

void FaceCache::drop_file(const std::string& path) {
    for (auto it = lru_.begin(); it != lru_.end();) {
        const auto next = std::next(it);
        if (it->key.path == path) evict(it);
        it = next;
    }
    files_.erase(path);
}

void FaceCache::trim(std::size_t keep_within) {
    // The front entry is the face in use, and an open paint keeps every face it asked for:
    // they stay even when over the budget.
    if (lru_.size() < 2) return;
    auto it = std::prev(lru_.end());
    while (bytes_ > keep_within && it != lru_.begin()) {
        const auto prev = std::prev(it);
        if (paint_depth_ == 0 || it->paint != paint_) evict(it);
        it = prev;
    }
}

}  // namespace quirelle::render
