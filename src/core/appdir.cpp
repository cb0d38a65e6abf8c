#include "appdir.h"

#include <cstdlib>

namespace quirelle::store {

std::filesystem::path APP_DIR() {
    const char* appdata = std::getenv("APPDATA");
    if (appdata != nullptr && *appdata != '\0') return std::filesystem::path(appdata) / "Quirelle";
    return _default_data_root() / "Quirelle";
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
