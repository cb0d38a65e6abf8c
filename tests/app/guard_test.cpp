// The handler boundary: work that fails for real inside a slot, an event filter, a timer or
// a modal dialog ends that handler, is reported on standard error, and the window goes on.
// The failure is a closed annotation store, so every store write throws.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app_fixture.h"
#include "controllers/scan_controller.h"

using namespace quirelle;
using quirelle::testing::answer_setup_dialog;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::StderrCapture;
using quirelle::testing::wait_for_catalog;

namespace {

// The window still answers: a click on the list selects, and a repaint happens.
bool window_lives(app::MainWindow& w) {
    QCoreApplication::processEvents();
    return w.isVisible() && w.list().canvas() && w.grab().width() > 0;
}

}  // namespace

class GuardTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    // Slot: a theme switch whose setting cannot be stored leaves the window as it was.
    void failing_theme_switch_ends_at_the_slot() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        StderrCapture err;
        w->session().store().close();
        QTest::mouseClick(w->header().dark_button(), Qt::LeftButton);
        QVERIFY(window_lives(*w));
        QCOMPARE(w->session().settings().theme().name, std::string("light"));
        QVERIFY2(err.contains("quirelle: theme: "), err.text().c_str());
    }

    // Event filter: the grip's release stores the width; the drag itself stays.
    void failing_grip_release_ends_at_the_event_filter() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        StderrCapture err;
        w->session().store().close();
        const int before = w->right_card()->width();
        const QPoint at(3, w->grip()->height() / 2);
        QTest::mousePress(w->grip(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at.x() - 50, at.y()),
                         w->grip()->mapToGlobal(QPointF(at.x() - 50, at.y())), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->grip(), &move);
        QTest::mouseRelease(w->grip(), Qt::LeftButton, {}, QPoint(at.x() - 50, at.y()));
        QVERIFY(window_lives(*w));
        QVERIFY(QTest::qWaitFor([&] { return w->right_card()->width() > before; }, 5000));
        QVERIFY2(err.contains("quirelle: grip release: "), err.text().c_str());
    }

    // Timer: a scan whose catalog cannot be applied (the annotation tables cannot be read)
    // keeps the catalog already applied.
    void failing_catalog_apply_ends_at_the_timer() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        const std::size_t shown = w->session().family_catalog().families().size();
        QVERIFY(shown > 0);
        StderrCapture err;
        w->session().store().close();
        const int scans = w->scanner().started();
        w->rescan();
        QCOMPARE(w->scanner().started(), scans + 1);
        QVERIFY(QTest::qWaitFor([&] { return !w->scanner().running(); }, 60000));
        QVERIFY(window_lives(*w));
        QCOMPARE(w->session().family_catalog().families().size(), shown);
        QVERIFY2(err.contains("quirelle: apply catalog: "), err.text().c_str());
    }

    // A modal dialog's button: the phrase that cannot be stored still serves this session.
    void failing_first_run_save_closes_the_dialog() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        StderrCapture err;
        bool closed = false;
        answer_setup_dialog(*w, [&](QDialog* dlg) {
            auto* entry = dlg->findChild<QLineEdit*>(QStringLiteral("setup_phrase"));
            auto* save = dlg->findChild<QPushButton*>(QStringLiteral("setup_save"));
            QVERIFY(entry && save);
            QTest::keyClicks(entry, QStringLiteral("Sphinx of black quartz"));
            w->session().store().close();
            QTest::mouseClick(save, Qt::LeftButton);
            closed = !dlg->isVisible();
        });
        QTest::mouseClick(w->header().phrase_button(), Qt::LeftButton);
        QVERIFY(closed);
        QVERIFY(window_lives(*w));
        QCOMPARE(w->header().phrase_box()->text(), QStringLiteral("Sphinx of black quartz"));
        QVERIFY2(err.contains("quirelle: first-run save: "), err.text().c_str());
    }
};

QUIRELLE_APP_TEST_MAIN(GuardTest)
#include "guard_test.moc"
