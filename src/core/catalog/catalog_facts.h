#pragma once
// What the catalog's files say about themselves that the list needs at start: each face's
// embedding permissions (OS/2 fsType) and the files a scan could not read. Kept beside the
// catalog, in a cache file of its own, because the catalog's file form is fixed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace quirelle::catalog {

// Embedding classes, least restrictive first; Unknown when the face declares none.
enum class Embedding { Installable, Editable, PreviewPrint, Restricted, Unknown };

// The class fsType grants.
Embedding embedding_class(std::optional<uint16_t> fs_type);
// The class in words: "Installable", "Editable", "Preview & print", "Restricted (no
// embedding)", "Unknown".
std::string_view embedding_name(Embedding embedding);
// fsType in words: the class, then ", no subsetting" and ", bitmap embedding only" where
// bits 8 and 9 say so ("Editable, no subsetting").
std::string embedding_words(uint16_t fs_type);

// Why a font file gave no faces, or fewer than it holds.
enum class Problem {
    Damaged,      // a font header, but tables (or the name table) that cannot be read
    Unsupported,  // not an sfnt font or collection (text, WOFF, ...)
    Unreadable,   // could not be opened or read (permission, I/O)
    Empty,        // size 0
};
// "Damaged", "Not a font file this program reads", "Could not be read", "Empty file".
std::string_view problem_words(Problem problem);

struct FileProblem {
    std::string path;
    Problem reason = Problem::Damaged;
    bool operator==(const FileProblem&) const = default;
};

// One face's permissions; fs_type is absent when the face has no OS/2 table reaching it.
struct FaceRights {
    std::string path;
    int index = 0;
    std::optional<uint16_t> fs_type;
    bool operator==(const FaceRights&) const = default;
};

struct CatalogFacts {
    std::vector<FaceRights> faces;      // sorted by (path, index): see sort()
    std::vector<FileProblem> problems;  // in file order

    // Puts faces in (path, index) order, one entry each; call after adding faces.
    void sort();
    // The face's entry, or null.
    const FaceRights* find(std::string_view path, int index) const;
    bool operator==(const CatalogFacts&) const = default;
};

// The most restrictive class over the family's faces. A face without an entry or without
// fsType can vouch for nothing, so it makes the family Unknown unless another face is
// Restricted; a family without faces is Unknown.
Embedding family_embedding(const CatalogFacts& facts, const FamilyRecord& family);

// Faces of one style that come from different files.
struct DuplicateStyle {
    std::string style;           // the subfamily as its first face names it
    std::vector<FaceRef> faces;  // every face of that style, in the family's order
    bool operator==(const DuplicateStyle&) const = default;
};
// The family's styles (subfamilies in comparison form, text::lower) whose faces come from
// more than one file (paths in comparison form), in the order of their first faces.
std::vector<DuplicateStyle> duplicate_faces(const FamilyRecord& family);

// The catalog and the facts of its files, as a scan makes them or a start finds them
// cached. `facts` is absent when the cached catalog had no facts of its own (a file from
// before they were kept, or of another catalog): the next scan writes them.
struct CatalogWithFacts {
    CatalogDocument doc;
    std::optional<CatalogFacts> facts;
};

}  // namespace quirelle::catalog
