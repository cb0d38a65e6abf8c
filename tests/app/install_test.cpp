// Installing from the window over real font files: from a folder, a zip archive with a
// hostile member name and a damaged font, a drop; replacing a per-user font (and never a
// system one); nothing but declined files; and an install removed again.
//
// Set QUIRELLE_SHOT_DIR to a folder to also get PNG pictures of the review dialog.

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <zip.h>

#include "app_fixture.h"
#include "controllers/font_operations.h"
#include "dialogs/install_dialog.h"
#include "uninstall.h"
#include "rules/install_review.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

// The per-user font folder inside the temporary home. main() writes the same path into the
// fontconfig file, so the two must change together.
QString user_fonts() {
    return env().root() + "/home/fonts";
}

// A fixture that cannot be opened gives empty bytes rather than an error, so a misspelt name shows
// up only in a later check.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An absent file and an empty one both read as empty bytes; where presence itself matters, the
// cases ask QFile::exists.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so callers can name nested paths directly. A failed open or a
// short write aborts the whole run, because the checks that follow would mean nothing without the
// file.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A fresh folder the fonts come from.
QString source_dir(const QString& name) {
    const QString dir = env().root() + "/from/" + name;
    // Clears what an earlier call with the same name left, so a case sees only the files it writes
    // itself.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Member names go into the archive exactly as given, "../x.ttf" included, which is how a case gets
// a name that points out of its folder. Returns false as soon as one step fails.
bool make_zip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& [name, bytes] : members) {
        // libzip reads the buffer when the archive is closed: keep it alive until then.
        void* copy = malloc(size_t(bytes.size()));
        // The copy comes from malloc because the last argument of zip_source_buffer, 1, hands it
        // to libzip, which releases it with free(). It must not be freed here as well.
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            return false;
    }
    // libzip writes the archive to disk only at this point, so the result of closing decides
    // whether there is a file to install from.
    return zip_close(archive) == 0;
}

// Every file under the folder, relative, sorted; hidden ones too.
QStringList files_in(const QString& dir) {
    QStringList out;
    // A folder that does not exist yields no entries, so the font folder compares equal to an
    // empty list before the first install.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Files of the temporary home's data folder outside its font folder.
QStringList outside_fonts() {
    QStringList out = files_in(env().root() + "/home");
    // Paths are relative to the home folder, so "fonts/x.ttf" is dropped while a stray "x.ttf"
    // beside the font folder stays in the list.
    out.removeIf([](const QString& f) { return f.startsWith(QStringLiteral("fonts/")); });
    return out;
}

// Looks at the rows the list has laid out, not at the catalog, so it tells whether the family
// reached the window. Only family rows count; a row of another kind with the same label does not.
bool listed(const app::MainWindow& w, const std::string& name) {
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family && r.label == name) return true;
    return false;
}

// Points into the session's catalog, so use the result before an install or removal changes it.
// Null when no family has exactly that name.
const catalog::FamilyRecord* family(const app::MainWindow& w, const std::string& name) {
    for (const auto& f : w.session().family_catalog().catalog().families)
        if (f.name == name) return &f;
    return nullptr;
}

// Finds the dialog by its object name, and gives null when none is open. The waits below and
// cleanup() rely on that null.
app::InstallDialog* dialog(app::MainWindow& w) {
    return w.findChild<app::InstallDialog*>("install_dialog");
}

// Waits for the review (the fonts read and planned).
app::InstallDialog* wait_for_review(app::MainWindow& w) {
    // Two waits with their own limits: up to 5 seconds for the dialog to appear, then up to 30 for
    // it to leave the reading stage. Either one running out gives null, which callers must check
    // before using the dialog.
    if (!QTest::qWaitFor([&w] { return dialog(w) != nullptr; }, 5000)) return nullptr;
    auto* dlg = dialog(w);
    if (!QTest::qWaitFor([dlg] { return dlg->stage() != app::InstallDialog::Stage::reading; },
                         30000))
        return nullptr;
    return dlg;
}

// Confirms and waits until the dialog is gone and the window has taken the result.
bool confirm(app::InstallDialog* dlg) {
    // The guarded pointer turns null when the dialog is destroyed, which is what the wait below
    // looks for. After a true result the caller's own pointer dangles and must not be used.
    QPointer<app::InstallDialog> guard(dlg);
    // A click on a disabled button does nothing, so this fails at once instead of waiting out the
    // 30 seconds.
    if (!dlg->confirm_button()->isEnabled()) return false;
    dlg->confirm_button()->click();
    return QTest::qWaitFor([&guard] { return guard.isNull(); }, 30000);
}

// (group heading, file, note) of every row, in the dialog's order; checkable rows get "[ ]".
QStringList rows(app::InstallDialog* dlg) {
    QStringList out;
    QTreeWidget* tree = dlg->tree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* heading = tree->topLevelItem(g);
        out << heading->text(0);
        for (int i = 0; i < heading->childCount(); ++i) {
            QTreeWidgetItem* r = heading->child(i);
            // Columns are family, style, file and note. A declined row has no family or style, so
            // "README.txt" becomes "   |  | README.txt | not a font file type": two spaces of
            // indent, then the empty cells between their separators.
            QString line =
                "  " + r->text(0) + " | " + r->text(1) + " | " + r->text(2) + " | " + r->text(3);
            // The flag has to be tested first: a row without a check box also reports itself as
            // unchecked and would wrongly get "[ ]".
            if (r->flags() & Qt::ItemIsUserCheckable)
                line += r->checkState(0) == Qt::Checked ? " [x]" : " [ ]";
            out << line;
        }
    }
    return out;
}

// Does nothing unless QUIRELLE_SHOT_DIR is set. A picture that cannot be saved only warns, so
// pictures never decide whether a case passes.
void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("QUIRELLE_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    if (!w->grab().save(dir + "/" + name + ".png")) qWarning("could not save %s", qPrintable(name));
}

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT

    std::unique_ptr<app::MainWindow> w;
    QStringList picked;  // what the stand-in file dialog answers
    // Records which kind of choice the window last asked for: true for a folder, false for files.
    bool picked_folder = false;

private slots:
    void initTestCase() {
        env().mark_setup_complete();
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // Stands in for the system's file dialog, which would block the run. It reads the picked
        // list when called, so a case sets that list before it triggers the action.
        w->operations().choose_font_paths = [this](bool folder) {
            picked_folder = folder;
            return picked;
        };
        shoot(&w->header(), "install-header-light");
    }

    // A failed check leaves no dialog behind for the next case.
    void cleanup() {
        // There is no window after the last case, which destroys it, or when setup failed before
        // making one.
        if (!w) return;
        // Each pass closes one dialog and waits until it is destroyed; without that wait the next
        // lookup would find the same dialog again. An install in progress is allowed to finish
        // before the close.
        while (auto* dlg = dialog(*w)) {
            QPointer<app::InstallDialog> guard(dlg);
            QVERIFY(QTest::qWaitFor(
                [dlg] { return dlg->stage() != app::InstallDialog::Stage::installing; }, 30000));
            dlg->close();
            QVERIFY(QTest::qWaitFor([&guard] { return guard.isNull(); }, 5000));
        }
    }

    // Mixes three real fonts at different depths with three files that must be declined. One
    // extension is in capitals, and one .otf holds the bytes of a .ttf fixture, so neither may
    // stop a font from being offered.
    void from_a_folder_through_the_menu() {
        const QString from = source_dir("folder");
        write(from + "/Marlowe Text Regular.ttf", fixture("marlowe-text-regular.ttf"));
        write(from + "/more/trio.TTC", fixture("quirelle-trio.ttc"));
        write(from + "/more/deeper/Polyglot.otf", fixture("quirelle-polyglot.ttf"));
        write(from + "/web/Polyglot.woff2", "wOF2 not really");
        write(from + "/more/broken.ttf", fixture("not-a-font.ttf"));
        write(from + "/README.txt", "read me");
        // Both values are baselines: the install must update the catalog and its cache file
        // without starting a scan.
        const int scans = w->scanner().started();
        const QByteArray cache_before = read_all(env().data_dir() + "/catalog.json");

        picked = {from};
        w->header().add_folder_action()->trigger();
        QVERIFY(picked_folder);
        // Looked up without waiting, so the dialog must already be open when the menu action
        // returns.
        app::InstallDialog* dlg = dialog(*w);
        QVERIFY(dlg);
        // Read in the background: the dialog shows the reading first.
        QCOMPARE(dlg->stage(), app::InstallDialog::Stage::reading);
        QVERIFY(dlg->summary()->text().startsWith(QStringLiteral("Reading fonts…")));
        QVERIFY(!dlg->confirm_button()->isEnabled());
        QVERIFY(wait_for_review(*w));
        QCOMPARE(dlg->stage(), app::InstallDialog::Stage::review);

        const QString damaged = QString::fromUtf8(install::DECLINED_DAMAGED);
        QCOMPARE(rows(dlg), (QStringList{
                                "To install (3)",
                                "  Marlowe Text | Regular | Marlowe Text Regular.ttf | ",
                                "  Quirelle Polyglot | Regular | Polyglot.otf | ",
                                "  Quirelle Trio | Regular, Italic | trio.TTC | ",
                                "Declined (3)",
                                "   |  | README.txt | not a font file type",
                                "   |  | broken.ttf | " + damaged,
                                "   |  | Polyglot.woff2 | web font format",
                            }));
        // The summary and the button count files, not fonts: trio.TTC is one file here although it
        // holds three faces.
        QCOMPARE(dlg->summary()->text(), QStringLiteral("3 files to install · 3 files declined"));
        QCOMPARE(dlg->confirm_button()->text(), QStringLiteral("Install 3 files"));
        // Nothing is written before the user confirms.
        QCOMPARE(files_in(user_fonts()), QStringList());
        shoot(dlg, "install-review-light");

        QVERIFY(confirm(dlg));
        // After the install the count is of faces: trio.TTC gives three and the other two files
        // one each, so three files become 5 fonts in 3 families.
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Installed 5 fonts (3 families) · 3 declined"));
        // Files land flat under their own names: "more/deeper/Polyglot.otf" becomes
        // "Polyglot.otf", and the capitals of "trio.TTC" are kept.
        QCOMPARE(files_in(user_fonts()),
                 (QStringList{"Marlowe Text Regular.ttf", "Polyglot.otf", "trio.TTC"}));
        QCOMPARE(read_all(user_fonts() + "/trio.TTC"), fixture("quirelle-trio.ttc"));
        // The catalog gained them without a scan, the cache file was written, and the
        // toolkit knows the families.
        QCOMPARE(w->scanner().started(), scans);
        for (const std::string name : {"Marlowe Text", "Quirelle Polyglot", "Quirelle Trio"}) {
            QVERIFY2(listed(*w, name), name.c_str());
            QVERIFY2(QFontDatabase::families().contains(QString::fromStdString(name)),
                     name.c_str());
        }
        // Three faces, although the review row named only two styles, Regular and Italic.
        QCOMPARE(family(*w, "Quirelle Trio")->faces.size(), std::size_t(3));
        const QByteArray cache = read_all(env().data_dir() + "/catalog.json");
        QVERIFY(cache != cache_before);
        // The cache must hold the installed copy's path, not the path of the folder it came from.
        QVERIFY(cache.contains((user_fonts() + "/Polyglot.otf").toUtf8()));
        QVERIFY(w->session().selection().selected() &&
                *w->session().selection().selected() == "Marlowe Text");

        // A second start takes the updated cache as it is.
        w.reset();
        // The old window is destroyed first, so two windows never work on the same data folder at
        // once.
        w = make_window();
        QVERIFY(wait_for_catalog(*w));
        // The scanner belongs to the new window and counts from zero, so zero here means that the
        // catalog came from the cache.
        QCOMPARE(w->scanner().started(), 0);
        QVERIFY(listed(*w, "Quirelle Polyglot"));
        w->operations().choose_font_paths = [this](bool folder) {
            picked_folder = folder;
            return picked;
        };
    }

    // Packs five members: two good fonts, one of them under a name that climbs out of the folder,
    // two damaged ones, and a macOS side file. The good ones must install even though the archive
    // also holds bad ones.
    void from_a_zip_with_a_hostile_name_and_a_damaged_font() {
        const QString from = source_dir("zip");
        const QString zip = from + "/pack.zip";
        QVERIFY(make_zip(zip, {
                                  {"Pack/Ledger.ttf", fixture("quirelle-ledger-fixed-pitch.ttf")},
                                  {"../x.ttf", fixture("quirelle-mathlet.ttf")},
                                  {"Pack/damaged.ttf", fixture("truncated.ttf")},
                                  // Cut short: the reader alone would offer it as "Cut".
                                  {"Pack/Cut.ttf", fixture("quirelle-polyglot.ttf").left(3000)},
                                  {"__MACOSX/Pack/._Ledger.ttf", "AppleDouble"},
                              }));
        // Taken before the install, so any file written into the home but outside its font folder
        // shows up as a difference.
        const QStringList outside_before = outside_fonts();

        picked = {zip};
        picked_folder = true;
        w->activateWindow();
        // The shortcut works only in the active window, so the key must not be sent before
        // activation is complete.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(!picked_folder);
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        const QString damaged = QString::fromUtf8(install::DECLINED_DAMAGED);
        // Two and two make four of the five members: the __MACOSX entry is passed over without
        // being listed as declined. Each file is shown as the archive's name followed by the
        // member's full name.
        QCOMPARE(rows(dlg), (QStringList{
                                "To install (2)",
                                "  Quirelle Ledger | Regular | pack.zip › Pack/Ledger.ttf | ",
                                "  Quirelle Mathlet | Regular | pack.zip › ../x.ttf | ",
                                "Declined (2)",
                                "   |  | pack.zip › Pack/damaged.ttf | " + damaged,
                                "   |  | pack.zip › Pack/Cut.ttf | damaged: the 'cmap' table "
                                "lies past the end of the file",
                            }));
        QVERIFY(confirm(dlg));
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Installed 2 fonts (2 families) · 2 declined"));
        QVERIFY(!QFile::exists(user_fonts() + "/Cut.ttf"));
        // The hostile name lands inside the font folder and nowhere else.
        QVERIFY(QFile::exists(user_fonts() + "/x.ttf"));
        // This is where "../x.ttf" would lead if it were resolved from the font folder.
        QVERIFY(!QFile::exists(env().root() + "/home/x.ttf"));
        QCOMPARE(read_all(user_fonts() + "/x.ttf"), fixture("quirelle-mathlet.ttf"));
        QCOMPARE(outside_fonts(), outside_before);
        QVERIFY(listed(*w, "Quirelle Ledger"));
        QVERIFY(listed(*w, "Quirelle Mathlet"));
    }

    // Drops two local files and a web address together. One local file is enough for the drop to
    // be taken.
    void from_a_drop() {
        const QString from = source_dir("drop");
        write(from + "/Swash.ttf", fixture("quirelle-swash-features.ttf"));
        write(from + "/Swash.woff", "wOFF not really");

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(from + "/Swash.ttf"),
                      QUrl::fromLocalFile(from + "/Swash.woff"),
                      QUrl("https://example.invalid/a.ttf")});
        const QPoint at = w->list_card()->geometry().center();
        // The events go straight to the window, so the case needs no real pointer drag. The MIME
        // data belongs to the case and has to outlive both events.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &drop);
        QVERIFY(drop.isAccepted());

        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        // The web address is in neither group: it is passed over, not counted as declined.
        QCOMPARE(rows(dlg), (QStringList{
                                "To install (1)",
                                "  Quirelle Swash | Regular | Swash.ttf | ",
                                "Declined (1)",
                                "   |  | Swash.woff | web font format",
                            }));
        QVERIFY(confirm(dlg));
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Installed 1 font (1 family) · 1 declined"));
        QVERIFY(listed(*w, "Quirelle Swash"));

        // Something that is no local file is not taken.
        QMimeData web;
        web.setUrls({QUrl("https://example.invalid/a.ttf")});
        QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    // A newer version of a per-user font replaces it when ticked; left out otherwise. A
    // system font is never offered.
    void replacing_only_when_asked_and_never_a_system_font() {
        const QString from = source_dir("replace");
        // Bytes added after the end of the font leave its tables where they were, so it still
        // reads as the same family and style while the content differs from the installed file.
        const QByteArray v2 = fixture("quirelle-swash-features.ttf") + "v2";
        write(from + "/Swash.ttf", v2);
        write(from + "/x.ttf", fixture("quirelle-mathlet.ttf") + "v2");
        write(from + "/DejaVuSans.ttf", read_all(env().fonts_dir() + "/DejaVuSans.ttf") + "v2");
        // The same bytes as the installed Ledger.ttf, so this one must be recognised as already
        // present and not offered as a replacement.
        write(from + "/Ledger.ttf", fixture("quirelle-ledger-fixed-pitch.ttf"));
        // Kept to show later that a replacement left unticked does not touch the installed file.
        const QByteArray mathlet = read_all(user_fonts() + "/x.ttf");

        picked = {from + "/Swash.ttf", from + "/x.ttf", from + "/DejaVuSans.ttf",
                  from + "/Ledger.ttf"};
        w->header().add_files_action()->trigger();
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        const QString sys = QString::fromUtf8(uninstall::REASON_SYSTEM);
        // Each of the four files tests one outcome: two differ from an installed per-user file,
        // one is identical to it, and one matches a system font. Only the two replacements have a
        // box to tick.
        QCOMPARE(rows(dlg), (QStringList{
                                "Replace an installed version (2)",
                                "  Quirelle Swash | Regular | Swash.ttf | replaces Swash.ttf [ ]",
                                "  Quirelle Mathlet | Regular | x.ttf | replaces x.ttf [ ]",
                                "Already installed (1)",
                                "  Quirelle Ledger | Regular | Ledger.ttf | already installed",
                                "Not replaced (1)",
                                "  DejaVu Sans | Book | DejaVuSans.ttf | " + sys,
                            }));
        // Off until ticked: nothing to install yet.
        QCOMPARE(dlg->confirm_button()->text(), QStringLiteral("Nothing to install"));
        QVERIFY(!dlg->confirm_button()->isEnabled());
        dlg->row_of(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(dlg->confirm_button()->text(), QStringLiteral("Install 1 file"));
        QVERIFY(dlg->confirm_button()->isEnabled());

        QVERIFY(confirm(dlg));
        // Accounts for all four files: Swash.ttf installed, Ledger.ttf already there, x.ttf left
        // unticked, and DejaVuSans.ttf not replaced.
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Installed 1 font (1 family) · 1 already installed · 1 left out · "
                                "1 not replaced"));
        QCOMPARE(read_all(user_fonts() + "/Swash.ttf"), v2);
        QCOMPARE(read_all(user_fonts() + "/x.ttf"), mathlet);  // left out
        QVERIFY(!QFile::exists(user_fonts() + "/DejaVuSans.ttf"));
        // Compared with the folder the DejaVu fonts come from, since the test's own system font
        // must still have its original bytes.
        QCOMPARE(read_all(env().fonts_dir() + "/DejaVuSans.ttf"),
                 read_all(QStringLiteral(QUIRELLE_DEJAVU_DIR "/DejaVuSans.ttf")));
        QVERIFY(listed(*w, "Quirelle Swash"));
        // One face rather than two: the new version took the old one's place in the catalog and
        // was not added beside it.
        QCOMPARE(family(*w, "Quirelle Swash")->faces.size(), std::size_t(1));
    }

    // A file of the same name that holds another family: the review says what goes with it.
    // Meanwhile another program takes a new file's name: that file is kept and the status
    // says why nothing was written for it.
    void another_family_by_name_and_a_name_taken_after_the_review() {
        const QString from = source_dir("taken");
        write(from + "/Ledger.ttf", fixture("quirelle-flex-variable.ttf"));  // Ledger is installed
        write(from + "/Pack.ttf", fixture("quirelle-named-sets.ttf"));
        picked = {from + "/Ledger.ttf", from + "/Pack.ttf"};
        w->header().add_files_action()->trigger();
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        QCOMPARE(rows(dlg), (QStringList{
                                "To install (1)",
                                "  Quirelle Named Sets | Regular | Pack.ttf | ",
                                "Replace an installed version (1)",
                                "  Quirelle Flex | Regular | Ledger.ttf | replaces Ledger.ttf "
                                "of another family: Quirelle Ledger will be gone [ ]",
                            }));
        const QByteArray other = fixture("quirelle-mathlet.ttf") + "another program's";
        // Written between the review and the confirmation, so the plan still counts Pack.ttf as a
        // new file and the clash can only be noticed during the install.
        write(user_fonts() + "/Pack.ttf", other);
        QVERIFY(confirm(dlg));
        // Ledger.ttf is the one left out, because its replacement was never ticked; Pack.ttf is
        // the one that failed.
        QCOMPARE(w->status_line()->text(),
                 QStringLiteral("Nothing installed · 1 left out · 1 failed: Pack.ttf: cannot "
                                "rename: a file of that name appeared after the review"));
        QCOMPARE(read_all(user_fonts() + "/Pack.ttf"), other);
        // The case put this file there itself, so it clears it away before later cases list the
        // folder.
        QFile::remove(user_fonts() + "/Pack.ttf");
    }

    // The worker reports by queued calls: the review comes with posted events alone, no
    // timer; and the reading count is coalesced, never a queue of one call per file.
    void the_worker_reports_by_queued_calls() {
        const QString from = source_dir("queued");
        // The same font 300 times under different names, enough files for one call per file to be
        // plain to see.
        for (int i = 0; i < 300; ++i)
            write(from + QStringLiteral("/f%1.ttf").arg(i), fixture("quirelle-polyglot.ttf"));
        picked = {from};
        w->header().add_folder_action()->trigger();
        app::InstallDialog* dlg = dialog(*w);
        QVERIFY(dlg);
        // Long enough for the worker to report many files while nothing is delivered.
        QThread::msleep(300);
        // Delivers queued calls without turning the event loop, so timers do not fire. A report
        // that depended on a timer would never arrive here.
        QCoreApplication::sendPostedEvents();
        // At most two updates may have been delivered although up to 300 files were read during
        // the sleep.
        QVERIFY2(dlg->progress_updates() <= 2, qPrintable(QString::number(dlg->progress_updates())));
        QDeadlineTimer deadline(30000);
        // Waits by hand, because QTest::qWaitFor would run the event loop and let timers fire. The
        // deadline ends the loop if the review never comes, and the stage check after it then
        // fails.
        while (dlg->stage() == app::InstallDialog::Stage::reading && !deadline.hasExpired()) {
            QThread::msleep(5);
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(dlg->stage(), app::InstallDialog::Stage::review);
        // Identical content is not merged: the plan keeps one item for each of the 300 files.
        QCOMPARE(dlg->plan()->items.size(), std::size_t(300));
        QPointer<app::InstallDialog> guard(dlg);
        dlg->close();
        // Unlike the loop above, this wait runs the event loop while the closed dialog goes away.
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }

    void nothing_but_declined_files_writes_nothing() {
        const QString from = source_dir("declined");
        write(from + "/a.woff2", "wOF2");
        write(from + "/b.pdf", "%PDF");
        write(from + "/c.ttf", fixture("truncated.ttf"));
        // The folder already holds fonts from earlier cases, so the check is that it stays
        // unchanged, not that it is empty.
        const QStringList before = files_in(user_fonts());
        const QString status = w->status_line()->text();

        // The dark theme stays on into the next case, which puts the light one back at its end.
        w->session().settings().set_theme("dark");
        picked = {from};
        w->header().add_folder_action()->trigger();
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        QCOMPARE(dlg->summary()->text(),
                 QStringLiteral("3 files declined. Nothing here can be installed."));
        // With no file to install the dialog can only be cancelled, and cancelling must leave the
        // earlier status text in place.
        QVERIFY(!dlg->confirm_button()->isEnabled());
        shoot(dlg, "install-declined-dark");
        QPointer<app::InstallDialog> guard(dlg);
        dlg->cancel_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        QCOMPARE(files_in(user_fonts()), before);
        QCOMPARE(w->status_line()->text(), status);
    }

    // Gathers one file for each kind of row: Flex is new, Swash differs from the installed
    // version, Marlowe Text is already installed, and the web font is declined. This relies on the
    // installs of earlier cases.
    void review_in_the_dark_theme() {
        const QString from = source_dir("dark");
        write(from + "/Flex.ttf", fixture("quirelle-flex-variable.ttf"));
        write(from + "/Swash.ttf", fixture("quirelle-swash-features.ttf") + "v3");
        write(from + "/Marlowe Text Regular.ttf", fixture("marlowe-text-regular.ttf"));
        write(from + "/b.woff2", "wOF2");
        picked = {from};
        w->header().add_folder_action()->trigger();
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        dlg->row_of(2)->setCheckState(0, Qt::Checked);
        shoot(dlg, "install-review-dark");
        QPointer<app::InstallDialog> guard(dlg);
        dlg->close();  // the window frame's close is Cancel
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        // Flex.ttf was new and needed no tick, so its absence shows that closing the dialog did
        // not count as confirming.
        QVERIFY(!QFile::exists(user_fonts() + "/Flex.ttf"));
        w->session().settings().set_theme("light");
    }

    // Installed, then removed with the removal dialog: nothing is left behind.
    void an_install_removed_again_leaves_nothing() {
        const QStringList before = files_in(user_fonts());
        const QString from = source_dir("round");
        write(from + "/Named Sets.ttf", fixture("quirelle-named-sets.ttf"));
        picked = {from + "/Named Sets.ttf"};
        w->header().add_files_action()->trigger();
        app::InstallDialog* dlg = wait_for_review(*w);
        QVERIFY(dlg);
        QCOMPARE(dlg->plan()->items.size(), std::size_t(1));
        // Copied out of the plan, because the dialog that holds the plan is gone once confirm()
        // returns.
        const std::string name = dlg->plan()->items[0].family;
        QVERIFY(confirm(dlg));
        QVERIFY(listed(*w, name));
        QVERIFY(QFontDatabase::families().contains(QString::fromStdString(name)));
        // The install selects the new family, and the removal below depends on it: the remove
        // button acts on the family shown in the detail pane.
        QCOMPARE(*w->session().selection().selected(), name);

        w->detail().notes().remove_button()->click();
        auto* removal = w->findChild<QDialog*>("remove_dialog");
        QVERIFY(removal);
        QPointer<QDialog> guard(removal);
        removal->findChild<QPushButton*>("remove_confirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);

        // The round trip is checked in each place the install touched: the font folder, the list,
        // the catalog, the toolkit's families and the cache file.
        QCOMPARE(files_in(user_fonts()), before);
        QVERIFY(!listed(*w, name));
        QVERIFY(!family(*w, name));
        QVERIFY(!QFontDatabase::families().contains(QString::fromStdString(name)));
        QVERIFY(!read_all(env().data_dir() + "/catalog.json").contains("Named Sets.ttf"));
    }

    // Cancel while reading, and a window closed while a review is open: nothing written,
    // nothing left running.
    void cancel_while_reading() {
        const QString from = source_dir("cancel");
        for (int i = 0; i < 40; ++i)
            write(from + QStringLiteral("/f%1.ttf").arg(i), fixture("quirelle-polyglot.ttf"));
        const QStringList before = files_in(user_fonts());
        picked = {from};
        w->header().add_folder_action()->trigger();
        // Takes the dialog as soon as it opens, without waiting for the review, so the cancel
        // comes while the forty files are being read.
        auto* dlg = dialog(*w);
        QVERIFY(dlg);
        QPointer<app::InstallDialog> guard(dlg);
        dlg->cancel_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
        QCOMPARE(files_in(user_fonts()), before);

        // The same folder again, but this time the window is destroyed with the dialog still open.
        w->header().add_folder_action()->trigger();
        QVERIFY(dialog(*w));
        // Leaves no window for any case that follows, so this case has to stay the last one;
        // cleanup() allows for the missing window.
        w.reset();
        QCOMPARE(files_in(user_fonts()), before);
    }
};

// Has its own main() because the font configuration must be changed between setting up the
// temporary environment and creating the application.
int main(int argc, char** argv) {
    quirelle::testing::HermeticEnv hermetic;
    // The helpers reach the environment through this slot, so it is filled before the test object
    // exists. It points at a local, which lives until main() returns.
    quirelle::testing::env_slot() = &hermetic;
    // fontconfig lists the per-user folder too, so that installed fonts reach the toolkit.
    QFile conf(qEnvironmentVariable("FONTCONFIG_FILE"));
    // Replaces the whole file. FONTCONFIG_FILE is read after the temporary environment is set up,
    // and a failure ends the run, since installed fonts could not reach the toolkit.
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fonts.conf");
    // The three places are, in order, the test's system fonts, the per-user folder that
    // user_fonts() names, and a cache folder inside the temporary root.
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                              "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>%1</dir>\n"
                              "  <dir>%2</dir>\n  <cachedir>%3</cachedir>\n</fontconfig>\n")
                   .arg(hermetic.fonts_dir(), hermetic.root() + "/home/fonts",
                        hermetic.root() + "/fc-cache")
                   .toUtf8());
    // Closing flushes the text to disk, which has to happen before the application starts and
    // fontconfig reads the file.
    conf.close();
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed first; a window it still holds must not
    // outlive the QApplication.
    InstallTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "install_test.moc"
