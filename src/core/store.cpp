/*
 * Keeps the annotations of font families in one SQLite database, with each public write running as
 * a single immediate transaction. The constructor opens the file, then creates the tables, copies
 * old project lists and deletes blank notes, in that order. Methods get the handle through
 * connection(), which throws once the store is closed or moved from, and run short-lived
 * Statements on it. WriteTransaction cannot be nested, so code already inside one must issue its
 * SQL directly instead of calling another writing method.
 */
#include "store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "store_sql.h"
#include "text.h"

namespace quirelle::store {

using sql::exec;
using sql::fail;
using sql::Statement;
using sql::WriteTransaction;

namespace {

// Creation order matters to nobody but is fixed: tables and indexes as they appear here.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS favorites (\n"
    "  family TEXT PRIMARY KEY,\n"
    "  created_at TEXT NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS notes (\n"
    "  family TEXT PRIMARY KEY,\n"
    "  project TEXT NOT NULL DEFAULT '',\n"
    "  tags TEXT NOT NULL DEFAULT '',\n"
    "  body TEXT NOT NULL DEFAULT '',\n"
    "  updated_at TEXT NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS usage (\n"
    "  family TEXT NOT NULL,\n"
    "  project TEXT NOT NULL,\n"
    "  used_at TEXT NOT NULL,\n"
    "  PRIMARY KEY (family, project)\n"
    ")",
    "CREATE INDEX IF NOT EXISTS usage_project ON usage (project)",
    "CREATE INDEX IF NOT EXISTS usage_used_at ON usage (used_at)",
    "CREATE TABLE IF NOT EXISTS licenses (\n"
    "  family TEXT PRIMARY KEY,\n"
    "  status TEXT NOT NULL DEFAULT '',\n"
    "  source TEXT NOT NULL DEFAULT '',\n"
    "  note TEXT NOT NULL DEFAULT '',\n"
    "  updated_at TEXT NOT NULL\n"
    ")",
    "CREATE INDEX IF NOT EXISTS licenses_status ON licenses (status)",
};

// Shared by set_setting and migrate_projects. The migration writes its flag inside its own open
// transaction, where calling set_setting would issue a second BEGIN, which SQLite rejects.
constexpr const char* kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?, ?) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

}  // namespace

// ---------------------------------------------------------------- helpers

std::string strip_spaces(std::string_view s) {
    return std::string(text::trim(s));
}

// For "serif; ,mono" the pieces are "serif", a lone space and "mono"; the space trims to nothing
// and is dropped, leaving two tags.
std::vector<std::string> parse_tags(std::string_view raw) {
    std::vector<std::string> tags;
    size_t pos = 0;
    // Equality is allowed so that empty input or a trailing separator gives one last empty piece,
    // which is dropped. The final pass sets pos to size + 1, which ends the loop before substr
    // could throw for a start beyond the end.
    while (pos <= raw.size()) {
        const size_t cut = raw.find_first_of(",;", pos);
        const size_t stop = cut == std::string_view::npos ? raw.size() : cut;
        std::string piece = strip_spaces(raw.substr(pos, stop - pos));
        if (!piece.empty()) tags.push_back(std::move(piece));
        pos = stop + 1;
    }
    return tags;
}

// Duplicates are matched on exact text, so case variants stay separate: "Serif, mono" followed by
// "serif" gives mono, Serif, serif.
std::vector<std::string> distinct_tags(const std::vector<std::string_view>& texts) {
    std::vector<std::pair<std::string, std::string>> keyed;  // (lower-cased, tag)
    std::unordered_set<std::string> seen;
    for (const std::string_view text : texts) {
        // std::move is only a cast until the pair is built, so text::lower still reads the whole
        // tag whichever argument is evaluated first.
        for (std::string& tag : parse_tags(text))
            if (seen.insert(tag).second) keyed.emplace_back(text::lower(tag), std::move(tag));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& [key, tag] : keyed) out.push_back(std::move(tag));
    return out;
}

std::string format_stamp(StampTime t) {
    using namespace std::chrono;
    // Rounds toward the past, not toward zero, so a time before 1970 still has a non-negative time
    // of day: one microsecond before the epoch becomes 1969-12-31 at 23:59:59.999999.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                          unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                          int(hms.minutes().count()), int(hms.seconds().count()));
    const auto micros = hms.subseconds().count();
    // Leaving out a zero fraction keeps text order equal to time order, because '+' sorts before
    // '.': "05+00:00" comes before "05.000042+00:00".
    if (micros != 0) {
        n += std::snprintf(buf + n, sizeof buf - n, ".%06lld", static_cast<long long>(micros));
    }
    std::snprintf(buf + n, sizeof buf - n, "+00:00");
    return buf;
}

std::string now_stamp() {
    return format_stamp(
        std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

// ---------------------------------------------------------------- opening and settings

void Store::Closer::operator()(sqlite3* db) const {
    // With statements still unfinalized, the v2 call postpones the real close, where sqlite3_close
    // would refuse with SQLITE_BUSY and leave the connection open.
    sqlite3_close_v2(db);
}

Store::Store(std::optional<std::filesystem::path> path) {
    // Runs for an explicit path too. SQLite can create a missing file but not a missing folder.
    ensure_app_dir();
    path_ = path ? std::move(*path) : DB_PATH();

    sqlite3* raw = nullptr;
    const std::string name = text::path_text(path_);
    const int rc = sqlite3_open_v2(name.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked, because SQLite usually hands back a handle even when
    // opening fails. That handle must still be closed, and fail() reads the error message from it.
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        // Without a handle there is no connection to ask, so the message comes from the result
        // code alone.
        if (raw == nullptr) throw StoreError(sqlite3_errstr(rc), rc);
        fail(raw);
    }
    sqlite3_extended_result_codes(raw, 1);
    // Another instance of the program may hold the lock for a moment.
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);

    // The journal mode is kept in the file; the answer row names the mode now in force.
    Statement wal(raw, "PRAGMA journal_mode = WAL");
    // SQLite cannot switch to WAL inside a transaction, so this runs before create_schema begins
    // one.
    wal.run();

    // The order matters. The migration needs the settings and usage tables, and it must come
    // before the clean-up: an old note with projects but empty tags and body counts as blank, and
    // would be deleted before its projects were copied.
    create_schema();
    migrate_projects();
    remove_blank_notes();
}

Store::~Store() = default;
// Moving hands over the handle and leaves the source without one, so the source then behaves like
// a closed store.
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;

void Store::close() {
    db_.reset();
}

sqlite3* Store::connection() const {
    if (!db_) throw StoreError("the annotation database is closed", 0);
    return db_.get();
}

void Store::create_schema() {
    sqlite3* db = connection();
    // Table creation is transactional in SQLite, so a failing statement undoes the ones before it.
    WriteTransaction tx(db);
    // An existing table is left as it is, even when it lacks a column of this layout.
    for (const char* sql : kSchema) exec(db, sql);
    tx.commit();
}

void Store::migrate_projects() {
    // Read before the write lock is taken, so two instances starting together can both get past
    // it. The second then waits at BEGIN, and its inserts leave rows that already exist untouched.
    if (get_setting(SETTING_USAGE_MIGRATED) == "1") return;
    sqlite3* db = connection();
    WriteTransaction tx(db);

    struct Legacy {
        std::string family, projects, updated_at;
    };
    std::vector<Legacy> rows;
    // Optional so that it can be built inside the try and used after it. When it stays empty, no
    // rows are read but the flag is still set, so later starts skip the attempt.
    std::optional<Statement> read;
    try {
        // The mask in the handler below reduces an extended code to its primary one:
        // SQLITE_BUSY_SNAPSHOT, 517, becomes 5 and is thrown on, while a missing column reports 1.
        read.emplace(db, "SELECT family, project, updated_at FROM notes WHERE project != ''");
    } catch (const StoreError& e) {
        // A notes table of an older layout has no project column: nothing to move. Only
        // that failure to compile the query is tolerated; a read that fails while running
        // (busy, I/O, corruption) propagates, because setting the flag below and then
        // deleting blank notes would drop the legacy project lists for good.
        if ((e.code() & 0xFF) != SQLITE_ERROR) throw;
    }
    while (read && read->step()) rows.push_back({read->text(0), read->text(1), read->text(2)});
    // This is the optional's reset, not Statement::reset: it destroys the query, and so finalizes
    // it, before the inserts start.
    read.reset();

    Statement insert(db,
                     "INSERT INTO usage (family, project, used_at) VALUES (?, ?, ?) "
                     "ON CONFLICT DO NOTHING");
    // A note with the projects "Web, Print;Web" gives two usage rows, both stamped with the note's
    // updated_at; the third insert meets an existing key and does nothing. Unlike add_usage, a
    // conflict here keeps the used_at already stored.
    for (const Legacy& row : rows) {
        for (const std::string& project : parse_tags(row.projects)) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before each bind. On the first pass it has no effect.
            insert.reset();
            insert.bind(1, row.family).bind(2, project).bind(3, row.updated_at).run();
        }
    }
    // The flag commits with the rows it stands for.
    Statement flag(db, kUpsertSetting);
    flag.bind(1, SETTING_USAGE_MIGRATED).bind(2, "1").run();
    tx.commit();
}

void Store::remove_blank_notes() {
    sqlite3* db = connection();
    WriteTransaction tx(db);
    // Matches only truly empty text. save_note deletes blank notes itself, so this is for rows
    // that came about another way.
    exec(db, "DELETE FROM notes WHERE tags = '' AND body = ''");
    tx.commit();
}

std::string Store::get_setting(std::string_view key, std::string_view default_value) const {
    Statement q(connection(), "SELECT value FROM settings WHERE key = ?");
    q.bind(1, key);
    // Returning with the row still pending is fine: text() copies the value, and the destructor
    // finalizes the statement, which ends the read.
    if (q.step()) return q.text(0);
    return std::string(default_value);
}

void Store::set_setting(std::string_view key, std::string_view value) {
    sqlite3* db = connection();
    WriteTransaction tx(db);
    Statement(db, kUpsertSetting).bind(1, key).bind(2, value).run();
    tx.commit();
}

// ---------------------------------------------------------------- favorites

bool Store::is_favorite(std::string_view family) const {
    Statement q(connection(), "SELECT 1 FROM favorites WHERE family = ?");
    q.bind(1, family);
    return q.step();
}

std::set<std::string> Store::favorites() const {
    Statement q(connection(), "SELECT family FROM favorites");
    std::set<std::string> out;
    while (q.step()) out.insert(q.text(0));
    return out;
}

bool Store::toggle_favorite(std::string_view family) {
    sqlite3* db = connection();
    // Test and change under one write lock, so two instances cannot both insert.
    WriteTransaction tx(db);
    // Uses the same connection, so it reads inside this transaction and the branch below acts on a
    // state that no other process can change meanwhile.
    const bool was = is_favorite(family);
    if (was) {
        Statement(db, "DELETE FROM favorites WHERE family = ?").bind(1, family).run();
    } else {
        Statement(db, "INSERT INTO favorites (family, created_at) VALUES (?, ?)")
            .bind(1, family)
            .bind(2, now_stamp())
            .run();
    }
    tx.commit();
    // Reached only after the commit succeeds; if it throws, the change is rolled back and the
    // caller gets no new state.
    return !was;
}

// ---------------------------------------------------------------- notes and tags

Note Store::get_note(std::string_view family) const {
    Statement q(connection(), "SELECT tags, body FROM notes WHERE family = ?");
    q.bind(1, family);
    if (q.step()) return {q.text(0), q.text(1)};
    // A family without a note gives two empty strings.
    return {};
}

std::map<std::string, Note> Store::all_notes() const {
    Statement q(connection(), "SELECT family, tags, body FROM notes");
    std::map<std::string, Note> out;
    while (q.step()) out.insert_or_assign(q.text(0), Note{q.text(1), q.text(2)});
    return out;
}

void Store::save_note(std::string_view family, std::string_view tags, std::string_view body) {
    sqlite3* db = connection();
    WriteTransaction tx(db);
    // Saving blanks is how a note is deleted, and the row's legacy project text goes with it.
    // Otherwise tags are trimmed at the ends only and the body is kept exactly as given: " serif,
    // mono " is stored as "serif, mono".
    if (text::is_blank(tags) && text::is_blank(body)) {
        Statement(db, "DELETE FROM notes WHERE family = ?").bind(1, family).run();
    } else {
        // The legacy project column is left alone: new rows take its default.
        Statement(db,
                  "INSERT INTO notes (family, tags, body, updated_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (family) DO UPDATE SET tags = excluded.tags, "
                  "body = excluded.body, updated_at = excluded.updated_at")
            .bind(1, family)
            .bind(2, strip_spaces(tags))
            .bind(3, body)
            .bind(4, now_stamp())
            .run();
    }
    tx.commit();
}

std::vector<std::string> Store::all_tags() const {
    Statement q(connection(), "SELECT tags FROM notes WHERE tags != ''");
    std::vector<std::string> texts;
    while (q.step()) texts.push_back(q.text(0));
    // The braces build a vector of views into texts, which outlives the call; the result owns its
    // strings.
    return distinct_tags({texts.begin(), texts.end()});
}

// ---------------------------------------------------------------- projects and usage

bool Store::add_usage(std::string_view family, std::string_view project) {
    const std::string name = strip_spaces(project);
    // Refused before the database is touched. A true result covers both a new row and a refreshed
    // used_at.
    if (name.empty()) return false;
    sqlite3* db = connection();
    WriteTransaction tx(db);
    // The name is one project even if it contains a comma, and keys compare exactly: " Web "
    // updates the row for "Web", while "web" gets its own.
    Statement(db,
              "INSERT INTO usage (family, project, used_at) VALUES (?, ?, ?) "
              "ON CONFLICT (family, project) DO UPDATE SET used_at = excluded.used_at")
        .bind(1, family)
        .bind(2, name)
        .bind(3, now_stamp())
        .run();
    tx.commit();
    return true;
}

void Store::remove_usage(std::string_view family, std::string_view project) {
    sqlite3* db = connection();
    WriteTransaction tx(db);
    // The project is matched as passed, without the trimming add_usage does, so callers give the
    // stored name. Removing a pair that does not exist changes nothing.
    Statement(db, "DELETE FROM usage WHERE family = ? AND project = ?")
        .bind(1, family)
        .bind(2, project)
        .run();
    tx.commit();
}

// NOCASE folds only ASCII letters; the binary tie-break makes equal-under-NOCASE names come
// out in a stable order.
std::vector<std::string> Store::all_projects() const {
    // DISTINCT compares exactly, so "Web" and "web" are both listed, next to each other and with
    // "Web" first.
    Statement q(connection(),
                "SELECT DISTINCT project FROM usage ORDER BY project COLLATE NOCASE, project");
    std::vector<std::string> out;
    while (q.step()) out.push_back(q.text(0));
    return out;
}

std::map<std::string, std::vector<std::string>> Store::usage_map() const {
    Statement q(connection(),
                "SELECT family, project FROM usage ORDER BY project COLLATE NOCASE, project");
    // Rows arrive sorted by project across all families, so appending leaves each family's list in
    // that order.
    std::map<std::string, std::vector<std::string>> out;
    while (q.step()) out[q.text(0)].push_back(q.text(1));
    return out;
}

std::map<std::string, std::string> Store::last_used_map() const {
    // Stamps share one format and offset, so the greatest text is the latest time.
    Statement q(connection(), "SELECT family, MAX(used_at) FROM usage GROUP BY family");
    std::map<std::string, std::string> out;
    while (q.step()) out.insert_or_assign(q.text(0), q.text(1));
    return out;
}

// ---------------------------------------------------------------- licence records

std::map<std::string, LicenseRecord> Store::all_licenses() const {
    Statement q(connection(), "SELECT family, status, source, note FROM licenses");
    std::map<std::string, LicenseRecord> out;
    while (q.step())
        out.insert_or_assign(q.text(0), LicenseRecord{q.text(1), q.text(2), q.text(3)});
    return out;
}

void Store::save_license(std::string_view family, std::string_view status, std::string_view source,
                         std::string_view note) {
    const std::string s = strip_spaces(status), src = strip_spaces(source), n = strip_spaces(note);
    sqlite3* db = connection();
    WriteTransaction tx(db);
    // A single non-blank field keeps the row, and the upsert overwrites all three, so callers must
    // pass the whole record and not just the changed field.
    if (s.empty() && src.empty() && n.empty()) {
        Statement(db, "DELETE FROM licenses WHERE family = ?").bind(1, family).run();
    } else {
        Statement(db,
                  "INSERT INTO licenses (family, status, source, note, updated_at) "
                  "VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (family) DO UPDATE SET status = excluded.status, "
                  "source = excluded.source, note = excluded.note, "
                  "updated_at = excluded.updated_at")
            .bind(1, family)
            .bind(2, s)
            .bind(3, src)
            .bind(4, n)
            .bind(5, now_stamp())
            .run();
    }
    tx.commit();
}

std::vector<std::string> Store::all_license_sources() const {
    Statement q(connection(),
                "SELECT DISTINCT source FROM licenses WHERE source != '' "
                "ORDER BY source COLLATE NOCASE, source");
    std::vector<std::string> out;
    while (q.step()) out.push_back(q.text(0));
    return out;
}

}  // namespace quirelle::store
