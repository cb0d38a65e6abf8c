#pragma once
// The user's annotations as the window shows them: copies of the favourites (personal, in the
// annotation store) and of the shared kinds (notes, projects, last uses and licence rulings,
// through a team store: the local file's or a studio's server), and every write that changes
// them, so that the copies cannot drift from the stores. The window never learns which team
// store it talks to.

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "rules/filtering.h"
#include "store.h"
#include "team_store.h"

namespace quirelle::app {

class Annotations : public QObject {
    Q_OBJECT

public:
    Annotations(store::Store& personal, store::TeamStore& shared, QObject* parent = nullptr);

    // Reads the favourites and the shared kinds again, whole; a store that fails changes
    // nothing. Announces nothing: it goes with a new catalog, which is announced.
    void reload();
    // The shared kinds from another team store from now on (a server connected or left),
    // read whole and announced.
    void use_team_store(store::TeamStore& shared);
    // Reads the shared kinds again (teammates' changes) and announces what changed.
    void refresh_shared();

    const std::set<std::string>& favorites() const { return favs_; }
    bool is_favorite(const std::string& name) const { return favs_.contains(name); }
    // Has notes or projects.
    bool has_notes(const std::string& name) const { return noted_.contains(name); }
    const std::set<std::string>& noted() const { return noted_; }
    const std::map<std::string, store::Note>& notes() const { return notes_; }
    // The family's note: the copy, else the team store's.
    store::Note note(const std::string& family) const;
    const std::map<std::string, std::vector<std::string>>& usage() const { return usage_; }
    const std::map<std::string, std::string>& last_used() const { return last_used_; }
    const std::map<std::string, store::LicenseRecord>& licenses() const { return licenses_; }
    rules::LicenseStatus license_status(const catalog::FamilyRecord& family) const;
    // The versions of the family's note and ruling as the copies hold them (0: no row); an
    // editor saves with the ones its text started from.
    std::int64_t note_version(const std::string& family) const;
    std::int64_t license_version(const std::string& family) const;
    // Who made the family's ruling and when (nullopt: no ruling); the name this window
    // writes into rows.
    std::optional<store::RowStamp> license_row(const std::string& family) const;
    // The family's rulings, oldest first, as last read (null: not read yet). Reading is asked
    // for on demand; `historyRead` says when it is in (at once from the local file, once the
    // link has it from a server).
    const std::vector<store::Ruling>* history(const std::string& family) const;
    void request_history(const std::string& family);
    // Who wrote the family's note and when (nullopt: no note).
    std::optional<store::RowStamp> note_row(const std::string& family) const;
    const std::string& author() const { return shared_->author(); }

    // The editors' pick lists, from the copies: projects and licence sources in NOCASE order
    // (ASCII letters folded, then by bytes), tags in use by their lower case.
    std::vector<std::string> projects() const;
    std::vector<std::string> license_sources() const;
    std::vector<std::string> tags() const;

    void toggle_favorite(const std::string& name);
    // The family's ruling toggled to `key`; the licence boxes' texts are saved with it.
    // False when someone else's ruling came first: theirs is now the copy, nothing written.
    bool set_license_status(const std::string& family, const std::string& key,
                            const std::string& source, const std::string& note,
                            std::int64_t base_version);
    // Returns false for a blank project name.
    bool add_usage(const std::string& family, const std::string& project);
    void remove_usage(const std::string& family, const std::string& project);
    // Writes the family's note and licence details, keeping its ruling; a part equal to the
    // copy is not written (each ruling saved is a line of the family's history). Announces
    // nothing: the editor that saved announces it. False when someone else's change came
    // first: nothing of that part was written and theirs is now the copy.
    struct Bases {
        std::int64_t note = 0, license = 0;
    };
    bool save_note(const std::string& family, const store::Note& note, const std::string& source,
                   const std::string& license_note, Bases bases);

signals:
    void favoritesChanged(const QString& family);
    void licensesChanged();
    // A project was added to or removed from a family (the project lists may have changed).
    void usageChanged();
    // The shared kinds were read again and differ (a version at least): a teammate's change,
    // our own save read back, a server connected or left.
    void sharedChanged();
    // Notes or tags changed from outside this window's editors.
    void notesChanged();
    void historyRead(const QString& family);

private:
    void read_shared();
    void read_usage(const std::vector<store::ProjectUse>& rows);
    void take_note(const std::string& family, const std::optional<store::SharedNote>& row);
    void take_license(const std::string& family, const std::optional<store::SharedLicense>& row);
    bool write_license(const std::string& family, const store::LicenseRecord& record,
                       std::int64_t base_version);

    store::Store& personal_;
    store::TeamStore* shared_;
    std::set<std::string> favs_;
    std::map<std::string, store::Note> notes_;
    std::set<std::string> noted_;  // has notes or projects
    std::map<std::string, std::vector<std::string>> usage_;
    std::map<std::string, std::string> last_used_;
    std::map<std::string, store::LicenseRecord> licenses_;
    // The versions the next saves start from (absent: no row).
    std::map<std::string, store::RowStamp> note_rows_;
    std::map<std::string, std::int64_t> license_versions_;
    std::map<std::string, store::RowStamp> license_rows_;
    std::map<std::string, std::vector<store::Ruling>> history_;
};

}  // namespace quirelle::app
