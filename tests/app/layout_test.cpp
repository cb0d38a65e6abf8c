// Layout: the grip's clamping and persistence, the right width at boot, the entries' hint,
// Ctrl+F, the side panels' wheel, and the window's fixed facts.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "app_fixture.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// Resizes the window and waits until the body has followed.
bool resize_to(app::MainWindow& w, int width) {
    w.resize(width, w.height());
    return QTest::qWaitFor([&] { return w.width() == width && w.body()->width() == width; }, 5000);
}

// The list card's real width, once the layout has settled.
int list_width(app::MainWindow& w) {
    QCoreApplication::processEvents();
    return w.list_card()->width();
}

// One turn of the wheel over the middle of `target`.
void wheel_over(QWidget* target, int delta) {
    const QPoint at = target->rect().center();
    QWheelEvent turn(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &turn);
}

// The side panel's scrolling area that holds `w`.
QScrollArea* panel_of(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// A mouse event on the grip with the pointer at global x (only x matters to the grip).
void grip_mouse(app::MainWindow& w, QEvent::Type type, int global_x) {
    QWidget* grip = w.grip();
    const QPointF local(3, grip->height() / 2);
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent e(type, local, QPointF(global_x, local.y()),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &e);
}

// Press at `from`, drag to `to`; the release is left to the test.
void grip_drag(app::MainWindow& w, int from, int to) {
    grip_mouse(w, QEvent::MouseButtonPress, from);
    grip_mouse(w, QEvent::MouseMove, to);
}

// A window at its lowest height, so that both side panels have something to scroll.
std::unique_ptr<app::MainWindow> short_window() {
    auto w = make_window();
    if (!wait_for_catalog(*w)) return nullptr;
    w->session().selection().select("DejaVu Sans");
    w->resize(w->width(), w->minimumHeight());
    for (QWidget* inside : {static_cast<QWidget*>(w->sidebar().glyph_hint()),
                            static_cast<QWidget*>(w->detail().specimen())})
        if (!QTest::qWaitFor([&] { return panel_of(inside)->verticalScrollBar()->maximum() > 0; },
                             5000))
            return nullptr;
    return w;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    void window_facts() {
        QString first_status;
        auto w = make_window([&](app::MainWindow& w) { first_status = w.status_line()->text(); });
        QCOMPARE(first_status, QStringLiteral("Starting…"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quirelle Pro — Tamsrel"));
        QCOMPARE(w->size(), QSize(1360, 880));
        QCOMPARE(w->minimumSize(), QSize(1000, 680));
        QCOMPARE(w->right_card()->width(), app::RIGHT_DEFAULT);
        QCOMPARE(w->left_card()->width(), 268);
        QVERIFY(w->header().logo());  // the built logo asset is found from the build tree
        QCOMPARE(w->header().size_slider()->minimum(), 14);
        QCOMPARE(w->header().size_slider()->maximum(), 64);
        QCOMPARE(w->header().size_figure()->text(), QStringLiteral("28"));
        // Every themed widget of the frame carries its token names.
        for (QWidget* tagged :
             {static_cast<QWidget*>(&w->header()), static_cast<QWidget*>(w->body()),
              static_cast<QWidget*>(w->status_line()), static_cast<QWidget*>(w->grip()),
              static_cast<QWidget*>(w->header().search_box())})
            QVERIFY(tagged->property("bg").isValid());
        QVERIFY(wait_for_catalog(*w));
        QCOMPARE(list_width(*w), 1360 - 330 - app::RIGHT_DEFAULT);
    }

    void grip_drag_is_clamped_and_release_stores() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // Dragging left widens the right card until the list keeps LIST_MIN: 810 here.
        grip_drag(*w, 1000, 0);
        QCOMPARE(w->right_width(), 810);
        QCOMPARE(w->right_card()->width(), 810);
        QCOMPARE(list_width(*w), app::LIST_MIN);
        QCOMPARE(env().get_setting("right_width", "<unset>"), std::string("<unset>"));
        grip_mouse(*w, QEvent::MouseButtonRelease, 0);
        QCOMPARE(env().get_setting("right_width"), std::string("810"));
        // Dragging right stops at RIGHT_MIN however far the pointer goes.
        grip_drag(*w, 500, 5000);
        QCOMPARE(w->right_width(), app::RIGHT_MIN);
        grip_mouse(*w, QEvent::MouseButtonRelease, 5000);
        QCOMPARE(env().get_setting("right_width"), std::string("340"));
        // A double click resets to the default and stores it.
        grip_mouse(*w, QEvent::MouseButtonDblClick, 5000);
        QCOMPARE(w->right_width(), app::RIGHT_DEFAULT);
        QCOMPARE(env().get_setting("right_width"), std::string("400"));
    }

    void grip_follows_the_real_mouse() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        const QPoint at(3, w->grip()->height() / 2);
        QTest::mousePress(w->grip(), Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at.x() - 50, at.y()),
                         w->grip()->mapToGlobal(QPointF(at.x() - 50, at.y())), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->grip(), &move);
        QTest::mouseRelease(w->grip(), Qt::LeftButton, {}, QPoint(at.x() - 50, at.y()));
        QCOMPARE(w->right_width(), 450);
        QCOMPARE(env().get_setting("right_width"), std::string("450"));
        QTest::mouseDClick(w->grip(), Qt::LeftButton, {}, at);
        QCOMPARE(w->right_width(), app::RIGHT_DEFAULT);
    }

    void shrinking_the_window_narrows_a_wide_card_without_storing() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        grip_drag(*w, 1000, 0);
        grip_mouse(*w, QEvent::MouseButtonRelease, 0);  // stores 810
        QVERIFY(resize_to(*w, 1000));
        QTRY_COMPARE(w->right_width(), 450);  // the list keeps 220 pixels
        QCOMPARE(w->right_card()->width(), 450);
        QCOMPARE(list_width(*w), app::LIST_MIN);
        QVERIFY(resize_to(*w, 1360));
        QTest::qWait(50);
        QCOMPARE(w->right_width(), 450);  // growing again does not widen it
        QCOMPARE(env().get_setting("right_width"), std::string("810"));
    }

    void stored_width_is_restored_at_boot_and_clamped() {
        struct Case {
            const char* stored;
            int want;
        };
        const Case cases[] = {{"700", 700}, {"5000", 810}, {"12", 340}, {"wide", 400}, {"", 400}};
        for (const auto& c : cases) {
            env().fresh_data_dir();
            env().mark_setup_complete();
            env().set_setting("right_width", c.stored);
            auto w = make_window();
            QVERIFY(wait_for_catalog(*w));
            QVERIFY2(w->right_width() == c.want, c.stored);
            QCOMPARE(w->right_card()->width(), c.want);
        }
    }

    void restoring_before_layout_cannot_widen() {
        env().set_setting("right_width", "700");
        auto w = make_window({}, /*show=*/false);
        QVERIFY(wait_for_catalog(*w));  // the boot has restored what it could
        QCOMPARE(w->right_width(), app::RIGHT_DEFAULT);
    }

    void search_hint_clears_on_focus_and_returns_when_blank() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        const std::string hint = "Search names, notes, projects…";
        QCOMPARE(w->session().filters().choices().search, hint);
        QCOMPARE(w->header().search_box()->text(), QString::fromStdString(hint));
        QCOMPARE(w->header().search_box()->property("fg").toString(), QStringLiteral("muted"));
        QSignalSpy refreshes(&w->list(), &app::FontList::refreshed);

        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Ctrl+F focuses the search box, which clears the hint.
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w->header().search_box()->hasFocus());
        QCOMPARE(w->session().filters().choices().search, std::string());
        QCOMPARE(w->header().search_box()->property("fg").toString(), QStringLiteral("ink"));

        QTest::keyClicks(w->header().search_box(), "   ");
        w->list().canvas()->setFocus();  // leaving with only spaces puts the hint back
        QTRY_COMPARE(w->session().filters().choices().search, hint);
        QCOMPARE(w->header().search_box()->property("fg").toString(), QStringLiteral("muted"));
        QVERIFY(refreshes.count() >= 2);

        // Typed text stays; the glyph box has its own hint.
        QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(w->header().search_box()->hasFocus());
        QTest::keyClicks(w->header().search_box(), "Deja");
        w->list().canvas()->setFocus();
        QTRY_VERIFY(!w->header().search_box()->hasFocus());
        QCOMPARE(w->session().filters().choices().search, std::string("Deja"));
        QCOMPARE(w->session().filters().choices().glyph, std::string("❤ or U+2764"));
    }

    // The wheel over a drop-down of a side panel scrolls the panel and leaves the choice alone
    // until the user focuses the drop-down.
    void wheel_over_a_panel_drop_down_scrolls_the_panel_data() {
        QTest::addColumn<QString>("combo");
        QTest::newRow("weight box") << "weight_combo";
        QTest::newRow("writing-system picker") << "script_combo";
    }
    void wheel_over_a_panel_drop_down_scrolls_the_panel() {
        QFETCH(QString, combo);
        auto w = short_window();
        QVERIFY(w);
        QComboBox* box =
            combo == "weight_combo" ? w->detail().weight_picker() : w->sidebar().script_picker();
        QVERIFY(box->count() >= 2);
        box->setCurrentIndex(0);
        const std::string weight = w->detail().weight_picker()->currentText().toStdString(),
                          script = w->session().filters().choices().script;
        QScrollArea* area = panel_of(box);
        QScrollBar* bar = area->verticalScrollBar();
        area->ensureWidgetVisible(box, 0, 0);
        QVERIFY(bar->value() < bar->maximum());
        const int before = bar->value();

        wheel_over(box, -120);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(w->detail().weight_picker()->currentText().toStdString(), weight);
        QCOMPARE(w->session().filters().choices().script, script);
        QCOMPARE(bar->value(), std::min(bar->maximum(), before + bar->singleStep()));
        // Nor does the wheel focus it on its way past.
        QVERIFY((box->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
        QVERIFY(!box->hasFocus());

        // Focused, it is the drop-down's turn.
        area->ensureWidgetVisible(box, 0, 0);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        const int focused_at = bar->value();
        wheel_over(box, -120);
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(bar->value(), focused_at);
    }

    // Touchpads turn the wheel by parts of a notch: they add up to a step of the panel.
    void touchpad_deltas_scroll_the_side_panels() {
        auto w = short_window();
        QVERIFY(w);
        for (QWidget* inside : {static_cast<QWidget*>(w->sidebar().glyph_hint()),
                                static_cast<QWidget*>(w->detail().specimen())}) {
            QScrollBar* bar = panel_of(inside)->verticalScrollBar();
            QCOMPARE(bar->value(), 0);
            QWidget* viewport = panel_of(inside)->viewport();
            for (int i = 0; i < 3; ++i) wheel_over(viewport, -30);
            QCOMPARE(bar->value(), 0);
            wheel_over(viewport, -30);
            QCOMPARE(bar->value(), std::min(bar->maximum(), bar->singleStep()));
        }
    }
};

QUIRELLE_APP_TEST_MAIN(LayoutTest)
#include "layout_test.moc"
