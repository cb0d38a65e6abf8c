#pragma once
// What one face of a font file declares about itself: its names, maker, licence, embedding
// permissions and format. Read when the detail card shows the face; nothing here enters
// the catalog but fsType, which the scan keeps in the facts sidecar (catalog_facts.h).

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog_facts.h"
#include "catalog/face.h"

namespace quirelle::catalog {

struct FaceFacts {
    std::string full_name;        // name 4
    std::string postscript_name;  // name 6
    std::string version;          // name 5
    std::string designer;         // name 9
    std::string designer_url;     // name 12
    std::string vendor_id;        // OS/2 achVendID, trimmed
    std::string manufacturer;     // name 8
    std::string vendor_url;       // name 11
    std::string copyright;        // name 0
    std::string trademark;        // name 7
    std::string description;      // name 10
    std::string license;          // name 13
    std::string license_url;      // name 14
    std::optional<uint16_t> fs_type;  // absent without an OS/2 table that reaches it
    // "TrueType" (glyf), "CFF2", "CFF", "Bitmap only" (bitmap strikes, no outlines), or
    // empty when the face has none of them.
    std::string format;
    bool variable = false;     // fvar
    unsigned face_index = 0;   // this face, of
    unsigned face_count = 1;   // the faces of its file (a collection holds several)
    uint64_t file_size = 0;    // bytes
    double modified = 0.0;     // the file's modification time, seconds since the epoch; 0.0 unknown

    bool operator==(const FaceFacts&) const = default;
};

// The face's facts. A damaged table costs the fields read from it, never the others; the
// file's modification time is the caller's (the reader sees only bytes).
FaceFacts face_facts(const Face& face, unsigned index, double modified = 0.0);
// Opens face `index` of the file at `path` and reads its facts and the file's modification
// time; nothing when the face cannot be opened.
std::optional<FaceFacts> face_facts(const std::string& path, unsigned index);

// OS/2 fsType; absent when there is no OS/2 table or it is too short.
std::optional<uint16_t> fs_type(const Face& face);

}  // namespace quirelle::catalog
