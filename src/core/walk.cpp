#include "walk.h"

#include <algorithm>
#include <set>

#include "text.h"

namespace quirelle::walk {

namespace {

// Only guards the stack against absurd trees; loops end through the visited set.
constexpr int MAX_DEPTH = 64;
// How many entries (folders included) pass between two stop checks: often enough that a
// cancel is quick, rarely enough that a small walk never asks.
constexpr std::size_t STOP_EVERY = 256;

struct Walk {
    const Options& options;
    std::string root_real;  // InsideRoot only
    std::set<std::string> visited;
    Result result;
    std::size_t seen = 0;

    // Counts one entry; true when the walk must end because a stop was asked for.
    bool stop() {
        if (++seen % STOP_EVERY != 0 || !options.stop_requested || !options.stop_requested())
            return false;
        result.outcome = Outcome::Stopped;
        return true;
    }

    // False once the walk must end (stopped or cut short).
    bool folder(const std::string& path, int depth) {
        if (depth > MAX_DEPTH) return true;
        detail::Folder info;
        if (!detail::folder_info(path, info)) {
            if (depth == 0) result.outcome = Outcome::Missing;
            return true;
        }
        if (info.virtual_fs || !visited.insert(info.id).second) return true;
        if (stop()) return false;
        std::vector<detail::Entry> entries;
        if (const detail::Listing listed = detail::list(path, entries);
            listed != detail::Listing::Ok) {
            if (depth == 0)
                result.outcome =
                    listed == detail::Listing::Missing ? Outcome::Missing : Outcome::Unreadable;
            return true;
        }
        if (options.list_folders) result.folders.push_back(path);
        // Listing order is the file system's; sorted, the walk is reproducible.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const detail::Entry& entry : entries) {
            if (stop()) return false;
            const std::string child = detail::join(path, entry.name);
            if (entry.type == detail::Type::Folder) {
                if (entry.link && options.links == Links::InsideRoot &&
                    !detail::inside(detail::resolve(child), root_real))
                    continue;
                if (!folder(child, depth + 1)) return false;
            } else if (entry.type == detail::Type::File) {
                if (options.accept && !options.accept(entry.name)) continue;
                if (result.files.size() >= options.max_files) {
                    result.outcome = Outcome::CutShort;
                    return false;
                }
                result.files.push_back(child);
            }
        }
        return true;
    }
};

}  // namespace

Result files(const std::string& root, const Options& options) {
    Walk walk{options, {}, {}, {}};
    if (options.links == Links::InsideRoot) walk.root_real = detail::resolve(root);
    walk.folder(root, 0);
    return std::move(walk.result);
}

bool has_font_extension(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // The last dot, not leading (".ttf" is a hidden file's name) and not trailing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
    const std::string ext = text::lower_ascii(name.substr(dot));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc";
}

}  // namespace quirelle::walk
