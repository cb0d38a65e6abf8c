// Activation in the real window over real font files: a library family switched on and off
// from the detail card, a library folder's "Activate all" and "Deactivate all", a system
// font hidden "for me", the status line, the "Active only" filter, and the state kept over a
// restart. What other programs see is asked of a separate fc-list with the same environment,
// whose configuration includes the user's conf.d as distributions' 50-user.conf does.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "app_fixture.h"
#include "catalog/library.h"
#include "controllers/activation_controller.h"
#include "controllers/library_controller.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

const std::string POLYGLOT = "Quirelle Polyglot";
const std::string FLEX = "Quirelle Flex";
const std::string SERIF = "DejaVu Serif";  // installed, a system font

// The font files another program lists now, by name (an activated single file is listed
// through a link to it).
QStringList fc_files() {
    QProcess p;
    p.start(QStringLiteral("fc-list"), {QStringLiteral("--format"), QStringLiteral("%{file}\\n")});
    if (!p.waitForFinished(60000)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (!line.isEmpty()) out << QFileInfo(QFileInfo(line).canonicalFilePath()).fileName();
    return out;
}

// The families "Active only" lets through. The filter is switched off again and the family
// selected again: the list moves the selection off a family the filter hides.
std::set<std::string> active_only(app::MainWindow& w) {
    const std::optional<std::string> selected = w.session().selection().selected();
    w.session().filters().set_active_only(true);
    std::set<std::string> out;
    for (const auto* f : w.session().filtered()) out.insert(f->name);
    w.session().filters().set_active_only(false);
    if (selected) w.session().selection().select(*selected);
    return out;
}

// Waits for the change (or reading) under way to reach the window.
bool settled(app::MainWindow& w) {
    return QTest::qWaitFor([&w] { return !w.activation().busy(); }, 60000);
}

// The library folder row's "Activate all" / "Deactivate all".
QAction* folder_action(app::MainWindow& w, const QString& text) {
    for (QPushButton* b : w.sidebar().library_rows()->findChildren<QPushButton*>())
        if (b->menu())
            for (QAction* a : b->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

class ActivationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QTemporaryDir> config;
    QString folder;
    std::unique_ptr<app::MainWindow> w;

    // A window whose installed fonts, library and activation state have all been read.
    void open_window() {
        w = make_window([](app::MainWindow& w) { w.library().set_settle_ms(0); });
        QVERIFY(wait_for_catalog(*w));
        QTRY_VERIFY_WITH_TIMEOUT(!w->session().family_catalog().loading() &&
                                     !w->scanner().running() && !w->library_scanner().running() &&
                                     w->session().family_catalog().family(POLYGLOT),
                                 60000);
        QVERIFY(settled(*w));
    }

private slots:
    void initTestCase() {
        const QString r = env().root();
        QFile f(r + "/fonts.conf");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>%1</dir>\n"
                               "  <include ignore_missing=\"yes\" prefix=\"xdg\">fontconfig/conf.d"
                               "</include>\n  <cachedir>%2</cachedir>\n</fontconfig>\n")
                    .arg(env().fonts_dir(), r + "/fc-cache")
                    .toUtf8());
    }

    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
        config = std::make_unique<QTemporaryDir>(env().root() + "/config-XXXXXX");
        env().set("XDG_CONFIG_HOME", config->path());
        dir = std::make_unique<QTemporaryDir>(env().root() + "/library-XXXXXX");
        folder = dir->path();
        QDir().mkpath(folder + "/b");
        QVERIFY(QFile::copy(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/quirelle-polyglot.ttf"),
                            folder + "/Polyglot.ttf"));
        QVERIFY(QFile::copy(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/quirelle-flex-variable.ttf"),
                            folder + "/b/Flex.ttf"));
        env().set_setting("library_folders", catalog::folder_list_text({folder.toStdString()}));
        open_window();
    }

    void cleanup() {
        w.reset();
        dir.reset();
        config.reset();
    }

    void a_family_from_the_detail_card_and_over_a_restart() {
        QVERIFY(!fc_files().contains("Polyglot.ttf"));
        w->session().selection().select(POLYGLOT);
        QCheckBox* box = w->detail().active_toggle();
        QVERIFY(box->isVisibleTo(w.get()));
        QCOMPARE(box->accessibleName(), QStringLiteral("Active"));
        QCOMPARE(box->focusPolicy(), Qt::TabFocus);
        QVERIFY(!box->isChecked());

        QVERIFY(!active_only(*w).contains(POLYGLOT));
        QVERIFY(active_only(*w).contains(SERIF));  // installed: active until deactivated

        box->click();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Activated 1 family (1 file)"));
        QVERIFY(box->isChecked());
        QVERIFY(fc_files().contains("Polyglot.ttf"));
        QVERIFY(!fc_files().contains("Flex.ttf"));
        QVERIFY(active_only(*w).contains(POLYGLOT));
        QVERIFY(!active_only(*w).contains(FLEX));
        // The catalog is as it was: still a library family.
        QVERIFY(w->session().family_catalog().is_library_only(POLYGLOT));

        // Kept over a restart.
        w.reset();
        open_window();
        w->session().selection().select(POLYGLOT);
        // Listed from the library, not as a family only the toolkit knows (it knows it now).
        QVERIFY(w->session().family_catalog().is_library_only(POLYGLOT));
        QVERIFY(w->detail().active_toggle()->isChecked());
        QVERIFY(active_only(*w).contains(POLYGLOT));

        w->detail().active_toggle()->click();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Deactivated 1 family (1 file)"));
        QVERIFY(!fc_files().contains("Polyglot.ttf"));
        QVERIFY(!active_only(*w).contains(POLYGLOT));
    }

    void a_system_font_hidden_for_this_user() {
        w->session().selection().select(SERIF);
        QCheckBox* box = w->detail().active_toggle();
        QCOMPARE(box->text(), QStringLiteral("Active for me"));
        QCOMPARE(box->accessibleName(), QStringLiteral("Active for me"));  // read as shown
        QVERIFY(!box->toolTip().isEmpty());
        QVERIFY(box->isChecked());
        box->click();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Deactivated 1 family (1 file)"));
        QVERIFY(!fc_files().contains("DejaVuSerif.ttf"));
        QVERIFY(fc_files().contains("DejaVuSans.ttf"));
        QVERIFY(!active_only(*w).contains(SERIF));
        box->click();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Activated 1 family (1 file)"));
        QVERIFY(fc_files().contains("DejaVuSerif.ttf"));
        QVERIFY(active_only(*w).contains(SERIF));
    }

    void a_library_folder_all_at_once() {
        QAction* on = folder_action(*w, QStringLiteral("Activate all"));
        QAction* off = folder_action(*w, QStringLiteral("Deactivate all"));
        QVERIFY(on && off);
        on->trigger();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Activated 2 families (2 files)"));
        QVERIFY(fc_files().contains("Polyglot.ttf"));
        QVERIFY(fc_files().contains("Flex.ttf"));
        w->session().selection().select(FLEX);
        QVERIFY(w->detail().active_toggle()->isChecked());

        off->trigger();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Deactivated 2 families (2 files)"));
        QVERIFY(!fc_files().contains("Polyglot.ttf"));
        QVERIFY(!fc_files().contains("Flex.ttf"));
        QVERIFY(!w->detail().active_toggle()->isChecked());
    }

    void a_project_from_its_chip() {
        QVERIFY(w->session().annotations().add_usage(FLEX, "Poster"));
        QAction* on = nullptr;
        for (QPushButton* chip : w->sidebar().project_chips()->findChildren<QPushButton*>())
            if (chip->property("chip").toString() == QStringLiteral("Poster"))
                for (QMenu* menu : chip->findChildren<QMenu*>())
                    for (QAction* a : menu->actions())
                        if (a->text() == QStringLiteral("Activate all")) on = a;
        QVERIFY(on);
        on->trigger();
        QVERIFY(settled(*w));
        QCOMPARE(w->status_line()->text(), QStringLiteral("Activated 1 family (1 file)"));
        QVERIFY(fc_files().contains("Flex.ttf"));
        QVERIFY(!fc_files().contains("Polyglot.ttf"));
    }
};

QUIRELLE_APP_TEST_MAIN(ActivationTest)
#include "activation_test.moc"
