#pragma once
// The catalog's records. Field order mirrors the JSON key order of the cache file.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quirelle::catalog {

// Raised whenever a scan of the same files would give other records, or the cache would
// lack what a scan now keeps (13: the facts sidecar beside it, which an older cache has not;
// 14: categories from stem weights and tails told from serifs), so that an older cache is
// not reused.
inline constexpr int CACHE_VERSION = 14;

// An immutable text that equal copies share: a few licence texts, some of them whole
// licences, recur across tens of thousands of families. Reads as the string it holds.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text)  // NOLINT: implicit on purpose, a string in all but storage
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

    const std::string& str() const { return text_ ? *text_ : empty_string(); }
    operator const std::string&() const { return str(); }  // NOLINT
    operator std::string_view() const { return str(); }    // NOLINT
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t) {
        return out << t.str();
    }

private:
    static const std::string& empty_string() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> text_;
};

// Gives equal texts one storage: the texts a catalog is read or grouped from pass through one
// pool, which may go once they are handed out.
class TextPool {
public:
    SharedText intern(std::string_view text) {
        if (text.empty()) return {};
        if (const auto it = texts_.find(text); it != texts_.end()) return it->second;
        SharedText shared{std::string(text)};
        texts_.emplace(shared.str(), shared);  // the key views the shared string itself
        return shared;
    }

private:
    std::unordered_map<std::string_view, SharedText> texts_;
};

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
    SharedText license_label;
    SharedText license_url;
    SharedText license_desc;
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
