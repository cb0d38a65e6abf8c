#pragma once
// Font folders, the file signature, and the catalog cache file and its JSON form.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/records.h"

namespace quirelle::catalog {

// Existing font folders in order: system folders first, then the per-user ones. Linux adds
// every folder fontconfig is configured with; a folder inside another listed one is left out.
std::vector<std::string> font_dirs();

// The .ttf/.otf/.ttc/.otc files of those folders (any case), de-duplicated by resolved path
// (first occurrence wins) and stably sorted by file name in comparison form (text::lower).
std::vector<std::string> iter_font_files();
// Paths de-duplicated and ordered as iter_font_files orders them.
std::vector<std::string> unique_in_file_name_order(std::vector<std::string> listed);

// path -> modification time in seconds (0.0 when unreadable), in the order given.
FileSignature file_signature(const std::vector<std::string>& paths);
// file_signature(iter_font_files()), with one look at each file.
FileSignature font_files_signature();

// The cached document when the cache exists, is sound, has the current version and its
// files equal a fresh signature; nothing otherwise. Never throws.
std::optional<CatalogDocument> load_cached_catalog();

// Writes CACHE_PATH atomically (uniquely named temporary sibling, fsync, rename). Saves from
// several threads are serialised; saves of several processes leave one whole document.
// Throws std::runtime_error / filesystem_error on failure.
void save_catalog(const CatalogDocument& doc);

// The same, with the facts of its files from the sidecar beside the cache; those are
// absent when the sidecar is missing, damaged or belongs to another catalog.
std::optional<CatalogWithFacts> load_cached_catalog_with_facts();
// Writes the facts' sidecar, then the catalog, each as save_catalog writes.
void save_catalog(const CatalogDocument& doc, const CatalogFacts& facts);

// ---- The facts sidecar: "<cache name>-facts.json" beside a catalog cache file ----
// One line: {"version": 1, "key": "<hash>-<count>", "faces": [[path, index, fsType or
// null], ...], "problems": [[path, "damaged" | "unsupported" | "unreadable" | "empty"], ...]}.
//
// The key ties the sidecar to the catalog's file signature (every path and modification
// time, hashed, and their count). The library's catalog has no scan time, and a scan time
// says nothing of files installed since; the signature is what the facts are a function of,
// so facts written beside any save of the same files are right for them, and any change of
// the files (a scan, an install, a cache written without facts) leaves them unused.
std::string facts_key(const FileSignature& files);
std::string facts_to_json(const CatalogFacts& facts, const FileSignature& files);
// Nothing unless the text is a whole sidecar of the current form whose key is that of
// `files`; faces come back sorted.
std::optional<CatalogFacts> facts_from_json(std::string_view text, const FileSignature& files);
std::filesystem::path facts_path(const std::filesystem::path& cache);
// The sidecar of the cache file `cache` when it belongs to `files`; never throws.
std::optional<CatalogFacts> load_facts(const std::filesystem::path& cache,
                                       const FileSignature& files);

// The exact on-disk JSON form (one line, ", " and ": ", UTF-8 as itself).
std::string to_json(const CatalogDocument& doc);
// to_json(doc) written as write_file_atomically writes, made a piece at a time as it is
// written: with 100,000 families the whole text is some 80 MB, which a first start would
// otherwise hold beside the catalog at its peak.
void write_catalog_file(const std::string& path, const CatalogDocument& doc);
std::string family_record_json(const FamilyRecord& family);
std::string face_record_json(const FaceRecord& face);  // 21 keys in record order

// Python-repr form of a number: shortest digits that read back identically, fixed
// notation for exponents -4..15 with ".0" on whole numbers, else 1e+16 style. Non-finite
// values, which JSON cannot hold, are written as 0.0.
std::string json_double(double value);

// Parses a cache text. Nothing when it is not valid UTF-8 / JSON, the top level is not an
// object, or the structure is damaged; wrong-typed family fields read as their defaults.
// Does not check the version or the signature.
std::optional<CatalogDocument> catalog_from_json(std::string_view text);

// Platform halves (files_linux.cpp / files_win.cpp).
// Appends the font files of one folder in listing order (Linux: recursive, symlinked
// folders followed once).
void list_font_folder(const std::string& dir, std::vector<std::string>& out);
// Equal for two paths that lead to the same file (Linux: device + inode; Windows: the
// resolved path, lower-cased); the path itself when it cannot be resolved.
std::string dedupe_key(const std::string& path);
// Writes data to a new uniquely named sibling of path, flushes it to disk and renames it
// over path; throws on failure (removing the sibling).
void write_file_atomically(const std::string& path, std::string_view data);
// The same with the data handed over in pieces: `produce` passes each to the sink in order.
// Whatever `produce` throws removes the sibling and leaves path as it was.
using ChunkSink = std::function<void(std::string_view)>;
void write_file_atomically(const std::string& path,
                           const std::function<void(const ChunkSink&)>& produce);
// Modification time in seconds since the epoch, sub-second part kept; 0.0 when unreadable.
double file_mtime(const std::string& path);
// dedupe_key and file_mtime of one file (Linux: at one stat).
struct FileIdentity {
    std::string key;
    double mtime = 0.0;
};
FileIdentity file_identity(const std::string& path);

}  // namespace quirelle::catalog
