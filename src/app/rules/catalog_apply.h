#pragma once
// Turning a catalog document into the window's family list: the toolkit's families, line
// ratios, the noted set and the status summary. Widget-free.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "rules/family_refs.h"

namespace quirelle::rules {

inline constexpr double FALLBACK_LINE_RATIO = 1.35;

// The record that stands for a family the toolkit can draw but the catalog does not hold.
catalog::FamilyRecord blank_family(const std::string& name);

// The stubs for the toolkit's family names the catalog lacks, in the toolkit's order. A catalog
// family whose name matches a toolkit name (lower-cased, trimmed) takes the toolkit's form of
// the name, in place in `families`. Of names equal when lower-cased the first gives the stub.
// Toolkit names that are blank, begin with "@" or end with "oem" are skipped.
std::vector<catalog::FamilyRecord> toolkit_only_families(std::vector<catalog::FamilyRecord>& families,
                                                         const std::vector<std::string>& toolkit_names);

// `families` sorted stably by lower-cased name.
FamilyRefs sorted_by_name(std::vector<FamilyRefs::Ref> families);

// The toolkit's family list as the catalog names families. On Linux Qt writes a family that
// several foundries ship as "C059 [urw]", "C059 [UKWN]" and never as plain "C059"; each such
// name becomes its family name (first occurrence kept), so the catalog row matches instead of
// gaining one empty twin per foundry.
std::vector<std::string> toolkit_family_names(const std::vector<std::string>& qt_families);

// The toolkit's family names that stand for fonts, in the toolkit's order. On Linux Qt also
// lists fontconfig's generic aliases ("Sans Serif", "Monospace") and names that no font file
// carries; they are not families. A name stays when a catalog family has it (lower-cased,
// trimmed) or, where the platform knows the families its font files carry (`file_families`;
// nothing keeps every name), when one of them is that name.
std::vector<std::string> carried_toolkit_families(
    const std::vector<std::string>& toolkit_names, const std::vector<catalog::FamilyRecord>& catalog,
    const std::optional<std::vector<std::string>>& file_families);

// Lower-cased toolkit name -> the toolkit's form; of names equal when lower-cased the last
// one wins.
std::map<std::string, std::string> toolkit_name_map(const std::vector<std::string>& toolkit_names);

// Insertion-ordered map of line ratios (name, ratio); every family gets one.
using LineRatios = std::vector<std::pair<std::string, double>>;
LineRatios line_ratios(const FamilyRefs& families,
                       const std::function<std::string(const std::string&)>& strip_style_suffix);

// True when the text is empty after trimming white space.
bool is_blank(std::string_view text);

// "{how}: {families} families  ·  {extras} with extra glyphs  ·  {favorites} favorites", the
// families that are not installed (a library's) left out of both counts.
std::string catalog_summary(const std::string& how,
                            const FamilyRefs& families, std::size_t favorites, const std::set<std::string>& not_installed = {});

// "Reading fonts… {i}/{n}  {name}"
std::string progress_text(int i, int n, const std::string& name);

}  // namespace quirelle::rules
