// Windows removal steps: let GDI release the file, delete the per-user registry value,
// move the files to the Recycle Bin through the shell, and tell every window.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "registry.h"
#include "text_win.h"
#include "uninstall.h"

namespace quirelle::uninstall {

void release_font(const std::string& path) {
    RemoveFontResourceW(win::widen(path).c_str());  // result ignored: the file may not be loaded
}

bool unregister(const std::string& value_name) {
    // Only ever HKEY_CURRENT_USER: machine-wide fonts are never written.
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, win::widen(registry::FONTS_KEY).c_str(), 0,
                               KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueW(key, win::widen(value_name).c_str());
        RegCloseKey(key);
    }
    // A key or value that is already gone counts as unregistered.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

std::pair<bool, int> recycle(const std::vector<std::string>& paths) {
    if (paths.empty()) return {true, 0};
    // Double-NUL-terminated list of full paths.
    std::wstring from;
    for (const std::string& path : paths) {
        from += win::widen(path);
        from += L'\0';
    }
    from += L'\0';

    SHFILEOPSTRUCTW op{};
    op.hwnd = nullptr;
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.pTo = nullptr;
    // 0x0654: to the Recycle Bin, no confirmation, no progress, no error dialog.
    op.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    op.fAnyOperationsAborted = FALSE;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = nullptr;
    const int rc = SHFileOperationW(&op);
    return {rc == 0 && !op.fAnyOperationsAborted, rc};
}

void broadcast_font_change() {
    PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);  // failure ignored
}

}  // namespace quirelle::uninstall
