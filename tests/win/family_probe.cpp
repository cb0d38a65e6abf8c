// A separate program for the activation tests, started after a change as any other program
// on the machine would be: prints "found" or "missing" for whether GDI enumerates the family
// named first, then, given a font file's path, "registered" or "unregistered" for whether a
// value under the current user's font key names that file.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int CALLBACK seen(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool registered(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                      0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512], data[1024];
        DWORD name_len = 512, data_len = sizeof data - sizeof(wchar_t), type = 0;
        if (RegEnumValueW(key, i, name, &name_len, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &data_len) != ERROR_SUCCESS)
            break;
        data[data_len / sizeof(wchar_t)] = L'\0';
        if (type == REG_SZ && lstrcmpiW(data, path.c_str()) == 0) found = true;
    }
    RegCloseKey(key);
    return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, argv[1], LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, seen, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    std::printf("%s", found ? "found" : "missing");
    if (argc > 2) std::printf(" %s", registered(argv[2]) ? "registered" : "unregistered");
    std::printf("\n");
    return 0;
}
