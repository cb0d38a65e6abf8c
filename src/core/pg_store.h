#pragma once
// The team store on a studio's PostgreSQL server (libpq).
//
// Connection values go to libpq as keyword/value arrays, never into a connection string or
// SQL. The password comes the standard libpq ways (~/.pgpass, PGPASSFILE, a service file) or
// is given for this run only; it is kept in memory for reconnecting and never written
// anywhere or put into an error text. The first connection creates or migrates the schema
// under an advisory lock; the schema's version is the one row of schema_version.
//
// Text is stored as bytea, so every byte (NULs included, or text that is not UTF-8) comes
// back as it went in. Writes are serialised by a second advisory lock held to commit, so the
// change feed's ids are committed in order and a reader that asks for "after N" misses none.
// Each write notifies channel quirelle_changes with the change's id.
//
// Server gone: reads throw TeamStoreOffline; edits go to the outbox in the local file and
// flush_outbox() sends them when the server is back, by the same version rule. While edits
// wait there, new edits queue behind them, so that they reach the server in the order they
// were made. Not for use from two threads at once: one object per thread.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "outbox.h"
#include "team_store.h"

typedef struct pg_conn PGconn;

namespace quirelle::store {

struct ServerSettings {
    std::string host;  // a host name, or a folder holding the server's Unix socket
    std::string port;
    std::string dbname;
    std::string user;     // empty: libpq's default (the login name)
    std::string service;  // a section of the libpq service file
    std::string sslmode = "prefer";
    std::string author;  // empty: the user name the server knows this connection by
    std::optional<std::string> password;  // this run only

    // Names the server for the outbox: host, port, database, user, service.
    std::string outbox_key() const;
};

inline constexpr int CONNECT_TIMEOUT_S = 3;
inline constexpr int TEAM_SCHEMA_VERSION = 1;

struct OutboxConflict {
    OutboxEntry ours;
    std::optional<SharedNote> their_note;        // a note edit: their row (nullopt: cleared)
    std::optional<SharedLicense> their_license;  // a licence edit
};

struct FlushReport {
    int sent = 0;
    std::vector<OutboxConflict> conflicts;
    bool complete = true;  // false: the server went away again; the rest still waits
};

class PgTeamStore final : public TeamStore {
public:
    // Connects and creates or migrates the schema. An unreachable server is no error: the
    // store starts offline. A server that answers but refuses (password, database, rights)
    // throws TeamStoreError.
    PgTeamStore(ServerSettings settings, Store& local);
    ~PgTeamStore() override;
    PgTeamStore(const PgTeamStore&) = delete;
    PgTeamStore& operator=(const PgTeamStore&) = delete;

    bool online() const;
    // Tries the server again (when offline); true when online afterwards.
    bool reconnect();

    // Readable when a notification has arrived (for a socket notifier); -1 while offline.
    int socket() const;
    // Waits up to `timeout_ms` for teammates' notifications (their changes, not this
    // connection's own) and returns how many arrived; 0 at once while offline.
    int wait_for_changes(int timeout_ms);

    // Sends the outbox, oldest first. Conflicts stay in the outbox, marked, with their row.
    FlushReport flush_outbox();
    int pending_edits();
    std::vector<OutboxEntry> outbox_conflicts();
    void drop_outbox_entry(std::int64_t id);
    // A save the server refused, kept in the outbox as a conflict; its id.
    std::int64_t keep_refused(const OutboxEntry& entry);

    // Copies `local`'s notes, rulings and project uses up once, in one transaction; where
    // the server already has a row, the server's row stays.
    ShareReport share_from(TeamStore& local);

    const std::string& author() const override { return author_; }

    std::map<std::string, SharedNote> notes() override;
    std::optional<SharedNote> note(std::string_view family) override;
    Saved<SharedNote> save_note(std::string_view family, std::string_view tags,
                                std::string_view body, std::int64_t base_version) override;

    std::vector<ProjectUse> usage() override;
    bool add_usage(std::string_view family, std::string_view project) override;
    void remove_usage(std::string_view family, std::string_view project) override;

    std::map<std::string, SharedLicense> licenses() override;
    Saved<SharedLicense> save_license(std::string_view family, const LicenseRecord& record,
                                      std::int64_t base_version) override;
    std::vector<Ruling> license_history(std::string_view family) override;

    std::vector<Change> changes_since(std::int64_t after_id) override;

private:
    struct Connection;
    void connect();
    Connection& live();
    Saved<SharedNote> write_note(const OutboxEntry& edit);
    Saved<SharedLicense> write_license(const OutboxEntry& edit);
    SaveOutcome write_usage(const OutboxEntry& edit);
    template <class Out>
    Out send_or_queue(const OutboxEntry& edit, Out (PgTeamStore::*write)(const OutboxEntry&));
    // Runs a read on the live connection; a connection found gone is dropped.
    template <class F>
    auto guarded(F read) -> decltype(read(std::declval<Connection&>()));

    ServerSettings settings_;
    std::string author_;
    Outbox outbox_;
    std::unique_ptr<Connection> conn_;
};

}  // namespace quirelle::store
