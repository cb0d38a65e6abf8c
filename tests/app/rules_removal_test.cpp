// The removal dialog's texts, the outcome report, the catalog pruning and the placement.

#include <gtest/gtest.h>

#include <string>

#include "rules/removal.h"

using namespace quirelle;
using uninstall::RemovalPlan;
using uninstall::RemovalResult;

namespace {

// The expected texts are built from the same word table the rules use, so the tests hold whatever
// words it contains. They check how the sentences are put together, not the words themselves.
const std::string BIN(rules::REMOVAL_WORDS.wastebasket);
const std::string SYS(rules::REMOVAL_WORDS.system);

// Removable entries pair a path with a second string, blocked ones a path with its reason. The
// number of reasons therefore sets the number of kept files, and their order decides which reason
// comes first.
RemovalPlan plan_of(int removable, std::vector<std::string> reasons) {
    RemovalPlan p;
    p.family = "Vesta";
    for (int i = 0; i < removable; ++i)
        p.removable.emplace_back("/u/fonts/vesta-" + std::to_string(i) + ".ttf", "v");
    for (std::size_t i = 0; i < reasons.size(); ++i)
        p.blocked.emplace_back("/s/fonts/vesta-" + std::to_string(i) + ".ttf", reasons[i]);
    return p;
}

// What the dialog should show for a plan of the given size. The confirm and lines fields are
// compared only when something is removable.
struct DialogCase {
    const char* what;
    int removable;
    std::vector<std::string> reasons;
    std::string summary, kept, confirm;
    int lines;
};

TEST(RemovalDialog, TextsFollowThePlan) {
    // The file box has room for at least 3 lines and at most 10, so one file still gets 3 and
    // twelve get 10. The kept line gives only the first reason, and it says the family stays
    // available only when other files do go.
    const std::vector<DialogCase> cases = {
        {"one file", 1, {}, "1 file will go to the " + BIN + ".", "", "Move 1 file to " + BIN, 3},
        {"three", 3, {}, "3 files will go to the " + BIN + ".", "", "Move 3 files to " + BIN, 3},
        {"ten", 10, {}, "10 files will go to the " + BIN + ".", "", "Move 10 files to " + BIN, 10},
        {"twelve",
         12,
         {},
         "12 files will go to the " + BIN + ".",
         "",
         "Move 12 files to " + BIN,
         10},
        {"one removable, two kept: plural, first reason, continuation",
         1,
         {"installed for all users", "file already gone"},
         "1 file will go to the " + BIN + ".",
         "2 files will be kept — installed for all users. Vesta will still be available from " +
             SYS + ".",
         "Move 1 file to " + BIN,
         3},
        {"all kept: no continuation",
         0,
         {"outside your per-user font folder"},
         "Nothing here can be removed.",
         "1 file will be kept — outside your per-user font folder.",
         "",
         0},
        {"no faces at all", 0, {}, "Nothing here can be removed.", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RemovalPlan p = plan_of(c.removable, c.reasons);
        EXPECT_EQ(rules::removal_summary(p.removable.size()), c.summary);
        EXPECT_EQ(rules::kept_line(p), c.kept);
        // Without removable files the table holds just an empty label and 0 lines, which are not
        // claims about what the two functions return.
        if (c.removable > 0) {
            EXPECT_EQ(rules::confirm_label(p.removable.size()), c.confirm);
            EXPECT_EQ(rules::file_list_lines(p.removable.size()), c.lines);
        }
    }
}

TEST(RemovalDialog, FileBoxListsLastComponentsInPlanOrder) {
    RemovalPlan p;
    // Zeta stands before alpha on purpose: the list must keep the plan's order and not sort. Every
    // name ends with a line break, the last one too.
    p.removable = {{"/home/a/.local/share/fonts/sub dir/Zeta Bold.otf", "x"},
                   {"/home/a/.local/share/fonts/alpha.ttc", "y"},
                   {"/home/a/.local/share/fonts/Ünïcode.ttf", "z"}};
    EXPECT_EQ(rules::file_list_text(p), "Zeta Bold.otf\nalpha.ttc\nÜnïcode.ttf\n");
}

TEST(RemovalReport, PartsInOrderOrNothingChanged) {
    const std::string stuck(rules::REMOVAL_WORDS.stuck);
    struct Case {
        const char* what;
        RemovalResult result;
        std::string report;
    };
    // The sent count comes from the first list and the stuck count from the third. The second list
    // adds nothing by itself: with three entries there but an empty first list, no sent part
    // appears. Parts without content are left out together with their separator.
    const std::vector<Case> cases = {
        {"recycled", {{"/a", "/b"}, {"a", "b"}, {}, {}}, "Vesta: 2 file(s) sent to the " + BIN},
        {"one recycled", {{"/a"}, {"a"}, {}, {}}, "Vesta: 1 file(s) sent to the " + BIN},
        {"all in use: only that part",
         {{}, {"a", "b", "c"}, {"/a", "/b", "/c"}, {}},
         "Vesta: 3 " + stuck},
        {"everything, first error only",
         {{"/a"}, {"a"}, {"/b"}, {"first", "second"}},
         "Vesta: 1 file(s) sent to the " + BIN + "  ·  1 " + stuck + "  ·  first"},
        {"error alone",
         {{}, {}, {}, {"Nothing removable in this family."}},
         "Vesta: Nothing removable in this family."},
        {"nothing", {}, "Vesta: nothing changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rules::removal_report("Vesta", c.result), c.report);
    }
}

// Builds the same record for the same arguments, so the tests can compare whole families and
// notice changes to fields they do not name.
catalog::FamilyRecord fam(const std::string& name, std::vector<std::string> paths) {
    catalog::FamilyRecord f;
    f.name = name;
    for (auto& p : paths) f.faces.push_back({"Regular", p, 0, name + " Regular"});
    return f;
}

TEST(PruneCatalog, DropsRemovedFacesEmptiedFamiliesAndFiles) {
    catalog::CatalogDocument doc;
    doc.scanned_at = "2026-01-01T00:00:00+00:00";
    doc.files = {{"/u/a.ttf", 1.0}, {"/u/b.ttf", 2.0}, {"/u/shared.ttc", 3.0}, {"/s/c.ttf", 4.0}};
    doc.families = {
        fam("Alpha", {"/u/a.ttf", "/u/shared.ttc"}),
        fam("Beta", {"/u/b.ttf"}),
        fam("Gamma", {"/u/shared.ttc"}),  // another family in the removed collection
        fam("Delta", {"/s/c.ttf", "/u/shared.ttc"}),
        fam("System Only", {}),  // from the system's list, never had faces
    };
    // Both paths count in every family, not only in the named one: Gamma loses its only face and
    // goes, while Delta keeps one and stays. System Only also ends without faces, but the pruning
    // did not empty it, so it remains.
    rules::prune_catalog(doc, "Alpha",
                        {rules::removal_key("/u/a.ttf"), rules::removal_key("/u/shared.ttc")});

    ASSERT_EQ(doc.families.size(), 3u);
    EXPECT_EQ(doc.families[0], fam("Beta", {"/u/b.ttf"}));
    EXPECT_EQ(doc.families[1], fam("Delta", {"/s/c.ttf"}));
    EXPECT_EQ(doc.families[2].name, "System Only");
    EXPECT_EQ(doc.files, (catalog::FileSignature{{"/u/b.ttf", 2.0}, {"/s/c.ttf", 4.0}}));
    // Pruning is not a scan, so the scan time has to stay as it was.
    EXPECT_EQ(doc.scanned_at, "2026-01-01T00:00:00+00:00");
}

TEST(PruneCatalog, PartlyRemovedFamilyKeepsTheRestInOrder) {
    catalog::CatalogDocument doc;
    doc.files = {{"/u/a1.ttf", 1.0}, {"/u/a2.ttf", 1.0}, {"/s/a3.ttf", 1.0}};
    doc.families = {fam("Alpha", {"/u/a1.ttf", "/u/a2.ttf", "/s/a3.ttf"})};
    rules::prune_catalog(doc, "Alpha", {rules::removal_key("/u/a2.ttf")});
    // The face is taken from the middle, so this also shows that the ones around it keep their
    // order.
    EXPECT_EQ(doc.families, (std::vector{fam("Alpha", {"/u/a1.ttf", "/s/a3.ttf"})}));
    EXPECT_EQ(doc.files.size(), 2u);
}

TEST(PruneCatalog, LetterCaseCountsWhereTheFileSystemIgnoresIt) {
    catalog::CatalogDocument doc;
    doc.files = {{"/u/Vesta.TTF", 1.0}};
    doc.families = {fam("Vesta", {"/u/Vesta.TTF"})};
    // The stored path and the removed one must go through the same key for the comparison to work.
    // Where the keys differ, naming the family is not enough to drop it: it stays, with its file
    // entry.
    rules::prune_catalog(doc, "Vesta", {rules::removal_key("/u/vesta.ttf")});
#ifdef _WIN32
    EXPECT_TRUE(doc.families.empty());
    EXPECT_TRUE(doc.files.empty());
#else
    // Two spellings are two files here: the one not removed stays.
    EXPECT_EQ(doc.families.size(), 1u);
    EXPECT_EQ(doc.files.size(), 1u);
#endif
}

TEST(RemovalDialog, PlacedCentredAcross140BelowTheTopNeverNegative) {
    struct Case {
        int x, y, w, dw, ex, ey;
    };
    // The left edge is x + (w - dw) / 2 rounded down, also for negative values: with 400 and 503
    // the half is -51.5, which becomes -52, so 200 gives 148 where cutting towards zero would give
    // 149. The top is y + 140. Each coordinate is then raised to 0 by itself, so a top of -300 +
    // 140 = -160 becomes 0 while the left edge stays 148.
    for (const Case c : {Case{100, 50, 1000, 500, 350, 190}, Case{100, 50, 1001, 500, 350, 190},
                         Case{0, 0, 400, 503, 0, 140}, Case{200, -300, 400, 503, 148, 0},
                         Case{200, 10, 400, 504, 148, 150}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " w" << c.w << " dw" << c.dw);
        EXPECT_EQ(rules::removal_dialog_position(c.x, c.y, c.w, c.dw), std::make_pair(c.ex, c.ey));
    }
}

}  // namespace
