#pragma once
// The specimen tools' rules without widgets: which OpenType features the detail panel offers
// as toggles and what settings the toggles make, the clamping of axis coordinates and named
// instances, and the waterfall's sizes.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/face.h"

namespace quirelle::rules {

// A feature setting as the shaper takes it: value 0 off, 1 on, n the n-th alternate.
struct FeatureSetting {
    std::string tag;
    unsigned value = 1;
    bool operator==(const FeatureSetting&) const = default;
};

// Features the script shapers apply on their own (joining forms, Indic and Hangul
// reordering stages); off they break the script rather than change its style.
inline constexpr std::array<std::string_view, 26> SHAPER_FEATURES = {
    "abvf", "abvs", "akhn", "blwf", "blws", "cfar", "cjct", "fin2", "fin3",
    "fina", "half", "haln", "init", "isol", "ljmo", "med2", "medi", "nukt",
    "pref", "pres", "pstf", "psts", "rphf", "tjmo", "vatu", "vjmo"};

// The face's features a user can toggle: those the shapers need on are left out, as are
// the required variation and stretch features, which are not choices either.
std::vector<catalog::FaceFeature> toggleable_features(
    const std::vector<catalog::FaceFeature>& features);

// The settings that differ from the shaper's defaults, for the features the face has:
// `chosen` maps a tag to on or off; tags the face lacks are passed over.
std::vector<FeatureSetting> feature_settings(const std::vector<catalog::FaceFeature>& features,
                                             const std::map<std::string, bool>& chosen);

// The settings for features of any face: each choice that differs from the shaper's
// default (DEFAULT_ON_FEATURES), shaper stages left out, in tag order.
std::vector<FeatureSetting> chosen_settings(const std::map<std::string, bool>& chosen);

// Whether a toggle shows on: the user's choice, else the feature's default.
bool feature_on(const catalog::FaceFeature& feature, const std::map<std::string, bool>& chosen);

// An axis coordinate kept within the axis's range (min and max as fvar gives them; a
// non-finite value falls back to the default).
double clamp_axis(const catalog::VariationAxis& axis, double value);

// A tag -> coordinate map for every axis: the named instance's coordinates, clamped; the
// axis defaults for an index past the instances (as for "Default").
std::map<std::string, double> instance_coordinates(const catalog::Variations& variations,
                                                   std::size_t instance);

// The named instance whose coordinates these are, or -1 when none matches.
int matching_instance(const catalog::Variations& variations,
                      const std::map<std::string, double>& coordinates);

// Waterfall lines, in pixels.
inline constexpr std::array<int, 9> WATERFALL_SIZES = {10, 12, 14, 18, 24, 32, 48, 64, 96};

}  // namespace quirelle::rules
