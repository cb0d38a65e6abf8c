// Characters by name in the glyph box, against a real window over the DejaVu fixture: a name
// filters the list to the families with its character, several matches are offered and a
// pick filters, an unknown name says so.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app_fixture.h"
#include "catalog/ranges.h"
#include "charnames.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// Names come back in the order the session's filter holds them. having() sorts its result, so
// callers sort this one before comparing the two.
QStringList shown(app::MainWindow& w) {
    QStringList out;
    for (const auto* f : w.session().filtered()) out << QString::fromStdString(f->name);
    return out;
}

// The families that have every code point, sorted.
QStringList having(app::MainWindow& w, const std::vector<uint32_t>& cps) {
    QStringList out;
    // Walks the whole catalog rather than the filtered list, so the expected set does not depend
    // on the filter being tested.
    for (const auto& f : w.session().family_catalog().families())
        if (catalog::family_has_glyphs(f, cps)) out << QString::fromStdString(f.name);
    out.sort();
    return out;
}

// Replaces the box's text the way a user would: select all, delete, then enter the new text. The
// Latin-1 and UTF-8 bytes agree only for plain ASCII, so "arrow" goes in key by key. "☃" is "?" in
// Latin-1 but three bytes in UTF-8, so it is inserted in one edit.
void type_glyph(app::MainWindow& w, const QString& text) {
    QLineEdit* box = w.sidebar().glyph_box();
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    // Keys for what a keyboard types, a paste (an edit the user made) for the rest.
    if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(box, text);
    else
        box->insert(text);
    // Gives work posted by the edit a chance to run before the caller reads the filter, the hint
    // or the picks.
    QCoreApplication::processEvents();
}

// Asks about visibility relative to the box's parent, so a button that exists but is hidden is
// left out, whether or not the window itself is on screen.
std::vector<QPushButton*> visible_picks(app::MainWindow& w) {
    std::vector<QPushButton*> out;
    for (auto* b : w.sidebar().pick_buttons())
        if (b->isVisibleTo(w.sidebar().glyph_box()->parentWidget())) out.push_back(b);
    return out;
}

}  // namespace

// Each case makes its own window over a fresh data folder, so no filter text or setting carries
// over and the cases do not depend on their order.
class GlyphNamesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every case; the skip here also keeps that case's body from running, since a
    // lookup by name has nothing to find without the names.
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        if (!charnames::names_available()) QSKIP("no character names in this build");
    }

    void a_name_filters_to_its_character() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->show();
        // Counted before anything is typed, so the later size check proves that the filter dropped
        // at least one family.
        const int all = static_cast<int>(w->session().filtered().size());

        type_glyph(*w, QStringLiteral("snowman"));
        QCOMPARE(w->session().filters().choices().glyph, std::string("snowman"));  // kept as typed
        QStringList got = shown(*w);
        got.sort();
        QCOMPARE(got, having(*w, {0x2603}));
        // Two empty lists would also compare equal; a family known to have the snowman rules that
        // out.
        QVERIFY(got.contains(QStringLiteral("DejaVu Sans")));
        QVERIFY(got.size() < all);
        QVERIFY2(w->sidebar().glyph_hint()->text().startsWith(QString::fromUtf8("☃ U+2603\nin ")),
                 qPrintable(w->sidebar().glyph_hint()->text()));

        // The pasted and code point forms are untouched.
        type_glyph(*w, QString::fromUtf8("☃"));
        QCOMPARE(w->session().filters().glyph_cps(), (std::vector<uint32_t>{0x2603}));
        type_glyph(*w, QStringLiteral("U+2603"));
        QCOMPARE(w->session().filters().glyph_cps(), (std::vector<uint32_t>{0x2603}));
        QVERIFY(visible_picks(*w).empty());
    }

    void several_matches_offer_a_pick_that_filters() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->show();

        type_glyph(*w, QStringLiteral("arrow"));
        const auto picks = visible_picks(*w);
        QCOMPARE(picks.size(), std::size_t{8});
        QVERIFY(w->sidebar().more_picks() && w->sidebar().more_picks()->isVisibleTo(w.get()));
        QVERIFY(w->sidebar().glyph_hint()->text().contains(QString::fromUtf8("named “arrow”")));
        QVERIFY2(picks[0]->text().contains(QStringLiteral("arrow"), Qt::CaseInsensitive),
                 qPrintable(picks[0]->text()));

        QPushButton* const pick = picks[0];
        // Read before the click, because the click rewrites the box and the picks are hidden
        // afterwards.
        const char32_t cp = pick->property("cp").toUInt();
        QTest::mouseClick(pick, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The pick replaces the typed word with the character itself, so the filter then holds one
        // code point and there is nothing left to choose.
        QCOMPARE(w->sidebar().glyph_box()->text(), QString::fromUcs4(&cp, 1));
        QCOMPARE(w->session().filters().glyph_cps(),
                 (std::vector<uint32_t>{static_cast<uint32_t>(cp)}));
        QStringList got = shown(*w);
        got.sort();
        QCOMPARE(got, having(*w, {static_cast<uint32_t>(cp)}));
        QVERIFY(!got.isEmpty());
        QVERIFY(visible_picks(*w).empty());
        QVERIFY(!w->sidebar().more_picks()->isVisibleTo(w.get()));
    }

    void an_unknown_name_says_so() {
        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->show();
        // Six letters, with y and z repeated: the last check expects x, y, z, q, each code point
        // once and in order of first appearance.
        type_glyph(*w, QStringLiteral("xyzzyq"));
        QVERIFY2(w->sidebar().glyph_hint()->text().startsWith(
                     QString::fromUtf8("No character is named “xyzzyq”")),
                 qPrintable(w->sidebar().glyph_hint()->text()));
        QVERIFY(visible_picks(*w).empty());
        // Its letters are still searched, as pasted characters always were.
        QCOMPARE(w->session().filters().glyph_cps(), (std::vector<uint32_t>{'x', 'y', 'z', 'q'}));
    }
};

QUIRELLE_APP_TEST_MAIN(GlyphNamesTest)
#include "glyph_names_test.moc"
