// The platform-neutral half of installing: safe names, the plan's decisions, the order of
// applying and the status line.

#include "install.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "install_internal.h"
#include "registry.h"
#include "text.h"
#include "uninstall.h"

namespace quirelle::install {

namespace fs = std::filesystem;

namespace {

// Bounds a name as a whole. The extension is at most kMaxExtensionBytes, so safe_file_name can
// subtract its size from this limit without wrapping below zero.
constexpr size_t kMaxNameBytes = 150;
// Counts the dot too, which leaves 15 bytes after it.
constexpr size_t kMaxExtensionBytes = 16;

// The round trip through u8string matters on Windows, where a path built from a plain char string
// is read in the active code page and names outside ASCII would come out wrong.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The inverse of to_path: UTF-8 whatever the platform's native path encoding.
std::string to_text(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// Characters that change how a name reads without showing: zero-width characters and
// marks, direction embeddings, overrides and isolates, the byte order mark. "evil\u202Eftt.exe"
// reads "evilexe.ttf".
bool invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Control characters, and what Windows does not allow in a file name; invisible ones dropped.
std::string clean_chars(std::string_view s) {
    std::string out;
    // Steps by whole decoded characters, so a multi-byte one is either copied complete or replaced
    // by a single '_'; no stray continuation byte is left behind.
    for (size_t i = 0; i < s.size();) {
        const text::Decoded d = text::decode(s, i);
        const char32_t c = d.cp;
        const bool bad = c == text::INVALID || c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
                         std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos;
        // A bad character leaves a '_' in its place, an invisible one leaves nothing: "a:b"
        // becomes "a_b", while "a", U+200B, "b" becomes "ab".
        if (bad)
            out += '_';
        else if (!invisible(c))
            out.append(s, i, d.len);
        i += d.len;
    }
    return out;
}

// With `leading` false the front stays as it is; an extension needs that, or ".ttf" would lose its
// dot.
void trim_dots_and_spaces(std::string& s, bool leading) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    if (!leading) return;
    const size_t first = s.find_first_not_of(". ");
    s.erase(0, first == std::string::npos ? s.size() : first);
}

// Device names Windows reserves whatever the extension: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, and COM and LPT with a digit 0-9 or a superscript 1, 2 or 3.
bool reserved_device(std::string_view stem) {
    // Only the part before the first dot counts, without trailing spaces: "nul.tar" and "con .old"
    // are tested as "nul" and "con".
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    // Raises ASCII letters only, so the result does not depend on the locale and the bytes of the
    // superscript digits stay comparable.
    const std::string upper = [&] {
        std::string u(stem);
        for (char& ch : u)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        return u;
    }();
    for (const std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == name) return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    // The prefix test above guarantees three bytes, so substr cannot throw. "COM1" leaves "1" and
    // is reserved; "COM10" leaves "10" and is not, nor is a bare "COM".
    const std::string_view digit = std::string_view(upper).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
           digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

// Cut to at most n bytes, never inside a UTF-8 sequence.
void cut_utf8(std::string& s, size_t n) {
    // Past this return s[n] exists, and it is the first byte that would be dropped. While it is a
    // continuation byte the cut lies inside a character, so n steps back: "aé" is 61 C3 A9, and a
    // limit of 2 finds A9, moves to C3 and keeps "a".
    if (s.size() <= n) return;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

// The two parts put together give the name again. "Foo.tar.gz" splits into "Foo.tar" and ".gz",
// ".ttf" into an empty stem and ".ttf". A tail longer than kMaxExtensionBytes belongs to the stem,
// so an extension can be kept whole while the stem is cut.
std::pair<std::string, std::string> split_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > kMaxExtensionBytes) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// "Name-2.ttf", "Name-3.ttf", ...
std::string numbered(const std::string& name, int n) {
    // The first try is the name itself, so plan_install's loop can start at 1 without a special
    // case.
    if (n == 1) return name;
    const auto [stem, ext] = split_extension(name);
    std::string base = stem;
    const std::string tail = "-" + std::to_string(n) + ext;
    // The stem gives way, never the number or the extension: "-2.ttf" takes 6 bytes and leaves 144
    // for the stem. Cutting the finished name instead could drop the number and yield the same
    // name for each n.
    cut_utf8(base, kMaxNameBytes > tail.size() ? kMaxNameBytes - tail.size() : 1);
    return base + tail;
}

// The newline keeps the two parts apart: without it family "ab" with style "c" and family "a" with
// style "bc" would give one key. Lowering both makes matches ignore letter case.
std::string key_of(const std::string& family, const std::string& style) {
    return text::lower(family) + '\n' + text::lower(style);
}

// The keys a face is known by: family and style, and its full name.
std::vector<std::string> face_keys(const std::string& family, const std::string& style,
                                   const std::string& full_name) {
    std::vector<std::string> keys{key_of(family, style)};
    // Two leading newlines set a full name apart from a family and style key, which has the family
    // before its first newline. Sharing either key is enough for two faces to match.
    if (!full_name.empty()) keys.push_back("\n\n" + text::lower(full_name));
    return keys;
}

// The keys of all faces together, so a collection matches through any one of them. The set's
// sorted order also fixes which rival or installed file plan_install meets first.
std::set<std::string> candidate_keys(const Candidate& c) {
    std::set<std::string> keys;
    for (const auto& face : c.faces)
        for (auto& key : face_keys(face.family, face.subfamily, face.full_name))
            keys.insert(std::move(key));
    return keys;
}

// Reads from the source on each call and keeps nothing in the candidate; a big batch would
// otherwise hold all its fonts in memory. Empty when the source cannot be read now.
std::optional<std::string> candidate_bytes(const Candidate& c) {
    if (!c.archive.empty()) return read_member(c.archive, c.member, c.name, MAX_FONT_BYTES);
    return read_bytes(c.path);
}

// Goes from cheap to costly: size, then the installed file's digest, then both contents. The
// digest only rules files out, since different bytes can share one; the last comparison decides. A
// file that cannot be read counts as different.
bool same_bytes(const Candidate& c, const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(to_path(path), ec);
    if (ec || size != c.size) return false;
    const auto theirs = read_bytes(path);
    if (!theirs || digest_of(*theirs) != c.digest) return false;
    const auto mine = candidate_bytes(c);
    return mine && *mine == *theirs;
}

// Size and digest were taken when the candidates were collected, so comparing a large batch
// pairwise reads files only where both agree.
bool same_bytes(const Candidate& a, const Candidate& b) {
    if (a.size != b.size || a.digest != b.digest) return false;
    const auto x = candidate_bytes(a);
    const auto y = candidate_bytes(b);
    return x && y && *x == *y;
}

// Looks at the entry itself and does not follow it: a symbolic link or a folder of that name is
// not a plain file, and neither is a name that cannot be queried.
bool plain_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

// True for a link whose target is gone as well. Following the link would call such a name free
// although the folder has an entry for it.
bool name_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The catalog's installed files, found by the keys of their faces.
struct InstalledIndex {
    std::map<std::string, std::vector<std::string>> by_key;  // key -> paths, first seen first
    // path -> face index -> the keys of that face (a rescued system family names a face
    // a second time)
    std::map<std::string, std::map<int, std::set<std::string>>> faces_of;
    std::map<std::string, std::vector<std::string>> families_of;  // path -> family names

    explicit InstalledIndex(const catalog::CatalogDocument& doc) {
        for (const auto& family : doc.families) {
            for (const auto& face : family.faces) {
                // A face without a path has no file that could be skipped or replaced.
                if (face.path.empty()) continue;
                // Uses the catalog family's name rather than the face's own, so the keys follow
                // the grouping the catalog settled on.
                for (auto& key : face_keys(family.name, face.subfamily, face.full_name)) {
                    auto& paths = by_key[key];
                    if (std::find(paths.begin(), paths.end(), face.path) == paths.end())
                        paths.push_back(face.path);
                    // The key is moved only here because the by_key lookup above still needs it. A
                    // face listed under two families collects the keys of both in one set, which
                    // plan_install then treats as one face.
                    faces_of[face.path][face.index].insert(std::move(key));
                }
                auto& names = families_of[face.path];
                if (std::find(names.begin(), names.end(), family.name) == names.end())
                    names.push_back(family.name);
            }
        }
    }
};

// Each text once, in first-seen order, joined.
std::string joined(const std::vector<std::string>& texts, const char* separator) {
    // A linear search keeps first-seen order, which a set would lose: "Regular", "Bold", "" and
    // "Regular" give "Regular, Bold".
    std::vector<std::string> seen;
    std::string out;
    for (const auto& t : texts) {
        if (t.empty() || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        if (!out.empty()) out += separator;
        out += t;
    }
    return out;
}

std::string styles_of(const Candidate& c) {
    std::vector<std::string> styles;
    for (const auto& face : c.faces) styles.push_back(face.subfamily);
    return joined(styles, ", ");
}

// Compares the files and not the spelling, so two paths that reach one file through a link or
// another notation agree. An error, such as a path that no longer exists, gives false.
bool in_same_place(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(to_path(a), to_path(b), ec);
}

// The families of an installed file: the catalog's, else what the reader finds in it (a
// file the catalog does not know yet).
std::vector<std::string> families_in(const std::string& path, const InstalledIndex& index) {
    // The lookup is by the exact path text; a path the catalog spells differently is read from the
    // file instead.
    if (const auto found = index.families_of.find(path); found != index.families_of.end())
        return found->second;
    std::vector<std::string> out;
    for (const auto& face : catalog::iter_faces(path, {}))
        if (std::find(out.begin(), out.end(), face.family) == out.end())
            out.push_back(face.family);
    return out;
}

// The families of the installed file that the candidate does not bring: lost by replacing.
std::string lost_families(const Candidate& c, const std::string& path,
                          const InstalledIndex& index) {
    // Compared in lower case but reported as the installed file spells it: a file with "Foo" and
    // "Bar" replaced by a candidate with "foo" loses "Bar".
    std::set<std::string> brought;
    for (const auto& face : c.faces) brought.insert(text::lower(face.family));
    std::vector<std::string> lost;
    for (auto& family : families_in(path, index))
        if (!brought.contains(text::lower(family))) lost.push_back(std::move(family));
    return joined(lost, ", ");
}

constexpr auto kLeftoverAge = std::chrono::minutes(10);

// Temporary files of an install that was killed halfway: only the program's own names,
// and only old ones (a younger one may be another instance's install under way).
void sweep_leftovers(const fs::path& folder) {
    // This error belongs to the walk, `e` below to a single entry, so one unreadable entry does
    // not end the sweep. A missing folder sets it at once and the loop does not run.
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = to_text(it->path().filename());
        if (!name.starts_with(TEMP_PREFIX) || !name.ends_with(TEMP_SUFFIX)) continue;
        std::error_code e;
        // The status is that of the entry itself: a link or folder that happens to carry such a
        // name is left alone.
        if (!fs::is_regular_file(it->symlink_status(e)) || e) continue;
        const auto written = fs::last_write_time(it->path(), e);
        // When the time could not be read the age is unknown, and the file stays.
        if (!e && now - written > kLeftoverAge) fs::remove(it->path(), e);
    }
}

// "cannot write: No space left on device (3 files)"; one file's reason names the file.
std::string failure_text(const std::vector<std::pair<std::string, std::string>>& failed) {
    constexpr size_t kShown = 3;
    // Files are grouped by message, so a full disk that stops fifty files is told once with a
    // count.
    std::vector<std::pair<std::string, std::vector<std::string>>> reasons;  // first seen first
    for (const auto& [source, message] : failed) {
        auto it = std::find_if(reasons.begin(), reasons.end(),
                               [&](const auto& r) { return r.first == message; });
        if (it == reasons.end()) it = reasons.insert(reasons.end(), {message, {}});
        it->second.push_back(source);
    }
    std::string out;
    size_t shown = 0;
    for (const auto& [message, sources] : reasons) {
        if (shown == kShown) break;
        if (!out.empty()) out += "; ";
        const std::string& source = sources.front();
        // '!' is a separator as well because an archive source reads "archive.zip!member.ttf"; the
        // text then names "member.ttf" alone.
        const size_t cut = source.find_last_of("/\\!");
        const std::string file = cut == std::string::npos ? source : source.substr(cut + 1);
        const std::string why = message.empty() ? "unknown reason" : message;
        if (sources.size() > 1)
            out += why + " (" + std::to_string(sources.size()) + " files)";
        else
            out += file.empty() ? why : file + ": " + why;
        ++shown;
    }
    // Counts reasons, not files: five different messages show three and then "; 2 more".
    if (reasons.size() > kShown)
        out += "; " + std::to_string(reasons.size() - kShown) + " more";
    return out;
}

}  // namespace

// Each byte is mixed in by XOR and a multiplication that wraps at 64 bits, so the order of the
// bytes counts. It serves to notice a difference quickly; same_bytes still compares contents
// before calling two files equal.
std::uint64_t digest_of(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // The cast keeps the digest the same where char is signed: 0x80 would otherwise be
        // sign-extended and flip the upper bits too.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::optional<std::string> read_bytes(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(to_path(path), ec);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > MAX_FONT_BYTES) return std::nullopt;
    std::ifstream in(to_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(size, '\0');
    in.read(bytes.data(), std::streamsize(size));
    // A file that shrank after its size was taken gives fewer bytes; that is a failure, not a font
    // padded with zeros.
    if (static_cast<std::uint64_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

std::size_t InstallPlan::count(Action action) const {
    return size_t(std::count_if(items.begin(), items.end(),
                                [action](const PlanItem& item) { return item.action == action; }));
}

// The order of the steps matters: the directory part goes first, then characters are cleaned, and
// only the cleaned name is split, since dropping invisible characters can change where the
// extension lies. apply_install runs this again and refuses a destination it would alter, so a
// change here also changes what can be installed.
std::string safe_file_name(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    auto [stem, ext] = split_extension(clean_chars(base));
    // Removes the dot as well when nothing follows it: "Foo.ttf." splits into "Foo.ttf" and ".",
    // and the result is "Foo.ttf".
    trim_dots_and_spaces(ext, false);
    if (ext == ".") ext.clear();
    trim_dots_and_spaces(stem, true);
    // Reached by ".ttf", which becomes "font.ttf", and by "..", whose stem and extension are both
    // trimmed away and which becomes "font".
    if (stem.empty()) stem = "font";
    // Done before the cut so that the added '_' counts towards the length limit.
    if (reserved_device(stem)) stem.insert(0, "_");
    cut_utf8(stem, kMaxNameBytes - ext.size());
    // The cut may end right after a dot or space inside the name, so the end is trimmed once more.
    // The start was cleaned above and cannot have changed.
    trim_dots_and_spaces(stem, false);
    return stem + ext;
}

std::string value_name(const Candidate& candidate) {
    std::vector<std::string> names;
    for (const auto& face : candidate.faces) {
        std::string full(text::trim(face.full_name));
        // The second trim covers a missing part: family "Foo" with an empty style gives "Foo", not
        // "Foo ".
        if (full.empty()) full = std::string(text::trim(face.family + " " + face.subfamily));
        names.push_back(std::move(full));
    }
    return joined(names, " & ") + (candidate.cff ? " (OpenType)" : " (TrueType)");
}

// Each candidate passes a chain of tests, and the first that applies decides: declined, no folder,
// same bytes earlier in the batch, same font earlier in the batch, then the installed files.
// Earlier candidates win over later ones, so the order of the input affects the result.
InstallPlan plan_install(std::vector<Candidate> candidates,
                         const catalog::CatalogDocument& installed) {
    InstallPlan plan;
    plan.folder = registry::user_font_dir();
    // Moved in before the loop because items, `fonts` and `kept` refer to candidates by their
    // index here, and `c` is a reference into this vector; it must not grow or be reordered
    // afterwards.
    plan.candidates = std::move(candidates);
    const fs::path folder = to_path(plan.folder);
    const InstalledIndex index(installed);

    // Held in lower case, since Windows takes "Foo.ttf" and "foo.ttf" for one file.
    std::set<std::string> taken;          // destination names of this batch, comparison form
    std::set<std::string> targets;        // files this batch replaces
    std::map<std::string, size_t> fonts;  // key -> the candidate that installs it
    std::vector<size_t> kept;             // candidates that install or are installed already

    for (size_t i = 0; i < plan.candidates.size(); ++i) {
        const Candidate& c = plan.candidates[i];
        PlanItem item;
        item.candidate = i;
        item.source = c.source;
        if (!c.faces.empty()) {
            item.family = c.faces.front().family;
            item.style = styles_of(c);
        }
        // Writes into the current item by reference, so it has to be called before the item is
        // moved into the plan.
        auto decide = [&](Action action, std::string reason, std::string existing = {}) {
            item.action = action;
            item.reason = std::move(reason);
            item.existing = std::move(existing);
        };

        // A candidate without faces is declined even when it carries no reason, which lets the
        // code below count on at least one face.
        if (!c.declined.empty() || c.faces.empty()) {
            decide(Action::Declined, c.declined.empty() ? DECLINED_DAMAGED : c.declined);
            plan.items.push_back(std::move(item));
            continue;
        }
        if (plan.folder.empty()) {
            decide(Action::Declined, NO_FONT_FOLDER);
            plan.items.push_back(std::move(item));
            continue;
        }

        // Earlier in this batch.
        const std::set<std::string> keys = candidate_keys(c);
        // `kept` also holds candidates skipped as installed, so a second copy of such a file is
        // reported as a repeat within the batch.
        const auto twin = std::find_if(kept.begin(), kept.end(),
                                       [&](size_t k) { return same_bytes(c, plan.candidates[k]); });
        if (twin != kept.end()) {
            decide(Action::Skip, SKIP_IN_BATCH, plan.candidates[*twin].source);
            plan.items.push_back(std::move(item));
            continue;
        }
        // The bytes differ here, or the twin test would have caught it: of two builds of one font
        // in a batch the first is installed and the second becomes a conflict that names the
        // first's source.
        const auto rival = std::find_if(keys.begin(), keys.end(),
                                        [&](const std::string& k) { return fonts.contains(k); });
        if (rival != keys.end()) {
            decide(Action::Conflict, CONFLICT_IN_BATCH, plan.candidates[fonts[*rival]].source);
            plan.items.push_back(std::move(item));
            continue;
        }

        // Installed files it matches: its own name in the per-user folder, then the
        // catalog's files of the same fonts.
        const std::string base = safe_file_name(c.name);
        // The file of the same name goes in first, so matches.front() is that file whenever
        // by_name is true; the replace branch below relies on it.
        std::vector<std::string> matches;
        const bool by_name = plain_file(folder / to_path(base));
        if (by_name) matches.push_back(to_text(folder / to_path(base)));
        // The name match and the catalog may spell one file in two ways; in_same_place keeps it
        // from being listed twice.
        for (const auto& key : keys) {
            const auto found = index.by_key.find(key);
            if (found == index.by_key.end()) continue;
            for (const auto& path : found->second)
                if (std::none_of(matches.begin(), matches.end(), [&](const std::string& m) {
                        return m == path || in_same_place(m, path);
                    }))
                    matches.push_back(path);
        }

        // Looks through all matches before any conflict is considered: a candidate identical to a
        // system font is already installed, not a conflict.
        const auto same = std::find_if(matches.begin(), matches.end(),
                                       [&](const std::string& m) { return same_bytes(c, m); });
        if (same != matches.end()) {
            decide(Action::Skip, SKIP_INSTALLED, *same);
        } else {
            // Never stand in for a font that is not the user's: the reasons are removal's.
            for (const auto& m : matches) {
                // Tested before the folder so that a system font gets its own reason. One match of
                // either kind is enough for a conflict, even when another match lies in the user's
                // folder.
                if (registry::is_system_path(m)) {
                    decide(Action::Conflict, uninstall::REASON_SYSTEM, m);
                    break;
                }
                if (!uninstall::in_user_folder(m)) {
                    decide(Action::Conflict, uninstall::REASON_OUTSIDE, m);
                    break;
                }
            }
            if (item.action != Action::Conflict && !matches.empty()) {
                const std::string& m = matches.front();
                const auto theirs = index.faces_of.find(m);
                // A file of the same name is replaced as asked; a file found by its fonts
                // only when the candidate brings every face of it again.
                const auto brought = [&](const auto& face) {
                    // A face counts as brought again when any one of its keys is among the
                    // candidate's, so a changed full name alone does not get in the way.
                    return std::any_of(face.second.begin(), face.second.end(),
                                       [&](const std::string& k) { return keys.contains(k); });
                };
                const bool shared =
                    !by_name && theirs != index.faces_of.end() &&
                    !std::all_of(theirs->second.begin(), theirs->second.end(), brought);
                // An installed collection with Foo Regular and Foo Bold, matched by a candidate
                // holding only Foo Regular, would lose Bold; that is the shared case. The insert
                // in the next test then claims the file, and it fails when an earlier candidate of
                // this batch already replaces it.
                if (shared) {
                    decide(Action::Conflict, CONFLICT_SHARED, m);
                } else if (!targets.insert(text::lower(m)).second) {
                    decide(Action::Conflict, CONFLICT_IN_BATCH, m);
                } else {
                    decide(Action::Replace, {}, m);
                    item.lost = lost_families(c, m, index);
                    // The installed file's name, not the candidate's: "Foo-new.ttf" replacing
                    // "foo.ttf" is written as "foo.ttf", so no second file with the same font
                    // appears beside it.
                    item.destination = to_text(to_path(m).filename());
                    taken.insert(text::lower(item.destination));
                }
            } else if (item.action != Action::Conflict) {
                std::string name;
                // Both tests are needed: `taken` knows names promised to earlier candidates that
                // are not on disk yet, name_exists knows what the folder holds. With "Foo.ttf" in
                // `taken` and "Foo-2.ttf" on disk the result is "Foo-3.ttf".
                for (int n = 1;; ++n) {
                    name = numbered(base, n);
                    if (!taken.contains(text::lower(name)) && !name_exists(folder / to_path(name)))
                        break;
                }
                taken.insert(text::lower(name));
                decide(Action::New, {});
                item.destination = name;
            }
        }
        // Only candidates that will be written claim their keys, so a skipped or conflicting one
        // does not turn a later file into a batch conflict.
        if (item.action == Action::New || item.action == Action::Replace)
            for (const auto& key : keys) fonts.emplace(key, i);
        if (item.action != Action::Conflict) kept.push_back(i);
        plan.items.push_back(std::move(item));
    }
    return plan;
}

// Items are handled one by one, and a failure is recorded without undoing earlier ones, so a
// result can hold both installed and failed files.
InstallResult apply_install(const InstallPlan& plan) {
    InstallResult result;
    std::set<fs::path> swept;
    // Sweeps each folder once. Replaced files may lie in subfolders of the font folder, and their
    // temporary files are written there, so those folders are swept as well.
    auto sweep = [&swept](const fs::path& folder) {
        if (!folder.empty() && swept.insert(folder).second) sweep_leftovers(folder);
    };
    sweep(to_path(plan.folder));
    for (const PlanItem& item : plan.items)
        if (item.action == Action::Replace && uninstall::in_user_folder(item.existing))
            sweep(to_path(item.existing).parent_path());

    for (const PlanItem& item : plan.items) {
        if (item.action != Action::New && item.action != Action::Replace) continue;
        // at() throws for an index outside the candidates, which a changed plan could contain.
        const Candidate& c = plan.candidates.at(item.candidate);
        auto fail = [&](std::string message) {
            result.failed.emplace_back(c.source, std::move(message));
        };

        // The plan is data a caller may have changed: the name must still be a bare, safe
        // name, and a replaced file must still lie in the per-user folder.
        if (item.destination.empty() || safe_file_name(item.destination) != item.destination) {
            fail("unsafe file name " + uninstall::quoted(item.destination));
            continue;
        }
        fs::path folder = to_path(plan.folder);
        if (item.action == Action::Replace) {
            const fs::path existing = to_path(item.existing);
            // The name must also match the file being replaced; otherwise the write would go to a
            // file other than the one the review showed.
            if (!uninstall::in_user_folder(item.existing) ||
                to_text(existing.filename()) != item.destination) {
                fail("not in your per-user font folder: " + uninstall::quoted(item.existing));
                continue;
            }
            // A replaced file stays in the folder it is in, which may be a subfolder of
            // plan.folder.
            folder = existing.parent_path();
        } else if (plan.folder.empty()) {
            fail(NO_FONT_FOLDER);
            continue;
        }

        // Read once: the bytes checked here are the very ones written below, so a source that
        // changes after the check has no effect.
        const auto bytes = candidate_bytes(c);
        if (!bytes || bytes->size() != c.size || digest_of(*bytes) != c.digest) {
            fail(bytes ? "changed since it was reviewed" : DECLINED_UNREADABLE);
            continue;
        }
        const std::string path = to_text(folder / to_path(item.destination));
        if (item.action == Action::Replace) {
            // A failed release does not end the install. The write is still tried, and its own
            // message is what the user sees if the file cannot be replaced.
            try {
                uninstall::release_font(path);  // a font in use cannot be overwritten
            } catch (...) {
            }
        }
        // Only what was reviewed is replaced: a file that took a new one's name meanwhile
        // (another install, another program) stays.
        if (std::string error = write_font_file(to_text(folder), item.destination, *bytes,
                                                item.action == Action::Replace);
            !error.empty()) {
            fail(std::move(error));
            continue;
        }
        if (std::string error = register_font(path, value_name(c)); !error.empty()) {
            // A new file nobody knows of would only be found by the next scan; take it back.
            if (item.action == Action::New) {
                std::error_code ec;
                fs::remove(to_path(path), ec);
            }
            fail(std::move(error));
            continue;
        }
        result.installed.push_back(path);
        if (item.action == Action::Replace) result.replaced.push_back(path);
        // Copied by value, since the plan is const. The path changes from the source to the
        // installed file, which is what the catalog needs.
        for (catalog::FaceRecord face : c.faces) {
            face.path = path;
            result.faces.push_back(std::move(face));
        }
    }

    // Once after the loop, not per file, and not at all when nothing was installed.
    if (!result.installed.empty()) registry::invalidate();
    return result;
}

std::string status_text(const InstallPlan& plan, const InstallResult& result) {
    std::set<std::string> families;
    // Counted without letter case, as fonts are matched: faces of "Foo" and "foo" are one family.
    // Fonts are counted by face, so a collection of four adds four.
    for (const auto& face : result.faces) families.insert(text::lower(face.family));
    const size_t fonts = result.faces.size();

    std::string out = fonts == 0 ? std::string("Nothing installed")
                                 : "Installed " + std::to_string(fonts) +
                                       (fonts == 1 ? " font (" : " fonts (") +
                                       std::to_string(families.size()) +
                                       (families.size() == 1 ? " family)" : " families)");
    // Files the user left out are Skip items as well, so they are taken off the "already
    // installed" number: three skips with one left out read "2 already installed · 1 left out".
    // Being a subset, they cannot push it below zero.
    const size_t left_out =
        size_t(std::count_if(plan.items.begin(), plan.items.end(), [](const PlanItem& item) {
            return item.action == Action::Skip && item.reason == SKIP_LEFT_OUT;
        }));
    // The failed count has to stay last, because the reasons are appended straight after it: "1
    // failed: a.ttf: could not be read".
    const std::array<std::pair<size_t, const char*>, 5> parts = {{
        {plan.count(Action::Skip) - left_out, " already installed"},
        {left_out, " left out"},
        {plan.count(Action::Conflict), " not replaced"},
        {plan.count(Action::Declined), " declined"},
        {result.failed.size(), " failed"},
    }};
    for (const auto& [n, word] : parts)
        if (n > 0) out += " · " + std::to_string(n) + word;
    if (!result.failed.empty()) out += ": " + failure_text(result.failed);
    return out;
}

}  // namespace quirelle::install
