/*
 * Lays chips out in rows from estimated widths and picks which filter values survive when their
 * lists change. A label's code point count becomes a width, and flow_rows turns widths into rows
 * of indexes under one of two overflow rules. pick_script and keep_project_filter both fall back
 * to "all" when the current value is gone. Nothing here keeps state between calls.
 */
#include "rules/chip_flow.h"

#include <algorithm>
#include <set>

#include "text.h"

namespace quirelle::rules {

namespace {

std::size_t code_point_count(std::string_view s) {
    // Every byte that does not continue a UTF-8 sequence starts a code point.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<std::vector<std::size_t>> flow_rows(const std::vector<int>& widths, int wrap,
                                                Overflow overflow) {
    std::vector<std::vector<std::size_t>> rows(1);
    int used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool over = used + widths[i] > wrap;
        // Widths 100, 100, 50 with wrap 222 give {0, 1} and {2}, as 250 exceeds the wrap; a sum of
        // exactly 222 still fits. No gap between chips is counted.
        if (over && (overflow == Overflow::new_row || !rows.back().empty())) {
            rows.emplace_back();
            used = 0;
        }
        used += widths[i];
        rows.back().push_back(i);
    }
    return rows;
}

int sidebar_chip_width(std::string_view label) {
    // Three characters come to 42 and are raised to 48; four come to 50.
    return std::max(8 * static_cast<int>(code_point_count(label)) + 18, 48);
}

std::vector<std::vector<std::size_t>> sidebar_chip_rows(const std::vector<std::string>& labels) {
    std::vector<int> widths;
    widths.reserve(labels.size());
    for (const auto& l : labels) widths.push_back(sidebar_chip_width(l));
    return flow_rows(widths, CHIP_WRAP, Overflow::new_row);
}

std::vector<std::string> collect_scripts(const FamilyRefs& families) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& f : families)
        for (const auto& s : f.scripts)
            if (seen.insert(s).second) names.push_back(s);
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // std::move is only a cast here: the name is moved inside emplace_back, after text::lower has
    // read it.
    for (auto& n : names) keyed.emplace_back(text::lower(n), std::move(n));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

ScriptPick pick_script(std::string_view current, const std::vector<std::string>& scripts) {
    if (current != "all" && std::find(scripts.begin(), scripts.end(), current) != scripts.end())
        return {std::string(current), std::string(current)};
    return {"all", "All"};
}

std::string keep_project_filter(std::string_view current,
                                const std::vector<std::string>& projects) {
    if (current == "all" || std::find(projects.begin(), projects.end(), current) != projects.end())
        return std::string(current);
    return "all";
}

}  // namespace quirelle::rules
