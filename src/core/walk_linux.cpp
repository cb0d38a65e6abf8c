// Linux half of the folder walk: readdir, stat, statfs.

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "walk.h"

namespace quirelle::walk::detail {

namespace {

// File systems the kernel makes up from its own state: endless or costly to list, never a
// place for fonts. statfs's f_type names them (linux/magic.h).
constexpr std::array<unsigned long, 17> VIRTUAL_TYPES = {
    PROC_SUPER_MAGIC,    SYSFS_MAGIC,      CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEVPTS_SUPER_MAGIC,  DEBUGFS_MAGIC,    TRACEFS_MAGIC,      SECURITYFS_MAGIC,
    BPF_FS_MAGIC,        PSTOREFS_MAGIC,   EFIVARFS_MAGIC,     NSFS_MAGIC,
    BINFMTFS_MAGIC,      SELINUX_MAGIC,    SMACK_MAGIC,        0x62656570 /* configfs */,
    0x65735543 /* fusectl */};

// devtmpfs reports tmpfs's f_type, so its mounts are told apart by device number, read
// once from the mount table (field 3 of mountinfo is major:minor, the type follows " - ").
const std::set<dev_t>& devtmpfs_devices() {
    // The set is filled on the first call, which virtual_fs makes only for a folder on tmpfs, so a
    // walk that meets none never opens the mount table. The language runs this initialiser once
    // even when several threads arrive together.
    static const std::set<dev_t> devices = [] {
        std::set<dev_t> out;
        std::ifstream in("/proc/self/mountinfo");
        for (std::string line; std::getline(in, line);) {
            const std::size_t dash = line.find(" - ");
            // The trailing space in the compared text makes the whole type match, not just its
            // beginning.
            if (dash == std::string::npos || line.compare(dash + 3, 9, "devtmpfs ") != 0)
                continue;
            std::istringstream fields(line);
            std::string id, parent, numbers;
            // For "25 30 0:6 / /dev rw - devtmpfs udev rw", numbers becomes "0:6" and the set
            // gains makedev(0, 6), the same form as a stat's st_dev. A line without a third field
            // leaves numbers empty, and sscanf then does not return 2.
            fields >> id >> parent >> numbers;
            unsigned major_no = 0, minor_no = 0;
            if (std::sscanf(numbers.c_str(), "%u:%u", &major_no, &minor_no) == 2)
                out.insert(makedev(major_no, minor_no));
        }
        return out;
    }();
    return devices;
}

// The stat must be of the same path. When statfs fails the folder counts as an ordinary one, so
// the walk goes on to try listing it.
bool virtual_fs(const std::string& path, const struct stat& st) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    for (const unsigned long type : VIRTUAL_TYPES)
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
    // Plain tmpfs is ordinary storage and stays walkable; only a device known to be devtmpfs is
    // refused.
    return static_cast<unsigned long>(fs.f_type) == TMPFS_MAGIC &&
           devtmpfs_devices().contains(st.st_dev);
}

Type type_of(mode_t mode) {
    if (S_ISDIR(mode)) return Type::Folder;
    if (S_ISREG(mode)) return Type::File;
    return Type::Other;
}

}  // namespace

bool folder_info(const std::string& path, Folder& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // An inode number is unique only within its device, so the id needs both. As stat follows
    // links, a folder and a link to it get one id, which is how the walk's visited set ends loops.
    out.id = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    out.virtual_fs = virtual_fs(path, st);
    return true;
}

Listing list(const std::string& path, std::vector<Entry>& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(path.c_str()), ::closedir);
    // errno is read before any other call can change it. A folder without read permission (EACCES)
    // is Unreadable.
    if (!handle) return errno == ENOENT || errno == ENOTDIR ? Listing::Missing : Listing::Unreadable;
    while (const dirent* e = ::readdir(handle.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        Entry entry;
        entry.name = name;
        // The type that readdir supplies saves a stat per entry; only links and entries of unknown
        // type cost further calls.
        if (e->d_type == DT_DIR) {
            entry.type = Type::Folder;
        } else if (e->d_type == DT_REG) {
            entry.type = Type::File;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Judged by what it leads to; a dangling link is neither file nor folder.
            const std::string full = join(path, name);
            struct stat st {};
            // lstat describes the entry itself and so reveals a link; the stat below then
            // overwrites st with the target's data.
            if (e->d_type == DT_UNKNOWN && ::lstat(full.c_str(), &st) == 0)
                entry.link = S_ISLNK(st.st_mode);
            else
                entry.link = e->d_type == DT_LNK;
            if (::stat(full.c_str(), &st) == 0) entry.type = type_of(st.st_mode);
        }
        out.push_back(std::move(entry));
    }
    return Listing::Ok;
}

std::string resolve(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    // Failure gives an empty string, which inside() rejects.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : std::string();
}

bool inside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    // "/" already ends in the separator, so the test below would look one character too far: in
    // "/usr" it would find 'u'.
    if (folder == "/") return path.front() == '/';
    // With folder "/fonts", "/fonts/a" has '/' at index 6 and is inside, while "/fonts-old" has
    // '-' there and is not.
    return path.starts_with(folder) &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace quirelle::walk::detail
