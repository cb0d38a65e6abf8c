#pragma once
// The per-user data folder and the files in it. Each call reads the environment anew, so
// tests (and a changed environment) see the current location.

#include <filesystem>

namespace quirelle::store {

// $APPDATA/Quirelle when APPDATA is set and non-empty; otherwise the platform's default
// data root (Linux: $XDG_DATA_HOME or ~/.local/share; Windows: the home folder) + Quirelle.
std::filesystem::path APP_DIR();
std::filesystem::path DB_PATH();     // APP_DIR / quirelle.sqlite
std::filesystem::path CACHE_PATH();  // APP_DIR / catalog.json
std::filesystem::path ERROR_LOG();   // APP_DIR / error.log

// Creates APP_DIR with any missing parents and returns it; throws
// std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path ensure_app_dir();

// Platform half: the value of APPDATA as a path, empty when it is unset or empty (Windows
// reads it as UTF-16: the C runtime's copy loses letters outside the ANSI code page).
std::filesystem::path appdata();

// Platform half: the folder that holds Quirelle's folder when APPDATA is not set.
std::filesystem::path default_data_root();

// Linux: the user's home folder: HOME, else the password database's entry, else "/".
std::filesystem::path home_dir();

}  // namespace quirelle::store
