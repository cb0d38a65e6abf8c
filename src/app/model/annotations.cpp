#include "model/annotations.h"

#include "rules/catalog_apply.h"
#include "rules/detail_logic.h"

namespace quirelle::app {

Annotations::Annotations(store::Store& store, QObject* parent) : QObject(parent), store_(store) {}

void Annotations::reload() {
    // Five whole-table reads per applied catalog, never per family; read before anything
    // changes, so that a store that fails leaves the previous copies in place.
    auto favs = store_.favorites();
    auto notes = store_.all_notes();
    auto usage = store_.usage_map();
    auto last_used = store_.last_used_map();
    auto licenses = store_.all_licenses();
    favs_ = std::move(favs);
    notes_ = std::move(notes);
    usage_ = std::move(usage);
    last_used_ = std::move(last_used);
    licenses_ = std::move(licenses);

    noted_.clear();
    for (const auto& [name, note] : notes_)
        if (!rules::is_blank(note.tags) || !rules::is_blank(note.body)) noted_.insert(name);
    for (const auto& [name, projects] : usage_) noted_.insert(name);
}

store::Note Annotations::note(const std::string& family) const {
    if (const auto it = notes_.find(family); it != notes_.end()) return it->second;
    return store_.get_note(family);
}

rules::LicenseStatus Annotations::license_status(const catalog::FamilyRecord& family) const {
    const auto it = licenses_.find(family.name);
    return rules::license_status(
        it == licenses_.end() ? std::string_view{} : std::string_view(it->second.status),
        family.license_key);
}

void Annotations::toggle_favorite(const std::string& name) {
    if (store_.toggle_favorite(name))
        favs_.insert(name);
    else
        favs_.erase(name);
    emit favoritesChanged(QString::fromStdString(name));
}

void Annotations::set_license_status(const std::string& family, const std::string& key,
                                     const std::string& source, const std::string& note) {
    store::LicenseRecord record;
    if (const auto it = licenses_.find(family); it != licenses_.end()) record = it->second;
    const std::string status = rules::toggled_license_status(record.status, key);
    store_.save_license(family, status, source, note);
    licenses_ = store_.all_licenses();
    emit licensesChanged();
}

bool Annotations::add_usage(const std::string& family, const std::string& project) {
    if (!store_.add_usage(family, project)) return false;
    rules::insert_project(usage_[family], project);
    noted_.insert(family);
    last_used_ = store_.last_used_map();
    emit usageChanged();
    return true;
}

void Annotations::remove_usage(const std::string& family, const std::string& project) {
    store_.remove_usage(family, project);
    if (const auto it = usage_.find(family); it != usage_.end()) {
        std::erase(it->second, project);
        if (it->second.empty()) {
            usage_.erase(it);
            // A licence record does not keep the family in the set here.
            const auto note = notes_.find(family);
            if (note == notes_.end() || (rules::is_blank_text(note->second.tags) &&
                                         rules::is_blank_text(note->second.body)))
                noted_.erase(family);
        }
    }
    last_used_ = store_.last_used_map();
    emit usageChanged();
}

void Annotations::save_note(const std::string& family, const store::Note& note,
                            const std::string& source, const std::string& license_note) {
    store_.save_note(family, note.tags, note.body);
    std::string status;
    if (const auto it = licenses_.find(family); it != licenses_.end()) status = it->second.status;
    store_.save_license(family, status, source, license_note);

    licenses_ = store_.all_licenses();
    notes_[family] = note;
    const auto usage = usage_.find(family);
    const bool has_projects = usage != usage_.end() && !usage->second.empty();
    if (rules::counts_as_noted(note.tags, note.body, has_projects, licenses_.contains(family)))
        noted_.insert(family);
    else
        noted_.erase(family);
}

}  // namespace quirelle::app
