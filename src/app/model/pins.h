#pragma once
// Pinned families for side-by-side comparison: each pin keeps the face, OpenType features
// and axis coordinates it was pinned with. Stored as one JSON object a line, so that a
// family name can hold any character but a line break.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/specimen_logic.h"

namespace quirelle::app {

inline constexpr std::size_t MAX_PINS = 6;
inline constexpr std::string_view PINS_SETTING = "compare_pins";
inline constexpr std::string_view PINS_FULL = "Six families are pinned; remove one to pin another.";
inline constexpr std::string_view PIN_GONE =
    "Not available: this family is no longer installed or in a library folder.";

struct Pin {
    std::string family;
    std::string face;  // the face picker's choice ("Bold Italic"); empty: the family's first
    std::vector<rules::FeatureSetting> features;             // those that differ from the defaults
    std::vector<std::pair<std::string, double>> axes;  // tag -> user coordinate
    bool operator==(const Pin&) const = default;
};

std::string pins_text(const std::vector<Pin>& pins);
// Lines that are not a pin are skipped; a bare name (no JSON) is a pin with no choices. At
// most MAX_PINS, each family once.
std::vector<Pin> parse_pins(std::string_view text);

}  // namespace quirelle::app
