#pragma once
// The font reader: faces of a font file or collection and the few fields the catalog reads
// from their tables.
//
// Every field is read from the raw table bytes with bounds checks, so a damaged table costs
// only the field it damages. Opening a face decodes nothing but the container's table
// directory; each table is touched only when a field of it is asked for.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace quirelle::catalog {

namespace fontio {
struct File;
}

// The face could not be opened: not a font the reader understands, or no such face index.
struct FaceOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The face's `name` table exists but cannot be read; this ends the face's file.
struct NameTableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A font file opened once, read-only. Faces read only their table directory and the tables
// (or parts of tables) that a field asks for; nothing else of the file is read. Reads go
// through the file, not a memory mapping: unmapping thousands of files costs more than the
// few kilobytes each face needs.
class FontFile {
public:
    // Opens the file; throws FaceOpenError when it cannot be opened.
    explicit FontFile(const std::string& path);
    // Keeps a copy of the bytes (fuzzing, tests).
    static FontFile from_bytes(std::string_view bytes);

    FontFile(FontFile&& other) noexcept;
    FontFile& operator=(FontFile&& other) noexcept;
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    ~FontFile();

    // Faces in the container: 1 for a single font, the count of a collection, 0 when the
    // bytes are not a font.
    unsigned face_count() const { return unsigned(face_offsets_.size()); }
    uint64_t size() const { return size_; }
    // The bytes [offset, offset + length) clipped to the file; empty on a read error.
    std::string read(uint64_t offset, uint64_t length) const;
    // The same into `out` (room for `length` bytes); the count copied, 0 on a read error.
    size_t read_into(uint64_t offset, char* out, size_t length) const;
    uint32_t face_offset(unsigned index) const { return face_offsets_.at(index); }

private:
    FontFile() = default;
    void read_header();

    fontio::File* file_ = nullptr;  // null for bytes held in memory
    std::string bytes_;
    uint64_t size_ = 0;
    std::vector<uint32_t> face_offsets_;
};

// One open face of a FontFile, which must outlive it.
class Face {
public:
    // Throws FaceOpenError when the face cannot be opened: no such face, or no whole font
    // header (`head`, or `bhed` for bitmap-only fonts) inside the file.
    Face(const FontFile& file, unsigned index);
    Face(Face&&) = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool has_table(std::string_view tag) const;
    // Length of the table as far as it lies inside the file; 0 when absent.
    uint64_t table_size(std::string_view tag) const;
    // The table's bytes (empty when absent); valid while the face lives.
    std::string_view table(std::string_view tag) const;
    // Part of a table, clipped to it; for big tables of which a field needs little.
    std::string_view table_part(std::string_view tag, uint64_t offset, uint64_t length) const;
    const FontFile& file() const { return *file_; }

private:
    struct Entry {
        uint32_t tag;
        uint64_t offset, length;  // clipped to the file
    };
    const Entry* find(std::string_view tag) const;

    const FontFile* file_;
    std::vector<Entry> entries_;
    // Each table and part on a heap node of its own: views handed out stay put while the
    // lists grow (a short string's bytes live inside the string object).
    mutable std::vector<std::pair<uint32_t, std::unique_ptr<std::string>>> tables_;
    mutable std::vector<std::unique_ptr<std::string>> parts_;
};

// OS/2 values the classifier uses; each is absent when the table does not reach it.
struct Os2Class {
    std::optional<int> ibm_class;  // sFamilyClass >> 8
    std::optional<int> panose_family;
    std::optional<int> panose_serif;
    std::optional<int> panose_proportion;
};

// Name record lookup in this order: (3,1,1033), (3,1,any), (3,10,1033), (1,0,any).
// Returns "" when the face has no name table or no matching record; throws NameTableError
// when the table's header or record array is damaged.
std::string name_text(const Face& face, int name_id);
// The same lookup in a `name` table's bytes.
std::string name_text(std::string_view name_table, int name_id);

Os2Class os2_class(const Face& face);
// unitsPerEm and usWinAscent + usWinDescent as T / U rounded half-to-even to 4 decimals;
// 0.0 when a table or a field is missing.
double line_ratio(const Face& face);
bool is_fixed_pitch(const Face& face);
int64_t glyph_count(const Face& face);
bool is_variable(const Face& face);

// The face's character map as a flat range list. The best Unicode subtable, else the
// fallback subtables in `CMAP_FALLBACKS` order, else the first non-empty subtable; codes of
// non-Unicode subtables are taken as they stand. Glyph 0 (.notdef) counts as unmapped.
CodepointRanges face_cmap(const Face& face);

// (platform, encoding) pairs tried when no Unicode subtable maps anything.
inline constexpr std::pair<int, int> CMAP_FALLBACKS[] = {{3, 0}, {1, 0}, {0, 3}, {0, 4}};

// The GSUB and GPOS FeatureList tags, each once, sorted.
std::vector<std::string> feature_tags(const Face& face);

// ---- Variable axes and features of one face, read on demand for the specimen ----
// Nothing here enters the catalog: the window reads it from the face's file when it shows
// the face. Damaged tables give empty results, never an error.

// One `fvar` VariationAxisRecord.
struct VariationAxis {
    std::string tag;
    // minValue, defaultValue, maxValue; widened as HarfBuzz does so that min <= def <= max.
    double min = 0, def = 0, max = 0;
    uint32_t flags = 0;
    uint32_t name_id = 0;  // axisNameID
    // From the name table; else the registered axis's name ("Weight"); else the tag.
    std::string name;
    bool hidden() const { return (flags & 0x0001) != 0; }  // HIDDEN_AXIS
};

// One `fvar` InstanceRecord.
struct NamedInstance {
    uint32_t subfamily_name_id = 0;
    // From the name table; else the coordinates written out ("wght 700 wdth 75").
    std::string name;
    std::vector<double> coordinates;  // one per axis, in axis order, as the font gives them
    std::optional<uint32_t> postscript_name_id;  // when the record has the field and not 0xFFFF
    std::string postscript_name;
};

struct Variations {
    std::vector<VariationAxis> axes;
    std::vector<NamedInstance> instances;
};

// The face's axes and named instances. A table HarfBuzz would not take (version, record
// sizes, arrays reaching past its end) gives none at all, as the renderer then applies none.
Variations face_variations(const Face& face);

// A GSUB or GPOS feature of the face.
struct FaceFeature {
    std::string tag;
    // Stylistic sets: the FeatureParams UINameID's name; character variants: the
    // FeatUILabelNameID's; else a registered name ("Kerning"), the catalog's label,
    // "Stylistic set 3", "Character variant 2" or the tag.
    std::string label;
    bool on_by_default = false;  // one of DEFAULT_ON_FEATURES
};

// Features HarfBuzz applies to horizontal text of every script unless told otherwise. The
// script shapers add their own (Arabic init, medi, fina; Indic half forms), which this list
// leaves out: turning those off is not a typographic choice.
inline constexpr std::array<std::string_view, 15> DEFAULT_ON_FEATURES = {
    "abvm", "blwm", "calt", "ccmp", "clig", "curs", "dist", "kern",
    "liga", "locl", "mark", "mkmk", "rclt", "rlig", "rvrn"};

// The GSUB and GPOS features, each tag once, sorted as feature_tags sorts them.
std::vector<FaceFeature> face_features(const Face& face);

struct FaceDetails {
    Variations variations;
    std::vector<FaceFeature> features;
};
// Opens face `index` of the file at `path` and reads both; empty when it cannot be opened.
FaceDetails face_details(const std::string& path, unsigned index);

// The naming above for what another reader found in the face (the renderer's shaper, so
// that its list and the names shown agree), with the face's `name` table bytes.
// A GSUB or GPOS FeatureRecord: its tag, and for a stylistic set or character variant the
// name ID its FeatureParams give (0 when none).
struct FeatureRecord {
    std::string tag;
    uint32_t label_name_id = 0;
};
// Records in FeatureList order, GSUB before GPOS.
std::vector<FaceFeature> named_features(std::string_view name_table,
                                        const std::vector<FeatureRecord>& records);
// Fills the axis and instance names of records whose name IDs and coordinates are set.
Variations named_variations(std::string_view name_table, Variations variations);

// Text helpers shared by the scan: Unicode white space as Python's str.strip() knows it.
std::string strip_text(std::string_view utf8);

}  // namespace quirelle::catalog
