#pragma once
// The install review's texts and groups: what the dialog lists under which heading, and the
// words of its summary and button. Widget-free.

#include <cstddef>
#include <string>
#include <vector>

#include "install.h"

namespace quirelle::rules {

// The review's groups, in the order the dialog shows them.
enum class ReviewGroup { install, replace, skip, conflict, declined };

struct ReviewGroupInfo {
    ReviewGroup group;
    const char* heading;
};
inline constexpr ReviewGroupInfo REVIEW_GROUPS[] = {
    {ReviewGroup::install, "To install"},
    {ReviewGroup::replace, "Replace an installed version"},
    {ReviewGroup::skip, "Already installed"},
    {ReviewGroup::conflict, "Not replaced"},
    {ReviewGroup::declined, "Declined"},
};

ReviewGroup review_group(install::Action action);

// What the review shows of a source: a file's name, or "archive.zip › member/name.ttf".
std::string source_label(const std::string& source);

// The item's note column: where a replacement goes (and the installed families it takes
// away when the file it replaces holds another family), or why it is skipped or declined.
std::string review_note(const install::PlanItem& item);

// "2 fonts to install · 1 can replace an installed version · 1 already installed ·
// 1 declined"; "Nothing here can be installed." when nothing could be copied.
std::string review_summary(const install::InstallPlan& plan);

// "Install {n} file{s}"; "Nothing to install" for none.
std::string install_button_label(std::size_t files);

// Leaves out every Replace item not chosen (by position in plan.items), as the core expects:
// a Skip with the reason SKIP_LEFT_OUT.
void leave_out_replacements(install::InstallPlan& plan, const std::vector<bool>& chosen);

// "Reading fonts… 12 files read"
std::string reading_text(std::size_t read);

// Local files among dropped or picked URLs' paths: empty texts left out, each once.
std::vector<std::string> unique_paths(const std::vector<std::string>& paths);

}  // namespace quirelle::rules
