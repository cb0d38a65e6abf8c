/*
 * Holds the selected family and an editable draft of its annotation, and decides when that draft
 * is written or replaced. Loading copies the annotation and notes its versions; an edit marks the
 * draft dirty and starts the timer; saving sends the text with those versions. A save turned down
 * becomes an entry in refusals_, which stops autosaving for that family until the user chooses a
 * side. While a family is selected its latest text is in draft_, so code leaving a refused family
 * must copy draft_ back into the entry first.
 */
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
            if (!selected_) return;
            if (refusal()) {
                // Their newer row: "Keep mine" from here on keeps ours over that one.
                take_bases();
                emit refusalChanged();
                return;
            }
            if (dirty_) return;
            // Equal text only moves the versions on, so the editors are not told to reload;
            // without that step the next save would name an outdated version.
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
    // Choosing the same family again must neither save nor reload, which would replace the text in
    // the boxes.
    if (selected_ == name) return;
    // The family selected until now: saved, or, while refused, held with what was typed.
    if (selected_) {
        if (const auto it = refusals_.find(*selected_); it != refusals_.end()) {
            autosave_->stop();
            it->second.mine = draft_;
        } else {
            save_draft();
        }
    }
    // Asked before selected_ changes, because refusal() answers for whichever family is selected.
    // Together with the later check it signals when a refusal appears or disappears with the
    // selection.
    const bool was_refused = refusal() != nullptr;
    selected_ = name;
    load_draft();
    // load_draft has just put the stored text in the boxes and cleared dirty_; this puts our
    // refused text back and marks it dirty again.
    if (refusal()) show_refusal();
    emit selectionChanged();
    if (was_refused || refusal()) emit refusalChanged();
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
    return selected_ ? draft_of(*selected_) : Draft{};
}

Draft Selection::draft_of(const std::string& name) const {
    Draft next;
    {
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
    // With no family selected there is nothing to save to, so neither the flag nor the timer
    // changes.
    if (!selected_) return;
    set_dirty(true);
    if (refusal()) return;  // saved only by the user's choice
    autosave_->start();     // restarts a pending one: AUTOSAVE_MS after the last edit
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
    if (selected_) {
        if (const auto it = refusals_.find(*selected_); it != refusals_.end()) {
            it->second.mine = draft_;  // kept for the user's choice, not saved over theirs
            return;
        }
    }
    save_draft();
}

void Selection::set_dirty(bool on) {
    if (dirty_ == on) return;
    dirty_ = on;
    emit dirtyChanged();
}

// Writes whether or not dirty_ is set, so callers that care check it first. The pending timer is
// stopped, as this save takes its place. The draft stays dirty when the save is turned down.
void Selection::save_draft() {
    if (!selected_) return;
    autosave_->stop();
    const std::string family = *selected_;
    const Refusal* refused = refusal();
    const std::optional<std::string> status = refused ? refused->status : std::nullopt;
    bool written =
        annotations_.save_note(family, store::Note{draft_.tags, draft_.body}, draft_.license_source,
                               draft_.license_note, {note_base_, license_base_});
    // Taken after either outcome. After a success the next save starts from our own row; after a
    // refusal it starts from theirs, which is what lets keep_mine write over it. For example, a
    // save naming version 4 is turned down when theirs is 5, and once the copies hold 5 the next
    // save names 5.
    take_bases();
    // Our ruling, refused with the boxes, kept over theirs with them.
    if (written && status && !status->empty()) {
        const auto it = annotations_.licenses().find(family);
        const std::string now = it == annotations_.licenses().end() ? "" : it->second.status;
        // A ruling is toggled, so sending one that is already in place could take it off again. It
        // is sent only when it differs.
        if (now != *status)
            written = annotations_.set_license_status(family, *status, draft_.license_source,
                                                      draft_.license_note, license_base_);
        take_bases();
    }
    if (!written) {
        // Someone else's change came first: ours is kept beside theirs for the user to choose.
        Refusal r;
        const auto noted = annotations_.note_row(family);
        const auto ruled = annotations_.license_row(family);
        // The note's author is named first, the licence's only when there is no note row, and the
        // name is empty when there is neither.
        r.author = noted ? noted->author : ruled ? ruled->author : std::string();
        r.mine = draft_;
        // Carried into the new refusal, so a ruling still waiting is tried again at the next
        // keep_mine.
        r.status = status;
        refuse(family, std::move(r));
        return;
    }
    if (refused) end_refusal();
    set_dirty(false);
    emit draftSaved(QString::fromStdString(family));
}

// Merges with an entry already held: author and text are replaced, the ruling only when a new one
// came, and the record numbers are joined. Held records {3} and a new refusal with {7} and no
// ruling give {3, 7} and the old ruling.
void Selection::refuse(const std::string& family, Refusal refusal) {
    const auto [it, fresh] = refusals_.try_emplace(family, refusal);
    if (!fresh) {
        Refusal& held = it->second;
        held.author = refusal.author;
        held.mine = refusal.mine;
        if (refusal.status) held.status = refusal.status;
        held.kept.insert(held.kept.end(), refusal.kept.begin(), refusal.kept.end());
    }
    if (selected_ == family) {
        show_refusal();
        emit refusalChanged();
    }
}

// The pointer leads into refusals_ and is good only until that entry is erased, as end_refusal and
// forget_refusals do.
const Refusal* Selection::refusal() const {
    if (!selected_) return nullptr;
    const auto it = refusals_.find(*selected_);
    return it == refusals_.end() ? nullptr : &it->second;
}

// Needs an entry for the selected family, as at() throws without one; both callers make sure of
// it.
void Selection::show_refusal() {
    autosave_->stop();
    take_bases();
    draft_ = refusals_.at(*selected_).mine;
    set_dirty(true);
    emit draftLoaded();
}

void Selection::end_refusal() {
    const auto it = selected_ ? refusals_.find(*selected_) : refusals_.end();
    if (it == refusals_.end()) return;
    // Moved out before the entry is erased. The signals come after the erase, so a listener asking
    // refusal() already gets null.
    const std::vector<std::int64_t> kept = std::move(it->second.kept);
    refusals_.erase(it);
    emit refusalChanged();
    if (!kept.empty()) emit refusalSettled(kept);
}

void Selection::keep_mine() {
    // The refusal ends inside save_draft, and only if the write succeeds; if it is turned down
    // again, the entry stays with the newer author.
    if (refusal()) save_draft();
}

void Selection::take_theirs() {
    if (!refusal()) return;
    end_refusal();
    load_draft();
}

void Selection::forget_refusals() {
    // Read before the map is emptied. Unlike end_refusal this does not emit refusalSettled, since
    // the user has chosen nothing.
    const bool shown = refusal() != nullptr;
    refusals_.clear();
    if (!shown) return;
    emit refusalChanged();
    load_draft();
}

std::map<std::string, Refusal> Selection::open_refusals() const {
    std::map<std::string, Refusal> out = refusals_;
    if (selected_) {
        if (const auto it = out.find(*selected_); it != out.end()) it->second.mine = draft_;
    }
    return out;
}

void Selection::set_license_status(const std::string& key) {
    if (!selected_) return;
    // The boxes' current texts go with the ruling, saved or not.
    annotations_.set_license_status(*selected_, key, draft_.license_source, draft_.license_note,
                                    license_base_);
    // Only the licence version moves on. Refreshing the note's as well would hide a teammate's
    // note change from the next save.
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
