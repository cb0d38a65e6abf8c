// Edits made while the team server is gone: kept in the local file across a restart, sent
// when it is back, a conflict with a teammate's change meanwhile reported and kept. Stops
// and starts the shared test server, so CTest runs it alone.

#include <gtest/gtest.h>

#include <cstdlib>

#include "pg_server.h"
#include "pg_store.h"

using namespace quirelle::store;

namespace {

void server(const char* action) {
    const char* script = QUIRELLE_PG_SERVER_SCRIPT;
    const std::string command = std::string("bash '") + script + "' " + action + " '" +
                                pgtest::socket_dir() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Whatever happens in the test, the server is running again afterwards.
struct ServerBack {
    ~ServerBack() { server("start"); }
};

}  // namespace

TEST(TeamOutbox, EditsWhileTheServerIsGoneSurviveARestartAndConflictsAreKept) {
    ASSERT_FALSE(pgtest::socket_dir().empty()) << "QUIRELLE_PG_SOCKET_DIR is not set";
    pgtest::TempDir dir;
    const std::string db = pgtest::fresh_database();
    const auto ann_file = dir.path / "ann.sqlite";
    Store bo_file(dir.path / "bo.sqlite");
    PgTeamStore bo(pgtest::settings(db, "bo"), bo_file);
    const auto x = bo.save_note("Xenon", "", "bo's first", 0).row->row.version;
    const auto y = bo.save_note("Yale", "", "bo's first", 0).row->row.version;
    const auto lic = bo.save_license("Xenon", {"check", "", ""}, 0).row->row.version;

    {
        ServerBack back;
        {
            Store local(ann_file);
            PgTeamStore ann(pgtest::settings(db, "ann"), local);
            ASSERT_TRUE(ann.online());
            server("stop");

            EXPECT_EQ(ann.save_note("Xenon", "", "ann offline", x).outcome, SaveOutcome::queued);
            EXPECT_EQ(ann.save_note("Yale", "", "ann offline", y).outcome, SaveOutcome::queued);
            EXPECT_TRUE(ann.add_usage("Xenon", "Poster"));
            EXPECT_EQ(ann.save_license("Xenon", {"commercial", "", ""}, lic).outcome,
                      SaveOutcome::queued);
            // A second edit of the same note replaces the first and keeps its version.
            EXPECT_EQ(ann.save_note("Xenon", "", "ann offline, again", x).outcome,
                      SaveOutcome::queued);
            EXPECT_FALSE(ann.online());
            EXPECT_THROW(ann.notes(), TeamStoreOffline);
            EXPECT_EQ(ann.pending_edits(), 4);
        }
        // The program restarts while the server is still gone.
        Store local(ann_file);
        PgTeamStore ann(pgtest::settings(db, "ann"), local);
        EXPECT_FALSE(ann.online());
        EXPECT_EQ(ann.pending_edits(), 4);
        EXPECT_FALSE(ann.flush_outbox().complete);

        server("start");
        // Meanwhile bo changes one of the notes ann edited.
        ASSERT_TRUE(bo.reconnect());
        const auto bos = bo.save_note("Yale", "", "bo while ann was away", y);
        ASSERT_EQ(bos.outcome, SaveOutcome::saved);

        // With edits still waiting, a new one waits behind them, replacing ann's waiting
        // edit of the same use.
        ann.remove_usage("Xenon", "Poster");
        EXPECT_TRUE(ann.add_usage("Xenon", "Poster"));
        EXPECT_EQ(ann.pending_edits(), 4);

        const FlushReport report = ann.flush_outbox();
        EXPECT_TRUE(report.complete);
        EXPECT_EQ(report.sent, 3);
        ASSERT_EQ(report.conflicts.size(), 1u);
        EXPECT_EQ(report.conflicts[0].ours.family, "Yale");
        EXPECT_EQ(report.conflicts[0].ours.note.body, "ann offline");
        EXPECT_EQ(report.conflicts[0].their_note, bos.row);
        EXPECT_EQ(ann.pending_edits(), 0);
    }

    // On the server: ann's edits, under her name and the time she made them.
    const auto xenon = bo.note("Xenon");
    ASSERT_TRUE(xenon);
    EXPECT_EQ(xenon->note.body, "ann offline, again");
    EXPECT_EQ(xenon->row.author, "ann");
    EXPECT_EQ(bo.note("Yale")->note.body, "bo while ann was away");
    EXPECT_EQ(bo.licenses().at("Xenon").record.status, "commercial");
    EXPECT_EQ(bo.license_history("Xenon").back().from_status, "check");
    ASSERT_EQ(bo.usage().size(), 1u);
    EXPECT_EQ(bo.usage()[0].project, "Poster");

    // The refused edit is still there after another restart, until ann deals with it.
    Store local(ann_file);
    PgTeamStore ann(pgtest::settings(db, "ann"), local);
    const auto kept = ann.outbox_conflicts();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].note.body, "ann offline");
    EXPECT_EQ(ann.flush_outbox().sent, 0);  // not sent again by itself
    ann.drop_outbox_entry(kept[0].id);
    EXPECT_TRUE(ann.outbox_conflicts().empty());
}
