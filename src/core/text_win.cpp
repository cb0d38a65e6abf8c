#include <windows.h>

#include "text.h"

namespace quirelle::text {

// The invariant locale's lower-casing, the same for every user as a key must be. It maps
// one unit to one unit, so the letters whose case folding differs from their lower case are
// folded here first, giving the keys ICU gives on Linux.
void fold_utf16(std::u16string_view in, std::u16string& out) {
    std::u16string pre;
    pre.reserve(in.size() + 4);
    for (const char16_t c : in) {
        switch (c) {
            case 0x00DF:  // ß
            case 0x1E9E:  // ẞ
                pre += u"ss";
                break;
            case 0x0130:  // İ
                pre += u"i\u0307";
                break;
            case 0x03C2:  // final sigma
                pre += u'\u03C3';
                break;
            case 0x00B5:  // micro sign
                pre += u'\u03BC';
                break;
            case 0x017F:  // long s
                pre += u's';
                break;
            default:
                pre += c;
        }
    }
    const auto* src = reinterpret_cast<const wchar_t*>(pre.data());
    const int src_len = static_cast<int>(pre.size());
    const int len = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, src_len, nullptr, 0,
                                  nullptr, nullptr, 0);
    if (len <= 0) {
        out += pre;
        return;
    }
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(len));
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, src, src_len,
                  reinterpret_cast<wchar_t*>(out.data() + base), len, nullptr, nullptr, 0);
}

}  // namespace quirelle::text
