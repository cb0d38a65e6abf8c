#include "rules/catalog_apply.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "rules/filtering.h"
#include "rules/folded_keys.h"

namespace quirelle::rules {

using catalog::FamilyRecord;

FamilyRecord blank_family(const std::string& name) {
    FamilyRecord f;
    f.name = name;
    f.category = "other";
    return f;
}

namespace {

// `key` is the name's FoldedKeys key.
bool skipped_toolkit_name(std::string_view trimmed_name, std::string_view key) {
    if (trimmed_name.empty() || trimmed_name.front() == '@') return true;
    return key.size() >= 3 && FoldedEqual{}(key.substr(key.size() - 3), "oem");
}

}  // namespace

std::vector<FamilyRecord> toolkit_only_families(std::vector<FamilyRecord>& families,
                                                const std::vector<std::string>& toolkit_names) {
    // Index by lower-cased, trimmed name; a later duplicate replaces an earlier one. The
    // index points into `families` (catalog records, renamed once the index is done with:
    // its keys view their names) or into `added`.
    struct Slot {
        bool added;
        std::size_t pos;
    };
    FoldedKeys keys;
    FoldedMap<Slot> index;
    index.reserve(families.size() + toolkit_names.size());
    for (std::size_t i = 0; i < families.size(); ++i)
        index[keys.key(trim(families[i].name))] = Slot{false, i};

    std::vector<FamilyRecord> added;
    std::vector<std::pair<std::size_t, std::string_view>> renamed;
    for (const std::string& raw : toolkit_names) {
        const std::string_view name = trim(raw);
        const std::string_view key = keys.key(name);
        if (skipped_toolkit_name(name, key)) continue;
        auto it = index.find(key);
        if (it != index.end()) {
            if (!it->second.added) renamed.emplace_back(it->second.pos, name);
            continue;
        }
        index.emplace(key, Slot{true, added.size()});
        added.push_back(blank_family(std::string(name)));
    }
    index = {};
    for (const auto& [pos, name] : renamed)
        if (families[pos].name != name) families[pos].name = std::string(name);
    return added;
}

FamilyRefs sorted_by_name(std::vector<FamilyRefs::Ref> families) {
    // Each name lowered once, not twice per comparison: a library has tens of thousands.
    std::vector<std::pair<std::string, FamilyRefs::Ref>> keyed;
    keyed.reserve(families.size());
    for (FamilyRefs::Ref f : families) keyed.emplace_back(lower(f->name), f);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) families[i] = keyed[i].second;
    return FamilyRefs(std::move(families));
}

std::vector<std::string> toolkit_family_names(const std::vector<std::string>& qt_families) {
    std::vector<std::string> out;
    out.reserve(qt_families.size());  // the set views the names kept here: they must not move
    FoldedKeys keys;
    FoldedSet seen;
    seen.reserve(qt_families.size());
    for (const std::string& raw : qt_families) {
        std::string_view name = raw;
        if (name.size() > 3 && name.back() == ']') {
            const std::size_t open = name.rfind(" [");
            if (open != std::string_view::npos && open > 0) name = name.substr(0, open);
        }
        if (seen.contains(keys.key(trim(name)))) continue;
        seen.insert(keys.key(trim(out.emplace_back(name))));
    }
    return out;
}

std::vector<std::string> carried_toolkit_families(
    const std::vector<std::string>& toolkit_names, const std::vector<FamilyRecord>& catalog,
    const std::optional<std::vector<std::string>>& file_families) {
    if (!file_families) return toolkit_names;
    FoldedKeys keys;
    FoldedSet known;
    known.reserve(catalog.size() + file_families->size());
    for (const FamilyRecord& f : catalog) known.insert(keys.key(trim(f.name)));
    for (const std::string& name : *file_families) known.insert(keys.key(trim(name)));
    std::vector<std::string> out;
    out.reserve(toolkit_names.size());
    for (const std::string& name : toolkit_names)
        if (known.contains(keys.key(trim(name)))) out.push_back(name);
    return out;
}

std::map<std::string, std::string> toolkit_name_map(const std::vector<std::string>& toolkit_names) {
    std::map<std::string, std::string> out;
    for (const std::string& name : toolkit_names) out[lower(name)] = name;
    return out;
}

LineRatios line_ratios(const FamilyRefs& families,
                       const std::function<std::string(const std::string&)>& strip_style_suffix) {
    // Keyed by views of the records' names, which outlive the call: a library has tens of
    // thousands of families, and a copy of each name per map costs more than the rule.
    LineRatios order;
    order.reserve(families.size());
    // Name -> its place in `order`; the ratio of a name is order[place].second.
    std::unordered_map<std::string_view, std::size_t> pos;
    pos.reserve(families.size());
    for (const FamilyRecord& f : families) {
        if (!(f.line_ratio > 0)) continue;
        // A later duplicate name takes over the value but keeps the first one's place.
        auto [it, fresh] = pos.emplace(f.name, order.size());
        if (fresh) {
            order.emplace_back(f.name, f.line_ratio);
        } else {
            order[it->second].second = f.line_ratio;
        }
    }
    // Lower-cased name -> its first place in `order`, for the prefix rule: the first family
    // in order whose name and a space begin this name. Looked up per word break, not by a
    // walk of every family per family.
    FoldedKeys keys;
    FoldedMap<std::size_t> first_place;
    first_place.reserve(families.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        first_place.try_emplace(keys.key(order[i].first), i);

    std::deque<std::string> lowered_names;  // the prefix rule's names, viewed by the map
    for (const FamilyRecord& f : families) {
        if (pos.contains(f.name)) continue;
        double ratio = FALLBACK_LINE_RATIO;
        const auto base = pos.find(strip_style_suffix(f.name));
        const std::string& name = lowered_names.emplace_back(lower(f.name));
        if (base != pos.end()) {
            ratio = order[base->second].second;
        } else {
            std::size_t best = order.size();
            for (std::size_t space = name.find(' '); space != std::string::npos;
                 space = name.find(' ', space + 1)) {
                const auto it = first_place.find(keys.key(std::string_view(name).substr(0, space)));
                if (it != first_place.end()) best = std::min(best, it->second);
            }
            if (best < order.size()) ratio = order[best].second;
        }
        pos.emplace(f.name, order.size());
        first_place.try_emplace(keys.key(name), order.size());
        order.emplace_back(f.name, ratio);
    }
    return order;
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

std::string catalog_summary(const std::string& how, const FamilyRefs& families,
                            std::size_t favorites, const std::set<std::string>& not_installed) {
    std::size_t shown = 0;
    std::size_t extras = 0;
    for (const auto& f : families) {
        if (not_installed.contains(f.name)) continue;
        ++shown;
        extras += f.has_extras ? 1 : 0;
    }
    return how + ": " + std::to_string(shown) + " families  ·  " +
           std::to_string(extras) + " with extra glyphs  ·  " + std::to_string(favorites) +
           " favorites";
}

std::string progress_text(int i, int n, const std::string& name) {
    return "Reading fonts… " + std::to_string(i) + "/" + std::to_string(n) + "  " + name;
}

}  // namespace quirelle::rules
