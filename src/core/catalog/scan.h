#pragma once
// The catalog scan: every face of every font file, grouped into families, merged with the
// system's families, stamped and saved.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/face.h"
#include "catalog/records.h"
#include "gdi.h"

namespace quirelle::catalog {

// Called as progress(i, n, file name) before file i (from 1) of n files. Returning false
// stops the scan before that file is read: scan_catalog then saves nothing and throws
// ScanCancelled.
using ScanProgress = std::function<bool(std::size_t i, std::size_t n, const std::string& name)>;

// Thrown by scan_catalog when the progress callback asked it to stop. Distinct from the
// failures that end a scan (system-family enumeration, saving), which are other
// std::exception types and should be shown as "Scan failed: {message}".
struct ScanCancelled : std::runtime_error {
    ScanCancelled() : std::runtime_error("scan cancelled") {}
};

// Lower-cased system family name -> category key.
using CategoryHints = std::map<std::string, std::string>;

// scan_catalog with the facts of the files it read: every face's fsType and the files that
// gave no faces or fewer than they hold. Saves both.
CatalogWithFacts scan_catalog_with_facts(const ScanProgress& progress = {});

// Builds, saves and returns a fresh catalog. Faces are read on several threads, but the
// progress calls (on the calling thread, in order), the document and every value are
// exactly as a single-threaded scan makes them.
CatalogDocument scan_catalog(const ScanProgress& progress = {});

// The faces of one file in face-index order; a collection (.ttc/.otc) is read from index 0
// to at most 32 and ends at the first face that fails. Never throws for a bad font.
std::vector<FaceRecord> iter_faces(const std::string& path, const CategoryHints& hints);
// The same over bytes already in memory (path is only the name recorded).
std::vector<FaceRecord> iter_faces(const FontFile& file, const std::string& path,
                                    const CategoryHints& hints);

// iter_faces with the reason a file gave no faces, or fewer than its header declares (a
// collection's face that cannot be read ends it, the faces before it stay).
struct FileFaces {
    std::vector<FaceRecord> faces;
    std::optional<Problem> problem;
};
FileFaces read_faces(const std::string& path, const CategoryHints& hints);
FileFaces read_faces(const FontFile& file, const std::string& path, const CategoryHints& hints);

// One face's record; throws NameTableError when its name table is damaged.
FaceRecord inspect_face(const Face& face, const std::string& path, int index,
                         const CategoryHints& hints);

// iter_faces over many files, on `threads` threads (0: one per core), results in file
// order. `before(i)` runs on the calling thread before file i's faces are taken, in order;
// returning false stops and makes the call throw ScanCancelled. `problems` (when given)
// receives the files read_faces found a problem with, in file order.
std::vector<FaceRecord> read_files(const std::vector<std::string>& paths,
                                    const CategoryHints& hints,
                                    const std::function<bool(std::size_t)>& before = {},
                                    unsigned threads = 0,
                                    std::vector<FileProblem>* problems = nullptr);

// The facts of faces read: each face's fsType, sorted.
std::vector<FaceRights> rights_of(const std::vector<FaceRecord>& faces);

inline constexpr std::array<std::string_view, 34> STYLE_SUFFIXES = {
    "extra light", "ultra light", "extra black", "extralight", "ultralight", "extra bold",
    "ultra bold",  "extrablack",  "compressed",  "semi bold",  "demi bold",  "extrabold",
    "ultrabold",   "condensed",   "hairline",    "semibold",   "demibold",   "extended",
    "expanded",    "variable",    "regular",     "oblique",    "slanted",    "normal",
    "medium",      "italic",      "narrow",      "light",      "black",      "heavy",
    "thin",        "book",        "bold",        "wide"};

std::string strip_style_suffix(std::string_view name);

// Faces grouped by exact family name, sorted by lower-cased name.
std::vector<FamilyRecord> group_families(const std::vector<FaceRecord>& faces);

// The catalog after fonts were installed, without a scan of every folder: the faces of
// the installed files join it as a scan would put them. Faces the document still has of
// those paths (a replaced file) leave first. A family that gains or loses faces is grouped
// again from all of its files (its other files are read again) and keeps its name, and its
// category where the grouping says "other". New families are merged with the system's
// families the document lacks, and rescued through the registry, as a scan merges them;
// families stay sorted. The files join the signature with their current modification
// times. `system` is the system's family list read after installing.
void add_installed(CatalogDocument& doc, const std::vector<std::string>& paths,
                   const gdi::SystemFamilyMap& system);

// add_installed in two steps: reading the files (slow, on a worker, from a document it only
// reads) and putting the result into the document (quick, where the document lives).
struct InstalledUpdate {
    std::set<std::string> touched;       // lower-cased names of the families replaced
    std::vector<FamilyRecord> families;  // those families grouped again, and the new ones
    std::vector<std::pair<std::string, double>> files;  // installed path, modification time
    std::vector<FaceRights> rights;      // the installed files' faces
    std::vector<FileProblem> problems;   // the installed files that could not be read
};
InstalledUpdate read_installed(const CatalogDocument& doc, const std::vector<std::string>& paths,
                               const gdi::SystemFamilyMap& system);
void apply_installed(CatalogDocument& doc, InstalledUpdate update);
// The same, and the installed files' facts replace what `facts` knew of those paths.
void apply_installed(CatalogDocument& doc, CatalogFacts& facts, InstalledUpdate update);

// Non-empty items, each once, in first-seen order.
std::vector<std::string> unique_keep_order(const std::vector<std::string>& items);

// The comparison form of names and paths (text::lower).
std::string lowered(std::string_view text);

}  // namespace quirelle::catalog
