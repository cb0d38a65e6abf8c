// Library folders over real font files: a folder added is listed (not installed), found by
// the filters and the glyph search, one family installed from it, the folder removed; a
// folder that goes away or loops through a link.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app_fixture.h"
#include "controllers/library_controller.h"
#include "dialogs/install_dialog.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

const std::string POLYGLOT = "Quirelle Polyglot";
const std::string FLEX = "Quirelle Flex";
const std::string SANS = "DejaVu Sans";  // installed, and a copy in the library

void copy_fixture(const char* name, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!QFile::copy(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/") + name, to))
        qFatal("cannot copy %s", name);
}

int rows_named(const app::MainWindow& w, const std::string& name) {
    int n = 0;
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family && r.label == name) ++n;
    return n;
}

// Waits for the library's next reading to be applied.
bool next_read(app::MainWindow& w, int timeout_ms = 60000) {
    QSignalSpy read(&w.library(), &app::LibraryController::libraryRead);
    return read.wait(timeout_ms);
}

bool settled(app::MainWindow& w) {
    return QTest::qWaitFor([&w] { return !w.library_scanner().running(); }, 60000);
}

}  // namespace

// Each test starts from an empty data folder, its own library folder and its own window.
class LibraryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    std::unique_ptr<app::MainWindow> w;

    // The folder added with "Add a library folder…" and read.
    bool add_folder() {
        w->choose_library_folder = [this] { return folder; };
        QSignalSpy read(&w->library(), &app::LibraryController::libraryRead);
        w->sidebar().add_library_button()->click();
        return read.wait(60000);
    }

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        dir = std::make_unique<QTemporaryDir>(env().root() + "/library-XXXXXX");
        folder = dir->path();
        copy_fixture("quirelle-polyglot.ttf", folder + "/a/Polyglot.ttf");
        copy_fixture("quirelle-flex-variable.ttf", folder + "/b/deep/Flex.ttf");
        QVERIFY(QFile::copy(env().fonts_dir() + "/DejaVuSans.ttf", folder + "/DejaVuSans.ttf"));
        // A link back to the folder itself: walked once.
        QVERIFY(QFile::link(folder, folder + "/b/loop"));
        // Folder changes are read again at once: no real time passes in these tests.
        w = make_window([](app::MainWindow& w) { w.library().set_settle_ms(0); });
        QVERIFY(wait_for_catalog(*w));
    }

    void cleanup() {
        w.reset();
        dir.reset();
    }

    void a_folder_is_listed_browsed_and_searched() {
        const std::size_t installed = w->session().family_catalog().catalog().families.size();
        QVERIFY(add_folder());
        QCOMPARE(w->session().settings().library_folders(),
                 std::vector<std::string>{folder.toStdString()});
        QCOMPARE(w->status_line()->text(), QStringLiteral("Library: 3 families from 1 folder"));

        // Listed once each, the installed copy as installed; the installed catalog unchanged.
        QCOMPARE(rows_named(*w, POLYGLOT), 1);
        QCOMPARE(rows_named(*w, FLEX), 1);
        QCOMPARE(rows_named(*w, SANS), 1);
        QVERIFY(w->session().family_catalog().is_library_only(POLYGLOT));
        QVERIFY(!w->session().family_catalog().is_library_only(SANS));
        QCOMPARE(w->session().family_catalog().catalog().families.size(), installed);
        QVERIFY(QFile::exists(env().data_dir() + "/library.json"));
        // Installed · Library · All.
        auto names = [this] {
            std::set<std::string> out;
            for (const auto* f : w->session().filtered()) out.insert(f->name);
            return out;
        };
        w->session().filters().set_source("library");
        QCOMPARE(names(), (std::set<std::string>{FLEX, POLYGLOT}));
        w->session().filters().set_source("installed");
        QVERIFY(!names().contains(POLYGLOT) && names().contains(SANS));
        w->session().filters().set_source("all");
        QVERIFY(names().contains(POLYGLOT) && names().contains(SANS));
        // The list's status counts the two library-only families as shown, not as installed.
        const std::size_t listed = w->session().family_catalog().families().size();
        QVERIFY2(w->status_line()->text().startsWith(
                     QStringLiteral("%1 shown  ·  %2 installed  ·  ").arg(listed).arg(listed - 2)),
                 qPrintable(w->status_line()->text()));

        // The glyph search, favourites and notes work by name as for installed families.
        w->session().filters().set_glyph("\u0416");  // Cyrillic Zhe
        QVERIFY(names().contains(POLYGLOT));
        w->session().filters().set_glyph("");
        w->session().annotations().toggle_favorite(POLYGLOT);
        w->session().filters().set_fav_only(true);
        QCOMPARE(names(), std::set<std::string>{POLYGLOT});
        w->session().filters().set_fav_only(false);

        // The detail panel offers installing instead of removal.
        w->session().selection().select(POLYGLOT);
        QCOMPARE(w->detail().notes().remove_button()->text(), QStringLiteral("Install this font…"));
        w->session().selection().select(SANS);
        QVERIFY(w->detail().notes().remove_button()->text().startsWith(QStringLiteral("Remove")));

        // The status line counts installed families only, also after F5.
        QSignalSpy applied(w.get(), &app::MainWindow::catalogApplied);
        w->rescan();
        QVERIFY(applied.wait(60000));
        QVERIFY2(w->status_line()->text().startsWith(
                     QStringLiteral("Scanned: %1 families").arg(installed)),
                 qPrintable(w->status_line()->text()));

        // A second start takes the library from its cache, read off the event loop.
        w.reset();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QTRY_VERIFY(w->session().family_catalog().is_library_only(POLYGLOT));
        QVERIFY(w->library().last_from_cache());
    }

    void fonts_added_or_removed_in_the_folder_are_read_again() {
        QVERIFY(add_folder());
        // No rescan asked for: the folders are watched, deep ones included.
        const std::string named = "Quirelle Named Sets";
        copy_fixture("quirelle-named-sets.ttf", folder + "/b/deep/Named.ttf");
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 1, 30000);
        QVERIFY(w->session().family_catalog().is_library_only(named));
        QVERIFY(settled(*w));
        QVERIFY(QFile::remove(folder + "/b/deep/Named.ttf"));
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 0, 30000);
        QVERIFY(settled(*w));
        QCOMPARE(rows_named(*w, FLEX), 1);

        // "New Folder", then fonts dragged into it: the new folder is watched as well.
        QVERIFY(QDir().mkpath(folder + "/New Folder"));
        QTRY_VERIFY_WITH_TIMEOUT(w->library().watched().contains(folder + "/New Folder"), 30000);
        QVERIFY(settled(*w));
        copy_fixture("quirelle-named-sets.ttf", folder + "/New Folder/Named.ttf");
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 1, 30000);
    }

    void folders_past_the_watch_limit_are_looked_at_now_and_then() {
        w->library().set_watch_limit_for_test(1);
        w->library().set_poll_ms(50);
        QVERIFY(add_folder());
        QVERIFY(w->library().watch_limited());
        QCOMPARE(w->library().watched().size(), 1);
        QVERIFY2(w->status_line()->text().startsWith(
                     QStringLiteral("The system watches 1 of ")),
                 qPrintable(w->status_line()->text()));
        // Only the library folder itself is watched; a font copied deeper is found anyway.
        const std::string named = "Quirelle Named Sets";
        copy_fixture("quirelle-named-sets.ttf", folder + "/b/deep/Named.ttf");
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 1, 30000);
    }

    void installing_a_library_family() {
        QVERIFY(add_folder());
        w->session().annotations().toggle_favorite(POLYGLOT);
        w->session().selection().select(POLYGLOT);
        QCOMPARE(w->detail().notes().remove_button()->text(), QStringLiteral("Install this font…"));
        w->detail().notes().remove_button()->click();
        auto* dlg = w->findChild<app::InstallDialog*>("install_dialog");
        QVERIFY(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->stage() == app::InstallDialog::Stage::review, 30000);
        QPointer<app::InstallDialog> guard(dlg);
        dlg->confirm_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
        QVERIFY(QFile::exists(env().root() + "/home/fonts/Polyglot.ttf"));
        QVERIFY(QFile::exists(folder + "/a/Polyglot.ttf"));  // the library keeps its file
        // Now installed, listed once, as installed.
        QCOMPARE(rows_named(*w, POLYGLOT), 1);
        QVERIFY(!w->session().family_catalog().is_library_only(POLYGLOT));
        QVERIFY(w->session().annotations().is_favorite(POLYGLOT));
        // The card offers what fits the family now, without selecting it again.
        QCOMPARE(*w->session().selection().selected(), POLYGLOT);
        QVERIFY2(w->detail().notes().remove_button()->text().startsWith(QStringLiteral("Remove")),
                 qPrintable(w->detail().notes().remove_button()->text()));
        // Later tests start without it.
        w.reset();
        QVERIFY(QFile::remove(env().root() + "/home/fonts/Polyglot.ttf"));
    }

    void a_folder_that_goes_away_and_one_removed() {
        QVERIFY(add_folder());
        w->session().annotations().toggle_favorite(POLYGLOT);
        const QString moved = folder + "-moved";
        QVERIFY(QDir().rename(folder, moved));
        QSignalSpy read(&w->library(), &app::LibraryController::libraryRead);
        w->rescan();
        QTRY_VERIFY(read.count() > 0 && !w->scanner().running() && !w->library_scanner().running());
        QTRY_VERIFY(
            w->status_line()->text().startsWith(QStringLiteral("Library folder not found")));
        QCOMPARE(rows_named(*w, FLEX), 0);
        QCOMPARE(rows_named(*w, POLYGLOT), 0);
        // The store keeps its records and the folder stays listed for when it comes back.
        QVERIFY(w->session().store().favorites().contains(POLYGLOT));
        QCOMPARE(w->session().settings().library_folders(),
                 std::vector<std::string>{folder.toStdString()});

        QVERIFY(QDir().rename(moved, folder));
        w->library().rescan();
        QVERIFY(next_read(*w));
        QCOMPARE(rows_named(*w, FLEX), 1);

        // Removed with its row's button: its families leave the list.
        QPushButton* drop = nullptr;
        for (auto* b : w->sidebar().library_rows()->findChildren<QPushButton*>())
            if (b->property("folder").toString() == folder) drop = b;
        QVERIFY(drop);
        drop->click();
        QVERIFY(w->session().settings().library_folders().empty());
        QTRY_COMPARE(rows_named(*w, FLEX), 0);
        QCOMPARE(rows_named(*w, POLYGLOT), 0);
    }
};

QUIRELLE_APP_TEST_MAIN(LibraryTest)
#include "library_test.moc"
