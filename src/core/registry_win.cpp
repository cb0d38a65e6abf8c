// The Windows font registry: the Fonts key of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, and
// the two font folders named by WINDIR and LOCALAPPDATA. Read-only: the machine-wide key is
// only ever opened with KEY_QUERY_VALUE.

#include <windows.h>

#include <string_view>

#include "registry_internal.h"
#include "registry_win.h"
#include "text_win.h"

namespace quirelle::registry {
namespace {

bool is_sep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Closes the key on every path out of a hive read.
struct KeyCloser {
    HKEY key;
    ~KeyCloser() { RegCloseKey(key); }
};

}  // namespace

bool is_absolute(std::wstring_view path) {
    if (path.size() >= 3 && path[1] == L':' && is_sep(path[2])) return true;  // C:\…
    return path.size() >= 2 && is_sep(path[0]) && is_sep(path[1]);            // \\server\share
}

std::wstring resolve_font_path(std::wstring_view data, const std::wstring& font_dir) {
    if (is_absolute(data)) return std::wstring(data);
    if (!data.empty() && is_sep(data.front())) {
        // Rooted without a drive: on the font folder's drive, as Windows would read it.
        std::wstring drive =
            font_dir.size() >= 2 && font_dir[1] == L':' ? font_dir.substr(0, 2) : std::wstring();
        return drive + std::wstring(data);
    }
    return win::join(font_dir, data);
}

std::vector<FontEntry> read_hive(HKEY hive, const std::string& scope) {
    std::vector<FontEntry> entries;
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, win::widen(FONTS_KEY).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return entries;
    KeyCloser closer{key};

    DWORD count = 0, max_name = 0, max_data = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &max_name, &max_data, nullptr, nullptr) != ERROR_SUCCESS)
        return entries;

    const std::wstring font_dir = win::widen(system_font_dir());
    std::wstring name(max_name + 1, L'\0');
    std::vector<BYTE> data(max_data + sizeof(wchar_t));
    for (DWORD i = 0; i < count; ++i) {
        DWORD name_len = 0, data_len = 0, type = 0;
        LSTATUS rc = ERROR_MORE_DATA;
        // A value may grow between the size query and the read; grow the buffers and retry.
        for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
            name_len = static_cast<DWORD>(name.size());
            data_len = static_cast<DWORD>(data.size());
            rc = RegEnumValueW(key, i, name.data(), &name_len, nullptr, &type, data.data(),
                               &data_len);
            if (rc == ERROR_MORE_DATA) {
                name.resize(name.size() * 2 + 256);
                data.resize(data.size() * 2 + 1024);
            }
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;  // the key shrank while being read
        if (rc != ERROR_SUCCESS) continue;     // this one value is unreadable
        // Text only; REG_EXPAND_SZ is text too, and its references stay unexpanded.
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;

        // Registry text need not end in NUL, and ends at the first one when it does.
        std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()),
                               data_len / sizeof(wchar_t));
        if (size_t nul = text.find(L'\0'); nul != std::wstring_view::npos)
            text = text.substr(0, nul);
        const std::string trimmed(trim_view(win::narrow(text)));
        if (trimmed.empty()) continue;

        FontEntry entry;
        entry.value_name = win::narrow(std::wstring_view(name.data(), name_len));
        entry.display = strip_type_suffix(entry.value_name);
        entry.path = win::narrow(resolve_font_path(win::widen(trimmed), font_dir));
        entry.scope = scope;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string system_font_dir() {
    std::wstring windir = win::env(L"WINDIR");
    if (windir.empty()) windir = L"C:\\Windows";
    return win::narrow(win::join(windir, L"Fonts"));
}

std::vector<std::string> system_font_dirs() {
    return {system_font_dir()};
}

std::string user_font_dir() {
    const std::wstring local = win::env(L"LOCALAPPDATA");
    if (local.empty()) return {};
    return win::narrow(win::join(win::join(win::join(local, L"Microsoft"), L"Windows"), L"Fonts"));
}

std::optional<std::vector<FontEntry>> read_platform_entries() {
    std::vector<FontEntry> entries = read_hive(HKEY_CURRENT_USER, "user");
    std::vector<FontEntry> system = read_hive(HKEY_LOCAL_MACHINE, "system");
    entries.insert(entries.end(), std::make_move_iterator(system.begin()),
                   std::make_move_iterator(system.end()));
    return entries;
}

}  // namespace quirelle::registry
