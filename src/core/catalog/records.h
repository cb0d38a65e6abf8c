#pragma once
// The catalog's records. Field order mirrors the JSON key order of the cache file.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quirelle::catalog {

// Raised whenever a scan of the same files would give other records, or the cache would
// lack what a scan now keeps (13: the facts sidecar beside it, which an older cache has not;
// 14: categories from stem weights and tails told from serifs), so that an older cache is
// not reused.
inline constexpr int CACHE_VERSION = 14;

// Flat list of half-open code-point ranges [start, end), strictly increasing.
using CodepointRanges = std::vector<uint32_t>;

// Ordered path -> modification time (seconds since the epoch, sub-second part kept).
using FileSignature = std::vector<std::pair<std::string, double>>;

struct FaceRef {
    std::string subfamily;
    std::string path;
    int index = 0;
    std::string full_name;

    bool operator==(const FaceRef&) const = default;
};

struct FamilyRecord {
    std::string name;
    std::string category = "other";
    std::vector<std::string> scripts;
    std::vector<std::string> extra_sets;
    int64_t glyph_count = 0;
    CodepointRanges cmap_ranges;
    double line_ratio = 0.0;
    std::string license_key = "none";
    std::string license_label;
    std::string license_url;
    std::string license_desc;
    std::vector<std::string> expert_features;
    std::vector<std::string> ot_labels;
    bool has_extras = false;
    bool has_multi_script = false;
    bool is_variable = false;
    std::vector<FaceRef> faces;

    bool operator==(const FamilyRecord&) const = default;
};

// One inspected face; lives only during a scan.
struct FaceRecord {
    std::string path;
    int index = 0;
    CodepointRanges cmap_ranges;
    double line_ratio = 0.0;
    std::string license_key = "none";
    std::string license_label;
    std::string license_url;
    std::string license_desc;
    std::string family;
    std::string subfamily;
    std::string full_name;
    std::string category = "other";
    std::vector<std::string> scripts;
    std::vector<std::string> extra_sets;
    int64_t glyph_count = 0;
    std::vector<std::string> ot_features;
    std::vector<std::string> expert_features;
    std::vector<std::string> ot_labels;
    bool has_extras = false;
    bool has_multi_script = false;
    bool is_variable = false;
    // OS/2 fsType, absent without an OS/2 table that reaches it. Not in the JSON form: the
    // catalog keeps it in its facts sidecar (catalog_facts.h).
    std::optional<uint16_t> fs_type;

    bool operator==(const FaceRecord&) const = default;
};

struct CatalogDocument {
    int64_t version = CACHE_VERSION;
    std::string scanned_at;
    FileSignature files;
    std::vector<FamilyRecord> families;

    bool operator==(const CatalogDocument&) const = default;
};

}  // namespace quirelle::catalog
