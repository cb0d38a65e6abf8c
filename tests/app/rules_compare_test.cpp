// How pins are written to and read back from their settings row.

#include <gtest/gtest.h>

#include "model/pins.h"

using namespace quirelle::app;
using quirelle::rules::FeatureSetting;

// Writes pins to text with pins_text and reads them back with parse_pins, which must return an
// equal list in the same order. The text holds one pin per line, either a JSON object or a bare
// family name. Quotes, a backslash and non-ASCII letters in a name must survive the trip, as must
// empty features and axes.
TEST(Pins, RoundTripKeepsOrderFaceFeaturesAndAxes) {
    const std::vector<Pin> pins{
        {"Source Serif",
         "Bold Italic",
         {{"liga", 0}, {"ss01", 1}},
         {{"opsz", 24.5}, {"wght", 650}}},
        {"Name \"quoted\" \\ with ünïcode", "", {}, {}},
        {"DejaVu Sans", "Regular", {}, {}},
    };
    EXPECT_EQ(parse_pins(pins_text(pins)), pins);
}

TEST(Pins, ReadingSkipsWhatIsNotAPin) {
    struct Case {
        const char* text;
        std::vector<std::string> families;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"Bare Name\n\n  \n", {"Bare Name"}},
        {"{\"family\":\"A\"}\n{not json\n{\"face\":\"Bold\"}\n{\"family\":\"  \"}\nB", {"A", "B"}},
        {"A\n{\"family\":\"A\",\"face\":\"Bold\"}\nB", {"A", "B"}},  // first of a name wins
        {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5", "6"}},  // never past six
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const Pin& p : parse_pins(c.text)) got.push_back(p.family);
        EXPECT_EQ(got, c.families) << c.text;
    }
}

TEST(Pins, BadChoicesAreDroppedNotTheFamily) {
    // Each setting is judged alone: a seven-letter tag, a negative, a string, 1e300 and 4294967296
    // (one past the 32-bit range) go, while liga 0 and wdth 75 stay.
    const auto pins = parse_pins(
        R"({"family":"A","features":{"liga":0,"toolong":1,"kern":-1,"smcp":"x","ss02":1e300,"salt":4294967296},"axes":{"wght":"bold","wdth":75}})");
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].features, (std::vector<FeatureSetting>{{"liga", 0}}));
    EXPECT_EQ(pins[0].axes, (std::vector<std::pair<std::string, double>>{{"wdth", 75}}));
}
