#pragma once
// The private test server (scripts/pg-test-server, started by CTest's fixture): its socket
// folder comes in QUIRELLE_PG_SOCKET_DIR. Each test works in a fresh database of its own.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pg_store.h"

namespace pgtest {

inline std::string socket_dir() {
    const char* dir = std::getenv("QUIRELLE_PG_SOCKET_DIR");
    return dir ? dir : "";
}

inline constexpr const char* kUser = "quirelle_test";
inline constexpr const char* kPasswordUser = "quirelle_pw";

inline std::string password() {
    const char* pw = std::getenv("QUIRELLE_PG_TEST_PASSWORD");
    return pw ? pw : "quirelle-test-secret";
}

// A plain libpq connection for arranging and inspecting what the store does.
class Raw {
public:
    explicit Raw(const std::string& dbname, const std::string& user = kUser) {
        const std::string host = socket_dir();
        const char* keys[] = {"host", "dbname", "user", nullptr};
        const char* values[] = {host.c_str(), dbname.c_str(), user.c_str(), nullptr};
        pg_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(pg_) != CONNECTION_OK) {
            throw std::runtime_error(std::string("test connection: ") + PQerrorMessage(pg_));
        }
    }
    ~Raw() { PQfinish(pg_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // Every row, columns joined by '|' (text form); throws with the server's message.
    std::vector<std::string> rows(const std::string& sql) {
        PGresult* r = PQexec(pg_, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            std::string message = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(message);
        }
        std::vector<std::string> out;
        for (int i = 0; i < PQntuples(r); ++i) {
            std::string row;
            for (int j = 0; j < PQnfields(r); ++j) {
                if (j) row += '|';
                row += PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j);
            }
            out.push_back(row);
        }
        PQclear(r);
        return out;
    }
    void exec(const std::string& sql) { rows(sql); }

private:
    PGconn* pg_ = nullptr;
};

// An empty database, named uniquely across the test processes that CTest runs at once.
inline std::string fresh_database() {
    static std::atomic<int> counter{0};
    std::random_device random;
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                             "_" + std::to_string(random() % 100000);
    Raw("postgres").exec("CREATE DATABASE " + name);
    return name;
}

inline quirelle::store::ServerSettings settings(const std::string& dbname,
                                                const std::string& author = {}) {
    quirelle::store::ServerSettings s;
    s.host = socket_dir();
    s.dbname = dbname;
    s.user = kUser;
    s.author = author;
    return s;
}

// A throwaway folder; the APPDATA the store's data folder is made in.
struct TempDir {
    TempDir() {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("quirelle-team-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path);
        setenv("APPDATA", path.c_str(), 1);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace pgtest
