// The font list in the real window over the fixture catalog: selection by mouse and keys,
// the star zone, keys that belong to the search box, favorites-only, scrolling.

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
#include "list_canvas.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

std::vector<std::string> family_labels(const app::QuirelleApp& w) {
    std::vector<std::string> out;
    for (const auto& r : w.layout.rows)
        if (r.kind == view::RowKind::family) out.emplace_back(r.label);
    return out;
}

// A point inside the family row of that name, in canvas coordinates.
QPoint row_point(const app::QuirelleApp& w, const std::string& name, int x) {
    for (const auto& r : w.layout.rows)
        if (r.kind == view::RowKind::family && r.label == name)
            return {x, r.y - w.scroll_y + r.height / 2};
    qFatal("no row %s", name.c_str());
    return {};
}

// Records the mouse events a widget receives.
class MouseLog : public QObject {
public:
    explicit MouseLog(QWidget* target) : target_(target) { target->installEventFilter(this); }
    ~MouseLog() override { target_->removeEventFilter(this); }
    std::vector<QEvent::Type> types;

protected:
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
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, canvas->mapTo(top, at));
    return log.types;
}

void key(app::QuirelleApp& w, QWidget* target, Qt::Key k) {
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, k);
    Q_UNUSED(w);
}

}  // namespace

class FontListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::QuirelleApp> w;

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QVERIFY(family_labels(*w).size() >= 3);
    }
    void cleanup() { w.reset(); }

    void first_family_selected_and_status() {
        const auto names = family_labels(*w);
        QCOMPARE(w->layout.rows.front().label, std::string_view("ALL FONTS"));
        QCOMPARE(*w->selected, names.front());
        w->refresh_list();
        QCOMPARE(w->status->text(),
                 QStringLiteral("%1 shown  ·  %1 installed  ·  0 favorites").arg(names.size()));
    }

    void only_families_that_font_files_carry_are_rows() {
        // Qt lists fontconfig's generic aliases beside the fixture's families.
        const QStringList qt = QFontDatabase::families();
        QVERIFY(qt.contains(QStringLiteral("Sans Serif")));
        QVERIFY(qt.contains(QStringLiteral("Monospace")));
        std::vector<std::string> names;
        for (const auto& f : w->families) names.push_back(f.name);
        QCOMPARE(names,
                 (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    }

    void click_selects_and_star_zone_only_toggles() {
        const auto names = family_labels(*w);
        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, row_point(*w, names[1], 200));
        QCOMPARE(*w->selected, names[1]);
        QVERIFY(w->canvas->hasFocus());

        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, row_point(*w, names[2], 40));
        QCOMPARE(*w->selected, names[1]);  // the star zone does not select
        QVERIFY(w->_favs.contains(names[2]));
        QVERIFY(w->store->favorites().contains(names[2]));
        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, row_point(*w, names[2], 20));
        QVERIFY(!w->_favs.contains(names[2]));

        // A press on the header does nothing and leaves the focus where it is.
        w->search_entry->setFocus();
        QTRY_VERIFY(w->search_entry->hasFocus());
        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, QPoint(200, 10 - w->scroll_y));
        QCOMPARE(*w->selected, names[1]);
        QVERIFY(w->search_entry->hasFocus());
    }

    void double_click() {
        const auto names = family_labels(*w);
        // What a widget gets of a double click: the second press comes as the double click.
        const std::vector<QEvent::Type> seen = dclick(w->canvas, row_point(*w, names[1], 300));
        const std::vector<QEvent::Type> expected = {
            QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
            QEvent::MouseButtonRelease};
        QVERIFY(seen == expected);
        // On the sample: selects (first press) and toggles once.
        QCOMPARE(*w->selected, names[1]);
        QVERIFY(w->_favs.contains(names[1]));
        // In the star zone: toggled twice, so as it was.
        dclick(w->canvas, row_point(*w, names[2], 10));
        QVERIFY(!w->_favs.contains(names[2]));
        QVERIFY(!w->store->favorites().contains(names[2]));
        dclick(w->canvas, row_point(*w, names[1], 10));
        QVERIFY(w->_favs.contains(names[1]));
        QCOMPARE(*w->selected, names[1]);
    }

    void up_down_hold_at_the_ends() {
        const auto names = family_labels(*w);
        QCOMPARE(*w->selected, names.front());
        key(*w, w->canvas, Qt::Key_Up);
        QCOMPARE(*w->selected, names.front());
        for (std::size_t i = 1; i < names.size(); ++i) {
            QTest::keyClick(w->canvas, Qt::Key_Down);
            QCOMPARE(*w->selected, names[i]);
        }
        QTest::keyClick(w->canvas, Qt::Key_Down);
        QCOMPARE(*w->selected, names.back());
        QTest::keyClick(w->canvas, Qt::Key_Up);
        QCOMPARE(*w->selected, names[names.size() - 2]);
        // f toggles the selected family's mark.
        QTest::keyClick(w->canvas, Qt::Key_F);
        QVERIFY(w->_favs.contains(names[names.size() - 2]));
    }

    void keys_in_the_search_box_leave_the_list_alone() {
        // Tall rows in the smallest window, so that the three families overflow the list.
        w->var_size.set(64);
        w->resize(w->minimumSize());
        QTRY_VERIFY(w->_max_scroll() > 0);
        const auto before = w->selected;
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End}) {
            key(*w, w->search_entry, k);
            QCOMPARE(w->selected, before);
            QCOMPARE(w->scroll_y, 0);
        }
        // The same keys on the list act on it.
        key(*w, w->canvas, Qt::Key_End);
        QCOMPARE(w->scroll_y, w->_max_scroll());
        QTest::keyClick(w->canvas, Qt::Key_Home);
        QCOMPARE(w->scroll_y, 0);
        QTest::keyClick(w->canvas, Qt::Key_PageDown);
        QCOMPARE(w->scroll_y, std::min(w->_max_scroll(), w->canvas->height()));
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
    void hover_takes_the_focus_only_from_no_text_entry() {
        QFETCH(QString, holder);
        QFETCH(bool, list_takes_it);
        const auto names = family_labels(*w);
        QWidget* top = w->window();
        QWidget* typing = holder == "search"  ? static_cast<QWidget*>(w->search_entry)
                          : holder == "notes" ? static_cast<QWidget*>(w->notes)
                                              : nullptr;
        // The pointer starts outside the list.
        QTest::mouseMove(top->windowHandle(), w->search_entry->mapTo(top, QPoint(5, 5)));
        if (typing) {
            typing->setFocus();
            QTRY_VERIFY(typing->hasFocus());
        } else if (QWidget* f = QApplication::focusWidget()) {
            f->clearFocus();
            QTRY_VERIFY(!QApplication::focusWidget());
        }

        struct EnterLog : QObject {
            int entered = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                entered += e->type() == QEvent::Enter;
                return false;
            }
        } log;
        w->canvas->installEventFilter(&log);
        QTest::mouseMove(top->windowHandle(), w->canvas->mapTo(top, row_point(*w, names[1], 200)));
        w->canvas->removeEventFilter(&log);
        QVERIFY(log.entered > 0);

        QTest::keyClick(top->windowHandle(), Qt::Key_F);
        QCOMPARE(w->canvas->hasFocus(), list_takes_it);
        if (list_takes_it) {
            QVERIFY(w->_favs.contains(*w->selected));
        } else {
            QVERIFY(typing->hasFocus());
            QVERIFY(w->_favs.empty());
            QVERIFY(w->store->favorites().empty());
            const QString text =
                holder == "search" ? w->search_entry->text() : w->notes->toPlainText();
            QCOMPARE(text, QStringLiteral("f"));
        }
    }

    void favorites_only_drops_the_unstarred_selection() {
        const auto names = family_labels(*w);
        for (const auto& n : {names[1], names[2]})
            QTest::mouseClick(w->canvas, Qt::LeftButton, {}, row_point(*w, n, 20));
        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, row_point(*w, names[2], 200));
        w->var_fav_only.set(true);
        QCOMPARE(family_labels(*w), (std::vector<std::string>{names[1], names[2]}));
        QCOMPARE(*w->selected, names[2]);
        QTest::keyClick(w->canvas, Qt::Key_F);  // unstar the selected family
        QCOMPARE(family_labels(*w), (std::vector<std::string>{names[1]}));
        QCOMPARE(*w->selected, names[1]);
        QCOMPARE(w->fav_btn ? w->fav_btn->text() : QStringLiteral("★"), QStringLiteral("★"));
        // Nothing left: no selection, the empty message.
        QTest::keyClick(w->canvas, Qt::Key_F);
        QVERIFY(family_labels(*w).empty());
        QVERIFY(!w->selected);
        QTest::keyClick(w->canvas, Qt::Key_F);  // nothing selected: nothing happens
        QVERIFY(w->_favs.empty());
    }

    void wheel_and_scrollbar_scroll_without_relayout() {
        w->var_size.set(64);
        w->resize(w->minimumSize());
        QTRY_VERIFY(w->_max_scroll() > 72);
        const auto* rows = w->layout.rows.data();
        const QPoint at(200, 100);
        auto wheel = [&](int delta) {
            QWheelEvent e(at, w->canvas->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(w->canvas, &e);
        };
        wheel(-120);
        QCOMPARE(w->scroll_y, 72);
        wheel(60);
        QCOMPARE(w->scroll_y, 72);
        wheel(-10000);
        QCOMPARE(w->scroll_y, w->_max_scroll());
        QCOMPARE(w->scroll->value(), w->scroll_y);
        w->scroll->setValue(10);  // a drag of the thumb
        QCOMPARE(w->scroll_y, 10);
        QCOMPARE(w->layout.rows.data(), rows);
        // Typing in the search box lays out again and clamps the offset.
        w->var_search.set("dejavu sans mono");
        QCOMPARE(family_labels(*w), (std::vector<std::string>{"DejaVu Sans Mono"}));
        QCOMPARE(w->scroll_y, 0);
    }

    void size_and_presets() {
        w->var_size.set(5);
        QCOMPARE(w->size_value->text(), QStringLiteral("14"));
        w->var_size.set(100);
        QCOMPARE(w->size_value->text(), QStringLiteral("64"));
        const auto& row = w->layout.rows[1];
        const double ratio = w->line_ratio.at(row.family->name);
        QCOMPARE(row.height, view::_row_height_for(ratio, 64, w->_tk_scaling));
        w->var_preview.set("something else");
        w->_cycle_preset();
        QCOMPARE(w->var_preview.get(), std::string(view::FOX));
        w->_cycle_preset();
        QCOMPARE(w->var_preview.get(), std::string("Handmade in small batches"));
    }

    void a_replaced_family_list_is_not_read_through_the_old_layout() {
        const auto names = family_labels(*w);
        const QPoint at = row_point(*w, names[1], 200);
        w->families = {app::QuirelleApp::_blank_family(
            "Only")};  // as a catalog apply does, before refresh_list
        w->canvas->grab();
        QTest::mouseClick(w->canvas, Qt::LeftButton, {}, at);
        QTest::keyClick(w->canvas, Qt::Key_Down);
        QCOMPARE(*w->selected, names.front());
        w->refresh_list();
        QCOMPARE(family_labels(*w), (std::vector<std::string>{"Only"}));
        QCOMPARE(*w->selected, std::string("Only"));
    }

    void glyph_hint_follows_the_list() {
        w->var_glyph.set("❤");
        QVERIFY(w->glyph_hint == nullptr ||
                w->glyph_hint->text().endsWith("No font on this PC has this.") ||
                w->glyph_hint->text().contains(" font"));
        w->var_glyph.set("A");
        if (w->glyph_hint)
            QCOMPARE(w->glyph_hint->text(),
                     QStringLiteral("A U+0041\nin %1 fonts").arg(family_labels(*w).size()));
    }
};

QUIRELLE_APP_TEST_MAIN(FontListTest)
#include "font_list_test.moc"
