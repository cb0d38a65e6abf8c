/*
 * Pins how classify_license turns a font's description and licence URL into a key and a label. The
 * first test runs a fixed table, in which several texts fit more than one licence, so it also
 * fixes which one takes precedence. The second checks labels, then feeds the entries of
 * LICENSE_PATTERNS back through the classifier.
 */
#include <gtest/gtest.h>

#include "catalog/license.h"

using quirelle::catalog::classify_license;
using quirelle::catalog::LICENSE_PATTERNS;

TEST(ClassifyLicense, Table) {
    struct Case {
        const char* desc;
        const char* url;
        const char* key;
    };
    // Needles match inside words: "We permit license holders" contains "mit license" and so gives
    // "mit". "Microsoft Corporation" alone gives "microsoft", but an MIT notice beside it wins.
    // Blank input, Unicode spaces included, gives "none", while text that fits no pattern gives
    // "other".
    const Case cases[] = {
        {"", "", "none"},
        {"  \t", " \n", "none"},
        {"\u00A0\u3000", "", "none"},
        {"This Font Software is licensed under the SIL Open Font License, Version 1.1.", "", "ofl"},
        {"Licensed under the SIL OpenFontLicense and the Apache License", "", "ofl"},
        {"", "https://scripts.sil.org/OFL", "ofl"},
        {"", "http://www.apache.org/licenses/LICENSE-2.0", "apache"},
        {"Licensed under the Apache License, Version 2.0", "", "apache"},
        {"UBUNTU FONT LICENCE Version 1.0", "", "ufl"},
        {"Creative Commons Attribution-NonCommercial 4.0", "", "noncommercial"},
        {"Free for PERSONAL USE ONLY", "", "noncommercial"},
        {"This is a demo font.", "", "noncommercial"},
        {"Microsoft Corporation. All rights reserved.", "", "microsoft"},
        {"Microsoft Corporation; released under the MIT License", "", "mit"},
        {"We permit license holders to embed", "", "mit"},
        {"", "https://creativecommons.org/licenses/by/4.0/", "cc"},
        {"Creative Commons Attribution 4.0", "", "cc"},
        {"This font may be used under the terms of the end-user agreement.", "", "other"},
        {"", "https://example.com/eula", "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_license(c.desc, c.url).key, c.key) << c.desc << " | " << c.url;
    }
}

TEST(ClassifyLicense, LabelsFollowKeys) {
    EXPECT_EQ(classify_license("", ""), (quirelle::catalog::LicenseMatch{"none", ""}));
    EXPECT_EQ(classify_license("eula", "").label, "Licence stated in font");
    EXPECT_EQ(classify_license("Microsoft Typography", "").label, "Bundled with Windows");
    for (const auto& row : LICENSE_PATTERNS) {
        ASSERT_FALSE(row.needles.empty());
        // Every needle is lower case, so a match against the lower-cased text is possible.
        for (auto needle : row.needles) {
            for (char ch : needle) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << needle;
            // A needle on its own must lead back to its own row, so a row whose needle is caught
            // by another row fails here.
            EXPECT_EQ(classify_license(std::string(needle), "").key, row.key) << needle;
        }
    }
}
