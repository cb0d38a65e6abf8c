// The install review's widget-free rules: labels of sources, notes, the summary and the
// button, and leaving out the replacements not chosen.

#include <gtest/gtest.h>

#include "rules/install_review.h"

using namespace quirelle;
using install::Action;
using install::PlanItem;

namespace {

// The index names everything in an item, so items[2] is candidate 2, comes from /from/f2.ttf and
// goes to f2.ttf. Only New and Replace get a destination and only Replace an existing file; reason
// and lost keep their defaults, which lets a test see whether the rules wrote to them.
install::InstallPlan plan_of(std::vector<Action> actions) {
    install::InstallPlan plan;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        PlanItem item;
        item.candidate = i;
        item.action = actions[i];
        item.source = "/from/f" + std::to_string(i) + ".ttf";
        if (actions[i] == Action::New || actions[i] == Action::Replace)
            item.destination = "f" + std::to_string(i) + ".ttf";
        if (actions[i] == Action::Replace)
            item.existing = "/u/fonts/f" + std::to_string(i) + ".ttf";
        plan.items.push_back(item);
    }
    return plan;
}

}  // namespace

TEST(InstallReview, SourceLabels) {
    // The part before the separator shrinks to its last component, while the path inside the
    // archive stays whole, as in "Pack/Vesta.ttf". The split needs a .zip name before the "!", in
    // either letter case, so "z!x" comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/a/Fonts/Vesta Bold.ttf", "Vesta Bold.ttf"},
        {"C:\\Users\\a\\Vesta.otf", "Vesta.otf"},
        {"/home/a/pack.zip!Pack/Vesta.ttf", "pack.zip \u203A Pack/Vesta.ttf"},
        {"/home/a/PACK.ZIP!../x.ttf", "PACK.ZIP \u203A ../x.ttf"},
        // A "!" in a folder name is no archive member.
        {"/home/a/wow!/pack.zip!x.ttf", "pack.zip \u203A x.ttf"},
        {"/home/a/wow!.ttf", "wow!.ttf"},
        {"z!x", "z!x"},
    };
    for (const auto& [source, label] : cases)
        EXPECT_EQ(rules::source_label(source), label) << source;
}

// One item is changed step by step, so each expectation also rests on the fields set before it.
// Moving a block means setting those fields again.
TEST(InstallReview, NotesSayWhereAndWhy) {
    PlanItem item;
    item.source = "/a/pack.zip!CON.ttf";
    item.action = Action::New;
    // The destination differs from the member's own name, CON.ttf, and that difference is what
    // produces a note. Once the two names agree, below, a New item has nothing to say.
    item.destination = "_CON.ttf";
    EXPECT_EQ(rules::review_note(item), "as _CON.ttf");
    item.source = "/a/Vesta.ttf";
    item.destination = "Vesta.ttf";
    EXPECT_EQ(rules::review_note(item), "");
    item.action = Action::Replace;
    item.existing = "/u/fonts/Vesta.ttf";
    EXPECT_EQ(rules::review_note(item), "replaces Vesta.ttf");
    // The same name, another family: what is lost is said.
    item.lost = "Marlowe Text, Marlowe Display";
    EXPECT_EQ(rules::review_note(item),
              "replaces Vesta.ttf of another family: Marlowe Text, Marlowe Display will be gone");
    item.lost.clear();
    item.action = Action::Declined;
    item.reason = install::DECLINED_WEB;
    EXPECT_EQ(rules::review_note(item), "web font format");
}

TEST(InstallReview, SummaryAndButton) {
    // Parts keep a fixed order and a count of zero leaves its part out. The closing sentence
    // appears when no item is New or Replace, and an empty plan has it alone.
    const std::pair<std::vector<Action>, std::string> cases[] = {
        {{Action::New}, "1 file to install"},
        {{Action::New, Action::New, Action::Replace, Action::Skip, Action::Conflict,
          Action::Declined, Action::Declined},
         "2 files to install · 1 file can replace an installed version · 1 file already "
         "installed · 1 file not replaced · 2 files declined"},
        {{Action::Skip, Action::Declined},
         "1 file already installed · 1 file declined. Nothing here can be installed."},
        {{}, "Nothing here can be installed."},
    };
    for (const auto& [actions, text] : cases)
        EXPECT_EQ(rules::review_summary(plan_of(actions)), text);
    EXPECT_EQ(rules::install_button_label(0), "Nothing to install");
    EXPECT_EQ(rules::install_button_label(1), "Install 1 file");
    EXPECT_EQ(rules::install_button_label(12), "Install 12 files");
}

TEST(InstallReview, ReplacementsNotChosenAreLeftOut) {
    install::InstallPlan plan =
        plan_of({Action::Replace, Action::New, Action::Replace, Action::Replace, Action::Skip});
    // The choice list may be shorter than the plan: what it does not cover is not chosen.
    rules::leave_out_replacements(plan, {false, true, true});
    // Choices are indexed by plan item, not by replacement. Item 3 lies past the three choices and
    // is skipped; counting replacements only would have matched it with the last true and kept it.
    EXPECT_EQ(plan.items[0].action, Action::Skip);
    EXPECT_EQ(plan.items[0].reason, install::SKIP_LEFT_OUT);
    EXPECT_EQ(plan.items[0].destination, "");
    EXPECT_EQ(plan.items[1].action, Action::New);
    EXPECT_EQ(plan.items[2].action, Action::Replace);
    EXPECT_EQ(plan.items[2].destination, "f2.ttf");
    EXPECT_EQ(plan.items[3].action, Action::Skip);
    // This item was a Skip beforehand, so it must not be given the left-out reason.
    EXPECT_EQ(plan.items[4].reason, "");
    EXPECT_EQ(plan.count(Action::Replace), 1u);
}

TEST(InstallReview, PathsEachOnce) {
    // The first occurrence fixes the order, and empty paths are dropped.
    EXPECT_EQ(rules::unique_paths({"/a", "", "/b", "/a"}), (std::vector<std::string>{"/a", "/b"}));
}
