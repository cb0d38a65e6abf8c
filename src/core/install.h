#pragma once
// Installing fonts for the current user: candidates are collected from files, folders and
// zip archives and read by the face reader; a plan decides each one without writing
// anything; applying (after the user confirmed the plan) copies the files into the per-user
// font folder and makes the system know them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "catalog/scan.h"

namespace quirelle::install {

// One file offered for installing: a file on disk or a member of a zip archive. Its bytes
// are not kept: both are read again when applied, and must still match size and digest.
struct Candidate {
    std::string source;   // as shown: the path, or "archive.zip!folder/member.ttf"
    std::string name;     // the file name as the source gives it (a member's whole name)
    std::string path;     // the file on disk; empty for an archive member
    std::string archive;  // the zip archive holding the member; empty for a file
    std::uint64_t member = 0;  // the member's index in the archive
    std::uint64_t size = 0;
    std::uint64_t digest = 0;  // of the bytes read: a file changed since is not copied
    bool cff = false;          // PostScript outlines: the registry calls it OpenType
    std::vector<catalog::FaceRecord> faces;  // path = source; empty when declined
    std::string declined;                    // why it is not a candidate; empty when it is
};

// Reasons a candidate is declined.
inline constexpr const char* DECLINED_WEB = "web font format";
inline constexpr const char* DECLINED_TYPE = "not a font file type";
inline constexpr const char* DECLINED_DAMAGED = "damaged: no font could be read from it";
inline constexpr const char* DECLINED_UNREADABLE = "could not be read";
inline constexpr const char* DECLINED_ARCHIVE = "damaged or unsupported zip archive";
inline constexpr const char* DECLINED_NESTED = "archive inside an archive";
inline constexpr const char* DECLINED_ENCRYPTED = "encrypted archive member";
inline constexpr const char* DECLINED_TOO_LARGE = "too large for a font file";
inline constexpr const char* DECLINED_TOO_MANY =
    "more files than one drop may offer: the rest of this folder is not offered";
inline constexpr const char* DECLINED_ARCHIVE_TOO_LARGE = "archive too large";

// Members larger than this are not read (a zip can claim any size).
inline constexpr std::uint64_t MAX_FONT_BYTES = 256ull << 20;
// Files one drop offers at most (a folder's walk stops there).
inline constexpr std::size_t MAX_DROP_FILES = 10'000;
// What the archive members of one drop may unpack to, all together: a few kilobytes of zip
// can claim gigabytes.
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 2ull << 30;

struct CollectLimits {
    std::uint64_t font_bytes = MAX_FONT_BYTES;        // one file or member
    std::uint64_t archive_bytes = MAX_ARCHIVE_BYTES;  // every member of the drop together
};

// Called before each file or archive member is read, and every few hundred entries of a
// folder's walk (source: the folder), with how many were read before it; returning false
// stops collecting, and collect returns what it has so far.
using CollectProgress = std::function<bool(std::size_t read, const std::string& source)>;

// Every candidate of the paths, in the order given: a file as itself, a folder's files
// recursively (sorted by name, linked folders followed only inside it; see walk.h), a .zip's
// members read one at a time. Accepted are .ttf .otf .ttc .otc in any letter case whose
// bytes yield at least one face that really opens (see font_damage); everything else comes
// back declined with its reason. Members past the limits are declined unread. Archive
// members that only describe another member (a Mac's __MACOSX/ folder and "._" files) are
// left out. A stop request ends collecting within a file or member, as the progress
// callback's false does.
// Never throws for a bad file.
std::vector<Candidate> collect(const std::vector<std::string>& paths,
                               const catalog::CategoryHints& hints = {},
                               const CollectProgress& progress = {}, std::stop_token stop = {},
                               const CollectLimits& limits = {});

// Why the bytes of a font file are damaged although the face reader found faces in them;
// empty when every face given opens in FreeType, every table of its directory
// (TableRecord offset + length) lies inside the bytes and a glyph renders.
std::string font_damage(std::string_view bytes, const std::vector<unsigned>& faces);

enum class Action {
    New,       // copied under `destination`
    Skip,      // the same bytes are installed already (or come earlier in this batch)
    Replace,   // copied over the per-user file `existing`: same name or same fonts
    Conflict,  // would stand in for a font that is not the user's to replace; not copied
    Declined,  // not a font that can be installed
};

struct PlanItem {
    std::size_t candidate = 0;  // index into InstallPlan::candidates
    Action action = Action::Declined;
    std::string source;
    std::string family;       // of the first face
    std::string style;        // the faces' styles, joined with ", "
    std::string destination;  // New/Replace: a bare file name inside the font folder
    std::string existing;     // Skip/Replace/Conflict: the installed file it was matched with
    std::string reason;       // Skip/Conflict/Declined: why, as the review shows it
    // Replace: the families of `existing` that the candidate does not bring, joined with
    // ", " (a file of the same name that holds another family); they are lost.
    std::string lost;
};

struct InstallPlan {
    std::string folder;  // the per-user font folder; empty when there is none
    std::vector<Candidate> candidates;
    std::vector<PlanItem> items;  // one per candidate, in candidate order

    std::size_t count(Action action) const;
    // Anything to copy.
    bool ok() const { return count(Action::New) + count(Action::Replace) > 0; }
};

inline constexpr const char* SKIP_INSTALLED = "already installed";
inline constexpr const char* SKIP_IN_BATCH = "same file as another one here";
inline constexpr const char* SKIP_LEFT_OUT = "left out";  // the user's choice in the review
inline constexpr const char* CONFLICT_IN_BATCH = "same font as another file here";
inline constexpr const char* CONFLICT_SHARED = "installed in a file that holds other fonts too";
inline constexpr const char* NO_FONT_FOLDER = "no per-user font folder";

// Decides every candidate against the installed fonts (the catalog's faces, and the files
// of the per-user font folder) without writing anything. An installed font matches a
// candidate by file name in the per-user folder, by family and style, or by full name
// (letter case ignored). Same bytes: Skip. Other bytes: Replace when the installed file
// lies in the per-user folder and holds no other fonts; a font installed for all users or
// outside that folder is never replaced: Conflict, with the removal's reason. Destination
// names are the source's base name made safe (see safe_file_name), unique in the batch
// and never an existing file's unless that file is replaced. A Replace found by file name
// names the installed file's families that would be lost.
InstallPlan plan_install(std::vector<Candidate> candidates,
                         const catalog::CatalogDocument& installed);

// The base name of an archive member or file made safe as a file name in the font folder
// on both systems: the last component after any '/' or '\', control characters and
// characters Windows forbids replaced by '_', leading dots and trailing dots and spaces
// dropped, invisible direction and zero-width characters (U+200B-U+200F, U+202A-U+202E,
// U+2066-U+2069, U+FEFF) dropped, a reserved device name (CON, NUL, COM0-9, LPT0-9, the
// superscript-digit COM and LPT names, CONIN$, CONOUT$) prefixed with '_', at most 150
// bytes, and "font" + extension when nothing is left. Never "", "." or "..".
std::string safe_file_name(const std::string& name);

struct InstallResult {
    std::vector<std::string> installed;  // paths written, in plan order
    std::vector<std::string> replaced;   // of those, the ones that replaced a file
    std::vector<std::pair<std::string, std::string>> failed;  // (source, message)
    // The faces of the written files, path = the installed file; for the catalog.
    std::vector<catalog::FaceRecord> faces;

    bool ok() const { return !installed.empty() && failed.empty(); }
};

// Copies every New and Replace item (the review leaves one out by making it a Skip with
// the reason SKIP_LEFT_OUT), each read again from its source and checked against the
// reviewed size and digest, written through a temporary name in the font folder, flushed
// and renamed into place, and registers it; a file that fails is reported and the others
// are kept. A New file never replaces a file that took its name after the review.
// Temporary files that an earlier, killed install left behind are swept first. The system
// is not told here (its font list is reread on the event-loop thread):
// uninstall::broadcast_font_change() is the caller's, once the result is taken.
InstallResult apply_install(const InstallPlan& plan);

// "Installed 3 fonts (2 families) · 1 already installed · 1 declined": fonts are faces of
// the written files; then the skipped, those left out, the conflicts ("not replaced"), the
// declined and the failed, each when there are any. With nothing written: "Nothing installed" and
// the rest. Failures say why: "2 failed: cannot write: No space left on device (2 files)",
// a reason of one file with its name, the first three reasons and then "N more".
std::string status_text(const InstallPlan& plan, const InstallResult& result);

// The registry's value name for a file: its faces' full names joined with " & " and
// " (OpenType)" for PostScript outlines, " (TrueType)" otherwise; registry's
// strip_type_suffix gives back the names.
std::string value_name(const Candidate& candidate);

// ---- platform half (install_linux.cpp, install_win.cpp)

// Writes bytes to folder/name through a new temporary name in the folder (TEMP_PREFIX ...
// TEMP_SUFFIX): written, flushed, renamed into place. With `replace` over any file of that
// name; without, a file of that name is left as it is and the write fails
// (REASON_APPEARED). The folder is created when missing. Empty on success, else the message.
std::string write_font_file(const std::string& folder, const std::string& name,
                            const std::string& bytes, bool replace);

// Temporary files are named TEMP_PREFIX<process>-<n>TEMP_SUFFIX; hidden and without a font
// extension, so that nothing takes one for a font meanwhile.
inline constexpr const char* TEMP_PREFIX = ".quirelle-install-";
inline constexpr const char* TEMP_SUFFIX = ".part";
inline constexpr const char* REASON_APPEARED =
    "cannot rename: a file of that name appeared after the review";
// Makes the system know the installed file (Windows: the current user's registry value
// and the font loaded for this session; Linux: nothing, the folder is enough). Empty on
// success, else the message.
std::string register_font(const std::string& path, const std::string& value_name);

}  // namespace quirelle::install
