/*
 * Reads join the annotation tables with team_rows, so each note, project use or licence comes back
 * with its author, stamp and version, or with version 0 when no stamp exists. A write runs in one
 * WriteTransaction and appends to team_changes, and for notes, added uses and licences the new id
 * of that feed row becomes the version of the row written. Saves compare the caller's base version
 * with the current one before they write anything, and return early on a conflict or when there is
 * nothing to clear. Content, stamp, feed entry and licence history are committed together, so a
 * reader does not find one without the others.
 */
#include "team_store_local.h"

#include "store_sql.h"
#include "team_store_internal.h"

namespace quirelle::store {

using sql::exec;
using sql::Statement;
using sql::WriteTransaction;

namespace {

// Created beside the annotation store's own tables, by the same rule: what is missing is
// created, what exists is left as it is.
constexpr const char* kTeamSchema[] = {
    "CREATE TABLE IF NOT EXISTS team_rows (\n"
    "  kind TEXT NOT NULL,\n"
    "  family TEXT NOT NULL,\n"
    "  project TEXT NOT NULL DEFAULT '',\n"
    "  author TEXT NOT NULL,\n"
    "  stamp TEXT NOT NULL,\n"
    "  version INTEGER NOT NULL,\n"
    "  PRIMARY KEY (kind, family, project)\n"
    ")",
    "CREATE TABLE IF NOT EXISTS team_changes (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  kind TEXT NOT NULL,\n"
    "  family TEXT NOT NULL,\n"
    "  project TEXT NOT NULL DEFAULT '',\n"
    "  author TEXT NOT NULL,\n"
    "  stamp TEXT NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS license_history (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  family TEXT NOT NULL,\n"
    "  from_status TEXT NOT NULL,\n"
    "  status TEXT NOT NULL,\n"
    "  source TEXT NOT NULL,\n"
    "  note TEXT NOT NULL,\n"
    "  author TEXT NOT NULL,\n"
    "  stamp TEXT NOT NULL\n"
    ")",
    "CREATE INDEX IF NOT EXISTS license_history_family ON license_history (family, id)",
    "CREATE TRIGGER IF NOT EXISTS license_history_no_update BEFORE UPDATE ON license_history "
    "BEGIN SELECT RAISE(ABORT, 'the licence history is append-only'); END",
    "CREATE TRIGGER IF NOT EXISTS license_history_no_delete BEFORE DELETE ON license_history "
    "BEGIN SELECT RAISE(ABORT, 'the licence history is append-only'); END",
};

// A row written by Store's own methods has no team_rows entry: version 0, nobody, the time
// its table keeps.
constexpr const char* kNoteSelect =
    "SELECT n.family, n.tags, n.body, coalesce(r.author, ''), coalesce(r.stamp, n.updated_at), "
    "coalesce(r.version, 0) FROM notes n "
    "LEFT JOIN team_rows r ON r.kind = 'note' AND r.family = n.family AND r.project = ''";

// The columns must keep the order read_license expects, with family first as the map key. Since
// (kind, family, project) is the primary key of team_rows, the join finds at most one stamp and
// cannot double a licence.
constexpr const char* kLicenseSelect =
    "SELECT l.family, l.status, l.source, l.note, coalesce(r.author, ''), "
    "coalesce(r.stamp, l.updated_at), coalesce(r.version, 0) FROM licenses l "
    "LEFT JOIN team_rows r ON r.kind = 'license' AND r.family = l.family AND r.project = ''";

// Works on the current row of a kNoteSelect query, so step() must have returned true. Column 0,
// the family, is not part of SharedNote and is left to the caller.
SharedNote read_note(const Statement& q) {
    return {{q.text(1), q.text(2)}, {q.text(3), q.text(4), q.integer(5)}};
}

// Everything after the note columns shifts by one here, because a licence has three text fields:
// the version is column 6, not 5.
SharedLicense read_license(const Statement& q) {
    return {{q.text(1), q.text(2), q.text(3)}, {q.text(4), q.text(5), q.integer(6)}};
}

// Appends to the change feed and returns the new id, which callers use as the row's version.
// AUTOINCREMENT does not hand out an id again after deletion, which is what keeps versions
// growing. Call it inside the transaction that changes the row, so that neither is stored alone.
std::int64_t record_change(sqlite3* db, ChangeKind kind, std::string_view family,
                           std::string_view project, const std::string& author,
                           const std::string& stamp) {
    Statement(db,
              "INSERT INTO team_changes (kind, family, project, author, stamp) "
              "VALUES (?, ?, ?, ?, ?)")
        .bind(1, team::kind_name(kind))
        .bind(2, family)
        .bind(3, project)
        .bind(4, author)
        .bind(5, stamp)
        .run();
    // This is the last insert on the connection, so it has to be read before any other INSERT runs
    // there.
    return sqlite3_last_insert_rowid(db);
}

// Creates or replaces the author, stamp and version of one shared row. The kind must be the very
// text the SELECTs join on ('note', 'usage', 'license'); with any other text the row would read
// back as version 0 with no author. Notes and licences pass an empty project.
void stamp_row(sqlite3* db, std::string_view kind, std::string_view family,
               std::string_view project, const RowStamp& row) {
    Statement(db,
              "INSERT INTO team_rows (kind, family, project, author, stamp, version) "
              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (kind, family, project) DO UPDATE SET "
              "author = excluded.author, stamp = excluded.stamp, version = excluded.version")
        .bind(1, kind)
        .bind(2, family)
        .bind(3, project)
        .bind(4, row.author)
        .bind(5, row.stamp)
        .bind_int(6, row.version)
        .run();
}

// Goes with the deletion of the content row. A stamp left behind would join to a row that Store's
// own methods later create under the same key, and lend it an old author and version.
void unstamp_row(sqlite3* db, std::string_view kind, std::string_view family,
                 std::string_view project) {
    Statement(db, "DELETE FROM team_rows WHERE kind = ? AND family = ? AND project = ?")
        .bind(1, kind)
        .bind(2, family)
        .bind(3, project)
        .run();
}

}  // namespace

// Keeps a reference to the store and uses its connection in later calls, so the store must outlive
// this object. The schema statements share one transaction, so a failure part way does not commit
// half the tables.
LocalTeamStore::LocalTeamStore(Store& store, std::string author)
    : store_(store), author_(author.empty() ? default_author() : std::move(author)) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    for (const char* statement : kTeamSchema) exec(db, statement);
    tx.commit();
}

// ---------------------------------------------------------------- notes

std::map<std::string, SharedNote> LocalTeamStore::notes() {
    Statement q(store_.connection(), kNoteSelect);
    std::map<std::string, SharedNote> out;
    while (q.step()) out.insert_or_assign(q.text(0), read_note(q));
    return out;
}

// save_note also calls this inside its own transaction, so the version it checks belongs to the
// very row it then overwrites.
std::optional<SharedNote> LocalTeamStore::note(std::string_view family) {
    Statement q(store_.connection(), std::string(kNoteSelect) + " WHERE n.family = ?");
    q.bind(1, family);
    if (q.step()) return read_note(q);
    return std::nullopt;
}

// Example: a note is at version 7 and two editors both start from 7. The first save records change
// 12 and the note becomes version 12; the second still names 7, which differs from 12, and gets
// the version 12 note back as a conflict.
Saved<SharedNote> LocalTeamStore::save_note(std::string_view family, std::string_view tags,
                                            std::string_view body, std::int64_t base_version) {
    const team::NoteInput in = team::note_input(tags, body);
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    const std::optional<SharedNote> current = note(family);
    // A missing row counts as version 0, so base 0 creates a note, while base 7 on a note cleared
    // meanwhile is a conflict with an empty row.
    if ((current ? current->row.version : 0) != base_version) {
        return {SaveOutcome::conflict, current};
    }
    // Clearing what is not there succeeds without a feed entry, so readers of the feed are not
    // told of a change that did not happen.
    if (in.blank && !current) return {SaveOutcome::saved, std::nullopt};

    const std::string stamp = now_stamp();
    // Recorded before the note is written, because the id is needed as its version. A clearing is
    // recorded too, and this entry is then all that remains of it.
    const std::int64_t version = record_change(db, ChangeKind::note, family, {}, author_, stamp);
    if (in.blank) {
        Statement(db, "DELETE FROM notes WHERE family = ?").bind(1, family).run();
        unstamp_row(db, "note", family, {});
        tx.commit();
        return {SaveOutcome::saved, std::nullopt};
    }
    Statement(db,
              "INSERT INTO notes (family, tags, body, updated_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (family) DO UPDATE SET tags = excluded.tags, "
              "body = excluded.body, updated_at = excluded.updated_at")
        .bind(1, family)
        .bind(2, in.tags)
        .bind(3, in.body)
        .bind(4, stamp)
        .run();
    // Built from the values just bound rather than read back, so the caller gets the tags as
    // normalised by note_input and the version to name in its next save.
    const SharedNote saved{{in.tags, in.body}, {author_, stamp, version}};
    stamp_row(db, "note", family, {}, saved.row);
    tx.commit();
    return {SaveOutcome::saved, saved};
}

// ---------------------------------------------------------------- usage

std::vector<ProjectUse> LocalTeamStore::usage() {
    Statement q(store_.connection(),
                "SELECT u.family, u.project, u.used_at, coalesce(r.author, ''), "
                "coalesce(r.stamp, u.used_at), coalesce(r.version, 0) FROM usage u "
                "LEFT JOIN team_rows r ON r.kind = 'usage' AND r.family = u.family "
                "AND r.project = u.project ORDER BY u.family, u.project");
    std::vector<ProjectUse> out;
    while (q.step()) {
        out.push_back({q.text(0), q.text(1), q.text(2), {q.text(3), q.text(4), q.integer(5)}});
    }
    return out;
}

// Adding a pair that exists already still records a change and moves used_at, stamp and version
// on. The stripped name is the key, so the same project typed with spaces around it meets the same
// row.
bool LocalTeamStore::add_usage(std::string_view family, std::string_view project) {
    const std::string name = strip_spaces(project);
    if (name.empty()) return false;
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    const std::string stamp = now_stamp();
    const std::int64_t version = record_change(db, ChangeKind::usage, family, name, author_, stamp);
    Statement(db,
              "INSERT INTO usage (family, project, used_at) VALUES (?, ?, ?) "
              "ON CONFLICT (family, project) DO UPDATE SET used_at = excluded.used_at")
        .bind(1, family)
        .bind(2, name)
        .bind(3, stamp)
        .run();
    stamp_row(db, "usage", family, name, {author_, stamp, version});
    tx.commit();
    return true;
}

// The project must be given as stored, since the name is matched exactly here and only add_usage
// strips it.
void LocalTeamStore::remove_usage(std::string_view family, std::string_view project) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    Statement(db, "DELETE FROM usage WHERE family = ? AND project = ?")
        .bind(1, family)
        .bind(2, project)
        .run();
    // Must come right after the DELETE, because the next statement that changes rows resets the
    // count. Removing a pair that does not exist leaves the stamps and the feed as they were.
    if (sqlite3_changes(db) == 0) return;
    unstamp_row(db, "usage", family, project);
    record_change(db, ChangeKind::usage, family, project, author_, now_stamp());
    tx.commit();
}

// ---------------------------------------------------------------- licences

std::map<std::string, SharedLicense> LocalTeamStore::licenses() {
    Statement q(store_.connection(), kLicenseSelect);
    std::map<std::string, SharedLicense> out;
    while (q.step()) out.insert_or_assign(q.text(0), read_license(q));
    return out;
}

// Follows the steps of save_note and adds a history row for each ruling. For a family ruled A,
// then B, then cleared, the history holds the status pairs (empty, A), (A, B) and (B, empty).
Saved<SharedLicense> LocalTeamStore::save_license(std::string_view family,
                                                  const LicenseRecord& record,
                                                  std::int64_t base_version) {
    const team::LicenseInput in = team::license_input(record);
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    std::optional<SharedLicense> current;
    {
        // The block ends this query's Statement before the writes below begin.
        Statement q(db, std::string(kLicenseSelect) + " WHERE l.family = ?");
        q.bind(1, family);
        if (q.step()) current = read_license(q);
    }
    if ((current ? current->row.version : 0) != base_version) {
        return {SaveOutcome::conflict, current};
    }
    if (in.blank && !current) return {SaveOutcome::saved, std::nullopt};

    const std::string stamp = now_stamp();
    const std::int64_t version = record_change(db, ChangeKind::license, family, {}, author_, stamp);
    // Written ahead of the blank branch so that a clearing enters the history as well, with empty
    // fields. The old status comes from the row read in this same transaction, so consecutive
    // rulings made here link up.
    Statement(db,
              "INSERT INTO license_history (family, from_status, status, source, note, author, "
              "stamp) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(1, family)
        .bind(2, current ? current->record.status : std::string())
        .bind(3, in.record.status)
        .bind(4, in.record.source)
        .bind(5, in.record.note)
        .bind(6, author_)
        .bind(7, stamp)
        .run();
    // Only the current ruling and its stamp go; the history stays, and its triggers refuse
    // deletion anyway. The next save for this family must start from base 0.
    if (in.blank) {
        Statement(db, "DELETE FROM licenses WHERE family = ?").bind(1, family).run();
        unstamp_row(db, "license", family, {});
        tx.commit();
        return {SaveOutcome::saved, std::nullopt};
    }
    Statement(db,
              "INSERT INTO licenses (family, status, source, note, updated_at) "
              "VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT (family) DO UPDATE SET status = excluded.status, "
              "source = excluded.source, note = excluded.note, "
              "updated_at = excluded.updated_at")
        .bind(1, family)
        .bind(2, in.record.status)
        .bind(3, in.record.source)
        .bind(4, in.record.note)
        .bind(5, stamp)
        .run();
    const SharedLicense saved{in.record, {author_, stamp, version}};
    stamp_row(db, "license", family, {}, saved.row);
    tx.commit();
    return {SaveOutcome::saved, saved};
}

// Does not look at the licenses table, so a family whose ruling was cleared still has its history.
// The index on (family, id) serves both the filter and the order.
std::vector<Ruling> LocalTeamStore::license_history(std::string_view family) {
    Statement q(store_.connection(),
                "SELECT id, family, from_status, status, source, note, author, stamp "
                "FROM license_history WHERE family = ? ORDER BY id");
    q.bind(1, family);
    std::vector<Ruling> out;
    while (q.step()) {
        out.push_back({q.integer(0),
                       q.text(1),
                       q.text(2),
                       {q.text(3), q.text(4), q.text(5)},
                       q.text(6),
                       q.text(7)});
    }
    return out;
}

// ---------------------------------------------------------------- change feed

std::vector<Change> LocalTeamStore::changes_since(std::int64_t after_id) {
    // The comparison is strict, so a caller passes the last id it has seen: with changes 4, 5 and
    // 9, passing 5 gives only 9. Entries of an unknown kind are left out without stopping the
    // rest, so the ids returned may have gaps.
    Statement q(store_.connection(),
                "SELECT id, kind, family, project, author, stamp FROM team_changes "
                "WHERE id > ? ORDER BY id");
    q.bind_int(1, after_id);
    std::vector<Change> out;
    while (q.step()) {
        const auto kind = team::kind_from_name(q.text(1));
        if (!kind) continue;  // a kind of a later version of the program
        out.push_back({q.integer(0), *kind, q.text(2), q.text(3), q.text(4), q.text(5)});
    }
    return out;
}

}  // namespace quirelle::store
