/*
 * Turns an install plan into what a review dialog shows: a group and a note for an item, a
 * readable source name, a summary line and a button label. The grouping, the note and the summary
 * follow each item's action, so they change once leave_out_replacements has rewritten the plan in
 * place. The other functions leave the plan as it is and build new strings.
 */
#include "rules/install_review.h"

#include <algorithm>

namespace quirelle::rules {

namespace {

// Splits at either separator, so "C:\fonts\a.ttf" and "fonts/a.ttf" both give "a.ttf"; a path
// without one comes back whole.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string files(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

}  // namespace

ReviewGroup review_group(install::Action action) {
    switch (action) {
        case install::Action::New:
            return ReviewGroup::install;
        case install::Action::Replace:
            return ReviewGroup::replace;
        case install::Action::Skip:
            return ReviewGroup::skip;
        case install::Action::Conflict:
            return ReviewGroup::conflict;
        // Leaves the switch for the return below, which also gives a value outside the enumerators
        // a group. Without a default label, a compiler can warn when a new action is not handled
        // here.
        case install::Action::Declined:
            break;
    }
    return ReviewGroup::declined;
}

std::string source_label(const std::string& source) {
    // An archive member: the first "!" after a name ending in ".zip" (any case) splits it;
    // the member keeps its folders, which tell apart equal names inside one archive.
    for (std::size_t bang = source.find('!'); bang != std::string::npos;
         bang = source.find('!', bang + 1)) {
        // With fewer than four characters in front there is no room for ".zip", and bang - 4 would
        // wrap around, being unsigned.
        if (bang < 4) continue;
        // In "/tmp/a!b/Set.ZIP!sub/x.ttf" the first "!" follows "mp/a" and is passed over; the
        // second follows ".ZIP", giving "Set.ZIP › sub/x.ttf".
        std::string ext = source.substr(bang - 4, 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".zip")
            return base_name(source.substr(0, bang)) + " \u203A " + source.substr(bang + 1);
    }
    return base_name(source);
}

std::string review_note(const install::PlanItem& item) {
    switch (item.action) {
        case install::Action::New:
            // Says something only when the file is installed under a name other than its own.
            return item.destination == base_name(item.source) ? std::string()
                                                              : "as " + item.destination;
        case install::Action::Replace:
            // A file of the same name may hold another family: say what goes with it.
            if (!item.lost.empty())
                return "replaces " + base_name(item.existing) + " of another family: " +
                       item.lost + " will be gone";
            return "replaces " + base_name(item.existing);
        case install::Action::Skip:
        case install::Action::Conflict:
        case install::Action::Declined:
            break;
    }
    // These actions carry their explanation in the plan item, including the one
    // leave_out_replacements sets.
    return item.reason;
}

std::string review_summary(const install::InstallPlan& plan) {
    using install::Action;
    std::vector<std::string> parts;
    // Zero counts add no part, so two new files and one skipped read "2 files to install · 1 file
    // already installed".
    auto add = [&parts](std::size_t n, const std::string& text) {
        if (n > 0) parts.push_back(files(n) + text);
    };
    add(plan.count(Action::New), " to install");
    add(plan.count(Action::Replace), " can replace an installed version");
    add(plan.count(Action::Skip), " already installed");
    add(plan.count(Action::Conflict), " not replaced");
    add(plan.count(Action::Declined), " declined");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
    if (!plan.ok())
        out = out.empty() ? "Nothing here can be installed."
                          : out + ". Nothing here can be installed.";
    return out;
}

std::string install_button_label(std::size_t n) {
    return n == 0 ? "Nothing to install" : "Install " + files(n);
}

void leave_out_replacements(install::InstallPlan& plan, const std::vector<bool>& chosen) {
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        install::PlanItem& item = plan.items[i];
        // A position beyond the end of chosen counts as not chosen, so a short or empty vector
        // leaves replacements out rather than letting them through.
        if (item.action != install::Action::Replace || (i < chosen.size() && chosen[i])) continue;
        item.action = install::Action::Skip;
        item.reason = install::SKIP_LEFT_OUT;
        item.destination.clear();
    }
}

std::string reading_text(std::size_t read) {
    return "Reading fonts… " + files(read) + " read";
}

std::vector<std::string> unique_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    // Keeps the first occurrence and the order given. Paths compare as exact text, so two
    // spellings of one file both stay.
    for (const auto& p : paths)
        if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    return out;
}

}  // namespace quirelle::rules
