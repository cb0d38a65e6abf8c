#pragma once
// The connection to a studio's team server, kept on a thread of its own: connecting and
// reconnecting may block for the connect timeout, and nothing that may block runs on the
// event loop. The link reads the shared kinds whole when it connects and again after every
// change in the server's feed (a teammate's, or one of ours), sends the edits it is given in
// order (an edit made while the server is gone waits in the local outbox and is sent when it
// is back) and says what happened through its events, which run on the link's thread.
//
// A build without the team store's server backend has a link that refuses every server.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outbox.h"
#include "team_store.h"

namespace quirelle::app {

// What the "Team store…" dialog asks for. Everything but the password is kept in the local
// settings; the password is for this run only.
struct TeamServer {
    std::string host;
    std::string port;
    std::string dbname;
    std::string user;
    std::string sslmode = "prefer";
    std::string author;  // empty: the login name the server knows
    std::optional<std::string> password;
};

// The shared kinds as the server held them at one moment.
struct TeamSnapshot {
    std::map<std::string, store::SharedNote> notes;
    std::vector<store::ProjectUse> usage;
    std::map<std::string, store::SharedLicense> licenses;
    std::string author;  // the name written into the rows we change
    // How many of the edits given to the link had been dealt with when it was read: a reading
    // that misses some would undo them in the window until the next one.
    std::uint64_t edits_done = 0;
};

// An edit the server refused because the row had moved on: ours, and their row now
// (nullopt: they cleared it). Ours stays in the outbox, marked (its id in `ours.id`), until
// the user chooses: it survives closing the program and is reported again at the next start.
struct TeamConflict {
    store::OutboxEntry ours;
    std::optional<store::SharedNote> their_note;
    std::optional<store::SharedLicense> their_license;
};

class TeamLink {
public:
    struct Events {
        std::function<void(TeamSnapshot)> snapshot;
        // Online or not, and how many edits wait in the outbox.
        std::function<void(bool online, int waiting)> state;
        std::function<void(TeamConflict)> conflict;
        // The server answered but refused (password, database, rights): the link has ended.
        std::function<void(std::string)> failed;
        // A family's rulings, oldest first, as asked for by `read_history`.
        std::function<void(std::string family, std::vector<store::Ruling>)> history;
        // "Share my notes and rulings" done (nullopt: the server was gone; nothing copied).
        std::function<void(std::optional<store::ShareReport>)> shared;
    };

    virtual ~TeamLink() = default;
    // Sent after the edits given before it; while the server is gone, kept in the outbox.
    virtual void send(store::OutboxEntry edit) = 0;
    // Copies the local file's notes, rulings and project uses up once, after the edits given
    // before; where the server has a row already, the server's stays.
    virtual void share_local() = 0;
    // A refused edit the user has not chosen on, kept in the outbox as a conflict.
    virtual void keep_refused(store::OutboxEntry edit) = 0;
    // The refused edit with outbox id `id` is settled (kept over theirs or dropped).
    virtual void settle(std::int64_t id) = 0;
    // Reads the family's rulings (said through `history`; nothing while the server is gone).
    virtual void read_history(std::string family) = 0;
    // Sends what was given, then ends the thread (an edit that cannot go waits in the outbox).
    virtual void stop() = 0;
};

// `local_file`: the annotation store's file, where the outbox lives; the link opens its own
// connection to it.
std::unique_ptr<TeamLink> open_team_link(TeamServer server, std::filesystem::path local_file,
                                         TeamLink::Events events);

// Connects once: nothing when the server took us, else why not (the database's own words,
// never the password). Blocks up to the connect timeout: call it off the event loop.
std::optional<std::string> try_team_server(const TeamServer& server,
                                           const std::filesystem::path& local_file);

}  // namespace quirelle::app
