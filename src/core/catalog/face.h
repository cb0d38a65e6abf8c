#pragma once
// The font reader: faces of a font file or collection, opened from one mapping of the file,
// and the few fields the catalog reads from their tables.
//
// Every field is read from the raw table bytes with bounds checks, so a damaged table costs
// only the field it damages. Opening a face decodes nothing but the container's table
// directory; each table is touched only when a field of it is asked for.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

typedef struct hb_blob_t hb_blob_t;
typedef struct hb_face_t hb_face_t;

namespace quirelle::catalog {

// The face could not be opened: not a font the reader understands, or no such face index.
struct FaceOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The face's `name` table exists but cannot be read; this ends the face's file.
struct NameTableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A font file mapped into memory once (read-only); faces are opened from the mapping.
class FontFile {
public:
    // Maps the file; throws FaceOpenError when it cannot be read.
    explicit FontFile(const std::string& path);
    // Copies the bytes (fuzzing, tests).
    static FontFile from_bytes(std::string_view bytes);

    FontFile(FontFile&& other) noexcept;
    FontFile& operator=(FontFile&& other) noexcept;
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    ~FontFile();

    // Faces in the container: 1 for a single font, the count of a collection, 0 when the
    // bytes are not a font.
    unsigned face_count() const;
    hb_blob_t* blob() const { return blob_; }

private:
    FontFile() = default;
    hb_blob_t* blob_ = nullptr;
};

// One open face. Holds a reference to the file's mapping, released on destruction.
class Face {
public:
    // Throws FaceOpenError when the face cannot be opened.
    Face(const FontFile& file, unsigned index);
    Face(Face&& other) noexcept;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    Face& operator=(Face&&) = delete;
    ~Face();

    bool has_table(std::string_view tag) const;
    // The table's bytes (empty when absent); valid while the face lives.
    std::string_view table(std::string_view tag) const;

private:
    hb_face_t* face_ = nullptr;
    mutable std::vector<hb_blob_t*> held_;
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
std::string _name(const Face& face, int name_id);

Os2Class _os2_class(const Face& face);
// unitsPerEm and usWinAscent + usWinDescent as T / U rounded half-to-even to 4 decimals;
// 0.0 when a table or a field is missing.
double _line_ratio(const Face& face);
bool _is_fixed_pitch(const Face& face);
int64_t _glyph_count(const Face& face);
bool _is_variable(const Face& face);

// The face's character map as a flat range list. The best Unicode subtable, else the
// fallback subtables in `_CMAP_FALLBACKS` order, else the first non-empty subtable; codes of
// non-Unicode subtables are taken as they stand. Glyph 0 (.notdef) counts as unmapped.
CodepointRanges face_cmap(const Face& face);

// (platform, encoding) pairs tried when no Unicode subtable maps anything.
inline constexpr std::pair<int, int> _CMAP_FALLBACKS[] = {{3, 0}, {1, 0}, {0, 3}, {0, 4}};

// The GSUB and GPOS FeatureList tags, each once, sorted.
std::vector<std::string> _feature_tags(const Face& face);

// Text helpers shared by the scan: Unicode white space as Python's str.strip() knows it.
std::string _strip_text(std::string_view utf8);

}  // namespace quirelle::catalog
