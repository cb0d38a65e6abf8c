// Linux font folders: fonts/ under each $XDG_DATA_DIRS entry, $XDG_DATA_HOME/fonts and every
// folder fontconfig is configured with, walked recursively.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "activation.h"
#include "appdir.h"
#include "catalog/cache.h"
#include "walk.h"

namespace quirelle::catalog {

namespace {

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string default_data_home() {
    return store::default_data_root().string();
}

// fontconfig's font folders as its configuration names them ("~" and prefixes resolved).
// Only the configuration is loaded, no folder is read: fontconfig's own walk would run away
// on a link loop, the scan's does not.
std::vector<std::string> fontconfig_dirs() {
    std::vector<std::string> out;
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) return out;
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (const FcChar8* dir = FcStrListNext(dirs))
            out.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return out;
}

// The folders this program's activation names in its own fontconfig file. Other programs see
// their fonts, but they are not installed: the catalog leaves them to the library, as on
// Windows, where activated files stay outside the font folders the scan reads.
std::set<std::string> activation_dirs() {
    std::set<std::string> out;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path home = xdg != nullptr && xdg[0] == '/'
                                           ? std::filesystem::path(xdg)
                                           : store::home_dir() / ".config";
    const std::filesystem::path conf = home / "fontconfig" / "conf.d" / activation::CONF_NAME;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(conf, ec)) return out;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return out;
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcFalse))
        if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
            while (const FcChar8* dir = FcStrListNext(dirs))
                out.emplace(reinterpret_cast<const char*>(dir));
            FcStrListDone(dirs);
        }
    FcConfigDestroy(config);
    return out;
}

// The path is the folder or lies below it, compared by whole components.
bool within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto it = path.begin();
    for (const auto& part : folder) {
        if (part.empty()) continue;  // a trailing separator
        if (it == path.end() || *it != part) return false;
        ++it;
    }
    return true;
}

}  // namespace

std::vector<std::string> font_dirs() {
    std::vector<std::string> candidates;
    const char* env = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = (env != nullptr && *env != '\0') ? env : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string entry = dirs.substr(start, end - start);
        // Relative entries are invalid under the XDG rules and ignored.
        if (!entry.empty() && entry[0] == '/') candidates.push_back(join(entry, "fonts"));
        start = end + 1;
    }
    // fontconfig's folders join the system ones, or the per-user one when they lie in the
    // home folder (~/.fonts) or in the per-user folder, so that system paths still come first.
    const std::filesystem::path user_dir = join(default_data_home(), "fonts");
    std::vector<std::string> user{user_dir.string()};
    const std::filesystem::path home = store::home_dir().lexically_normal();
    const bool has_home = home.is_absolute() && home != home.root_path();
    const std::set<std::string> activated = activation_dirs();
    for (std::string& dir : fontconfig_dirs()) {
        if (activated.contains(dir)) continue;
        const auto path = std::filesystem::path(dir).lexically_normal();
        const bool mine =
            within(path, user_dir.lexically_normal()) || (has_home && within(path, home));
        (mine ? user : candidates).push_back(std::move(dir));
    }
    candidates.insert(candidates.end(), user.begin(), user.end());

    // Each folder once, and none that lies inside another: the walk of the outer one reaches
    // it (fontconfig names /usr/share/fonts and may name its subfolders too).
    std::vector<std::pair<std::string, std::filesystem::path>> found;  // as named, resolved
    for (const std::string& dir : candidates) {
        if (!is_dir(dir)) continue;
        std::error_code ec;
        std::filesystem::path real = std::filesystem::canonical(dir, ec);
        if (!ec) found.emplace_back(dir, std::move(real));
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < found.size(); ++i) {
        bool covered = false;
        for (size_t j = 0; j < found.size() && !covered; ++j) {
            if (j == i) continue;
            covered = found[j].second == found[i].second ? j < i
                                                         : within(found[i].second, found[j].second);
        }
        if (!covered) out.push_back(found[i].first);
    }
    return out;
}

void list_font_folder(const std::string& dir, std::vector<std::string>& out) {
    // The system's folders are set up by packages and fontconfig's configuration, which
    // link font folders into other trees (a fonts folder that is itself a link into
    // /usr/share); fontconfig follows them, so the scan does too, each folder once.
    walk::Options options;
    options.links = walk::Links::Anywhere;
    options.accept = walk::has_font_extension;
    walk::Result found = walk::files(dir, options);
    out.insert(out.end(), std::make_move_iterator(found.files.begin()),
               std::make_move_iterator(found.files.end()));
}

// Linux file systems are case-sensitive, so letter case never makes two paths one file.
// The file's identity (device + inode, links followed) is what the resolved path stands for,
// at one stat instead of a lookup per path component; a hard link counts as the same file.
std::string dedupe_key(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

namespace {
double mtime_of(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}
}  // namespace

double file_mtime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0.0;
    return mtime_of(st);
}

FileIdentity file_identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {path, 0.0};
    return {std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), mtime_of(st)};
}

void write_file_atomically(const std::string& path,
                           const std::function<void(const ChunkSink&)>& produce) {
    // A sibling of its own for every save: another running instance may be saving too, and
    // the rename needs the same file system.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + tmp);
    auto fail = [&](const char* what, int err) {
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category(), std::string(what) + " " + tmp);
    };
    bool sink_failed = false;  // the sink closed and removed the sibling itself
    const ChunkSink sink = [&](std::string_view data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                ::close(fd);
                sink_failed = true;
                fail("cannot write", err);
            }
            done += size_t(n);
        }
    };
    try {
        produce(sink);
    } catch (...) {
        if (!sink_failed) {
            ::close(fd);
            ::unlink(tmp.c_str());
        }
        throw;
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        fail("cannot flush", err);
    }
    if (::close(fd) != 0) fail("cannot close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot rename", errno);
    // Make the rename itself durable; a folder that cannot be opened is no failure.
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (const int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace quirelle::catalog
