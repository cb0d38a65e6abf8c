// The interface's family where fontconfig offers no family with the interface's signs (a
// setup listing a font library alone): the built-in Inter, never a family that sends every
// "·" and "★" through the toolkit's search of the whole library.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QtTest>

#include "app_fixture.h"
#include "support/widgets.h"

using namespace quirelle::app;

class UiFontTest : public QObject {
    Q_OBJECT
private slots:
    void interface_family_has_its_signs() {
        // The fixture folder holds one font, and it has none of the signs.
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(QStringLiteral("Quirelle Rights")));
        const QString family = ui_family();
#ifdef QUIRELLE_BUNDLED_UI_FONT
        QCOMPARE(family, QStringLiteral("Inter"));
#endif
        const QRawFont raw = QRawFont::fromFont(QFont(family, 12));
        QVERIFY(raw.isValid());
        for (const char32_t c : {U'\u00b7', U'\u2026', U'\u2605', U'\u2606', U'\u00d7'})
            QVERIFY2(raw.supportsCharacter(uint(c)), qPrintable(QString::number(uint(c), 16)));
        // Bold text is drawn from a bold face, not one thickened by the toolkit.
        QCOMPARE(QRawFont::fromFont(QFont(family, 12, QFont::Bold)).weight(), int(QFont::Bold));
    }
};

int main(int argc, char** argv) {
    quirelle::testing::HermeticEnv hermetic;
    quirelle::testing::env_slot() = &hermetic;
    QDir fonts(hermetic.fonts_dir());
    for (const QString& name : fonts.entryList(QDir::Files)) fonts.remove(name);
    QFile::copy(QStringLiteral(QUIRELLE_FIXTURE_FONTS "/rights/fstype-0000.ttf"),
                fonts.filePath(QStringLiteral("rights.ttf")));
    QApplication app(argc, argv);
    UiFontTest tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "ui_font_test.moc"
