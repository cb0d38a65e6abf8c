/*
 * Reads byte ranges of a disk file through a Win32 handle: open hands out a heap File that owns
 * the handle, read_at loops until the range is filled, and close releases both.
 */
#include <windows.h>

#include "catalog/fontio.h"
#include "text_win.h"

namespace quirelle::catalog::fontio {

struct File {
    HANDLE handle;
};

File* open(const std::string& path, uint64_t& size) {
    HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(h, &length) || GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return nullptr;
    }
    size = uint64_t(length.QuadPart);
    return new File{h};
}

bool read_at(File* file, uint64_t offset, char* out, size_t length) {
    while (length > 0) {
        // The handle is synchronous, so this structure only carries the 64-bit offset, split into
        // halves.
        OVERLAPPED at{};
        at.Offset = DWORD(offset & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(offset >> 32);
        // ReadFile counts in a DWORD; a 2.5 GiB request takes at least three reads.
        DWORD chunk = length > 0x40000000 ? 0x40000000 : DWORD(length), got = 0;
        if (!ReadFile(file->handle, out, chunk, &got, &at) || got == 0) return false;
        out += got;
        offset += got;
        length -= got;
    }
    return true;
}

void close(File* file) {
    if (!file) return;
    CloseHandle(file->handle);
    delete file;
}

}  // namespace quirelle::catalog::fontio
