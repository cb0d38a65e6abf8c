// The registry's platform-neutral half: the type marker, the folder tests and the one cache.

#include <filesystem>
#include <mutex>
#include <optional>

#include "registry_internal.h"
#include "text.h"

namespace quirelle::registry {

const char* const FONTS_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The inside of a type marker: TrueType, OpenType, All Res, VGA Res (any case) or two runs
// of digits separated by a comma (a raster font's sizes).
bool is_type_marker(std::string_view inner) {
    const std::string lower = lowered(inner);
    if (lower == "truetype" || lower == "opentype" || lower == "all res" || lower == "vga res")
        return true;
    const size_t comma = inner.find(',');
    return comma != std::string_view::npos && is_digits(inner.substr(0, comma)) &&
           is_digits(inner.substr(comma + 1));
}

// The path in its native, lexically normal text form; nothing when it cannot be formed.
std::optional<std::string> normal_text(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        return text::path_text(text::to_path(path).lexically_normal().make_preferred());
    } catch (...) {
        return std::nullopt;
    }
}

bool has_folder_prefix(const std::string& path, const std::string& folder) {
    const auto p = normal_text(path);
    const auto f = normal_text(folder);
    if (!p || !f) return false;
    std::string prefix = lowered(*f);
    while (prefix.size() > 1 && (prefix.back() == '/' || prefix.back() == '\\')) prefix.pop_back();
    return lowered(*p).starts_with(prefix);
}

// The indexes hold positions in `entries`, not copies: with 100,000 fonts the entries alone
// are tens of megabytes.
using Index = std::map<std::string, size_t, std::less<>>;
struct Cache {
    std::optional<std::vector<FontEntry>> entries;
    std::optional<Index> paths;
    std::optional<Index> names;
};

std::mutex cache_mutex;
Cache cache;

// The cached entry list, read on first use; nullptr when the platform gave nothing.
// Caller holds cache_mutex.
const std::vector<FontEntry>* entries_locked() {
    if (!cache.entries) {
        std::optional<std::vector<FontEntry>> read;
        try {
            read = read_platform_entries();
        } catch (...) {
            // No failure of the registry reaches a caller: lookups just find nothing.
        }
        if (!read) return nullptr;
        cache.entries = std::move(*read);
    }
    return &*cache.entries;
}

// The index, built on first use; nullptr when there are no entries. Caller holds cache_mutex.
template <class Key>
const Index* index_locked(std::optional<Index>& slot, Key key) {
    if (!slot) {
        const auto* entries = entries_locked();
        if (!entries) return nullptr;
        Index index;
        for (size_t i = 0; i < entries->size(); ++i)
            index.try_emplace(lowered(key((*entries)[i])), i);
        slot = std::move(index);
    }
    return &*slot;
}

std::map<std::string, FontEntry> copy_of(const Index* index) {
    std::map<std::string, FontEntry> out;
    if (index == nullptr) return out;
    for (const auto& [key, at] : *index) out.emplace_hint(out.end(), key, (*cache.entries)[at]);
    return out;
}

}  // namespace

std::string_view trim_view(std::string_view s) {
    return text::trim(s);
}

std::string lowered(std::string_view s) {
    return text::lower(s);
}

std::string strip_type_suffix(const std::string& value_name) {
    std::string_view s = value_name;
    const std::string_view t = text::trim_end(s);
    // Only one marker, and only at the very end: the last "(" opens the one candidate.
    if (!t.empty() && t.back() == ')') {
        const size_t open = t.rfind('(');
        if (open != std::string_view::npos &&
            is_type_marker(t.substr(open + 1, t.size() - open - 2)))
            s = s.substr(0, open);
    }
    return std::string(trim_view(s));
}

bool is_system_path(const std::string& path) {
    for (const std::string& dir : system_font_dirs())
        if (has_folder_prefix(path, dir)) return true;
    return false;
}

bool is_user_path(const std::string& path) {
    const std::string dir = user_font_dir();
    return !dir.empty() && has_folder_prefix(path, dir);
}

std::vector<FontEntry> font_entries() {
    std::lock_guard lock(cache_mutex);
    const auto* entries = entries_locked();
    return entries ? *entries : std::vector<FontEntry>{};
}

namespace {
const Index* paths_locked() {
    return index_locked(cache.paths, [](const FontEntry& e) -> const std::string& { return e.path; });
}
const Index* names_locked() {
    return index_locked(cache.names,
                        [](const FontEntry& e) -> const std::string& { return e.display; });
}
}  // namespace

std::map<std::string, FontEntry> path_index() {
    std::lock_guard lock(cache_mutex);
    return copy_of(paths_locked());
}

std::map<std::string, FontEntry> name_index() {
    std::lock_guard lock(cache_mutex);
    return copy_of(names_locked());
}

std::optional<FontEntry> find_name(std::string_view key) {
    std::lock_guard lock(cache_mutex);
    const Index* names = names_locked();
    if (names == nullptr) return std::nullopt;
    const auto it = names->find(key);
    if (it == names->end()) return std::nullopt;
    return (*cache.entries)[it->second];
}

void invalidate() {
    std::lock_guard lock(cache_mutex);
    cache = Cache{};
}

void replace_entries(std::vector<FontEntry> entries) {
    std::lock_guard lock(cache_mutex);
    cache = Cache{};
    cache.entries = std::move(entries);
}

}  // namespace quirelle::registry
