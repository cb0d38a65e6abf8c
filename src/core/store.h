#pragma once
// The annotation store: favorites, notes and tags, project usage, licence records and
// settings in one SQLite database in the per-user data folder.
//
// Every write is one committed transaction before the call returns; database errors are
// never swallowed and reach the caller as StoreError. Every value is a bound parameter.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "appdir.h"

struct sqlite3;

namespace quirelle::store {

// A failure reported by SQLite; what() is SQLite's own message.
class StoreError : public std::runtime_error {
public:
    StoreError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    // SQLite's extended result code (SQLITE_BUSY, SQLITE_IOERR_..., ...); 0 for misuse of a
    // closed store.
    int code() const { return code_; }

private:
    int code_;
};

struct Note {
    std::string tags;
    std::string body;
    bool operator==(const Note&) const = default;
};

struct LicenseRecord {
    std::string status;  // "commercial", "personal", "check" or empty
    std::string source;
    std::string note;
    bool operator==(const LicenseRecord&) const = default;
};

// Every settings key the program reads or writes.
inline constexpr std::string_view SETTING_THEME = "theme";
inline constexpr std::string_view SETTING_ACTIVE_PROJECT = "active_project";
inline constexpr std::string_view SETTING_RIGHT_WIDTH = "right_width";
inline constexpr std::string_view SETTING_CUSTOM_PHRASE = "custom_phrase";
inline constexpr std::string_view SETTING_SETUP_COMPLETE = "setup_complete";
inline constexpr std::string_view SETTING_USAGE_MIGRATED = "usage_migrated";

// How long an operation waits for another process's lock before failing with SQLITE_BUSY.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Store {
public:
    // Opens (creating when missing) the database at `path`, or DB_PATH() without one:
    // makes the data folder, switches to WAL, creates what is missing of the schema,
    // migrates legacy project lists once and deletes blank notes.
    explicit Store(std::optional<std::filesystem::path> path = std::nullopt);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;

    const std::filesystem::path& path() const { return path_; }
    bool is_open() const { return db_ != nullptr; }
    // Closes the connection; later calls throw StoreError. Closing twice is harmless.
    void close();

    // Settings. A stored empty value is returned as it is, not replaced by the default.
    std::string get_setting(std::string_view key, std::string_view default_value = {}) const;
    void set_setting(std::string_view key, std::string_view value);

    // Favorites.
    bool is_favorite(std::string_view family) const;
    std::set<std::string> favorites() const;
    bool toggle_favorite(std::string_view family);  // true when now a favorite

    // Notes and tags. A blank note (tags and body only white space) is never stored.
    Note get_note(std::string_view family) const;
    std::map<std::string, Note> all_notes() const;
    void save_note(std::string_view family, std::string_view tags, std::string_view body);
    std::vector<std::string> all_tags() const;

    // Projects and usage. A project exists while some usage row names it.
    bool add_usage(std::string_view family, std::string_view project);
    void remove_usage(std::string_view family, std::string_view project);
    std::vector<std::string> all_projects() const;                      // NOCASE order
    std::map<std::string, std::vector<std::string>> usage_map() const;  // lists NOCASE
    std::map<std::string, std::string> last_used_map() const;           // newest used_at

    // Licence records. An all-blank record is never stored.
    std::map<std::string, LicenseRecord> all_licenses() const;
    void save_license(std::string_view family, std::string_view status, std::string_view source,
                      std::string_view note);
    std::vector<std::string> all_license_sources() const;  // non-empty, NOCASE order

    // Copies legacy per-note project lists into `usage` once (flag `usage_migrated`).
    void migrate_projects();

private:
    // They keep their own tables in this file, on this connection.
    friend class LocalTeamStore;
    friend class Outbox;

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    sqlite3* connection() const;
    void create_schema();
    void remove_blank_notes();

    std::filesystem::path path_;
    std::unique_ptr<sqlite3, Closer> db_;
};

// Splits a tag list: semicolons count as commas, pieces trimmed, empty pieces dropped;
// order, duplicates and letter case stay.
std::vector<std::string> parse_tags(std::string_view raw);
// The tags of several tag texts, each once, in the order of their lower case (ties in the
// order met).
std::vector<std::string> distinct_tags(const std::vector<std::string_view>& texts);

// Store timestamps: UTC ISO 8601 with six-digit microseconds, the fraction left out when
// it is zero, offset "+00:00". Stamps compare as text in time order.
using StampTime = std::chrono::sys_time<std::chrono::microseconds>;
std::string format_stamp(StampTime t);
std::string now_stamp();

// Trims white space as Unicode defines it (text::trim).
std::string strip_spaces(std::string_view utf8);

}  // namespace quirelle::store
