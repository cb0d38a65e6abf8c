// Activation on Linux: the state is the program's own fontconfig configuration file and the
// links in its link folder, so it agrees with what fontconfig reads by construction. A
// change is checked by fontconfig before it replaces the file; then the caches of the
// folders it touched are brought up to date (other programs see the change at their next
// font reload without rescanning), and this process's fontconfig is reinitialised.

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "activation_internal.h"
#include "appdir.h"

namespace quirelle::activation {

namespace fs = std::filesystem;

namespace {

fs::path conf_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const fs::path home = xdg != nullptr && xdg[0] == '/' ? fs::path(xdg)
                                                          : store::home_dir() / ".config";
    return home / "fontconfig" / "conf.d";
}

fs::path conf_path() {
    return conf_dir() / CONF_NAME;
}

fs::path link_folder() {
    return store::APP_DIR() / "activated";
}

std::runtime_error failure(const std::string& what, int err) {
    return std::runtime_error("Activation could not be changed: " + what + " (" +
                              std::strerror(err) + "). Nothing was changed.");
}

// Serialises every instance's read-change-write; released when destroyed.
class WriterLock {
public:
    WriterLock() {
        std::error_code ec;
        fs::create_directories(store::APP_DIR(), ec);
        const fs::path path = store::APP_DIR() / "activation.lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw failure("cannot open " + path.string(), errno);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd_);
            throw failure("cannot lock " + path.string(), err);
        }
    }
    ~WriterLock() { ::close(fd_); }  // closing releases the lock
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    int fd_ = -1;
};

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parsed into a throwaway configuration. Only with "complain" on does fontconfig report a
// text it could not parse as a failure (and say why on standard error).
bool fontconfig_accepts(const std::string& text) {
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    const bool ok = FcConfigParseAndLoadFromMemory(
        config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue);
    FcConfigDestroy(config);
    return ok;
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void sort_unique(std::vector<std::string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

struct Current {
    ActivationState state;
    bool rewrite = false;  // the file no longer says what the state is
    std::vector<std::string> links;  // file names in the link folder, per state.files
};

// The state as the file and the link folder say, with what is gone dropped (links removed
// at once; the file is the caller's to rewrite).
// A file edited by hand: a file fontconfig cannot parse is ignored whole by every program,
// so it is written afresh at once from what could be read; one that parses but holds
// entries of someone else's keeps working as it is until the next change rewrites it.
Current read_current() {
    Current cur;
    ActivationState& st = cur.state;
    const std::string links = link_folder().string();
    const fs::path conf = conf_path();
    if (const auto text = read_file(conf)) {
        const ConfEntries entries = read_conf_text(*text, links);
        if (!fontconfig_accepts(*text)) {
            st.notes.push_back("The activation settings in " + conf.string() +
                               " could not be read whole; what could be read is kept, and "
                               "the file is written afresh at the next change.");
            cur.rewrite = true;
        } else if (entries.foreign) {
            st.notes.push_back("The activation settings in " + conf.string() +
                               " were edited outside Quirelle; what Quirelle understands is "
                               "kept, the rest is dropped at the next change.");
        }
        for (const std::string& folder : entries.folders) {
            if (is_folder(folder)) {
                st.folders.push_back(folder);
            } else {
                st.notes.push_back("No longer active: the folder " + folder + " was not found.");
                cur.rewrite = true;
            }
        }
        for (const std::string& file : entries.deactivated) {
            if (is_file(file)) {
                st.deactivated.push_back(file);
            } else {
                st.notes.push_back("No longer deactivated: " + file + " was not found.");
                cur.rewrite = true;
            }
        }
    }
    std::error_code ec;
    std::vector<std::pair<std::string, std::string>> found;  // (target, link name)
    for (fs::directory_iterator it(links, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        if (!it->is_symlink(lec)) continue;
        const fs::path target = fs::read_symlink(it->path(), lec);
        if (lec) continue;
        if (is_file(target.string())) {
            found.emplace_back(target.string(), it->path().filename().string());
        } else {
            st.notes.push_back("No longer active: " + target.string() + " was not found.");
            fs::remove(it->path(), lec);
        }
    }
    std::sort(found.begin(), found.end());
    for (auto& [target, name] : found) {
        st.files.push_back(std::move(target));
        cur.links.push_back(std::move(name));
    }
    sort_unique(st.folders);
    sort_unique(st.deactivated);
    return cur;
}

// Writes the text through a hidden temporary sibling that fontconfig never reads (conf.d
// takes only *.conf), flushed, then renamed over the file.
void replace_conf(const std::string& text) {
    if (!fontconfig_accepts(text))
        throw std::runtime_error(
            "Activation could not be changed: fontconfig did not accept the new settings. "
            "Nothing was changed.");
    const fs::path dir = conf_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw failure("cannot create " + dir.string(), ec.value());
    const fs::path target = dir / CONF_NAME;
    const fs::path tmp = dir / ("." + std::string(CONF_NAME) + "." + std::to_string(::getpid()) + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw failure("cannot write in " + dir.string(), errno);
    size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        throw failure("cannot write " + target.string(), err);
    }
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// The font folders fontconfig is configured with, apart from the program's own.
std::vector<std::string> configured_folders(const std::vector<std::string>& own) {
    std::vector<std::string> out;
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) return out;
    // Before its fonts are built, a configuration's font folders are the configured ones.
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) {
            const std::string d = absolute_path(reinterpret_cast<const char*>(dir));
            if (std::find(own.begin(), own.end(), d) == own.end()) out.push_back(d);
        }
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return out;
}

// Brings the caches of the folders and their subfolders up to date (written where the
// configuration says, as fc-cache would), each folder once whatever links lead to it.
void update_caches(const std::vector<std::string>& folders) {
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) return;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> todo(folders.rbegin(), folders.rend());
    while (!todo.empty()) {
        const std::string dir = std::move(todo.back());
        todo.pop_back();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second) continue;
        FcCache* cache =
            FcDirCacheRead(reinterpret_cast<const FcChar8*>(dir.c_str()), FcFalse, config);
        if (cache == nullptr) continue;
        for (int i = 0; i < FcCacheNumSubdir(cache); ++i)
            todo.emplace_back(reinterpret_cast<const char*>(FcCacheSubdir(cache, i)));
        FcDirCacheUnload(cache);
    }
    FcConfigDestroy(config);
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool erase(std::vector<std::string>& list, const std::string& item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool known_to_fontconfig(const std::string& file, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return inside(file, folder); });
}

}  // namespace

ActivationState load_activation(Reload reload) {
    try {
        WriterLock lock;
        Current cur = read_current();
        if (cur.rewrite) {
            replace_conf(conf_text(cur.state.folders, link_folder().string(),
                                   cur.state.deactivated));
            if (reload == Reload::this_process) FcInitReinitialize();
        }
        return std::move(cur.state);
    } catch (const std::exception& e) {
        ActivationState st;
        st.notes.push_back(e.what());
        return st;
    }
}

ActivationResult apply_activation(const ActivationChange& change, Reload reload) {
    WriterLock lock;
    Current cur = read_current();
    ActivationResult r;
    r.notes = std::move(cur.state.notes);
    ActivationState next = cur.state;
    next.notes.clear();
    const std::string links = link_folder().string();

    // Takes each path to its absolute form, or refuses it.
    auto usable = [&](const std::string& given, std::string& path) {
        path = absolute_path(given);
        if (path.empty() || !usable_path(path)) {
            r.refused.push_back({given, REFUSED_PATH});
            return false;
        }
        return true;
    };
    std::string path;
    for (const std::string& given : change.deactivate_folders) {
        if (!usable(given, path)) continue;
        if (erase(next.folders, path))
            ++r.folders_deactivated;
        else
            r.refused.push_back({given, REFUSED_NOT_ACTIVE});
    }
    for (const std::string& given : change.activate_folders) {
        if (!usable(given, path)) continue;
        if (!is_folder(path)) {
            r.refused.push_back({given, fs::exists(path) ? REFUSED_NOT_FOLDER : REFUSED_MISSING});
        } else if (!contains(next.folders, path)) {
            next.folders.push_back(path);
            ++r.folders_activated;
        }
    }
    // A file inside any of these is listed by fontconfig without a link.
    std::vector<std::string> own = cur.state.folders;
    own.push_back(links);
    std::vector<std::string> known = configured_folders(own);
    known.insert(known.end(), next.folders.begin(), next.folders.end());

    for (const std::string& given : change.deactivate_files) {
        if (!usable(given, path)) continue;
        if (!is_file(path)) {
            r.refused.push_back({given, fs::exists(path) ? REFUSED_NOT_FILE : REFUSED_MISSING});
            continue;
        }
        bool changed = erase(next.files, path);
        if (known_to_fontconfig(path, known) && !contains(next.deactivated, path)) {
            next.deactivated.push_back(path);
            changed = true;
        }
        if (changed)
            ++r.files_deactivated;
        else if (!contains(next.deactivated, path))
            r.refused.push_back({given, REFUSED_NOT_ACTIVE});
    }
    for (const std::string& given : change.activate_files) {
        if (!usable(given, path)) continue;
        if (!is_file(path)) {
            r.refused.push_back({given, fs::exists(path) ? REFUSED_NOT_FILE : REFUSED_MISSING});
            continue;
        }
        bool changed = erase(next.deactivated, path);
        if (!known_to_fontconfig(path, known) && !contains(next.files, path)) {
            next.files.push_back(path);
            changed = true;
        }
        if (changed) ++r.files_activated;
    }
    sort_unique(next.files);
    sort_unique(next.folders);
    sort_unique(next.deactivated);

    const bool changed = next.files != cur.state.files || next.folders != cur.state.folders ||
                         next.deactivated != cur.state.deactivated;
    if (!changed && !cur.rewrite) {
        r.state = std::move(next);
        return r;
    }

    // New links first, taken back if the file cannot be written; old links go once the
    // file no longer needs them.
    std::error_code ec;
    fs::create_directories(links, ec);
    if (ec) throw failure("cannot create " + links, ec.value());
    std::vector<fs::path> made;
    auto take_back = [&] {
        for (const fs::path& link : made) fs::remove(link, ec);
    };
    for (const std::string& file : next.files) {
        if (contains(cur.state.files, file)) continue;
        const fs::path link = fs::path(links) / link_name(file);
        fs::remove(link, ec);  // a leftover of the same name points nowhere useful
        if (::symlink(file.c_str(), link.c_str()) != 0) {
            const int err = errno;
            take_back();
            throw failure("cannot link " + file, err);
        }
        made.push_back(link);
    }
    try {
        replace_conf(conf_text(next.folders, links, next.deactivated));
    } catch (...) {
        take_back();
        throw;
    }
    for (size_t i = 0; i < cur.state.files.size(); ++i)
        if (!contains(next.files, cur.state.files[i]))
            fs::remove(fs::path(links) / cur.links[i], ec);

    // Deactivation needs no cache: fontconfig rejects files as it loads its caches.
    std::vector<std::string> touched{links};
    for (const std::string& folder : next.folders)
        if (!contains(cur.state.folders, folder)) touched.push_back(folder);
    update_caches(touched);
    if (reload == Reload::this_process) FcInitReinitialize();
    r.state = std::move(next);
    return r;
}

}  // namespace quirelle::activation
