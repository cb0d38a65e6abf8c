#pragma once
// The font registry: which file each installed font name lives in, and whose it is.
// Windows reads both registry hives; Linux reads fontconfig's font list.

#include <map>
#include <string>
#include <vector>

namespace quirelle::registry {

struct FontEntry {
    std::string value_name;
    std::string display;
    std::string path;
    std::string scope;  // "user" or "system"

    bool operator==(const FontEntry&) const = default;
};

extern const char* const FONTS_KEY;

// Strips one trailing type marker such as " (TrueType)" and trims.
std::string _strip_type_suffix(const std::string& value_name);

std::string system_font_dir();
std::string user_font_dir();  // empty when there is none

std::vector<FontEntry> font_entries();
std::map<std::string, FontEntry> path_index();  // lower-cased path -> entry
std::map<std::string, FontEntry> name_index();  // lower-cased display -> entry
bool is_system_path(const std::string& path);
bool is_user_path(const std::string& path);
void invalidate();

}  // namespace quirelle::registry
