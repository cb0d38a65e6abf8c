#include "charnames.h"

namespace quirelle::charnames {

// MinGW-w64 ships no header or import library for Windows' own icu.dll, so this build has
// no character names; the glyph box keeps its code point and character forms.
bool names_available() {
    return false;
}

std::vector<std::pair<char32_t, std::string>> load_system_names() {
    return {};
}

}  // namespace quirelle::charnames
