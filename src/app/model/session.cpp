#include "model/session.h"

#include "catalog/library.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "catalog/scan.h"
#include "support/guard.h"
#include "rules/catalog_apply.h"
#include "rules/chip_flow.h"
#include "rules/detail_logic.h"
#include "rules/list_layout.h"

namespace quirelle::app {

namespace {

QString qs_utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

Session::Session(std::unique_ptr<store::Store> store, QObject* parent)
    : QObject(parent), store_(store ? std::move(store) : std::make_unique<store::Store>()) {
    theme_ = &theme::resolve_theme(store_->get_setting("theme", "light"));
    active_project_ = store_->get_setting(store::SETTING_ACTIVE_PROJECT, "");
    pins_ = app::parse_pins(store_->get_setting(app::PINS_SETTING, ""));
    autosave_ = new QTimer(this);
    autosave_->setSingleShot(true);
    autosave_->setInterval(AUTOSAVE_MS);
    connect(autosave_, &QTimer::timeout, this,
            [this] { guarded("autosave", [this] { save_draft(); }); });
}

Session::~Session() = default;

std::string Session::setting(std::string_view key, std::string_view fallback) const {
    return store_->get_setting(key, fallback);
}

void Session::set_setting(std::string_view key, std::string_view value) {
    store_->set_setting(key, value);
}

// ---- Theme ----

void Session::set_theme(const std::string& name) {
    const theme::Theme* next = nullptr;
    for (const auto& [key, th] : theme::THEMES)
        if (key == name) next = th;
    if (!next || next == theme_) return;
    store_->set_setting("theme", name);
    theme_ = next;
    emit themeChanged();
}

// ---- Catalog ----

void Session::apply_catalog(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
                            const std::vector<std::string>& carried) {
    // Five whole-table reads per applied catalog, never per family; read before anything
    // changes, so that a store that fails leaves the previous catalog in place.
    auto favs = store_->favorites();
    auto notes = store_->all_notes();
    auto usage = store_->usage_map();
    auto last_used = store_->last_used_map();
    auto licenses = store_->all_licenses();
    favs_ = std::move(favs);
    notes_ = std::move(notes);
    usage_ = std::move(usage);
    last_used_ = std::move(last_used);
    licenses_ = std::move(licenses);

    catalog_ = std::move(doc);
    carried_ = carried;
    rebuild_families();

    line_ratio_.clear();
    for (auto& [name, ratio] : rules::line_ratios(
             families_, [](const std::string& n) { return catalog::strip_style_suffix(n); }))
        line_ratio_.emplace(std::move(name), ratio);

    noted_.clear();
    for (const auto& [name, note] : notes_)
        if (!rules::is_blank(note.tags) || !rules::is_blank(note.body)) noted_.insert(name);
    for (const auto& [name, projects] : usage_) noted_.insert(name);

    toolkit_names_ = rules::toolkit_name_map(toolkit);
    normalise_filters();
    loading_ = false;
    emit catalogChanged();
}

void Session::rebuild_families() {
    families_ = rules::merge_toolkit_families(catalog_.families, carried_);
    library_only_.clear();
    if (!library_.families.empty()) {
        // A family both installed and in the library shows once, as installed.
        std::set<std::string> present;
        for (const auto& f : families_) present.insert(rules::lower(f.name));
        for (const auto& f : library_.families)
            if (present.insert(rules::lower(f.name)).second) {
                library_only_.insert(f.name);
                families_.push_back(f);
            }
        // Each name lowered once, not twice per comparison: a library has tens of thousands.
        std::vector<std::pair<std::string, std::size_t>> keys;
        keys.reserve(families_.size());
        for (std::size_t i = 0; i < families_.size(); ++i)
            keys.emplace_back(rules::lower(families_[i].name), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<catalog::FamilyRecord> sorted;
        sorted.reserve(families_.size());
        for (const auto& [key, i] : keys) sorted.push_back(std::move(families_[i]));
        families_ = std::move(sorted);
    }
    index_ = {};
    ++generation_;
}

std::vector<std::string> Session::library_folders() const {
    try {
        return catalog::parse_folder_list(setting("library_folders", ""));
    } catch (const std::exception& e) {
        // Reading fonts goes on without the library rather than not at all.
        std::fprintf(stderr, "quirelle: reading the library folders failed: %s\n", e.what());
        return {};
    }
}

bool Session::add_library_folder(const std::string& folder) {
    std::vector<std::string> folders = library_folders();
    if (const auto refusal = catalog::folder_refusal(folders, folder)) {
        set_status(QString::fromStdString(*refusal));
        return false;
    }
    folders.push_back(folder);
    set_setting("library_folders", catalog::folder_list_text(folders));
    emit libraryFoldersChanged();
    return true;
}

void Session::remove_library_folder(const std::string& folder) {
    std::vector<std::string> folders = library_folders();
    if (std::erase(folders, folder) == 0) return;
    set_setting("library_folders", catalog::folder_list_text(folders));
    emit libraryFoldersChanged();
}

void Session::apply_library(catalog::CatalogDocument doc) {
    library_ = std::move(doc);
    // Annotations are keyed by family name: a library family reads the same copies.
    rebuild_families();
    line_ratio_.clear();
    for (auto& [name, ratio] : rules::line_ratios(
             families_, [](const std::string& n) { return catalog::strip_style_suffix(n); }))
        line_ratio_.emplace(std::move(name), ratio);
    normalise_filters();
    emit catalogChanged();
}

const catalog::FamilyRecord* Session::family(const std::string& name) const {
    if (index_.built_for(families_)) {
        // Asked several times per selection: no walk through every family.
        auto [lo, hi] = index_.by_name.equal_range(name);
        const catalog::FamilyRecord* first = nullptr;
        for (auto it = lo; it != hi; ++it)
            if (!first || it->second < first - families_.data()) first = &families_[it->second];
        return first;
    }
    for (const auto& f : families_)
        if (f.name == name) return &f;
    return nullptr;
}

const rules::FamilyIndex& Session::index() {
    // Built once per catalog: a keystroke only filters.
    if (!index_.built_for(families_)) {
        index_ = rules::index_families(families_, [this](const catalog::FamilyRecord& f) {
            const auto it = line_ratio_.find(f.name);
            return it == line_ratio_.end() ? rules::DEFAULT_LINE_RATIO : it->second;
        });
    }
    return index_;
}

void Session::set_loading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    emit loadingChanged();
}

void Session::normalise_filters() {
    filters_.project_filter = rules::keep_project_filter(filters_.project_filter, projects());
    filters_.script = rules::pick_script(filters_.script, rules::collect_scripts(families_)).script;
}

// ---- Annotations ----

rules::LicenseStatus Session::license_status(const catalog::FamilyRecord& family) const {
    const auto it = licenses_.find(family.name);
    return rules::license_status(
        it == licenses_.end() ? std::string_view{} : std::string_view(it->second.status),
        family.license_key);
}

void Session::toggle_favorite(const std::string& name) {
    if (store_->toggle_favorite(name))
        favs_.insert(name);
    else
        favs_.erase(name);
    emit favoritesChanged(QString::fromStdString(name));
}

void Session::set_license_status(const std::string& key) {
    if (!selected_) return;
    const std::string family = *selected_;
    store::LicenseRecord record;
    if (const auto it = licenses_.find(family); it != licenses_.end()) record = it->second;
    const std::string status = rules::toggled_license_status(record.status, key);
    // The boxes' current texts go with the ruling, saved or not.
    store_->save_license(family, status, draft_.license_source, draft_.license_note);
    licenses_ = store_->all_licenses();
    emit licensesChanged();
}

bool Session::add_usage(const std::string& family, const std::string& project) {
    if (!store_->add_usage(family, project)) return false;
    rules::insert_project(usage_[family], project);
    noted_.insert(family);
    last_used_ = store_->last_used_map();
    normalise_filters();
    emit usageChanged();
    return true;
}

void Session::remove_usage(const std::string& family, const std::string& project) {
    store_->remove_usage(family, project);
    if (const auto it = usage_.find(family); it != usage_.end()) {
        std::erase(it->second, project);
        if (it->second.empty()) {
            usage_.erase(it);
            // A licence record does not keep the family in the set here.
            const auto note = notes_.find(family);
            if (note == notes_.end() ||
                (rules::is_blank_text(note->second.tags) && rules::is_blank_text(note->second.body)))
                noted_.erase(family);
        }
    }
    last_used_ = store_->last_used_map();
    normalise_filters();
    emit usageChanged();
}

// ---- Filters and preview ----

void Session::set_filter(Filter field, std::string& value, const std::string& next) {
    if (value == next) return;
    value = next;
    emit filterChanged(field);
}

void Session::set_flag(Filter field, bool& value, bool next) {
    if (value == next) return;
    value = next;
    emit filterChanged(field);
}

std::vector<const catalog::FamilyRecord*> Session::filtered() {
    const rules::FamilyIndex& idx = index();
    rules::Annotations a;
    a.favs = &favs_;
    a.noted = &noted_;
    a.usage = &usage_;
    a.last_used = &last_used_;
    a.library_only = &library_only_;
    a.notes.reserve(notes_.size());
    for (const auto& [name, note] : notes_) a.notes.push_back({name, note.tags, note.body});
    a.statuses.reserve(licenses_.size());
    for (const auto& [name, record] : licenses_)
        if (!record.status.empty()) a.statuses.push_back({name, record.status});

    rules::FilterResult r = rules::filtered(families_, idx, filters_, a);
    glyph_search_ = std::move(r.glyph);
    return std::move(r.shown);
}

void Session::set_preview(const std::string& text) {
    if (preview_ == text) return;
    preview_ = text;
    emit previewChanged();
}

void Session::set_size(int size) {
    if (size_ == size) return;
    size_ = size;
    emit sizeChanged();
}

void Session::set_list_features(const std::vector<rules::FeatureSetting>& settings) {
    if (list_features_ == settings) return;
    list_features_ = settings;
    emit listFeaturesChanged();
}

std::vector<std::string> Session::presets() const {
    std::string custom;
    try {
        custom = store_->get_setting("custom_phrase", "");
    } catch (const std::exception&) {
        // the presets stay usable without the saved phrase
    }
    return rules::presets(custom);
}

void Session::set_active_project(const std::string& text) {
    if (active_project_ == text) return;
    active_project_ = text;
    emit activeProjectChanged();
}

void Session::commit_active_project() {
    set_active_project(std::string(rules::trim(active_project_)));
    store_->set_setting(store::SETTING_ACTIVE_PROJECT, active_project_);
}

// ---- Selection and the draft ----

const catalog::FamilyRecord* Session::selected_family() const {
    return selected_ ? family(*selected_) : nullptr;
}

void Session::select(const std::optional<std::string>& name) {
    if (selected_ == name) return;
    if (selected_) save_draft();  // the family selected until now
    selected_ = name;
    load_draft();
    emit selectionChanged();
}

void Session::load_draft() {
    Draft next;
    if (selected_) {
        const std::string& name = *selected_;
        store::Note note;
        if (const auto it = notes_.find(name); it != notes_.end())
            note = it->second;
        else
            note = store_->get_note(name);
        next.tags = note.tags;
        next.body = note.body;
        if (const auto it = licenses_.find(name); it != licenses_.end()) {
            next.license_source = it->second.source;
            next.license_note = it->second.note;
        }
    }
    draft_ = std::move(next);
    set_dirty(false);
    emit draftLoaded();
}

void Session::set_draft(const Draft& draft) {
    if (selected_) draft_ = draft;
}

void Session::touch_draft() {
    if (!selected_) return;
    set_dirty(true);
    autosave_->start();  // restarts a pending one: AUTOSAVE_MS after the last edit
}

void Session::edit_draft(const Draft& draft) {
    set_draft(draft);
    touch_draft();
}

void Session::close() {
    autosave_->stop();
    try {
        save_draft();
    } catch (const std::exception& e) {
        // Closing goes on: the window must not become impossible to close.
        std::fprintf(stderr, "quirelle: saving notes on close failed: %s\n", e.what());
    }
    try {
        store_->close();
    } catch (...) {
    }
}

bool Session::autosave_pending() const {
    return autosave_->isActive();
}

void Session::set_dirty(bool on) {
    if (dirty_ == on) return;
    dirty_ = on;
    emit dirtyChanged();
}

void Session::save_draft() {
    if (!selected_) return;
    autosave_->stop();
    const std::string family = *selected_;
    store_->save_note(family, draft_.tags, draft_.body);
    std::string status;
    if (const auto it = licenses_.find(family); it != licenses_.end()) status = it->second.status;
    store_->save_license(family, status, draft_.license_source, draft_.license_note);

    licenses_ = store_->all_licenses();
    notes_[family] = store::Note{draft_.tags, draft_.body};
    update_noted(family);
    set_dirty(false);
    emit draftSaved(QString::fromStdString(family));
}

void Session::update_noted(const std::string& family) {
    const auto usage = usage_.find(family);
    const bool has_projects = usage != usage_.end() && !usage->second.empty();
    if (rules::counts_as_noted(draft_.tags, draft_.body, has_projects, licenses_.contains(family)))
        noted_.insert(family);
    else
        noted_.erase(family);
}

void Session::stamp_active_project() {
    const std::string project(rules::trim(active_project_));
    if (!selected_) return;
    if (project.empty()) {
        set_status(qs_utf8(rules::NO_ACTIVE_PROJECT_TEXT));
        return;
    }
    const std::string family = *selected_;
    const auto it = usage_.find(family);
    const bool already = it != usage_.end() && std::find(it->second.begin(), it->second.end(),
                                                         project) != it->second.end();
    add_usage(family, project);
    set_status(QString::fromStdString(rules::stamp_message(family, project, already)));
}

QString Session::toolkit_name(const std::string& family) const {
    if (family.empty()) return QStringLiteral("Segoe UI");
    const std::string key = rules::lower(family);
    if (const auto it = toolkit_names_.find(key); it != toolkit_names_.end())
        return QString::fromStdString(it->second);
    for (const auto& [name, form] : toolkit_names_) {
        if ((name.size() > key.size() && name.compare(0, key.size(), key) == 0 &&
             name[key.size()] == ' ') ||
            (key.size() > name.size() && key.compare(0, name.size(), name) == 0 &&
             key[name.size()] == ' '))
            return QString::fromStdString(form);
    }
    return QString::fromStdString(family);
}

// ---- Pinned families ----

bool Session::is_pinned(const std::string& family) const {
    return std::any_of(pins_.begin(), pins_.end(),
                       [&](const app::Pin& p) { return p.family == family; });
}

void Session::toggle_pin(const std::string& family) {
    if (family.empty()) return;
    if (is_pinned(family)) {
        remove_pin(family);
        return;
    }
    if (pins_.size() >= app::MAX_PINS) {
        set_status(qs_utf8(app::PINS_FULL));
        return;
    }
    app::Pin pin;
    if (pin_choice_.family == family && selected_ == family) pin = pin_choice_;
    pin.family = family;
    std::vector<app::Pin> next = pins_;
    next.push_back(std::move(pin));
    store_pins(std::move(next));
}

void Session::remove_pin(const std::string& family) {
    std::vector<app::Pin> next = pins_;
    if (std::erase_if(next, [&](const app::Pin& p) { return p.family == family; }) == 0) return;
    store_pins(std::move(next));
}

void Session::store_pins(std::vector<app::Pin> pins) {
    store_->set_setting(app::PINS_SETTING, app::pins_text(pins));
    pins_ = std::move(pins);
    emit pinsChanged();
}

void Session::set_status(const QString& text) {
    emit statusChanged(text);
}

}  // namespace quirelle::app
