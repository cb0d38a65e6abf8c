#pragma once
// Activation: font files and folders made available to every other program without being
// copied or installed, and installed fonts hidden from them without being removed.
//
// Linux: one fontconfig configuration file that only this program writes
// (CONF_NAME in $XDG_CONFIG_HOME/fontconfig/conf.d): <dir> for each activated folder, one
// <dir> for a folder of the program's own that holds symbolic links to the activated single
// files, <rejectfont> for deactivated files. Its content is the state.
// Windows: AddFontResourceW / RemoveFontResourceW per file, one WM_FONTCHANGE per change, a
// value under the current user's font key for what is kept after restart; the program's
// own list in a state file in the data folder.
//
// Every change is made under a lock shared by all instances of the program, on the state
// read again under that lock, so two instances never lose each other's changes.

#include <cstddef>
#include <string>
#include <vector>

namespace quirelle::activation {

struct ActivationChange {
    std::vector<std::string> activate_files;
    std::vector<std::string> deactivate_files;  // activated, installed or (Linux) system files
    std::vector<std::string> activate_folders;
    std::vector<std::string> deactivate_folders;
    // Windows: still active after the next sign-in (an HKCU value). Linux activation is
    // always kept: the configuration file is read by every later program.
    bool persist = true;
};

struct Refusal {
    std::string path;
    std::string reason;  // plain English, for the window

    bool operator==(const Refusal&) const = default;
};

struct ActivationState {
    std::vector<std::string> files;        // activated single files, sorted
    std::vector<std::string> folders;      // activated folders, sorted
    std::vector<std::string> deactivated;  // files hidden from other programs, sorted
    std::vector<std::string> notes;        // what reading it found and put right

    // Made active by this program: an activated file, or a file inside an activated folder
    // that is not deactivated. An installed font is active unless is_deactivated.
    bool is_active(const std::string& path) const;
    bool is_deactivated(const std::string& path) const;
};

struct ActivationResult {
    std::size_t files_activated = 0;
    std::size_t files_deactivated = 0;
    std::size_t folders_activated = 0;
    std::size_t folders_deactivated = 0;
    std::vector<Refusal> refused;   // asked for but not done, each with its reason
    std::vector<std::string> notes;  // as ActivationState::notes, found on the way
    ActivationState state;           // after the change
};

// Reasons for a refusal.
inline constexpr const char* REFUSED_MISSING = "not found";
inline constexpr const char* REFUSED_NOT_FOLDER = "not a folder";
inline constexpr const char* REFUSED_NOT_FILE = "not a file";
inline constexpr const char* REFUSED_NOT_ACTIVE = "was not activated";
inline constexpr const char* REFUSED_PATH = "a path with control characters or invalid UTF-8";
inline constexpr const char* REFUSED_NOT_FONT = "not a font the system can load";
inline constexpr const char* REFUSED_SYSTEM = "a Windows system font cannot be deactivated";

// The state as it stands, reconciled: an activated file or folder that is gone (deleted,
// moved, its drive not mounted) and a deactivated file that is gone lose their entry, each
// with a note; dangling links in the program's link folder are removed; a configuration
// file edited by hand is read as far as it is understood, with a note. Never throws.
//
// Reload::caller leaves reinitialising this process's fontconfig (Linux) to the caller: a
// window does it on its event-loop thread, where the toolkit uses fontconfig, never from a
// worker. A reconciled (rewritten) state always carries a note, so "notes not empty" tells the
// caller that a reload is due after loading.
enum class Reload { this_process, caller };
ActivationState load_activation(Reload reload = Reload::this_process);

// Applies the change on the state read again under the lock, then makes the system and this
// process see it (Linux: fontconfig reinitialised; Windows: WM_FONTCHANGE sent). The
// toolkit's family list and the registry cache (registry::invalidate) are the caller's to
// refresh, as after installing. Paths are made absolute. Linux has no session-only
// activation: `persist` is ignored there. Throws std::runtime_error with a message for the
// window when the change cannot be written; the state is then as it was.
ActivationResult apply_activation(const ActivationChange& change,
                                  Reload reload = Reload::this_process);

// Linux: the configuration file's name; 60 places it after the user's own configuration,
// which fontconfig's numbering convention puts in the 50s. <dir> and <rejectfont> work the
// same at any position, so the number only keeps it clear of files that order matters to.
inline constexpr const char* CONF_NAME = "60-quirelle-activation.conf";

}  // namespace quirelle::activation
