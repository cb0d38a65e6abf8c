/*
 * Lower-cases UTF-8 by way of UTF-16, since the Windows mapping works on wide text. Each
 * conversion runs twice, first without a buffer to learn the length and then to fill it; if sizing
 * either of the first two fails, the input is returned unchanged.
 */
#include <windows.h>

#include "store.h"

namespace quirelle::store {

// The invariant locale's lower-casing: the same for every user, as a sort key must be.
std::string _lower_unicode(std::string_view s) {
    // MultiByteToWideChar treats a zero length as an error.
    if (s.empty()) return {};
    // With no flags set, malformed bytes become U+FFFD instead of failing the call.
    const int wide_len =
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (wide_len <= 0) return std::string(s);
    std::wstring wide(static_cast<size_t>(wide_len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), wide.data(), wide_len);
    const int low_len = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), wide_len,
                                      nullptr, 0, nullptr, nullptr, 0);
    if (low_len <= 0) return std::string(s);
    std::wstring lower(static_cast<size_t>(low_len), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), wide_len, lower.data(),
                  low_len, nullptr, nullptr, 0);
    const int out_len =
        WideCharToMultiByte(CP_UTF8, 0, lower.data(), low_len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(out_len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lower.data(), low_len, out.data(), out_len, nullptr, nullptr);
    return out;
}

}  // namespace quirelle::store
