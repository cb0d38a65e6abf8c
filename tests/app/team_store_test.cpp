// Two windows, each with a data folder of its own, on one team server (the private test
// server CTest's fixture starts): what one saves reaches the other through the server's
// notifications; a save that started from an older row keeps both texts.

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <cstdlib>
#include <random>

#include "app_fixture.h"
#include "controllers/team_store_controller.h"
#include "detail/tracking_editor.h"
#include "dialogs/team_store_dialog.h"
#include "pg_store.h"

using namespace quirelle;
using namespace quirelle::testing;

namespace {

// Each test runs against a new database and two fresh windows, a and b, which init builds and
// cleanup destroys. A test acts on one window through its session or its widgets, then polls the
// other, because a change arrives only while the event loop runs. connect_both signs the windows
// in as ann and bo; two tests connect on their own terms instead. Tests that stop the shared
// server hold a ServerBack, so a failed check cannot leave it down for the next test. Negative
// checks wait a short fixed time first, since there is no event to wait for when nothing should
// happen.
const std::string SANS = "DejaVu Sans", SERIF = "DejaVu Serif";

// Gives an empty string when the variable is unset, because building a std::string from a null
// pointer is undefined.
std::string socket_dir() {
    const char* dir = std::getenv("QUIRELLE_PG_SOCKET_DIR");
    return dir ? dir : "";
}

// A fresh database on the test server for one test.
std::string fresh_database() {
    // Process id, counter and random number together keep names apart within a run and between
    // runs: process 4242 with a first draw of 100777 gives "w4242_0_777". The leading letter and
    // lower case matter because the name goes unquoted into SQL, where PostgreSQL would fold
    // capitals and the later connection would not find the database.
    static std::atomic<int> counter{0};
    std::random_device random;
    const std::string name = "w" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                             "_" + std::to_string(random() % 100000);
    const std::string host = socket_dir();
    // The two arrays are matched by position and end at the null key. The connection goes to
    // "postgres" because the new database does not exist yet, and the values point into host,
    // which must outlive the call.
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {host.c_str(), "postgres", "quirelle_test", nullptr};
    PGconn* pg = PQconnectdbParams(keys, values, 0);
    bool made = false;
    if (PQstatus(pg) == CONNECTION_OK) {
        // CREATE DATABASE takes no bound parameters, so the name is joined into the text. It
        // returns no rows, which is why success is PGRES_COMMAND_OK.
        PGresult* r = PQexec(pg, ("CREATE DATABASE " + name).c_str());
        made = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    // libpq hands back a connection object even when connecting failed, so it is released on both
    // paths.
    PQfinish(pg);
    // An empty name is the failure signal that init checks for.
    return made ? name : std::string();
}

// Stops or starts the shared test server (the test runs alone: RUN_SERIAL).
bool test_server(const char* action) {
    // The single quotes keep paths with spaces in one piece. Only standard output is dropped, so
    // the script's error messages still show in the test log.
    const std::string command = std::string("bash '") + QUIRELLE_PG_SERVER_SCRIPT + "' " + action +
                                " '" + socket_dir() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// Whatever happens in the test, the server is running again afterwards.
struct ServerBack {
    // A failed QVERIFY returns from the test function, which still runs this destructor. It may
    // also run after a test has started the server itself, so the script's "start" has to tolerate
    // a running server; the result is ignored.
    ~ServerBack() { test_server("start"); }
};

// Both windows use the same database user, so author is what tells ann's edits from bo's.
app::TeamServer server(const std::string& dbname, const std::string& author) {
    app::TeamServer s;
    s.host = socket_dir();
    s.dbname = dbname;
    s.user = "quirelle_test";
    s.author = author;
    return s;
}

// A window on a data folder of its own, past the first-run dialog.
std::unique_ptr<app::MainWindow> window_in(const QString& folder) {
    // Calling this again with the same folder reopens the earlier window's data, which the restart
    // test relies on.
    QDir().mkpath(folder);
    const std::filesystem::path file = folder.toStdString() + "/annotations.db";
    {
        // The inner scope closes this store before the window opens its own on the same file.
        store::Store s(file);
        s.set_setting("setup_complete", "1");
    }
    // The window takes ownership of its store. A window that is not exposed in time only logs a
    // warning, and the test goes on.
    auto w = std::make_unique<app::MainWindow>(std::make_unique<store::Store>(file));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) qWarning("window not exposed");
    return w;
}

// The text beside the ruling chips: whose ruling it is.
QString license_origin(app::MainWindow& w) {
    // Returns the first label that is still in use, or an empty string if there is none, so a
    // caller polling for a prefix simply tries again.
    QWidget* holder = w.detail().tracking().license_chips();
    for (QLabel* label : holder->findChildren<QLabel*>()) {
        bool dying = false;  // a rebuilt row's old children go later
        // The mark may sit on the label or on a container above it, so the walk checks each parent
        // up to the holder, which is left out. A widget without the property reads as false.
        for (QWidget* p = label; p && p != holder; p = p->parentWidget())
            dying = dying || p->property("dying").toBool();
        if (!dying) return label->text();
    }
    return {};
}

// The window's outbox: edits waiting and refused edits kept.
int outbox_rows(app::MainWindow& w) {
    // Reads the file through a second, read-only connection, so the count is what was really
    // stored and not what the window has in memory. The result stays -1 if the file cannot be
    // opened or the query fails, which keeps an error from passing as an empty outbox.
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(w.session().store().path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    // count(*) yields exactly one row, so the callback runs once; returning 0 tells SQLite to
    // carry on.
    sqlite3_exec(
        db, "SELECT count(*) FROM team_outbox",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

// In a multi-line box the cursor goes to the end first, so typing appends: " again" after "bo's
// words" gives "bo's words again".
void type_into(QWidget* box, const QString& text) {
    box->setFocus();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, text);
}

}  // namespace

class TeamStoreWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> a, b;
    // Also part of both windows' folder names, which lets a test find bo's folder again.
    std::string db;

    // Both connections are requested before the wait, so they share one limit of ten seconds.
    // Returns false if either is still not connected by then.
    bool connect_both() {
        a->team_store().connect_to(server(db, "ann"));
        b->team_store().connect_to(server(db, "bo"));
        return QTest::qWaitFor(
            [&] { return a->team_store().connected() && b->team_store().connected(); }, 10000);
    }

private slots:
    void init() {
        db = fresh_database();
        QVERIFY2(!db.empty(), "no test server (the pg_server fixture)");
        a = window_in(env().root() + "/" + QString::fromStdString(db) + "-a");
        b = window_in(env().root() + "/" + QString::fromStdString(db) + "-b");
        QVERIFY(wait_for_catalog(*a));
        QVERIFY(wait_for_catalog(*b));
    }
    // b may already be null here if a test failed between closing bo's window and reopening it;
    // reset accepts that.
    void cleanup() {
        a.reset();
        b.reset();
    }

    void a_ruling_and_a_note_reach_the_other_window() {
        QVERIFY(connect_both());
        // Both windows select the family first, because the checks below read the card as well as
        // the session's data.
        b->session().selection().select(SANS);
        a->session().selection().select(SANS);

        a->session().selection().set_license_status("commercial");
        QTRY_VERIFY_WITH_TIMEOUT(b->session().annotations().licenses().contains(SANS), 5000);
        QCOMPARE(b->session().annotations().licenses().at(SANS).status, std::string("commercial"));
        // Bo's card says who made the ruling and when; ann's own says she did.
        QTRY_VERIFY_WITH_TIMEOUT(license_origin(*b).startsWith("  set by ann, 20"), 5000);
        QCOMPARE(license_origin(*a), QString("  you set this"));

        // Bo rules again; ann's history, asked for, has both rulings, newest first.
        b->session().selection().set_license_status("personal");
        QTRY_VERIFY_WITH_TIMEOUT(license_origin(*a).startsWith("  set by bo, 20"), 5000);
        auto& tracking = a->detail().tracking();
        QVERIFY(tracking.history_button());
        QVERIFY(!tracking.history_label()->isVisibleTo(a.get()));
        tracking.history_button()->click();
        QVERIFY(tracking.history_label()->isVisibleTo(a.get()));
        // One line break means two entries, so lines[0] and lines[1] below are sure to exist.
        QTRY_VERIFY2_WITH_TIMEOUT(tracking.history_label()->text().count('\n') == 1,
                                  qPrintable(tracking.history_label()->text()), 5000);
        const QStringList lines = tracking.history_label()->text().split('\n');
        QVERIFY2(lines[0].endsWith(" · bo: Personal only, was Commercial OK"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(" · ann: Commercial OK, was none"), qPrintable(lines[1]));

        // An unedited card follows; the list's marks too.
        type_into(a->detail().notes().notes_box(), "for the spring catalogue");
        a->detail().notes().save();
        QTRY_COMPARE_WITH_TIMEOUT(b->detail().notes().notes_box()->toPlainText(),
                                  QString("for the spring catalogue"), 5000);
        QVERIFY(b->session().annotations().has_notes(SANS));
        // The text that arrived counts as bo's saved state, not as an edit by bo; otherwise bo's
        // window would save it back.
        QVERIFY(!b->session().selection().dirty());

        // Neither wrote into its own file: the other window's local store has nothing.
        QVERIFY(b->session().store().all_notes().empty());
        QVERIFY(b->session().store().all_licenses().empty());
    }

    void an_edit_in_progress_is_not_overwritten_and_a_conflict_keeps_both_texts() {
        QVERIFY(connect_both());
        a->session().selection().select(SANS);
        b->session().selection().select(SANS);

        // bo types; ann saves first, while bo's autosave waits.
        type_into(b->detail().notes().notes_box(), "bo's words");
        // Proves that bo's save is still waiting. Had it already gone out, ann's would be the
        // later save and the refusal would land in the other window.
        QVERIFY(b->session().selection().autosave_pending());
        type_into(a->detail().notes().notes_box(), "ann's words");
        a->detail().notes().save();

        // Ann's note reaches bo's copy; bo's box keeps what bo typed.
        QTRY_VERIFY_WITH_TIMEOUT(b->session().annotations().notes().contains(SANS), 5000);
        QCOMPARE(b->session().annotations().notes().at(SANS).body, std::string("ann's words"));
        QCOMPARE(b->detail().notes().notes_box()->toPlainText(), QString("bo's words"));
        QVERIFY(b->session().selection().dirty());

        // Bo's autosave started from the row before ann's: refused, both texts kept.
        QTRY_VERIFY2_WITH_TIMEOUT(b->status_line()->text().contains("changed meanwhile by ann"),
                                  qPrintable(b->status_line()->text()), 5000);
        QCOMPARE(b->detail().notes().notes_box()->toPlainText(), QString("bo's words"));
        QVERIFY(b->session().selection().dirty());
        // A refused save is not scheduled again; it waits for bo's choice.
        QVERIFY(!b->session().selection().autosave_pending());
        QCOMPARE(b->session().annotations().notes().at(SANS).body, std::string("ann's words"));
        QCOMPARE(a->session().annotations().notes().at(SANS).body, std::string("ann's words"));

        // Bo's card shows ann's text beside bo's; "Keep mine" saves bo's over it.
        auto& notes = b->detail().notes();
        QVERIFY(notes.refusal_box()->isVisibleTo(b.get()));
        QCOMPARE(notes.their_text()->text(), QString("ann's words"));
        notes.keep_mine_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(a->session().annotations().notes().at(SANS).body,
                                  std::string("bo's words"), 5000);
        QVERIFY(!b->session().selection().dirty());
        QVERIFY(!notes.refusal_box()->isVisibleTo(b.get()));

        // Again, the other way: "Take theirs" shows ann's, which stays.
        QTRY_VERIFY_WITH_TIMEOUT(a->session().selection().saved_draft().body == "bo's words", 5000);
        type_into(b->detail().notes().notes_box(), " again");
        type_into(a->detail().notes().notes_box(), " and ann's");
        a->detail().notes().save();
        QTRY_VERIFY_WITH_TIMEOUT(notes.refusal_box()->isVisibleTo(b.get()), 5000);
        QCOMPARE(notes.their_text()->text(), QString("bo's words and ann's"));
        QCOMPARE(notes.notes_box()->toPlainText(), QString("bo's words again"));
        notes.take_theirs_button()->click();
        QCOMPARE(notes.notes_box()->toPlainText(), QString("bo's words and ann's"));
        QVERIFY(!b->session().selection().dirty());
        QVERIFY(!notes.refusal_box()->isVisibleTo(b.get()));
        // Gives a wrongly sent save time to reach ann before checking that her text still stands.
        QTest::qWait(300);
        QCOMPARE(a->session().annotations().notes().at(SANS).body,
                 std::string("bo's words and ann's"));
        // Taking theirs also removes the refused edit from bo's file, so nothing is left to offer
        // again after a restart.
        QCOMPARE(outbox_rows(*b), 0);
    }

    // Bo's edit waits in the outbox while the server is gone and bo's window is closed; a
    // teammate writes the same note meanwhile. Bo's next connection is refused: the text is
    // held for that family until bo opens it, and survives closing again unchosen.
    void a_refused_edit_waits_for_the_users_choice_across_restarts() {
        const QString folder = env().root() + "/" + QString::fromStdString(db) + "-b";
        b->team_store().connect_to(server(db, "bo"));
        QTRY_VERIFY_WITH_TIMEOUT(b->team_store().connected(), 10000);
        {
            ServerBack back;
            QVERIFY(test_server("stop"));
            b->session().selection().select(SERIF);
            type_into(b->detail().notes().notes_box(), "bo's offline words");
            // Leaving the family hands the typed text over for saving; with the server down it
            // becomes the one waiting edit.
            b->session().selection().select(std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(b->team_store().waiting_edits() == 1, 10000);
            // Bo's window has to close inside this scope. ServerBack restarts the server at the
            // closing brace, and a window still open could then send bo's edit before cy writes.
            b.reset();
        }
        {
            // Cy writes through the store class directly, without a window. cy_file is declared
            // before pg and so is destroyed after it.
            store::Store cy_file(env().root().toStdString() + "/" + db + "-cy.db");
            store::ServerSettings cy;
            cy.host = socket_dir();
            cy.dbname = db;
            cy.user = "quirelle_test";
            cy.author = "cy";
            store::PgTeamStore pg(cy, cy_file);
            QVERIFY(pg.online());
            QCOMPARE(pg.save_note(SERIF, "", "cy's words", 0).outcome, store::SaveOutcome::saved);
        }

        const auto reopen = [&] {
            // b is null each time this runs, so two windows never share the folder.
            b = window_in(folder);  // connects again by itself
            if (!wait_for_catalog(*b)) return false;
            return QTest::qWaitFor([&] { return b->team_store().connected(); }, 10000);
        };
        // The first round closes the window without choosing, and the second must find the same
        // refusal again before settling it.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(reopen());
            QTRY_VERIFY_WITH_TIMEOUT(b->session().selection().open_refusals().contains(SERIF),
                                     5000);
            auto& notes = b->detail().notes();
            // Nothing is selected after a restart, so the refusal is known but not yet shown;
            // selecting the family brings it up.
            QVERIFY(!notes.refusal_box()->isVisibleTo(b.get()));
            b->session().selection().select(SERIF);
            QVERIFY(notes.refusal_box()->isVisibleTo(b.get()));
            QCOMPARE(notes.notes_box()->toPlainText(), QString("bo's offline words"));
            QCOMPARE(notes.their_text()->text(), QString("cy's words"));
            QCOMPARE(b->session().annotations().notes().at(SERIF).body, std::string("cy's words"));
            if (round == 0) {
                b.reset();  // closed unchosen
                continue;
            }
            notes.take_theirs_button()->click();
            QCOMPARE(notes.notes_box()->toPlainText(), QString("cy's words"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(outbox_rows(*b), 0, 5000);
    }

    void sharing_copies_the_local_rows_up_once_and_the_servers_row_stays() {
        // The notes are saved before either window connects, so each goes into its own local file.
        for (auto* w : {a.get(), b.get()}) {
            const std::string who = w == a.get() ? "ann" : "bo";
            w->session().selection().select(SANS);
            w->session().selection().edit_draft({"", who + "'s own note", "", ""});
            w->session().selection().save_draft();
        }
        b->session().annotations().add_usage(SANS, "Atlas");
        QVERIFY(connect_both());
        // Once connected, the annotations show the server's rows; ann's local note is still in her
        // file but no longer in view.
        QVERIFY(!a->session().annotations().notes().contains(SANS));  // the server's: none

        // Bo shares first, so bo's note is the row already on the server when ann shares hers.
        QSignalSpy b_shared(&b->team_store(), &app::TeamStoreController::shared);
        b->team_store().share_local();
        QVERIFY(b_shared.wait(5000));
        QVERIFY2(
            b_shared.at(0).at(0).toString().contains("shared 1 note, 0 rulings, 1 project use;"),
            qPrintable(b_shared.at(0).at(0).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(a->session().annotations().notes().contains(SANS), 5000);
        QCOMPARE(a->session().annotations().notes().at(SANS).body, std::string("bo's own note"));
        QCOMPARE(a->session().annotations().usage().at(SANS), std::vector<std::string>{"Atlas"});

        // Ann's own note does not replace bo's on the server.
        QSignalSpy a_shared(&a->team_store(), &app::TeamStoreController::shared);
        a->team_store().share_local();
        QVERIFY(a_shared.wait(5000));
        QVERIFY2(a_shared.at(0).at(0).toString().contains("kept the server's 1 note,"),
                 qPrintable(a_shared.at(0).at(0).toString()));
        QTest::qWait(300);
        QCOMPARE(a->session().annotations().notes().at(SANS).body, std::string("bo's own note"));
    }

    void an_edit_made_while_the_server_is_gone_is_sent_when_it_is_back() {
        QVERIFY(connect_both());
        a->session().selection().select(SANS);
        // Declared before the stop, so the server comes back even if the next check fails.
        ServerBack back;
        QVERIFY(test_server("stop"));

        a->session().selection().set_license_status("check");
        // The window goes on with what it has; the status line says the edit waits.
        QCOMPARE(a->session().annotations().licenses().at(SANS).status, std::string("check"));
        // Both phrases are polled for, because the loss of the connection is noticed only after
        // the edit has been made.
        QTRY_VERIFY_WITH_TIMEOUT(a->status_line()->text().contains("cannot be reached"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(a->status_line()->text().contains("1 edit waiting"), 10000);
        QVERIFY(!b->session().annotations().licenses().contains(SANS));

        QVERIFY(test_server("start"));
        // The longer limit covers both windows reconnecting and the waiting edit travelling
        // through the server.
        QTRY_VERIFY_WITH_TIMEOUT(b->session().annotations().licenses().contains(SANS), 15000);
        QCOMPARE(b->session().annotations().licenses().at(SANS).status, std::string("check"));
        QTRY_VERIFY_WITH_TIMEOUT(a->status_line()->text().contains("connected to"), 10000);
        QCOMPARE(a->team_store().waiting_edits(), 0);
    }

    void disconnecting_returns_to_the_local_store_and_the_password_is_not_kept() {
        auto* dialog = a->open_team_store_dialog();
        QVERIFY(dialog);
        dialog->host_box()->setText(QString::fromStdString(socket_dir()));
        dialog->database_box()->setText(QString::fromStdString(db));
        dialog->user_box()->setText("quirelle_test");
        dialog->author_box()->setText("ann");
        // A distinctive text, so that the searches at the end can tell whether it turned up in a
        // setting or a status message.
        dialog->password_box()->setText("not-a-real-secret");
        QCOMPARE(dialog->tls_box()->currentText(), QString("prefer"));
        QSignalSpy tested(dialog, &app::TeamStoreDialog::tested);
        dialog->test_button()->click();
        QVERIFY(tested.wait(10000));
        // An empty message means that the trial connection worked.
        QCOMPARE(tested.at(0).at(0).toString(), QString());

        // Records from before the click, so a message that a later one replaces in the status line
        // can still be found.
        QSignalSpy status(a.get(), &app::MainWindow::statusChanged);
        dialog->connect_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(a->team_store().connected(), 10000);
        a->session().selection().select(SANS);
        a->session().selection().set_license_status("personal");
        // Searches every message recorded so far, including those that arrive after this lambda is
        // defined, since it holds the spy by reference.
        const auto said = [&status](const QString& words) {
            for (const auto& args : status)
                if (args.at(0).toString().contains(words)) return true;
            return false;
        };
        QVERIFY(
            said(QString("Team store: connected to %1 as ann").arg(QString::fromStdString(db))));

        // The checks that follow do not poll: disconnecting has to take full effect within the
        // click.
        dialog->disconnect_button()->click();
        QVERIFY(!a->team_store().connected());
        QVERIFY(!a->session().settings().team_connected());
        QVERIFY(!a->session().annotations().licenses().contains(SANS));  // the local file's

        // Disconnecting clears the connected flag but keeps the server's details.
        const auto& stored = a->session().settings().team_server();
        QCOMPARE(stored.dbname, db);
        QCOMPARE(stored.author, std::string("ann"));
        // No settings row holds the password.
        for (const char* key :
             {"team_host", "team_port", "team_dbname", "team_user", "team_sslmode", "team_author"})
            QVERIFY(a->session().store().get_setting(key).find("not-a-real-secret") ==
                    std::string::npos);
        QVERIFY(said("notes and rulings are local again"));
        QVERIFY(!said("not-a-real-secret"));
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so the generated moc source has to be included
// after the class, as the next line does.
QUIRELLE_APP_TEST_MAIN(TeamStoreWindowTest)
#include "team_store_test.moc"
