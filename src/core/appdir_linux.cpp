/*
 * Resolves the Linux folders from environment variables, asking the password database only when
 * HOME gives nothing.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "appdir.h"

namespace quirelle::store {

std::filesystem::path home_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::filesystem::path appdata() {
    const char* appdata = std::getenv("APPDATA");
    // An unset variable becomes an empty path, the value on which APP_DIR falls back to
    // default_data_root().
    return appdata != nullptr ? appdata : "";
}

// XDG Base Directory: a relative XDG_DATA_HOME is invalid and ignored.
std::filesystem::path default_data_root() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    return home_dir() / ".local" / "share";
}

}  // namespace quirelle::store
