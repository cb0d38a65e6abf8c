// Windows half of the folder walk: FindFirstFileExW, file identity by handle.

#include <windows.h>

#include "text_win.h"
#include "walk.h"

namespace quirelle::walk::detail {

namespace {

// Opens for metadata only, following links; INVALID_HANDLE_VALUE on failure.
HANDLE open_followed(const std::wstring& path) {
    // Access 0 asks for no read or write right, and the share flags let others keep using the
    // file. CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What a path leads to, links followed.
bool info_of(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& out) {
    HANDLE file = open_followed(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(file, &out);
    CloseHandle(file);
    return ok != 0;
}

// Callers must keep INVALID_FILE_ATTRIBUTES out: it has every bit set and would read as a folder.
Type type_of(DWORD attrs) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Type::Folder;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return Type::Other;
    return Type::File;
}

std::wstring lower(std::wstring s) {
    if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

}  // namespace

bool folder_info(const std::string& path, Folder& out) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!info_of(win::widen(path), info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The file index, in two 32-bit halves, identifies a file only within its volume, so the
    // serial number goes in front.
    out.id = std::to_string(info.dwVolumeSerialNumber) + ":" +
             std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow);
    out.virtual_fs = false;  // Windows mounts nothing like proc or sysfs as a folder
    return true;
}

Listing list(const std::string& path, std::vector<Entry>& out) {
    const std::wstring folder = win::widen(path);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(win::join(folder, L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // ERROR_DIRECTORY means the path names something other than a folder, so it counts as
        // Missing; access denied, for one, is Unreadable.
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                       err == ERROR_DIRECTORY
                   ? Listing::Missing
                   : Listing::Unreadable;
    }
    // FindFirstFileExW has already delivered the first entry, so the body runs before
    // FindNextFileW is asked for another.
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        Entry entry;
        entry.name = win::narrow(name);
        DWORD attrs = found.dwFileAttributes;
        if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Judged by what it leads to; a dangling link is neither file nor folder.
            entry.link = true;
            BY_HANDLE_FILE_INFORMATION info{};
            // The found attributes describe the link itself, so the target is opened for its own.
            // If that fails, the invalid value leaves the entry's type at Other, which the walk
            // passes over.
            attrs = info_of(win::join(folder, name), info) ? info.dwFileAttributes
                                                           : INVALID_FILE_ATTRIBUTES;
        }
        if (attrs != INVALID_FILE_ATTRIBUTES) entry.type = type_of(attrs);
        out.push_back(std::move(entry));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return Listing::Ok;
}

std::string resolve(const std::string& path) {
    HANDLE file = open_followed(win::widen(path));
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring out;
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    // Called without a buffer, this returns the length including the final null; the second call
    // returns it without. For "\\?\C:\Fonts" n is 13 and got is 12. A got of n or more means the
    // path no longer fits, and the result is then empty.
    const DWORD n = GetFinalPathNameByHandleW(file, nullptr, 0, flags);
    if (n > 0) {
        out.resize(n);
        const DWORD got = GetFinalPathNameByHandleW(file, out.data(), n, flags);
        out.resize(got > 0 && got < n ? got : 0);
    }
    CloseHandle(file);
    // The UNC form is tested first because it also begins with "\\?\". Dropping its 8 characters
    // turns "\\?\UNC\server\share" into "\\server\share".
    if (out.starts_with(L"\\\\?\\UNC\\"))
        out = L"\\\\" + out.substr(8);
    else if (out.starts_with(L"\\\\?\\"))
        out = out.substr(4);
    return win::narrow(out);
}

bool inside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    // Letter case never makes two Windows paths two places.
    std::wstring p = lower(win::widen(path));
    std::wstring f = lower(win::widen(folder));
    for (std::wstring* s : {&p, &f})
        for (wchar_t& c : *s)
            if (c == L'/') c = L'\\';
    // With "C:" as the folder, "C:\Fonts" has its separator at index 2, just where the test below
    // looks; with "C:\" that test would meet the 'F'.
    if (f.size() > 1 && f.back() == L'\\') f.pop_back();  // a drive's root, "C:\"
    return p.starts_with(f) && (p.size() == f.size() || p[f.size()] == L'\\');
}

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    // Either separator at the end is accepted, so "C:\" and "Fonts" give "C:\Fonts". An empty dir
    // gives the bare name.
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back('\\');
    out.append(name);
    return out;
}

}  // namespace quirelle::walk::detail
