#pragma once
// Edits meant for a team server that could not be sent: kept in the local SQLite file
// (table team_outbox) until the server is back, across restarts. One server's edits never go
// to another (`server` names it). A second edit of the same row while the first still waits
// replaces it and keeps the version the first started from, so a person's own offline edits
// never conflict with each other. An edit the server refused for a conflict stays, marked,
// until the caller has dealt with it.

#include <cstdint>
#include <string>
#include <vector>

#include "team_store.h"

namespace quirelle::store {

struct OutboxEntry {
    enum class Kind { note, license, usage_add, usage_remove };
    std::int64_t id = 0;
    Kind kind = Kind::note;
    std::string family;
    std::string project;    // usage
    Note note;              // note
    LicenseRecord license;  // license
    std::int64_t base_version = 0;
    std::string author;
    std::string stamp;  // when the edit was made
    bool conflict = false;
    bool operator==(const OutboxEntry&) const = default;
};

class Outbox {
public:
    Outbox(Store& store, std::string server);

    void queue(const OutboxEntry& entry);
    bool has_pending();
    std::vector<OutboxEntry> pending();    // oldest first
    std::vector<OutboxEntry> conflicts();  // oldest first
    void mark_conflict(std::int64_t id);
    // An edit the server refused, kept until the user chooses between it and theirs; its id.
    std::int64_t keep_refused(const OutboxEntry& entry);
    void remove(std::int64_t id);

private:
    Store& store_;
    std::string server_;
};

}  // namespace quirelle::store
