// The system families joined with the scan's file families, and the rescue of system
// families that no file family matched.

#include "catalog/merge.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "registry.h"
#include "registry_internal.h"
#include "text.h"

namespace quirelle::catalog {
namespace {

using text::lower;

void sort_by_lower_name(std::vector<FamilyRecord>& families) {
    std::vector<std::pair<std::string, size_t>> keyed;
    keyed.reserve(families.size());
    for (size_t i = 0; i < families.size(); ++i) keyed.emplace_back(lower(families[i].name), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Records moved into their places in the list itself, a cycle at a time: no second list
    // of tens of thousands of records.
    std::vector<bool> placed(families.size(), false);
    for (size_t start = 0; start < families.size(); ++start) {
        if (placed[start]) continue;
        FamilyRecord held = std::move(families[start]);
        size_t at = start;
        for (;;) {
            placed[at] = true;
            const size_t from = keyed[at].second;
            if (from == start) break;
            families[at] = std::move(families[from]);
            at = from;
        }
        families[at] = std::move(held);
    }
}

// "vesta text" is a candidate for the key "vesta" and for the key "vesta text bold".
bool is_prefix_candidate(const std::string& file_key, const std::string& key) {
    const auto word_prefix = [](const std::string& longer, const std::string& shorter) {
        return longer.size() > shorter.size() && longer[shorter.size()] == ' ' &&
               longer.starts_with(shorter);
    };
    return word_prefix(file_key, key) || word_prefix(key, file_key);
}

}  // namespace

std::map<std::string, std::string> gdi_hints(const gdi::SystemFamilyMap& system) {
    std::map<std::string, std::string> hints;
    for (const auto& [key, family] : system) hints[key] = family.category;
    return hints;
}

FamilyRecord family_from_gdi(const gdi::SystemFamily& system, const FamilyRecord* match) {
    if (match == nullptr) {
        FamilyRecord row;  // the defaults are those of a family without files
        row.name = system.name;
        row.category = system.category;
        return row;
    }
    return family_from_gdi(system, FamilyRecord(*match));
}

FamilyRecord family_from_gdi(const gdi::SystemFamily& system, FamilyRecord&& match) {
    FamilyRecord row = std::move(match);
    row.name = system.name;
    if (row.category == "other") row.category = system.category;
    return row;
}

std::vector<FamilyRecord> merge_with_gdi(std::vector<FamilyRecord> file_families,
                                          const gdi::SystemFamilyMap& system) {
    // The maps hold views of these keys, which stay where they are (the room is made first).
    std::vector<std::string> file_keys;
    file_keys.reserve(file_families.size());
    std::unordered_map<std::string_view, size_t> by_key;  // on a collision the later family
    std::unordered_map<std::string_view, std::vector<size_t>> all_by_key;
    for (size_t i = 0; i < file_families.size(); ++i) {
        file_keys.push_back(lower(file_families[i].name));
        by_key[file_keys.back()] = i;
        all_by_key[file_keys.back()].push_back(i);
    }
    // Keys in order, so the names extending a key by words are one run of it.
    std::vector<size_t> sorted(file_families.size());
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        return std::tie(file_keys[a], a) < std::tie(file_keys[b], b);
    });
    const auto key_at = [&](size_t i, const std::string& k) { return file_keys[i] < k; };

    std::vector<const std::pair<std::string, gdi::SystemFamily>*> ordered;
    ordered.reserve(system.size());
    for (const auto& entry : system) ordered.push_back(&entry);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });

    // First which file family each system family takes, then the rows: a file family is
    // copied for all but its last row and moved into that one (a scan's peak memory).
    constexpr size_t NONE = SIZE_MAX;
    std::unordered_set<std::string_view> assigned;
    std::vector<size_t> matches;
    matches.reserve(ordered.size());
    std::vector<size_t> candidates;
    for (const auto* entry : ordered) {
        const std::string& key = entry->first;
        size_t match_index = NONE;
        if (const auto exact = by_key.find(key); exact != by_key.end()) {
            // Taken even when an earlier system family already claimed it.
            match_index = exact->second;
        } else {
            // The unassigned family with the most glyphs whose name extends the key by words,
            // or whose name the key extends; the first in list order on a tie. Found by
            // lookups, not a walk of every family per key: a library has tens of thousands.
            candidates.clear();
            const std::string extended = key + ' ';
            for (auto it = std::lower_bound(sorted.begin(), sorted.end(), extended, key_at);
                 it != sorted.end() && file_keys[*it].starts_with(extended); ++it)
                candidates.push_back(*it);
            for (size_t space = key.find(' '); space != std::string::npos;
                 space = key.find(' ', space + 1)) {
                if (const auto shorter = all_by_key.find(key.substr(0, space));
                    shorter != all_by_key.end())
                    candidates.insert(candidates.end(), shorter->second.begin(),
                                      shorter->second.end());
            }
            std::sort(candidates.begin(), candidates.end());
            for (const size_t i : candidates) {
                if (assigned.contains(file_keys[i]) || !is_prefix_candidate(file_keys[i], key))
                    continue;
                if (match_index == NONE ||
                    file_families[i].glyph_count > file_families[match_index].glyph_count)
                    match_index = i;
            }
        }
        matches.push_back(match_index);
        if (match_index != NONE) assigned.insert(file_keys[match_index]);
    }
    // File families no system family claimed keep their own names; of two whose names
    // differ only in case, the first gets in. (Their keys were never assigned, so no row
    // above took them.)
    std::vector<size_t> unclaimed;
    for (size_t i = 0; i < file_families.size(); ++i)
        if (assigned.insert(file_keys[i]).second) unclaimed.push_back(i);

    std::vector<size_t> uses(file_families.size(), 0);
    for (const size_t m : matches)
        if (m != NONE) ++uses[m];

    std::vector<FamilyRecord> result;
    result.reserve(ordered.size() + unclaimed.size());
    for (size_t k = 0; k < ordered.size(); ++k) {
        const size_t m = matches[k];
        if (m == NONE)
            result.push_back(family_from_gdi(ordered[k]->second, nullptr));
        else if (--uses[m] == 0)
            result.push_back(family_from_gdi(ordered[k]->second, std::move(file_families[m])));
        else
            result.push_back(family_from_gdi(ordered[k]->second, &file_families[m]));
    }
    for (const size_t i : unclaimed) result.push_back(std::move(file_families[i]));

    sort_by_lower_name(result);
    return result;
}

void fill_from_registry(std::vector<FamilyRecord>& families,
                         const std::vector<FaceRecord>& faces) {
    // The registry's file of each family without faces, looked up one name at a time: the
    // whole index is every name of every installed font.
    std::unordered_map<std::string, std::vector<FamilyRecord*>> wanted;  // lower-cased path
    for (FamilyRecord& family : families) {
        if (!family.faces.empty()) continue;
        std::optional<registry::FontEntry> entry;
        try {
            entry = registry::find_name(lower(family.name));
        } catch (...) {
            return;  // a registry that cannot be read leaves the merged families as they are
        }
        if (entry) wanted[lower(entry->path)].push_back(&family);
    }
    if (wanted.empty()) return;

    for (const FaceRecord& face : faces) {  // a collection: face 0, the first of its path
        const auto it = wanted.find(lower(face.path));
        if (it == wanted.end()) continue;
        for (FamilyRecord* family : it->second) {
            family->category = face.category;
            family->scripts = face.scripts;
            family->extra_sets = face.extra_sets;
            family->glyph_count = face.glyph_count;
            family->cmap_ranges = face.cmap_ranges;
            family->line_ratio = face.line_ratio;
            family->expert_features = face.expert_features;
            family->ot_labels = face.ot_labels;
            family->has_extras = face.has_extras;
            family->has_multi_script = face.has_multi_script;
            family->is_variable = face.is_variable;
            family->license_key = face.license_key;
            family->license_label = face.license_label;
            family->license_url = face.license_url;
            family->license_desc = face.license_desc;
            family->faces = {FaceRef{face.subfamily.empty() ? "Regular" : face.subfamily,
                                     face.path, face.index,
                                     face.full_name.empty() ? family->name : face.full_name}};
        }
        wanted.erase(it);
    }
}

}  // namespace quirelle::catalog
