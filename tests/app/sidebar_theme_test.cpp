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
#include <cstdlib>

#include "app_fixture.h"
#include "controllers/catalog_controller.h"
#include "rules/chip_flow.h"
#include "rules/filtering.h"
#include "theme.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// At 49 characters this would need 49 * 8 + 18 = 410 by the chip width estimate, far more than a
// sidebar row holds, so its chip has to be shortened. It also sorts before the other two projects
// used here.
constexpr const char* LONG_PROJECT = "Annual report for the museum of modern typography";

// Looks a token up in the theme and turns its colour text into a QColor. The lengths are passed
// along because a string view need not end in a null character.
QColor token(const theme::Theme& t, const QByteArray& name) {
    const auto c = t.color(std::string_view(name.constData(), name.size()));
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

QColor hex(std::string_view c) {
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

// Walks from the object up through its parents, so a widget counts as gone when it or a container
// around it is marked dying. findChildren still returns such widgets until their deferred deletion
// runs. Null gives true.
bool alive(const QObject* o) {
    for (; o; o = o->parent())
        if (o->property("dying").toBool()) return false;
    return true;
}

// The chips of a row holder, in order, without those waiting for deletion.
std::vector<QPushButton*> chips(QWidget* holder) {
    // The search is recursive, so buttons nested deeper than the holder's direct children are
    // found too.
    std::vector<QPushButton*> out;
    for (auto* b : holder->findChildren<QPushButton*>())
        if (alive(b)) out.push_back(b);
    return out;
}

// Looks up by the key stored on the button, not by its text, which may be shortened or differ from
// the key. Gives null when no live chip has the key, and the tests also use that to show that a
// chip has gone.
QPushButton* chip(QWidget* holder, const QString& key) {
    for (auto* b : chips(holder))
        if (b->property("chip").toString() == key) return b;
    return nullptr;
}

// Returns every selected chip rather than the first, so that a test can check that exactly one is
// selected before it reads element 0.
std::vector<QPushButton*> selected_chips(QWidget* holder) {
    std::vector<QPushButton*> out;
    for (auto* b : chips(holder))
        if (b->property("selected").toBool()) out.push_back(b);
    return out;
}

// The chip's fill, sampled in its corner (inside the padding, away from the text).
QColor fill_of(QPushButton* b) {
    // Renders the button and reads a real pixel, so this checks what is painted, style sheet
    // included, and not merely what the palette says.
    return b->grab().toImage().pixelColor(2, 2);
}

// Names of the shown families.
QStringList shown(app::MainWindow& w) {
    // Keeps the order of the filtered list, so comparing two results checks the sorting as well as
    // the membership.
    QStringList out;
    for (const auto* f : w.session().filtered()) out << QString::fromStdString(f->name);
    return out;
}

// Every tagged widget whose palette disagrees with its tokens in theme t, as
// "class(token): got != want" lines.
QStringList off_theme(QWidget* root, const theme::Theme& t) {
    // Mismatches are gathered instead of stopping at the first, so one failing run names all the
    // widgets that kept a wrong colour. An empty list means that the theme is applied throughout.
    QStringList bad;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so the root is added by hand.
    all.prepend(root);
    int checked = 0;
    for (QWidget* w : all) {
        if (!alive(w)) continue;
        const QByteArray bg = w->property("bg").toByteArray();
        // The bg property is what marks a widget as themed. One that has fg but no bg is skipped
        // here, and its text colour is not checked either.
        if (bg.isEmpty()) continue;
        ++checked;
        // The widget's own background role is asked for, because different widget classes paint
        // their background from different palette entries.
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
    // Guards against an empty success: if tagging broke, or the window was hardly built, there
    // would be nothing to disagree with the theme. Fewer than 40 checked widgets is therefore
    // reported as a fault of its own.
    if (checked < 40) bad << QStringLiteral("only %1 tagged widgets").arg(checked);
    return bad;
}

// Runs the pending deletions first and then the remaining events. Deferred deletes are sent
// explicitly because processEvents alone may leave them queued. After this call a QPointer to a
// replaced widget reads null.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

// Qt Test runs the private slots as separate test functions, with init() before each of them.
// Every test makes its own window and must wait for the catalog before it looks at families,
// scripts or chips that depend on them.
class SidebarThemeTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a fresh data folder, so a theme, favorite or project stored by one
    // does not reach the next. Within one test the folder stays, which the stored-theme test
    // relies on.
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    void column_content_in_order() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // Captions have no marker of their own, so they are recognised by three traits together:
        // the section font's size, the muted colour and text that is all capitals. A caption that
        // loses one of them drops out of the list and fails the comparison.
        QStringList captions;
        for (auto* l : w->left_card()->findChildren<QLabel*>())
            if (l->font().pointSize() == w->fonts().section.pointSize() &&
                l->property("fg").toByteArray() == "muted" && l->text() == l->text().toUpper())
                captions << l->text();
        QCOMPARE(captions, (QStringList{"GLYPH SEARCH", "FILTERS", "CATEGORY", "WRITING SYSTEM",
                                        "LICENCE", "PROJECTS", "LIBRARY"}));
        // The hint is the box's actual text, not a Qt placeholder, so code that reads the box has
        // to tell the hint from input. The muted token is what sets it apart on screen.
        QCOMPARE(w->sidebar().glyph_box()->text(), QStringLiteral("❤ or U+2764"));
        QCOMPARE(w->sidebar().glyph_box()->property("fg").toByteArray(), QByteArray("muted"));
        QCOMPARE(w->sidebar().glyph_hint()->text(), QString::fromUtf8(rules::GLYPH_IDLE.data()));
        QStringList boxes;
        for (auto* c : w->left_card()->findChildren<QCheckBox*>()) boxes << c->text();
        // The order matters beyond looks: other tests take the first check box in this card as
        // Favorites only.
        QCOMPARE(boxes, (QStringList{"Favorites only", "Extra glyphs / other scripts",
                                     "Has notes / projects", "Same style in several files",
                                     "Active only"}));
        QStringList cats;
        for (auto* b : chips(w->sidebar().category_chips())) cats << b->text();
        QCOMPARE(cats, (QStringList{"All Fonts", "Serif", "Sans", "Script", "Display", "Mono",
                                    "Symbol", "Other"}));
        QStringList lic;
        for (auto* b : chips(w->sidebar().license_chips())) lic << b->text();
        QCOMPARE(lic, (QStringList{"All", "Commercial", "Personal", "Needs check", "Not recorded",
                                   "No embedding"}));
        // No project yet: the message instead of chips.
        QVERIFY(chips(w->sidebar().project_chips()).empty());
        // The label is searched for among the live children only, so a message that is about to be
        // deleted does not count.
        bool message = false;
        for (auto* l : w->sidebar().project_chips()->findChildren<QLabel*>())
            message |= alive(l) && l->text() == QStringLiteral(
                                                    "No projects yet. Set one up top, then "
                                                    "press U on a font.");
        QVERIFY(message);
        // The picker: "All", then the scripts of the catalog sorted without case.
        QCOMPARE(w->sidebar().script_picker()->itemText(0), QStringLiteral("All"));
        // More than two entries means All and at least two scripts; with fewer, the order check
        // below would have nothing to compare.
        QVERIFY(w->sidebar().script_picker()->count() > 2);
        QStringList scripts;
        for (int i = 1; i < w->sidebar().script_picker()->count(); ++i)
            scripts << w->sidebar().script_picker()->itemText(i);
        QStringList sorted = scripts;
        // A stable sort keeps names that differ only in case in the order the picker gave them, so
        // the check demands an order between unlike names and none between such twins.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.toLower() < b.toLower();
        });
        QCOMPARE(scripts, sorted);
        QCOMPARE(w->sidebar().rescan_button()->text(), QStringLiteral("Rescan fonts"));
        bool hints = false;
        for (auto* l : w->left_card()->findChildren<QLabel*>())
            hints |= l->text() == QStringLiteral(
                                      "F favorite  ·  C pin to compare  ·  U stamp "
                                      "project  ·  Ctrl+F search  ·  F5 rescan");
        QVERIFY(hints);
        // Sort buttons: one per sort, the current one selected.
        QStringList sorts;
        for (auto* b : chips(w->list().sort_row())) sorts << b->text();
        QCOMPARE(sorts, (QStringList{"Category", "Recent", "Script", "Name", "Glyphs"}));
        // The count is checked before element 0 is read, and it also shows that the sort buttons
        // exclude one another.
        QCOMPARE(selected_chips(w->list().sort_row()).size(), std::size_t(1));
        QCOMPARE(selected_chips(w->list().sort_row())[0]->text(), QStringLiteral("Category"));
    }

    void category_chips_select_filter_and_take_their_colour() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        settle();
        // The unfiltered list is the baseline; choosing all at the end of each theme's round must
        // bring back the same names in the same order.
        const QStringList everything = shown(*w);
        QVERIFY(everything.contains("DejaVu Serif"));
        QVERIFY(everything.contains("DejaVu Sans"));
        // "All Fonts" starts selected, in blue.
        QPushButton* all = chip(w->sidebar().category_chips(), "all");
        QVERIFY(all && all->property("selected").toBool());
        QCOMPARE(fill_of(all), hex(w->session().settings().theme().blue));

        for (const theme::Theme* th : {&theme::LIGHT, &theme::DARK}) {
            w->session().settings().set_theme(std::string(th->name));
            for (const char* key : {"serif", "sans", "mono"}) {
                // The chip is looked up afresh for every click. A theme switch rebuilds the chips,
                // so a pointer kept from before it could be to a deleted button, and chip() passes
                // over old ones still waiting for deletion.
                QTest::mouseClick(chip(w->sidebar().category_chips(), key), Qt::LeftButton);
                settle();
                QCOMPARE(w->session().filters().choices().category, std::string(key));
                const auto sel = selected_chips(w->sidebar().category_chips());
                QCOMPARE(sel.size(), std::size_t(1));
                QCOMPARE(sel[0]->property("chip").toString(), QString::fromLatin1(key));
                // The category's own colour, with text readable on it.
                const std::string_view fill = *th->cat_color(key);
                QCOMPARE(fill_of(sel[0]), hex(fill));
                // The text colour depends on the fill as well as the theme, so the expected value
                // is computed from this category's colour instead of being taken from one fixed
                // token.
                QCOMPARE(sel[0]->palette().color(sel[0]->foregroundRole()),
                         hex(theme::contrast_on(fill, *th)));
                // Others are panel2 with ink.
                QPushButton* other = chip(w->sidebar().category_chips(), "other");
                QCOMPARE(fill_of(other), hex(th->panel2));
                QCOMPARE(other->palette().color(other->foregroundRole()), hex(th->ink));
                const auto list = w->session().filtered();
                // Without this check an empty list would let the loop below pass with nothing
                // compared.
                QVERIFY(!list.empty());
                for (const auto* f : list) QCOMPARE(f->category, std::string(key));
            }
            // Pressing the selected chip again keeps it selected and the list unchanged.
            const QStringList before = shown(*w);
            // The inner loop ended on mono, so this click lands on the chip that is already
            // selected.
            QTest::mouseClick(chip(w->sidebar().category_chips(), "mono"), Qt::LeftButton);
            settle();
            QCOMPARE(shown(*w), before);
            QCOMPARE(selected_chips(w->sidebar().category_chips())[0]->property("chip").toString(),
                     QStringLiteral("mono"));
            QTest::mouseClick(chip(w->sidebar().category_chips(), "all"), Qt::LeftButton);
            settle();
            // Besides checking the list, going back to all leaves the second theme's round with
            // the same starting point as the first.
            QCOMPARE(shown(*w), everything);
        }
    }

    void licence_project_sort_and_script_choices() {
        {
            // The projects are written and the store is closed before the window exists, so the
            // window finds them when it starts and no second connection stays open beside it.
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
        // Tooltip and text are joined so that a shortened chip shows both its full and its cut
        // name. Chips with short names have an empty tooltip, which is why the last two entries
        // compare equal to the plain names.
        for (auto* b : chips(w->sidebar().project_chips())) projects << b->toolTip() + b->text();
        QCOMPARE(projects.size(), 4);
        // The first two entries, All and the long name, are skipped because they are checked on
        // their own. A sort that heeded case would put Poster before brand refresh.
        QCOMPARE(projects.mid(2), (QStringList{"brand refresh", "Poster"}));
        // A name wider than the column is shortened on its chip and never widens the column.
        QPushButton* long_chip = chip(w->sidebar().project_chips(), LONG_PROJECT);
        // The lookup key is still the full name although the visible text is cut, so a click
        // filters by the real project.
        QCOMPARE(long_chip->toolTip(), QString::fromUtf8(LONG_PROJECT));
        QVERIFY(long_chip->text().endsWith(QChar(0x2026)));
        QVERIFY(long_chip->width() <= rules::CHIP_WRAP);
        // The card keeps this exact width with the long project present; a chip that forced its
        // full width would push it wider.
        QCOMPARE(w->left_card()->width(), 268);
        QTest::mouseClick(chip(w->sidebar().project_chips(), "Poster"), Qt::LeftButton);
        settle();
        QCOMPARE(w->session().filters().choices().project_filter, std::string("Poster"));
        QCOMPARE(shown(*w), QStringList{"DejaVu Serif"});
        QCOMPARE(fill_of(chip(w->sidebar().project_chips(), "Poster")),
                 hex(w->session().settings().theme().blue));

        // The last family leaves the project: the filter falls back to all.
        w->session().annotations().remove_usage("DejaVu Serif", "Poster");
        // Removing the usage rebuilds the project chips, so pending deletions and updates have to
        // run before the chips are looked at again.
        settle();
        QCOMPARE(w->session().filters().choices().project_filter, std::string("all"));
        QVERIFY(chip(w->sidebar().project_chips(), "all")->property("selected").toBool());
        // With its only family removed, the project has no chip left, which is the same fallback
        // that keep_project_filter gives for a name no longer in the list.
        QVERIFY(!chip(w->sidebar().project_chips(), "Poster"));

        // Licence chips filter by effective status.
        QTest::mouseClick(chip(w->sidebar().license_chips(), "unset"), Qt::LeftButton);
        settle();
        QCOMPARE(w->session().filters().choices().license_filter, std::string("unset"));
        // No step here records a licence, so every family counts as unset and the full catalog is
        // shown. For the same reason the personal filter that follows must show nothing.
        QCOMPARE(shown(*w).size(), w->session().family_catalog().families().size());
        QTest::mouseClick(chip(w->sidebar().license_chips(), "personal"), Qt::LeftButton);
        settle();
        QVERIFY(shown(*w).isEmpty());
        QTest::mouseClick(chip(w->sidebar().license_chips(), "all"), Qt::LeftButton);
        settle();

        // Sort buttons select and re-sort; pressing the selected one changes nothing.
        QTest::mouseClick(chip(w->list().sort_row(), "Glyphs"), Qt::LeftButton);
        settle();
        QCOMPARE(w->session().filters().choices().sort, std::string("Glyphs"));
        QCOMPARE(selected_chips(w->list().sort_row())[0]->text(), QStringLiteral("Glyphs"));
        QCOMPARE(fill_of(selected_chips(w->list().sort_row())[0]),
                 hex(w->session().settings().theme().blue));
        const QStringList by_glyphs = shown(*w);
        QTest::mouseClick(chip(w->list().sort_row(), "Glyphs"), Qt::LeftButton);
        settle();
        // The comparison heeds order, so a second press that reversed or reshuffled the list would
        // fail here.
        QCOMPARE(shown(*w), by_glyphs);

        // The writing-system picker filters (DejaVu Serif has no Arabic); "All" lifts the
        // filter.
        const int arabic = w->sidebar().script_picker()->findText("Arabic");
        // findText gives -1 for a missing entry and index 0 is All, so only a value above 0 is a
        // real script to filter by.
        QVERIFY(arabic > 0);
        w->sidebar().script_picker()->setCurrentIndex(arabic);
        // Setting the index from code does not emit activated(), which Qt keeps for a user's
        // choice, so the signal is sent by hand to reach the filter.
        emit w->sidebar().script_picker()->activated(arabic);
        QCOMPARE(w->session().filters().choices().script, std::string("Arabic"));
        for (const auto* f : w->session().filtered())
            QVERIFY(std::find(f->scripts.begin(), f->scripts.end(), "Arabic") != f->scripts.end());
        QVERIFY(!w->session().filtered().empty());
        // The list must be neither empty nor complete: an empty one would satisfy the loop above
        // without a check, and a full one would mean that the filter did nothing.
        QVERIFY(w->session().filtered().size() < w->session().family_catalog().families().size());
        // A rebuild keeps a script that is still there.
        w->sidebar().rebuild_chips();
        QCOMPARE(w->session().filters().choices().script, std::string("Arabic"));
        QCOMPARE(w->sidebar().script_picker()->currentText(), QStringLiteral("Arabic"));
        w->sidebar().script_picker()->setCurrentIndex(0);
        emit w->sidebar().script_picker()->activated(0);
        QCOMPARE(w->session().filters().choices().script, std::string("all"));
        // A script that the catalog no longer has falls back to "All".
        w->session().filters().set_script("Klingon");
        w->catalog().apply_catalog(w->session().family_catalog().catalog(), "Updated",
                                   w->session().family_catalog().facts());
        QCOMPARE(w->session().filters().choices().script, std::string("all"));
        QCOMPARE(w->sidebar().script_picker()->currentText().toStdString(), std::string("All"));
        QCOMPARE(w->sidebar().script_picker()->currentText(), QStringLiteral("All"));

        // A filter box refreshes the list at once.
        QCheckBox* favorites = w->left_card()->findChildren<QCheckBox*>().first();
        favorites->click();
        QVERIFY(w->session().filters().choices().fav_only);
        // Nothing has been marked as a favorite in this test, so the box must empty the list, and
        // clearing it must bring back the whole catalog.
        QVERIFY(shown(*w).isEmpty());
        favorites->click();
        QCOMPARE(shown(*w).size(), w->session().family_catalog().families().size());
    }

    // Every drop-down draws its arrow, in the theme's ink, in both themes.
    void drop_down_arrows_take_the_ink() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        for (const theme::Theme* th : {&theme::LIGHT, &theme::DARK}) {
            w->session().settings().set_theme(std::string(th->name));
            settle();
            for (QComboBox* box :
                 {w->sidebar().script_picker(), w->header().active_project_box()}) {
                // The box is rendered to an image because the arrow is drawn, not a child widget
                // or a property that could be asked for.
                const QImage img = box->grab().toImage();
                const QColor ink = hex(th->ink);
                int inked = 0;
                // The arrow sits in the box's right end, clear of the text.
                for (int y = 0; y < img.height(); ++y)
                    for (int x = img.width() - 20; x < img.width(); ++x) {
                        // The three channel differences are summed, and a total below 40 counts as
                        // ink. That admits slightly blended edge pixels: off by 10 in each channel
                        // gives 30 and counts, while 20, 10 and 10 give 40 and do not.
                        const QColor c = img.pixelColor(x, y);
                        if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                std::abs(c.blue() - ink.blue()) <
                            40)
                            ++inked;
                    }
                // A dozen matching pixels are asked for, so that a stray dot or a thin border
                // corner is not taken for an arrow.
                QVERIFY2(inked >= 12,
                         qPrintable(QStringLiteral("%1: %2 ink pixels")
                                        .arg(QString::fromStdString(std::string(th->name)))
                                        .arg(inked)));
            }
        }
    }

    void theme_switch_repaints_in_place() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        settle();
        {
            // The light theme is checked before any switch, so a later failure can be laid to the
            // switch and not to how the window was first built.
            const QStringList bad = off_theme(w.get(), theme::LIGHT);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }

        // A family selected, a search typed, notes edited but not saved.
        w->session().selection().select("DejaVu Serif");
        settle();
        w->header().search_box()->setFocus();
        QTest::keyClicks(w->header().search_box(), "deja");
        w->detail().notes().notes_box()->setFocus();
        QTest::keyClicks(w->detail().notes().notes_box(), "draft words");
        const QString notes_before = w->detail().notes().notes_box()->toPlainText();
        // The edit must count as unsaved before the switch; otherwise the same check afterwards
        // would not show that the state was kept.
        QVERIFY(w->session().selection().dirty());
        // Two kinds of pointer for two outcomes: the glyph box must still be the same object after
        // the switch, so its address is compared, while the chip must be deleted, which a QPointer
        // reports by turning null.
        QWidget* const glyph_entry = w->sidebar().glyph_box();
        const QPointer<QWidget> first_cat_chip = chip(w->sidebar().category_chips(), "all");

        w->session().settings().set_theme("dark");
        // The old chips go only when their deferred deletion runs, so the QPointer check further
        // down depends on this call.
        settle();
        QCOMPARE(env().get_setting("theme"), std::string("dark"));
        // Addresses are compared, so the settings must refer to the shared theme object and not to
        // an equal copy.
        QCOMPARE(&w->session().settings().theme(), &theme::DARK);
        {
            const QStringList bad = off_theme(w.get(), theme::DARK);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        // Not rebuilt: the same widgets, the same texts.
        QCOMPARE(w->sidebar().glyph_box(), glyph_entry);
        QCOMPARE(w->detail().notes().notes_box()->toPlainText(), notes_before);
        QVERIFY(w->session().selection().dirty());
        QCOMPARE(w->header().search_box()->text(), QStringLiteral("deja"));
        // The shown glyph hint stays muted; the typed search is ink.
        QCOMPARE(w->sidebar().glyph_box()->property("fg").toByteArray(), QByteArray("muted"));
        // The property alone would not prove the colour on screen, so the palette entry that a
        // line edit uses for its text is read as well.
        QCOMPARE(w->sidebar().glyph_box()->palette().color(QPalette::Text), hex(theme::DARK.muted));
        QCOMPARE(w->header().search_box()->palette().color(QPalette::Text), hex(theme::DARK.ink));
        // Chips and sort buttons were rebuilt in the new colours.
        QVERIFY(!first_cat_chip);  // rebuilt, the old chip deleted
        QCOMPARE(fill_of(chip(w->sidebar().category_chips(), "all")), hex(theme::DARK.blue));
        // An unselected chip is checked too, since a rebuild that coloured every chip blue would
        // pass the line above.
        QCOMPARE(fill_of(chip(w->sidebar().category_chips(), "serif")), hex(theme::DARK.panel2));
        QCOMPARE(fill_of(selected_chips(w->list().sort_row())[0]), hex(theme::DARK.blue));
        // The toggle: "Dark" on in blue.
        QCOMPARE(w->header().dark_button()->property("bg").toByteArray(), QByteArray("blue"));
        QCOMPARE(w->header().light_button()->property("fg").toByteArray(), QByteArray("muted"));

        // The same theme again writes nothing; an unknown name is ignored.
        env().set_setting("theme", "sentinel");
        w->session().settings().set_theme("dark");
        w->session().settings().set_theme("Dark");
        w->session().settings().set_theme("");
        QCOMPARE(env().get_setting("theme"), std::string("sentinel"));
        QCOMPARE(&w->session().settings().theme(), &theme::DARK);

        w->session().settings().set_theme("light");
        settle();
        QCOMPARE(env().get_setting("theme"), std::string("light"));
        {
            const QStringList bad = off_theme(w.get(), theme::LIGHT);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        QCOMPARE(w->sidebar().glyph_box()->palette().color(QPalette::Text),
                 hex(theme::LIGHT.muted));
        // The draft has now come through two switches, one in each direction, without being saved
        // or lost.
        QCOMPARE(w->detail().notes().notes_box()->toPlainText(), notes_before);
        // Buttons take their normal colours as active ones; the save button gets yellow back.
        QCOMPARE(w->header().pangrams_button()->property("abg").toByteArray(),
                 QByteArray("orange"));
        QCOMPARE(w->header().phrase_button()->property("abg").toByteArray(), QByteArray("panel"));
        QCOMPARE(w->detail().notes().save_button()->property("abg").toByteArray(),
                 QByteArray("yellow"));
        QCOMPARE(w->detail().notes().save_button()->property("afg").toByteArray(),
                 QByteArray("on_primary"));
    }

    void next_start_uses_the_stored_theme() {
        {
            // The first window is closed and destroyed at the end of this block, before the second
            // is made, so the theme can reach the second only through what was stored.
            auto w = make_window();
            QVERIFY(wait_for_catalog(*w));
            w->session().settings().set_theme("dark");
            w->close();
        }
        auto w = make_window();
        // Checked before waiting for the catalog: the stored theme must be in force from
        // construction, so that the window does not start light and change later.
        QCOMPARE(&w->session().settings().theme(), &theme::DARK);
        QVERIFY(wait_for_catalog(*w));
        settle();
        {
            const QStringList bad = off_theme(w.get(), theme::DARK);
            QVERIFY2(bad.isEmpty(), qPrintable(bad.join("\n")));
        }
        QCOMPARE(fill_of(chip(w->sidebar().category_chips(), "all")), hex(theme::DARK.blue));
    }

    // QUIRELLE_SHOTS=<folder>: the whole window in both themes with a full sidebar.
    void screenshots() {
        const QByteArray dir = qgetenv("QUIRELLE_SHOTS");
        // QSKIP leaves the function at once, so an ordinary run does none of the work below and
        // reports the test as skipped.
        if (dir.isEmpty()) QSKIP("set QUIRELLE_SHOTS to a folder to write screenshots");
        {
            // Several projects and one favorite fill the sidebar. The favorite is DejaVu Serif, so
            // it stays listed when both the serif chip and the first check box filter below.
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
        w->session().selection().select("DejaVu Serif");
        QTest::mouseClick(chip(w->sidebar().category_chips(), "serif"), Qt::LeftButton);
        w->left_card()->findChildren<QCheckBox*>().first()->click();
        // The event loop runs for a moment so that layout and painting finish before the first
        // picture is taken.
        QTest::qWait(200);
        settle();
        // save() does not create folders and returns false on failure, so a path that does not
        // exist fails the test here.
        QVERIFY(w->grab().save(QString::fromLocal8Bit(dir) + "/window-light.png"));
        QElapsedTimer clock;
        clock.start();
        w->session().settings().set_theme("dark");
        settle();
        // The time covers the switch and the events it queued, but not the grabs, since the clock
        // is read before the next picture.
        qInfo("switch to dark, repainted: %lld ms", static_cast<long long>(clock.elapsed()));
        QVERIFY(w->grab().save(QString::fromLocal8Bit(dir) + "/window-dark.png"));
        QVERIFY(w->left_card()->grab().save(QString::fromLocal8Bit(dir) + "/sidebar-dark.png"));
        w->session().settings().set_theme("light");
        settle();
        QVERIFY(w->left_card()->grab().save(QString::fromLocal8Bit(dir) + "/sidebar-light.png"));
    }
};

// The Q_OBJECT class is declared in this source file and not in a header, so its moc output has to
// be included below, after the class definition.
QUIRELLE_APP_TEST_MAIN(SidebarThemeTest)
#include "sidebar_theme_test.moc"
