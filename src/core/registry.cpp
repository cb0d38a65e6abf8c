// The registry's platform-neutral half: the type marker, the folder tests and the one cache.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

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

// The entries as kept between lookups: each path once, and the display name only where it is
// not the value's name as it stands (on Linux, hardly ever). A scan holds them while it
// reads every font, so their size is part of a first start's peak among 100,000 fonts.
struct StoredEntry {
    std::string value_name;
    std::string display;  // only when own_display
    uint32_t path = 0;    // into Stored::paths
    uint8_t scope = 0;    // into Stored::scopes
    bool own_display = false;
};
struct Stored {
    std::vector<StoredEntry> entries;
    std::vector<std::string> paths;
    std::vector<std::string> scopes;

    explicit Stored(std::vector<FontEntry> read) {
        entries.reserve(read.size());
        std::unordered_map<std::string_view, uint32_t> path_at;
        paths.reserve(read.size());  // never reallocated while path_at views its strings
        for (FontEntry& e : read) {
            StoredEntry s;
            if (const auto it = path_at.find(e.path); it != path_at.end()) {
                s.path = it->second;
            } else {
                s.path = uint32_t(paths.size());
                paths.push_back(std::move(e.path));
                path_at.emplace(paths.back(), s.path);  // views the kept string
            }
            const auto scope = std::find(scopes.begin(), scopes.end(), e.scope);
            s.scope = uint8_t(scope - scopes.begin());
            if (scope == scopes.end()) scopes.push_back(std::move(e.scope));
            if (e.display != e.value_name) {
                s.display = std::move(e.display);
                s.own_display = true;
            }
            s.value_name = std::move(e.value_name);
            entries.push_back(std::move(s));
        }
        paths.shrink_to_fit();
    }

    const std::string& display(const StoredEntry& e) const {
        return e.own_display ? e.display : e.value_name;
    }
    const std::string& path(const StoredEntry& e) const { return paths[e.path]; }
    FontEntry entry(size_t i) const {
        const StoredEntry& e = entries[i];
        return {e.value_name, display(e), path(e), scopes[e.scope]};
    }
};

// The indexes hold positions in the entries, not copies.
using Index = std::map<std::string, size_t, std::less<>>;
struct Cache {
    std::optional<Stored> entries;
    std::optional<Index> paths;
    std::optional<Index> names;
};

std::mutex cache_mutex;
Cache cache;

// The cached entries, read on first use; nullptr when the platform gave nothing.
// Caller holds cache_mutex.
const Stored* entries_locked() {
    if (!cache.entries) {
        std::optional<std::vector<FontEntry>> read;
        try {
            read = read_platform_entries();
        } catch (...) {
            // No failure of the registry reaches a caller: lookups just find nothing.
        }
        if (!read) return nullptr;
        cache.entries.emplace(std::move(*read));
    }
    return &*cache.entries;
}

// The index, built on first use; nullptr when there are no entries. Caller holds cache_mutex.
template <class Key>
const Index* index_locked(std::optional<Index>& slot, Key key) {
    if (!slot) {
        const Stored* stored = entries_locked();
        if (!stored) return nullptr;
        Index index;
        for (size_t i = 0; i < stored->entries.size(); ++i)
            index.try_emplace(lowered(key(*stored, stored->entries[i])), i);
        slot = std::move(index);
    }
    return &*slot;
}

std::map<std::string, FontEntry> copy_of(const Index* index) {
    std::map<std::string, FontEntry> out;
    if (index == nullptr) return out;
    for (const auto& [key, at] : *index) out.emplace_hint(out.end(), key, cache.entries->entry(at));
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
    const Stored* stored = entries_locked();
    std::vector<FontEntry> out;
    if (!stored) return out;
    out.reserve(stored->entries.size());
    for (size_t i = 0; i < stored->entries.size(); ++i) out.push_back(stored->entry(i));
    return out;
}

namespace {
const Index* paths_locked() {
    return index_locked(
        cache.paths,
        [](const Stored& s, const StoredEntry& e) -> const std::string& { return s.path(e); });
}
const Index* names_locked() {
    return index_locked(
        cache.names,
        [](const Stored& s, const StoredEntry& e) -> const std::string& { return s.display(e); });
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
    return cache.entries->entry(it->second);
}

void invalidate() {
    std::lock_guard lock(cache_mutex);
    cache = Cache{};
}

void replace_entries(std::vector<FontEntry> entries) {
    std::lock_guard lock(cache_mutex);
    cache = Cache{};
    cache.entries.emplace(std::move(entries));
}

}  // namespace quirelle::registry
