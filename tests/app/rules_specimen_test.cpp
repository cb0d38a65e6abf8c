// The specimen tools' widget-free rules: which features are offered and what settings the
// toggles make; axis clamping and named instances.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rules/specimen_logic.h"

namespace quirelle::rules {
namespace {

// Uses the tag for the second field as well, since these tests compare tags and settings but not
// that field.
catalog::FaceFeature feature(std::string tag, bool on_by_default = false) {
    return {tag, tag, on_by_default};
}

// What remains keeps its order from the input. A default of on does not save a shaper stage: rvrn
// is dropped although it is on, as are init, medi and half.
TEST(SpecimenFeatures, ShaperStagesAreNotOffered) {
    const auto offered =
        toggleable_features({feature("init"), feature("liga", true), feature("medi"),
                             feature("ss01"), feature("rvrn", true), feature("half")});
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].tag, "liga");
    EXPECT_EQ(offered[1].tag, "ss01");
}

TEST(SpecimenFeatures, SettingsAreTheChoicesThatDifferFromTheDefaults) {
    const std::vector<catalog::FaceFeature> face = {feature("kern", true), feature("liga", true),
                                                    feature("ss01"), feature("smcp"),
                                                    feature("init")};
    struct Case {
        std::map<std::string, bool> chosen;
        std::vector<FeatureSetting> want;
    };
    // An off choice becomes 0 and an on choice 1, but only where it differs from the face's
    // default: liga is on by default, so turning it off gives a setting, while choosing kern on
    // gives none.
    const Case cases[] = {
        {{}, {}},
        {{{"liga", false}, {"ss01", true}}, {{"liga", 0}, {"ss01", 1}}},
        // Choosing a feature's default changes nothing; tags the face lacks are passed over,
        // and so are shaper stages.
        {{{"kern", true}, {"smcp", false}, {"cv01", true}, {"init", false}}, {}},
        {{{"kern", false}}, {{"kern", 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(feature_settings(face, c.chosen), c.want);
    // An explicit choice wins in either direction; without one the feature's own default decides.
    EXPECT_TRUE(feature_on(feature("liga", true), {}));
    EXPECT_FALSE(feature_on(feature("liga", true), {{"liga", false}}));
    EXPECT_TRUE(feature_on(feature("ss02"), {{"ss02", true}}));
}

// No face is passed here, so choices are measured against what a shaper does unasked: kern on and
// smcp off change nothing and drop out, while liga off and ss01 on remain. Turning fina off gives
// no setting either.
TEST(SpecimenFeatures, ListSettingsKeepEveryChoiceAgainstTheShapersDefaults) {
    EXPECT_EQ(chosen_settings({}), std::vector<FeatureSetting>{});
    EXPECT_EQ(
        chosen_settings(
            {{"ss01", true}, {"liga", false}, {"kern", true}, {"smcp", false}, {"fina", false}}),
        (std::vector<FeatureSetting>{{"liga", 0}, {"ss01", 1}}));
}

// Each axis starts with its tag, minimum, default and maximum. Instance coordinates are matched to
// axes by position, so {900, -10} means wght 900 and slnt -10.
catalog::Variations inter_like() {
    catalog::Variations v;
    v.axes.push_back({"wght", 100, 400, 900, 0, 256, "Weight"});
    v.axes.push_back({"slnt", -10, 0, 0, 0, 257, "Slant"});
    v.instances.push_back({258, "Thin", {100, 0}, std::nullopt, {}});
    v.instances.push_back({259, "Black Italic", {900, -10}, std::nullopt, {}});
    v.instances.push_back({260, "Broken", {2000, -50}, std::nullopt, {}});  // out of range
    v.instances.push_back({261, "Short", {700}, std::nullopt, {}});         // one coordinate
    return v;
}

TEST(SpecimenAxes, ValuesAreClampedToTheAxis) {
    const auto v = inter_like();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> cases[] = {{50, 100},
                                               {100, 100},
                                               {555.5, 555.5},
                                               {900, 900},
                                               {1e9, 900},
                                               {nan, 400},
                                               {-std::numeric_limits<double>::infinity(), 400}};
    // Finite values stop at the nearer end, 50 becoming 100 and 1e9 becoming 900. NaN and minus
    // infinity give the default of 400, not the minimum.
    for (const auto& [in, out] : cases) EXPECT_EQ(clamp_axis(v.axes[0], in), out) << in;
    EXPECT_EQ(clamp_axis(v.axes[1], 5), 0);
}

TEST(SpecimenAxes, InstancesGiveClampedCoordinatesForEveryAxis) {
    const auto v = inter_like();
    using M = std::map<std::string, double>;
    EXPECT_EQ(instance_coordinates(v, 0), (M{{"wght", 100}, {"slnt", 0}}));
    EXPECT_EQ(instance_coordinates(v, 1), (M{{"wght", 900}, {"slnt", -10}}));
    EXPECT_EQ(instance_coordinates(v, 2), (M{{"wght", 900}, {"slnt", -10}}));
    // A coordinate that the instance lacks is filled from the axis default, here slnt 0, so the
    // result still names both axes.
    EXPECT_EQ(instance_coordinates(v, 3), (M{{"wght", 700}, {"slnt", 0}}));
    EXPECT_EQ(instance_coordinates(v, 99), (M{{"wght", 400}, {"slnt", 0}}));  // the defaults

    EXPECT_EQ(matching_instance(v, {{"wght", 100}, {"slnt", 0}}), 0);
    EXPECT_EQ(matching_instance(v, {{"wght", 900}, {"slnt", -10}}), 1);  // before "Broken"
    // The defaults match no instance, because none has wght 400, so the result is -1 rather than
    // an index.
    EXPECT_EQ(matching_instance(v, {{"wght", 400}, {"slnt", 0}}), -1);
}

}  // namespace
}  // namespace quirelle::rules
