/*
 * Turns raw fsType bits and problem codes into classes and display words, and answers questions
 * about a family from the facts a scan gathered. A family's class comes from looking up each of
 * its faces in the sorted list, classing the fsType found there and keeping the highest rank. That
 * lookup is a binary search, so sort() must have run after the last face was added. Duplicate
 * styles are worked out from the family record alone, without the facts.
 */
#include "catalog/catalog_facts.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "text.h"

namespace quirelle::catalog {

namespace {
constexpr uint16_t RESTRICTED = 0x0002, PREVIEW_PRINT = 0x0004, EDITABLE = 0x0008;
constexpr uint16_t NO_SUBSETTING = 0x0100, BITMAP_ONLY = 0x0200;

// Restrictiveness for a family: Unknown ranks below Restricted only.
int rank(Embedding e) {
    switch (e) {
        case Embedding::Installable: return 0;
        case Embedding::Editable: return 1;
        case Embedding::PreviewPrint: return 2;
        case Embedding::Unknown: return 3;
        case Embedding::Restricted: return 4;
    }
    // Reached only by a value outside the enumerators, which then ranks as Unknown.
    return 3;
}
}  // namespace

Embedding embedding_class(std::optional<uint16_t> fs_type) {
    // Absent and zero differ: no value is Unknown, while 0 falls through every test to
    // Installable. The order of the tests carries the rule, so 0x0006 yields PreviewPrint because
    // 0x0004 is tested before 0x0002.
    if (!fs_type) return Embedding::Unknown;
    // Fonts made before OS/2 version 3 may set several of bits 1-3; the OpenType rule for
    // them is that the least restrictive set bit applies (Editable over Preview & print
    // over Restricted). Later versions may set only one, so the rule reads them alike.
    if (*fs_type & EDITABLE) return Embedding::Editable;
    if (*fs_type & PREVIEW_PRINT) return Embedding::PreviewPrint;
    if (*fs_type & RESTRICTED) return Embedding::Restricted;
    return Embedding::Installable;
}

std::string_view embedding_name(Embedding embedding) {
    switch (embedding) {
        case Embedding::Installable: return "Installable";
        case Embedding::Editable: return "Editable";
        case Embedding::PreviewPrint: return "Preview & print";
        case Embedding::Restricted: return "Restricted (no embedding)";
        case Embedding::Unknown: break;
    }
    return "Unknown";
}

std::string embedding_words(uint16_t fs_type) {
    // The two extra bits play no part in the class, so 0x0200 alone reads "Installable, bitmap
    // embedding only".
    std::string out(embedding_name(embedding_class(fs_type)));
    if (fs_type & NO_SUBSETTING) out += ", no subsetting";
    if (fs_type & BITMAP_ONLY) out += ", bitmap embedding only";
    return out;
}

std::string_view problem_words(Problem problem) {
    switch (problem) {
        case Problem::Damaged: return "Damaged";
        case Problem::Unsupported: return "Not a font file this program reads";
        case Problem::Unreadable: return "Could not be read";
        case Problem::Empty: return "Empty file";
    }
    return "Damaged";
}

void CatalogFacts::sort() {
    const auto key = [](const FaceRights& f) { return std::tie(f.path, f.index); };
    // Stability keeps entries with equal keys in the order they were added, which the last-wins
    // pass below relies on. Adding (a,0), (a,1), (a,0) leaves two entries, and (a,0) holds the
    // later report.
    std::stable_sort(faces.begin(), faces.end(),
                     [&](const FaceRights& a, const FaceRights& b) { return key(a) < key(b); });
    // The last report of a face wins: a file read again replaces what was known of it.
    std::vector<FaceRights> kept;
    kept.reserve(faces.size());
    for (FaceRights& f : faces) {
        if (!kept.empty() && key(kept.back()) == key(f))
            kept.back() = std::move(f);
        else
            kept.push_back(std::move(f));
    }
    faces = std::move(kept);
}

const FaceRights* CatalogFacts::find(std::string_view path, int index) const {
    // The comparator must order exactly as sort() does, path first and then index. Comparing
    // through string_view avoids building a string for each probe.
    const auto it = std::lower_bound(faces.begin(), faces.end(), std::pair(path, index),
                                     [](const FaceRights& f, const auto& k) {
                                         const int c = std::string_view(f.path).compare(k.first);
                                         return c < 0 || (c == 0 && f.index < k.second);
                                     });
    // lower_bound gives the first entry not below the key, which may belong to another face or be
    // the end.
    if (it == faces.end() || it->path != path || it->index != index) return nullptr;
    // Points into faces, so it is valid only until that vector changes.
    return &*it;
}

Embedding family_embedding(const CatalogFacts& facts, const FamilyRecord& family) {
    // Without this check an empty family would keep the loop's starting value and pass as
    // Installable.
    if (family.faces.empty()) return Embedding::Unknown;
    Embedding most = Embedding::Installable;
    for (const FaceRef& face : family.faces) {
        const FaceRights* rights = facts.find(face.path, face.index);
        // A face without an entry and an entry without fsType both become Unknown here.
        const Embedding e = embedding_class(rights ? rights->fs_type : std::nullopt);
        // Compared by rank because the enum places Unknown after Restricted: Editable with Unknown
        // gives Unknown, and adding a Restricted face gives Restricted.
        if (rank(e) > rank(most)) most = e;
    }
    return most;
}

std::vector<DuplicateStyle> duplicate_faces(const FamilyRecord& family) {
    // Three parallel vectors share one index per style; the linear search keeps styles in order of
    // first appearance.
    std::vector<std::string> keys;
    std::vector<DuplicateStyle> styles;
    std::vector<std::set<std::string>> files;
    for (const FaceRef& face : family.faces) {
        const std::string key = text::lower(face.subfamily);
        size_t at = size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
        if (at == keys.size()) {
            keys.push_back(key);
            styles.push_back({face.subfamily, {}});
            files.emplace_back();
        }
        styles[at].faces.push_back(face);
        // A set, so two faces of one collection file count as a single file and do not make a
        // duplicate.
        files[at].insert(text::lower(face.path));
    }
    std::vector<DuplicateStyle> out;
    for (size_t i = 0; i < styles.size(); ++i)
        if (files[i].size() > 1) out.push_back(std::move(styles[i]));
    return out;
}

}  // namespace quirelle::catalog
