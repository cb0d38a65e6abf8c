/*
 * Keeps a queue of edits in one SQLite table, where the conflict flag splits a server's rows into
 * two lists: edits waiting to be sent and edits that were refused. queue() adds to the first list
 * or overwrites the waiting edit of the same row; mark_conflict() moves an entry to the second
 * list, and keep_refused() puts one there directly. Entries leave through remove(), so the caller
 * deletes one only after it has been dealt with. Each write runs in its own transaction on the
 * connection of the given Store.
 */
#include "outbox.h"

#include <utility>

#include "store_sql.h"

namespace quirelle::store {

using sql::exec;
using sql::Statement;
using sql::WriteTransaction;

namespace {

// AUTOINCREMENT never hands out an id twice, so ORDER BY id is the order of queuing, and an id
// held by a caller cannot come to mean a newer edit.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS team_outbox (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  server TEXT NOT NULL,\n"
    "  kind TEXT NOT NULL,\n"
    "  family TEXT NOT NULL,\n"
    "  project TEXT NOT NULL DEFAULT '',\n"
    "  tags TEXT NOT NULL DEFAULT '',\n"
    "  body TEXT NOT NULL DEFAULT '',\n"
    "  status TEXT NOT NULL DEFAULT '',\n"
    "  source TEXT NOT NULL DEFAULT '',\n"
    "  note TEXT NOT NULL DEFAULT '',\n"
    "  base_version INTEGER NOT NULL DEFAULT 0,\n"
    "  author TEXT NOT NULL,\n"
    "  stamp TEXT NOT NULL,\n"
    "  conflict INTEGER NOT NULL DEFAULT 0\n"
    ")";

// Indexed by the value of OutboxEntry::Kind, so the order must match the enum: usage_add is 2 and
// gives "usage_add". The names are stored in the table; renaming one would make rows already
// waiting unreadable.
constexpr std::string_view kKindNames[] = {"note", "license", "usage_add", "usage_remove"};

std::string_view kind_name(OutboxEntry::Kind kind) {
    return kKindNames[static_cast<int>(kind)];
}

// Adding and removing one project use are edits of one row: the kinds an edit replaces.
std::pair<std::string_view, std::string_view> same_row(OutboxEntry::Kind kind) {
    if (kind == OutboxEntry::Kind::usage_add || kind == OutboxEntry::Kind::usage_remove) {
        return {kind_name(OutboxEntry::Kind::usage_add),
                kind_name(OutboxEntry::Kind::usage_remove)};
    }
    return {kind_name(kind), kind_name(kind)};
}

// Opens no transaction itself: the caller holds one. The base version comes as its own argument
// and e.base_version is not read here.
std::int64_t insert(sqlite3* db, const std::string& server, const OutboxEntry& e, std::int64_t base,
                    bool conflict) {
    Statement(db,
              "INSERT INTO team_outbox (server, kind, family, project, tags, body, status, "
              "source, note, base_version, author, stamp, conflict) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, server)
        .bind(2, kind_name(e.kind))
        .bind(3, e.family)
        .bind(4, e.project)
        .bind(5, e.note.tags)
        .bind(6, e.note.body)
        .bind(7, e.license.status)
        .bind(8, e.license.source)
        .bind(9, e.license.note)
        .bind_int(10, base)
        .bind(11, e.author)
        .bind(12, e.stamp)
        .bind_int(13, conflict ? 1 : 0)
        .run();
    return sqlite3_last_insert_rowid(db);
}

}  // namespace

Outbox::Outbox(Store& store, std::string server) : store_(store), server_(std::move(server)) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    exec(db, kSchema);
    tx.commit();
}

// Looks for a waiting edit of the same server, family, project and kind group. If the first edit
// of a note started from version 7 and a second arrives, the row takes the new text but keeps 7,
// the version the server will compare with.
void Outbox::queue(const OutboxEntry& e) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    std::optional<std::int64_t> waiting;
    std::int64_t base = e.base_version;
    {
        Statement q(db,
                    "SELECT id, base_version FROM team_outbox WHERE server = ? AND conflict = 0 "
                    "AND family = ? AND project = ? AND kind IN (?, ?)");
        q.bind(1, server_).bind(2, e.family).bind(3, e.project);
        const auto [one, other] = same_row(e.kind);
        q.bind(4, one).bind(5, other);
        if (q.step()) {
            waiting = q.integer(0);
            base = q.integer(1);
        }
    }
    if (waiting) {
        // The id stays too, so the replaced edit keeps its place in the sending order. A usage_add
        // followed by a usage_remove of the same project ends as one usage_remove row.
        Statement(db,
                  "UPDATE team_outbox SET kind = ?, tags = ?, body = ?, status = ?, source = ?, "
                  "note = ?, author = ?, stamp = ? WHERE id = ?")
            .bind(1, kind_name(e.kind))
            .bind(2, e.note.tags)
            .bind(3, e.note.body)
            .bind(4, e.license.status)
            .bind(5, e.license.source)
            .bind(6, e.license.note)
            .bind(7, e.author)
            .bind(8, e.stamp)
            .bind_int(9, *waiting)
            .run();
    } else {
        insert(db, server_, e, base, false);
    }
    tx.commit();
}

namespace {

std::vector<OutboxEntry> read_entries(sqlite3* db, const std::string& server, int conflict) {
    Statement q(db,
                "SELECT id, kind, family, project, tags, body, status, source, note, "
                "base_version, author, stamp, conflict FROM team_outbox "
                "WHERE server = ? AND conflict = ? ORDER BY id");
    q.bind(1, server).bind_int(2, conflict);
    std::vector<OutboxEntry> out;
    while (q.step()) {
        OutboxEntry e;
        e.id = q.integer(0);
        const std::string kind = q.text(1);
        bool known = false;
        // The bound is the length of kKindNames; a new kind needs both changed, or its rows would
        // be skipped.
        for (int k = 0; k < 4; ++k) {
            if (kKindNames[k] == kind) {
                e.kind = static_cast<OutboxEntry::Kind>(k);
                known = true;
            }
        }
        if (!known) continue;  // written by a later version of the program: left for it
        e.family = q.text(2);
        e.project = q.text(3);
        e.note = {q.text(4), q.text(5)};
        e.license = {q.text(6), q.text(7), q.text(8)};
        e.base_version = q.integer(9);
        e.author = q.text(10);
        e.stamp = q.text(11);
        e.conflict = q.integer(12) != 0;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

bool Outbox::has_pending() {
    Statement q(store_.connection(),
                "SELECT 1 FROM team_outbox WHERE server = ? AND conflict = 0 LIMIT 1");
    q.bind(1, server_);
    return q.step();
}

std::vector<OutboxEntry> Outbox::pending() {
    return read_entries(store_.connection(), server_, 0);
}

std::vector<OutboxEntry> Outbox::conflicts() {
    return read_entries(store_.connection(), server_, 1);
}

// From here on pending() and queue() pass over the entry, so a later edit of the same row gets an
// entry of its own.
void Outbox::mark_conflict(std::int64_t id) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    Statement(db, "UPDATE team_outbox SET conflict = 1 WHERE id = ?").bind_int(1, id).run();
    tx.commit();
}

// Stored with the conflict flag already set, so it is never sent as a waiting edit. The returned
// id is the one remove() takes.
std::int64_t Outbox::keep_refused(const OutboxEntry& e) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    const std::int64_t id = insert(db, server_, e, e.base_version, true);
    tx.commit();
    return id;
}

void Outbox::remove(std::int64_t id) {
    sqlite3* db = store_.connection();
    WriteTransaction tx(db);
    Statement(db, "DELETE FROM team_outbox WHERE id = ?").bind_int(1, id).run();
    tx.commit();
}

}  // namespace quirelle::store
