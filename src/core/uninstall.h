#pragma once
// Removal of a family installed for the current user only: planning decides file by file
// what may go and why the rest stays, without changing anything; applying unregisters the
// files and moves them to the desktop's wastebasket (never deletes them outright).

#include <string>
#include <utility>
#include <vector>

#include "catalog/records.h"

namespace quirelle::uninstall {

struct RemovalPlan {
    std::string family;
    std::vector<std::pair<std::string, std::string>> removable;  // (file path, value name)
    std::vector<std::pair<std::string, std::string>> blocked;    // (file path, reason)

    bool ok() const { return !removable.empty(); }
    std::vector<std::string> files() const;
};

struct RemovalResult {
    std::vector<std::string> recycled;      // paths now in the wastebasket (or otherwise gone)
    std::vector<std::string> unregistered;  // value names removed or found already absent
    std::vector<std::string> locked;        // paths not moved that still exist (in use)
    std::vector<std::string> errors;        // messages, in the order they arose

    bool ok() const { return (!recycled.empty() || !unregistered.empty()) && errors.empty(); }
};

// Reasons a file stays, in the order the tests run.
extern const char* const REASON_SYSTEM;  // "Windows system font" ("system font" on Linux)
inline constexpr const char* REASON_OUTSIDE = "outside your per-user font folder";
inline constexpr const char* REASON_UNREGISTERED = "not registered to your account";
inline constexpr const char* REASON_ALL_USERS = "installed for all users";
inline constexpr const char* REASON_GONE = "file already gone";
inline constexpr const char* NOTHING_REMOVABLE = "Nothing removable in this family.";

// Changes nothing. Faces without a path are skipped; a path is decided once (letter case
// ignored where the file system ignores it).
RemovalPlan plan_removal(const std::string& family, const std::vector<catalog::FaceRef>& faces);

// Releases, unregisters and recycles the plan's removable files in that order, then clears
// the registry cache and announces the font change.
RemovalResult apply_removal(const RemovalPlan& plan);

// The real containment test behind "inside your per-user font folder": the path, with
// every symbolic link resolved, lies below the resolved per-user folder, compared by whole
// path components. A sibling such as fonts-other/ or a link that leads out is not inside.
bool in_user_folder(const std::string& path);

// A text written as a quoted literal: single quotes, or double quotes when it holds a
// single quote and no double quote; backslashes doubled, the quote escaped, characters
// that cannot be printed written as \n, \xNN, \uNNNN or \UNNNNNNNN escapes.
std::string quoted(const std::string& text);

// ---- platform half (uninstall_linux.cpp, uninstall_win.cpp)

// Lets the system's font renderer release the file; failures are ignored.
void release_font(const std::string& path);
// Deletes the value from the current user's font key. True when it is gone afterwards,
// already-absent included; the machine-wide key is never written.
bool unregister(const std::string& value_name);
// Moves the files to the wastebasket in one go. An empty list succeeds with code 0.
// Returns (success, the platform's return code).
std::pair<bool, int> recycle(const std::vector<std::string>& paths);
// Tells the desktop that the installed fonts changed; failures are ignored.
void broadcast_font_change();

}  // namespace quirelle::uninstall
