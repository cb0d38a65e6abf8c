// What the status line says after activating or deactivating fonts.

#include <gtest/gtest.h>

#include "rules/activation_words.h"

using namespace quirelle;
using quirelle::rules::activation_status;

// Feeds activation_status a table of direction, family count, file count and refusals, and
// compares the whole sentence. Each count picks its own plural, so one family with two files reads
// "1 family (2 files)". With both counts zero the sentence holds only the refusals, or "Already
// active" or "Already inactive" when there are none either. When some fonts worked and some were
// refused, both halves are joined by a semicolon.
TEST(ActivationWords, CountsRefusalsAndNothingDone) {
    const std::vector<activation::Refusal> none;
    const std::vector<activation::Refusal> one{{"/lib/a/Gone.ttf", activation::REFUSED_MISSING}};
    // Only the first refusal is named, by its file name without the folder. The other two become
    // "(and 2 more)", so their reasons "b" and "c" appear nowhere.
    const std::vector<activation::Refusal> three{
        {"/lib/x.ttf", activation::REFUSED_NOT_FONT}, {"/lib/y.ttf", "b"}, {"/lib/z.ttf", "c"}};
    struct Case {
        bool on;
        std::size_t families, files;
        const std::vector<activation::Refusal>* refused;
        const char* said;
    };
    const Case cases[] = {
        {true, 12, 31, &none, "Activated 12 families (31 files)"},
        {false, 3, 5, &none, "Deactivated 3 families (5 files)"},
        {true, 1, 1, &none, "Activated 1 family (1 file)"},
        {false, 1, 2, &none, "Deactivated 1 family (2 files)"},
        {true, 0, 0, &one, "Could not activate: Gone.ttf — not found"},
        {false, 0, 0, &three,
         "Could not deactivate: x.ttf — not a font the system can load (and 2 more)"},
        {true, 2, 3, &one, "Activated 2 families (3 files); could not activate: Gone.ttf — not found"},
        {true, 0, 0, &none, "Already active"},
        {false, 0, 0, &none, "Already inactive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activation_status(c.on, c.families, c.files, *c.refused), c.said) << c.said;
    EXPECT_EQ(rules::activation_failure(true, "cannot write x: Permission denied"),
              "Could not activate: cannot write x: Permission denied");
}
