#pragma once
// Library folders: fonts the user keeps in folders of their own, catalogued as installed
// fonts are (read, grouped, cached) but not installed. Their catalog is separate from the
// installed one and cached in its own file.

#include <string>
#include <vector>

#include "catalog/records.h"
#include "catalog/scan.h"

namespace quirelle::catalog {

// The font files of the folders, each folder walked recursively (linked folders followed,
// each once, so a link loop ends), de-duplicated by the file they lead to. A folder that
// does not exist or cannot be read is added to `missing` (when given) and contributes
// nothing.
std::vector<std::string> library_files(const std::vector<std::string>& folders,
                                       std::vector<std::string>* missing = nullptr);

// Reads every font file of the folders and groups the faces into families, as a scan does
// (without the system's family list: these fonts are not installed). Progress and
// cancelling as in scan_catalog. Saves nothing.
CatalogDocument scan_library(const std::vector<std::string>& folders,
                             const ScanProgress& progress = {});

// The cached library catalog when its files equal a fresh signature of the folders.
std::optional<CatalogDocument> load_library_cache(const std::vector<std::string>& folders);
// Writes the library cache file atomically; throws on failure.
void save_library_cache(const CatalogDocument& doc);

// Folders as the settings store them: one path per line.
std::vector<std::string> parse_folder_list(const std::string& text);
std::string folder_list_text(const std::vector<std::string>& folders);

}  // namespace quirelle::catalog
