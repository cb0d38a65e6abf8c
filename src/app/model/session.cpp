/*
 * Builds the parts of the application state in order of dependency, wires the signals between them
 * and carries out the few actions that need several parts at once. The parts hold references to
 * one another and to the store made first. Closing saves the draft before the store goes, since
 * the save still writes to it.
 */
#include "model/session.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "rules/detail_logic.h"
#include "support/guard.h"

namespace quirelle::app {

Session::Session(std::unique_ptr<store::Store> store, QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_unique<store::Store>()),
      local_team_(std::make_unique<store::LocalTeamStore>(*store_)) {
    settings_ = new Settings(*store_, this);
    catalog_ = new FamilyCatalog(this);
    annotations_ = new Annotations(*store_, *local_team_, this);
    selection_ = new Selection(*catalog_, *annotations_, this);
    filters_ = new Filters(*settings_, this);
    pins_ = new PinBoard(*settings_, *selection_, this);
    active_ = new ActiveFonts(*catalog_, this);
    filters_->set_active_fonts(active_);
    connect(active_, &ActiveFonts::changed, this, [this] {
        guarded("active fonts", [this] {
            // A change in the active fonts alters the list only while that filter is on; otherwise
            // no refilter is needed.
            if (filters_->choices().active_only) filters_->refilter(Filter::active_only);
        });
    });

    // Connected before any component: the filters point at something that exists by the
    // time the components hear of a new catalog or project list.
    const auto normalise = [this] {
        guarded("filters",
                [this] { filters_->normalise(annotations_->projects(), catalog_->families()); });
    };
    connect(catalog_, &FamilyCatalog::catalogChanged, this, normalise);
    connect(annotations_, &Annotations::usageChanged, this, normalise);
    connect(pins_, &PinBoard::refused, this, &Session::set_status);
}

Session::~Session() = default;

void Session::apply_catalog(catalog::CatalogDocument doc, const std::vector<std::string>& toolkit,
                            const std::vector<std::string>& carried) {
    // Done first also so that a filter check set off by the new catalog reads the reloaded project
    // list.
    annotations_->reload();
    catalog_->apply(std::move(doc), toolkit, carried);
}

void Session::stamp_active_project() {
    // The project is trimmed, so one of spaces only counts as none and gets the hint instead of
    // being added.
    const std::string project(rules::trim(filters_->active_project()));
    const auto& selected = selection_->selected();
    if (!selected) return;
    if (project.empty()) {
        set_status(QString::fromUtf8(rules::NO_ACTIVE_PROJECT_TEXT.data(),
                                     static_cast<qsizetype>(rules::NO_ACTIVE_PROJECT_TEXT.size())));
        return;
    }
    const std::string family = *selected;
    const auto& usage = annotations_->usage();
    const auto it = usage.find(family);
    // Looked up before add_usage, after which the project would be listed either way and the
    // message could not tell a new stamp from a repeated one.
    const bool already = it != usage.end() && std::find(it->second.begin(), it->second.end(),
                                                        project) != it->second.end();
    annotations_->add_usage(family, project);
    set_status(QString::fromStdString(rules::stamp_message(family, project, already)));
}

void Session::use_team_store(store::TeamStore* shared) {
    // Must come before the switch: afterwards the draft would go to the new store with versions
    // read from the old one.
    if (selection_->dirty()) selection_->save_draft();
    annotations_->use_team_store(shared ? *shared : *local_team_);
}

void Session::close() {
    try {
        selection_->close();
    } catch (const std::exception& e) {
        // Closing goes on: the window must not become impossible to close.
        std::fprintf(stderr, "quirelle: saving notes on close failed: %s\n", e.what());
    }
    try {
        // In a try block of its own, so the store is closed even when saving the draft threw.
        store_->close();
    } catch (...) {
    }
}

void Session::set_status(const QString& text) {
    emit statusChanged(text);
}

}  // namespace quirelle::app
