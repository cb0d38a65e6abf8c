#pragma once
// The one walk of a folder tree that every part uses (installed font folders, library
// folders, a dropped folder): recursive, each folder's entries in name order, bounded.
// Folders on virtual file systems (proc, sysfs, devtmpfs, cgroup...) are never entered, a
// folder reached twice (a link loop) is read once, and a walk yields at most `max_files`
// files and says so when it had to stop there.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle::walk {

// Which folder links a walk follows. Links to files are always followed: a file is read,
// not walked.
enum class Links {
    // Only links whose resolved target lies inside the resolved root folder: a link to "/"
    // or to another disk in a chosen or dropped folder is not followed.
    InsideRoot,
    // Every link, each real folder once: the system's font folders, which packages and
    // fontconfig's configuration legitimately link into other trees (as fontconfig itself
    // follows them).
    Anywhere,
};

enum class Outcome {
    Complete,
    Missing,     // the root does not exist (or is not a folder)
    Unreadable,  // the root exists but cannot be listed
    CutShort,    // max_files reached: later files were not yielded
    Stopped,     // stop_requested answered true
};

inline constexpr std::size_t MAX_FILES = 200'000;

struct Options {
    Links links = Links::InsideRoot;
    std::size_t max_files = MAX_FILES;
    // Which regular files are yielded, by file name; every regular file when empty.
    std::function<bool(std::string_view name)> accept;
    // Asked every few hundred entries (folders included); true ends the walk.
    std::function<bool()> stop_requested;
    // Also lists every folder the walk read (for whoever watches the tree for changes).
    bool list_folders = false;
};

struct Result {
    // Depth first; within a folder, entries in byte order of their names.
    std::vector<std::string> files;
    // With list_folders: the folders read, the root first, in the same order.
    std::vector<std::string> folders;
    Outcome outcome = Outcome::Complete;
};

// Paths are UTF-8 text; the root as given is the prefix of every yielded path.
Result files(const std::string& root, const Options& options = {});

// The catalogued font files: .ttf .otf .ttc .otc, letter case ignored, by the last
// component's extension ('/' or '\' separated, as archive members use either).
bool has_font_extension(std::string_view name);

// Platform half (walk_linux.cpp / walk_win.cpp).
namespace detail {

enum class Type { Other, File, Folder };

struct Entry {
    std::string name;
    Type type = Type::Other;  // links resolved: what the entry leads to
    bool link = false;        // a symbolic link / reparse point
};

struct Folder {
    std::string id;           // equal for one folder reached by two paths
    bool virtual_fs = false;  // proc, sysfs, devtmpfs, cgroup... (never holds font files)
};

enum class Listing { Ok, Missing, Unreadable };

// The folder at path (links followed), or nothing when it is not one.
bool folder_info(const std::string& path, Folder& out);
// The entries of a folder, "." and ".." left out, in listing order.
Listing list(const std::string& path, std::vector<Entry>& out);
// The path with every link and "." / ".." resolved; empty when it cannot be resolved.
std::string resolve(const std::string& path);
// A resolved path is the resolved folder or lies below it (whole components; letter case
// as the platform compares it).
bool inside(const std::string& path, const std::string& folder);
std::string join(const std::string& dir, std::string_view name);

}  // namespace detail

}  // namespace quirelle::walk
