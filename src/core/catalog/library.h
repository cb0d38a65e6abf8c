#pragma once
// Library folders: fonts the user keeps in folders of their own, catalogued as installed
// fonts are (read, grouped, cached) but not installed. Their catalog is separate from the
// installed one and cached in its own file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "catalog/scan.h"
#include "walk.h"

namespace quirelle::catalog {

// How one library folder was read.
enum class FolderState {
    Read,
    Missing,     // not there (or not a folder), or gone before its fonts were listed
    Unreadable,  // there, but cannot be listed
    CutShort,    // more font files than one folder may hold: only the first were read
};

struct FolderReport {
    std::string folder;
    FolderState state = FolderState::Read;
    bool operator==(const FolderReport&) const = default;
};

// The font files of the folders, each folder walked recursively (links to folders followed
// only inside the folder itself; see walk.h), de-duplicated by the file they lead to.
// `reports` (when given) receives each folder's state, in order; a folder not read
// contributes nothing. `stop` is asked while the folders are walked; when it answers true
// this throws ScanCancelled.
std::vector<std::string> library_files(const std::vector<std::string>& folders,
                                       std::vector<FolderReport>* reports = nullptr,
                                       const std::function<bool()>& stop = {},
                                       std::size_t max_files = walk::MAX_FILES,
                                       std::vector<std::string>* dirs = nullptr);

struct LibraryScan {
    CatalogDocument doc;
    std::vector<FolderReport> folders;  // one per folder given, in order
    std::vector<std::string> dirs;      // every folder read, each library folder first
    CatalogFacts facts;                 // of the files of `doc`
};

// Reads the font files of the folders and groups the faces into families, as a scan does
// (without the system's family list: these fonts are not installed). Families whose files
// all have the modification time `previous` recorded are taken from it as they are; only
// new and changed files, and the other files of families they join or leave, are read.
// A folder gone by the end of the reading is reported Missing and none of its fonts stay.
// Progress and cancelling as in scan_catalog; while the folders are listed, progress is
// called every few hundred entries with i == 0 (n: the files found in the folders before,
// name: the folder). Saves nothing.
LibraryScan scan_library(const std::vector<std::string>& folders,
                         const CatalogDocument& previous = {},
                         const ScanProgress& progress = {});
// The same, with the facts of the previous catalog: what they say of the files not read
// again stays (without them those faces' fsType is unknown and their problems forgotten).
LibraryScan scan_library(const std::vector<std::string>& folders, const CatalogDocument& previous,
                         const CatalogFacts& previous_facts, const ScanProgress& progress = {});

// The window's note on the folders that were not read whole; empty when all were read.
std::string library_folder_note(const std::vector<FolderReport>& reports);

// The cached library catalog when its files equal a fresh signature of the folders.
// `dirs` (when given) receives every folder read to compare, as LibraryScan::dirs.
std::optional<CatalogDocument> load_library_cache(const std::vector<std::string>& folders,
                                                  std::vector<std::string>* dirs = nullptr);
// The same with the facts sidecar beside the library cache (absent facts as in
// load_cached_catalog_with_facts).
std::optional<CatalogWithFacts> load_library_cache_with_facts(
    const std::vector<std::string>& folders, std::vector<std::string>* dirs = nullptr);
// Writes the library cache file atomically; throws on failure.
void save_library_cache(const CatalogDocument& doc);
// Writes the facts sidecar, then the library cache, each atomically; throws on failure.
void save_library_cache(const CatalogDocument& doc, const CatalogFacts& facts);

// Folders as the settings store them: one path a line. A path whose text would not read
// back as itself (a line break in it, white space at either end, a leading '"') is written
// as a quoted line with backslash escapes; plain paths, and every row written before
// quoting existed, read as they always did.
std::vector<std::string> parse_folder_list(const std::string& text);
std::string folder_list_text(const std::vector<std::string>& folders);

inline constexpr std::size_t MAX_LIBRARY_FOLDERS = 64;

// Why the folder cannot join the list (empty, relative, already listed, too many
// folders); nothing when it can.
std::optional<std::string> folder_refusal(const std::vector<std::string>& folders,
                                          const std::string& folder);

}  // namespace quirelle::catalog
