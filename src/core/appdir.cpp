/*
 * Builds the data folder's path from appdata(), or from default_data_root() when that is empty,
 * and the file paths from it; only ensure_app_dir creates anything on disk.
 */
#include "appdir.h"

namespace quirelle::store {

std::filesystem::path APP_DIR() {
    if (auto dir = appdata(); !dir.empty()) return dir / "Quirelle";
    return default_data_root() / "Quirelle";
}

std::filesystem::path DB_PATH() {
    return APP_DIR() / "quirelle.sqlite";
}
std::filesystem::path CACHE_PATH() {
    return APP_DIR() / "catalog.json";
}
std::filesystem::path ERROR_LOG() {
    return APP_DIR() / "error.log";
}

std::filesystem::path ensure_app_dir() {
    auto dir = APP_DIR();
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace quirelle::store
