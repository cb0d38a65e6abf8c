#pragma once
// UTF-8 <-> UTF-16 and environment access for the Windows halves. The core keeps text as
// UTF-8; every Win32 call here is the wide-character form.

#include <windows.h>

#include <string>
#include <string_view>

namespace quirelle::win {

inline std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The process environment as Win32 sees it (the CRT's copy may be stale or in the ANSI
// code page). Unset and empty both give an empty string.
inline std::wstring env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring out(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, out.data(), n);
    if (got == 0 || got >= n) return {};
    out.resize(got);
    return out;
}

// Joins with one backslash, as Windows spells paths.
inline std::wstring join(std::wstring base, std::wstring_view leaf) {
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
    base += leaf;
    return base;
}

}  // namespace quirelle::win
