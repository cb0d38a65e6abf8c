// The filter sidebar against a real window: its content, chips that select and filter, the
// writing-system picker, stale filters; and live theme switching: every tagged widget in
// its tokens' colours, hints kept muted, edits kept, the setting written once per switch.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>

#include "app_fixture.h"
#include "theme.h"
#include "view/chip_flow.h"
#include "view/filtering.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

constexpr const char* LONG_PROJECT = "Annual report for the museum of modern typography";

QColor token(const theme::Theme& t, const QByteArray& name) {
    const auto c = t.color(std::string_view(name.constData(), name.size()));
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

QColor hex(std::string_view c) {
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

bool alive(const QObject* o) {
    for (; o; o = o->parent())
        if (o->property("dying").toBool()) return false;
    return true;
}

// The chips of a row holder, in order, without those waiting for deletion.
std::vector<QPushButton*> chips(QWidget* holder) {
    std::vector<QPushButton*> out;
    for (auto* b : holder->findChildren<QPushButton*>())
        if (alive(b)) out.push_back(b);
    return out;
}

QPushButton* chip(QWidget* holder, const QString& key) {
    for (auto* b : chips(holder))
        if (b->property("chip").toString() == key) return b;
    return nullptr;
}

std::vector<QPushButton*> selected_chips(QWidget* holder) {
    std::vector<QPushButton*> out;
    for (auto* b : chips(holder))
        if (b->property("selected").toBool()) out.push_back(b);
    return out;
}

// The chip's fill, sampled in its corner (inside the padding, away from the text).
QColor fill_of(QPushButton* b) {
    return b->grab().toImage().pixelColor(2, 2);
}

// Names of the shown families.
QStringList shown(app::QuirelleApp& w) {
    QStringList out;
    for (const auto* f : w.filtered()) out << QString::fromStdString(f->name);
    return out;
}

// Every tagged widget whose palette disagrees with its tokens in theme t, as
// "class(token): got != want" lines.
QStringList off_theme(QWidget* root, const theme::Theme& t) {
    QStringList bad;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    int checked = 0;
    for (QWidget* w : all) {
        if (!alive(w)) continue;
        const QByteArray bg = w->property("bg").toByteArray();
        if (bg.isEmpty()) continue;
        ++checked;
        const QColor got_bg = w->palette().color(w->backgroundRole());
        // A scroll bar's own face is its trough, in `bg` by kind.
        const QByteArray want_bg = qobject_cast<QScrollBar*>(w) ? QByteArray("bg") : bg;
        if (got_bg != token(t, want_bg))
            bad << QStringLiteral("%1 %2 bg(%3): %4")
                       .arg(w->metaObject()->className(), w->objectName(), bg, got_bg.name());
        const QByteArray fg = w->property("fg").toByteArray();
        if (!fg.isEmpty()) {
            const QColor got_fg = w->palette().color(w->foregroundRole());
            if (got_fg != token(t, fg))
                bad << QStringLiteral("%1 fg(%2): %3")
                           .arg(w->metaObject()->className(), fg, got_fg.name());
        }
    }
    if (checked < 40) bad << QStringLiteral("only %1 tagged widgets").arg(checked);
    return bad;
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

class SidebarThemeTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    void column_content_in_order() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        QStringList captions;
        for (auto* l : w->left->findChildren<QLabel*>())
            if (l->font().pointSize() == w->ui_section.pointSize() &&
                l->property("fg").toByteArray() == "muted" && l->text() == l->text().toUpper())
                captions << l->text();
        QCOMPARE(captions, (QStringList{"GLYPH SEARCH", "FILTERS", "CATEGORY", "WRITING SYSTEM",
                                        "LICENCE", "PROJECTS"}));
        QCOMPARE(w->glyph_entry->text(), QStringLiteral("❤ or U+2764"));
        QCOMPARE(w->glyph_entry->property("fg").toByteArray(), QByteArray("muted"));
        QCOMPARE(w->glyph_hint->text(), QString::fromUtf8(view::GLYPH_IDLE.data()));
        QStringList boxes;
        for (auto* c : w->left->findChildren<QCheckBox*>()) boxes << c->text();
        QCOMPARE(boxes, (QStringList{"Favorites only", "Extra glyphs / other scripts",
                                     "Has notes / projects"}));
        QStringList cats;
        for (auto* b : chips(w->cat_box)) cats << b->text();
        QCOMPARE(cats, (QStringList{"All Fonts", "Serif", "Sans", "Script", "Display", "Mono",
                                    "Symbol", "Other"}));
        QStringList lic;
        for (auto* b : chips(w->license_box)) lic << b->text();
        QCOMPARE(lic,
                 (QStringList{"All", "Commercial", "Personal", "Needs check", "Not recorded"}));
        // No project yet: the message instead of chips.
        QVERIFY(chips(w->project_box).empty());
        bool message = false;
        for (auto* l : w->project_box->findChildren<QLabel*>())
            message |= alive(l) && l->text() == QStringLiteral(
                                                    "No projects yet. Set one up top, then "
                                                    "press U on a font.");
        QVERIFY(message);
        // The picker: "All", then the scripts of the catalog sorted without case.
        QCOMPARE(w->script_combo->itemText(0), QStringLiteral("All"));
        QVERIFY(w->script_combo->count() > 2);
        QStringList scripts;
        for (int i = 1; i < w->script_combo->count(); ++i) scripts << w->script_combo->itemText(i);
        QStringList sorted = scripts;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.toLower() < b.toLower();
        });
        QCOMPARE(scripts, sorted);
        QCOMPARE(w->rescan_btn->text(), QStringLiteral("Rescan fonts"));
        bool hints = false;
        for (auto* l : w->left->findChildren<QLabel*>())
            hints |=
                l->text() ==
                QStringLiteral("F favorite  ·  U stamp project  ·  Ctrl+F search  ·  F5 rescan");
        QVERIFY(hints);
        // Sort buttons: one per sort, the current one selected.
        QStringList sorts;
        for (auto* b : chips(w->sort_row)) sorts << b->text();
        QCOMPARE(sorts, (QStringList{"Category", "Recent", "Script", "Name", "Glyphs"}));
        QCOMPARE(selected_chips(w->sort_row).size(), std::size_t(1));
        QCOMPARE(selected_chips(w->sort_row)[0]->text(), QStringLiteral("Category"));
    }

    void category_chips_select_filter_and_take_their_colour() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        settle();
        const QStringList everything = shown(*w);
        QVERIFY(everything.contains("DejaVu Serif"));
        QVERIFY(everything.contains("DejaVu Sans"));
        // "All Fonts" starts selected, in blue.
        QPushButton* all = chip(w->cat_box, "all");
        QVERIFY(all && all->property("selected").toBool());
        QCOMPARE(fill_of(all), hex(w->t->blue));

        for (const theme::Theme* th : {&theme::LIGHT, &theme::DARK}) {
            w->set_theme(std::string(th->name));
            for (const char* key : {"serif", "sans", "mono"}) {
                QTest::mouseClick(chip(w->cat_box, key), Qt::LeftButton);
                settle();
                QCOMPARE(w->var_category.get(), std::string(key));
                const auto sel = selected_chips(w->cat_box);
                QCOMPARE(sel.size(), std::size_t(1));
                QCOMPARE(sel[0]->property("chip").toString(), QString::fromLatin1(key));
                // The category's own colour, with text readable on it.
                const std::string_view fill = *th->cat_color(key);
                QCOMPARE(fill_of(sel[0]), hex(fill));
                QCOMPARE(sel[0]->palette().color(sel[0]->foregroundRole()),
                         hex(theme::contrast_on(fill, *th)));
                // Others are panel2 with ink.
                QPushButton* other = chip(w->cat_box, "other");
                QCOMPARE(fill_of(other), hex(th->panel2));
                QCOMPARE(other->palette().color(other->foregroundRole()), hex(th->ink));
                const auto list = w->filtered();
                QVERIFY(!list.empty());
                for (const auto* f : list) QCOMPARE(f->category, std::string(key));
            }
            // Pressing the selected chip again keeps it selected and the list unchanged.
            const QStringList before = shown(*w);
            QTest::mouseClick(chip(w->cat_box, "mono"), Qt::LeftButton);
            settle();
            QCOMPARE(shown(*w), before);
            QCOMPARE(selected_chips(w->cat_box)[0]->property("chip").toString(),
                     QStringLiteral("mono"));
            QTest::mouseClick(chip(w->cat_box, "all"), Qt::LeftButton);
            settle();
            QCOMPARE(shown(*w), everything);
        }
    }

    void licence_project_sort_and_script_choices() {
        {
            store::Store s;
            s.add_usage("DejaVu Serif", "Poster");
            s.add_usage("DejaVu Sans Mono", "brand refresh");
            s.add_usage("DejaVu Sans Mono", LONG_PROJECT);
            s.close();
        }
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        settle();
        // Projects: "All" first, then the projects without regard to case.
        QStringList projects;
        for (auto* b : chips(w->project_box)) projects << b->toolTip() + b->text();
        QCOMPARE(projects.size(), 4);
        QCOMPARE(projects.mid(2), (QStringList{"brand refresh", "Poster"}));
        // A name wider than the column is shortened on its chip and never widens the column.
        QPushButton* long_chip = chip(w->project_box, LONG_PROJECT);
        QCOMPARE(long_chip->toolTip(), QString::fromUtf8(LONG_PROJECT));
        QVERIFY(long_chip->text().endsWith(QChar(0x2026)));
        QVERIFY(long_chip->width() <= view::CHIP_WRAP);
        QCOMPARE(w->left->parentWidget()->width(), 268);
        QTest::mouseClick(chip(w->project_box, "Poster"), Qt::LeftButton);
        settle();
        QCOMPARE(w->var_project_filter.get(), std::string("Poster"));
        QCOMPARE(shown(*w), QStringList{"DejaVu Serif"});
        QCOMPARE(fill_of(chip(w->project_box, "Poster")), hex(w->t->blue));

        // The last family leaves the project: the filter falls back at the next rebuild.
        w->store->remove_usage("DejaVu Serif", "Poster");
        w->_rebuild_filter_chips();
        settle();
        QCOMPARE(w->var_project_filter.get(), std::string("all"));
        QVERIFY(chip(w->project_box, "all")->property("selected").toBool());
        QVERIFY(!chip(w->project_box, "Poster"));

        // Licence chips filter by effective status.
        QTest::mouseClick(chip(w->license_box, "unset"), Qt::LeftButton);
        settle();
        QCOMPARE(w->var_license_filter.get(), std::string("unset"));
        QCOMPARE(shown(*w).size(), w->families.size());
        QTest::mouseClick(chip(w->license_box, "personal"), Qt::LeftButton);
        settle();
        QVERIFY(shown(*w).isEmpty());
        QTest::mouseClick(chip(w->license_box, "all"), Qt::LeftButton);
        settle();

        // Sort buttons select and re-sort; pressing the selected one changes nothing.
        QTest::mouseClick(chip(w->sort_row, "Glyphs"), Qt::LeftButton);
        settle();
        QCOMPARE(w->var_sort.get(), std::string("Glyphs"));
        QCOMPARE(selected_chips(w->sort_row)[0]->text(), QStringLiteral("Glyphs"));
        QCOMPARE(fill_of(selected_chips(w->sort_row)[0]), hex(w->t->blue));
        const QStringList by_glyphs = shown(*w);
        QTest::mouseClick(chip(w->sort_row, "Glyphs"), Qt::LeftButton);
        settle();
        QCOMPARE(shown(*w), by_glyphs);

        // The writing-system picker filters (DejaVu Serif has no Arabic); "All" lifts the
        // filter.
        const int arabic = w->script_combo->findText("Arabic");
        QVERIFY(arabic > 0);
        w->script_combo->setCurrentIndex(arabic);
        emit w->script_combo->activated(arabic);
        QCOMPARE(w->var_script.get(), std::string("Arabic"));
        for (const auto* f : w->filtered())
            QVERIFY(std::find(f->scripts.begin(), f->scripts.end(), "Arabic") != f->scripts.end());
        QVERIFY(!w->filtered().empty());
        QVERIFY(w->filtered().size() < w->families.size());
        // A rebuild keeps a script that is still there.
        w->_rebuild_filter_chips();
        QCOMPARE(w->var_script.get(), std::string("Arabic"));
        QCOMPARE(w->script_combo->currentText(), QStringLiteral("Arabic"));
        w->script_combo->setCurrentIndex(0);
        emit w->script_combo->activated(0);
        QCOMPARE(w->var_script.get(), std::string("all"));
        // A script that the catalog no longer has falls back to "All".
        w->var_script.set("Klingon");
        w->var_script_label.set("Klingon");
        w->_rebuild_filter_chips();
        QCOMPARE(w->var_script.get(), std::string("all"));
        QCOMPARE(w->var_script_label.get(), std::string("All"));
        QCOMPARE(w->script_combo->currentText(), QStringLiteral("All"));

        // A filter box refreshes the list at once.
        QCheckBox* favorites = w->left->findChildren<QCheckBox*>().first();
        favorites->click();
        QVERIFY(w->var_fav_only.get());
        QVERIFY(shown(*w).isEmpty());
        favorites->click();
        QCOMPARE(shown(*w).size(), w->families.size());
    }

    void theme_switch_repaints_in_place() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        settle();
        {
            const QStringList bad = off_theme(w.get(), theme::LIGHT);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }

        // A family selected, a search typed, notes edited but not saved.
        w->_select("DejaVu Serif");
        settle();
        w->search_entry->setFocus();
        QTest::keyClicks(w->search_entry, "deja");
        w->notes->setFocus();
        QTest::keyClicks(w->notes, "draft words");
        const QString notes_before = w->notes->toPlainText();
        QVERIFY(w->_notes_dirty);
        QWidget* const glyph_entry = w->glyph_entry;
        const QPointer<QWidget> first_cat_chip = chip(w->cat_box, "all");

        w->set_theme("dark");
        settle();
        QCOMPARE(env().get_setting("theme"), std::string("dark"));
        QCOMPARE(w->t, &theme::DARK);
        {
            const QStringList bad = off_theme(w.get(), theme::DARK);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        // Not rebuilt: the same widgets, the same texts.
        QCOMPARE(w->glyph_entry, glyph_entry);
        QCOMPARE(w->notes->toPlainText(), notes_before);
        QVERIFY(w->_notes_dirty);
        QCOMPARE(w->search_entry->text(), QStringLiteral("deja"));
        // The shown glyph hint stays muted; the typed search is ink.
        QCOMPARE(w->glyph_entry->property("fg").toByteArray(), QByteArray("muted"));
        QCOMPARE(w->glyph_entry->palette().color(QPalette::Text), hex(theme::DARK.muted));
        QCOMPARE(w->search_entry->palette().color(QPalette::Text), hex(theme::DARK.ink));
        // Chips and sort buttons were rebuilt in the new colours.
        QVERIFY(!first_cat_chip);  // rebuilt, the old chip deleted
        QCOMPARE(fill_of(chip(w->cat_box, "all")), hex(theme::DARK.blue));
        QCOMPARE(fill_of(chip(w->cat_box, "serif")), hex(theme::DARK.panel2));
        QCOMPARE(fill_of(selected_chips(w->sort_row)[0]), hex(theme::DARK.blue));
        // The toggle: "Dark" on in blue.
        QCOMPARE(w->theme_dark_btn->property("bg").toByteArray(), QByteArray("blue"));
        QCOMPARE(w->theme_light_btn->property("fg").toByteArray(), QByteArray("muted"));

        // The same theme again writes nothing; an unknown name is ignored.
        env().set_setting("theme", "sentinel");
        w->set_theme("dark");
        w->set_theme("Dark");
        w->set_theme("");
        QCOMPARE(env().get_setting("theme"), std::string("sentinel"));
        QCOMPARE(w->t, &theme::DARK);

        w->set_theme("light");
        settle();
        QCOMPARE(env().get_setting("theme"), std::string("light"));
        {
            const QStringList bad = off_theme(w.get(), theme::LIGHT);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        QCOMPARE(w->glyph_entry->palette().color(QPalette::Text), hex(theme::LIGHT.muted));
        QCOMPARE(w->notes->toPlainText(), notes_before);
        // Buttons take their normal colours as active ones; the save button gets yellow back.
        QCOMPARE(w->preset_btn->property("abg").toByteArray(), QByteArray("orange"));
        QCOMPARE(w->phrase_btn->property("abg").toByteArray(), QByteArray("panel"));
        QCOMPARE(w->save_btn->property("abg").toByteArray(), QByteArray("yellow"));
        QCOMPARE(w->save_btn->property("afg").toByteArray(), QByteArray("on_primary"));
    }

    void next_start_uses_the_stored_theme() {
        {
            auto w = make_window();
            QVERIFY(wait_for_catalog(*w));
            w->set_theme("dark");
            w->close();
        }
        auto w = make_window();
        QCOMPARE(w->t, &theme::DARK);
        QVERIFY(wait_for_catalog(*w));
        settle();
        {
            const QStringList bad = off_theme(w.get(), theme::DARK);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        QCOMPARE(fill_of(chip(w->cat_box, "all")), hex(theme::DARK.blue));
    }

    // QUIRELLE_SHOTS=<folder>: the whole window in both themes with a full sidebar.
    void screenshots() {
        const QByteArray dir = qgetenv("QUIRELLE_SHOTS");
        if (dir.isEmpty()) QSKIP("set QUIRELLE_SHOTS to a folder to write screenshots");
        {
            store::Store s;
            s.add_usage("DejaVu Serif", "Poster");
            s.add_usage("DejaVu Sans", "brand refresh");
            s.add_usage("DejaVu Sans Mono", "Annual report for the museum of modern typography");
            s.add_usage("DejaVu Sans", "Web");
            s.add_usage("DejaVu Serif", "Menu cards");
            s.toggle_favorite("DejaVu Serif");
            s.close();
        }
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->_select("DejaVu Serif");
        QTest::mouseClick(chip(w->cat_box, "serif"), Qt::LeftButton);
        w->left->findChildren<QCheckBox*>().first()->click();
        QTest::qWait(200);
        settle();
        QVERIFY(w->grab().save(QString::fromLocal8Bit(dir) + "/window-light.png"));
        QElapsedTimer clock;
        clock.start();
        w->set_theme("dark");
        settle();
        qInfo("switch to dark, repainted: %lld ms", static_cast<long long>(clock.elapsed()));
        QVERIFY(w->grab().save(QString::fromLocal8Bit(dir) + "/window-dark.png"));
        QVERIFY(w->left->grab().save(QString::fromLocal8Bit(dir) + "/sidebar-dark.png"));
        w->set_theme("light");
        settle();
        QVERIFY(w->left->grab().save(QString::fromLocal8Bit(dir) + "/sidebar-light.png"));
    }
};

QUIRELLE_APP_TEST_MAIN(SidebarThemeTest)
#include "sidebar_theme_test.moc"
