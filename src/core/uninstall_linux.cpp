// Removal on Linux: nothing registers a font except its presence in a font folder, so
// there is nothing to release or unregister; files go to the user's freedesktop Trash
// (restorable from the desktop's file manager) and fontconfig is made to read the folders
// again. Qt's own font database is the window's to refresh.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "uninstall.h"

namespace quirelle::uninstall {

namespace fs = std::filesystem;

namespace {

// The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::optional<fs::path> home_trash() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return fs::path(data_home) / "Trash";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".local" / "share" / "Trash";
    return std::nullopt;
}

// Device of the folder, or of its nearest existing ancestor.
std::optional<dev_t> device_of(fs::path dir) {
    struct stat st {};
    while (::stat(dir.c_str(), &st) != 0) {
        if (!dir.has_relative_path()) return std::nullopt;
        dir = dir.parent_path();
    }
    return st.st_dev;
}

// Creates the folder and its missing parents, private to the user; 0 or errno.
int make_dirs(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (dir.has_relative_path() && dir.parent_path() != dir) {
        if (int err = make_dirs(dir.parent_path())) return err;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// The mount point that holds the file: the highest ancestor on the file's device.
fs::path top_dir(const fs::path& file, dev_t dev) {
    fs::path dir = file.parent_path();
    while (dir.has_relative_path()) {
        struct stat st {};
        const fs::path up = dir.parent_path();
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        dir = up;
    }
    return dir;
}

// A file system's own trash for a file that cannot be renamed into the home trash:
// $topdir/.Trash/$uid when the administrator made a sticky, non-link .Trash, else
// $topdir/.Trash-$uid. Either must be a real folder owned by the user.
std::optional<fs::path> top_trash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const fs::path mine = shared / uid;
        if (make_dirs(mine) == 0 && ::lstat(mine.c_str(), &st) == 0 && st.st_uid == ::getuid())
            return mine;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (make_dirs(own) == 0 && ::lstat(own.c_str(), &st) == 0 && st.st_uid == ::getuid())
        return own;
    return std::nullopt;
}

// Percent-encoding of the original path, as the Trash format takes it: every byte outside
// the unreserved characters and '/' as %XX.
std::string percent_encoded(const std::string& path) {
    std::string out;
    char buf[4];
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// "name.ttf", then "name.2.ttf", "name.3.ttf", ...
std::string candidate(const std::string& name, int n) {
    if (n == 1) return name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Moves one file into a trash folder: claims a free name by creating its .trashinfo
// exclusively (the format's rule, safe against another program trashing at the same
// time), then renames the file. 0 or errno; nothing is left behind on failure.
int trash_into(const fs::path& trash, const fs::path& file, const std::string& recorded_path) {
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    if (int err = make_dirs(files)) return err;
    if (int err = make_dirs(info)) return err;

    const std::string name = file.filename().string();
    const std::string contents = "[Trash Info]\nPath=" + percent_encoded(recorded_path) +
                                 "\nDeletionDate=" + deletion_date() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = candidate(name, n);
        const fs::path info_file = info / (trashed + ".trashinfo");
        const int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        struct stat st {};
        const fs::path target = files / trashed;
        if (::lstat(target.c_str(), &st) == 0) {  // a leftover without its info: skip it
            ::close(fd);
            ::unlink(info_file.c_str());
            continue;
        }
        const bool written = write_all(fd, contents);
        const int write_err = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(info_file.c_str());
            return written ? EIO : write_err;
        }
        if (::rename(file.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(info_file.c_str());
            return err;
        }
        return 0;
    }
    return EEXIST;
}

int trash_one(const std::string& path) {
    const fs::path file = fs::path(path).lexically_normal();
    struct stat st {};
    if (!file.is_absolute() || !file.has_filename()) return EINVAL;
    if (::lstat(file.c_str(), &st) != 0) return errno;

    // Trash across devices would be a copy; the format asks for the trash of the file's own
    // file system instead when the home trash lies elsewhere.
    const auto trash = home_trash();
    const auto trash_dev = trash ? device_of(*trash) : std::nullopt;
    if (trash && trash_dev && *trash_dev == st.st_dev)
        return trash_into(*trash, file, file.string());

    const fs::path top = top_dir(file, st.st_dev);
    const auto own = top_trash(top);
    if (!own) return trash ? EXDEV : ENOENT;
    return trash_into(*own, file, file.lexically_relative(top).string());
}

}  // namespace

void release_font(const std::string&) {
    // Nothing holds a font file open the way GDI does; fontconfig re-reads after the move.
}

bool unregister(const std::string&) {
    return true;  // no registry: a font is known only by being in a font folder
}

std::pair<bool, int> recycle(const std::vector<std::string>& paths) {
    if (paths.empty()) return {true, 0};
    // Like the shell, carry on past a file that cannot be moved; the caller sorts the moved
    // from the stuck by looking at which files still exist.
    int first_error = 0;
    for (const std::string& path : paths) {
        const int err = trash_one(path);
        if (err != 0 && first_error == 0) first_error = err;
    }
    return {first_error == 0, first_error};
}

void broadcast_font_change() {
    // The process's default fontconfig configuration still lists the moved files; build it
    // afresh so that later lookups see the folders as they are now.
    FcInitReinitialize();
}

}  // namespace quirelle::uninstall
