#pragma once
// Internals of the GDI family enumeration, exposed for the Windows tests.

#include <windows.h>

#include <string>
#include <unordered_map>

#include "gdi.h"

namespace quirelle::gdi {

// Category key of GDI's family bits (the high nibble of lfPitchAndFamily).
std::string ff_category(unsigned pitch_and_family);

// What one EnumFontFamiliesExW walk fills: the map plus a key -> position index, so that a
// system reporting each face once per character set stays linear.
struct EnumState {
    SystemFamilyMap families;
    std::unordered_map<std::string, size_t> position;
    bool failed = false;
};

// The callback's rules for one report: trim, skip "@" and "...OEM" names, first report names
// the family, a later one only replaces an "other" category.
void record_face(EnumState& state, const LOGFONTW& logfont);

// The enumeration callback; lparam is the EnumState*. Continues the walk unless memory
// runs out.
int CALLBACK enum_family_proc(const LOGFONTW* logfont, const TEXTMETRICW* metrics, DWORD font_type,
                               LPARAM lparam);

}  // namespace quirelle::gdi
