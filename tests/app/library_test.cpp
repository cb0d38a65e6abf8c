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

bool library_read(app::MainWindow& w) {
    return QTest::qWaitFor([&w] { return !w.library_scanner().running(); }, 60000);
}

}  // namespace

class LibraryTest : public QObject {
    Q_OBJECT

    QString folder;
    std::unique_ptr<app::MainWindow> w;

private slots:
    void initTestCase() {
        env().mark_setup_complete();
        folder = env().root() + "/library";
        copy_fixture("quirelle-polyglot.ttf", folder + "/a/Polyglot.ttf");
        copy_fixture("quirelle-flex-variable.ttf", folder + "/b/deep/Flex.ttf");
        QVERIFY(QFile::copy(env().fonts_dir() + "/DejaVuSans.ttf", folder + "/DejaVuSans.ttf"));
        // A link back to the folder itself: walked once.
        QVERIFY(QFile::link(folder, folder + "/b/loop"));
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->choose_library_folder = [this] { return folder; };
    }

    void a_folder_is_listed_browsed_and_searched() {
        const std::size_t installed = w->session().catalog().families.size();
        w->sidebar().add_library_button()->click();
        QCOMPARE(w->session().library_folders(), std::vector<std::string>{folder.toStdString()});
        QVERIFY(library_read(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Library: 3 families from 1 folder"));

        // Listed once each, the installed copy as installed; the installed catalog unchanged.
        QCOMPARE(rows_named(*w, POLYGLOT), 1);
        QCOMPARE(rows_named(*w, FLEX), 1);
        QCOMPARE(rows_named(*w, SANS), 1);
        QVERIFY(w->session().is_library_only(POLYGLOT));
        QVERIFY(!w->session().is_library_only(SANS));
        QCOMPARE(w->session().catalog().families.size(), installed);
        QVERIFY(QFile::exists(env().data_dir() + "/library.json"));

        // Installed · Library · All.
        auto names = [this] {
            std::set<std::string> out;
            for (const auto* f : w->session().filtered()) out.insert(f->name);
            return out;
        };
        w->session().set_source("library");
        QCOMPARE(names(), (std::set<std::string>{FLEX, POLYGLOT}));
        w->session().set_source("installed");
        QVERIFY(!names().contains(POLYGLOT) && names().contains(SANS));
        w->session().set_source("all");
        QVERIFY(names().contains(POLYGLOT) && names().contains(SANS));

        // The glyph search, favourites and notes work by name as for installed families.
        w->session().set_glyph("\u0416");  // Cyrillic Zhe
        QVERIFY(names().contains(POLYGLOT));
        w->session().set_glyph("");
        w->session().toggle_favorite(POLYGLOT);
        w->session().set_fav_only(true);
        QCOMPARE(names(), std::set<std::string>{POLYGLOT});
        w->session().set_fav_only(false);

        // The detail panel offers installing instead of removal.
        w->session().select(POLYGLOT);
        QCOMPARE(w->detail().notes().remove_button()->text(), QStringLiteral("Install this font…"));
        w->session().select(SANS);
        QVERIFY(w->detail().notes().remove_button()->text().startsWith(QStringLiteral("Remove")));

        // A second start takes the library from its cache.
        w.reset();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->choose_library_folder = [this] { return folder; };
        QTRY_VERIFY(w->session().is_library_only(POLYGLOT));
        QCOMPARE(w->library_scanner().started(), 0);
    }

    void fonts_added_or_removed_in_the_folder_are_read_again() {
        // No rescan asked for: the folders are watched, deep ones included.
        const std::string named = "Quirelle Named Sets";
        copy_fixture("quirelle-named-sets.ttf", folder + "/b/deep/Named.ttf");
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 1, 30000);
        QVERIFY(w->session().is_library_only(named));
        QVERIFY(library_read(*w));
        QVERIFY(QFile::remove(folder + "/b/deep/Named.ttf"));
        QTRY_COMPARE_WITH_TIMEOUT(rows_named(*w, named), 0, 30000);
        QVERIFY(library_read(*w));
        QCOMPARE(rows_named(*w, FLEX), 1);
    }

    void installing_a_library_family() {
        w->session().select(POLYGLOT);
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
        QVERIFY(!w->session().is_library_only(POLYGLOT));
        QVERIFY(w->session().is_favorite(POLYGLOT));
    }

    void a_folder_that_goes_away_and_one_removed() {
        const QString moved = env().root() + "/library-moved";
        QVERIFY(QDir().rename(folder, moved));
        w->rescan();
        QVERIFY(library_read(*w));
        QTRY_VERIFY(!w->scanner().running());
        QTRY_VERIFY(
            w->status_line()->text().startsWith(QStringLiteral("Library folder not found")));
        QCOMPARE(rows_named(*w, FLEX), 0);
        QCOMPARE(rows_named(*w, POLYGLOT), 1);  // installed meanwhile
        // The store keeps its records and the folder stays listed for when it comes back.
        QVERIFY(w->session().store().favorites().contains(POLYGLOT));
        QCOMPARE(w->session().library_folders(), std::vector<std::string>{folder.toStdString()});

        QVERIFY(QDir().rename(moved, folder));
        w->rescan_library();
        QVERIFY(library_read(*w));
        QCOMPARE(rows_named(*w, FLEX), 1);

        // Removed with its row's button: its families leave the list.
        QPushButton* drop = nullptr;
        for (auto* b : w->sidebar().library_rows()->findChildren<QPushButton*>())
            if (b->property("folder").toString() == folder) drop = b;
        QVERIFY(drop);
        drop->click();
        QVERIFY(w->session().library_folders().empty());
        QVERIFY(library_read(*w));
        QTRY_COMPARE(rows_named(*w, FLEX), 0);
        QCOMPARE(rows_named(*w, POLYGLOT), 1);
    }

    void cleanupTestCase() { w.reset(); }
};

QUIRELLE_APP_TEST_MAIN(LibraryTest)
#include "library_test.moc"
