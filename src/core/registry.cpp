// PLACEHOLDER (replaced by the real registry module)
#include "registry.h"
namespace quirelle::registry {
const char* const FONTS_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
std::string _strip_type_suffix(const std::string& v) { return v; }
std::string system_font_dir() { return {}; }
std::string user_font_dir() { return {}; }
std::vector<FontEntry> font_entries() { return {}; }
std::map<std::string, FontEntry> path_index() { return {}; }
std::map<std::string, FontEntry> name_index() { return {}; }
bool is_system_path(const std::string&) { return false; }
bool is_user_path(const std::string&) { return false; }
void invalidate() {}
}  // namespace quirelle::registry
