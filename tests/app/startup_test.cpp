// Start-up: the first-run dialog before the catalog, cached and scanned catalogs, scan
// progress and failure, closing during a scan, and the error log of a failed start.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "app_fixture.h"
#include "catalog/cache.h"
#include "controllers/scan_controller.h"

using namespace quirelle;
using quirelle::testing::answer_setup_dialog;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::ScanGate;
using quirelle::testing::ThreadEnd;
using quirelle::testing::wait_for_catalog;

namespace {

// Holds the scan on its current file until the window stops it (closing).
void hold_until_stopped(const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, stop, [] { return false; });
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void init() { env().fresh_data_dir(); }

    void first_start_shows_dialog_before_reading_the_catalog() {
        bool seen = false;
        auto w = make_window([&](app::MainWindow& w) {
            answer_setup_dialog(w, [&](QDialog* dlg) {
                seen = true;
                QCOMPARE(dlg->windowTitle(), QStringLiteral("Quirelle setup"));
                QVERIFY(dlg->isModal());
                // The catalog is neither applied nor being read yet.
                QCOMPARE(w.scanner().started(), 0);
                QVERIFY(!w.catalog_applied_once());
                QVERIFY(w.session().family_catalog().loading());
                QVERIFY(w.session().family_catalog().families().empty());
                auto* entry = dlg->findChild<QLineEdit*>("setup_phrase");
                QVERIFY(entry);
                QTest::keyClicks(entry, "Ignored on skip");
                QTest::keyClick(dlg, Qt::Key_Escape);  // Skip
            });
        });
        QVERIFY(wait_for_catalog(*w));
        QVERIFY(seen);
        QCOMPARE(w->session().filters().preview(), std::string(app::FOX));
        w->close();
        QCOMPARE(env().get_setting("setup_complete"), std::string("1"));
        QCOMPARE(env().get_setting("custom_phrase", "<unset>"), std::string("<unset>"));

        // The next start shows no dialog.
        bool again = false;
        auto w2 = make_window([&](app::MainWindow& w) {
            answer_setup_dialog(w, [&](QDialog* dlg) {
                again = true;
                dlg->reject();
            });
        });
        QVERIFY(wait_for_catalog(*w2));
        QVERIFY(!again);
    }

    void dialog_close_control_stores_nothing() {
        auto w = make_window(
            [](app::MainWindow& w) { answer_setup_dialog(w, [](QDialog* dlg) { dlg->close(); }); });
        QVERIFY(wait_for_catalog(*w));
        w->close();
        QCOMPARE(env().get_setting("setup_complete", "<unset>"), std::string("<unset>"));
    }

    void saved_phrase_is_trimmed_and_opens_every_later_start() {
        auto w = make_window([](app::MainWindow& w) {
            answer_setup_dialog(w, [](QDialog* dlg) {
                auto* entry = dlg->findChild<QLineEdit*>("setup_phrase");
                QTest::keyClicks(entry, "   Acme Bakery  ");
                QTest::keyClick(entry, Qt::Key_Return);  // Return anywhere means Save
            });
        });
        QVERIFY(wait_for_catalog(*w));
        QCOMPARE(w->session().filters().preview(), std::string("Acme Bakery"));
        QCOMPARE(w->header().phrase_box()->text(), QStringLiteral("Acme Bakery"));
        w->close();
        QCOMPARE(env().get_setting("custom_phrase"), std::string("Acme Bakery"));
        QCOMPARE(env().get_setting("setup_complete"), std::string("1"));

        auto w2 = make_window();
        QVERIFY(wait_for_catalog(*w2));
        QCOMPARE(w2->session().filters().preview(), std::string("Acme Bakery"));
        w2->close();

        // "Phrase" opens the dialog filled with the stored phrase; saving it empty clears
        // the phrase but keeps the preview.
        auto w3 = make_window();
        QVERIFY(wait_for_catalog(*w3));
        QString prefilled;
        answer_setup_dialog(*w3, [&](QDialog* dlg) {
            auto* entry = dlg->findChild<QLineEdit*>("setup_phrase");
            prefilled = entry->text();
            entry->selectAll();
            QTest::keyClick(entry, Qt::Key_Backspace);
            QTest::mouseClick(dlg->findChild<QPushButton*>("setup_save"), Qt::LeftButton);
        });
        QTest::mouseClick(w3->header().phrase_button(), Qt::LeftButton);
        QCOMPARE(prefilled, QStringLiteral("Acme Bakery"));
        QCOMPARE(w3->session().filters().preview(), std::string("Acme Bakery"));
        w3->close();
        QCOMPARE(env().get_setting("custom_phrase", "<unset>"), std::string(""));
    }

    void scan_reports_progress_then_next_start_uses_the_cache() {
        env().mark_setup_complete();
        QStringList statuses;
        // Each file waits until the window has shown its progress, so the status follows the
        // scan as it goes rather than catching up at the end.
        auto gate = std::make_shared<ScanGate>();
        auto w = make_window([&](app::MainWindow& w) {
            w.scanner().set_progress_hook_for_test(
                [gate](const std::stop_token& stop) { gate->reach(stop); });
            connect(&w, &app::MainWindow::statusChanged, [&, gate](const QString& s) {
                statuses << s;
                if (s.startsWith(QStringLiteral("Reading fonts… "))) gate->allow_one_more();
            });
        });
        QVERIFY(wait_for_catalog(*w));
        QCOMPARE(w->scanner().started(), 1);
        QVERIFY(!w->session().family_catalog().loading());

        // "Reading installed fonts…", then every file from 1 to n, then the summary.
        const int n = env().font_file_count();
        QStringList progress;
        for (const QString& s : statuses)
            if (s.startsWith(QStringLiteral("Reading fonts… "))) progress << s;
        const qsizetype started = statuses.indexOf(QStringLiteral("Reading installed fonts…"));
        QVERIFY(started >= 0);
        QVERIFY(started < statuses.indexOf(progress.value(0)));
        QCOMPARE(progress.size(), n);
        for (int i = 1; i <= n; ++i)
            QVERIFY2(
                progress[i - 1].startsWith(QStringLiteral("Reading fonts… %1/%2  ").arg(i).arg(n)),
                qPrintable(progress[i - 1]));
        QVERIFY2(progress.last().endsWith(QStringLiteral(".ttf")), qPrintable(progress.last()));
        const QString summary = w->status_line()->text();
        QVERIFY2(summary.startsWith(QStringLiteral("Scanned: ")), qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral(" families  ·  ")));
        QVERIFY(summary.endsWith(QStringLiteral(" with extra glyphs  ·  0 favorites")));
        bool found = false;
        for (const auto& f : w->session().family_catalog().families())
            found = found || f.name == "DejaVu Sans";
        QVERIFY(found);
        QVERIFY(QFile::exists(env().data_dir() + "/catalog.json"));
        // Every family has a line ratio.
        QCOMPARE(w->session().family_catalog().index().ratio.size(),
                 w->session().family_catalog().families().size());
        const auto families = w->session().family_catalog().families().size();
        w->close();

        auto w2 = make_window();
        QVERIFY(wait_for_catalog(*w2));
        QCOMPARE(w2->scanner().started(), 0);
        QVERIFY2(w2->status_line()->text().startsWith(
                     QStringLiteral("Cached catalog: %1 families").arg(families)),
                 qPrintable(w2->status_line()->text()));
    }

    void scan_failure_shows_its_message() {
        env().mark_setup_complete();
        // The cache cannot be saved: its name is taken by a folder.
        QVERIFY(QDir().mkpath(env().data_dir() + "/catalog.json"));
        auto w = make_window([](app::MainWindow& w) {
            QSignalSpy* spy = new QSignalSpy(&w, &app::MainWindow::scanFailed);
            spy->setParent(&w);
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            w->status_line()->text().startsWith(QStringLiteral("Scan failed: ")), 60000);
        QVERIFY(w->status_line()->text().size() > QStringLiteral("Scan failed: ").size());
        QVERIFY(!w->session().family_catalog().loading());
        QVERIFY(w->session().family_catalog().families().empty());
        QVERIFY(!w->catalog_applied_once());
    }

    void closing_during_a_scan_ends_promptly_and_cleanly() {
        env().mark_setup_complete();
        // The scan stays on its first file until the window asks it to stop, as a scan of
        // many fonts would be when the user closes the window.
        bool reading = false;
        auto w = make_window([&](app::MainWindow& w) {
            w.scanner().set_progress_hook_for_test(hold_until_stopped);
            connect(&w, &app::MainWindow::statusChanged, [&](const QString& s) {
                reading = reading || s.startsWith(QStringLiteral("Reading fonts… "));
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(reading, 60000);
        QVERIFY(w->scanner().running());
        w->close();
        QVERIFY(!w->scanner().running());
        QVERIFY(!w->session().store().is_open());
        // The abandoned scan saved nothing.
        QVERIFY(!QFile::exists(env().data_dir() + "/catalog.json"));
        w.reset();
    }

    // F5 after the scan thread has queued "done" and ended, before the event loop has taken it:
    // the scan still counts as running, so the request runs a fresh scan right after it.
    void rescan_as_a_scan_finishes_is_not_lost() {
        env().mark_setup_complete();
        const int n = env().font_file_count();
        auto gate = std::make_shared<ScanGate>();
        gate->allow(n - 1);
        auto end = std::make_shared<ThreadEnd>();
        std::future<void> ended = end->ended.get_future();
        auto w = make_window([&](app::MainWindow& w) {
            w.scanner().set_progress_hook_for_test(
                [gate, end](const std::stop_token& stop) { gate->reach(stop); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(gate->has_reached(n), 60000);  // held before its last file
        QCOMPARE(w->scanner().started(), 1);
        QSignalSpy applied(w.get(), &app::MainWindow::catalogApplied);
        QSignalSpy failed(w.get(), &app::MainWindow::scanFailed);
        // From here the scan thread holds the only copies of the hook.
        w->scanner().set_progress_hook_for_test(nullptr);
        end.reset();

        // Without returning to the event loop, so no poll runs: let the scan finish and wait
        // until its thread has ended.
        gate->allow(n);
        QVERIFY(ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready);
        QCOMPARE(applied.count(), 0);
        QSignalSpy statuses(w.get(), &app::MainWindow::statusChanged);
        QTest::keyClick(w->windowHandle(), Qt::Key_F5);
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.first().first().toString(), QStringLiteral("Reading installed fonts…"));

        // The finished scan is applied, then the one asked for runs and is applied too.
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 30000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(w->scanner().started(), 2);
        QVERIFY(!w->scanner().running());
        QVERIFY(!w->session().family_catalog().loading());
        QVERIFY2(w->status_line()->text().startsWith(QStringLiteral("Scanned: ")),
                 qPrintable(w->status_line()->text()));
    }

    void failed_start_leaves_one_report_in_the_error_log() {
        const QString data = env().data_dir();
        QVERIFY(QDir().mkpath(data + "/quirelle.sqlite"));  // the database cannot be opened
        QProcess p;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(pe);
        p.start(QStringLiteral(QUIRELLE_BIN), {});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0);
        QFile log(data + "/error.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count(QStringLiteral("==== ")), 1);
        QVERIFY2(text.contains(QStringLiteral("StoreError")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("call chain")));
        QVERIFY(text.endsWith(QStringLiteral("\n\n")));
        // The same report reached standard error.
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("StoreError")));
    }
};

QUIRELLE_APP_TEST_MAIN(StartupTest)
#include "startup_test.moc"
