#pragma once
// The user's annotations as the window shows them: copies of the store's favourites, notes,
// projects, last uses and licence rulings, and every store write that changes them, so that
// the copies cannot drift from the store.

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "rules/filtering.h"
#include "store.h"

namespace quirelle::app {

class Annotations : public QObject {
    Q_OBJECT

public:
    explicit Annotations(store::Store& store, QObject* parent = nullptr);

    // Reads the five tables again, whole; a store that fails changes nothing. Announces
    // nothing: it goes with a new catalog, which is announced.
    void reload();

    const std::set<std::string>& favorites() const { return favs_; }
    bool is_favorite(const std::string& name) const { return favs_.contains(name); }
    // Has notes or projects.
    bool has_notes(const std::string& name) const { return noted_.contains(name); }
    const std::set<std::string>& noted() const { return noted_; }
    const std::map<std::string, store::Note>& notes() const { return notes_; }
    // The family's note: the copy, else the store's.
    store::Note note(const std::string& family) const;
    const std::map<std::string, std::vector<std::string>>& usage() const { return usage_; }
    const std::map<std::string, std::string>& last_used() const { return last_used_; }
    const std::map<std::string, store::LicenseRecord>& licenses() const { return licenses_; }
    rules::LicenseStatus license_status(const catalog::FamilyRecord& family) const;

    // Read from the store when asked (the editors' pick lists).
    std::vector<std::string> projects() const { return store_.all_projects(); }
    std::vector<std::string> license_sources() const { return store_.all_license_sources(); }
    std::vector<std::string> tags() const { return store_.all_tags(); }

    void toggle_favorite(const std::string& name);
    // The family's ruling toggled to `key`; the licence boxes' texts are saved with it.
    void set_license_status(const std::string& family, const std::string& key,
                            const std::string& source, const std::string& note);
    // Returns false when the family already had the project.
    bool add_usage(const std::string& family, const std::string& project);
    void remove_usage(const std::string& family, const std::string& project);
    // Writes the family's note and licence details, keeping its ruling. Announces nothing:
    // the editor that saved announces it.
    void save_note(const std::string& family, const store::Note& note, const std::string& source,
                   const std::string& license_note);

signals:
    void favoritesChanged(const QString& family);
    void licensesChanged();
    // A project was added to or removed from a family (the project lists may have changed).
    void usageChanged();

private:
    store::Store& store_;
    std::set<std::string> favs_;
    std::map<std::string, store::Note> notes_;
    std::set<std::string> noted_;  // has notes or projects
    std::map<std::string, std::vector<std::string>> usage_;
    std::map<std::string, std::string> last_used_;
    std::map<std::string, store::LicenseRecord> licenses_;
};

}  // namespace quirelle::app
