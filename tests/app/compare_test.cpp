// Pinned families in the real window over the fixture fonts: pinning with C and with the
// detail card's button (each pin keeping its face and features), the compare view's rows
// and their pixels, unpinning with ×, the six-pin limit, pins across a restart, and a
// pinned family that leaves the catalog.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app_fixture.h"
#include "window/compare_view.h"
#include "detail/specimen_tools.h"
#include "detail/specimen_view.h"
#include "model/pins.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// Drives a real MainWindow with key presses, mouse clicks and session calls, then checks the
// outcome both in the session's pin board and in the widgets that show it: the pin button, the
// compare button and the compare view's rows. Each test opens its own window on the data folder
// init() has just made, so pins don't carry over between tests; the restart test alone opens a
// second window on the same folder. Pin order matters throughout, because compare rows are
// addressed by the index of their pin.
const std::string SANS = "DejaVu Sans", SERIF = "DejaVu Serif", MONO = "DejaVu Sans Mono";

// Keeps the board's order, so comparing the result checks position as well as membership. Faces
// and features are dropped here and have to be checked on the pins themselves.
std::vector<std::string> pinned(const app::MainWindow& w) {
    std::vector<std::string> out;
    for (const auto& p : w.session().pin_board().pins()) out.push_back(p.family);
    return out;
}

using quirelle::testing::ink;
using quirelle::testing::shot;

}  // namespace

class CompareTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test slot. The folder has to come first: the setup mark is
    // written to the store under the current APPDATA, so in the other order it would land in the
    // previous folder and the first-run dialog would get in the way.
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    void pin_with_key_and_button_keeps_each_choice() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        auto& detail = w->detail();
        QPushButton* pin = detail.pin_button();

        // C on the list, after picking another face of the family.
        w->session().selection().select(SANS);
        QComboBox* faces = detail.weight_picker();
        QVERIFY(faces->count() > 1);
        // Any index but the current one: 0 gives 1, anything else gives 0. This needs at least two
        // faces, hence the count check above.
        const int other = faces->currentIndex() == 0 ? 1 : 0;
        faces->setCurrentIndex(other);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand to stand for a real pick.
        emit faces->activated(other);
        const std::string face = faces->itemText(other).toStdString();
        QCOMPARE(pin->text(), QStringLiteral("Pin"));
        QTest::keyClick(w->list().canvas(), Qt::Key_C);
        QCOMPARE(pinned(*w), std::vector<std::string>{SANS});
        QCOMPARE(w->session().pin_board().pins()[0].face, face);
        QCOMPARE(pin->text(), QStringLiteral("Pinned"));
        QCOMPARE(w->list().compare_button()->text(), QStringLiteral("Compare (1)"));

        // The button, after turning a feature off; a second click unpins, a third pins again.
        w->session().selection().select(SERIF);
        QCOMPARE(pin->text(), QStringLiteral("Pin"));
        detail.tools()->set_feature("liga", false);
        QTest::mouseClick(pin, Qt::LeftButton);
        QCOMPARE(pinned(*w), (std::vector<std::string>{SANS, SERIF}));
        QTest::mouseClick(pin, Qt::LeftButton);
        QCOMPARE(pinned(*w), std::vector<std::string>{SANS});
        QTest::mouseClick(pin, Qt::LeftButton);
        QCOMPARE(pinned(*w), (std::vector<std::string>{SANS, SERIF}));
        const auto& serif = w->session().pin_board().pins()[1];
        // A feature switched off is kept as an explicit entry with value 0, not left out, and the
        // pin made by the third click carries it too.
        QCOMPARE(serif.features, (std::vector<rules::FeatureSetting>{{"liga", 0}}));

        // C again unpins; C with nothing selected does nothing.
        QTest::keyClick(w->list().canvas(), Qt::Key_C);
        QCOMPARE(pinned(*w), std::vector<std::string>{SANS});
        w->session().selection().select(std::nullopt);
        QVERIFY(!pin->isEnabled());
        QTest::keyClick(w->list().canvas(), Qt::Key_C);
        // SANS is still pinned, so without a selection the key neither adds a pin nor takes the
        // remaining one away.
        QCOMPARE(pinned(*w), std::vector<std::string>{SANS});
        w->close();
    }

    void compare_view_draws_each_pin_and_unpins_with_the_cross() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // Rows follow this order: 0 is Sans, 1 is Mono, 2 is Serif. The indexes used below depend
        // on it.
        for (const auto& name : {SANS, MONO, SERIF}) {
            w->session().selection().select(name);
            w->session().pin_board().toggle_pin(name);
        }
        w->session().selection().select(SERIF);
        // Changed after SERIF was pinned, so that the check on row 2's features below can tell the
        // pin's stored choice from the detail card's current one.
        w->detail().tools()->set_feature("liga", false);
        QVERIFY(!w->comparing());
        QTest::mouseClick(w->list().compare_button(), Qt::LeftButton);
        QVERIFY(w->comparing());
        auto& cv = w->compare();
        QCOMPARE(cv.row_count(), 3);
        QVERIFY(cv.empty_hint()->isHidden());
        // Lets the event loop handle layout and paint events before the rows are measured and
        // grabbed.
        QTest::qWait(50);

        std::vector<QImage> rows;
        for (int i = 0; i < cv.row_count(); ++i) {
            QVERIFY(cv.note(i) == nullptr);
            app::SpecimenView* s = cv.specimen(i);
            QVERIFY(s && s->isVisible());
            QCOMPARE(s->text(), w->detail().specimen()->text());
            QVERIFY(s->face().has_value());
            QVERIFY(cv.name_label(i)->text().startsWith(QString::fromStdString(pinned(*w)[i])));
            rows.push_back(shot(*s));
            // ink() counts pixels unlike the top-left one, so a blank row gives 0 and fails. The
            // count is the failure message.
            QVERIFY2(ink(rows.back()) > 300, qPrintable(QString::number(ink(rows.back()))));
        }
        QVERIFY(rows[0] != rows[1]);  // two families, two drawings
        QVERIFY(rows[1] != rows[2]);
        // Each pin keeps the choice it was pinned with, not the detail card's later one.
        QVERIFY(cv.specimen(2)->style().features.empty());

        // The session's size reaches every row.
        const int before = cv.specimen(0)->height();
        w->session().filters().set_size(w->session().filters().size() + 20);
        QVERIFY(cv.specimen(0)->style().pixel_size > 0);
        // Asks for the height the row would need at its present width, so the check doesn't have
        // to wait for a new layout.
        QVERIFY(cv.specimen(0)->heightForWidth(cv.specimen(0)->width()) > before);

        QTest::mouseClick(cv.remove_button(1), Qt::LeftButton);
        QCOMPARE(pinned(*w), (std::vector<std::string>{SANS, SERIF}));
        QCOMPARE(cv.row_count(), 2);
        QCOMPARE(w->list().compare_button()->text(), QStringLiteral("Compare (2)"));
        // Rows move up after a removal: the first click takes Sans from row 0, Serif moves from 1
        // to 0, and the second click takes that.
        QTest::mouseClick(cv.remove_button(0), Qt::LeftButton);
        QTest::mouseClick(cv.remove_button(0), Qt::LeftButton);
        QCOMPARE(cv.row_count(), 0);
        QVERIFY(!cv.empty_hint()->isHidden());

        QTest::mouseClick(cv.back_button(), Qt::LeftButton);
        QVERIFY(!w->comparing());
        w->close();
    }

    void a_seventh_pin_is_refused_and_pins_survive_a_restart() {
        // Five stored pins whose families are gone, one present; one written as a bare name.
        std::vector<app::Pin> stored{{"Gone One", "Bold", {}, {}},
                                      {SANS, "", {}, {}},
                                      {"Gone Two", "", {}, {}},
                                      {"Gone Three", "", {}, {}},
                                      {"Gone Four", "", {}, {}}};
        // Five pins plus the bare line make six, which fills the board. They are stored before the
        // window is made so that it starts with them.
        env().set_setting("compare_pins", app::pins_text(stored) + "Gone Five\n");
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QCOMPARE(w->session().pin_board().pins().size(), 6u);
        auto& cv = w->compare();
        QCOMPARE(cv.row_count(), 6);
        QVERIFY(cv.specimen(1) != nullptr);
        // Every row except 1, which holds SANS, the one stored family the fixture fonts include.
        for (int i : {0, 2, 3, 4, 5}) {
            QVERIFY(cv.specimen(i) == nullptr);
            QCOMPARE(cv.note(i)->text(), QString::fromUtf8(app::PIN_GONE.data()));
            QVERIFY(cv.remove_button(i) != nullptr);
        }

        // A spy records only what is emitted after it is made, so it has to exist before the
        // refused key press. The last message is the one compared, as others may come before it.
        QSignalSpy status(w.get(), &app::MainWindow::statusChanged);
        w->session().selection().select(SERIF);
        QTest::keyClick(w->list().canvas(), Qt::Key_C);
        QCOMPARE(w->session().pin_board().pins().size(), 6u);
        QVERIFY(!w->session().pin_board().is_pinned(SERIF));
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.last().at(0).toString(), QString::fromUtf8(app::PINS_FULL.data()));

        // A gone pin goes with its ×; then the seventh fits as the sixth.
        QTest::mouseClick(cv.remove_button(2), Qt::LeftButton);
        // SERIF is still selected from the refused attempt, so the button pins it, at the end of
        // the list.
        QTest::mouseClick(w->detail().pin_button(), Qt::LeftButton);
        const std::vector<std::string> expected{"Gone One",  SANS,        "Gone Three",
                                                "Gone Four", "Gone Five", SERIF};
        QCOMPARE(pinned(*w), expected);
        const auto kept = w->session().pin_board().pins();
        w->close();
        // The first window is destroyed before the second opens, so the pins can only come back
        // from the store. cv refers into that window and must not be used after this.
        w.reset();

        auto again = make_window();
        QVERIFY(wait_for_catalog(*again));
        // Compares whole pins, not just family names as pinned() would.
        QCOMPARE(again->session().pin_board().pins(), kept);
        QCOMPARE(again->compare().row_count(), 6);
        QCOMPARE(again->list().compare_button()->text(), QStringLiteral("Compare (6)"));
        again->close();
    }

    void a_pinned_family_that_leaves_the_catalog_shows_a_note() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->session().pin_board().toggle_pin(SANS);
        w->session().pin_board().toggle_pin(SERIF);
        QTest::mouseClick(w->list().compare_button(), Qt::LeftButton);
        auto& cv = w->compare();
        QVERIFY(cv.specimen(1) != nullptr);

        // A copy, so the family can be removed from it without touching the catalog in use until
        // apply_catalog() swaps it in.
        catalog::CatalogDocument without = w->session().family_catalog().catalog();
        std::erase_if(without.families, [](const auto& f) { return f.name == SERIF; });
        w->session().apply_catalog(without, {}, {});
        QCOMPARE(cv.row_count(), 2);
        QVERIFY(cv.specimen(0) != nullptr);
        QVERIFY(cv.specimen(1) == nullptr);
        QVERIFY(cv.note(1));
        // Retries while events run, since the note that replaces the specimen may not be visible
        // at once.
        QTRY_VERIFY(cv.note(1)->isVisible());
        QCOMPARE(cv.note(1)->text(), QString::fromUtf8(app::PIN_GONE.data()));
        QVERIFY(cv.name_label(1)->text().startsWith(QString::fromStdString(SERIF)));
        QVERIFY(ink(shot(*cv.specimen(0))) > 300);
        // The pin stays (the family may come back) until its × removes it.
        QCOMPARE(pinned(*w), (std::vector<std::string>{SANS, SERIF}));
        QTest::mouseClick(cv.remove_button(1), Qt::LeftButton);
        QCOMPARE(pinned(*w), std::vector<std::string>{SANS});
        w->close();
    }
};

// Supplies main(), which builds the hermetic environment before QApplication, so the platform and
// font variables are set when Qt starts and env() is valid in init().
QUIRELLE_APP_TEST_MAIN(CompareTest)
#include "compare_test.moc"
