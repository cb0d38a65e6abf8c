/*
 * Reads byte ranges of a regular file through a POSIX descriptor: open hands out a heap File that
 * owns the descriptor, read_at works by explicit offsets and so shares no file position, and close
 * releases both.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "catalog/fontio.h"

namespace quirelle::catalog::fontio {

struct File {
    int fd;
};

File* open(const std::string& path, uint64_t& size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    size = uint64_t(st.st_size);
    return new File{fd};
}

bool read_at(File* file, uint64_t offset, char* out, size_t length) {
    while (length > 0) {
        ssize_t n = ::pread(file->fd, out, length, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file, so a range reaching past it fails.
        if (n <= 0) return false;
        out += n;
        offset += uint64_t(n);
        length -= size_t(n);
    }
    return true;
}

void close(File* file) {
    if (!file) return;
    ::close(file->fd);
    delete file;
}

}  // namespace quirelle::catalog::fontio
