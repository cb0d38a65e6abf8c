// Windows font folders are flat: only the folder's own entries are listed.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <system_error>

#include "catalog/cache.h"
#include "registry.h"
#include "text_win.h"
#include "walk.h"

namespace quirelle::catalog {
namespace {

std::wstring lower(std::wstring s) {
    if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Opens a file or folder for metadata only, following links; INVALID_HANDLE_VALUE on failure.
HANDLE open_for_metadata(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::vector<std::string> font_dirs() {
    // The same two folders that the registry names, so that scan and removal agree.
    std::vector<std::string> out;
    for (const std::string& dir : {registry::system_font_dir(), registry::user_font_dir()}) {
        if (dir.empty()) continue;  // no per-user folder without LOCALAPPDATA
        const DWORD attrs = GetFileAttributesW(win::widen(dir).c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
            out.push_back(dir);
    }
    return out;
}

void list_font_folder(const std::string& dir, std::vector<std::string>& out) {
    const std::wstring folder = win::widen(dir);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(win::join(folder, L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;  // a folder that cannot be listed is skipped
    do {
        const std::wstring_view name = found.cFileName;
        if (!walk::has_font_extension(win::narrow(std::wstring(name)))) continue;
        const std::wstring path = win::join(folder, name);
        DWORD attrs = found.dwFileAttributes;
        // A link is judged by what it leads to, as a regular-file test that follows links.
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) attrs = GetFileAttributesW(path.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
        out.push_back(win::narrow(path));
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::string dedupe_key(const std::string& path) {
    std::wstring key = win::widen(walk::detail::resolve(path));
    if (key.empty()) key = win::widen(path);  // unresolvable: the path as listed
    return win::narrow(lower(std::move(key)));
}

void write_file_atomically(const std::string& path,
                           const std::function<void(const ChunkSink&)>& produce) {
    // A sibling of its own for every save: another running instance may be saving too, and
    // the move needs the same volume. CREATE_NEW never takes over a file that exists.
    static std::atomic<unsigned> serial{0};
    const std::string stem = path + "." + std::to_string(GetCurrentProcessId()) + "-";
    std::string tmp;
    std::wstring tmp_w;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = stem + std::to_string(serial++) + ".tmp";
        tmp_w = win::widen(tmp);
        file = CreateFileW(tmp_w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot create " + tmp);
    }
    auto fail = [&](const char* what) {
        const DWORD err = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(tmp_w.c_str());
        throw std::system_error(static_cast<int>(err), std::system_category(),
                                std::string(what) + " " + tmp);
    };
    bool sink_failed = false;  // the sink closed and removed the sibling itself
    const ChunkSink sink = [&](std::string_view data) {
        while (!data.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
                sink_failed = true;
                fail("cannot write");
            }
            data.remove_prefix(written);
        }
    };
    try {
        produce(sink);
    } catch (...) {
        if (!sink_failed) {
            CloseHandle(file);
            DeleteFileW(tmp_w.c_str());
        }
        throw;
    }
    if (!FlushFileBuffers(file)) fail("cannot flush");
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    // Replaces the old cache in one step; readers see the old file or the new one.
    if (!MoveFileExW(tmp_w.c_str(), win::widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("cannot rename");
}

double file_mtime(const std::string& path) {
    HANDLE file = open_for_metadata(win::widen(path));
    if (file == INVALID_HANDLE_VALUE) return 0.0;
    FILETIME written{};
    const BOOL ok = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!ok) return 0.0;
    // FILETIME counts 100 ns ticks since 1601-01-01; whole seconds and the fraction are
    // converted apart so that the seconds stay exact.
    constexpr long long kEpochTicks = 116444736000000000LL;
    const long long ticks =
        (static_cast<long long>(written.dwHighDateTime) << 32 | written.dwLowDateTime) -
        kEpochTicks;
    const long long seconds = ticks / 10000000LL;
    const long long rest = ticks % 10000000LL;
    return static_cast<double>(seconds) + static_cast<double>(rest) * 1e-7;
}

FileIdentity file_identity(const std::string& path) {
    return {dedupe_key(path), file_mtime(path)};
}

}  // namespace quirelle::catalog
