#pragma once
// The selected family and its annotation being edited (the draft), saved through
// Annotations by the save button, Ctrl+S, the autosave, a new selection or closing.

#include <QObject>
#include <QString>

class QTimer;

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"

namespace quirelle::app {

class Annotations;
class FamilyCatalog;

// The selected family's annotation as its boxes show it, saved or not.
struct Draft {
    std::string tags;
    std::string body;
    std::string license_source;
    std::string license_note;
    bool operator==(const Draft&) const = default;
};

inline constexpr int AUTOSAVE_MS = 900;

// A save of ours that someone else's change came before: what we wrote, kept unsaved until
// the user keeps it over theirs or takes theirs.
struct Refusal {
    std::string author;  // whose change came first
    Draft mine;
    std::optional<std::string> status;  // our ruling, when a ruling was refused
    std::vector<std::int64_t> kept;     // the outbox records that hold it
};

class Selection : public QObject {
    Q_OBJECT

public:
    Selection(const FamilyCatalog& catalog, Annotations& annotations, QObject* parent = nullptr);

    const std::optional<std::string>& selected() const { return selected_; }
    const catalog::FamilyRecord* selected_family() const;
    // Saves the draft of the family selected until now, then loads the new one's.
    void select(const std::optional<std::string>& name);

    const Draft& draft() const { return draft_; }
    bool dirty() const { return dirty_; }
    // The boxes' text, without counting as an edit (the notes box follows quietly).
    void set_draft(const Draft& draft);
    // An edit: marks the draft changed and (re)starts the autosave, also for a key release
    // that left the text as it was.
    void touch_draft();
    // set_draft, then touch_draft.
    void edit_draft(const Draft& draft);
    // A short report of an annotation edit, shown under the save button.
    void report_annotation(const QString& text) { emit annotationMessage(text); }
    // Writes the draft as the selected family's note and licence details.
    void save_draft();
    // Someone else's change to `family` came before our save: the boxes show ours, unsaved and
    // without autosave, beside theirs, until keep_mine or take_theirs. A family not selected
    // holds it until it is. Another refusal of the same family adds to the first.
    void refuse(const std::string& family, Refusal refusal);
    // The selected family's refusal (null: none).
    const Refusal* refusal() const;
    // The selected family's annotation as the copies hold it: theirs, while refused.
    Draft saved_draft() const { return fresh_draft(); }
    // The family's annotation as the copies hold it.
    Draft draft_of(const std::string& family) const;
    // "Keep mine": the boxes' text saved over theirs. "Take theirs": the boxes show theirs.
    void keep_mine();
    void take_theirs();
    // The refusals not yet chosen on, with the boxes' text as it stands (for keeping them
    // past closing).
    std::map<std::string, Refusal> open_refusals() const;
    // Leaving the store they were refused by: the boxes show the copies again.
    void forget_refusals();
    bool autosave_pending() const;
    // Stops the autosave and saves what is being edited; a failure throws.
    void close();

    // The user's ruling for the selected family, toggled; saved with the draft's licence boxes.
    void set_license_status(const std::string& key);
    // The selected family's projects: the project added or removed, reported under the save
    // button. Adding returns false when the family had it already (reported all the same).
    bool add_project(const std::string& project);
    void remove_project(const std::string& project);

signals:
    void selectionChanged();
    // The draft was replaced from outside the editors (a new selection, a saved project...).
    void draftLoaded();
    void dirtyChanged();
    void draftSaved(const QString& family);
    void annotationMessage(const QString& text);
    // The selected family's refusal came, changed (their newer row) or went.
    void refusalChanged();
    // The outbox records of a refusal the user chose on: no longer needed.
    void refusalSettled(const std::vector<std::int64_t>& kept);

private:
    void load_draft();
    // The selected family's annotation as the copies hold it.
    Draft fresh_draft() const;
    // Shows the selected family's refusal in the boxes.
    void show_refusal();
    // The selected family's refusal chosen on: forgotten, its outbox records settled.
    void end_refusal();
    void set_dirty(bool on);

    // The copies' versions the draft started from: a save names them, so that a change made
    // meanwhile by someone else is found, not overwritten.
    void take_bases();

    const FamilyCatalog& catalog_;
    Annotations& annotations_;
    std::optional<std::string> selected_;
    Draft draft_;
    std::int64_t note_base_ = 0, license_base_ = 0;
    bool dirty_ = false;
    QTimer* autosave_ = nullptr;               // a pending save AUTOSAVE_MS after the last edit
    std::map<std::string, Refusal> refusals_;  // by family; the selected one's `mine` is draft_
};

}  // namespace quirelle::app
