/*
 * Builds a font catalog from folders the user names, rereading as little as it can, and converts
 * the folder list to and from text. Listing goes through walk_folders and flatten, shared by
 * library_files and scan_library, so a cache check lists files as the scan did. scan_library
 * compares file times with the previous catalog, reads the changed files, regroups the families
 * they touch and carries the rest over. load_library_cache accepts a stored catalog only when a
 * fresh walk gives the same files and times.
 */
#include "catalog/library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "appdir.h"
#include "catalog/cache.h"
#include "text.h"

namespace quirelle::catalog {

namespace {

std::filesystem::path library_cache_path() {
    return store::APP_DIR() / "library.json";
}

// 1 GiB: load_library_cache reads the whole file into one string, so a larger one is refused
// before anything is allocated for it.
constexpr std::uintmax_t kMaxCacheBytes = 1ull << 30;

// Stopped falls to Read without effect, since walk_folders throws before asking for the state of a
// stopped walk.
FolderState state_of(walk::Outcome outcome) {
    switch (outcome) {
        case walk::Outcome::Missing:
            return FolderState::Missing;
        case walk::Outcome::Unreadable:
            return FolderState::Unreadable;
        case walk::Outcome::CutShort:
            return FolderState::CutShort;
        case walk::Outcome::Complete:
        case walk::Outcome::Stopped:
            break;
    }
    return FolderState::Read;
}

// Each folder's font files, walked and reported; throws ScanCancelled when stopped.
std::vector<std::vector<std::string>> walk_folders(const std::vector<std::string>& folders,
                                                   std::vector<FolderReport>& reports,
                                                   const std::function<bool()>& stop,
                                                   std::size_t max_files,
                                                   std::vector<std::string>* dirs) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& folder : folders) {
        walk::Options options;
        options.links = walk::Links::InsideRoot;
        options.max_files = max_files;
        options.accept = walk::has_font_extension;
        options.stop_requested = stop;
        options.list_folders = dirs != nullptr;
        walk::Result found = walk::files(folder, options);
        // Thrown before this folder is recorded, so a half-listed folder is never taken for a
        // whole one.
        if (found.outcome == walk::Outcome::Stopped) throw ScanCancelled();
        reports.push_back({folder, state_of(found.outcome)});
        if (dirs)
            dirs->insert(dirs->end(), std::make_move_iterator(found.folders.begin()),
                         std::make_move_iterator(found.folders.end()));
        out.push_back(std::move(found.files));
    }
    return out;
}

std::vector<std::string> flatten(std::vector<std::vector<std::string>> per_folder) {
    std::vector<std::string> listed;
    for (auto& files : per_folder)
        listed.insert(listed.end(), std::make_move_iterator(files.begin()),
                      std::make_move_iterator(files.end()));
    // As the installed fonts: each file once, in file name order.
    return unique_in_file_name_order(std::move(listed));
}

// A line that trim() and the line split leave as it is, and that cannot be taken for a
// quoted one.
bool plain(const std::string& folder) {
    // Emptiness is tested first because front() needs a character. Backslashes do not matter here:
    // C:\Fonts is plain and is written without escapes, since only quoted lines are unescaped on
    // reading.
    return !folder.empty() && folder.find('\n') == std::string::npos && folder.front() != '"' &&
           text::trim(folder).size() == folder.size();
}

// The inverse of unquoted, which must know each escape written here. The text "a\b, with its
// leading quote, becomes "\"a\\b".
std::string quoted(const std::string& folder) {
    std::string out = "\"";
    for (const char c : folder) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// The path of a quoted line; nothing when the line is not one (then it is a path as it
// stands, as every row was before quoting).
std::optional<std::string> unquoted(std::string_view line) {
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return std::nullopt;
        if (c == '\\') {
            // The escaped character must come before the closing quote. In "a\" the backslash is
            // at index 2 of 4, so 2 + 2 >= 4 and the line is refused: its last quote would belong
            // to the escape.
            if (i + 2 >= line.size()) return std::nullopt;
            switch (line[++i]) {
                case '\\': c = '\\'; break;
                case '"': c = '"'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                // A plain row may carry outer quotes, as "C:\Fonts" does: \F is no known escape,
                // so the line stays a path with its quotes.
                default: return std::nullopt;
            }
        }
        out += c;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::vector<std::string> library_files(const std::vector<std::string>& folders,
                                       std::vector<FolderReport>* reports,
                                       const std::function<bool()>& stop, std::size_t max_files,
                                       std::vector<std::string>* dirs) {
    std::vector<FolderReport> ignored;
    return flatten(walk_folders(folders, reports ? *reports : ignored, stop, max_files, dirs));
}

LibraryScan scan_library(const std::vector<std::string>& folders,
                         const CatalogDocument& previous, const ScanProgress& progress) {
    return scan_library(folders, previous, CatalogFacts{}, progress);
}

LibraryScan scan_library(const std::vector<std::string>& folders, const CatalogDocument& previous,
                         const CatalogFacts& previous_facts, const ScanProgress& progress) {
    LibraryScan scan;
    std::size_t found = 0;
    std::string current;
    std::vector<std::vector<std::string>> per_folder;
    for (const std::string& folder : folders) {
        current = text::path_text(text::to_path(folder).filename());
        std::vector<FolderReport> one;
        // One folder per call, so that the stop callback can report found and current for the
        // folder being walked; a progress answer of false stops the walk, which ends the scan with
        // ScanCancelled. One folder in gives one list out, hence [0].
        per_folder.push_back(std::move(walk_folders(
            {folder}, one, [&] { return progress && !progress(0, found, current); },
            walk::MAX_FILES, &scan.dirs)[0]));
        found += per_folder.back().size();
        scan.folders.push_back(std::move(one.front()));
    }
    // A copy goes in: per_folder is needed again below, to tell which files a vanished folder
    // held.
    std::vector<std::string> files = flatten(per_folder);
    FileSignature signature = file_signature(files);

    // Unchanged: listed before with the same modification time (0.0 means unreadable).
    std::unordered_map<std::string, double> before;
    for (const auto& [path, mtime] : previous.files) before.emplace(path, mtime);
    std::unordered_set<std::string> unchanged;
    std::vector<std::string> changed;
    for (const auto& [path, mtime] : signature) {
        const auto it = before.find(path);
        // Two failed reads of the time would compare equal at 0.0, so such a file counts as
        // changed at every scan and is tried again.
        if (it != before.end() && it->second == mtime && mtime != 0.0)
            unchanged.insert(path);
        else
            changed.push_back(path);
    }

    // Files to read: the changed ones now; the unchanged files of families that change
    // are added once those are known.
    std::size_t total = changed.size();
    std::size_t done = 0;
    // Used for both rounds of reading. done runs on from the first to the second while total grows
    // in between: with 5 changed files and 3 more to regroup, the second round counts towards 8.
    auto read = [&](const std::vector<std::string>& paths, std::vector<FileProblem>* problems) {
        return read_files(
            paths, {},
            [&](std::size_t i) {
                ++done;
                return !progress ||
                       progress(done, total, text::path_text(text::to_path(paths[i]).filename()));
            },
            0, problems);
    };
    std::vector<FileProblem> problems;
    std::vector<FaceRecord> faces = read(changed, &problems);

    // A folder gone while its fonts were read: none of them stay, whatever was read.
    std::unordered_set<std::string> gone;
    // The walk's verdict may be out of date by now. A folder already Missing is left alone; one
    // that can no longer be looked up becomes Missing, even if it was Unreadable or CutShort
    // before.
    for (std::size_t f = 0; f < folders.size(); ++f) {
        walk::detail::Folder info;
        if (scan.folders[f].state == FolderState::Missing ||
            walk::detail::folder_info(folders[f], info))
            continue;
        scan.folders[f].state = FolderState::Missing;
        gone.insert(per_folder[f].begin(), per_folder[f].end());
    }
    // These collections must drop the paths together, before touched is worked out. A path left in
    // unchanged would keep its family as it was, with faces in a file that is no longer listed.
    if (!gone.empty()) {
        std::erase_if(files, [&](const std::string& p) { return gone.contains(p); });
        std::erase_if(signature, [&](const auto& entry) { return gone.contains(entry.first); });
        std::erase_if(faces, [&](const FaceRecord& face) { return gone.contains(face.path); });
        std::erase_if(problems, [&](const FileProblem& p) { return gone.contains(p.path); });
        for (const std::string& path : gone) unchanged.erase(path);
    }

    // Families that gain faces, or lose any (a file changed, removed or gone), are grouped
    // again from all of their files; the others stay as the previous scan made them.
    std::set<std::string> touched;
    for (const FaceRecord& face : faces) touched.insert(face.family);
    // Example: family A had a.ttf and b.ttf, and b.ttf was deleted. A is touched, so a.ttf is read
    // again although unchanged, and A is regrouped from a.ttf alone.
    for (const FamilyRecord& family : previous.families)
        for (const FaceRef& face : family.faces)
            if (!unchanged.contains(face.path)) touched.insert(family.name);

    std::vector<FamilyRecord> kept;
    std::set<std::pair<std::string, int>> refs;  // faces of touched families in unchanged files
    std::vector<std::string> again;
    for (const FamilyRecord& family : previous.families) {
        if (!touched.contains(family.name)) {
            kept.push_back(family);
            continue;
        }
        for (const FaceRef& face : family.faces) {
            if (!unchanged.contains(face.path)) continue;
            again.push_back(face.path);
            refs.emplace(face.path, face.index);
        }
    }
    // In file order, as a full scan reads them, so that grouping sees faces in its order.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < files.size(); ++i) position.emplace(files[i], i);
    std::sort(again.begin(), again.end(),
              [&](const auto& a, const auto& b) { return position[a] < position[b]; });
    // Repeats are adjacent after the sort: a collection with four faces of touched families was
    // added four times but is read once.
    again.erase(std::unique(again.begin(), again.end()), again.end());
    total += again.size();
    // A collection can also hold faces of kept families; refs drops those, or they would be
    // grouped a second time. No problem list is passed, because problems already known for
    // unchanged files come from previous_facts below.
    for (FaceRecord& face : read(again, nullptr))
        if (refs.contains({face.path, face.index})) faces.push_back(std::move(face));
    // Merges the two rounds of reading into file order; stability keeps the faces of one file as
    // they were read. The lookups expect paths from files: operator[] would give an unknown one
    // position 0.
    std::stable_sort(faces.begin(), faces.end(), [&](const FaceRecord& a, const FaceRecord& b) {
        return position[a.path] < position[b.path];
    });

    // Facts: of the faces read now, and as before for the families kept and the files
    // that gave no faces then and are unchanged now.
    scan.facts.faces = rights_of(faces);
    // Kept families were not regrouped, so their rights come from the previous facts; a face
    // absent there gets no entry.
    for (const FamilyRecord& family : kept)
        for (const FaceRef& face : family.faces)
            if (const FaceRights* rights = previous_facts.find(face.path, face.index))
                scan.facts.faces.push_back(*rights);
    scan.facts.sort();
    // Changed files are skipped here: their problems were collected anew above, and old ones may
    // no longer hold.
    for (const FileProblem& problem : previous_facts.problems)
        if (unchanged.contains(problem.path)) problems.push_back(problem);
    std::stable_sort(problems.begin(), problems.end(), [&](const auto& a, const auto& b) {
        return position[a.path] < position[b.path];
    });
    scan.facts.problems = std::move(problems);

    std::vector<FamilyRecord> families = group_families(faces);
    std::move(kept.begin(), kept.end(), std::back_inserter(families));
    // As group_families orders them: by comparison form, then by the first file of each.
    auto first_file = [&](const FamilyRecord& family) {
        std::size_t first = files.size();
        for (const FaceRef& face : family.faces) first = std::min(first, position[face.path]);
        return first;
    };
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> order;
    // The index comes last as a tie-break and as the way back to the record. Of two families with
    // the same lowered name and first files at 7 and 3, the one at 3 leads.
    for (std::size_t i = 0; i < families.size(); ++i)
        order.emplace_back(lowered(families[i].name), first_file(families[i]), i);
    std::sort(order.begin(), order.end());
    scan.doc.families.reserve(families.size());
    for (const auto& [key, first, i] : order) scan.doc.families.push_back(std::move(families[i]));
    scan.doc.files = std::move(signature);
    return scan;
}

// Sorts the folders by state, then writes one sentence for each state that occurs, joined by
// semicolons.
std::string library_folder_note(const std::vector<FolderReport>& reports) {
    std::vector<std::string> missing, unreadable, cut;
    for (const FolderReport& report : reports) {
        switch (report.state) {
            case FolderState::Missing: missing.push_back(report.folder); break;
            case FolderState::Unreadable: unreadable.push_back(report.folder); break;
            case FolderState::CutShort: cut.push_back(report.folder); break;
            case FolderState::Read: break;
        }
    }
    auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
        return out;
    };
    std::vector<std::string> parts;
    if (!missing.empty())
        parts.push_back("Library folder not found: " + list(missing) + " — its fonts are not listed");
    if (!unreadable.empty())
        parts.push_back("Library folder could not be read: " + list(unreadable) +
                        " — its fonts are not listed");
    if (!cut.empty())
        parts.push_back("Library folder holds more than " + std::to_string(walk::MAX_FILES) +
                        " font files: " + list(cut) + " — only the first are listed");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
    return out;
}

std::optional<CatalogDocument> load_library_cache(const std::vector<std::string>& folders,
                                                  std::vector<std::string>* dirs) {
    try {
        const std::filesystem::path path = library_cache_path();
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > kMaxCacheBytes) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::string body(size, '\0');
        in.read(body.data(), std::streamsize(size));
        // The file may have shrunk since its size was taken; the unread tail of zeros must not
        // reach the parser.
        body.resize(std::size_t(in.gcount()));
        std::optional<CatalogDocument> doc = catalog_from_json(body);
        // Checked before the folders are walked, so dirs stays untouched when the cache itself is
        // refused; it can be filled even though the comparison below then fails.
        if (!doc || doc->version != CACHE_VERSION) return std::nullopt;
        if (file_signature(library_files(folders, nullptr, {}, walk::MAX_FILES, dirs)) !=
            doc->files)
            return std::nullopt;
        return doc;
    } catch (...) {
        // Whatever is thrown, parsing and walking included, counts as having no cache.
        return std::nullopt;
    }
}

std::optional<CatalogWithFacts> load_library_cache_with_facts(
    const std::vector<std::string>& folders, std::vector<std::string>* dirs) {
    std::optional<CatalogDocument> doc = load_library_cache(folders, dirs);
    if (!doc) return std::nullopt;
    CatalogWithFacts out{std::move(*doc), std::nullopt};
    out.facts = load_facts(library_cache_path(), out.doc.files);
    return out;
}

void save_library_cache(const CatalogDocument& doc) {
    store::ensure_app_dir();
    write_catalog_file(text::path_text(library_cache_path()), doc);
}

void save_library_cache(const CatalogDocument& doc, const CatalogFacts& facts) {
    store::ensure_app_dir();
    // Facts first: a failed catalog write leaves them keyed to a catalog that is not there.
    write_file_atomically(text::path_text(facts_path(library_cache_path())),
                          facts_to_json(facts, doc.files));
    write_catalog_file(text::path_text(library_cache_path()), doc);
}

std::vector<std::string> parse_folder_list(const std::string& body) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // With <=, an empty body or the end after a final line break passes through as an empty line,
    // which is skipped below. "a\n\nb" has size 4: lines start at 0, 2 and 3, the next start is 5,
    // and the loop ends with a and b.
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        const std::string_view line = text::trim(std::string_view(body).substr(start, end - start));
        std::string folder = unquoted(line).value_or(std::string(line));
        // Repeats are found by exact text after unquoting, and the first one keeps its place.
        if (!folder.empty() && std::find(out.begin(), out.end(), folder) == out.end())
            out.push_back(std::move(folder));
        start = end + 1;
    }
    return out;
}

std::string folder_list_text(const std::vector<std::string>& folders) {
    std::string out;
    for (const auto& f : folders) out += (out.empty() ? "" : "\n") + (plain(f) ? f : quoted(f));
    return out;
}

std::optional<std::string> folder_refusal(const std::vector<std::string>& folders,
                                          const std::string& folder) {
    if (text::is_blank(folder)) return "No folder was given.";
    if (!text::to_path(folder).is_absolute())
        return "\"" + folder + "\" is not a full path: a library folder is named from the top.";
    // Exact text again, as in parse_folder_list: another spelling of the same folder counts as a
    // different one.
    if (std::find(folders.begin(), folders.end(), folder) != folders.end())
        return "\"" + folder + "\" is already a library folder.";
    // With 63 folders listed one more is accepted; with 64 it is refused.
    if (folders.size() >= MAX_LIBRARY_FOLDERS)
        return "At most " + std::to_string(MAX_LIBRARY_FOLDERS) +
               " library folders can be listed: remove one first.";
    return std::nullopt;
}

}  // namespace quirelle::catalog
