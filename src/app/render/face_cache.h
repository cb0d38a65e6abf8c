#pragma once
// Faces read straight from font files, for drawing samples without Qt's font database: no
// family-name matching, no fallback, nothing per family at start-up. A face is loaded the
// first time it is asked for and kept in a cache bounded by bytes (least recently used goes
// first); a file that cannot be loaded is remembered as failed and reported once on stderr.

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct hb_face_t;
struct hb_font_t;
struct FT_FaceRec_;

namespace quirelle::render {

// A face of a font file: the catalog's FaceRef path and index.
struct FaceKey {
    std::string path;
    int index = 0;
    bool operator==(const FaceKey&) const = default;
};

struct FaceKeyHash {
    std::size_t operator()(const FaceKey& k) const noexcept;
};

// A rendered glyph: coverage in the pen colour, premultiplied, and where its top-left pixel
// lies from the (whole-pixel) pen position.
struct GlyphImage {
    QImage image;
    QPoint offset;
};

// One loaded face. HarfBuzz and FreeType read the same bytes: for a face of a collection
// (.ttc/.otc) those are the face's own tables cut out into a single-face font, so every
// consumer opens face 0 of its own data.
//
// Glyphs are rasterised with FreeType here, not through QRawFont: Qt 6.4 sets up every font
// loaded from bytes with a fontconfig match over all installed fonts, which at 20,000 fonts
// costs milliseconds per face.
class Face {
public:
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    hb_face_t* hb_face() const { return hb_face_; }
    hb_font_t* hb_font() const { return hb_font_; }  // scale = unitsPerEm (font units)
    unsigned units_per_em() const { return upem_; }
    // The glyph at a pixel size (device pixels), its pen x moved right by phase/4 pixel,
    // in a colour; null image for an empty or unreadable glyph. Kept until the face goes.
    const GlyphImage& glyph_image(unsigned glyph, qreal pixel_size, int phase, QRgb colour) const;
    // CBDT/sbix colour bitmaps: drawn from their PNGs (colour_glyph), not rasterised.
    bool has_colour_bitmaps() const { return colour_bitmaps_; }
    bool has_variations() const { return variable_; }
    // The decoded PNG of a colour glyph (null when it has none); decoded once, kept.
    QImage colour_glyph(unsigned glyph) const;
    // Bytes this face holds: the font data, an estimate of what is built from it, and the
    // glyph images rendered so far.
    std::size_t cost() const { return cost_ + glyph_bytes_; }

private:
    friend class FaceCache;
    Face() = default;
    static std::shared_ptr<Face> load(const QByteArray& file_bytes, int index, QString* error);

    QByteArray bytes_;
    hb_face_t* hb_face_ = nullptr;
    hb_font_t* hb_font_ = nullptr;
    unsigned upem_ = 1000;
    bool colour_bitmaps_ = false;
    bool variable_ = false;
    std::size_t cost_ = 0;
    struct GlyphKey {
        unsigned glyph;
        int size64;
        int phase;
        QRgb colour;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const noexcept;
    };
    FT_FaceRec_* ft_face_ = nullptr;
    mutable int ft_size64_ = 0;
    mutable std::size_t glyph_bytes_ = 0;
    mutable std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> glyph_images_;
    mutable std::unordered_map<unsigned, QImage> colour_glyphs_;
};

class FaceCache {
public:
    static constexpr std::size_t DEFAULT_BUDGET = 64u << 20;

    explicit FaceCache(std::size_t budget_bytes = DEFAULT_BUDGET);
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    // The face, loaded now if it is not in the cache; null when the file or index cannot be
    // loaded (then and on every later call, without touching the file again). The pointer
    // keeps the face alive even if the cache evicts it meanwhile.
    std::shared_ptr<const Face> face(const FaceKey& key);

    // Loaded faces stay within the budget, except that the face just asked for is kept even
    // when it alone is larger. Glyphs rendered while drawing with a face are counted at the
    // next call of face().
    void set_budget(std::size_t bytes);
    std::size_t budget() const { return budget_; }
    std::size_t bytes_in_use() const { return bytes_; }
    std::size_t face_count() const { return lru_.size(); }
    bool contains(const FaceKey& key) const { return index_.count(key) != 0; }
    bool failed(const FaceKey& key) const { return failed_.count(key) != 0; }
    // Drops every loaded face (failed ones stay remembered).
    void clear();

private:
    struct Entry {
        FaceKey key;
        std::shared_ptr<Face> face;
        std::size_t counted = 0;  // its cost as last added to bytes_
    };
    void recount(Entry& e);
    void trim(std::size_t keep_within);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<FaceKey, std::list<Entry>::iterator, FaceKeyHash> index_;
    std::unordered_set<FaceKey, FaceKeyHash> failed_;
};

}  // namespace quirelle::render
