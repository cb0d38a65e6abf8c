#pragma once
// Internals of the Windows registry half, exposed for the Windows tests.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "registry.h"

namespace quirelle::registry {

// Drive-rooted (C:\…) or UNC (\\server\…).
bool is_absolute(std::wstring_view path);
// A value's data as a path: absolute as it stands, else inside the system font folder.
std::wstring resolve_font_path(std::wstring_view data, const std::wstring& font_dir);
// Every usable value of FONTS_KEY in one hive, in enumeration order; empty when the key
// cannot be opened, the values read so far when it fails midway.
std::vector<FontEntry> read_hive(HKEY hive, const std::string& scope);

}  // namespace quirelle::registry
