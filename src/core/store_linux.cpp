/*
 * Lower-cases UTF-8 text one code point at a time: ASCII directly, longer sequences by decoding,
 * mapping through a fixed C.UTF-8 locale and encoding again. Malformed bytes pass through
 * unchanged, so no input is rejected.
 */
#include <locale.h>
#include <wctype.h>

#include "store.h"

namespace quirelle::store {

namespace {

// glibc's C.UTF-8 carries the full Unicode case tables, whatever the user's locale is.
locale_t utf8_ctype() {
    // Created once, on first use, and kept for the life of the process. If the locale is
    // unavailable this stays null, and the caller then lower-cases ASCII only.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string _lower_unicode(std::string_view s) {
    const locale_t loc = utf8_ctype();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0 >= 'A' && b0 <= 'Z' ? b0 + 32 : b0);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte, 0x80 to 0xBF, gives
        // 0 and is treated as malformed.
        const size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
        bool ok = need != 0 && i + need <= s.size();
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
        // For C3 89, 3 is shifted by six and joined with 9 to give U+00C9, which maps to U+00E9
        // and is written as C3 A9.
        char32_t cp = b0 & (0x7F >> need);
        for (size_t k = 1; ok && k < need; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {  // malformed: keep the byte as it is
            out += s[i];
            ++i;
            continue;
        }
        const char32_t lower = loc != locale_t(0)
                                   ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc))
                                   : cp;
        append_utf8(out, lower);
        i += need;
    }
    return out;
}

}  // namespace quirelle::store
