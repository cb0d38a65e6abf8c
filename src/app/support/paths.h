#pragma once
// Where the program finds its asset files, installed or run from the build tree.

#include <filesystem>
#include <string>

namespace quirelle::paths {

// The folder that holds the program's files: <prefix>/share beside the installed program's
// bin folder; when run from a build tree, that tree's share folder.
std::filesystem::path app_root();

// <app_root>/quirelle/assets when that folder exists, else the source tree's assets folder
// (whether or not it exists).
std::filesystem::path assets_dir();

// assets_dir()/name; checks nothing.
std::filesystem::path asset_path(const std::string& name);

}  // namespace quirelle::paths
