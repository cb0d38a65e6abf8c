// The team store's behaviour, the same table of cases against both backends (the local
// SQLite file and the PostgreSQL test server), then what only the server has: the schema
// made once under a lock, notifications, the password path.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <thread>

#include "pg_server.h"
#include "pg_store.h"
#include "team_store_local.h"

using namespace quirelle::store;
namespace fs = std::filesystem;

namespace {

// Two clients of one backend share its data; each has a local file of its own.
class Backend {
public:
    // The fixture deletes the backend through a unique_ptr to this base, so the destructor must be
    // virtual for the derived members to be destroyed.
    virtual ~Backend() = default;
    // The backend owns the client it returns. The reference stays good until the backend goes,
    // because the vector holds pointers: a later open may move those but not the clients
    // themselves.
    virtual TeamStore& open(const std::string& author) = 0;
    // SQL run straight on the shared data, past the store; throws on refusal.
    virtual void raw(const std::string& sql) = 0;

protected:
    // Opens a SQLite file in the backend's own directory and keeps the Store alive as long as the
    // backend. Two clients that need separate files must pass different names.
    Store& local_file(const std::string& name) {
        stores_.push_back(std::make_unique<Store>(dir_.path / (name + ".sqlite")));
        return *stores_.back();
    }
    // Members are destroyed in reverse order, so the clients go first, then the stores they were
    // built on, and the directory with the files last. Keep this order when adding members.
    pgtest::TempDir dir_;
    std::vector<std::unique_ptr<Store>> stores_;
    std::vector<std::unique_ptr<TeamStore>> clients_;
};

// Sharing here means several Store objects open on one SQLite file, so a save by one client
// reaches another only through that file.
class LocalBackend : public Backend {
public:
    TeamStore& open(const std::string& author) override {
        // Every client on the one file, as two instances of the program would be.
        stores_.push_back(std::make_unique<Store>(dir_.path / "shared.sqlite"));
        clients_.push_back(std::make_unique<LocalTeamStore>(*stores_.back(), author));
        return *clients_.back();
    }
    // Uses a plain SQLite connection of its own, so what refuses a statement here must be in the
    // database file itself and not in the store's code.
    void raw(const std::string& sql) override {
        sqlite3* db = nullptr;
        sqlite3_open((dir_.path / "shared.sqlite").c_str(), &db);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        // The text is copied before sqlite3_free releases it. On success error stays null, and a
        // std::string must not be built from a null pointer.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        // Closed before the throw below, so that a refused statement does not leave the connection
        // open.
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(message);
    }
};

// The database is chosen once, in the constructor, and each client opened later connects to it.
// That is what makes their rows shared, while the local files stay separate.
class PgBackend : public Backend {
public:
    PgBackend() : db_(pgtest::fresh_database()) {}
    TeamStore& open(const std::string& author) override {
        // The client count keeps the file names apart even when one author opens twice: "ann" then
        // "ann" gives ann0.sqlite and ann1.sqlite.
        Store& local = local_file(author + std::to_string(clients_.size()));
        auto client = std::make_unique<PgTeamStore>(pgtest::settings(db_, author), local);
        // A PgTeamStore can also be constructed with no server, and then queues its edits. Without
        // this check a case could run against the outbox instead of the shared tables.
        EXPECT_TRUE(client->online());
        clients_.push_back(std::move(client));
        return *clients_.back();
    }
    void raw(const std::string& sql) override { pgtest::Raw(db_).exec(sql); }

private:
    std::string db_;
};

// SetUp runs before each test, so every case starts with a backend of its own, picked by the
// parameter: "local" for SQLite, anything else for PostgreSQL.
class TeamStoreCases : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "local") {
            backend = std::make_unique<LocalBackend>();
        } else {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no case goes on to
            // use the null backend.
            ASSERT_FALSE(pgtest::socket_dir().empty()) << "QUIRELLE_PG_SOCKET_DIR is not set";
            backend = std::make_unique<PgBackend>();
        }
    }
    std::unique_ptr<Backend> backend;
};

// One troublesome text, with a label that SCOPED_TRACE prints in place of the text, which may be
// unprintable or very long.
struct Odd {
    const char* what;
    std::string text;
};

// The NUL entry gives its length, 6 + 1 + 6 + 1 + 5 = 19, because a string built from the bare
// literal would end at the first NUL. The "end" after the 102400 x's shows up a value cut at the
// tail.
const std::vector<Odd> kOddTexts = {
    {"quotes", "O'Brien \"Sans\" '' `x`"},
    {"backslashes", "C:\\fonts\\new \\x00 \\\\ \\'"},
    {"SQL words", "Robert'); DROP TABLE notes; -- SELECT * FROM licenses"},
    {"NUL bytes", std::string("before\0middle\0after", 19)},
    {"placeholders", "$1 $$ %s :name ? @p"},
    {"non-ASCII", "Ωmega — 日本語 🙂"},
    {"not UTF-8", "Caf\xe9 \xff\xfe"},
    {"100 kB", std::string(100 * 1024, 'x') + "end"},
};

}  // namespace

// Puts each text in every free field at once, including the family name that serves as the key,
// then reads it back through each query the store offers.
TEST_P(TeamStoreCases, OddTextIsStoredVerbatimEverywhere) {
    TeamStore& store = backend->open("ann");
    for (const Odd& odd : kOddTexts) {
        SCOPED_TRACE(odd.what);
        const std::string& t = odd.text;
        const std::string family = "family " + t;
        // Each text makes a family not seen before, so 0, meaning no row yet, is the right
        // expected version for both the note and the ruling.
        ASSERT_EQ(store.save_note(family, t, t, 0).outcome, SaveOutcome::saved);
        ASSERT_TRUE(store.add_usage(family, t));
        ASSERT_EQ(store.save_license(family, {t, t, t}, 0).outcome, SaveOutcome::saved);

        const auto note = store.note(family);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->note, (Note{t, t}));
        EXPECT_EQ(store.notes().at(family).note, (Note{t, t}));
        EXPECT_EQ(store.licenses().at(family).record, (LicenseRecord{t, t, t}));
        // usage() lists the uses of all families together, and those of earlier texts are still
        // there, so the pair has to be searched for.
        bool used = false;
        for (const ProjectUse& u : store.usage()) used |= u.family == family && u.project == t;
        EXPECT_TRUE(used);
        const auto history = store.license_history(family);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].record, (LicenseRecord{t, t, t}));
        EXPECT_EQ(history[0].family, family);
        const auto changes = store.changes_since(0);
        // The feed also holds the changes of earlier texts, so 3 is only a lower bound. The last
        // entry must belong to this round, whose ruling was saved last.
        ASSERT_GE(changes.size(), 3u);
        EXPECT_EQ(changes.back().family, family);
    }
    // Nothing was taken for SQL: every family is there, no table went missing.
    EXPECT_EQ(store.notes().size(), kOddTexts.size());
    EXPECT_EQ(store.licenses().size(), kOddTexts.size());
}

TEST_P(TeamStoreCases, RowsCarryAuthorStampAndAGrowingVersion) {
    TeamStore& ann = backend->open("ann");
    // The apostrophe sends the author's name through the same quoting hazards as the texts above.
    TeamStore& bo = backend->open("Bo O'Neil");
    EXPECT_EQ(ann.author(), "ann");

    // The two stamps bracket the saves. They are compared as text, which works only while the
    // stamp format sorts in time order.
    const std::string before = now_stamp();
    const auto note = ann.save_note("Garamond", "serif", "lovely", 0);
    bo.add_usage("Garamond", "Poster");
    const auto ruling = bo.save_license("Garamond", {"commercial", "shop", ""}, 0);
    const std::string after = now_stamp();

    ASSERT_TRUE(note.row && ruling.row);
    const SharedNote stored = ann.notes().at("Garamond");
    EXPECT_EQ(stored, *note.row);
    EXPECT_EQ(stored.row.author, "ann");
    EXPECT_GE(stored.row.stamp, before);
    EXPECT_LE(stored.row.stamp, after);
    const SharedLicense license = ann.licenses().at("Garamond");
    EXPECT_EQ(license.row.author, "Bo O'Neil");
    // A note and a ruling live in different tables, yet their versions can be compared: both rise
    // along one common sequence, the ids of the change feed.
    EXPECT_GT(license.row.version, stored.row.version);
    const auto uses = ann.usage();
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].row.author, "Bo O'Neil");
    EXPECT_EQ(uses[0].used_at, uses[0].row.stamp);

    // The feed: every change once, in order, with who and when.
    const auto all = ann.changes_since(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, ChangeKind::note);
    EXPECT_EQ(all[0].author, "ann");
    // A row's version is the id of the change that wrote it, so a version can serve as a starting
    // point for changes_since.
    EXPECT_EQ(all[0].id, stored.row.version);
    EXPECT_EQ(all[1].kind, ChangeKind::usage);
    EXPECT_EQ(all[1].project, "Poster");
    EXPECT_EQ(all[2].kind, ChangeKind::license);
    EXPECT_EQ(all[2].stamp, license.row.stamp);
    // The starting id itself is excluded: asking from the first change returns the second and
    // third. A reader can therefore pass the last id it has seen without getting that change
    // twice.
    EXPECT_EQ(ann.changes_since(all[0].id), std::vector<Change>(all.begin() + 1, all.end()));

    // Using a project again stamps it again, under the name of who did it.
    ann.add_usage("Garamond", " Poster ");
    // The spaces around " Poster " are trimmed, so this is the same row with a new author and not
    // a second one. Removing "Poster" further down leaves the list empty, which confirms it.
    EXPECT_EQ(ann.usage().at(0).row.author, "ann");
    // Strictly later, so stamps must be fine enough to tell apart two uses recorded in quick
    // succession.
    EXPECT_GT(ann.usage().at(0).used_at, uses[0].used_at);
    EXPECT_FALSE(ann.add_usage("Garamond", "  "));
    ann.remove_usage("Garamond", "Poster");
    EXPECT_TRUE(ann.usage().empty());
    // Three changes from before, one for the repeated use and one for the removal make 5. The
    // refused blank project adds none.
    EXPECT_EQ(ann.changes_since(0).size(), 5u);
}

// Follows one note through a chain of versions. A save names the version it was edited from and
// succeeds only if that is still the current one, with 0 standing for no row.
TEST_P(TeamStoreCases, SaveFromAnOldVersionIsRefusedWithTheirRow) {
    TeamStore& ann = backend->open("ann");
    TeamStore& bo = backend->open("bo");

    // Both start with no row: the first save wins, the second gets the first's row back.
    const auto first = ann.save_note("Futura", "geometric", "ann's text", 0);
    ASSERT_EQ(first.outcome, SaveOutcome::saved);
    const auto late = bo.save_note("Futura", "", "bo's text", 0);
    EXPECT_EQ(late.outcome, SaveOutcome::conflict);
    // The conflict carries the whole current row, so the caller can show it and take the next
    // expected version from it, as the save below does.
    EXPECT_EQ(late.row, first.row);
    EXPECT_EQ(bo.note("Futura")->note.body, "ann's text");

    // From the version he now has, his save goes through; ann's old version no longer does.
    const auto second = bo.save_note("Futura", "", "bo's text", first.row->row.version);
    ASSERT_EQ(second.outcome, SaveOutcome::saved);
    const auto stale = ann.save_note("Futura", "geometric", "ann again", first.row->row.version);
    EXPECT_EQ(stale.outcome, SaveOutcome::conflict);
    EXPECT_EQ(stale.row, second.row);

    // Clearing is a save too; whoever edits what was cleared hears that it is gone.
    const auto cleared = ann.save_note("Futura", " ", "\n", second.row->row.version);
    // Tags of one space and a body of one newline count as blank, so the save removes the row and
    // has none to return.
    EXPECT_EQ(cleared.outcome, SaveOutcome::saved);
    EXPECT_FALSE(cleared.row);
    // The version was right until the clearing, but there is no row left to match it. A conflict
    // without a row is how the caller tells a deleted note from a changed one.
    const auto gone = bo.save_note("Futura", "", "bo's edit", second.row->row.version);
    EXPECT_EQ(gone.outcome, SaveOutcome::conflict);
    EXPECT_FALSE(gone.row);
    // A note made again after clearing has a newer version than any before.
    const auto again = bo.save_note("Futura", "", "new", 0);
    ASSERT_EQ(again.outcome, SaveOutcome::saved);
    // Versions do not start over after a clearing. Otherwise an old version still held by a client
    // could match the new note and overwrite it.
    EXPECT_GT(again.row->row.version, second.row->row.version);

    // Rulings follow the same rule, and a refused ruling leaves no history.
    const auto ruled = ann.save_license("Futura", {"personal", "", ""}, 0);
    const auto refused = bo.save_license("Futura", {"commercial", "", ""}, 0);
    EXPECT_EQ(refused.outcome, SaveOutcome::conflict);
    EXPECT_EQ(refused.row, ruled.row);
    EXPECT_EQ(bo.license_history("Futura").size(), 1u);
}

TEST_P(TeamStoreCases, LicenceHistoryOnlyGrows) {
    TeamStore& ann = backend->open("ann");
    TeamStore& bo = backend->open("bo");
    const auto v1 = ann.save_license("Inter", {"check", "site", "ask"}, 0);
    // A copy of the first entry, taken before any later ruling, to be compared field by field at
    // the end.
    const auto first = ann.license_history("Inter");
    const auto v2 = bo.save_license("Inter", {"commercial", "invoice 12", ""}, v1.row->row.version);
    ASSERT_EQ(v2.outcome, SaveOutcome::saved);
    ASSERT_EQ(ann.save_license("Inter", {" ", "", ""}, v2.row->row.version).outcome,
              SaveOutcome::saved);
    // The blank status cleared the current ruling, so the family is gone from licenses(), while
    // the clearing itself is added to the history as a third entry.
    EXPECT_TRUE(ann.licenses().empty());

    const auto history = bo.license_history("Inter");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0], first.at(0));  // earlier rulings stay as they were
    // Each entry names the status it replaced, so the three link up: nothing to check, check to
    // commercial, commercial to cleared.
    EXPECT_EQ(history[0].from_status, "");
    EXPECT_EQ(history[1].from_status, "check");
    EXPECT_EQ(history[1].record, (LicenseRecord{"commercial", "invoice 12", ""}));
    EXPECT_EQ(history[1].author, "bo");
    EXPECT_EQ(history[2].from_status, "commercial");
    EXPECT_EQ(history[2].record, LicenseRecord{});
    EXPECT_LT(history[1].id, history[2].id);
    EXPECT_TRUE(ann.license_history("Other").empty());

    // Not even SQL past the store rewrites or removes a ruling.
    EXPECT_ANY_THROW(backend->raw("UPDATE license_history SET status = 'personal'"));
    EXPECT_ANY_THROW(backend->raw("DELETE FROM license_history"));
    EXPECT_EQ(bo.license_history("Inter"), history);
}

// The parameter doubles as the test name's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, TeamStoreCases, ::testing::Values("local", "postgres"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------- the server only

TEST(PgTeamStore, TwoClientsOnAnEmptyDatabaseMakeTheSchemaOnce) {
    // Two threads construct a client on the same empty database at the same moment. Both must come
    // up, and the schema must be there once.
    pgtest::TempDir dir;
    // A few rounds: without the lock, two CREATE TABLEs at once fail often, not always.
    for (int round = 0; round < 4; ++round) {
        const std::string db = pgtest::fresh_database();
        Store a(dir.path / "a.sqlite"), b(dir.path / "b.sqlite");
        // Declared after the stores, so the clients are destroyed before the files they were
        // given.
        std::unique_ptr<PgTeamStore> ca, cb;
        std::string error_a, error_b;
        // Neither thread passes the latch until both have arrived, which makes the two
        // constructors overlap instead of running one after the other.
        std::latch start(2);
        const auto client = [&](Store& local, std::unique_ptr<PgTeamStore>& out,
                                std::string& error) {
            start.arrive_and_wait();
            // An exception that leaves a thread's function ends the whole program, so its text is
            // handed back and checked after the join.
            try {
                out = std::make_unique<PgTeamStore>(pgtest::settings(db), local);
            } catch (const std::exception& e) {
                error = e.what();
            }
        };
        // std::thread copies its arguments. std::ref is needed for the results to land in the
        // variables of this scope.
        std::thread ta(client, std::ref(a), std::ref(ca), std::ref(error_a));
        std::thread tb(client, std::ref(b), std::ref(cb), std::ref(error_b));
        // The results are read only after both joins, so the strings and pointers need no lock.
        ta.join();
        tb.join();
        ASSERT_EQ(error_a, "");
        ASSERT_EQ(error_b, "");
        EXPECT_TRUE(ca->online());
        EXPECT_TRUE(cb->online());
        // Exactly one row is expected: a client that had set up the schema a second time could
        // have left two.
        EXPECT_EQ(pgtest::Raw(db).rows("SELECT version FROM schema_version"),
                  std::vector<std::string>{std::to_string(TEAM_SCHEMA_VERSION)});
        EXPECT_EQ(ca->save_note("F", "t", "", 0).outcome, SaveOutcome::saved);
        EXPECT_EQ(cb->note("F")->note.tags, "t");
    }
}

TEST(PgTeamStore, SchemaOfANewerProgramIsRefused) {
    pgtest::TempDir dir;
    Store local(dir.path / "a.sqlite");
    const std::string db = pgtest::fresh_database();
    { PgTeamStore made(pgtest::settings(db), local); }
    // The schema already exists and its maker is closed, so the next client meets a database that
    // differs only in its version number.
    pgtest::Raw(db).exec("UPDATE schema_version SET version = 99");
    try {
        PgTeamStore later(pgtest::settings(db), local);
        FAIL() << "connected to a newer schema";
    } catch (const TeamStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(PgTeamStore, TeammatesChangeIsNotified) {
    pgtest::TempDir dir;
    Store la(dir.path / "a.sqlite"), lb(dir.path / "b.sqlite");
    const std::string db = pgtest::fresh_database();
    PgTeamStore ann(pgtest::settings(db, "ann"), la);
    PgTeamStore bo(pgtest::settings(db, "bo"), lb);
    ASSERT_GE(ann.socket(), 0);

    // One's own saves are no news.
    ann.save_note("Mine", "x", "", 0);
    // Waits a while and must hear nothing, although the save did enter the feed: the next line
    // finds it there.
    EXPECT_EQ(ann.wait_for_changes(200), 0);

    const auto seen = ann.changes_since(0).back().id;
    bo.save_note("Garamond", "serif", "from bo", 0);
    bo.add_usage("Garamond", "Book");
    int heard = 0;
    // The two notifications may arrive together or apart, so the counts are added up until both
    // are in. Ten waits at most keep a lost notification from hanging the test.
    for (int i = 0; i < 10 && heard < 2; ++i) heard += ann.wait_for_changes(1000);
    EXPECT_EQ(heard, 2);
    const auto news = ann.changes_since(seen);
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].family, "Garamond");
    EXPECT_EQ(news[0].author, "bo");
    EXPECT_EQ(news[1].kind, ChangeKind::usage);
}

TEST(PgTeamStore, PasswordComesFromThePassFileOrForThisRunAndNeverShows) {
    pgtest::TempDir dir;
    const std::string right = pgtest::password();
    const std::string wrong = "W0ng-Pa55-" + std::to_string(getpid());
    const fs::path passfile = dir.path / "pgpass";
    {
        std::ofstream out(passfile);
        out << "*:*:*:" << pgtest::kPasswordUser << ":" << right << "\n";
    }
    // On Unix, libpq ignores a password file that group or others can read, and the first case
    // would then find no password.
    fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write);
    // This path is never created. Pointing PGPASSFILE at it also keeps libpq from falling back on
    // the password file in the home directory.
    const fs::path nofile = dir.path / "none";

    // The schema made by one member, the others granted what the README says a member needs.
    const std::string db = pgtest::fresh_database();
    {
        Store maker(dir.path / "maker.sqlite");
        PgTeamStore made(pgtest::settings(db), maker);
    }
    pgtest::Raw grants(db);
    // Members get no UPDATE or DELETE on the feed and the licence history. The sequence grants are
    // needed because inserting there draws an id.
    for (const char* grant :
         {"GRANT USAGE ON SCHEMA public TO quirelle_pw",
          "GRANT SELECT, INSERT, UPDATE, DELETE ON notes, usage, licenses TO quirelle_pw",
          "GRANT SELECT, INSERT ON changes, license_history TO quirelle_pw",
          "GRANT SELECT ON schema_version TO quirelle_pw",
          "GRANT USAGE ON SEQUENCE changes_id_seq, license_history_id_seq TO quirelle_pw"}) {
        grants.exec(grant);
    }

    struct Case {
        const char* what;
        fs::path passfile;
        std::optional<std::string> given;
        bool connects;
    };
    const Case cases[] = {
        {"from PGPASSFILE", passfile, std::nullopt, true},
        {"given for this run", nofile, right, true},
        {"given wins over the file", passfile, wrong, false},
        {"wrong, no file", nofile, wrong, false},
        {"none at all", nofile, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the client is constructed, because libpq looks the variable up when it
        // connects.
        setenv("PGPASSFILE", c.passfile.c_str(), 1);
        Store local(dir.path / "local.sqlite");
        ServerSettings s = pgtest::settings(db);
        s.user = pgtest::kPasswordUser;
        s.password = c.given;
        if (c.connects) {
            PgTeamStore store(s, local);
            EXPECT_TRUE(store.online());
            EXPECT_EQ(store.author(), pgtest::kPasswordUser);
            // The note from the first connecting case is still there in the second, so its current
            // version has to be passed; 0 would be a conflict.
            const auto before = store.note("F");
            EXPECT_EQ(
                store.save_note("F", "by a member", "", before ? before->row.version : 0).outcome,
                SaveOutcome::saved);
            continue;
        }
        // A wrong password must surface as a refusal. Taken for an absent server, it would leave
        // the user queueing edits that never get sent.
        try {
            PgTeamStore store(s, local);
            ADD_FAILURE() << "connected";
        } catch (const TeamStoreOffline& e) {
            ADD_FAILURE() << "a refusal taken for an absent server: " << e.what();
        } catch (const TeamStoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("password"), std::string::npos) << message;
            EXPECT_EQ(message.find(wrong), std::string::npos) << message;
            EXPECT_EQ(message.find(right), std::string::npos) << message;
        }
    }
    // The environment belongs to the whole process, so later tests in this program would otherwise
    // inherit the last path.
    unsetenv("PGPASSFILE");

    // Nor does it reach the local file.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
        // The password file is skipped because it holds the right password on purpose. The walk
        // takes in whatever else SQLite left beside its databases.
        if (!entry.is_regular_file() || entry.path() == passfile) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find(right), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(wrong), std::string::npos) << entry.path();
    }
}

TEST(PgTeamStore, SharingCopiesLocalRowsUpAndKeepsTheServersRows) {
    pgtest::TempDir dir;
    Store file(dir.path / "mine.sqlite");
    LocalTeamStore mine(file, "ann");
    mine.save_note("Garamond", "serif", "mine", 0);
    mine.save_note("Futura", "", "mine too", 0);
    file.save_note("Older", "", "written before the team store");  // no author, version 0
    mine.save_license("Garamond", {"commercial", "shop", ""}, 0);
    mine.add_usage("Garamond", "Poster");

    Store bo_file(dir.path / "bo.sqlite");
    const std::string db = pgtest::fresh_database();
    PgTeamStore bo(pgtest::settings(db, "bo"), bo_file);
    // Saved before ann shares, so Futura exists on both sides with different text.
    const auto theirs = bo.save_note("Futura", "", "the studio's", 0).row;

    Store ann_file(dir.path / "ann.sqlite");
    PgTeamStore ann(pgtest::settings(db, "ann"), ann_file);
    // Two notes go up (Garamond and Older) and one stays as the server has it (Futura); then one
    // ruling up and none kept, one use up and none kept.
    EXPECT_EQ(ann.share_from(mine), (ShareReport{2, 1, 1, 0, 1, 0}));
    // Compares the whole row, version and author included, so even rewriting it with the same text
    // would fail.
    EXPECT_EQ(bo.note("Futura"), theirs);
    EXPECT_EQ(bo.note("Garamond")->note.body, "mine");
    EXPECT_EQ(bo.note("Garamond")->row.author, "ann");
    EXPECT_EQ(bo.note("Older")->note.body, "written before the team store");
    EXPECT_EQ(bo.licenses().at("Garamond").record.source, "shop");
    ASSERT_EQ(bo.license_history("Garamond").size(), 1u);
    EXPECT_EQ(bo.usage().at(0).project, "Poster");
    EXPECT_GT(bo.wait_for_changes(5000), 0);

    // Once: a second share finds every row there.
    EXPECT_EQ(ann.share_from(mine), (ShareReport{0, 3, 0, 1, 0, 1}));
}
