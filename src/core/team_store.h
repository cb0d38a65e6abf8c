#pragma once
// The annotations a studio shares: notes and tags, project usage, licence rulings with their
// history, and a feed of changes. Two backends: LocalTeamStore (the embedded SQLite file, the
// default) and PgTeamStore (a studio's PostgreSQL server, with an outbox in the local file
// for edits made while the server is gone). Favourites and settings stay personal and are
// not here.
//
// Every shared row records who changed it last (a display name), when (store stamp text) and
// its version: the id of the change that wrote it, so versions only grow, across deletion
// and re-creation too. A save names the version its editor started from (0: no row then);
// when the row has moved on since, nothing is written and the row as it is now comes back,
// so the caller can keep both texts.
//
// Text is stored byte for byte: quotes, backslashes, NULs, any length; values are only ever
// bound as parameters.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace quirelle::store {

struct RowStamp {
    std::string author;
    std::string stamp;         // format_stamp form
    std::int64_t version = 0;  // the change that wrote the row
    bool operator==(const RowStamp&) const = default;
};

struct SharedNote {
    Note note;
    RowStamp row;
    bool operator==(const SharedNote&) const = default;
};

struct SharedLicense {
    LicenseRecord record;
    RowStamp row;
    bool operator==(const SharedLicense&) const = default;
};

struct ProjectUse {
    std::string family;
    std::string project;
    std::string used_at;
    RowStamp row;
    bool operator==(const ProjectUse&) const = default;
};

// One licence ruling as it was made; the history only ever grows. Clearing a record is a
// ruling too (all fields empty).
struct Ruling {
    std::int64_t id = 0;  // order of rulings
    std::string family;
    std::string from_status;
    LicenseRecord record;
    std::string author;
    std::string stamp;
    bool operator==(const Ruling&) const = default;
};

enum class ChangeKind { note, usage, license };

struct Change {
    std::int64_t id = 0;
    ChangeKind kind = ChangeKind::note;
    std::string family;
    std::string project;  // usage changes only
    std::string author;
    std::string stamp;
    bool operator==(const Change&) const = default;
};

enum class SaveOutcome {
    saved,     // written; `row` is the row now stored (nullopt: it was cleared)
    conflict,  // the row had moved on; nothing written; `row` is theirs (nullopt: they cleared it)
    queued,    // the server is gone: kept in the outbox, sent by a later flush
};

template <class Row>
struct Saved {
    SaveOutcome outcome = SaveOutcome::saved;
    std::optional<Row> row;
};

// What "share my notes and rulings" did: rows copied up, and rows left as they were because
// the server already had one for that family (or family and project).
struct ShareReport {
    int notes_copied = 0, notes_kept = 0;
    int licenses_copied = 0, licenses_kept = 0;
    int usage_copied = 0, usage_kept = 0;
    bool operator==(const ShareReport&) const = default;
};

// A failure of the team store: the database's own message, never a password.
class TeamStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server cannot be reached; reads fail with this, writes go to the outbox instead.
class TeamStoreOffline : public TeamStoreError {
public:
    using TeamStoreError::TeamStoreError;
};

class TeamStore {
public:
    virtual ~TeamStore() = default;

    // The name written into the rows this store changes.
    virtual const std::string& author() const = 0;

    // Notes and tags. Saving blank tags and body clears the note.
    virtual std::map<std::string, SharedNote> notes() = 0;
    virtual std::optional<SharedNote> note(std::string_view family) = 0;
    virtual Saved<SharedNote> save_note(std::string_view family, std::string_view tags,
                                        std::string_view body, std::int64_t base_version) = 0;

    // Projects and their use stamps. Adding stamps the use again; no conflicts: both are
    // the same whoever does them last. A blank project name is refused (false).
    virtual std::vector<ProjectUse> usage() = 0;
    virtual bool add_usage(std::string_view family, std::string_view project) = 0;
    virtual void remove_usage(std::string_view family, std::string_view project) = 0;

    // Licence rulings; an all-blank record clears the family's ruling. Every saved ruling
    // is appended to the history.
    virtual std::map<std::string, SharedLicense> licenses() = 0;
    virtual Saved<SharedLicense> save_license(std::string_view family, const LicenseRecord& record,
                                              std::int64_t base_version) = 0;
    virtual std::vector<Ruling> license_history(std::string_view family) = 0;

    // Changes after `after_id`, oldest first; 0 gives them all.
    virtual std::vector<Change> changes_since(std::int64_t after_id) = 0;
};

// The name to write when none is given: the login name, else "unknown".
std::string default_author();

}  // namespace quirelle::store
