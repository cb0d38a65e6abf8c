#include "model/selection.h"

#include <QTimer>

#include "model/annotations.h"
#include "model/catalog_model.h"
#include "support/guard.h"

namespace quirelle::app {

Selection::Selection(const FamilyCatalog& catalog, Annotations& annotations, QObject* parent)
    : QObject(parent), catalog_(catalog), annotations_(annotations) {
    autosave_ = new QTimer(this);
    autosave_->setSingleShot(true);
    autosave_->setInterval(AUTOSAVE_MS);
    connect(autosave_, &QTimer::timeout, this,
            [this] { guarded("autosave", [this] { save_draft(); }); });
    // A teammate's change reaches the card only while nothing typed waits there.
    connect(&annotations_, &Annotations::sharedChanged, this, [this] {
        guarded("shared annotations", [this] {
            if (!selected_ || dirty_) return;
            if (fresh_draft() != draft_)
                load_draft();
            else
                take_bases();  // our own save, read back
        });
    });
}

const catalog::FamilyRecord* Selection::selected_family() const {
    return selected_ ? catalog_.family(*selected_) : nullptr;
}

void Selection::select(const std::optional<std::string>& name) {
    if (selected_ == name) return;
    if (selected_) save_draft();  // the family selected until now
    selected_ = name;
    load_draft();
    emit selectionChanged();
}

void Selection::take_bases() {
    note_base_ = selected_ ? annotations_.note_version(*selected_) : 0;
    license_base_ = selected_ ? annotations_.license_version(*selected_) : 0;
}

void Selection::load_draft() {
    draft_ = fresh_draft();
    take_bases();
    set_dirty(false);
    emit draftLoaded();
}

Draft Selection::fresh_draft() const {
    Draft next;
    if (selected_) {
        const std::string& name = *selected_;
        const store::Note note = annotations_.note(name);
        next.tags = note.tags;
        next.body = note.body;
        if (const auto it = annotations_.licenses().find(name);
            it != annotations_.licenses().end()) {
            next.license_source = it->second.source;
            next.license_note = it->second.note;
        }
    }
    return next;
}

void Selection::set_draft(const Draft& draft) {
    if (selected_) draft_ = draft;
}

void Selection::touch_draft() {
    if (!selected_) return;
    set_dirty(true);
    autosave_->start();  // restarts a pending one: AUTOSAVE_MS after the last edit
}

void Selection::edit_draft(const Draft& draft) {
    set_draft(draft);
    touch_draft();
}

bool Selection::autosave_pending() const {
    return autosave_->isActive();
}

void Selection::close() {
    autosave_->stop();
    save_draft();
}

void Selection::set_dirty(bool on) {
    if (dirty_ == on) return;
    dirty_ = on;
    emit dirtyChanged();
}

void Selection::save_draft() {
    if (!selected_) return;
    autosave_->stop();
    const std::string family = *selected_;
    const bool written =
        annotations_.save_note(family, store::Note{draft_.tags, draft_.body}, draft_.license_source,
                               draft_.license_note, {note_base_, license_base_});
    take_bases();
    if (!written) {
        // Someone else's change came first: the boxes keep what was typed, still unsaved; a
        // save from here on keeps it over theirs.
        set_dirty(true);
        report_annotation(QString::fromStdString(family + " was changed meanwhile by someone "
                                                          "else: your text is kept, not saved"));
        return;
    }
    set_dirty(false);
    emit draftSaved(QString::fromStdString(family));
}

void Selection::keep_unsaved(const Draft& draft) {
    if (!selected_) return;
    take_bases();
    if (draft == draft_) return;
    draft_ = draft;
    set_dirty(true);
    emit draftLoaded();
}

void Selection::set_license_status(const std::string& key) {
    if (!selected_) return;
    // The boxes' current texts go with the ruling, saved or not.
    annotations_.set_license_status(*selected_, key, draft_.license_source, draft_.license_note,
                                    license_base_);
    license_base_ = annotations_.license_version(*selected_);
}

bool Selection::add_project(const std::string& project) {
    if (!selected_ || project.empty()) return false;
    const std::string family = *selected_;
    const bool added = annotations_.add_usage(family, project);
    report_annotation(QString::fromStdString(family + " added to " + project));
    return added;
}

void Selection::remove_project(const std::string& project) {
    if (!selected_) return;
    const std::string family = *selected_;
    annotations_.remove_usage(family, project);
    report_annotation(QString::fromStdString(family + " removed from " + project));
}

}  // namespace quirelle::app
