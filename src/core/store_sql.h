#pragma once
// The thin RAII layer over SQLite's C API that the store and the modules keeping their own
// tables in the store's file (team store, outbox) share. Internal to quirelle-store.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "store.h"

namespace quirelle::store::sql {

[[noreturn]] inline void fail(sqlite3* db) {
    throw StoreError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// One prepared statement; values are only ever bound, never pasted into the SQL.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            fail(db);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view value) {
        // SQLITE_TRANSIENT: the caller's buffer may not outlive the statement's step. A null
        // pointer would bind NULL, so an empty view without storage still binds ''.
        const char* data = value.data() != nullptr ? value.data() : "";
        if (sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
            SQLITE_OK) {
            fail(db_);
        }
        return *this;
    }

    Statement& bind_int(int index, std::int64_t value) {
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_);
        return *this;
    }

    // True while a row is available; false once the statement is done.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_);
    }

    void run() {
        while (step()) {
        }
    }

    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    // A NULL (possible only in tables of older layouts) reads as empty text.
    std::string text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        if (data == nullptr) return {};
        return std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

inline void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db);
}

// A write transaction. IMMEDIATE takes the write lock up front, so a second process waits
// in the busy handler instead of failing on a read-to-write upgrade. Rolled back unless
// committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
    ~WriteTransaction() {
        if (!committed_ && sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit() {
        exec(db_, "COMMIT");
        committed_ = true;
    }

private:
    sqlite3* db_;
    bool committed_ = false;
};

}  // namespace quirelle::store::sql
