// The window on Windows (run under Wine): a font installed through the window lands in this
// user's font folder with its HKCU value; removing it through the window puts the file in the
// Recycle Bin and takes the value away, in Windows' own words.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "app_fixture.h"
#include "controllers/font_operations.h"
#include "dialogs/install_dialog.h"

using namespace quirelle;
using quirelle::testing::env;
using quirelle::testing::make_window;
using quirelle::testing::wait_for_catalog;

namespace {

const QString FONTS_KEY =
    QStringLiteral(R"(HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Fonts)");

QString user_fonts() {
    return qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Microsoft/Windows/Fonts");
}

// The HKCU values whose data names `file` (a full path or the bare file name).
QStringList values_naming(const QString& file) {
    QSettings key(FONTS_KEY, QSettings::NativeFormat);
    QStringList out;
    for (const QString& name : key.childKeys()) {
        const QString data = QDir::fromNativeSeparators(key.value(name).toString());
        if (data.compare(file, Qt::CaseInsensitive) == 0 ||
            data.endsWith(QLatin1Char('/') + file, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

bool listed(const app::MainWindow& w, const std::string& name) {
    for (const auto& r : w.list().layout().rows)
        if (r.kind == rules::RowKind::family && r.label == name) return true;
    return false;
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        env().fresh_data_dir();
        env().mark_setup_complete();
    }

    void installed_for_this_user_then_removed_to_the_recycle_bin() {
        const QString file = QStringLiteral("Quirelle Marlowe Probe.ttf");
        const QString source = env().root() + "/from/" + file;
        QDir().mkpath(env().root() + "/from");
        QVERIFY(QFile::copy(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/marlowe-text-regular.ttf"),
                            source));
        QFile::remove(user_fonts() + "/" + file);

        auto w = make_window();
        QVERIFY(wait_for_catalog(*w));
        w->operations().choose_font_paths = [&](bool) { return QStringList{source}; };
        w->header().add_files_action()->trigger();
        app::InstallDialog* dlg = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                dlg = w->findChild<app::InstallDialog*>("install_dialog");
                return dlg && dlg->stage() == app::InstallDialog::Stage::review;
            },
            30000));
        QCOMPARE(dlg->plan()->items.size(), std::size_t(1));
        const std::string name = dlg->plan()->items[0].family;
        QPointer<app::InstallDialog> install_guard(dlg);
        dlg->confirm_button()->click();
        QVERIFY(QTest::qWaitFor([&] { return install_guard.isNull(); }, 30000));

        // Installed for this user: the file in the per-user folder, the value under HKCU.
        QVERIFY(QFile::exists(user_fonts() + "/" + file));
        QCOMPARE(values_naming(file).size(), 1);
        QVERIFY(listed(*w, name));
        QCOMPARE(*w->session().selection().selected(), name);

        QPushButton* remove = w->detail().notes().remove_button();
        QCOMPARE(remove->text(), QStringLiteral("Remove this font from Windows…"));
        remove->click();
        auto* removal = w->findChild<QDialog*>("remove_dialog");
        QVERIFY(removal);
        QCOMPARE(removal->findChild<QLabel*>("remove_summary")->text(),
                 QStringLiteral("1 file will go to the Recycle Bin."));
        QVERIFY(removal->findChild<QLabel*>("remove_note")->text().contains("Recycle Bin"));
        QPointer<QDialog> removal_guard(removal);
        removal->findChild<QPushButton*>("remove_confirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(removal_guard.isNull(), 10000);

        QVERIFY(!QFile::exists(user_fonts() + "/" + file));
        QCOMPARE(values_naming(file), QStringList());
        QVERIFY(!listed(*w, name));
        // Wine's Recycle Bin is a freedesktop Trash folder (scripts/test-windows names it).
        const QString trash = qEnvironmentVariable("QUIRELLE_WINE_TRASH");
        if (trash.isEmpty()) QSKIP("not under Wine: the Recycle Bin is not a folder to look in");
        QVERIFY2(QFile::exists(trash + "/files/" + file), qPrintable(trash));
    }
};

QUIRELLE_APP_TEST_MAIN(WindowsTest)
#include "windows_test.moc"
