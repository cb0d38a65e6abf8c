#pragma once
// The glyph chart of one face: the characters it has, in titled sections.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quirelle::catalog {

// (title, characters) in display order; only "Alphabet" holds line breaks.
using ChartSection = std::pair<std::string, std::string>;

// Never fails: no path, or a face that cannot be read, gives the six full sample sections.
std::vector<ChartSection> glyph_chart(const std::optional<std::string>& path, int index = 0);

}  // namespace quirelle::catalog
