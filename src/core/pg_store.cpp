/*
 * Reads and writes a team's shared notes, licences and project uses in PostgreSQL, and falls back
 * to a local outbox for edits while the server is away. A save builds an OutboxEntry and goes
 * through send_or_queue(), which either runs the matching write function or queues the entry;
 * flush_outbox() later runs the same write functions on what waited. Each write takes one lock,
 * logs a row in the changes table, uses that row's id as the new version and notifies the other
 * clients. Reads go through guarded(), which reconnects once and otherwise throws, as there is no
 * local copy to read from. All of them share conn_, which is reset when the connection is lost and
 * rebuilt by reconnect().
 */
#include "pg_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "team_store_internal.h"

namespace quirelle::store {

namespace {

// Type OIDs of the parameters we send (pg_type.h).
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;

// Advisory lock keys: creating or migrating the schema; writing (held to commit).
constexpr std::int64_t kSchemaLock = 0x5175697265000001;
// Ids in the changes table are handed out before commit. Because writers take turns under this
// lock, a lower id cannot appear after a higher one has been read, so a client asking
// changes_since() for ids above its last one misses nothing.
constexpr std::int64_t kWriteLock = 0x5175697265000002;

// The LISTEN statement in connect() spells this name out, so the two must change together.
constexpr const char* kChannel = "quirelle_changes";

// Schema steps: kMigrations[v] takes version v to v + 1.
constexpr const char* kVersion1[] = {
    "CREATE TABLE schema_version (version integer NOT NULL)",
    "CREATE TABLE changes (id bigserial PRIMARY KEY, kind text NOT NULL, family bytea NOT NULL, "
    "project bytea NOT NULL DEFAULT '', author bytea NOT NULL, stamp text NOT NULL)",
    "CREATE TABLE notes (family bytea PRIMARY KEY, tags bytea NOT NULL, body bytea NOT NULL, "
    "author bytea NOT NULL, stamp text NOT NULL, version bigint NOT NULL)",
    "CREATE TABLE usage (family bytea NOT NULL, project bytea NOT NULL, used_at text NOT NULL, "
    "author bytea NOT NULL, stamp text NOT NULL, version bigint NOT NULL, "
    "PRIMARY KEY (family, project))",
    "CREATE TABLE licenses (family bytea PRIMARY KEY, status bytea NOT NULL, "
    "source bytea NOT NULL, note bytea NOT NULL, author bytea NOT NULL, stamp text NOT NULL, "
    "version bigint NOT NULL)",
    "CREATE TABLE license_history (id bigserial PRIMARY KEY, family bytea NOT NULL, "
    "from_status bytea NOT NULL, status bytea NOT NULL, source bytea NOT NULL, "
    "note bytea NOT NULL, author bytea NOT NULL, stamp text NOT NULL)",
    "CREATE INDEX license_history_family ON license_history (family, id)",
    "CREATE FUNCTION license_history_append_only() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN RAISE EXCEPTION 'the licence history is append-only'; END $$",
    "CREATE TRIGGER license_history_append_only BEFORE UPDATE OR DELETE OR TRUNCATE "
    "ON license_history FOR EACH STATEMENT EXECUTE FUNCTION license_history_append_only()",
};
// A half-open range of SQL statements, so that each step can have its own number of them.
struct Migration {
    const char* const* begin;
    const char* const* end;
};
constexpr Migration kMigrations[] = {{std::begin(kVersion1), std::end(kVersion1)}};
// Raising TEAM_SCHEMA_VERSION without adding a step, or the reverse, stops the build; connect()
// relies on this when it indexes kMigrations by version.
static_assert(std::size(kMigrations) == TEAM_SCHEMA_VERSION);

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Parameters in binary form: bytea and text as their bytes, int8 in network order.
class Params {
public:
    Params& bytes(std::string_view v) { return add(std::string(v), kByteaOid); }
    Params& text(std::string_view v) { return add(std::string(v), kTextOid); }
    // Writes the lowest byte last and shifts down: 258 becomes six zero bytes, then 1, then 2.
    // Going through the unsigned type keeps the shifts well defined for negative values.
    Params& int8(std::int64_t v) {
        std::string b(8, '\0');
        auto u = static_cast<std::uint64_t>(v);
        for (int i = 7; i >= 0; --i, u >>= 8) b[i] = static_cast<char>(u & 0xFF);
        return add(std::move(b), kInt8Oid);
    }
    int size() const { return static_cast<int>(values_.size()); }
    const Oid* types() const { return types_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }
    // The pointers lead into values_, so they hold only while this object lives and nothing more
    // is added. An empty string still gives a non-null pointer, which libpq sends as an empty
    // value and not as NULL.
    std::vector<const char*> pointers() const {
        std::vector<const char*> p;
        for (const std::string& v : values_) p.push_back(v.data());
        return p;
    }

private:
    // The length is taken before the string is moved away. The four vectors grow together, one
    // element per parameter, and format 1 means binary.
    Params& add(std::string v, Oid type) {
        lengths_.push_back(static_cast<int>(v.size()));
        values_.push_back(std::move(v));
        types_.push_back(type);
        formats_.push_back(1);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<Oid> types_;
    std::vector<int> lengths_, formats_;
};

// Results come in binary form: bytea and text are their bytes, int8 is network order.
std::string bytes(const PGresult* r, int row, int col) {
    // The length is passed explicitly because the bytes may contain zeros. An SQL NULL comes out
    // as an empty string.
    return std::string(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
}

std::int64_t int8(const PGresult* r, int row, int col) {
    // Anything that is not eight bytes wide reads as 0, including NULL and a four-byte integer.
    // Queries must therefore return bigint or cast with ::int8.
    if (PQgetlength(r, row, col) != 8) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | p[i];
    return static_cast<std::int64_t>(u);
}

std::string without(std::string message, const std::optional<std::string>& secret) {
    // An empty secret is skipped because find() would match it at every position and the loop
    // would not end.
    if (secret && !secret->empty()) {
        for (size_t at; (at = message.find(*secret)) != std::string::npos;) {
            message.replace(at, secret->size(), "********");
        }
    }
    // libpq ends its messages with a newline, which would spoil them inside a longer text.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// Column numbers follow kNoteSelect, where column 0 is the family; changing the select means
// changing these too.
SharedNote note_row(const PGresult* r, int i) {
    return {{bytes(r, i, 1), bytes(r, i, 2)}, {bytes(r, i, 3), bytes(r, i, 4), int8(r, i, 5)}};
}

// Column numbers follow kLicenseSelect, with the family again in column 0 and left to the caller.
SharedLicense license_row(const PGresult* r, int i) {
    return {{bytes(r, i, 1), bytes(r, i, 2), bytes(r, i, 3)},
            {bytes(r, i, 4), bytes(r, i, 5), int8(r, i, 6)}};
}

constexpr const char* kNoteSelect = "SELECT family, tags, body, author, stamp, version FROM notes";
constexpr const char* kLicenseSelect =
    "SELECT family, status, source, note, author, stamp, version FROM licenses";

}  // namespace

// ---------------------------------------------------------------- connection

struct PgTeamStore::Connection {
    // Owned by this object and closed in the destructor. It stays null until connect() fills it,
    // and PQfinish accepts null.
    PGconn* pg = nullptr;
    std::optional<std::string> secret;

    ~Connection() { PQfinish(pg); }

    // Throws TeamStoreOffline when the connection is gone, TeamStoreError for any other failure.
    Result run(const char* sql, const Params& params = {}) {
        // The array of pointers must outlive the call below, so it is a named local. The last
        // argument of PQexecParams, 1, asks for binary results, which bytes() and int8() expect.
        const std::vector<const char*> values = params.pointers();
        Result r(PQexecParams(pg, sql, params.size(), params.types(), values.data(),
                              params.lengths(), params.formats(), 1));
        // libpq returns no result at all when it runs out of memory or cannot send; that counts as
        // a failure, and the message then comes from the connection.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        std::string message =
            without(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(pg), secret);
        if (message.empty()) message = without(PQerrorMessage(pg), secret);
        // The connection's state after the failure decides the type: a lost connection can be
        // retried or queued, while a failed statement on a live one is reported to the caller.
        if (PQstatus(pg) == CONNECTION_BAD) throw TeamStoreOffline(message);
        throw TeamStoreError(message);
    }

    void exec(const char* sql) { run(sql); }

    // The lock belongs to the transaction and is released by its commit or rollback, so this must
    // be called after a Transaction has begun. Outside one it would be released as soon as the
    // statement ended.
    void lock(std::int64_t key) { run("SELECT pg_advisory_xact_lock($1)", Params().int8(key)); }
};

namespace {

// Rolled back unless committed; a connection that is already gone has nothing to roll back.
class Transaction {
public:
    template <class C>
    explicit Transaction(C& c) : pg_(c.pg) {
        c.exec("BEGIN");
    }
    ~Transaction() {
        // Uses PQexec directly because exec() throws on failure, and a destructor that throws
        // while another exception is passing ends the program. Early returns in the write
        // functions rely on this rollback to give up the lock.
        if (!committed_ && PQstatus(pg_) == CONNECTION_OK) PQclear(PQexec(pg_, "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    template <class C>
    void commit(C& c) {
        c.exec("COMMIT");
        // Set only after COMMIT has succeeded; if it throws, the destructor still tries to roll
        // back.
        committed_ = true;
    }

private:
    PGconn* pg_;
    bool committed_ = false;
};

}  // namespace

// Names the server for the outbox table. The separator after each part keeps neighbours apart:
// host "ab" with port "1" differs from host "a" with port "b1". Password, sslmode and author are
// left out, so changing them keeps the waiting edits attached. Changing the key's form would
// orphan the edits already stored.
std::string ServerSettings::outbox_key() const {
    std::string key;
    for (const std::string* part : {&host, &port, &dbname, &user, &service}) {
        key += *part;
        key += '\x1f';
    }
    return key;
}

PgTeamStore::PgTeamStore(ServerSettings settings, Store& local)
    : settings_(std::move(settings)),
      author_(!settings_.author.empty() ? settings_.author
              : !settings_.user.empty() ? settings_.user
                                        : default_author()),
      outbox_(local, settings_.outbox_key()) {
    // A server that is away does not stop the object from being built: edits are queued until a
    // later reconnect() works. A TeamStoreError, such as a refused password, still leaves the
    // constructor.
    try {
        connect();
    } catch (const TeamStoreOffline&) {
    }
}

PgTeamStore::~PgTeamStore() = default;

// Opens a connection, brings the schema up to date and starts listening. conn_ is assigned only at
// the very end, so a failure at any step leaves no half-prepared connection behind.
void PgTeamStore::connect() {
    std::vector<const char*> keys, values;
    // Only pointers are kept, so each value must be a variable that lives until the last libpq
    // call below; that is why timeout and application have names. Empty settings are left out so
    // that libpq applies its own defaults or the service file.
    const auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    const std::string timeout = std::to_string(CONNECT_TIMEOUT_S);
    const std::string application = "Quirelle";
    add("host", settings_.host);
    add("port", settings_.port);
    add("dbname", settings_.dbname);
    add("user", settings_.user);
    add("service", settings_.service);
    if (settings_.password) add("password", *settings_.password);
    add("sslmode", settings_.sslmode);
    add("connect_timeout", timeout);
    add("application_name", application);
    // libpq finds the end of both arrays by the null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // Held by a unique_ptr from the start, so each throw below closes the connection.
    auto c = std::make_unique<Connection>();
    c->secret = settings_.password;
    c->pg = PQconnectdbParams(keys.data(), values.data(), 0);
    if (c->pg == nullptr) throw TeamStoreError("out of memory while connecting to the team store");
    if (PQstatus(c->pg) != CONNECTION_OK) {
        const std::string message = without(PQerrorMessage(c->pg), settings_.password);
        // A server that answers and refuses (password, database, rights) is a mistake to
        // report; one that does not answer is only away.
        const PGPing ping = PQpingParams(keys.data(), values.data(), 0);
        // PQPING_REJECT means the server runs but takes no connections at the moment, for example
        // while starting up, so it counts as away too. Other answers, among them a ping that was
        // never attempted because of bad parameters, become errors.
        if (ping == PQPING_NO_RESPONSE || ping == PQPING_REJECT) throw TeamStoreOffline(message);
        throw TeamStoreError(message);
    }

    {
        Transaction tx(*c);
        // Two clients may meet an empty database together. The second waits here until the first
        // has committed, then finds the tables and creates nothing.
        c->lock(kSchemaLock);
        // to_regclass gives NULL for a missing table instead of an error, which would abort the
        // transaction. The count is then 0 and the version stays 0.
        Result exists =
            c->run("SELECT count(*) FROM pg_class WHERE oid = to_regclass('schema_version')");
        std::int64_t version = 0;
        if (int8(exists.get(), 0, 0) != 0) {
            // The column is a four-byte integer; without the cast int8() would read it as 0 and
            // the migrations would run again.
            Result v = c->run("SELECT max(version)::int8 FROM schema_version");
            version = int8(v.get(), 0, 0);
        }
        // Checked before any step runs, so an older program leaves newer tables untouched.
        if (version > TEAM_SCHEMA_VERSION) {
            throw TeamStoreError("the team store's tables are of a newer version of the program (" +
                                 std::to_string(version) + "); this one knows version " +
                                 std::to_string(TEAM_SCHEMA_VERSION));
        }
        // With version 0 and one known step, this runs kMigrations[0] and stops. PostgreSQL rolls
        // back table creation like any other change, so a failing statement leaves the schema as
        // it was.
        for (std::int64_t v = version; v < TEAM_SCHEMA_VERSION; ++v) {
            for (auto step = kMigrations[v].begin; step != kMigrations[v].end; ++step) {
                c->exec(*step);
            }
        }
        // At version 0 the table has just been created and holds no row yet, hence INSERT; later
        // migrations update the row that is there.
        if (version == 0) {
            c->run("INSERT INTO schema_version (version) VALUES ($1::int8)",
                   Params().int8(TEAM_SCHEMA_VERSION));
        } else if (version < TEAM_SCHEMA_VERSION) {
            c->run("UPDATE schema_version SET version = $1::int8",
                   Params().int8(TEAM_SCHEMA_VERSION));
        }
        tx.commit(*c);
    }
    // Listening belongs to the session, so each new connection has to ask again. Notifications
    // sent while there was no connection are not delivered later; changes_since() can still find
    // those edits.
    c->exec("LISTEN quirelle_changes");
    // With no author configured, edits carry the user name the connection was really made with,
    // which libpq may have taken from its defaults or the service file.
    if (settings_.author.empty()) author_ = PQuser(c->pg);
    conn_ = std::move(c);
}

// Tells whether a connection is held, not whether the server still answers: a dropped one counts
// as online until it is next used.
bool PgTeamStore::online() const {
    return conn_ != nullptr;
}

bool PgTeamStore::reconnect() {
    // PQstatus reports the last known state without asking the server, so true is no promise that
    // the next statement succeeds. Callers therefore try twice.
    if (conn_ && PQstatus(conn_->pg) == CONNECTION_OK) return true;
    conn_.reset();
    try {
        connect();
    } catch (const TeamStoreOffline&) {
        // Only an absent server gives false; a TeamStoreError from connect() passes through to the
        // caller.
        return false;
    }
    return true;
}

PgTeamStore::Connection& PgTeamStore::live() {
    if (!reconnect()) throw TeamStoreOffline("the team store's server cannot be reached");
    return *conn_;
}

// The descriptor changes with each new connection, so a caller that watches it must ask again
// after a reconnect.
int PgTeamStore::socket() const {
    return conn_ ? PQsocket(conn_->pg) : -1;
}

// Waits up to timeout_ms for edits by other clients and returns how many notifications arrived, 0
// on timeout or when offline. It does not reconnect; a connection lost while waiting is dropped,
// which online() then shows.
int PgTeamStore::wait_for_changes(int timeout_ms) {
    if (!conn_) return 0;
    PGconn* pg = conn_->pg;
    // PostgreSQL also delivers a client's own notifications to it; they are told apart by the
    // process id of the server backend and not counted.
    const int own = PQbackendPID(pg);
    int count = 0;
    const auto take = [&] {
        if (PQconsumeInput(pg) == 0) {
            // This frees pg. Both callers of take() return at once when it gives false, so pg is
            // not used again.
            conn_.reset();
            return false;
        }
        while (PGnotify* n = PQnotifies(pg)) {
            if (n->be_pid != own) ++count;
            PQfreemem(n);
        }
        return true;
    };
    // Notifications may have arrived along with the answers to earlier statements. They are
    // already read off the socket, so poll() would not wake for them and they are collected first.
    if (!take() || count > 0) return count;
    using clock = std::chrono::steady_clock;
    // A fixed deadline keeps the client's own notifications from stretching the wait: with 1000 ms
    // and one of them after 300, the next poll gets about 700.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return count;
        pollfd fd{PQsocket(pg), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll() is no reason to stop; the loop works out the time left
        // and waits again.
        if (ready < 0 && errno != EINTR) return count;
        if (ready > 0 && (!take() || count > 0)) return count;
    }
}

// ---------------------------------------------------------------- writes

template <class Out>
Out PgTeamStore::send_or_queue(const OutboxEntry& edit,
                               Out (PgTeamStore::*write)(const OutboxEntry&)) {
    // Edits go out in the order they were made: while older ones wait, this one waits
    // behind them (replacing a waiting edit of the same row) until flush_outbox().
    const bool behind = outbox_.has_pending();
    // A connection the server dropped (a restart) shows only when used: one new try.
    for (int attempt = 0; attempt < 2 && !behind && reconnect(); ++attempt) {
        try {
            // A conflict is returned to the caller and not queued. Only a lost connection leads to
            // a further try; a TeamStoreError leaves the function with the edit unqueued.
            return (this->*write)(edit);
        } catch (const TeamStoreOffline&) {
            conn_.reset();
        }
    }
    // Reached when older edits are waiting, when the server is away, or when both tries lost their
    // connection.
    outbox_.queue(edit);
    // write_usage returns a bare outcome, while the other two return one together with a row,
    // which is empty for a queued edit.
    if constexpr (std::is_same_v<Out, SaveOutcome>) {
        return SaveOutcome::queued;
    } else {
        return Out{SaveOutcome::queued, std::nullopt};
    }
}

// Writes one note if nobody has changed it since the version the edit started from. Needs a live
// conn_, which both callers ensure through reconnect(). An entry with empty tags and body means
// deletion.
Saved<SharedNote> PgTeamStore::write_note(const OutboxEntry& e) {
    Connection& c = *conn_;
    const bool blank = e.note.tags.empty() && e.note.body.empty();
    Transaction tx(c);
    // Must come before the read: two writers could otherwise both see the same version and the
    // second would overwrite the first unnoticed.
    c.lock(kWriteLock);
    std::optional<SharedNote> current;
    {
        Result r = c.run((std::string(kNoteSelect) + " WHERE family = $1").c_str(),
                         Params().bytes(e.family));
        if (PQntuples(r.get()) > 0) current = note_row(r.get(), 0);
    }
    // A missing row counts as version 0. If the edit started from 12 and the row is now at 15,
    // nothing is written and the current row goes back. An edit of a row deleted meanwhile
    // conflicts as well, with an empty row.
    if ((current ? current->row.version : 0) != e.base_version) {
        return {SaveOutcome::conflict, current};
    }
    // Deleting what is not there succeeds without a change entry or a notification.
    if (blank && !current) return {SaveOutcome::saved, std::nullopt};
    Result change = c.run(
        "INSERT INTO changes (kind, family, author, stamp) VALUES ('note', $1, $2, $3) "
        "RETURNING id",
        Params().bytes(e.family).bytes(e.author).text(e.stamp));
    // The id of the change becomes the row's version. One counter serves all kinds, so a note may
    // go from version 12 straight to 15, and a row made again after deletion never gets an old
    // number back.
    const std::int64_t version = int8(change.get(), 0, 0);
    std::optional<SharedNote> saved;
    if (blank) {
        c.run("DELETE FROM notes WHERE family = $1", Params().bytes(e.family));
    } else {
        c.run(
            "INSERT INTO notes (family, tags, body, author, stamp, version) "
            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (family) DO UPDATE SET "
            "tags = excluded.tags, body = excluded.body, author = excluded.author, "
            "stamp = excluded.stamp, version = excluded.version",
            Params()
                .bytes(e.family)
                .bytes(e.note.tags)
                .bytes(e.note.body)
                .bytes(e.author)
                .text(e.stamp)
                .int8(version));
        saved = SharedNote{e.note, {e.author, e.stamp, version}};
    }
    // PostgreSQL delivers a notification only on commit, so a listener that reads on receiving it
    // finds the new row, and a rollback sends nothing.
    c.run("SELECT pg_notify($1, $2)", Params().text(kChannel).text(std::to_string(version)));
    tx.commit(c);
    return {SaveOutcome::saved, saved};
}

// Follows the same steps as write_note(), with the same version check, and adds an entry to the
// licence history in the same transaction, so the row and its history cannot disagree.
Saved<SharedLicense> PgTeamStore::write_license(const OutboxEntry& e) {
    Connection& c = *conn_;
    const LicenseRecord& rec = e.license;
    const bool blank = rec.status.empty() && rec.source.empty() && rec.note.empty();
    Transaction tx(c);
    c.lock(kWriteLock);
    std::optional<SharedLicense> current;
    {
        Result r = c.run((std::string(kLicenseSelect) + " WHERE family = $1").c_str(),
                         Params().bytes(e.family));
        if (PQntuples(r.get()) > 0) current = license_row(r.get(), 0);
    }
    // Tested before the history insert, so a refused edit leaves no trace there.
    if ((current ? current->row.version : 0) != e.base_version) {
        return {SaveOutcome::conflict, current};
    }
    if (blank && !current) return {SaveOutcome::saved, std::nullopt};
    Result change = c.run(
        "INSERT INTO changes (kind, family, author, stamp) VALUES ('license', $1, $2, $3) "
        "RETURNING id",
        Params().bytes(e.family).bytes(e.author).text(e.stamp));
    const std::int64_t version = int8(change.get(), 0, 0);
    // Clearing a ruling is recorded too, with an empty new status. The old status comes from the
    // row read under the lock and is empty for a first ruling.
    c.run(
        "INSERT INTO license_history (family, from_status, status, source, note, author, stamp) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7)",
        Params()
            .bytes(e.family)
            .bytes(current ? current->record.status : std::string())
            .bytes(rec.status)
            .bytes(rec.source)
            .bytes(rec.note)
            .bytes(e.author)
            .text(e.stamp));
    std::optional<SharedLicense> saved;
    if (blank) {
        c.run("DELETE FROM licenses WHERE family = $1", Params().bytes(e.family));
    } else {
        c.run(
            "INSERT INTO licenses (family, status, source, note, author, stamp, version) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (family) DO UPDATE SET "
            "status = excluded.status, source = excluded.source, note = excluded.note, "
            "author = excluded.author, stamp = excluded.stamp, version = excluded.version",
            Params()
                .bytes(e.family)
                .bytes(rec.status)
                .bytes(rec.source)
                .bytes(rec.note)
                .bytes(e.author)
                .text(e.stamp)
                .int8(version));
        saved = SharedLicense{rec, {e.author, e.stamp, version}};
    }
    c.run("SELECT pg_notify($1, $2)", Params().text(kChannel).text(std::to_string(version)));
    tx.commit(c);
    return {SaveOutcome::saved, saved};
}

// Adds or removes one project use without comparing versions, so it never reports a conflict:
// e.base_version is not read, and the last edit wins.
SaveOutcome PgTeamStore::write_usage(const OutboxEntry& e) {
    Connection& c = *conn_;
    Transaction tx(c);
    c.lock(kWriteLock);
    if (e.kind == OutboxEntry::Kind::usage_remove) {
        Result gone = c.run("DELETE FROM usage WHERE family = $1 AND project = $2 RETURNING 1",
                            Params().bytes(e.family).bytes(e.project));
        // Someone else has already removed the row, so the wish is fulfilled and no change is
        // logged.
        if (PQntuples(gone.get()) == 0) return SaveOutcome::saved;
    }
    Result change = c.run(
        "INSERT INTO changes (kind, family, project, author, stamp) "
        "VALUES ('usage', $1, $2, $3, $4) RETURNING id",
        Params().bytes(e.family).bytes(e.project).bytes(e.author).text(e.stamp));
    const std::int64_t version = int8(change.get(), 0, 0);
    if (e.kind == OutboxEntry::Kind::usage_add) {
        // $3 is bound once and used for both used_at and stamp. Adding a use that exists already
        // renews its time, author and version.
        c.run(
            "INSERT INTO usage (family, project, used_at, author, stamp, version) "
            "VALUES ($1, $2, $3, $4, $3, $5) ON CONFLICT (family, project) DO UPDATE SET "
            "used_at = excluded.used_at, author = excluded.author, stamp = excluded.stamp, "
            "version = excluded.version",
            Params().bytes(e.family).bytes(e.project).text(e.stamp).bytes(e.author).int8(version));
    }
    c.run("SELECT pg_notify($1, $2)", Params().text(kChannel).text(std::to_string(version)));
    tx.commit(c);
    return SaveOutcome::saved;
}

Saved<SharedNote> PgTeamStore::save_note(std::string_view family, std::string_view tags,
                                         std::string_view body, std::int64_t base_version) {
    const team::NoteInput in = team::note_input(tags, body);
    OutboxEntry e;
    e.kind = OutboxEntry::Kind::note;
    e.family = family;
    // A blank input leaves e.note empty, which write_note() takes as a request to delete the note.
    if (!in.blank) e.note = {in.tags, in.body};
    e.base_version = base_version;
    e.author = author_;
    e.stamp = now_stamp();
    return send_or_queue(e, &PgTeamStore::write_note);
}

Saved<SharedLicense> PgTeamStore::save_license(std::string_view family, const LicenseRecord& record,
                                               std::int64_t base_version) {
    // The record is sent and queued as team::license_input() returns it, not as the caller passed
    // it.
    const team::LicenseInput in = team::license_input(record);
    OutboxEntry e;
    e.kind = OutboxEntry::Kind::license;
    e.family = family;
    e.license = in.record;
    e.base_version = base_version;
    e.author = author_;
    e.stamp = now_stamp();
    return send_or_queue(e, &PgTeamStore::write_license);
}

// False means that nothing is left of the project name after stripping, and nothing is sent. True
// covers both a sent and a queued edit; the outcome is not passed on.
bool PgTeamStore::add_usage(std::string_view family, std::string_view project) {
    OutboxEntry e;
    e.kind = OutboxEntry::Kind::usage_add;
    e.family = family;
    e.project = strip_spaces(project);
    if (e.project.empty()) return false;
    e.author = author_;
    e.stamp = now_stamp();
    send_or_queue(e, &PgTeamStore::write_usage);
    return true;
}

void PgTeamStore::remove_usage(std::string_view family, std::string_view project) {
    OutboxEntry e;
    e.kind = OutboxEntry::Kind::usage_remove;
    e.family = family;
    // Taken as given, unlike in add_usage(), so it has to match the stored name exactly.
    e.project = project;
    e.author = author_;
    e.stamp = now_stamp();
    send_or_queue(e, &PgTeamStore::write_usage);
}

// ---------------------------------------------------------------- reads

template <class F>
auto PgTeamStore::guarded(F read) -> decltype(read(std::declval<Connection&>())) {
    // The function passed in may run twice, so it must build its result from scratch each time.
    // Only a lost connection leads to the second run; a TeamStoreError goes straight to the
    // caller.
    try {
        return read(live());
    } catch (const TeamStoreOffline&) {
        conn_.reset();
    }
    // A connection the server dropped (a restart) shows only when used: one new try.
    try {
        return read(live());
    } catch (const TeamStoreOffline&) {
        conn_.reset();
        // Reads have nothing local to fall back on, so the caller learns that the server is away.
        throw;
    }
}

std::map<std::string, SharedNote> PgTeamStore::notes() {
    return guarded([](Connection& c) {
        Result r = c.run(kNoteSelect);
        std::map<std::string, SharedNote> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            // The key comes from column 0, which note_row() leaves out.
            out.insert_or_assign(bytes(r.get(), i, 0), note_row(r.get(), i));
        }
        return out;
    });
}

std::optional<SharedNote> PgTeamStore::note(std::string_view family) {
    return guarded([&](Connection& c) -> std::optional<SharedNote> {
        Result r = c.run((std::string(kNoteSelect) + " WHERE family = $1").c_str(),
                         Params().bytes(family));
        // No row means that no such note is stored, which differs from an absent server: that one
        // throws.
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return note_row(r.get(), 0);
    });
}

std::vector<ProjectUse> PgTeamStore::usage() {
    return guarded([](Connection& c) {
        Result r = c.run(
            "SELECT family, project, used_at, author, stamp, version FROM usage "
            "ORDER BY family, project");
        std::vector<ProjectUse> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const PGresult* p = r.get();
            out.push_back({bytes(p, i, 0),
                           bytes(p, i, 1),
                           bytes(p, i, 2),
                           {bytes(p, i, 3), bytes(p, i, 4), int8(p, i, 5)}});
        }
        return out;
    });
}

std::map<std::string, SharedLicense> PgTeamStore::licenses() {
    return guarded([](Connection& c) {
        Result r = c.run(kLicenseSelect);
        std::map<std::string, SharedLicense> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            out.insert_or_assign(bytes(r.get(), i, 0), license_row(r.get(), i));
        }
        return out;
    });
}

// Ordered by id, so the oldest ruling comes first.
std::vector<Ruling> PgTeamStore::license_history(std::string_view family) {
    return guarded([&](Connection& c) {
        Result r = c.run(
            "SELECT id, family, from_status, status, source, note, author, stamp "
            "FROM license_history WHERE family = $1 ORDER BY id",
            Params().bytes(family));
        std::vector<Ruling> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const PGresult* p = r.get();
            out.push_back({int8(p, i, 0),
                           bytes(p, i, 1),
                           bytes(p, i, 2),
                           {bytes(p, i, 3), bytes(p, i, 4), bytes(p, i, 5)},
                           bytes(p, i, 6),
                           bytes(p, i, 7)});
        }
        return out;
    });
}

// The bound is exclusive: with ids 5, 8 and 9, asking after 5 gives 8 and 9. Gaps are normal,
// because an id taken by a rolled back transaction is not used again.
std::vector<Change> PgTeamStore::changes_since(std::int64_t after_id) {
    return guarded([&](Connection& c) {
        Result r = c.run(
            "SELECT id, kind, family, project, author, stamp FROM changes WHERE id > $1 "
            "ORDER BY id",
            Params().int8(after_id));
        std::vector<Change> out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const PGresult* p = r.get();
            const auto kind = team::kind_from_name(bytes(p, i, 1));
            if (!kind) continue;  // a kind of a later version of the program
            out.push_back({int8(p, i, 0), *kind, bytes(p, i, 2), bytes(p, i, 3), bytes(p, i, 4),
                           bytes(p, i, 5)});
        }
        return out;
    });
}

// ---------------------------------------------------------------- outbox

FlushReport PgTeamStore::flush_outbox() {
    // Sends the waiting edits oldest first and reports how many arrived, which were refused, and
    // whether the queue was worked through. Refused edits stay in the outbox, marked, and are not
    // counted as sent.
    FlushReport report;
    // Each edit by the rule it was made under: a conflict comes back with their row.
    const auto send = [this](const OutboxEntry& e) -> std::optional<OutboxConflict> {
        OutboxConflict conflict{e, {}, {}};
        bool refused = false;
        switch (e.kind) {
            case OutboxEntry::Kind::note: {
                Saved<SharedNote> s = write_note(e);
                refused = s.outcome == SaveOutcome::conflict;
                conflict.their_note = std::move(s.row);
                break;
            }
            case OutboxEntry::Kind::license: {
                Saved<SharedLicense> s = write_license(e);
                refused = s.outcome == SaveOutcome::conflict;
                conflict.their_license = std::move(s.row);
                break;
            }
            case OutboxEntry::Kind::usage_add:
            case OutboxEntry::Kind::usage_remove:
                // Has no conflict outcome, so its result needs no look and refused stays false.
                write_usage(e);
                break;
        }
        if (!refused) return std::nullopt;
        // The entry was read while still waiting; this brings the copy in line with the mark that
        // is set in the outbox below.
        conflict.ours.conflict = true;
        return conflict;
    };
    // pending() returns a copy, so entries can be removed and marked during the loop.
    for (const OutboxEntry& e : outbox_.pending()) {
        std::optional<OutboxConflict> refused;
        bool delivered = false;
        // A connection the server dropped (a restart) shows only when used: one new try.
        for (int attempt = 0; attempt < 2 && !delivered && reconnect(); ++attempt) {
            try {
                refused = send(e);
                delivered = true;
            } catch (const TeamStoreOffline&) {
                conn_.reset();
            }
        }
        // Stops at the first edit that could not be delivered. It and the ones after it stay
        // queued in their order, and a later call starts again from there.
        if (!delivered) {
            report.complete = false;
            break;
        }
        if (refused) {
            // Marking it keeps the next flush from sending it again with the same outdated
            // version.
            outbox_.mark_conflict(e.id);
            report.conflicts.push_back(std::move(*refused));
        } else {
            // Removed only after the server has committed, so an interruption before that point
            // keeps the edit.
            outbox_.remove(e.id);
            ++report.sent;
        }
    }
    return report;
}

// Counts waiting edits only; refused ones are listed by outbox_conflicts().
int PgTeamStore::pending_edits() {
    return static_cast<int>(outbox_.pending().size());
}

std::vector<OutboxEntry> PgTeamStore::outbox_conflicts() {
    return outbox_.conflicts();
}

void PgTeamStore::drop_outbox_entry(std::int64_t id) {
    outbox_.remove(id);
}

std::int64_t PgTeamStore::keep_refused(const OutboxEntry& entry) {
    return outbox_.keep_refused(entry);
}

// ---------------------------------------------------------------- sharing local rows

ShareReport PgTeamStore::share_from(TeamStore& local) {
    // Read once before the transaction, so a second run after a lost connection works from the
    // same rows and the write lock is not held meanwhile.
    const auto notes = local.notes();
    const auto licenses = local.licenses();
    const auto uses = local.usage();
    return guarded([&](Connection& c) {
        // Created inside the function because guarded() may run it twice; the counts then start
        // again from 0.
        ShareReport report;
        Transaction tx(c);
        // Held to the end, so a row that has() did not find cannot be added by another client's
        // write before the insert.
        c.lock(kWriteLock);
        std::int64_t last = 0;
        // Logs one change and returns its id as the version of the row to be copied; the latest id
        // is also kept for the notification at the end.
        const auto change = [&](std::string_view kind, const std::string& family,
                                const std::string& project, const std::string& author,
                                const std::string& stamp) {
            Result r = c.run(
                "INSERT INTO changes (kind, family, project, author, stamp) "
                "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                Params().text(kind).bytes(family).bytes(project).bytes(author).text(stamp));
            return last = int8(r.get(), 0, 0);
        };
        // Rows without an author are credited to the current one, and rows that have one keep it.
        const auto who = [&](const RowStamp& row) {
            return row.author.empty() ? author_ : row.author;
        };
        // Called once per row and stored in a local, so the change entry and the row carry the
        // same stamp even when the time is taken now.
        const auto when = [&](const RowStamp& row) {
            return row.stamp.empty() ? now_stamp() : row.stamp;
        };
        const auto has = [&](const char* sql, Params params) {
            return PQntuples(c.run(sql, params).get()) > 0;
        };

        for (const auto& [family, n] : notes) {
            if (has("SELECT 1 FROM notes WHERE family = $1", Params().bytes(family))) {
                ++report.notes_kept;
                continue;
            }
            const std::string author = who(n.row), stamp = when(n.row);
            const std::int64_t v = change("note", family, {}, author, stamp);
            // A plain insert is enough, as the check above and the lock rule out an existing row.
            c.run(
                "INSERT INTO notes (family, tags, body, author, stamp, version) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                Params()
                    .bytes(family)
                    .bytes(n.note.tags)
                    .bytes(n.note.body)
                    .bytes(author)
                    .text(stamp)
                    .int8(v));
            ++report.notes_copied;
        }
        for (const auto& [family, l] : licenses) {
            if (has("SELECT 1 FROM licenses WHERE family = $1", Params().bytes(family))) {
                ++report.licenses_kept;
                continue;
            }
            const std::string author = who(l.row), stamp = when(l.row);
            const std::int64_t v = change("license", family, {}, author, stamp);
            c.run(
                "INSERT INTO licenses (family, status, source, note, author, stamp, version) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                Params()
                    .bytes(family)
                    .bytes(l.record.status)
                    .bytes(l.record.source)
                    .bytes(l.record.note)
                    .bytes(author)
                    .text(stamp)
                    .int8(v));
            // Only the current ruling is carried over, as a first entry with an empty previous
            // status; the other store's own history is not read.
            c.run(
                "INSERT INTO license_history (family, from_status, status, source, note, "
                "author, stamp) VALUES ($1, '', $2, $3, $4, $5, $6)",
                Params()
                    .bytes(family)
                    .bytes(l.record.status)
                    .bytes(l.record.source)
                    .bytes(l.record.note)
                    .bytes(author)
                    .text(stamp));
            ++report.licenses_copied;
        }
        for (const ProjectUse& u : uses) {
            // A use is identified by family and project together, so one family can have some
            // projects copied and others kept.
            if (has("SELECT 1 FROM usage WHERE family = $1 AND project = $2",
                    Params().bytes(u.family).bytes(u.project))) {
                ++report.usage_kept;
                continue;
            }
            const std::string author = who(u.row), stamp = when(u.row);
            const std::int64_t v = change("usage", u.family, u.project, author, stamp);
            // used_at keeps its own value here, while write_usage() sets it equal to the stamp.
            c.run(
                "INSERT INTO usage (family, project, used_at, author, stamp, version) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                Params()
                    .bytes(u.family)
                    .bytes(u.project)
                    .text(u.used_at)
                    .bytes(author)
                    .text(stamp)
                    .int8(v));
            ++report.usage_copied;
        }
        // One notification covers the whole batch, since listeners can fetch the rest through
        // changes_since(). Ids start at 1, so 0 means that nothing was copied and nobody needs
        // waking.
        if (last != 0) {
            c.run("SELECT pg_notify($1, $2)", Params().text(kChannel).text(std::to_string(last)));
        }
        tx.commit(c);
        return report;
    });
}

}  // namespace quirelle::store
