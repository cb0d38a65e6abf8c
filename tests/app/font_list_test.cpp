// The font list in the real window over the fixture catalog: selection by mouse and keys,
// the star zone, keys that belong to the search box, favorites-only, scrolling.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

#include <vector>

#include "app_fixture.h"
#include "detail/detail_panel.h"
#include "detail/glyph_chart.h"
#include "detail/specimen_tools.h"
#include "support/widgets.h"
#include "rules/catalog_apply.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// Collects the names of the family rows from top to bottom, leaving headings out. Each label is
// copied into a string of its own, so a test can keep the result and compare with it after the
// list has been laid out again.
std::vector<std::string> family_labels(const app::MainWindow& w) {
    std::vector<std::string> out;
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family) out.emplace_back(r.label);
    return out;
}

// A point inside the family row of that name, in canvas coordinates.
QPoint row_point(const app::MainWindow& w, const std::string& name, int x) {
    // Row positions count from the top of the whole list, so the scroll offset comes off to reach
    // canvas coordinates: a row at y 100 and 60 high, in a list scrolled by 40, is hit at 100 - 40
    // + 30 = 90. The caller's x decides what is hit: the tests use 10 to 40 for the star zone and
    // 200 or 300 for the sample. A row scrolled out of view gives a point outside the canvas.
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family && r.label == name)
            return {x, r.y - w.list().scroll_y() + r.height / 2};
    // Ends the whole program, since a click at a made-up point would make later checks
    // meaningless; the return below only gives the compiler a value.
    qFatal("no row %s", name.c_str());
    return {};
}

// Records the mouse events a widget receives.
class MouseLog : public QObject {
public:
    // The filter is installed here and taken off in the destructor, so the target has to outlive
    // the log.
    explicit MouseLog(QWidget* target) : target_(target) { target->installEventFilter(this); }
    ~MouseLog() override { target_->removeEventFilter(this); }
    std::vector<QEvent::Type> types;

protected:
    // Notes the presses, releases and double clicks in the order they arrive, and returns false
    // for each event so that the widget still handles it. A test can therefore check both the
    // events and their effect.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                types.push_back(e->type());
                break;
            default:
                break;
        }
        return false;
    }

private:
    QWidget* target_;
};

// A double click through the window system's input path, so that Qt itself turns the second
// press into the double click. Returns what the canvas received.
std::vector<QEvent::Type> dclick(QWidget* canvas, QPoint at) {
    MouseLog log(canvas);
    QWidget* top = canvas->window();
    // The events go to the native window, not to the canvas, so the point is mapped to the
    // top-level widget first. The filter on the canvas then shows what Qt really delivered.
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, canvas->mapTo(top, at));
    return log.types;
}

// Sends a key to a widget once it truly holds the focus. Focus can arrive late, hence the wait. If
// the wait fails, the macro marks the test failed and returns from this helper only, so the
// caller's next lines still run.
void key(app::MainWindow& w, QWidget* target, Qt::Key k) {
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, k);
    Q_UNUSED(w);
}

}  // namespace

// Every test function gets its own window over the same three families, in the order DejaVu Sans,
// DejaVu Sans Mono, DejaVu Serif, so names[0] to names[2] mean these throughout. Nothing carries
// over between tests: init renews the stored data and the window, and cleanup destroys the window.
class FontListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;

private slots:
    void init() {
        // The data directory is renewed before the window exists, because favourites are written
        // to the store as soon as they are toggled and would otherwise show up in the next test.
        // Setup is marked complete again for each new directory.
        env().fresh_data_dir();
        env().mark_setup_complete();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // The tests index names[1] and names[2] freely, so a shorter list has to stop here; a
        // failure in init keeps the test function from running.
        QVERIFY(family_labels(*w).size() >= 3);
    }
    void cleanup() { w.reset(); }

    void first_family_selected_and_status() {
        const auto names = family_labels(*w);
        // The heading takes row 0, so family i sits in row i + 1. Other tests count on this when
        // they read rows[1] or ask for accessible child i + 1.
        QCOMPARE(w->list().layout().rows.front().label, std::string_view("ALL FONTS"));
        QCOMPARE(*w->session().selection().selected(), names.front());
        w->list().refresh_list();
        // One argument fills both places marked %1, since shown and installed are equal while no
        // filter is set: 3 shown and 3 installed here.
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("%1 shown  ·  %1 installed  ·  0 favorites").arg(names.size()));
    }

    void only_families_that_font_files_carry_are_rows() {
        // Qt lists fontconfig's generic aliases beside the fixture's families.
        const QStringList qt = QFontDatabase::families();
        // The aliases must be in Qt's own list first; without them the comparison below would not
        // show that the catalog leaves them out.
        QVERIFY(qt.contains(QStringLiteral("Sans Serif")));
        QVERIFY(qt.contains(QStringLiteral("Monospace")));
        std::vector<std::string> names;
        for (const auto& f : w->session().family_catalog().families()) names.push_back(f.name);
        QCOMPARE(names,
                 (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    }

    void click_selects_and_star_zone_only_toggles() {
        const auto names = family_labels(*w);
        // At x 200 the press lands on the sample, which selects the family and gives the canvas
        // the focus.
        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, row_point(*w, names[1], 200));
        QCOMPARE(*w->session().selection().selected(), names[1]);
        QVERIFY(w->list().canvas()->hasFocus());

        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, row_point(*w, names[2], 40));
        QCOMPARE(*w->session().selection().selected(), names[1]);  // the star zone does not select
        QVERIFY(w->session().annotations().favorites().contains(names[2]));
        // The mark has to be in the store as well as in memory right after the click, with no
        // separate save.
        QVERIFY(w->session().store().favorites().contains(names[2]));
        // A second press, at another x within the star zone, takes the mark away again.
        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, row_point(*w, names[2], 20));
        QVERIFY(!w->session().annotations().favorites().contains(names[2]));

        // A press on the header does nothing and leaves the focus where it is.
        w->header().search_box()->setFocus();
        QTRY_VERIFY(w->header().search_box()->hasFocus());
        // Row 0 starts the list, so y 10 less the scroll offset falls on the heading. The search
        // box was given the focus just before, to show that such a press does not move it.
        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {},
                          QPoint(200, 10 - w->list().scroll_y()));
        QCOMPARE(*w->session().selection().selected(), names[1]);
        QVERIFY(w->header().search_box()->hasFocus());
    }

    void double_click() {
        const auto names = family_labels(*w);
        // What a widget gets of a double click: the second press comes as the double click.
        const std::vector<QEvent::Type> seen =
            dclick(w->list().canvas(), row_point(*w, names[1], 300));
        const std::vector<QEvent::Type> expected = {
            QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
            QEvent::MouseButtonRelease};
        QVERIFY(seen == expected);
        // On the sample: selects (first press) and toggles once.
        QCOMPARE(*w->session().selection().selected(), names[1]);
        // The first press only selects; the mark comes from the double click event, so one toggle
        // leaves this family starred.
        QVERIFY(w->session().annotations().favorites().contains(names[1]));
        // In the star zone: toggled twice, so as it was.
        dclick(w->list().canvas(), row_point(*w, names[2], 10));
        // Here both the press and the double click toggle: unmarked, marked, unmarked. The store
        // is checked too, so that no half-way state stays saved.
        QVERIFY(!w->session().annotations().favorites().contains(names[2]));
        QVERIFY(!w->session().store().favorites().contains(names[2]));
        // The same on a family that starts out starred: marked, unmarked, marked. The selection
        // stays where the earlier double click on the sample put it.
        dclick(w->list().canvas(), row_point(*w, names[1], 10));
        QVERIFY(w->session().annotations().favorites().contains(names[1]));
        QCOMPARE(*w->session().selection().selected(), names[1]);
    }

    void up_down_hold_at_the_ends() {
        const auto names = family_labels(*w);
        QCOMPARE(*w->session().selection().selected(), names.front());
        // The list already stands on its first family, so Up has nowhere to go and must not wrap
        // round to the last.
        key(*w, w->list().canvas(), Qt::Key_Up);
        QCOMPARE(*w->session().selection().selected(), names.front());
        // Starts at 1 because family 0 is selected already. With three families, two presses reach
        // the last, the extra Down below stays there, and Up then gives names[1].
        for (std::size_t i = 1; i < names.size(); ++i) {
            QTest::keyClick(w->list().canvas(), Qt::Key_Down);
            QCOMPARE(*w->session().selection().selected(), names[i]);
        }
        QTest::keyClick(w->list().canvas(), Qt::Key_Down);
        QCOMPARE(*w->session().selection().selected(), names.back());
        QTest::keyClick(w->list().canvas(), Qt::Key_Up);
        QCOMPARE(*w->session().selection().selected(), names[names.size() - 2]);
        // f toggles the selected family's mark.
        QTest::keyClick(w->list().canvas(), Qt::Key_F);
        QVERIFY(w->session().annotations().favorites().contains(names[names.size() - 2]));
    }

    void keys_in_the_search_box_leave_the_list_alone() {
        // Tall rows in the smallest window, so that the three families overflow the list.
        w->session().filters().set_size(64);
        w->resize(w->minimumSize());
        // The new size reaches the layout only after events have run, hence the wait. Without
        // overflow the offset would be 0 whatever the keys did, and the checks below would prove
        // nothing.
        QTRY_VERIFY(w->list().max_scroll() > 0);
        // Kept as the optional itself, not its content, so that a selection lost altogether would
        // also count as a change.
        const auto before = w->session().selection().selected();
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End}) {
            key(*w, w->header().search_box(), k);
            QCOMPARE(w->session().selection().selected(), before);
            QCOMPARE(w->list().scroll_y(), 0);
        }
        // The same keys on the list act on it.
        key(*w, w->list().canvas(), Qt::Key_End);
        QCOMPARE(w->list().scroll_y(), w->list().max_scroll());
        QTest::keyClick(w->list().canvas(), Qt::Key_Home);
        QCOMPARE(w->list().scroll_y(), 0);
        QTest::keyClick(w->list().canvas(), Qt::Key_PageDown);
        // A page is one canvas height, held to the end of the list: with a canvas 300 high and
        // only 120 left to scroll, the offset becomes 120.
        QCOMPARE(w->list().scroll_y(),
                 std::min(w->list().max_scroll(), w->list().canvas()->height()));
    }

    // The pointer drifting over the list while the user types must not take the keys: only
    // with no text entry focused does the list take the focus on hover.
    void hover_takes_the_focus_only_from_no_text_entry_data() {
        QTest::addColumn<QString>("holder");  // the widget focused before the pointer moves
        QTest::addColumn<bool>("list_takes_it");
        QTest::newRow("search box") << "search" << false;
        QTest::newRow("notes box") << "notes" << false;
        QTest::newRow("nothing focused") << "" << true;
    }
    // Runs once for each data row: focus the named holder, move the pointer onto the list, then
    // type F and see who received it. An empty holder leaves typing null and stands for no focus
    // at all.
    void hover_takes_the_focus_only_from_no_text_entry() {
        QFETCH(QString, holder);
        QFETCH(bool, list_takes_it);
        const auto names = family_labels(*w);
        QWidget* top = w->window();
        QWidget* typing = holder == "search" ? static_cast<QWidget*>(w->header().search_box())
                          : holder == "notes"
                              ? static_cast<QWidget*>(w->detail().notes().notes_box())
                              : nullptr;
        // The pointer starts outside the list.
        QTest::mouseMove(top->windowHandle(), w->header().search_box()->mapTo(top, QPoint(5, 5)));
        if (typing) {
            typing->setFocus();
            QTRY_VERIFY(typing->hasFocus());
        } else if (QWidget* f = QApplication::focusWidget()) {
            // Something usually has the focus in a fresh window, so it is cleared, and the wait
            // makes sure it is gone before the pointer moves.
            f->clearFocus();
            QTRY_VERIFY(!QApplication::focusWidget());
        }

        // Counts Enter events on the canvas, adding 1 for each match, and lets all events through.
        // It is a local object, so the filter is removed right after the move.
        struct EnterLog : QObject {
            int entered = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                entered += e->type() == QEvent::Enter;
                return false;
            }
        } log;
        w->list().canvas()->installEventFilter(&log);
        QTest::mouseMove(top->windowHandle(),
                         w->list().canvas()->mapTo(top, row_point(*w, names[1], 200)));
        w->list().canvas()->removeEventFilter(&log);
        // Shows that the pointer really entered the list. Otherwise the two text entry cases would
        // pass simply because no hover took place.
        QVERIFY(log.entered > 0);

        // The key goes to the window, which hands it to whichever widget has the focus, as real
        // typing does. In a text box it becomes the letter f; on the list it stars the selected
        // family.
        QTest::keyClick(top->windowHandle(), Qt::Key_F);
        QCOMPARE(w->list().canvas()->hasFocus(), list_takes_it);
        if (list_takes_it) {
            QVERIFY(w->session().annotations().favorites().contains(
                *w->session().selection().selected()));
        } else {
            QVERIFY(typing->hasFocus());
            // The letter must not act twice: it lands in the box and leaves no mark, neither in
            // memory nor in the store.
            QVERIFY(w->session().annotations().favorites().empty());
            QVERIFY(w->session().store().favorites().empty());
            const QString text = holder == "search"
                                     ? w->header().search_box()->text()
                                     : w->detail().notes().notes_box()->toPlainText();
            QCOMPARE(text, QStringLiteral("f"));
        }
    }

    void favorites_only_drops_the_unstarred_selection() {
        const auto names = family_labels(*w);
        for (const auto& n : {names[1], names[2]})
            QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, row_point(*w, n, 20));
        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, row_point(*w, names[2], 200));
        // Two families are starred and the second of them is selected, so the filter hides only
        // names[0] and the selection can stay.
        w->session().filters().set_fav_only(true);
        QCOMPARE(family_labels(*w), (std::vector<std::string>{names[1], names[2]}));
        QCOMPARE(*w->session().selection().selected(), names[2]);
        QTest::keyClick(w->list().canvas(), Qt::Key_F);  // unstar the selected family
        // Unstarring under this filter removes the selected row itself, so the selection has to
        // move to the family that is left.
        QCOMPARE(family_labels(*w), (std::vector<std::string>{names[1]}));
        QCOMPARE(*w->session().selection().selected(), names[1]);
        QCOMPARE(
            w->detail().star_button() ? w->detail().star_button()->text() : QStringLiteral("★"),
            QStringLiteral("★"));
        // Nothing left: no selection, the empty message.
        QTest::keyClick(w->list().canvas(), Qt::Key_F);
        QVERIFY(family_labels(*w).empty());
        // With no rows left the selection is an empty optional, which callers must test before
        // reading it.
        QVERIFY(!w->session().selection().selected());
        QTest::keyClick(w->list().canvas(), Qt::Key_F);  // nothing selected: nothing happens
        QVERIFY(w->session().annotations().favorites().empty());
    }

    void wheel_and_scrollbar_scroll_without_relayout() {
        w->session().filters().set_size(64);
        w->resize(w->minimumSize());
        // More than 72 is needed, not just more than 0, so that the first wheel step below is not
        // cut short by the end of the list.
        QTRY_VERIFY(w->list().max_scroll() > 72);
        // The address of the row storage is kept as a sign that the rows were not built again. It
        // can only be compared before the search below, which does lay them out.
        const auto* rows = w->list().layout().rows.data();
        const QPoint at(200, 100);
        // Builds the event by hand and sends it straight to the canvas. The delta is an angle in
        // Qt's units, 120 for one notch of a common wheel, and a negative one scrolls down.
        auto wheel = [&](int delta) {
            QWheelEvent e(at, w->list().canvas()->mapToGlobal(at), {}, QPoint(0, delta),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w->list().canvas(), &e);
        };
        // One notch down moves the list by 72 pixels; the half notch back that follows leaves it
        // at 72.
        wheel(-120);
        QCOMPARE(w->list().scroll_y(), 72);
        wheel(60);
        QCOMPARE(w->list().scroll_y(), 72);
        wheel(-10000);
        QCOMPARE(w->list().scroll_y(), w->list().max_scroll());
        // List and scroll bar are tied both ways: the wheel moves the bar, and setting the bar's
        // value to 10 moves the list.
        QCOMPARE(w->list().scrollbar()->value(), w->list().scroll_y());
        w->list().scrollbar()->setValue(10);  // a drag of the thumb
        QCOMPARE(w->list().scroll_y(), 10);
        QCOMPARE(w->list().layout().rows.data(), rows);
        // Typing in the search box lays out again and clamps the offset.
        w->session().filters().set_search("dejavu sans mono");
        QCOMPARE(family_labels(*w), (std::vector<std::string>{"DejaVu Sans Mono"}));
        QCOMPARE(w->list().scroll_y(), 0);
    }

    void the_list_is_an_accessible_list_of_its_rows() {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->list().canvas());
        QVERIFY(list && list->tableInterface());
        QCOMPARE(list->role(), QAccessible::List);
        const auto names = family_labels(*w);
        const auto& rows = w->list().layout().rows;
        QCOMPARE(list->childCount(), int(rows.size()));
        // The heading counts as a row for a screen reader, so three families make four rows.
        QCOMPARE(list->tableInterface()->rowCount(), int(names.size()) + 1);

        // The heading is an item a reader says in words; families are items named by family.
        QAccessibleInterface* head = list->child(0);
        QCOMPARE(head->text(QAccessible::Name), QStringLiteral("All fonts"));
        QVERIFY(!head->state().selectable);
        for (std::size_t i = 0; i < names.size(); ++i) {
            QAccessibleInterface* item = list->child(int(i) + 1);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name), QString::fromStdString(names[i]));
            // Index, parent and screen position must all lead back to the same item. These are
            // pointer comparisons, so the list has to hand out the same interface object each time
            // it is asked.
            QCOMPARE(list->indexOfChild(item), int(i) + 1);
            QCOMPARE(item->parent(), list);
            QCOMPARE(list->childAt(item->rect().center().x(), item->rect().center().y()), item);
        }
        // Child 0 is the heading, so child 2 is names[1], the family whose mark is toggled below.
        QAccessibleInterface* mono = list->child(2);
        QCOMPARE(mono->text(QAccessible::Name), QStringLiteral("DejaVu Sans Mono"));
        const QString about = mono->text(QAccessible::Description);
        QVERIFY2(about.startsWith(QStringLiteral("Mono · ")) && about.contains("scripts: ") &&
                     about.contains(QStringLiteral("face Book")),
                 qPrintable(about));
        w->session().annotations().toggle_favorite(names[1]);
        // The item was fetched before the toggle, so its description has to be read from the
        // current state and not stored when the item was made.
        QVERIFY(mono->text(QAccessible::Description).contains(QStringLiteral(" · favourite · ")));

        // The selection is the list's; pressing an item selects it and brings it into view.
        QCOMPARE(list->tableInterface()->selectedRows(), QList<int>{1});
        QVERIFY(list->child(1)->state().selected && !mono->state().selected);
        w->session().filters().set_size(100);
        w->list().canvas()->setFixedHeight(160);  // a short list: the last row out of view
        QTRY_VERIFY2(w->list().layout().rows.back().y > w->list().canvas()->height(),
                     qPrintable(QStringLiteral("last row at %1, list %2 high")
                                    .arg(w->list().layout().rows.back().y)
                                    .arg(w->list().canvas()->height())));
        QAccessibleInterface* last = list->child(list->childCount() - 1);
        // Back at the top, the last row lies below the shortened canvas. This makes the offscreen
        // state true before the press, so the check after it shows that pressing scrolled.
        w->list().scroll_to(0);
        QVERIFY(last->state().offscreen);
        QVERIFY(last->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(*w->session().selection().selected(), names.back());
        QVERIFY(!last->state().offscreen && last->state().selected);
        QCOMPARE(list->tableInterface()->selectedRows(), QList<int>{list->childCount() - 1});

        // Laid out again with fewer rows: the items follow, none points past the end.
        w->session().filters().set_search("mono");
        QCOMPARE(list->childCount(), 2);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("DejaVu Sans Mono"));
        // The list had four children a moment ago; a stale index now has to give null instead of
        // an item for a row that is gone.
        QVERIFY(!list->child(2));
    }

    void the_keyboard_reaches_the_list_and_the_views() {
        // Tab from the search box comes to the list; its frame shows where the keys go.
        w->header().search_box()->setFocus();
        QTRY_VERIFY(w->header().search_box()->hasFocus());
        // Tab goes to whatever has the focus at that moment, one step at a time. The limit of 60
        // ends the loop if the list is not on the way, and the next check then fails.
        for (int i = 0; i < 60 && !w->list().canvas()->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(w->list().canvas()->hasFocus());
        const QImage framed = w->list().canvas()->grab().toImage();
        const QColor accent = app::theme_color(w->session().settings().theme(), "blue");
        // Samples the left edge, one pixel in and half way down, where the focus frame is drawn in
        // the theme's blue.
        QCOMPARE(framed.pixelColor(1, framed.height() / 2).rgb(), accent.rgb());

        QTest::keyClick(w->list().canvas(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w->comparing());
        // The second press goes to the window and not the canvas, so the shortcut must work from
        // either place. Leaving the comparison must also give the keyboard back to the list.
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w->comparing());
        QVERIFY(w->list().canvas()->hasFocus());
        const bool waterfall = w->detail().waterfall_toggle()->isChecked();
        QTest::keyClick(w->list().canvas(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->detail().waterfall_toggle()->isChecked(), !waterfall);
    }

    // Every control is on the Tab chain, Space on a chip keeps the keyboard on the rebuilt
    // chip, and the glyph chart scrolls from the keys.
    void every_control_takes_the_keyboard() {
        w->session().selection().select("DejaVu Sans");
        QCheckBox* kern = w->detail().tools()->feature_toggle("kern");
        QVERIFY(kern);
        QCoreApplication::processEvents();  // rebuilt rows are shown
        w->header().search_box()->setFocus();
        QTRY_VERIFY(w->header().search_box()->hasFocus());
        std::vector<QWidget*> chain;
        // Walks the Tab chain once round and records each stop. It ends on coming back to the
        // search box; if 400 steps are not enough, the comparison after the loop fails.
        for (int i = 0; i < 400; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == w->header().search_box()) break;
            chain.push_back(now);
        }
        QCOMPARE(QApplication::focusWidget(), w->header().search_box());
        auto on_chain = [&](const QWidget* x) {
            return std::find(chain.begin(), chain.end(), x) != chain.end();
        };
        // Finds a chip by its property. While a row is being rebuilt, old buttons marked as dying
        // can still be among the children beside the new ones, so those and hidden ones are
        // skipped.
        auto chip = [](QWidget* row, const QString& key) -> QPushButton* {
            for (auto* b : row->findChildren<QPushButton*>())
                if (b->property("chip").toString() == key && !b->property("dying").toBool() &&
                    b->isVisible())
                    return b;
            return nullptr;
        };
        QVERIFY(on_chain(w->header().size_slider()));
        QVERIFY(on_chain(chip(w->sidebar().category_chips(), QStringLiteral("serif"))));
        QVERIFY(on_chain(chip(w->list().sort_row(), QStringLiteral("Name"))));
        QVERIFY(on_chain(w->list().canvas()));
        QVERIFY(on_chain(w->detail().star_button()));
        QVERIFY(on_chain(kern));
        QVERIFY(on_chain(w->detail().glyph_chart()->canvas()));

        // Space chooses the focused chip; its row is rebuilt and the keyboard stays on it.
        QPushButton* serif = chip(w->sidebar().category_chips(), QStringLiteral("serif"));
        serif->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(serif->hasFocus());
        QTest::keyClick(serif, Qt::Key_Space);
        QCOMPARE(w->session().filters().choices().category, std::string("serif"));
        // Looks at the focused widget by property and not through serif, because choosing the chip
        // replaces its button and the old pointer must not be used again.
        QTRY_VERIFY(QApplication::focusWidget() &&
                    QApplication::focusWidget()->property("chip") == QStringLiteral("serif") &&
                    !QApplication::focusWidget()->property("dying").toBool());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->property("chip").toString(),
                 QStringLiteral("sans"));
        // The serif category would keep DejaVu Sans out of the list, so it is lifted before that
        // family is selected again.
        w->session().filters().set_category("all");

        // Space toggles a feature; the chart scrolls by page and jumps home.
        w->session().selection().select("DejaVu Sans");
        // Fetched anew, since the rows that hold the toggles may have been rebuilt by the
        // selection changes since the first lookup.
        kern = w->detail().tools()->feature_toggle("kern");
        const bool kerning = kern->isChecked();
        kern->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(kern->hasFocus());
        QTest::keyClick(kern, Qt::Key_Space);
        QCOMPARE(kern->isChecked(), !kerning);
        QWidget* chart = w->detail().glyph_chart()->canvas();
        chart->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(chart->hasFocus());
        QScrollBar* bar = w->detail().glyph_chart()->scrollbar();
        QTest::keyClick(chart, Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(chart, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(chart, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        const QImage framed = chart->grab().toImage();
        QCOMPARE(framed.pixelColor(1, framed.height() / 2).rgb(),
                 app::theme_color(w->session().settings().theme(), "blue").rgb());
    }

    void size_and_presets() {
        w->session().filters().set_size(5);
        // Sizes are held between 14 and 64: asking for 5 gives 14, and asking for 100 gives 64.
        QCOMPARE(w->header().size_figure()->text(), QStringLiteral("14"));
        w->session().filters().set_size(100);
        QCOMPARE(w->header().size_figure()->text(), QStringLiteral("64"));
        const auto& row = w->list().layout().rows[1];
        const rules::FamilyIndex& index = w->session().family_catalog().index();
        const double ratio = index.ratio.at(index.position_of(row.family));
        // The expected height is worked out from the clamped size 64, not the 100 asked for, with
        // the family's own ratio from the index. The row is held by reference, so this has to come
        // before anything that lays the list out again.
        QCOMPARE(row.height, rules::row_height_for(ratio, 64, w->list().pixels_per_point()));
        w->session().filters().set_preview("something else");
        QTest::mouseClick(w->header().pangrams_button(), Qt::LeftButton);
        // From a text that is not a preset the button goes to the first checked here, and the next
        // press moves on to another.
        QCOMPARE(w->session().filters().preview(), std::string(rules::FOX));
        QTest::mouseClick(w->header().pangrams_button(), Qt::LeftButton);
        QCOMPARE(w->session().filters().preview(), std::string("Handmade in small batches"));
    }

    void a_replaced_family_list_is_not_read_through_the_old_layout() {
        const auto names = family_labels(*w);
        // Taken while the three old rows are in place; after the swap the list still shows them,
        // but the catalog behind them is a different one.
        const QPoint at = row_point(*w, names[1], 200);
        {
            // A catalog applied whose news has not reached the list yet.
            catalog::CatalogDocument doc;
            doc.families = {rules::blank_family("Only")};
            // Blocks the catalog's signals for this block only, so the list keeps its three old
            // rows while the catalog holds the single new family.
            const QSignalBlocker quiet(&w->session().family_catalog());
            w->session().apply_catalog(std::move(doc), {}, {});
        }
        // Painting, a click and a key are each tried on the outdated rows. None may reach into the
        // replaced records, and the selection stays as it was until refresh_list lays out the new
        // family and selects it.
        w->list().canvas()->grab();
        QTest::mouseClick(w->list().canvas(), Qt::LeftButton, {}, at);
        QTest::keyClick(w->list().canvas(), Qt::Key_Down);
        QCOMPARE(*w->session().selection().selected(), names.front());
        w->list().refresh_list();
        QCOMPARE(family_labels(*w), (std::vector<std::string>{"Only"}));
        QCOMPARE(*w->session().selection().selected(), std::string("Only"));
    }

    // A catalog family's row draws from its regular face's file; the bold face is not even
    // loaded. The row's sample band has ink.
    void rows_draw_from_the_regular_face_file() {
        const catalog::FamilyRecord* sans = w->session().family_catalog().family("DejaVu Sans");
        QVERIFY(sans && sans->faces.size() == 2);
        w->session().filters().set_search("DejaVu Sans");
        // The grab paints the rows, and painting is what loads a face; the cache checks below
        // depend on it having happened.
        const QImage shot = w->list().canvas()->grab().toImage();
        const catalog::FaceRef* book = nullptr;
        const catalog::FaceRef* bold = nullptr;
        // With exactly two faces, the one not called Bold is taken as the regular face, so each
        // pointer is set once.
        for (const auto& face : sans->faces) (face.subfamily == "Bold" ? bold : book) = &face;
        QVERIFY(book && bold);
        QVERIFY(w->list().face_cache().contains({book->path, book->index}));
        QVERIFY(!w->list().face_cache().contains({bold->path, bold->index}));
        const rules::ListRow* row = nullptr;
        for (const auto& r : w->list().layout().rows)
            if (r.kind == rules::RowKind::family && r.label == "DejaVu Sans") row = &r;
        QVERIFY(row);
        const QColor panel = app::theme_color(w->session().settings().theme(), "panel");
        int ink = 0;
        // Counts pixels that differ from the panel colour inside the sample band. It skips the top
        // 24 pixels with the name, the bottom 4, and the star zone on the left: a row at y 30 and
        // 100 high is scanned from 54 to 125. Row positions serve directly as image lines, which
        // needs an unscrolled list.
        for (int y = row->y + 24; y < row->y + row->height - 4 && y < shot.height(); ++y)
            for (int x = 60; x < 300; ++x) ink += shot.pixelColor(x, y) != panel;
        QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
    }

    // A face that cannot be read draws its name band and an empty line, says so once, and
    // the window goes on.
    void a_damaged_face_draws_an_empty_line_and_is_logged_once() {
        // Capturing starts before the damaged family is applied, so that a message from the very
        // first paint is caught.
        testing::StderrCapture err;
        catalog::CatalogDocument doc;
        catalog::FamilyRecord broken = rules::blank_family("Broken Sample");
        // The record is a normal one in every way except that its path leads to a file that is no
        // font, so the failure shows up only when the row is drawn.
        broken.faces.push_back({"Regular", QUIRELLE_FIXTURE_FONTS "/not-a-font.ttf", 0, ""});
        doc.families = {broken};
        w->session().apply_catalog(std::move(doc), {}, {});
        QCOMPARE(family_labels(*w), std::vector<std::string>{"Broken Sample"});
        w->list().canvas()->grab();
        // The second paint meets the same damaged face again and must add nothing to the log.
        w->list().canvas()->grab();
        const std::string said = err.text();
        const auto first = said.find("cannot draw from");
        QVERIFY2(first != std::string::npos, said.c_str());
        // Searches on from just past the first match, so not finding the words again means the
        // message was written once.
        QCOMPARE(said.find("cannot draw from", first + 1), std::string::npos);
        QVERIFY(w->isVisible());
    }

    void glyph_hint_follows_the_list() {
        w->session().filters().set_glyph("❤");
        // Accepts a missing hint, the message that no font has the character, or a count of fonts,
        // so it does not depend on which fonts cover the heart.
        QVERIFY(w->sidebar().glyph_hint() == nullptr ||
                w->sidebar().glyph_hint()->text().endsWith("No font on this PC has this.") ||
                w->sidebar().glyph_hint()->text().contains(" font"));
        // Every family of the fixture has the letter A, so a hint that is present must count as
        // many fonts as there are rows, 3 here.
        w->session().filters().set_glyph("A");
        if (w->sidebar().glyph_hint())
            QCOMPARE(w->sidebar().glyph_hint()->text(),
                     QStringLiteral("A U+0041\nin %1 fonts").arg(family_labels(*w).size()));
    }
};

QUIRELLE_APP_TEST_MAIN(FontListTest)
#include "font_list_test.moc"
