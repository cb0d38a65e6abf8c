/*
 * Checks a SQLite-backed store from two sides: tests act through the store's own calls, then often
 * open the same file on a second, raw connection to see what was written. Each fixture test gets
 * its own temporary folder with APPDATA pointing inside it, so a store built without a path lands
 * there and not in the user's data. The raw connection also prepares what the store itself would
 * not produce, such as older layouts, a missing migration flag, a failing trigger or a held write
 * lock. Stores and raw connections live in block or test scope, so they are closed before the
 * folder is removed.
 */
#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

using namespace quirelle::store;
namespace fs = std::filesystem;

namespace {

// Direct access to the database file, for arranging older layouts and reading rows back.
class Raw {
public:
    explicit Raw(const fs::path& path) {
        // sqlite3_open expects UTF-8 on every platform, which u8string gives even where native
        // paths are wide.
        const std::u8string name = path.u8string();
        if (sqlite3_open(reinterpret_cast<const char*>(name.c_str()), &db_) != SQLITE_OK)
            throw std::runtime_error("open");
        // A store may hold a lock on the same file; wait up to five seconds for it instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
    }
    // SQLite refuses to close a connection that has unfinalized statements; rows() finalizes its
    // own before returning. Closing also rolls back a transaction left open.
    ~Raw() { sqlite3_close(db_); }
    // Runs one or more statements and discards any rows. A failure becomes an exception carrying
    // the SQL, so a broken arrangement stops the test at its cause.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message buffer belongs to SQLite, so it is copied before being freed and only
            // the copy travels in the exception.
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in " + sql);
        }
    }
    // Every row of a query, columns joined by '|'; NULL reads as "NULL".
    std::vector<std::string> rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        // The length -1 means the text is read up to its terminator. If compiling fails, st stays
        // null and there is nothing to finalize before the throw.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        std::vector<std::string> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The separator goes before each column but the first, so a one-column row is the
                // bare value.
                if (i) row += '|';
                // SQLite converts numbers to text here, which is why counts are compared with
                // strings such as "1". The pointer lasts only until the next step, so the text is
                // appended to row straight away.
                const auto* t = sqlite3_column_text(st, i);
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    // Owned by this object: opened in the constructor, closed in the destructor.
    sqlite3* db_ = nullptr;
};

// APPDATA for this process; empty removes it. (_putenv_s also updates Win32's copy.)
void set_appdata(const std::string& value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so no separate branch is needed.
    _putenv_s("APPDATA", value.c_str());
#else
    // setenv with an empty value would leave the variable set but empty, hence unsetenv. The 1
    // below lets a later test overwrite an earlier value.
    if (value.empty()) unsetenv("APPDATA");
    else setenv("APPDATA", value.c_str(), 1);
#endif
}

// Gives each test a fresh folder and data location. APPDATA belongs to the whole process, so these
// tests must not run side by side in threads of one process.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // Two random draws in the name keep test processes running at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() /
               ("quirelle-store-" + std::to_string(random()) + std::to_string(random()));
        // create_directories returns true only when it creates something, so a leftover folder of
        // the same name has to go before the assertion below.
        fs::remove_all(root);
        ASSERT_TRUE(fs::create_directories(root));
        // A data folder whose parents do not exist yet.
        set_appdata((root / "roaming" / "deeper").string());
    }
    // Runs after the test body's locals are destroyed, so the database files are closed by now;
    // Windows would not delete them while open.
    void TearDown() override {
        set_appdata("");
        fs::remove_all(root);
    }
    // Parent of everything a test writes, both the APPDATA tree and databases opened by explicit
    // path.
    fs::path root;
};

// A UTC stamp with either no fraction or exactly six digits: a zero fraction is left out, not
// written as .000000.
const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00)");

}  // namespace

// ---------------------------------------------------------------- opening and schema

TEST_F(StoreTest, FreshDatabaseHasTheSchemaInCreationOrder) {
    Store store;
    EXPECT_EQ(store.path(), root / "roaming" / "deeper" / "Quirelle" / "quirelle.sqlite");
    ASSERT_TRUE(fs::exists(store.path()));

    Raw raw(store.path());
    // SQLite's automatic indexes for the TEXT primary keys have no SQL text, so the filter leaves
    // just the declared tables and indexes. Row ids follow creation order.
    EXPECT_EQ(raw.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE sql IS NOT NULL "
                       "ORDER BY rowid"),
              (std::vector<std::string>{
                  "table|favorites|favorites", "table|notes|notes", "table|settings|settings",
                  "table|usage|usage", "index|usage_project|usage", "index|usage_used_at|usage",
                  "table|licenses|licenses", "index|licenses_status|licenses"}));

    // name|type|notnull|default|pk
    const auto cols = [&](const char* table) {
        // notnull is an SQLite keyword and must be quoted to be read as a column name. pk is the
        // column's place in the primary key counted from 1, or 0 outside it.
        return raw.rows(std::string("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                    "pragma_table_info('") +
                        table + "') ORDER BY cid");
    };
    using V = std::vector<std::string>;
    // family shows notnull 0 although it is the primary key: SQLite does not imply NOT NULL for a
    // TEXT key.
    EXPECT_EQ(cols("favorites"), (V{"family|TEXT|0|NULL|1", "created_at|TEXT|1|NULL|0"}));
    EXPECT_EQ(cols("notes"), (V{"family|TEXT|0|NULL|1", "project|TEXT|1|''|0", "tags|TEXT|1|''|0",
                                "body|TEXT|1|''|0", "updated_at|TEXT|1|NULL|0"}));
    EXPECT_EQ(cols("settings"), (V{"key|TEXT|0|NULL|1", "value|TEXT|1|NULL|0"}));
    // pk 1 and 2 make a composite key, so a family has at most one row for each project.
    EXPECT_EQ(cols("usage"),
              (V{"family|TEXT|1|NULL|1", "project|TEXT|1|NULL|2", "used_at|TEXT|1|NULL|0"}));
    EXPECT_EQ(cols("licenses"),
              (V{"family|TEXT|0|NULL|1", "status|TEXT|1|''|0", "source|TEXT|1|''|0",
                 "note|TEXT|1|''|0", "updated_at|TEXT|1|NULL|0"}));
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_index_info('usage_project')"), V{"project"});
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_index_info('usage_used_at')"), V{"used_at"});
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_index_info('licenses_status')"), V{"status"});

    // WAL mode is recorded in the database file, so this separate connection reports it too.
    EXPECT_EQ(raw.rows("PRAGMA journal_mode"), V{"wal"});
    // Nothing to migrate on a new file, but the flag is set all the same.
    EXPECT_EQ(store.get_setting("usage_migrated"), "1");
}

// The data folder is made even when the database lies outside it.
TEST_F(StoreTest, ExplicitPathStillCreatesTheDataFolder) {
    const fs::path db = root / "elsewhere.sqlite";
    Store store(db);
    EXPECT_EQ(store.path(), db);
    EXPECT_TRUE(fs::exists(db));
    EXPECT_TRUE(fs::is_directory(root / "roaming" / "deeper" / "Quirelle"));
}

// Opening an older file adds what is missing but does not alter tables already there. The notes
// table therefore stays without its project column, and migration, reads and writes must all cope
// with that.
TEST_F(StoreTest, OlderDatabaseKeepsRowsGainsTablesAndKeepsItsNotesLayout) {
    const fs::path db = root / "old.sqlite";
    {
        Raw raw(db);
        // An older layout: no project column, no settings, usage or licence tables.
        raw.exec("CREATE TABLE favorites (family TEXT PRIMARY KEY, created_at TEXT NOT NULL)");
        raw.exec(
            "CREATE TABLE notes (family TEXT PRIMARY KEY, tags TEXT NOT NULL DEFAULT '', "
            "body TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL)");
        raw.exec("INSERT INTO favorites VALUES ('Garamond', '2020-01-01T00:00:00+00:00')");
        raw.exec(
            "INSERT INTO notes VALUES ('Garamond', 'serif', 'lovely', 't1'), "
            "('Blank', '', '', 't2')");
    }
    Store store(db);
    EXPECT_EQ(store.favorites(), std::set<std::string>{"Garamond"});
    // The Blank row has neither tags nor body, so it is not listed as a note.
    EXPECT_EQ(store.all_notes(), (std::map<std::string, Note>{{"Garamond", {"serif", "lovely"}}}));
    EXPECT_EQ(store.get_setting("usage_migrated"), "1");

    Raw raw(db);
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('notes') ORDER BY cid"),
              (std::vector<std::string>{"family", "tags", "body", "updated_at"}));
    // Two tables from the old file, three added tables and three indexes make 8.
    EXPECT_EQ(raw.rows("SELECT count(*) FROM sqlite_master WHERE sql IS NOT NULL"),
              std::vector<std::string>{"8"});

    // The older notes layout still takes writes.
    store.save_note("Futura", "geometric", "");
    EXPECT_EQ(store.get_note("Futura"), (Note{"geometric", ""}));
}

TEST_F(StoreTest, UnreadableFileRaisesAndClosedStoreRefuses) {
    const fs::path bad = root / "garbage.sqlite";
    fs::create_directories(root);
    // 4096 bytes without SQLite's header. The temporary stream closes at the end of this
    // statement, so the bytes are on disk before the store opens the file.
    std::ofstream(bad) << std::string(4096, 'x');
    try {
        Store store(bad);
        FAIL() << "opened a file that is not a database";
    } catch (const StoreError& e) {
        // Extended result codes keep the primary code in their low byte, so the mask matches
        // either form.
        EXPECT_EQ(e.code() & 0xFF, SQLITE_NOTADB) << e.what();
    }

    Store store(root / "ok.sqlite");
    store.close();
    EXPECT_FALSE(store.is_open());
    // A closed store throws even on a read with a default; returning the default would hide the
    // mistake.
    EXPECT_THROW(store.get_setting("theme"), StoreError);
    EXPECT_THROW(store.toggle_favorite("X"), StoreError);
    store.close();  // twice is harmless
}

// ---------------------------------------------------------------- migration

TEST_F(StoreTest, LegacyProjectsMoveToUsageOnce) {
    const fs::path db = root / "legacy.sqlite";
    {
        // Constructed only for its effect: it creates the tables and closes again at the end of
        // the block.
        Store fresh(db);  // the current layout, then pretend it was never migrated
    }
    {
        Raw raw(db);
        // This removes the usage_migrated flag, so the next open migrates again.
        raw.exec("DELETE FROM settings");
        // 'Alpha; Beta ,' splits at both separators, is trimmed and loses the empty piece after
        // the comma, giving Alpha and Beta. Each new usage row takes the note's updated_at as its
        // stamp.
        raw.exec(
            "INSERT INTO notes (family, project, tags, body, updated_at) VALUES "
            "('OnlyProjects', 'Alpha; Beta ,', '', '', '2019-05-01T10:00:00+00:00'), "
            "('Tagged', 'Gamma', 'serif', '', '2019-05-02T10:00:00.250000+00:00'), "
            "('Known', 'Alpha', '', 'body', '2019-05-03T10:00:00+00:00')");
        // Already in Alpha: its stamp must survive the migration.
        raw.exec("INSERT INTO usage VALUES ('Known', 'Alpha', '2024-01-01T00:00:00+00:00')");
    }
    {
        Store store(db);
        EXPECT_EQ(store.get_setting("usage_migrated"), "1");
        Raw raw(db);
        EXPECT_EQ(raw.rows("SELECT family, project, used_at FROM usage ORDER BY family, project"),
                  (std::vector<std::string>{"Known|Alpha|2024-01-01T00:00:00+00:00",
                                            "OnlyProjects|Alpha|2019-05-01T10:00:00+00:00",
                                            "OnlyProjects|Beta|2019-05-01T10:00:00+00:00",
                                            "Tagged|Gamma|2019-05-02T10:00:00.250000+00:00"}));
        // The projects-only note was blank apart from its projects: gone after the move.
        EXPECT_EQ(raw.rows("SELECT family FROM notes ORDER BY family"),
                  (std::vector<std::string>{"Known", "Tagged"}));
        // The legacy column itself is left as it was.
        EXPECT_EQ(raw.rows("SELECT project FROM notes WHERE family = 'Tagged'"),
                  std::vector<std::string>{"Gamma"});
    }
    {
        // With the flag set, legacy project values are ignored.
        Raw raw(db);
        raw.exec("UPDATE notes SET project = 'Delta' WHERE family = 'Tagged'");
    }
    Store again(db);
    // Delta is absent because it was written after the flag was set; Gamma remains because it
    // comes from the usage table, not from the note.
    EXPECT_EQ(again.all_projects(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

// In the second round F is already in P, so the move must accept an existing usage row without
// failing or doubling it. The note survives both rounds because its tags are not blank, and a
// stamp that is no date, 'old', does not stop the move.
TEST_F(StoreTest, MigrationIsRepeatableWithoutTheFlag) {
    const fs::path db = root / "twice.sqlite";
    { Store fresh(db); }
    for (int round = 0; round < 2; ++round) {
        {
            Raw raw(db);
            raw.exec("DELETE FROM settings");
            raw.exec(
                "INSERT OR REPLACE INTO notes (family, project, tags, body, updated_at) "
                "VALUES ('F', 'P', 'x', '', 'old')");
        }
        Store store(db);
        EXPECT_EQ(store.usage_map(),
                  (std::map<std::string, std::vector<std::string>>{{"F", {"P"}}}));
    }
}

// ---------------------------------------------------------------- settings

TEST_F(StoreTest, Settings) {
    Store store;
    EXPECT_EQ(store.get_setting("theme"), "");
    EXPECT_EQ(store.get_setting("theme", "light"), "light");
    store.set_setting("custom_phrase", "");
    // A stored empty value counts as set, so the fallback applies only when the key has no row.
    EXPECT_EQ(store.get_setting("custom_phrase", "fallback"), "");
    store.set_setting("theme", "dark");
    store.set_setting("theme", "light");
    EXPECT_EQ(store.get_setting("theme"), "light");
    Raw raw(store.path());
    // Setting a key again replaces its value and leaves one row.
    EXPECT_EQ(raw.rows("SELECT count(*) FROM settings WHERE key = 'theme'"),
              std::vector<std::string>{"1"});
}

TEST_F(StoreTest, EmptyViewWithoutStorageIsEmptyText) {
    // A default string_view has no data pointer; it must still bind as '' and not NULL.
    Store store;
    const std::string_view none;
    store.set_setting("custom_phrase", none);
    // settings.value is NOT NULL, so a null binding would be rejected by the table.
    EXPECT_EQ(store.get_setting("custom_phrase", "fallback"), "");
    store.save_note("Garamond", "serif", none);
    EXPECT_EQ(store.get_note("Garamond"), (Note{"serif", ""}));
    store.set_setting("", "stored under the empty key");
    // In SQL, key = NULL matches no row, so this lookup succeeds only if the view is bound as ''.
    EXPECT_EQ(store.get_setting(none), "stored under the empty key");
}

// ---------------------------------------------------------------- timestamps

TEST(Stamp, Format) {
    using namespace std::chrono;
    const StampTime whole = sys_days{2024y / March / 5} + 7h + 8min + 9s;
    EXPECT_EQ(format_stamp(whole), "2024-03-05T07:08:09+00:00");
    EXPECT_EQ(format_stamp(whole + 1us), "2024-03-05T07:08:09.000001+00:00");
    EXPECT_EQ(format_stamp(whole + 999999us), "2024-03-05T07:08:09.999999+00:00");
    EXPECT_EQ(format_stamp(StampTime{} + 1us), "1970-01-01T00:00:00.000001+00:00");
    // A whole second sorts before every later stamp of that second, and all of the second
    // before the next one.
    EXPECT_LT(format_stamp(whole), format_stamp(whole + 1us));
    EXPECT_LT(format_stamp(whole + 999999us), format_stamp(whole + 1s));
    EXPECT_TRUE(std::regex_match(now_stamp(), kStamp));
}

// ---------------------------------------------------------------- favorites and notes

TEST_F(StoreTest, ToggleFavoriteTwiceLeavesNoRow) {
    Store store;
    EXPECT_TRUE(store.toggle_favorite("Garamond"));
    EXPECT_TRUE(store.is_favorite("Garamond"));
    // Family names are compared with case.
    EXPECT_FALSE(store.is_favorite("garamond"));
    Raw raw(store.path());
    const auto created = raw.rows("SELECT created_at FROM favorites");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(std::regex_match(created[0], kStamp));
    EXPECT_FALSE(store.toggle_favorite("Garamond"));
    EXPECT_TRUE(store.favorites().empty());
}

TEST_F(StoreTest, NotesStoreTrimmedTagsAndTheBodyAsIs) {
    Store store;
    // Tags are trimmed at their ends only, so the space before the inner comma stays. The body
    // keeps its blank lines.
    store.save_note("Garamond", "  old style , book\t", "\n\nFirst line\n  \n");
    EXPECT_EQ(store.get_note("Garamond"), (Note{"old style , book", "\n\nFirst line\n  \n"}));
    EXPECT_EQ(store.get_note("garamond"), Note{});

    // Blank in every Unicode sense, including a no-break space: the note goes.
    store.save_note("Garamond", " \n\t", "\u00a0\r\n \u3000");
    // A note blank in both parts has its row deleted, and a family without a row reads as an empty
    // Note.
    EXPECT_EQ(store.get_note("Garamond"), Note{});
    EXPECT_TRUE(store.all_notes().empty());

    // An update keeps the legacy project value of the row.
    store.save_note("Futura", "a", "");
    Raw raw(store.path());
    raw.exec("UPDATE notes SET project = 'Legacy' WHERE family = 'Futura'");
    // The row must be updated in place: replacing it whole would reset project to its default ''.
    store.save_note("Futura", "b", "body");
    EXPECT_EQ(raw.rows("SELECT project, tags, body FROM notes"),
              std::vector<std::string>{"Legacy|b|body"});
}

TEST_F(StoreTest, ValuesAreNeverPartOfTheSql) {
    Store store;
    // The quotes would end a literal if values were spliced into the SQL. The text has no blanks
    // at its ends, so trimming leaves it intact.
    const std::string evil = "O'Brien\"); DROP TABLE notes; --";
    store.save_note(evil, evil, evil);
    store.set_setting(evil, evil);
    ASSERT_TRUE(store.add_usage(evil, evil));
    EXPECT_EQ(store.get_note(evil), (Note{evil, evil}));
    EXPECT_EQ(store.get_setting(evil), evil);
    // The project comes back whole despite its semicolons: add_usage takes one name and does not
    // split it as the migration splits a legacy project list.
    EXPECT_EQ(store.all_projects(), std::vector<std::string>{evil});
}

TEST(ParseTags, Cases) {
    using V = std::vector<std::string>;
    // Pieces are cut at commas and semicolons, trimmed of Unicode blanks and dropped if empty. In
    // "serif, , ;serif" the two middle pieces are blank, leaving two tags. Repeats and case are
    // kept.
    const std::pair<const char*, V> cases[] = {
        {"serif,,serif;", {"serif", "serif"}},
        {"serif, , ;serif", {"serif", "serif"}},
        {" ; , ;;  ,", {}},
        {"", {}},
        {"Old Style;  Book Face ,display", {"Old Style", "Book Face", "display"}},
        {"Serif,serif", {"Serif", "serif"}},
        {"\u00a0caf\u00e9\u2003", {"caf\u00e9"}},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(parse_tags(raw), expected) << raw;
}

TEST_F(StoreTest, AllTagsSortedByLowerCaseStableInReadOrder) {
    Store store;
    store.save_note("A", "serif, Bold", "");
    store.save_note("B", "Serif; alpha, bold, serif", "");
    store.save_note("C", "", "body only");
    store.save_note("D", "\u00c9tude, zeta", "");
    // B's second serif is dropped as an exact repeat, while spellings differing in case stay.
    // Equal lower-case forms keep reading order: A gives serif and Bold before B gives Serif and
    // bold. The accented tag comes last because its code point lies beyond z.
    EXPECT_EQ(store.all_tags(), (std::vector<std::string>{"alpha", "Bold", "bold", "serif", "Serif",
                                                          "zeta", "\u00c9tude"}));
}

// ---------------------------------------------------------------- usage

TEST_F(StoreTest, UsageStampsAndProjectLists) {
    Store store;
    // A project that is blank after trimming is refused with false, and nothing is written.
    EXPECT_FALSE(store.add_usage("Garamond", "   "));
    EXPECT_TRUE(store.all_projects().empty());

    // Stored as "beta", so the untrimmed and trimmed calls meet in the same row.
    ASSERT_TRUE(store.add_usage("Garamond", "  beta  "));
    const std::string first = store.last_used_map().at("Garamond");
    ASSERT_TRUE(store.add_usage("Garamond", "beta"));
    const std::string second = store.last_used_map().at("Garamond");
    EXPECT_TRUE(std::regex_match(second, kStamp));
    // The second use moves the row's stamp strictly forward, and the stamps compare as text.
    EXPECT_LT(first, second);
    Raw raw(store.path());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM usage"), std::vector<std::string>{"1"});

    ASSERT_TRUE(store.add_usage("Garamond", "Alpha"));
    ASSERT_TRUE(store.add_usage("Futura", "alpha"));
    ASSERT_TRUE(store.add_usage("Futura", "_under"));
    // NOCASE folds ASCII letters only; "_" (0x5F) sorts before the letters once they fold.
    EXPECT_EQ(store.all_projects(), (std::vector<std::string>{"_under", "Alpha", "alpha", "beta"}));
    EXPECT_EQ(store.usage_map(),
              (std::map<std::string, std::vector<std::string>>{{"Futura", {"_under", "alpha"}},
                                                               {"Garamond", {"Alpha", "beta"}}}));
    // A family's last use is the newest stamp across its projects; Garamond was used in Alpha
    // after beta.
    EXPECT_EQ(store.last_used_map().at("Garamond"),
              raw.rows("SELECT used_at FROM usage WHERE project = 'Alpha'")[0]);

    store.remove_usage("Futura", "ALPHA");   // differs in case: nothing goes
    store.remove_usage("Futura", " alpha");  // not trimmed: nothing goes
    EXPECT_EQ(store.usage_map().at("Futura").size(), 2u);
    store.remove_usage("Futura", "alpha");
    store.remove_usage("Futura", "_under");
    // Lower-case alpha had Futura as its only family and disappears with it, while Garamond still
    // holds Alpha.
    EXPECT_EQ(store.all_projects(), (std::vector<std::string>{"Alpha", "beta"}));
    // A family whose last usage row is removed drops out of both maps instead of staying with an
    // empty entry.
    EXPECT_FALSE(store.usage_map().contains("Futura"));
    EXPECT_FALSE(store.last_used_map().contains("Futura"));
}

// ---------------------------------------------------------------- licences

TEST_F(StoreTest, LicenceRecords) {
    Store store;
    // One non-blank field is enough to keep a record, so an empty status is stored here. Each
    // field is trimmed, and the all-blank record below leaves no row.
    store.save_license("Garamond", "", "  Foundry Shop ", " desktop only ");
    store.save_license("Futura", "commercial", "foundry shop", "");
    store.save_license("Gill", "personal", "", "");
    store.save_license("Blank", "  ", "\t", "\n");
    EXPECT_EQ(store.all_licenses(), (std::map<std::string, LicenseRecord>{
                                        {"Futura", {"commercial", "foundry shop", ""}},
                                        {"Garamond", {"", "Foundry Shop", "desktop only"}},
                                        {"Gill", {"personal", "", ""}}}));
    // Gill's empty source is left out, and sources differing only in case are both listed.
    EXPECT_EQ(store.all_license_sources(),
              (std::vector<std::string>{"Foundry Shop", "foundry shop"}));
    // Saving blanks over an existing record deletes it.
    store.save_license("Gill", " ", "", "");
    EXPECT_FALSE(store.all_licenses().contains("Gill"));
}

// ---------------------------------------------------------------- failures and concurrency

TEST_F(StoreTest, FailedWriteRaisesAndLeavesNoTransactionOpen) {
    Store store;
    {
        Raw raw(store.path());
        // ABORT undoes the failing insert but leaves its transaction open, so the store must roll
        // back itself. The trigger is created on another connection, so the open store also has to
        // notice the schema change.
        raw.exec(
            "CREATE TRIGGER no_usage BEFORE INSERT ON usage "
            "BEGIN SELECT RAISE(ABORT, 'usage is frozen'); END");
    }
    try {
        store.add_usage("Garamond", "Alpha");
        FAIL() << "the trigger's failure was swallowed";
    } catch (const StoreError& e) {
        // The exception text is SQLite's own message with nothing added.
        EXPECT_STREQ(e.what(), "usage is frozen");
    }
    // The failed write's transaction was rolled back: the next writes commit normally and a
    // second connection sees them.
    store.save_note("Garamond", "serif", "");
    Raw raw(store.path());
    // Another connection sees committed rows only, so this fails if the note was written inside a
    // leftover transaction.
    EXPECT_EQ(raw.rows("SELECT tags FROM notes"), std::vector<std::string>{"serif"});
    EXPECT_EQ(raw.rows("SELECT count(*) FROM usage"), std::vector<std::string>{"0"});
}

TEST_F(StoreTest, TwoConnectionsShareTheFile) {
    Store one;
    Store two;
    one.save_note("Garamond", "serif", "");
    EXPECT_EQ(two.get_note("Garamond"), (Note{"serif", ""}));
    EXPECT_TRUE(two.toggle_favorite("Futura"));
    EXPECT_TRUE(one.is_favorite("Futura"));

    // While another process holds the write lock, reads go on (WAL) and a write waits for
    // the lock instead of failing.
    Raw other(one.path());
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait until the first
    // write.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO settings VALUES ('theme', 'dark')");
    EXPECT_EQ(one.get_note("Garamond"), (Note{"serif", ""}));
    EXPECT_EQ(one.get_setting("theme"), "");  // not committed yet
    // The write runs beside the lock holder: still waiting after a while means it neither
    // failed at once nor got past the lock; it ends once the lock is released.
    auto write = std::async(std::launch::async, [&] { one.set_setting("active_project", "Book"); });
    // Launching with std::launch::async matters: a deferred task would report deferred here, not
    // timeout, and would never have tried to write.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Must come before write.get(), which would otherwise wait on a lock that this same thread
    // holds.
    other.exec("COMMIT");
    write.get();  // rethrows a failed write
    // The two writers touched different keys, so both values are there once each has committed.
    EXPECT_EQ(two.get_setting("theme"), "dark");
    EXPECT_EQ(two.get_setting("active_project"), "Book");
}
