/*
 * Runs the link as one worker thread fed by a job queue: the public calls only append a job and
 * wake the thread, and the thread's loop does the talking to the server. Each pass takes the
 * waiting jobs, runs them in order, reconnects if the server is gone, listens briefly for changes
 * and, when the feed has moved or jobs ran, reads a whole new snapshot. Only the queue is shared
 * between threads, under a mutex; versions, counters and the last feed id belong to the link
 * thread. Events are called from that thread too, so a receiver must bring them to its own.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <tuple>

#include "controllers/team_link.h"
#include "pg_store.h"
#include "team_store_local.h"

namespace quirelle::app {

namespace {

using store::OutboxEntry;

// How long the link listens for the server's notifications before it looks for new edits;
// an edit given meanwhile waits at most this long.
constexpr int LISTEN_SLICE_MS = 50;
// Between tries to reach a server that is gone.
constexpr auto RETRY_EVERY = std::chrono::seconds(1);

store::ServerSettings server_settings(const TeamServer& s) {
    store::ServerSettings out;
    out.host = s.host;
    out.port = s.port;
    out.dbname = s.dbname;
    out.user = s.user;
    // The default in TeamServer does not help when the field was filled with an empty string, so
    // "prefer" is put in here again.
    out.sslmode = s.sslmode.empty() ? "prefer" : s.sslmode;
    out.author = s.author;
    out.password = s.password;
    return out;
}

class PgLink final : public TeamLink {
public:
    PgLink(TeamServer server, std::filesystem::path local_file, Events events)
        : events_(std::move(events)),
          thread_([this, server = std::move(server), file = std::move(local_file)](
                      std::stop_token stop) { run(stop, server, file); }) {}

    ~PgLink() override { stop(); }

    void send(OutboxEntry edit) override { give({Job::edit, std::move(edit)}); }
    void share_local() override { give({Job::share, {}}); }
    void keep_refused(OutboxEntry edit) override { give({Job::keep, std::move(edit)}); }
    void settle(std::int64_t id) override {
        OutboxEntry e;
        e.id = id;
        give({Job::settle, std::move(e)});
    }
    void read_history(std::string family) override {
        OutboxEntry e;
        e.family = std::move(family);
        give({Job::history, std::move(e)});
    }

    // After the join the thread is no longer joinable, so a second call, such as the destructor's
    // after an explicit stop, does nothing. Events may still run while the join waits, so what
    // they use must outlive this call. It must not be called from an event: the link's thread
    // would be joining itself.
    void stop() override {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        wake_.notify_one();
        thread_.join();
    }

private:
    // `entry` is filled only as far as `what` needs: whole for edit and keep, just `id` for
    // settle, just `family` for history, and nothing for share.
    struct Job {
        enum What { edit, share, keep, settle, history } what;
        OutboxEntry entry;
    };

    void give(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void run_job(store::PgTeamStore& pg, store::Store& local, const Job& job) {
        switch (job.what) {
            case Job::edit:
                apply(pg, job.entry);
                // Counted on this thread right after the edit is applied, so a snapshot read later
                // carries a number that includes it. Other kinds of job do not count.
                ++edits_done_;
                break;
            case Job::share:
                share(pg, local);
                break;
            case Job::keep:
                pg.keep_refused(job.entry);
                break;
            case Job::settle:
                pg.drop_outbox_entry(job.entry.id);
                break;
            case Job::history:
                try {
                    auto rows = pg.license_history(job.entry.family);
                    if (events_.history) events_.history(job.entry.family, std::move(rows));
                } catch (const store::TeamStoreOffline&) {
                }
                break;
        }
    }

    // The version an edit is sent with. The window's copy learns a saved row's version only
    // when the next reading arrives: until then its edits of that row still name the version
    // our previous edit started from, which is ours now, not a teammate's.
    std::int64_t base_for(const OutboxEntry& e) {
        // Example: two edits are made while the window shows version 4. The first is saved as 5
        // and leaves (4, 5) here; the second still names 4 and is sent with 5. Once the window has
        // read version 5, its edits name 5, which does not match 4, and go out unchanged.
        const auto it = ours_.find({e.kind, e.family});
        return it != ours_.end() && it->second.first == e.base_version ? it->second.second
                                                                       : e.base_version;
    }

    // `theirs` points to the TeamConflict member that takes the server's row, so notes and
    // licenses share this code. An outcome other than saved or conflict changes nothing here and
    // announces nothing.
    template <class Row>
    void after_save(store::PgTeamStore& pg, const OutboxEntry& e, std::int64_t base,
                    const store::Saved<Row>& saved, std::optional<Row> TeamConflict::*theirs) {
        if (saved.outcome == store::SaveOutcome::saved) {
            // Stored under the version the window named, not the `base` that was sent: after saves
            // 4 to 5 and 5 to 6 the entry is (4, 6), so a third edit still naming 4 is sent with
            // 6. A save that returns no row is recorded as version 0.
            ours_[{e.kind, e.family}] = {e.base_version, saved.row ? saved.row->row.version : 0};
        } else if (saved.outcome == store::SaveOutcome::conflict) {
            TeamConflict c;
            c.ours = e;
            c.ours.base_version = base;
            c.ours.conflict = true;
            c.ours.id = pg.keep_refused(c.ours);
            c.*theirs = saved.row;
            if (events_.conflict) events_.conflict(std::move(c));
        }
    }

    void apply(store::PgTeamStore& pg, const OutboxEntry& e) {
        switch (e.kind) {
            case OutboxEntry::Kind::note: {
                const std::int64_t base = base_for(e);
                after_save(pg, e, base, pg.save_note(e.family, e.note.tags, e.note.body, base),
                           &TeamConflict::their_note);
                break;
            }
            case OutboxEntry::Kind::license: {
                const std::int64_t base = base_for(e);
                after_save(pg, e, base, pg.save_license(e.family, e.license, base),
                           &TeamConflict::their_license);
                break;
            }
            // Project uses carry no version, so they skip base_for and after_save and cannot end
            // as a conflict here.
            case OutboxEntry::Kind::usage_add:
                pg.add_usage(e.family, e.project);
                break;
            case OutboxEntry::Kind::usage_remove:
                pg.remove_usage(e.family, e.project);
                break;
        }
    }

    void report_state(store::PgTeamStore& pg) {
        const bool online = pg.online();
        const int waiting = pg.pending_edits();
        // The first call always gets past this: `said_online_` starts empty, which equals neither
        // true nor false.
        if (online == said_online_ && waiting == said_waiting_) return;
        said_online_ = online;
        said_waiting_ = waiting;
        if (events_.state) events_.state(online, waiting);
    }

    // A reading of the shared kinds; false when the server went away meanwhile.
    bool read(store::PgTeamStore& pg) {
        try {
            TeamSnapshot s;
            s.notes = pg.notes();
            s.usage = pg.usage();
            s.licenses = pg.licenses();
            s.author = pg.author();
            // Edits run on this same thread, so none can slip in between the rows read above and
            // this count.
            s.edits_done = edits_done_;
            if (events_.snapshot) events_.snapshot(std::move(s));
            return true;
        } catch (const store::TeamStoreOffline&) {
            return false;
        }
    }

    // The feed's newest id; nullopt when the server is gone.
    std::optional<std::int64_t> newest_change(store::PgTeamStore& pg) {
        try {
            const auto changes = pg.changes_since(last_change_);
            // An empty list means nothing new, so the known id comes back; nullopt is kept for a
            // server that is gone. The last entry is taken as the newest.
            return changes.empty() ? last_change_ : changes.back().id;
        } catch (const store::TeamStoreOffline&) {
            return std::nullopt;
        }
    }

    void share(store::PgTeamStore& pg, store::Store& local) {
        std::optional<store::ShareReport> report;
        try {
            store::LocalTeamStore mine(local);
            report = pg.share_from(mine);
        } catch (const store::TeamStoreOffline&) {
        }
        if (events_.shared) events_.shared(report);
    }

    // Edits refused before this link (an earlier run), said again once: the user has not
    // chosen on them yet.
    void report_kept(store::PgTeamStore& pg) {
        if (kept_reported_ || !events_.conflict) return;
        kept_reported_ = true;
        try {
            for (const OutboxEntry& e : pg.outbox_conflicts()) {
                TeamConflict c{e, {}, {}};
                if (e.kind == OutboxEntry::Kind::note) {
                    c.their_note = pg.note(e.family);
                } else if (e.kind == OutboxEntry::Kind::license) {
                    const auto all = pg.licenses();
                    if (const auto it = all.find(e.family); it != all.end())
                        c.their_license = it->second;
                } else {
                    continue;
                }
                events_.conflict(std::move(c));
            }
        } catch (const store::TeamStoreOffline&) {
            // The next pass starts from the first conflict again, so those announced before the
            // connection broke are announced once more.
            kept_reported_ = false;  // again at the next connection
        }
    }

    void flush(store::PgTeamStore& pg) {
        // Before the flush: the conflicts the flush finds are announced from its report below, and
        // listing the kept ones afterwards would announce those twice.
        report_kept(pg);
        const store::FlushReport report = pg.flush_outbox();
        for (const auto& c : report.conflicts) {
            if (events_.conflict) events_.conflict({c.ours, c.their_note, c.their_license});
        }
    }

    void run(std::stop_token stop, const TeamServer& server, const std::filesystem::path& file) {
        try {
            store::Store local(file);
            store::PgTeamStore pg(server_settings(server), local);
            if (pg.online()) {
                flush(pg);
                // Taken before the reading, so that a change landing in between has a higher id
                // and is read next time instead of being missed.
                if (const auto newest = newest_change(pg)) last_change_ = *newest;
                read(pg);
            }
            report_state(pg);
            auto next_try = std::chrono::steady_clock::now();
            while (true) {
                std::deque<Job> jobs;
                {
                    std::unique_lock lock(mutex_);
                    // Only an offline link sleeps here; an online one pauses in wait_for_changes,
                    // without holding the mutex.
                    if (jobs_.empty() && !stop.stop_requested() && !pg.online()) {
                        wake_.wait_until(lock, next_try,
                                         [&] { return !jobs_.empty() || stop.stop_requested(); });
                    }
                    // The jobs run outside the lock, so a slow server call never holds up send()
                    // and the other callers.
                    jobs.swap(jobs_);
                }
                for (const Job& job : jobs) run_job(pg, local, job);
                if (stop.stop_requested()) {
                    // Jobs given while these ran were given before the stop: they go too.
                    std::lock_guard lock(mutex_);
                    if (jobs_.empty()) break;
                    continue;
                }

                bool changed = !jobs.empty();
                if (!pg.online()) {
                    // A job given while offline ends the sleep early. It has been run by now, so
                    // the waiting count is reported, but the server is not tried before its time.
                    if (std::chrono::steady_clock::now() < next_try) {
                        report_state(pg);
                        continue;
                    }
                    // Counted from the start of the try: if reconnect() blocks for 3 seconds, the
                    // next try is already due when it returns.
                    next_try = std::chrono::steady_clock::now() + RETRY_EVERY;
                    if (!pg.reconnect()) {
                        report_state(pg);
                        continue;
                    }
                    // Before the reading below, so that the snapshot shows the outbox edits the
                    // server accepted.
                    flush(pg);
                    changed = true;
                }
                // After jobs the wait is zero, so the window gets its new snapshot without the
                // listening delay.
                if (pg.wait_for_changes(jobs.empty() ? LISTEN_SLICE_MS : 0) > 0) changed = true;
                if (changed) {
                    const auto newest = newest_change(pg);
                    // After our own edits always: a reading the window dropped while they
                    // were on their way may have carried a teammate's change.
                    if (newest && (*newest != last_change_ || !jobs.empty())) {
                        // The id advances only after a complete reading. With newest 41 and a
                        // change 42 arriving during the reading, 41 is stored and the next check
                        // still sees 42 as new; if the reading fails, the old id stays.
                        if (read(pg)) last_change_ = *newest;
                    }
                }
                report_state(pg);
            }
            // The jobs run after the stop may have changed the number of waiting edits.
            report_state(pg);
        } catch (const std::exception& e) {
            if (events_.failed) events_.failed(e.what());
        }
    }

    Events events_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool kept_reported_ = false;
    // Link thread only.
    std::map<std::pair<OutboxEntry::Kind, std::string>, std::pair<std::int64_t, std::int64_t>>
        ours_;  // (kind, family) -> (the version our last save started from, the one it made)
    std::int64_t last_change_ = 0;
    std::uint64_t edits_done_ = 0;
    std::optional<bool> said_online_;
    int said_waiting_ = -1;
    std::jthread thread_;  // last: it starts once everything it uses exists
};

}  // namespace

// Returns without waiting for the connection; a refusal comes later through `failed`. The thread
// starts inside the constructor, so events may arrive before the caller holds the pointer.
std::unique_ptr<TeamLink> open_team_link(TeamServer server, std::filesystem::path local_file,
                                         TeamLink::Events events) {
    return std::make_unique<PgLink>(std::move(server), std::move(local_file), std::move(events));
}

std::optional<std::string> try_team_server(const TeamServer& server,
                                           const std::filesystem::path& local_file) {
    try {
        store::Store local(local_file);
        store::PgTeamStore pg(server_settings(server), local);
        // An unreachable server shows up as offline, while a refusal arrives as an exception whose
        // text is returned below.
        if (!pg.online()) return std::string("The server cannot be reached.");
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace quirelle::app
