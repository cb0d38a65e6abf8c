// Installing on Windows the way the shell does it for one user: the file in
// %LOCALAPPDATA%\Microsoft\Windows\Fonts, a value under the current user's font key that
// names the full path, and the font loaded for this session.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "install.h"
#include "registry.h"
#include "text.h"
#include "text_win.h"
#include "uninstall.h"

namespace quirelle::install {

namespace {

std::string failure(const char* what, DWORD err) {
    return std::string(what) + " (error " + std::to_string(err) + ")";
}

}  // namespace

std::string write_font_file(const std::string& folder, const std::string& name,
                            const std::string& bytes, bool replace) {
    const std::wstring dir = win::widen(folder);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir), ec);
    if (ec) return "cannot create the font folder: " + ec.message();

    const std::wstring target = dir + L"\\" + win::widen(name);
    std::wstring tmp;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Hidden and without a font extension, so that nothing takes it for a font meanwhile;
    // named so that the next install knows a killed one's leftovers.
    for (int n = 0; file == INVALID_HANDLE_VALUE && n < 1000; ++n) {
        tmp = dir + L"\\" + win::widen(TEMP_PREFIX) + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(n) + win::widen(TEMP_SUFFIX);
        file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return failure("cannot create a temporary file", GetLastError());
    }
    if (file == INVALID_HANDLE_VALUE)
        return failure("cannot create a temporary file", ERROR_FILE_EXISTS);

    auto fail = [&](const char* what) {
        const DWORD err = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(tmp.c_str());
        return failure(what, err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return fail("cannot write");
        done += written;
    }
    if (!FlushFileBuffers(file)) return fail("cannot flush");
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Without MOVEFILE_REPLACE_EXISTING a name taken since the review is left alone.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(tmp.c_str(), target.c_str(), flags)) {
        const DWORD err = GetLastError();
        if (!replace && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)) {
            DeleteFileW(tmp.c_str());
            return REASON_APPEARED;
        }
        SetLastError(err);
        return fail("cannot rename");
    }
    return {};
}

std::string register_font(const std::string& path, const std::string& value_name) {
    // Values that named this file under another name (an earlier version of the font)
    // would outlive it and make a later removal leave them behind.
    const std::string key = text::lower(path);
    for (const registry::FontEntry& entry : registry::font_entries())
        if (entry.scope == "user" && text::lower(entry.path) == key &&
            entry.value_name != value_name)
            uninstall::unregister(entry.value_name);

    // Only ever HKEY_CURRENT_USER: nothing is installed for all users.
    HKEY hkey = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, win::widen(registry::FONTS_KEY).c_str(), 0,
                                 nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr);
    if (rc != ERROR_SUCCESS) return failure("cannot open the font registry key", DWORD(rc));
    const std::wstring data = win::widen(path);
    rc = RegSetValueExW(hkey, win::widen(value_name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        DWORD((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hkey);
    if (rc != ERROR_SUCCESS) return failure("cannot register the font", DWORD(rc));
    // The session sees it now; the registry value loads it at every later sign-in.
    AddFontResourceW(data.c_str());
    return {};
}

}  // namespace quirelle::install
