#pragma once
// The font registry: which file each installed font name lives in, and whose it is.
// Windows reads both registry hives; Linux reads fontconfig's font list.
//
// One cache per process holds the entry list and both indexes, each built on first use and
// kept until invalidate(); every read, fill and clearing is done under one lock, so a scan
// on a worker thread and a removal on the event-loop thread may use it at the same time.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quirelle::registry {

struct FontEntry {
    std::string value_name;  // Windows: the value's name; Linux: a full or family name
    std::string display;     // value_name without its type marker, trimmed
    std::string path;        // the font file
    std::string scope;       // "user" or "system"

    bool operator==(const FontEntry&) const = default;
};

extern const char* const FONTS_KEY;

// Strips one trailing type marker such as " (TrueType)" and trims.
std::string strip_type_suffix(const std::string& value_name);

// The machine-wide font folder. Windows: %WINDIR%\Fonts. Linux has several (see below);
// this is the first of them.
std::string system_font_dir();
// Every machine-wide font folder. Windows: system_font_dir() alone. Linux: "fonts" under
// each absolute folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), in order.
std::vector<std::string> system_font_dirs();
// The per-user font folder, empty when there is none. Windows:
// %LOCALAPPDATA%\Microsoft\Windows\Fonts; Linux: $XDG_DATA_HOME/fonts (default
// ~/.local/share/fonts).
std::string user_font_dir();

// Every entry, per-user ones first. Empty (and not cached) when there is no registry or it
// cannot be read; never throws.
std::vector<FontEntry> font_entries();
// Keys are in the comparison form the catalog uses for names and paths (text::lower); the
// first entry of a key wins, so a per-user entry shadows a machine-wide one.
std::map<std::string, FontEntry> path_index();  // lower-cased path -> entry
std::map<std::string, FontEntry> name_index();  // lower-cased display -> entry
// name_index()'s entry of a lower-cased display name, without a copy of the whole index.
std::optional<FontEntry> find_name(std::string_view key);

// Plain text prefix tests, case ignored, on the lexically normalised path (not a test of
// containment: /usr/share/fonts-extra/x counts as under /usr/share/fonts). False for a path
// that cannot be normalised and, for is_user_path, when there is no per-user folder.
bool is_system_path(const std::string& path);
bool is_user_path(const std::string& path);

// Forgets the cache; call after installing or removing a font.
void invalidate();

}  // namespace quirelle::registry
