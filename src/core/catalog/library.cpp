#include "catalog/library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "appdir.h"
#include "catalog/cache.h"
#include "text.h"

namespace quirelle::catalog {

namespace {

std::filesystem::path as_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string as_text(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path library_cache_path() {
    return store::APP_DIR() / "library.json";
}

constexpr std::uintmax_t kMaxCacheBytes = 1ull << 30;

}  // namespace

std::vector<std::string> library_files(const std::vector<std::string>& folders,
                                       std::vector<std::string>* missing) {
    std::vector<std::string> listed;
    for (const std::string& folder : folders) {
        std::error_code ec;
        bool readable = std::filesystem::is_directory(as_path(folder), ec) && !ec;
        if (readable) {
            const std::filesystem::directory_iterator listing(as_path(folder), ec);
            readable = !ec;
        }
        if (!readable) {
            if (missing) missing->push_back(folder);
            continue;
        }
        list_font_folder(folder, listed);
    }
    // As the installed fonts: each file once, in file name order (a name lowered per file,
    // not per comparison).
    return unique_in_file_name_order(std::move(listed));
}

CatalogDocument scan_library(const std::vector<std::string>& folders,
                             const ScanProgress& progress) {
    const std::vector<std::string> files = library_files(folders);
    const std::size_t n = files.size();
    const std::vector<FaceRecord> faces = read_files(files, {}, [&](std::size_t i) {
        return !progress || progress(i + 1, n, as_text(as_path(files[i]).filename()));
    });
    CatalogDocument doc;
    doc.files = file_signature(files);
    doc.families = group_families(faces);
    return doc;
}

std::optional<CatalogDocument> load_library_cache(const std::vector<std::string>& folders) {
    try {
        const std::filesystem::path path = library_cache_path();
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > kMaxCacheBytes) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string body(size, '\0');
        in.read(body.data(), std::streamsize(size));
        body.resize(std::size_t(in.gcount()));
        std::optional<CatalogDocument> doc = catalog_from_json(body);
        if (!doc || doc->version != CACHE_VERSION) return std::nullopt;
        if (file_signature(library_files(folders)) != doc->files) return std::nullopt;
        return doc;
    } catch (...) {
        return std::nullopt;
    }
}

void save_library_cache(const CatalogDocument& doc) {
    store::ensure_app_dir();
    write_file_atomically(as_text(library_cache_path()), to_json(doc));
}

std::vector<std::string> parse_folder_list(const std::string& body) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        std::string line(text::trim(std::string_view(body).substr(start, end - start)));
        if (!line.empty() && std::find(out.begin(), out.end(), line) == out.end())
            out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

std::string folder_list_text(const std::vector<std::string>& folders) {
    std::string out;
    for (const auto& f : folders) out += (out.empty() ? "" : "\n") + f;
    return out;
}

}  // namespace quirelle::catalog
