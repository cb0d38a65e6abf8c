/*
 * Decides which font features can be toggled, turns the choices into shaper settings, and keeps
 * variation coordinates within their axes. feature_settings starts from a face's own features,
 * chosen_settings from the choices alone; both leave out shaper features and emit only departures
 * from the default. instance_coordinates builds the clamped map that matching_instance compares
 * against.
 */
#include "rules/specimen_logic.h"

#include <algorithm>
#include <cmath>

namespace quirelle::rules {

namespace {

bool is_shaper_feature(std::string_view tag) {
    return std::find(SHAPER_FEATURES.begin(), SHAPER_FEATURES.end(), tag) !=
               SHAPER_FEATURES.end() ||
           tag == "rvrn" || tag == "stch";
}

}  // namespace

std::vector<catalog::FaceFeature> toggleable_features(
    const std::vector<catalog::FaceFeature>& features) {
    std::vector<catalog::FaceFeature> out;
    for (const auto& f : features)
        if (!is_shaper_feature(f.tag)) out.push_back(f);
    return out;
}

bool feature_on(const catalog::FaceFeature& feature, const std::map<std::string, bool>& chosen) {
    const auto it = chosen.find(feature.tag);
    // A stored false is a choice too and overrides a default of on; only a missing tag falls back
    // to the default.
    return it == chosen.end() ? feature.on_by_default : it->second;
}

std::vector<FeatureSetting> feature_settings(const std::vector<catalog::FaceFeature>& features,
                                             const std::map<std::string, bool>& chosen) {
    std::vector<FeatureSetting> out;
    for (const auto& f : toggleable_features(features)) {
        const bool on = feature_on(f, chosen);
        if (on != f.on_by_default) out.push_back({f.tag, on ? 1u : 0u});
    }
    return out;
}

std::vector<FeatureSetting> chosen_settings(const std::map<std::string, bool>& chosen) {
    std::vector<FeatureSetting> out;
    for (const auto& [tag, on] : chosen) {
        if (is_shaper_feature(tag)) continue;
        const bool by_default =
            std::find(catalog::DEFAULT_ON_FEATURES.begin(), catalog::DEFAULT_ON_FEATURES.end(),
                      tag) != catalog::DEFAULT_ON_FEATURES.end();
        if (on != by_default) out.push_back({tag, on ? 1u : 0u});
    }
    return out;
}

double clamp_axis(const catalog::VariationAxis& axis, double value) {
    // Must precede the clamp: NaN compares false with both bounds and would pass through. Infinity
    // also becomes the default, not the nearer end.
    if (!std::isfinite(value)) return axis.def;
    // std::clamp is undefined when the low bound exceeds the high one, so reversed axis limits are
    // put in order first.
    const double lo = std::min(axis.min, axis.max), hi = std::max(axis.min, axis.max);
    return std::clamp(value, lo, hi);
}

std::map<std::string, double> instance_coordinates(const catalog::Variations& variations,
                                                   std::size_t instance) {
    std::map<std::string, double> out;
    const catalog::NamedInstance* named =
        instance < variations.instances.size() ? &variations.instances[instance] : nullptr;
    for (std::size_t i = 0; i < variations.axes.size(); ++i) {
        const auto& axis = variations.axes[i];
        // Coordinates pair with axes by index; an instance with fewer coordinates than axes takes
        // the default for the rest.
        const double value =
            named && i < named->coordinates.size() ? named->coordinates[i] : axis.def;
        out[axis.tag] = clamp_axis(axis, value);
    }
    return out;
}

int matching_instance(const catalog::Variations& variations,
                      const std::map<std::string, double>& coordinates) {
    for (std::size_t i = 0; i < variations.instances.size(); ++i) {
        const auto wanted = instance_coordinates(variations, i);
        bool same = true;
        for (const auto& [tag, value] : wanted) {
            const auto it = coordinates.find(tag);
            // A tag missing from `coordinates` counts as equal, so an empty map matches the first
            // instance.
            const double have = it == coordinates.end() ? value : it->second;
            // The tolerance absorbs small rounding differences: 400.004 matches 400, 400.01 does
            // not.
            same = same && std::abs(have - value) < 0.005;
        }
        // The first match wins when several instances share the same coordinates.
        if (same) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace quirelle::rules
