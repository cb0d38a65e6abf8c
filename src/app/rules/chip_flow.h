#pragma once
// Chip rows laid out by arithmetic: widths are estimated, never measured, so a row can be
// laid out before its widgets are shown. Widget-free.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "rules/family_refs.h"

namespace quirelle::rules {

// The sidebar's chip rows wrap at this many pixels.
inline constexpr int CHIP_WRAP = 222;

// How a chip that does not fit is placed.
enum class Overflow {
    // Always on a new row, even when the current row is still empty (the sidebar's rule;
    // an over-wide first chip leaves an empty first row).
    new_row,
    // On a new row unless the current one is empty; no row is ever empty.
    new_row_unless_empty,
};

// Rows of chip indexes for chips of the given widths, wrapping where the used width plus the
// next width would exceed `wrap`. Always at least one row.
std::vector<std::vector<std::size_t>> flow_rows(const std::vector<int>& widths, int wrap,
                                                Overflow overflow);

// A sidebar chip's estimated width: the larger of 8 per character (code point) plus 18, and 48.
int sidebar_chip_width(std::string_view label);

// The sidebar's rows for these labels: estimated widths, wrapped at CHIP_WRAP.
std::vector<std::vector<std::size_t>> sidebar_chip_rows(const std::vector<std::string>& labels);

// Every writing-system name of the families' `scripts`, each once, sorted without regard to
// case; names equal but for case keep the order in which they were first met.
std::vector<std::string> collect_scripts(const FamilyRefs& families);

// The writing-system picker after its entries changed: the filter value and the entry to
// show. The current filter survives only when `scripts` still has it; else "all" and "All".
struct ScriptPick {
    std::string script;  // the filter value: "all" or a script name
    std::string label;   // the picker's text: "All" or the script name
};
ScriptPick pick_script(std::string_view current, const std::vector<std::string>& scripts);

// The project filter after the project list changed: unchanged when it is "all" or still a
// project (exact), else "all".
std::string keep_project_filter(std::string_view current, const std::vector<std::string>& projects);

}  // namespace quirelle::rules
