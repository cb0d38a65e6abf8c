/*
 * Keeps in-memory copies of favourites, notes, licence records and project usage, so that reads
 * rarely touch a store, and writes edits through to the personal or the shared store. reload,
 * use_team_store and refresh_shared fill the shared copies through read_shared; each edit goes to
 * its store first and then corrects the copy from the answer. Shared rows carry versions: an edit
 * hands back the version it started from, and on a conflict the store's row replaces the copy and
 * the caller gets false. The set of noted families is derived from these copies and has to be
 * brought up to date after edits.
 */
#include "model/annotations.h"

#include <algorithm>
#include <unordered_set>

#include "rules/catalog_apply.h"
#include "rules/detail_logic.h"
#include "text.h"

namespace quirelle::app {

namespace {

// SQLite's NOCASE: ASCII letters folded, the bytes breaking ties, as the local store ordered
// these lists before they came from the copies.
bool nocase_less(const std::string& a, const std::string& b) {
    // Folding decides first, so "alpha" comes before "Beta" although 'B' is the smaller byte.
    // "Arial" and "arial" fold alike, and the bytes then put "Arial" first, which keeps the order
    // the same on every run.
    const std::string la = text::lower_ascii(a), lb = text::lower_ascii(b);
    return la != lb ? la < lb : a < b;
}

// Taking a set means exact duplicates are gone before sorting; names that differ only in case both
// stay.
std::vector<std::string> nocase_sorted(std::set<std::string> names) {
    std::vector<std::string> out(std::make_move_iterator(names.begin()),
                                 std::make_move_iterator(names.end()));
    std::sort(out.begin(), out.end(), nocase_less);
    return out;
}

}  // namespace

// Nothing is read here; the copies are filled by reload. The shared store is held by pointer
// because use_team_store swaps it later, and neither that pointer nor the swap takes ownership, so
// the store must outlive its use here.
Annotations::Annotations(store::Store& personal, store::TeamStore& shared, QObject* parent)
    : QObject(parent), personal_(personal), shared_(&shared) {}

void Annotations::reload() {
    // Whole-table reads per applied catalog, never per family; read before anything changes,
    // so that a store that fails leaves the previous copies in place.
    auto favs = personal_.favorites();
    // If this throws, the favourites just read are dropped and the old ones stay, so both halves
    // remain from the same reading.
    read_shared();
    favs_ = std::move(favs);
}

void Annotations::use_team_store(store::TeamStore& shared) {
    store::TeamStore* before = shared_;
    shared_ = &shared;
    // read_shared reads through shared_, so the pointer has to change first and be put back on
    // failure. Otherwise later edits would go to the new store while the copies still showed the
    // old one.
    try {
        read_shared();
    } catch (...) {
        shared_ = before;
        throw;
    }
    // Signals go out only once all copies are in, since a listener may read any of them. All four
    // are sent without comparing, as another store can differ everywhere.
    emit sharedChanged();
    emit notesChanged();
    emit licensesChanged();
    emit usageChanged();
}

void Annotations::refresh_shared() {
    const auto notes = notes_;
    const auto usage = usage_;
    const auto last_used = last_used_;
    const auto licenses = licenses_;
    const auto note_rows = note_rows_;
    const auto license_versions = license_versions_;
    read_shared();
    // Only what changed is announced: a reading of our own save changes versions alone, and
    // the list's refresh would replace whatever the status line says.
    const bool notes_changed = notes != notes_;
    const bool usage_changed = usage != usage_ || last_used != last_used_;
    const bool licenses_changed = licenses != licenses_;
    // sharedChanged covers any difference, versions included. If a note's version goes from 3 to 4
    // with the same text, it is the only signal sent.
    if (notes_changed || usage_changed || licenses_changed || note_rows != note_rows_ ||
        license_versions != license_versions_)
        emit sharedChanged();
    if (notes_changed) emit notesChanged();
    if (licenses_changed) emit licensesChanged();
    if (usage_changed) emit usageChanged();
}

void Annotations::read_shared() {
    history_.clear();  // read again when next asked for: a ruling may have come
    // All three tables are fetched before the first clear below, so a throw here leaves notes,
    // licences and usage as they were; only the histories are already emptied.
    auto notes = shared_->notes();
    auto usage = shared_->usage();
    auto licenses = shared_->licenses();
    notes_.clear();
    note_rows_.clear();
    for (auto& [name, row] : notes) {
        note_rows_[name] = row.row;
        notes_.emplace(name, std::move(row.note));
    }
    licenses_.clear();
    license_versions_.clear();
    license_rows_.clear();
    for (auto& [name, row] : licenses) {
        license_versions_[name] = row.row.version;
        license_rows_[name] = row.row;
        licenses_.emplace(name, std::move(row.record));
    }
    read_usage(usage);

    // Rebuilt after read_usage because it draws on usage_. A row whose tags and body are both
    // blank stays in notes_, for its version, without making the family noted.
    noted_.clear();
    for (const auto& [name, note] : notes_)
        if (!rules::is_blank(note.tags) || !rules::is_blank(note.body)) noted_.insert(name);
    for (const auto& [name, projects] : usage_) noted_.insert(name);
}

// Builds both maps aside and moves them in at the end. A family without rows gets no entry at all,
// which remove_usage relies on when it tests whether any project is left.
void Annotations::read_usage(const std::vector<store::ProjectUse>& rows) {
    std::map<std::string, std::vector<std::string>> usage;
    std::map<std::string, std::string> last_used;
    for (const auto& use : rows) {
        usage[use.family].push_back(use.project);
        // Stamps share one format and offset, so the greatest text is the latest time.
        std::string& last = last_used[use.family];
        if (use.used_at > last) last = use.used_at;
    }
    for (auto& [family, projects] : usage) std::sort(projects.begin(), projects.end(), nocase_less);
    usage_ = std::move(usage);
    last_used_ = std::move(last_used);
}

// The copy wins; the store is asked only for a family the copy lacks, and the answer is not kept.
// With no row in either place the result is an empty note.
store::Note Annotations::note(const std::string& family) const {
    if (const auto it = notes_.find(family); it != notes_.end()) return it->second;
    if (auto row = shared_->note(family)) return row->note;
    return {};
}

rules::LicenseStatus Annotations::license_status(const catalog::FamilyRecord& family) const {
    const auto it = licenses_.find(family.name);
    return rules::license_status(
        it == licenses_.end() ? std::string_view{} : std::string_view(it->second.status),
        family.license_key);
}

std::vector<std::string> Annotations::projects() const {
    std::set<std::string> names;
    for (const auto& [family, projects] : usage_) names.insert(projects.begin(), projects.end());
    return nocase_sorted(std::move(names));
}

std::vector<std::string> Annotations::license_sources() const {
    std::set<std::string> names;
    for (const auto& [family, record] : licenses_)
        if (!record.source.empty()) names.insert(record.source);
    return nocase_sorted(std::move(names));
}

// The views point into notes_, so notes_ must not change before distinct_tags returns.
std::vector<std::string> Annotations::tags() const {
    std::vector<std::string_view> texts;
    texts.reserve(notes_.size());
    for (const auto& [family, note] : notes_) texts.push_back(note.tags);
    return store::distinct_tags(texts);
}

void Annotations::toggle_favorite(const std::string& name) {
    // The store's answer is the new state, true for marked, so the copy follows the store rather
    // than flipping on its own.
    if (personal_.toggle_favorite(name))
        favs_.insert(name);
    else
        favs_.erase(name);
    emit favoritesChanged(QString::fromStdString(name));
}

void Annotations::take_note(const std::string& family,
                            const std::optional<store::SharedNote>& row) {
    // No row means the store holds none, so text and stamp go together; a stamp left behind would
    // give the next edit a stale version.
    if (row) {
        notes_[family] = row->note;
        note_rows_[family] = row->row;
    } else {
        notes_.erase(family);
        note_rows_.erase(family);
    }
}

void Annotations::take_license(const std::string& family,
                               const std::optional<store::SharedLicense>& row) {
    if (row) {
        licenses_[family] = row->record;
        license_versions_[family] = row->row.version;
        license_rows_[family] = row->row;
    } else {
        licenses_.erase(family);
        license_versions_.erase(family);
        license_rows_.erase(family);
    }
}

// Zero stands for a family with no row.
std::int64_t Annotations::note_version(const std::string& family) const {
    const auto it = note_rows_.find(family);
    return it == note_rows_.end() ? 0 : it->second.version;
}

// Null means the history was not requested since the last shared reading; an empty list means it
// was and held nothing. The pointer is good only until read_shared clears the map.
const std::vector<store::Ruling>* Annotations::history(const std::string& family) const {
    const auto it = history_.find(family);
    return it == history_.end() ? nullptr : &it->second;
}

void Annotations::request_history(const std::string& family) {
    // A server's copy answers with what it holds and fetches the rest; it asks again when in.
    auto rows = shared_->license_history(family);
    // A first answer is announced even when empty, because there is no entry yet. The same answer
    // again is silent, so a listener that asks again on historyRead does not go round forever.
    if (const auto it = history_.find(family); it != history_.end() && it->second == rows) return;
    history_[family] = std::move(rows);
    emit historyRead(QString::fromStdString(family));
}

std::optional<store::RowStamp> Annotations::note_row(const std::string& family) const {
    const auto it = note_rows_.find(family);
    if (it == note_rows_.end()) return std::nullopt;
    return it->second;
}

std::optional<store::RowStamp> Annotations::license_row(const std::string& family) const {
    const auto it = license_rows_.find(family);
    if (it == license_rows_.end()) return std::nullopt;
    return it->second;
}

std::int64_t Annotations::license_version(const std::string& family) const {
    const auto it = license_versions_.find(family);
    return it == license_versions_.end() ? 0 : it->second;
}

bool Annotations::write_license(const std::string& family, const store::LicenseRecord& record,
                                std::int64_t base_version) {
    const auto saved = shared_->save_license(family, record, base_version);
    switch (saved.outcome) {
        case store::SaveOutcome::saved:
        case store::SaveOutcome::conflict:
            // After a conflict this is the other writer's row, so the edit is gone from the copy
            // and the next one starts from the current version.
            take_license(family, saved.row);
            break;
        case store::SaveOutcome::queued: {
            // Shown as made; the outbox keeps the version the edit started from.
            const store::LicenseRecord kept{store::strip_spaces(record.status),
                                            store::strip_spaces(record.source),
                                            store::strip_spaces(record.note)};
            // A record with all three fields blank counts as none. license_versions_ is left alone
            // in both branches, so license_version still reports the version last read from the
            // store.
            if (kept == store::LicenseRecord{}) {
                licenses_.erase(family);
                license_rows_.erase(family);
            } else {
                licenses_[family] = kept;
                store::RowStamp& row = license_rows_[family];
                row.author = shared_->author();
                row.stamp = store::now_stamp();
            }
            break;
        }
    }
    return saved.outcome != store::SaveOutcome::conflict;
}

bool Annotations::set_license_status(const std::string& family, const std::string& key,
                                     const std::string& source, const std::string& note,
                                     std::int64_t base_version) {
    store::LicenseRecord record;
    if (const auto it = licenses_.find(family); it != licenses_.end()) record = it->second;
    // The toggle starts from the status in the copy, so the outcome depends on what is held now,
    // not on what the caller last saw.
    record.status = rules::toggled_license_status(record.status, key);
    record.source = source;
    record.note = note;
    const bool written = write_license(family, record, base_version);
    // Sent after a conflict too, since the copy then holds the store's row.
    emit licensesChanged();
    return written;
}

bool Annotations::add_usage(const std::string& family, const std::string& project) {
    if (!shared_->add_usage(family, project)) return false;
    // Read again: the use's stamp is the store's.
    read_usage(shared_->usage());
    noted_.insert(family);
    emit usageChanged();
    return true;
}

void Annotations::remove_usage(const std::string& family, const std::string& project) {
    shared_->remove_usage(family, project);
    read_usage(shared_->usage());
    if (!usage_.contains(family)) {
        // A licence record does not keep the family in the set here.
        const auto note = notes_.find(family);
        if (note == notes_.end() ||
            (rules::is_blank_text(note->second.tags) && rules::is_blank_text(note->second.body)))
            noted_.erase(family);
    }
    emit usageChanged();
}

bool Annotations::save_note(const std::string& family, const store::Note& note,
                            const std::string& source, const std::string& license_note,
                            Bases bases) {
    bool written = true;
    const auto blank = [](const store::Note& n) {
        return rules::is_blank_text(n.tags) && rules::is_blank_text(n.body);
    };
    const auto copy = notes_.find(family);
    const store::Note current = copy == notes_.end() ? store::Note{} : copy->second;
    // Blank to blank is not saved: with no copy, a body of two spaces writes nothing. Clearing a
    // note that had text does go to the store.
    if (note != current && !(blank(note) && blank(current))) {
        const auto saved = shared_->save_note(family, note.tags, note.body, bases.note);
        if (saved.outcome == store::SaveOutcome::conflict) {
            take_note(family, saved.row);
            written = false;
        } else {
            // The copy keeps the text as typed (the store trims the tags) until a reload.
            // A queued edit keeps the version it started from: the outbox sends it with that.
            notes_[family] = note;
            if (saved.outcome == store::SaveOutcome::saved) {
                if (saved.row)
                    note_rows_[family] = saved.row->row;
                else
                    note_rows_.erase(family);
            }
        }
    }

    store::LicenseRecord record;
    if (const auto it = licenses_.find(family); it != licenses_.end()) record = it->second;
    const store::LicenseRecord before = record;
    record.source = store::strip_spaces(source);
    record.note = store::strip_spaces(license_note);
    // write_license stands first so that it runs even when the note met a conflict; with the
    // operands swapped, the licence edit would be skipped. An unchanged record is not written.
    if (record != before) written = write_license(family, record, bases.license) && written;

    const auto usage = usage_.find(family);
    const bool has_projects = usage != usage_.end() && !usage->second.empty();
    // Looked up afresh, because the save above may have added or erased the entry and left the
    // earlier iterator invalid. After a conflict this judges the store's note, not the typed one.
    const auto now = notes_.find(family);
    const store::Note shown = now == notes_.end() ? store::Note{} : now->second;
    if (rules::counts_as_noted(shown.tags, shown.body, has_projects, licenses_.contains(family)))
        noted_.insert(family);
    else
        noted_.erase(family);
    return written;
}

}  // namespace quirelle::app
