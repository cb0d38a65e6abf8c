/*
 * Builds status messages from up to two parts, what was changed and the first refusal, with an
 * "Already" text when both are absent.
 */
#include "rules/activation_words.h"

#include <filesystem>

namespace quirelle::rules {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string verb(bool activate) { return activate ? "activate" : "deactivate"; }

}  // namespace

std::string activation_status(bool activate, std::size_t families, std::size_t files,
                              const std::vector<activation::Refusal>& refused) {
    std::string out;
    if (files > 0)
        out = std::string(activate ? "Activated " : "Deactivated ") +
              counted(families, "family", "families") + " (" + counted(files, "file", "files") +
              ")";
    if (!refused.empty()) {
        const activation::Refusal& first = refused.front();
        std::string name = std::filesystem::path(first.path).filename().string();
        // A path ending in a slash has no file name, so the whole path is shown.
        if (name.empty()) name = first.path;
        // Lacks its first letter, which depends on what comes before: alone it becomes "Could
        // not", after a success part "; could not".
        std::string said = "ould not " + verb(activate) + ": " + name + " — " + first.reason;
        if (refused.size() > 1) said += " (and " + std::to_string(refused.size() - 1) + " more)";
        out += out.empty() ? "C" + said : "; c" + said;
    }
    if (out.empty()) out = activate ? "Already active" : "Already inactive";
    return out;
}

std::string activation_failure(bool activate, const std::string& reason) {
    return "Could not " + verb(activate) + ": " + reason;
}

}  // namespace quirelle::rules
