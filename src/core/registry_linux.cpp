// The registry on Linux: fontconfig's font list stands in for the registry hives, the XDG
// data folders for the Windows font folders.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "fontlist_linux.h"
#include "registry_internal.h"

namespace quirelle::registry {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string fonts_under(const std::string& data_dir) {
    return (std::filesystem::path(data_dir) / "fonts").lexically_normal().string();
}

}  // namespace

std::vector<std::string> system_font_dirs() {
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::vector<std::string> out;
    std::string_view rest = dirs;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // The XDG rule: relative entries are invalid and ignored.
        if (!dir.empty() && dir.front() == '/') out.push_back(fonts_under(std::string(dir)));
    }
    return out;
}

std::string system_font_dir() {
    const auto dirs = system_font_dirs();
    return dirs.empty() ? std::string{} : dirs.front();
}

std::string user_font_dir() {
    const std::string data_home = env("XDG_DATA_HOME");
    if (!data_home.empty() && data_home.front() == '/') return fonts_under(data_home);
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
            home = pw->pw_dir;
    }
    if (home.empty() || home.front() != '/') return {};
    return fonts_under(home + "/.local/share");
}

std::optional<std::vector<FontEntry>> read_platform_entries() {
    try {
        return fontlist::entries_of(fontlist::list_fonts());
    } catch (const std::exception&) {
        return std::nullopt;  // no fontconfig: no registry, and nothing cached
    }
}

}  // namespace quirelle::registry
