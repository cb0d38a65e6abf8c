/*
 * Words the removal dialog and its report, and takes removed files out of the catalog. Before a
 * removal the texts are built from the plan or its count; afterwards removal_report words the
 * result, while removed_keys turns the recycled paths into the set that prune_catalog searches.
 * Both sides of that search go through removal_key, so paths that differ only in letter case still
 * meet on Windows.
 */
#include "rules/removal.h"

#include <QString>

#include <algorithm>
#include <filesystem>

#include "text.h"

namespace quirelle::rules {

namespace {

#ifdef _WIN32
constexpr bool kPathsIgnoreCase = true;
#else
constexpr bool kPathsIgnoreCase = false;
#endif

std::string file_name(const std::string& path) {
    return text::path_text(text::to_path(path).filename());
}

}  // namespace

std::string_view file_word(std::size_t n) {
    return n == 1 ? "file" : "files";
}

std::string removal_summary(std::size_t removable) {
    if (removable == 0) return "Nothing here can be removed.";
    return std::to_string(removable) + " " + std::string(file_word(removable)) +
           " will go to the " + std::string(REMOVAL_WORDS.wastebasket) + ".";
}

std::string kept_line(const uninstall::RemovalPlan& plan) {
    if (plan.blocked.empty()) return {};
    const std::size_t k = plan.blocked.size();
    // The count covers all blocked files, but the reason is the first one's alone, even when the
    // others were blocked for different reasons.
    std::string line = std::to_string(k) + " " + std::string(file_word(k)) + " will be kept — " +
                       plan.blocked.front().second + ".";
    if (plan.ok())
        line += " " + plan.family + " will still be available from " +
                std::string(REMOVAL_WORDS.system) + ".";
    return line;
}

std::string confirm_label(std::size_t removable) {
    return "Move " + std::to_string(removable) + " " + std::string(file_word(removable)) + " to " +
           std::string(REMOVAL_WORDS.wastebasket);
}

std::string file_list_text(const uninstall::RemovalPlan& plan) {
    std::string text;
    for (const auto& [path, value_name] : plan.removable) text += file_name(path) + "\n";
    return text;
}

int file_list_lines(std::size_t removable) {
    // Clamped as size_t, so a huge count cannot overflow the int: 0 gives 3, 7 gives 7, 25 gives
    // 10.
    return static_cast<int>(std::clamp<std::size_t>(removable, 3, 10));
}

std::string removal_report(const std::string& family, const uninstall::RemovalResult& result) {
    std::vector<std::string> parts;
    if (!result.recycled.empty())
        parts.push_back(std::to_string(result.recycled.size()) + " file(s) sent to the " +
                        std::string(REMOVAL_WORDS.wastebasket));
    if (!result.locked.empty())
        parts.push_back(std::to_string(result.locked.size()) + " " +
                        std::string(REMOVAL_WORDS.stuck));
    // Further errors are not reported, which keeps the report to three parts at most.
    if (!result.errors.empty()) parts.push_back(result.errors.front());

    std::string report = family + ": ";
    if (parts.empty()) return report + "nothing changed";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) report += "  ·  ";
        report += parts[i];
    }
    return report;
}

std::string removal_key(const std::string& path) {
    // Lower-casing through QString also covers letters outside ASCII, which a byte-by-byte
    // conversion of UTF-8 would miss.
    if constexpr (kPathsIgnoreCase) return QString::fromStdString(path).toLower().toStdString();
    return path;
}

std::set<std::string> removed_keys(const uninstall::RemovalResult& result) {
    std::set<std::string> keys;
    for (const std::string& path : result.recycled) keys.insert(removal_key(path));
    return keys;
}

void prune_catalog(catalog::CatalogDocument& doc, const std::string& family,
                   const std::set<std::string>& removed) {
    // `removed` must already hold removal_key forms, as removed_keys makes them; raw paths with
    // capitals would find no match on Windows.
    auto gone = [&removed](const std::string& path) {
        return removed.count(removal_key(path)) > 0;
    };

    std::vector<catalog::FamilyRecord> kept;
    kept.reserve(doc.families.size());
    for (catalog::FamilyRecord& record : doc.families) {
        // Taken before the erase, since afterwards a family that just lost its last face looks the
        // same as one that never had any.
        const std::size_t before = record.faces.size();
        std::erase_if(record.faces,
                      [&gone](const catalog::FaceRef& face) { return gone(face.path); });
        // The family asked for leaves once its faces are gone; so does one that only lost its
        // faces to a shared file. A family that never had faces is not the removal's business.
        const bool emptied = record.faces.empty() && (before > 0 || record.name == family);
        // Moving leaves hollow records in doc.families, which is replaced as a whole after the
        // loop. The surviving families keep their order.
        if (!emptied) kept.push_back(std::move(record));
    }
    doc.families = std::move(kept);

    std::erase_if(doc.files, [&gone](const auto& entry) { return gone(entry.first); });
}

std::pair<int, int> removal_dialog_position(int main_x, int main_y, int main_w, int dlg_w) {
    // Rounded down, also when the dialog is wider than the window.
    const int dx = main_w - dlg_w;
    // Plain division would round toward zero: for dx = -5 this gives -3, not -2.
    const int half = dx >= 0 ? dx / 2 : -((-dx + 1) / 2);
    return {std::max(0, main_x + half), std::max(0, main_y + 140)};
}

}  // namespace quirelle::rules
