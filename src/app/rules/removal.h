#pragma once
// The removal dialog's texts and arithmetic and the pruning of a catalog after a removal.
// Widget-free.

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/records.h"
#include "uninstall.h"

namespace quirelle::rules {

// The words that name the platform. The Windows build says exactly what the Windows program
// says; elsewhere a text that would be false there says what holds on this system.
struct RemovalWords {
    std::string_view system;        // "… will still be available from {system}."
    std::string_view wastebasket;   // "… to {wastebasket}", "… to the {wastebasket}"
    std::string_view restore_note;  // under the file list
    std::string_view stuck;         // "{n} {stuck}": files that could not be moved
    std::string_view remove_button;
};

#ifdef _WIN32
inline constexpr RemovalWords REMOVAL_WORDS{
    .system = "Windows",
    .wastebasket = "Recycle Bin",
    .restore_note =
        "The file stays in the Recycle Bin, but restoring it does not re-install the "
        "font — you would install it again normally.",
    .stuck = "in use — unregistered, gone after you sign in again",
    .remove_button = "Remove this font from Windows…",
};
#else
// A font here is installed by being in a font folder: restoring a trashed file puts it back
// there, and a file that could not be moved is simply still installed.
inline constexpr RemovalWords REMOVAL_WORDS{
    .system = "the system",
    .wastebasket = "Trash",
    .restore_note =
        "The file stays in the Trash; restoring it from there puts the font back "
        "in your font folder.",
    .stuck = "locked — could not be moved, still installed",
    .remove_button = "Remove this font from the system…",
};
#endif

// "file" for exactly one, else "files".
std::string_view file_word(std::size_t n);

// "{n} file{s} will go to the Recycle Bin.", or "Nothing here can be removed." for none.
std::string removal_summary(std::size_t removable);

// "{k} file{s} will be kept — {reason}." with the first blocked file's reason, continued with
// " {family} will still be available from Windows." when files are also removable; empty
// when nothing is blocked.
std::string kept_line(const uninstall::RemovalPlan& plan);

// "Move {n} file{s} to Recycle Bin"
std::string confirm_label(std::size_t removable);

// The file box's text: the last component of every removable path, each ending in a line break.
std::string file_list_text(const uninstall::RemovalPlan& plan);

// Lines the file box shows: n, but at least 3 and at most 10.
int file_list_lines(std::size_t removable);

// "{family}: " and the parts that apply joined with "  ·  ", or "nothing changed".
std::string removal_report(const std::string& family, const uninstall::RemovalResult& result);

// The comparison form of a path: lower-cased where the file system ignores letter case
// (Windows), the path itself where two spellings are two files.
std::string removal_key(const std::string& path);

// The keys of every recycled path.
std::set<std::string> removed_keys(const uninstall::RemovalResult& result);

// Drops every face whose file was removed, every family this leaves without faces, and the
// removed files from the signature, so that the cache still matches the font folders. A face
// of another family in a removed file (a shared collection) goes too: its file is gone, and
// the cache would otherwise keep offering it until the next rescan. Families that had no
// faces to begin with (known only from the system's list) stay.
void prune_catalog(catalog::CatalogDocument& doc, const std::string& family,
                   const std::set<std::string>& removed);

// Top-left corner of the dialog: centred across the main window, 140 px below its top,
// never negative.
std::pair<int, int> removal_dialog_position(int main_x, int main_y, int main_w, int dlg_w);

}  // namespace quirelle::rules
