// Installing on Linux: a font is installed by being in the per-user font folder, so the
// file is all there is to write; fontconfig reads the folder again when told of the change.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "install.h"

namespace quirelle::install {

namespace {

std::string failure(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// Renames without replacing: 0, else the errno (EEXIST when the name is taken).
int rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on a taken name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    return errno;
}

}  // namespace

std::string write_font_file(const std::string& folder, const std::string& name,
                            const std::string& bytes, bool replace) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot create the font folder: " + ec.message();

    // Hidden and without a font extension: neither fontconfig's listing of font files nor
    // the catalog's takes a half-written file for a font; named so that the next install
    // knows a killed one's leftovers. Created with the mode of any installed font, the
    // umask applied.
    std::string tmp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 1000; ++n) {
        tmp = folder + "/" + TEMP_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(n) +
              TEMP_SUFFIX;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return failure("cannot create a temporary file", errno);
    }
    if (fd < 0) return failure("cannot create a temporary file", EEXIST);
    auto fail = [&](const char* what, int err) {
        ::unlink(tmp.c_str());
        return failure(what, err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return fail("cannot write", err);
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail("cannot flush", err);
    }
    if (::close(fd) != 0) return fail("cannot close", errno);
    const std::string path = folder + "/" + name;
    if (replace) {
        if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename", errno);
    } else if (const int err = rename_new(tmp, path); err != 0) {
        ::unlink(tmp.c_str());
        return err == EEXIST ? REASON_APPEARED : failure("cannot rename", err);
    }
    // Make the rename itself durable; a folder that cannot be opened is no failure.
    if (const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::string register_font(const std::string&, const std::string&) {
    return {};
}

}  // namespace quirelle::install
