// Many clients of one team server at once: each saves notes at a steady rate and listens for
// the others' changes. Checks that nothing is lost (rows, feed entries, notifications, every
// change seen by every other client) and measures how long a change takes to be seen.
//
//   bench_team_store [clients=50] [seconds=20] [save interval ms=1000]
//
// Starts a private server (scripts/pg-test-server) in a temporary folder, Unix socket only,
// unless QUIRELLE_PG_SOCKET_DIR names one that runs. Exits 1 when anything was lost.

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pg_store.h"

namespace fs = std::filesystem;
using namespace quirelle::store;
using clock_type = std::chrono::steady_clock;

namespace {

// Nanoseconds on the steady clock, which all threads of the process share, so a stamp written by
// one client can be subtracted from a reading taken by another.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               clock_type::now().time_since_epoch())
        .count();
}

// Opens a connection for this one statement, so the caller can choose the database each time. The
// answer is the first column of the first row and stays untouched on failure or an empty result.
bool run_sql(const std::string& host, const std::string& db, const std::string& sql,
             std::string* answer = nullptr) {
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {host.c_str(), db.c_str(), "quirelle_test", nullptr};
    PGconn* pg = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(pg) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(pg, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) std::fprintf(stderr, "%s", PQresultErrorMessage(r));
        if (ok && answer && PQntuples(r) > 0) *answer = PQgetvalue(r, 0, 0);
        PQclear(r);
    } else {
        std::fprintf(stderr, "%s", PQerrorMessage(pg));
    }
    // libpq needs this even after a failed connection: the handle still holds memory and the error
    // text printed above.
    PQfinish(pg);
    return ok;
}

// Sorts the caller's vector in place and picks by rank. With 200 values, p 0.5 gives index 100; p
// 1.0 would give 200, one past the end, and is held to 199, the maximum.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Belongs to one client thread while the run lasts. Other clients read only sent_at; main reads
// the results after joining the threads, so the plain fields need no lock.
struct Client {
    int id = 0;
    // Sized before any thread starts and not resized after, since other threads index into it.
    std::vector<std::atomic<std::int64_t>> sent_at;  // per save: ns when the save began
    std::atomic<int> saves{0};
    long notifications = 0, seen = 0, foreign = 0;
    std::vector<double> seen_ms, save_ms;
    std::string error;
};

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int interval_ms = argc > 3 ? std::atoi(argv[3]) : 1000;
    // atoi gives 0 for text that is not a number, which ends here too. One client alone would have
    // nobody to see its changes.
    if (clients < 2 || seconds < 1 || interval_ms < 1) {
        std::fprintf(stderr, "usage: bench_team_store [clients>=2] [seconds] [interval ms]\n");
        return 2;
    }

    const fs::path work =
        fs::temp_directory_path() / ("quirelle-team-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    // Set while the process has a single thread, as the environment must not change while other
    // threads read it.
    setenv("APPDATA", work.c_str(), 1);
    std::string host;
    bool own_server = false;
    // An empty value counts as unset and starts a private server.
    if (const char* dir = std::getenv("QUIRELLE_PG_SOCKET_DIR"); dir && *dir) {
        host = dir;
    } else {
        host = (work / "pg").string();
        const std::string start =
            std::string("bash '") + QUIRELLE_PG_SERVER_SCRIPT + "' start '" + host + "' >/dev/null";
        if (std::system(start.c_str()) != 0) return 1;
        own_server = true;
    }
    // The process id keeps runs that share a server apart, and the name needs no quoting in SQL.
    const std::string db = "bench_" + std::to_string(getpid());
    int status = 0;
    if (!run_sql(host, "postgres", "CREATE DATABASE " + db)) return 1;

    ServerSettings settings;
    settings.host = host;
    settings.dbname = db;
    settings.user = "quirelle_test";

    // Slots for send times: 20 s at 1000 ms gives 20 + 10 spare = 30. A client that uses them all
    // stops saving.
    const int per_client = seconds * 1000 / interval_ms + 10;
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<Client>();
        c->id = i;
        c->sent_at = std::vector<std::atomic<std::int64_t>>(per_client);
        all.push_back(std::move(c));
    }

    // The first latch holds every client until all have tried to connect; the second holds the
    // final count until no one can save any more. Each client must count down both exactly once,
    // or the others wait forever.
    std::latch connected(clients), writers_done(clients);
    std::atomic<long> total_saves{0};
    const auto run_client = [&](Client& me) {
        Store local(work / ("client" + std::to_string(me.id) + ".sqlite"));
        ServerSettings mine = settings;
        mine.author = "client" + std::to_string(me.id);
        std::unique_ptr<PgTeamStore> store;
        try {
            store = std::make_unique<PgTeamStore>(mine, local);
        } catch (const std::exception& e) {
            // Kept rather than rethrown: an exception leaving the thread would end the process,
            // and this client still has to arrive at the latch.
            me.error = e.what();
        }
        connected.arrive_and_wait();
        if (!store || !store->online()) {
            if (me.error.empty()) me.error = "could not connect";
            writers_done.count_down();
            return;
        }
        std::int64_t last = 0;
        // Adds the notifications, then reads the feed from the last id handled. The two are
        // counted apart, so a lost notification shows even when its change was read along with a
        // later one.
        const auto take = [&](int n) {
            me.notifications += n;
            for (const Change& c : store->changes_since(last)) {
                // Moves on for the client's own entries too, so they are not fetched again.
                last = c.id;
                if (c.author == mine.author) continue;
                ++me.seen;
                int who = -1, seq = -1;
                // "c3-17" is save 17 of client 3. The bounds are checked before both numbers are
                // used as indexes; any other name counts as foreign.
                if (std::sscanf(c.family.c_str(), "c%d-%d", &who, &seq) != 2 || who < 0 ||
                    who >= clients || seq < 0 || seq >= per_client) {
                    ++me.foreign;
                    continue;
                }
                const std::int64_t sent = all[who]->sent_at[seq].load();
                me.seen_ms.push_back(static_cast<double>(now_ns() - sent) / 1e6);
            }
        };
        // Clients start spread over one interval.
        const auto begin = clock_type::now();
        // With 50 clients and 1000 ms, client 25 first saves after 500 ms.
        auto next = begin + std::chrono::milliseconds(interval_ms * me.id / clients);
        const auto end = begin + std::chrono::seconds(seconds);
        bool counted = false;
        try {
            while (clock_type::now() < end) {
                if (clock_type::now() >= next) {
                    const int seq = me.saves.load();
                    if (seq >= per_client) break;
                    // A new name for each save, so the note rows at the end can be compared with
                    // the number of saves.
                    const std::string family =
                        "c" + std::to_string(me.id) + "-" + std::to_string(seq);
                    // Stored before the save, because another client may see the change before
                    // save_note returns here.
                    me.sent_at[seq] = now_ns();
                    const auto t0 = clock_type::now();
                    const auto saved =
                        store->save_note(family, "bench", "saved by " + mine.author, 0);
                    // The break leaves only the loop: this client still counts down and waits for
                    // the others' changes.
                    if (saved.outcome != SaveOutcome::saved) {
                        me.error = "a save was not saved";
                        break;
                    }
                    me.save_ms.push_back(
                        std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
                    me.saves++;
                    total_saves++;
                    // A save slower than the interval skips slots rather than piling up.
                    next =
                        std::max(next + std::chrono::milliseconds(interval_ms), clock_type::now());
                    // What arrived meanwhile is read before the next save.
                    const int n = store->wait_for_changes(0);
                    if (n > 0) take(n);
                    continue;
                }
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(next - clock_type::now());
                // At least 1 ms when the next save is due or overdue, and at most 50 ms so the end
                // time is checked often.
                const int n = store->wait_for_changes(
                    static_cast<int>(std::clamp<long>(wait.count(), 1, 50)));
                if (n > 0) take(n);
            }
            writers_done.count_down();
            // Tells the handler below that the latch has been counted down; a second count would
            // break it.
            counted = true;
            writers_done.wait();
            // Everything the others saved must arrive: wait for the rest, 15 s at most.
            const long expected = total_saves.load() - me.saves.load();
            const auto deadline = clock_type::now() + std::chrono::seconds(15);
            while ((me.seen < expected || me.notifications < expected) &&
                   clock_type::now() < deadline) {
                const int n = store->wait_for_changes(100);
                if (n > 0) take(n);
            }
        } catch (const std::exception& e) {
            me.error = e.what();
            if (!counted) writers_done.count_down();
        }
    };

    std::vector<std::thread> threads;
    const auto started = clock_type::now();
    for (auto& c : all) threads.emplace_back(run_client, std::ref(*c));
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(clock_type::now() - started).count();

    const long total = total_saves.load();
    // Stay empty if a query fails, which then differs from the total and fails the run.
    std::string rows, changes;
    run_sql(host, db, "SELECT count(*) FROM notes", &rows);
    run_sql(host, db, "SELECT count(*) FROM changes", &changes);
    long lost_seen = 0, lost_notified = 0, extra = 0;
    std::vector<double> seen_ms, save_ms;
    for (auto& c : all) {
        if (!c->error.empty()) {
            std::fprintf(stderr, "client %d: %s\n", c->id, c->error.c_str());
            status = 1;
        }
        const long expected = total - c->saves.load();
        // Clamped per client, so one client's surplus cannot hide another's shortfall.
        lost_seen += std::max(0L, expected - c->seen);
        lost_notified += std::max(0L, expected - c->notifications);
        extra += c->foreign + std::max(0L, c->seen - expected);
        seen_ms.insert(seen_ms.end(), c->seen_ms.begin(), c->seen_ms.end());
        save_ms.insert(save_ms.end(), c->save_ms.begin(), c->save_ms.end());
    }
    if (std::to_string(total) != rows || std::to_string(total) != changes || lost_seen != 0 ||
        lost_notified != 0 || extra != 0) {
        status = 1;
    }

    std::printf("team store: %d clients, %d s, one save every %d ms each (%.1f s with draining)\n",
                clients, seconds, interval_ms, wall);
    std::printf("  saves %ld (%.0f a second), note rows %s, feed entries %s\n", total,
                static_cast<double>(total) / seconds, rows.c_str(), changes.c_str());
    std::printf(
        "  changes seen by other clients: %zu of %ld expected; missing %ld, unexpected %ld\n",
        seen_ms.size(), total * (clients - 1), lost_seen, extra);
    std::printf("  notifications missing: %ld\n", lost_notified);
    std::printf("  save (round trips to commit): p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                percentile(save_ms, 0.5), percentile(save_ms, 0.95), percentile(save_ms, 1.0));
    std::printf(
        "  save begun -> seen by another client: p50 %.1f ms, p95 %.1f ms, p99 %.1f ms, "
        "max %.1f ms\n",
        percentile(seen_ms, 0.5), percentile(seen_ms, 0.95), percentile(seen_ms, 0.99),
        percentile(seen_ms, 1.0));
    std::printf("%s\n", status == 0 ? "nothing lost" : "LOST OR FAILED");

    // Sent from another database, since PostgreSQL cannot drop the one in use; FORCE ends sessions
    // still connected to it.
    run_sql(host, "postgres", "DROP DATABASE " + db + " WITH (FORCE)");
    if (own_server) {
        const std::string clean =
            std::string("bash '") + QUIRELLE_PG_SERVER_SCRIPT + "' clean '" + host + "' >/dev/null";
        std::system(clean.c_str());
    }
    std::error_code ignored;
    // The error_code form does not throw, so a failed cleanup leaves the exit status as it is.
    fs::remove_all(work, ignored);
    return status;
}
