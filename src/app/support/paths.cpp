/*
 * Derives asset locations from the executable's folder, each function building on the previous
 * one, afresh on every call.
 */
#include "support/paths.h"

#include <QCoreApplication>

#include <system_error>

namespace quirelle::paths {

namespace fs = std::filesystem;

fs::path app_root() {
    // The program lives in <prefix>/bin (installed) or <build>/bin; its files in ../share.
    const QString dir = QCoreApplication::applicationDirPath();
    fs::path bin = dir.isEmpty() ? fs::current_path() : fs::path(dir.toStdString());
    // Resolved as text alone, without following links: /opt/q/bin/../share becomes /opt/q/share.
    return (bin / ".." / "share").lexically_normal();
}

fs::path assets_dir() {
    const fs::path installed = app_root() / "quirelle" / "assets";
    std::error_code ec;
    // With ec, a failed lookup counts as no folder instead of throwing.
    if (fs::is_directory(installed, ec)) return installed;
    return fs::path(QUIRELLE_SOURCE_DIR) / "assets";
}

fs::path asset_path(const std::string& name) {
    return assets_dir() / name;
}

}  // namespace quirelle::paths
