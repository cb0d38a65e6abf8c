/*
 * Holds the list's choices and display settings, and turns the choices into the families to show.
 * Setters store a value and signal only when it differs, so listeners read the new state and a
 * repeated set costs nothing. Filtering gathers the catalog's index and marks with the annotation
 * copies, hands them to the rules, and keeps the resolved glyph search for later readers.
 */
#include "model/filters.h"

#include "model/active_fonts.h"
#include "model/annotations.h"
#include "model/catalog_model.h"
#include "model/settings.h"
#include "rules/chip_flow.h"
#include "rules/detail_logic.h"
#include "rules/list_layout.h"

namespace quirelle::app {

Filters::Filters(Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), active_project_(settings.active_project()) {}

void Filters::set_filter(Filter field, std::string& value, const std::string& next) {
    if (value == next) return;
    value = next;
    emit filterChanged(field);
}

void Filters::set_flag(Filter field, bool& value, bool next) {
    if (value == next) return;
    value = next;
    emit filterChanged(field);
}

void Filters::normalise(const std::vector<std::string>& projects,
                        const rules::FamilyRefs& families) {
    // Written directly rather than through set_filter(), so filterChanged is not emitted even when
    // a choice is replaced.
    filters_.project_filter = rules::keep_project_filter(filters_.project_filter, projects);
    filters_.script = rules::pick_script(filters_.script, rules::collect_scripts(families)).script;
}

std::vector<const catalog::FamilyRecord*> Filters::filtered(FamilyCatalog& catalog,
                                                            const Annotations& annotations) {
    // May build the index, which is why the catalog is not const here. Its positions refer to the
    // current families(), so the catalog must not change before the rules have run.
    const rules::FamilyIndex& idx = catalog.index();
    rules::Annotations a;
    a.favs = &annotations.favorites();
    a.noted = &annotations.noted();
    a.usage = &annotations.usage();
    a.last_used = &annotations.last_used();
    a.library_only = &catalog.library_only();
    a.restricted = &catalog.restricted();
    a.duplicated = &catalog.duplicated();
    // Asked for only while the filter is on; otherwise a.active keeps its default.
    if (filters_.active_only && active_) a.active = &active_->active_families();
    a.notes.reserve(annotations.notes().size());
    for (const auto& [name, note] : annotations.notes())
        a.notes.push_back({name, note.tags, note.body});
    a.statuses.reserve(annotations.licenses().size());
    // A record without a status is left out, so its family reaches the rules like one with no
    // record.
    for (const auto& [name, record] : annotations.licenses())
        if (!record.status.empty()) a.statuses.push_back({name, record.status});

    rules::FilterResult r = rules::filtered(catalog.families(), idx, filters_, a);
    glyph_search_ = std::move(r.glyph);
    // The move is needed because a member of a local is not moved implicitly; the vector would be
    // copied. The pointers refer to the catalog's records and last only as long as its current
    // list.
    return std::move(r.shown);
}

void Filters::set_preview(const std::string& text) {
    if (preview_ == text) return;
    preview_ = text;
    emit previewChanged();
}

void Filters::set_size(int size) {
    if (size_ == size) return;
    size_ = size;
    emit sizeChanged();
}

void Filters::set_list_features(const std::vector<rules::FeatureSetting>& settings) {
    if (list_features_ == settings) return;
    list_features_ = settings;
    emit listFeaturesChanged();
}

std::vector<std::string> Filters::presets() const {
    return rules::presets(settings_.custom_phrase());
}

void Filters::set_active_project(const std::string& text) {
    if (active_project_ == text) return;
    active_project_ = text;
    emit activeProjectChanged();
}

void Filters::commit_active_project() {
    // Goes through the setter so that a change made by trimming is announced: " Menu " becomes
    // "Menu" with a signal, while "Menu" is stored without one.
    set_active_project(std::string(rules::trim(active_project_)));
    settings_.set_active_project(active_project_);
}

}  // namespace quirelle::app
