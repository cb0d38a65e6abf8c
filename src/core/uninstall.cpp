// The platform-neutral half of removal: the plan's five tests and the order of applying.

#include "uninstall.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "registry.h"
#include "text.h"

namespace quirelle::uninstall {

namespace fs = std::filesystem;

namespace {

// Platform facts that are data, not behaviour.
#ifdef _WIN32
constexpr bool kPathsIgnoreCase = true;
constexpr const char* kSystemReason = "Windows system font";
#else
constexpr bool kPathsIgnoreCase = false;
constexpr const char* kSystemReason = "system font";
#endif

bool same_component(const fs::path& a, const fs::path& b) {
    if (!kPathsIgnoreCase) return a == b;
    return text::lower(text::path_text(a)) == text::lower(text::path_text(b));
}

// The file is there (following links, as the font loader would). A file that cannot be
// examined counts as there: it was not removed.
bool still_exists(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(text::to_path(path), ec);
    if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
    return fs::exists(st);
}

// Decodes one UTF-8 sequence at s[i]; 0 length means a malformed byte.
char32_t decode(std::string_view s, size_t i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    len = 1;
    if (b0 < 0x80) return b0;
    const size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (need == 0 || i + need > s.size()) {
        len = 0;
        return b0;
    }
    char32_t cp = b0 & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            len = 0;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    len = need;
    return cp;
}

// Not printable: controls, separators other than the space, format characters, private
// use, surrogates and non-characters.
bool unprintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return true;
    if (c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
        (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    if ((c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD || c == 0x070F || c == 0x180E ||
        c == 0x110BD || (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 ||
        (c >= 0xE0020 && c <= 0xE007F))
        return true;
    if ((c >= 0xD800 && c <= 0xF8FF) || c >= 0xF0000) return true;  // surrogates, private use
    return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);  // non-characters
}

}  // namespace

const char* const REASON_SYSTEM = kSystemReason;

std::vector<std::string> RemovalPlan::files() const {
    std::vector<std::string> out;
    out.reserve(removable.size());
    for (const auto& [path, value_name] : removable) out.push_back(path);
    return out;
}

bool in_user_folder(const std::string& path) {
    const std::string folder = registry::user_font_dir();
    if (folder.empty() || path.empty()) return false;
    std::error_code ec;
    const fs::path real_folder = fs::weakly_canonical(text::to_path(folder), ec);
    if (ec) return false;
    const fs::path real = fs::weakly_canonical(text::to_path(path), ec);
    if (ec) return false;

    auto it = real.begin();
    for (const fs::path& part : real_folder) {
        if (part.empty()) continue;  // a trailing separator
        if (it == real.end() || !same_component(*it, part)) return false;
        ++it;
    }
    // Strictly below the folder: the folder itself is not a file in it.
    for (; it != real.end(); ++it)
        if (!it->empty()) return true;
    return false;
}

RemovalPlan plan_removal(const std::string& family, const std::vector<catalog::FaceRef>& faces) {
    RemovalPlan plan;
    plan.family = family;

    std::map<std::string, registry::FontEntry> index;
    try {
        index = registry::path_index();
    } catch (...) {
        // An unreadable registry registers nothing: per-user files are then blocked below.
    }

    std::set<std::string> seen;
    for (const catalog::FaceRef& face : faces) {
        const std::string& path = face.path;
        if (path.empty()) continue;
        // The comparison form the registry's path index is keyed by.
        const std::string key = text::lower(path);
        // A collection shared by several faces is decided once. Paths that differ only in
        // letter case are one file only where the file system ignores case; elsewhere they
        // are two files and each gets its own decision.
        if (!seen.insert(kPathsIgnoreCase ? key : path).second) continue;

        if (registry::is_system_path(path)) {
            plan.blocked.emplace_back(path, REASON_SYSTEM);
            continue;
        }
        // The registry's test is a plain prefix test; removal also wants the resolved path
        // to lie really inside the folder.
        if (!registry::is_user_path(path) || !in_user_folder(path)) {
            plan.blocked.emplace_back(path, REASON_OUTSIDE);
            continue;
        }
        const auto entry = index.find(key);
        if (entry == index.end()) {
            plan.blocked.emplace_back(path, REASON_UNREGISTERED);
            continue;
        }
        if (entry->second.scope != "user") {
            plan.blocked.emplace_back(path, REASON_ALL_USERS);
            continue;
        }
        std::error_code ec;
        if (!fs::exists(text::to_path(path), ec)) {
            plan.blocked.emplace_back(path, REASON_GONE);
            continue;
        }
        plan.removable.emplace_back(path, entry->second.value_name);
    }
    return plan;
}

std::string quoted(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    char buf[16];
    for (size_t i = 0; i < text.size();) {
        size_t len;
        const char32_t c = decode(text, i, len);
        if (len == 0) {  // a byte that is not UTF-8
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
            ++i;
            continue;
        }
        if (c == '\\' || c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (unprintable(c)) {
            const char* form = c <= 0xFF ? "\\x%02x" : c <= 0xFFFF ? "\\u%04x" : "\\U%08x";
            std::snprintf(buf, sizeof buf, form, static_cast<unsigned>(c));
            out += buf;
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    out += quote;
    return out;
}

RemovalResult apply_removal(const RemovalPlan& plan) {
    RemovalResult result;
    if (!plan.ok()) {
        result.errors.emplace_back(NOTHING_REMOVABLE);
        return result;
    }

    // Fixed order: release the files, then unregister them, then move them.
    for (const auto& [path, value_name] : plan.removable) {
        try {
            release_font(path);
        } catch (...) {
        }
    }

    for (const auto& [path, value_name] : plan.removable) {
        if (unregister(value_name)) {
            result.unregistered.push_back(value_name);
        } else {
            // A failed deletion does not stop the files from being recycled.
            result.errors.push_back("Could not remove registry entry " + quoted(value_name) + ".");
        }
    }

    const std::vector<std::string> files = plan.files();
    const auto [recycled, code] = recycle(files);
    if (recycled) {
        result.recycled = files;
    } else {
        for (const std::string& file : files)
            (still_exists(file) ? result.locked : result.recycled).push_back(file);
        // Files merely in use are reported by the caller; a failure with every file gone
        // is a real failure.
        if (result.locked.empty())
            result.errors.push_back("Recycle failed (code " + std::to_string(code) + ").");
    }

    registry::invalidate();
    try {
        broadcast_font_change();
    } catch (...) {
    }
    return result;
}

}  // namespace quirelle::uninstall
