// The removal dialog in the real window over real font files: what the dialog offers for a
// per-user, a mixed and a system family, a removal end to end (Trash, list, cache, status,
// a second start without a scan), and a file that cannot be moved.
//
// Set QUIRELLE_SHOT_DIR to a folder to also get PNG pictures of the dialogs.

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <future>

#include "app_fixture.h"
#include "controllers/font_operations.h"
#include "controllers/scan_controller.h"
#include "rules/removal.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

const std::string SWASH = "Quirelle Swash";      // one per-user file: removed end to end
const std::string LEDGER = "Quirelle Ledger";    // one per-user file: the stuck move
const std::string STUB = "Quirelle Stub";        // twelve per-user files
const std::string MATHLET = "Quirelle Mathlet";  // two per-user files
const std::string MARLOWE = "Marlowe Text";      // one per-user file, two system files
const std::string TRIO = "Quirelle Trio";        // a system collection

QString home() {
    return env().root() + "/home";
}
QString user_fonts() {
    return home() + "/fonts";
}

// Adds the fixture families to the hermetic folders and lets fontconfig see the per-user
// folder too. Runs before the application exists, so fontconfig reads this configuration.
void install_fixture_families(const testing::HermeticEnv& e) {
    const QString src = QStringLiteral(QUIRELLE_FIXTURE_FONTS "/");
    const QString user = e.root() + "/home/fonts";
    const QString system = e.fonts_dir();
    auto copy = [&](const char* from, const QString& to) {
        if (!QFile::copy(src + from, to))
            qFatal("cannot copy fixture %s to %s", from, qPrintable(to));
    };
    copy("quirelle-swash-features.ttf", user + "/quirelle-swash-features.ttf");
    copy("quirelle-ledger-fixed-pitch.ttf", user + "/quirelle-ledger-fixed-pitch.ttf");
    for (int i = 1; i <= 12; ++i)
        copy("os2-without-panose.ttf",
             user + QStringLiteral("/quirelle-stub-%1.ttf").arg(i, 2, 10, QChar('0')));
    copy("quirelle-mathlet.ttf", user + "/quirelle-mathlet-1.ttf");
    copy("quirelle-mathlet.ttf", user + "/quirelle-mathlet-2.ttf");
    copy("marlowe-text-regular.ttf", user + "/marlowe-text-regular.ttf");
    copy("marlowe-text-semibold.ttf", system + "/marlowe-text-semibold.ttf");
    copy("marlowe-text-semibold.ttf", system + "/marlowe-text-semibold-copy.ttf");
    copy("quirelle-trio.ttc", system + "/quirelle-trio.ttc");

    QFile conf(qEnvironmentVariable("FONTCONFIG_FILE"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fonts.conf");
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                              "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>%1</dir>\n"
                              "  <dir>%2</dir>\n  <cachedir>%3</cachedir>\n</fontconfig>\n")
                   .arg(system, user, e.root() + "/fc-cache")
                   .toUtf8());
}

bool listed(const app::MainWindow& w, const std::string& name) {
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family && r.label == name) return true;
    return false;
}

const catalog::FamilyRecord* family(const app::MainWindow& w, const std::string& name) {
    for (const auto& f : w.session().family_catalog().families())
        if (f.name == name) return &f;
    return nullptr;
}

QString words(std::string_view w) {
    return QString::fromUtf8(w.data(), qsizetype(w.size()));
}

QString read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Selects the family and presses the remove button; returns the dialog it opened.
QDialog* open_dialog(app::MainWindow& w, const std::string& name) {
    w.session().selection().select(name);
    if (!w.session().selection().selected() || *w.session().selection().selected() != name)
        return nullptr;
    w.detail().notes().remove_button()->click();
    auto* dlg = w.findChild<QDialog*>("remove_dialog");
    if (dlg && !QTest::qWaitForWindowExposed(dlg)) return nullptr;
    return dlg;
}

template <class T>
T* part(QDialog* dlg, const char* name) {
    return dlg->findChild<T*>(QLatin1String(name));
}

QString text_of(QDialog* dlg, const char* name) {
    auto* l = part<QLabel>(dlg, name);
    return l ? l->text() : QStringLiteral("<absent>");
}

void shoot(QDialog* dlg, const char* name) {
    const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    const QString file = dir + "/" + name + ".png";
    if (!dlg->grab().save(file)) qWarning("could not save %s", qPrintable(file));
}

// Closes the dialog and waits until it is gone.
bool close_dialog(QDialog* dlg) {
    QPointer<QDialog> guard(dlg);
    dlg->close();
    return QTest::qWaitFor([&guard] { return guard.isNull(); }, 5000);
}

}  // namespace

class RemovalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;

private slots:
    void initTestCase() { env().mark_setup_complete(); }

    void init() {
        if (w) return;
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        for (const auto& name : {SWASH, LEDGER, STUB, MATHLET, MARLOWE, TRIO})
            QVERIFY2(listed(*w, name), name.c_str());
    }

    // What the dialog offers, one row per kind of family; Cancel changes nothing.
    void dialog_shows_the_plan_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("files");  // names in the box, -1: no box
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("kept");     // empty: no kept line
        QTest::addColumn<QString>("confirm");  // empty: no confirm button
        QTest::addColumn<QString>("shot");

        const QString bin = words(rules::REMOVAL_WORDS.wastebasket);
        const QString sys = words(uninstall::REASON_SYSTEM);
        QTest::newRow("one removable file")
            << QString::fromStdString(LEDGER)
            << QStringLiteral("1 file will go to the %1.").arg(bin) << 1 << 3 << QString()
            << QStringLiteral("Move 1 file to %1").arg(bin) << "remove-one-file";
        QTest::newRow("two removable files")
            << QString::fromStdString(MATHLET)
            << QStringLiteral("2 files will go to the %1.").arg(bin) << 2 << 3 << QString()
            << QStringLiteral("Move 2 files to %1").arg(bin) << "remove-two-files";
        QTest::newRow("twelve removable files")
            << QString::fromStdString(STUB)
            << QStringLiteral("12 files will go to the %1.").arg(bin) << 12 << 10 << QString()
            << QStringLiteral("Move 12 files to %1").arg(bin) << "remove-twelve-files";
        QTest::newRow("one removable, two kept")
            << QString::fromStdString(MARLOWE)
            << QStringLiteral("1 file will go to the %1.").arg(bin) << 1 << 3
            << QStringLiteral(
                   "2 files will be kept — %1. Marlowe Text will still be available "
                   "from %2.")
                   .arg(sys, words(rules::REMOVAL_WORDS.system))
            << QStringLiteral("Move 1 file to %1").arg(bin) << "remove-mixed";
        QTest::newRow("system family")
            << QString::fromStdString(TRIO) << QStringLiteral("Nothing here can be removed.") << -1
            << 0 << QStringLiteral("1 file will be kept — %1.").arg(sys) << QString()
            << "remove-system-family";
    }
    void dialog_shows_the_plan() {
        QFETCH(QString, name);
        QFETCH(QString, summary);
        QFETCH(int, files);
        QFETCH(int, lines);
        QFETCH(QString, kept);
        QFETCH(QString, confirm);
        QFETCH(QString, shot);

        const QStringList folder_before = QDir(user_fonts()).entryList(QDir::Files);
        QDialog* dlg = open_dialog(*w, name.toStdString());
        QVERIFY(dlg);
        const QString status_before = w->status_line()->text();
        QCOMPARE(dlg->windowTitle(), "Remove " + name);
        QCOMPARE(dlg->windowModality(), Qt::ApplicationModal);
        QVERIFY(dlg->isVisible());
        QCOMPARE(text_of(dlg, "remove_title"), "Remove " + name + "?");
        QCOMPARE(text_of(dlg, "remove_summary"), summary);
        QCOMPARE(text_of(dlg, "remove_kept"), kept.isEmpty() ? QStringLiteral("<absent>") : kept);
        QCOMPARE(text_of(dlg, "remove_note"), words(rules::REMOVAL_WORDS.restore_note));

        auto* box = part<QPlainTextEdit>(dlg, "remove_files");
        QCOMPARE(box != nullptr, files >= 0);
        if (box) {
            QVERIFY(box->isReadOnly());
            QCOMPARE(box->document()->blockCount(), files + 1);  // every name ends its line
            QVERIFY(box->document()->firstBlock().text().endsWith(QStringLiteral(".ttf")));
            // The box shows exactly `lines` lines: each line is that tall and the box holds
            // that many inside its margins.
            const QRect first = box->cursorRect(QTextCursor(box->document()->firstBlock()));
            const int inner = box->viewport()->height();
            QVERIFY2(inner >= lines * first.height() && inner < (lines + 1) * first.height(),
                     qPrintable(QStringLiteral("%1 px for %2 lines of %3 px")
                                    .arg(inner)
                                    .arg(lines)
                                    .arg(first.height())));
            // Names that fit (with the empty line after the last) need no scrollbar.
            const bool fits = files + 1 <= lines;
            QCOMPARE(box->verticalScrollBar()->isVisible(), !fits);
            QCOMPARE(box->verticalScrollBar()->maximum() == 0, fits);
        }

        auto* confirm_btn = part<QPushButton>(dlg, "remove_confirm");
        auto* cancel = part<QPushButton>(dlg, "remove_cancel");
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(confirm_btn != nullptr, !confirm.isEmpty());
        if (confirm_btn) {
            QCOMPARE(confirm_btn->text(), confirm);
            QVERIFY(!confirm_btn->autoDefault() && !confirm_btn->isDefault());
            // Right-aligned, the confirm button left of Cancel.
            QVERIFY(confirm_btn->geometry().right() < cancel->geometry().left());
        }
        QVERIFY(!dlg->isSizeGripEnabled());
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());  // not resizable

        // Centred across the window, 140 px below its top.
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        const int dx = w->width() - dlg->width();
        QCOMPARE(dlg->pos(), QPoint(std::max(0, origin.x() + (dx >= 0 ? dx / 2 : (dx - 1) / 2)),
                                    std::max(0, origin.y() + 140)));

        // On top while it appears, then an ordinary window again.
        QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        QPointer<QDialog> guard(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint), 3000);
        QVERIFY(guard);

        shoot(dlg, qPrintable(shot));
        if (confirm_btn && name.toStdString() == LEDGER) {
            // The window frame's close is Cancel too.
            QVERIFY(close_dialog(dlg));
        } else {
            cancel->click();
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        }
        QCOMPARE(w->status_line()->text(), status_before);
        QCOMPARE(QDir(user_fonts()).entryList(QDir::Files), folder_before);
        QVERIFY(!QFile::exists(home() + "/Trash"));
        QVERIFY(listed(*w, name.toStdString()));
    }

    void nothing_selected_opens_nothing() {
        w->session().selection().select(std::nullopt);
        w->operations().confirm_remove();
        QVERIFY(!w->findChild<QDialog*>("remove_dialog"));
    }

    void removing_a_user_family_end_to_end() {
        // Annotations made before stay under the name afterwards.
        w.reset();
        {
            store::Store s;
            s.save_note(SWASH, "headline", "bought for the Acme job");
            s.toggle_favorite(SWASH);
            s.close();
        }
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QVERIFY(QFontDatabase::families().contains(QString::fromStdString(SWASH)));
        const QString path = user_fonts() + "/quirelle-swash-features.ttf";
        QVERIFY(read_all(env().data_dir() + "/catalog.json").contains(path));

        QDialog* dlg = open_dialog(*w, SWASH);
        QVERIFY(dlg);
        QPointer<QDialog> guard(dlg);
        part<QPushButton>(dlg, "remove_confirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);

        // In the Trash with its record of where it came from.
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(home() + "/Trash/files/quirelle-swash-features.ttf"));
        const QString info = read_all(home() + "/Trash/info/quirelle-swash-features.ttf.trashinfo");
        QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\nPath=")), qPrintable(info));
        QVERIFY(info.contains(QStringLiteral("quirelle-swash-features.ttf\nDeletionDate=")));

        // Gone from the list, the catalog, the cache file and the toolkit's own list.
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Quirelle Swash: 1 file(s) sent to the %1")
                     .arg(words(rules::REMOVAL_WORDS.wastebasket)));
        QVERIFY(!listed(*w, SWASH));
        QVERIFY(!family(*w, SWASH));
        for (const auto& f : w->session().family_catalog().catalog().families)
            QVERIFY(f.name != SWASH);
        for (const auto& [file, mtime] : w->session().family_catalog().catalog().files)
            QVERIFY(QString::fromStdString(file) != path);
        const QString cache = read_all(env().data_dir() + "/catalog.json");
        QVERIFY(!cache.contains(path));
        QVERIFY(!cache.contains(QStringLiteral("\"Quirelle Swash\"")));
        QVERIFY(cache.contains(QStringLiteral("\"Quirelle Ledger\"")));
        QVERIFY(!QFontDatabase::families().contains(QString::fromStdString(SWASH)));
        QVERIFY(listed(*w, LEDGER));
        QVERIFY(w->session().selection().selected() &&
                *w->session().selection().selected() != SWASH);

        QCOMPARE(w->session().store().get_note(SWASH).body, std::string("bought for the Acme job"));
        QVERIFY(w->session().store().favorites().contains(SWASH));

        // The next start takes the pruned cache as it is.
        const std::size_t count = w->session().family_catalog().families().size();
        w.reset();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QCOMPARE(w->scanner().started(), 0);
        QVERIFY2(w->status_line()->text().startsWith(QStringLiteral("Cached catalog: ")),
                 qPrintable(w->status_line()->text()));
        QVERIFY(!family(*w, SWASH));
        QCOMPARE(w->session().family_catalog().families().size(), count);
    }

    // A Trash that is a plain file stops the move even for root, as a locked file would.
    void a_file_that_cannot_be_moved_is_kept_and_reported() {
        const QString trash = home() + "/Trash";
        QVERIFY(QDir(trash).removeRecursively());
        {
            QFile f(trash);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder");
        }
        const QString cache_before = read_all(env().data_dir() + "/catalog.json");
        const QString path = user_fonts() + "/quirelle-ledger-fixed-pitch.ttf";

        QDialog* dlg = open_dialog(*w, LEDGER);
        QVERIFY(dlg);
        QPointer<QDialog> guard(dlg);
        part<QPushButton>(dlg, "remove_confirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);

        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Quirelle Ledger: 1 ") + words(rules::REMOVAL_WORDS.stuck));
        QVERIFY(QFile::exists(path));
        QVERIFY(listed(*w, LEDGER));
        QVERIFY(family(*w, LEDGER) && !family(*w, LEDGER)->faces.empty());
        QCOMPARE(read_all(env().data_dir() + "/catalog.json"), cache_before);
        QVERIFY(QFile::remove(trash));
    }

    // A removal after a rescan has queued its result but before the window has taken it:
    // that result still holds the removed files, so a fresh scan has to follow it.
    void removal_as_a_scan_finishes_stays_removed() {
        QDialog* dlg = open_dialog(*w, STUB);
        QVERIFY(dlg);
        QPointer<QDialog> guard(dlg);
        const int scans = w->scanner().started();
        QSignalSpy applied(w.get(), &app::MainWindow::catalogApplied);

        // Without returning to the event loop, so no poll runs: scan, and wait until the scan
        // thread has ended. Only the scan thread then holds the hook.
        auto end = std::make_shared<testing::ThreadEnd>();
        std::future<void> ended = end->ended.get_future();
        w->scanner().set_progress_hook_for_test([end](const std::stop_token&) {});
        w->rescan();
        w->scanner().set_progress_hook_for_test(nullptr);
        end.reset();
        QVERIFY(ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready);
        part<QPushButton>(dlg, "remove_confirm")->click();
        QVERIFY(!QFile::exists(user_fonts() + "/quirelle-stub-01.ttf"));

        QTRY_VERIFY_WITH_TIMEOUT(applied.count() >= 2 && !w->scanner().running(), 30000);
        QVERIFY(guard.isNull());
        QVERIFY(!listed(*w, STUB));
        QVERIFY(!family(*w, STUB));
        QCOMPARE(w->scanner().started(), scans + 2);
        QVERIFY(!read_all(env().data_dir() + "/catalog.json")
                     .contains(QStringLiteral("\"Quirelle Stub\"")));
        QVERIFY(listed(*w, LEDGER));
    }

    void cleanupTestCase() { w.reset(); }
};

int main(int argc, char** argv) {
    quirelle::testing::HermeticEnv hermetic;
    quirelle::testing::env_slot() = &hermetic;
    install_fixture_families(hermetic);
    QApplication app(argc, argv);
    RemovalTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "removal_test.moc"
