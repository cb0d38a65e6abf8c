// fontconfig's font list, read deterministically (see ARCHITECTURE.md, "Reading
// fontconfig's list deterministically"): fontconfig's own order depends on the fields asked
// for and on its caches, so everything here is sorted before it is used.

#include "fontlist_linux.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "appdir.h"
#include "registry_internal.h"
#include "walk.h"

namespace quirelle::fontlist {
namespace {

std::vector<std::string> strings_of(FcPattern* pattern, const char* object) {
    std::vector<std::string> out;
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(pattern, object, n, &value) == FcResultMatch; ++n)
        out.emplace_back(reinterpret_cast<const char*>(value));
    return out;
}

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// Every font with the fields asked for. A private configuration per reading: it sees the
// fonts installed since the last one and the environment as it is now, and leaves the
// process-wide one (Qt's) alone.
struct Listing {
    std::unique_ptr<FcConfig, ConfigDeleter> config;  // outlives the set
    std::unique_ptr<FcFontSet, FontSetDeleter> set;
};
Listing list_all(FcObjectSet* fields) {
    Listing out;
    out.config.reset(FcInitLoadConfigAndFonts());
    if (!out.config) throw std::runtime_error("fontconfig could not load its configuration");
    std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
    if (!all || !fields) throw std::runtime_error("fontconfig ran out of memory");
    out.set.reset(FcFontList(out.config.get(), all.get(), fields));
    if (!out.set) throw std::runtime_error("fontconfig could not list the fonts");
    return out;
}

// is_inside(path, folder) with the folder normalised once: fontconfig names each of its
// fonts by a plain absolute path, which compares by its text with no normalising of its own
// (with 100,000 fonts, normalising each path twice was a good part of reading the list).
class InsideTest {
public:
    explicit InsideTest(std::string folder) : folder_(std::move(folder)) {
        if (folder_.empty()) return;
        try {
            normal_ = std::filesystem::path(folder_).lexically_normal().string();
        } catch (...) {
            return;
        }
        while (normal_.size() > 1 && normal_.back() == '/') normal_.pop_back();
        plain_folder_ = plain(normal_);
    }

    bool operator()(const std::string& path) const {
        if (folder_.empty()) return false;
        if (!plain_folder_ || !plain(path)) return is_inside(path, folder_);
        if (normal_ == "/") return path.size() > 1;
        return path.size() > normal_.size() + 1 && path[normal_.size()] == '/' &&
               path.compare(0, normal_.size(), normal_) == 0;
    }

private:
    // An absolute path that lexical normalising leaves as it is: no empty, "." or ".." part
    // and no separator at the end.
    static bool plain(std::string_view p) {
        if (p.empty() || p.front() != '/') return false;
        if (p.size() == 1) return true;
        if (p.back() == '/') return false;
        for (size_t i = 1; i <= p.size();) {
            size_t j = p.find('/', i);
            if (j == std::string_view::npos) j = p.size();
            const std::string_view part = p.substr(i, j - i);
            if (part.empty() || part == "." || part == "..") return false;
            i = j + 1;
        }
        return true;
    }

    std::string folder_;
    std::string normal_;
    bool plain_folder_ = false;
};

}  // namespace

bool is_inside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    try {
        const auto p = std::filesystem::path(path).lexically_normal();
        const auto f = std::filesystem::path(folder).lexically_normal();
        const auto rel = p.lexically_relative(f);
        return !rel.empty() && rel != "." && *rel.begin() != "..";
    } catch (...) {
        return false;
    }
}

void sort_fonts(std::vector<ListedFont>& fonts) {
    std::sort(fonts.begin(), fonts.end(), [](const ListedFont& a, const ListedFont& b) {
        if (a.user != b.user) return a.user;
        return std::tie(a.path, a.index, a.families, a.full_names, a.spacing) <
               std::tie(b.path, b.index, b.families, b.full_names, b.spacing);
    });
}

std::vector<ListedFont> list_fonts() {
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FULLNAME, FC_SPACING, nullptr));
    const Listing listing = list_all(fields.get());
    const FcFontSet* set = listing.set.get();

    const InsideTest in_user_dir(registry::user_font_dir());
    // A font in the home folder (~/.fonts, any folder the user's configuration adds there)
    // is the user's own as much as one in the per-user font folder.
    std::string home = store::home_dir().lexically_normal().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home == "/" || home.empty() || home.front() != '/') home.clear();
    const InsideTest in_home(home);
    std::vector<ListedFont> fonts;
    fonts.reserve(static_cast<size_t>(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* pattern = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) continue;
        ListedFont font;
        font.path = reinterpret_cast<const char*>(file);
        if (!walk::has_font_extension(font.path)) continue;
        font.user = in_user_dir(font.path) || in_home(font.path);
        FcPatternGetInteger(pattern, FC_INDEX, 0, &font.index);
        font.families = strings_of(pattern, FC_FAMILY);
        font.full_names = strings_of(pattern, FC_FULLNAME);
        FcPatternGetInteger(pattern, FC_SPACING, 0, &font.spacing);
        fonts.push_back(std::move(font));
    }
    sort_fonts(fonts);
    return fonts;
}

std::vector<std::string> file_family_names() {
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(FcObjectSetBuild(FC_FAMILY, nullptr));
    const Listing listing = list_all(fields.get());
    // Views of the listing's own strings, sorted, and each copied once: a tree of copies of
    // every name took most of this with 100,000 fonts.
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(listing.set->nfont));
    for (int i = 0; i < listing.set->nfont; ++i) {
        FcChar8* value = nullptr;
        for (int n = 0; FcPatternGetString(listing.set->fonts[i], FC_FAMILY, n, &value) == FcResultMatch;
             ++n)
            names.emplace_back(reinterpret_cast<const char*>(value));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return {names.begin(), names.end()};
}

gdi::SystemFamilyMap families_of(const std::vector<ListedFont>& fonts) {
    gdi::SystemFamilyMap out;
    std::unordered_map<std::string, size_t> position;
    for (const ListedFont& font : fonts) {
        // fontconfig's spacing stands in for GDI's family bits; only fixed pitch is known.
        const bool fixed = font.spacing == FC_MONO || font.spacing == FC_CHARCELL;
        const std::string category = fixed ? "mono" : "other";
        for (const std::string& raw : font.families) {
            const std::string_view name = registry::trim_view(raw);
            if (name.empty() || name.front() == '@') continue;  // "@": vertical-writing variant
            std::string key = registry::lowered(name);
            if (key.ends_with("oem")) continue;
            const auto [it, added] = position.try_emplace(key, out.size());
            if (added) {
                out.emplace_back(std::move(key), gdi::SystemFamily{std::string(name), category});
            } else {
                gdi::SystemFamily& known = out[it->second].second;
                if (known.category == "other" && category != "other") known.category = category;
            }
        }
    }
    return out;
}

std::vector<registry::FontEntry> entries_of(const std::vector<ListedFont>& fonts) {
    std::vector<registry::FontEntry> out;
    // (display, path), viewing the fonts' own strings.
    struct PairHash {
        size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
            const size_t a = std::hash<std::string_view>{}(p.first);
            return a ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) +
                        (a >> 2));
        }
    };
    std::unordered_set<std::pair<std::string_view, std::string_view>, PairHash> seen;
    // Full names first, as the Windows registry names a file by its full name; a family name
    // then resolves to the first file that carries it.
    const auto run = [&](bool user, auto names_of) {
        for (const ListedFont& font : fonts) {
            if (font.user != user) continue;
            for (const std::string& name : names_of(font)) {
                const std::string_view display = registry::trim_view(name);
                if (display.empty() || !seen.emplace(display, font.path).second) continue;
                out.push_back({name, std::string(display), font.path, user ? "user" : "system"});
            }
        }
    };
    const auto full_names = [](const ListedFont& f) -> const auto& {
        return f.full_names;
    };
    const auto families = [](const ListedFont& f) -> const auto& {
        return f.families;
    };
    run(true, full_names);
    run(true, families);
    run(false, full_names);
    run(false, families);
    return out;
}

}  // namespace quirelle::fontlist
