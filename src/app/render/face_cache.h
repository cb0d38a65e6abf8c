#pragma once
// Faces read straight from font files, for drawing samples without Qt's font database: no
// family-name matching, no fallback, nothing per family at start-up. A face is loaded the
// first time it is asked for and kept in a cache bounded by bytes (least recently used goes
// first); a file that cannot be loaded is remembered as failed and reported once on stderr.
//
// Faces are known by their file's identity (path, size, modification time): a file that
// changes on disk is loaded again, also one that failed before. The file is looked at again
// at most once per recheck interval; whoever changes font files itself calls forget().

#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct hb_blob_t;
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

// What tells one content of a path from another without reading it.
struct FileStamp {
    std::int64_t size = -1;  // -1: no such file
    std::int64_t modified_ms = 0;
    bool operator==(const FileStamp&) const = default;
    static FileStamp of(const std::string& path);
};

// A rendered glyph: coverage in the pen colour, premultiplied, and where its top-left pixel
// lies from the (whole-pixel) pen position.
struct GlyphImage {
    QImage image;
    QPoint offset;
};

// The bytes of one font file, mapped (a small file: read) once and shared by every face of
// it that is loaded: a collection's faces are read in place by index.
class FontData {
public:
    ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
    // Null, with the reason, when the file cannot be opened.
    static std::shared_ptr<const FontData> open(const std::string& path, QString* error);

    hb_blob_t* blob() const { return blob_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    const FileStamp& stamp() const { return stamp_; }

private:
    FontData() = default;
    hb_blob_t* blob_ = nullptr;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    FileStamp stamp_;
};

// One loaded face. HarfBuzz reads it from the shared file data by face index, FreeType from
// the same bytes.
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
    // in a colour; null image for an empty or unreadable glyph.
    GlyphImage glyph_image(unsigned glyph, qreal pixel_size, int phase, QRgb colour) const;
    // CBDT/sbix colour bitmaps: drawn from their PNGs (colour_glyph), not rasterised.
    bool has_colour_bitmaps() const { return colour_bitmaps_; }
    bool has_variations() const { return variable_; }
    // The decoded PNG of a colour glyph (null when it has none); decoded once, kept.
    QImage colour_glyph(unsigned glyph) const;
    // Bytes this face holds of its own: an estimate of what is built from the file, the
    // glyph images rendered and the colour images decoded so far.
    std::size_t cost() const { return cost_ + glyph_bytes_; }
    // Bytes of the font file, shared with the file's other faces.
    std::size_t data_bytes() const { return data_->size(); }
    // The file as it was when the face was loaded.
    const FileStamp& stamp() const { return data_->stamp(); }

private:
    friend class FaceCache;
    Face() = default;
    static std::shared_ptr<Face> load(std::shared_ptr<const FontData> data, int index,
                                      QString* error);

    std::shared_ptr<const FontData> data_;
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
    static constexpr std::chrono::milliseconds RECHECK_INTERVAL{500};

    explicit FaceCache(std::size_t budget_bytes = DEFAULT_BUDGET);
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    // While one lives, the faces asked for are not evicted: a paint that draws more than the
    // budget holds still draws each of them once (and the budget is kept again when the
    // last one ends). Paints may nest.
    class Paint {
    public:
        explicit Paint(FaceCache& cache);
        ~Paint();
        Paint(const Paint&) = delete;
        Paint& operator=(const Paint&) = delete;

    private:
        FaceCache& cache_;
    };

    // The face, loaded now if it is not in the cache or its file changed since; null when
    // the file or index cannot be loaded (then and on every later call until the file
    // changes, without reading it again). The pointer keeps the face alive even if the
    // cache evicts it meanwhile.
    std::shared_ptr<const Face> face(const FaceKey& key);

    // Drops the loaded and failed faces of these files (paths as in FaceKey): they were
    // installed, replaced or removed, and are read again when next asked for.
    void forget(const std::vector<std::string>& paths);

    // Loaded faces stay within the budget, except that the face just asked for (and, while
    // a Paint lives, every face asked for during it) is kept even when over the budget. A
    // file's bytes count once however many of its faces are loaded. Glyphs rendered while
    // drawing with a face are counted at the next call of face() or when a Paint ends.
    void set_budget(std::size_t bytes);
    std::size_t budget() const { return budget_; }
    std::size_t bytes_in_use() const { return bytes_; }
    std::size_t face_count() const { return lru_.size(); }
    bool contains(const FaceKey& key) const { return index_.count(key) != 0; }
    bool failed(const FaceKey& key) const;
    // How long a file's stamp is trusted before it is looked at again (0: every call).
    void set_recheck_interval(std::chrono::milliseconds interval) { recheck_ = interval; }
    // Drops every loaded face (failed ones stay remembered).
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        FaceKey key;
        std::shared_ptr<Face> face;
        std::size_t counted = 0;  // its cost as last added to bytes_
        std::uint64_t paint = 0;  // the paint that last asked for it
    };
    // What is known of one file: its shared data while faces of it are loaded, and the
    // faces that failed, both valid for the stamp.
    struct File {
        FileStamp stamp;
        Clock::time_point checked;
        std::shared_ptr<const FontData> data;
        std::size_t loaded = 0;  // its faces in lru_
        std::set<int> failed;
    };
    File* current_file(const std::string& path);
    void recount(Entry& e);
    void evict(std::list<Entry>::iterator it);
    void drop_file(const std::string& path);
    void trim(std::size_t keep_within);
    void end_paint();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::chrono::milliseconds recheck_ = RECHECK_INTERVAL;
    int paint_depth_ = 0;
    std::uint64_t paint_ = 0;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<FaceKey, std::list<Entry>::iterator, FaceKeyHash> index_;
    std::unordered_map<std::string, File> files_;
};

}  // namespace quirelle::render
