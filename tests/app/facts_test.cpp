// What files say about themselves, in the real window over real files: a family one face of
// which forbids embedding and whose regular style comes from two files, a text file and an
// empty file among the fonts. The detail card's facts and copies, the licence panel's word,
// the two filters, and the problems link and its list, kept over a restart.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "app_fixture.h"
#include "detail/facts_section.h"
#include "detail/tracking_editor.h"
#include "dialogs/problems_dialog.h"

using namespace quirelle;

namespace {

const std::string RIGHTS = "Quirelle Rights";

void put(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    if (!QFile::copy(from, to)) qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}

std::set<std::string> shown_names(app::MainWindow& w) {
    std::set<std::string> out;
    for (const auto* f :
         w.session().filters().filtered(w.session().family_catalog(), w.session().annotations()))
        out.insert(f->name);
    return out;
}

// The fixture files, and fontconfig told of the per-user folder too (as a desktop's is).
// Runs before the application exists, so fontconfig reads this configuration.
void put_fixture_files(const testing::HermeticEnv& e) {
    const QString rights = QStringLiteral(QUIRELLE_FIXTURE_FONTS "/rights/");
    const QString dir = e.fonts_dir();
    const QString user = e.root() + "/home/fonts";
    put(rights + "fstype-0002.ttf", dir + "/rights-restricted.ttf");
    put(rights + "fstype-0000.ttf", dir + "/one/rights.ttf");
    put(rights + "fstype-0000.ttf", dir + "/two/rights-copy.ttf");
    // The user's own copy, which the facts offer to remove.
    put(rights + "fstype-0000.ttf", user + "/rights-mine.ttf");
    QFile text(dir + "/notes.ttf");
    if (!text.open(QIODevice::WriteOnly)) qFatal("cannot write notes.ttf");
    text.write("these are not the glyphs you are looking for\n");
    text.close();
    QFile empty(dir + "/empty.otf");
    if (!empty.open(QIODevice::WriteOnly)) qFatal("cannot write empty.otf");
    empty.close();
    QFile conf(qEnvironmentVariable("FONTCONFIG_FILE"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fonts.conf");
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                              "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>%1</dir>\n"
                              "  <dir>%2</dir>\n  <cachedir>%3</cachedir>\n</fontconfig>\n")
                   .arg(dir, user, e.root() + "/fc-cache")
                   .toUtf8());
}

// Chooses a face in the detail card's picker as the user does.
void pick(app::MainWindow& w, const QString& face) {
    QComboBox* picker = w.detail().weight_picker();
    const int at = picker->findText(face);
    QVERIFY2(at >= 0, qPrintable(face));
    picker->setCurrentIndex(at);
    emit picker->activated(at);
}

}  // namespace

class FactsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;

private slots:
    void initTestCase() { testing::env().mark_setup_complete(); }
    void init() {
        w = testing::make_window();
        QVERIFY(testing::wait_for_catalog(*w));
    }
    void cleanup() { w.reset(); }

    void problems_are_listed_and_copied() {
        QPushButton* link = w->problems_link();
        QTRY_VERIFY(link->isVisible());
        QCOMPARE(link->text(), QStringLiteral("2 files could not be read"));
        QTest::mouseClick(link, Qt::LeftButton);
        auto* dlg = w->findChild<app::ProblemsDialog*>();
        QVERIFY(dlg);
        const QString text = dlg->list()->toPlainText();
        const QString dir = testing::env().fonts_dir();
        QVERIFY2(text.contains("Empty file\t" + dir + "/empty.otf"), qPrintable(text));
        QVERIFY2(text.contains("Not a font file this program reads\t" + dir + "/notes.ttf"),
                 qPrintable(text));
        QTest::mouseClick(dlg->copy_button(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), text);
        dlg->close();
    }

    void embedding_and_copies_filter_and_mark() {
        const app::FamilyCatalog& cat = w->session().family_catalog();
        QVERIFY(cat.restricted().contains(RIGHTS));
        QVERIFY(cat.duplicated().contains(RIGHTS));
        QVERIFY(!cat.duplicated().contains("DejaVu Sans"));
        QCOMPARE(cat.restricted().size(), std::size_t(1));

        w->session().filters().set_license_filter("restricted");
        QCOMPARE(shown_names(*w), (std::set<std::string>{RIGHTS}));
        w->session().filters().set_license_filter("all");
        w->session().filters().set_dups_only(true);
        QCOMPARE(shown_names(*w), (std::set<std::string>{RIGHTS}));
        w->session().filters().set_dups_only(false);

        w->session().selection().select(RIGHTS);
        QVERIFY2(w->detail().tracking().declared_label()->text().contains(
                     "Embedding: Restricted (no embedding)"),
                 qPrintable(w->detail().tracking().declared_label()->text()));
        w->session().selection().select("DejaVu Sans");
        QVERIFY(!w->detail().tracking().declared_label()->text().contains("Embedding"));
    }

    // Folded until opened, then open at the next start too; the face's own words, its
    // rights and file, and both copies of the style with the one the system uses.
    void facts_of_the_face_and_its_copies() {
        app::FactsSection* facts = w->detail().facts();
        w->session().selection().select(RIGHTS);
        pick(*w, QStringLiteral("Regular"));
        QVERIFY(!facts->open());
        QTest::mouseClick(facts->fold_button(), Qt::LeftButton);
        QVERIFY(facts->open());
        const QString text = facts->plain_text();
        for (const char* want :
             {"Full name: Quirelle Rights Regular", "PostScript name: QuirelleRights-Regular",
              "Version: Version 1.002", "Designer: A. Maker", "Vendor: QRL · Quirelle Test Foundry",
              "Copyright: Copyright 2024 Quirelle Test Foundry", "Embedding: Installable",
              "Format: TrueType outlines", "COPIES"})
            QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(text + "\n--- " + want));
        QCOMPARE(text.count(QStringLiteral("Regular: Version 1.002 · ")), 3);
        QCOMPARE(text.count(QStringLiteral("used by the system")), 1);

        // Only the user's copy can go, through the removal review of that file alone.
        const QString mine = testing::env().root() + "/home/fonts/rights-mine.ttf";
        QList<QPushButton*> removes;
        for (auto* b : facts->findChildren<QPushButton*>(QStringLiteral("facts_remove_copy")))
            if (!b->property("dying").toBool()) removes << b;
        QCOMPARE(removes.size(), 1);
        QCOMPARE(removes[0]->property("path").toString(), mine);
        removes[0]->click();
        auto* review = w->findChild<QDialog*>(QStringLiteral("remove_dialog"));
        QVERIFY(review);
        QPointer<QDialog> guard(review);
        auto* files = review->findChild<QPlainTextEdit*>(QStringLiteral("remove_files"));
        QVERIFY(files);
        QVERIFY2(files->toPlainText().contains(QStringLiteral("rights-mine.ttf")) &&
                     !files->toPlainText().contains(QStringLiteral("rights-copy.ttf")),
                 qPrintable(files->toPlainText()));
        review->findChild<QPushButton*>(QStringLiteral("remove_confirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        QVERIFY(!QFile::exists(mine));
        QTRY_COMPARE(facts->plain_text().count(QStringLiteral("Regular: Version 1.002 · ")), 2);
        QVERIFY(w->session().family_catalog().family(RIGHTS));

        pick(*w, QStringLiteral("fsType 0002"));
        QVERIFY2(facts->plain_text().contains("Embedding: Restricted (no embedding)"),
                 qPrintable(facts->plain_text()));

        // A new start: the section is still open and the problems come from the cache.
        w.reset();
        w = testing::make_window();
        QVERIFY(testing::wait_for_catalog(*w));
        QCOMPARE(w->scanner().started(), 0);
        QVERIFY(w->detail().facts()->open());
        QTRY_VERIFY(w->problems_link()->isVisible());
        QVERIFY(w->session().family_catalog().restricted().contains(RIGHTS));
    }
};

int main(int argc, char** argv) {
    quirelle::testing::HermeticEnv hermetic;
    quirelle::testing::env_slot() = &hermetic;
    put_fixture_files(hermetic);
    QApplication app(argc, argv);
    FactsTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "facts_test.moc"
