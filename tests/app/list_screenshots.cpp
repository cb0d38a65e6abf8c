// Screenshots of the font list with the machine's own fonts, at sizes 14, 28 and 64 in both
// themes: list-<theme>-<size>.png in the folder given (default /tmp). The data folder is a
// fresh temporary one, so the user's own notes and settings are never touched.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "detail/detail_panel.h"
#include "model/session.h"
#include "store.h"
#include "window/font_list.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    {
        quirelle::store::Store s;
        s.set_setting("setup_complete", "1");
        s.close();
    }
    quirelle::app::MainWindow w;
    w.show();
    if (!QTest::qWaitFor([&] { return w.catalog_applied_once(); }, 600000)) {
        std::fprintf(stderr, "no catalog\n");
        return 1;
    }
    // A few favorites, notes and a selection, so every mark shows.
    const auto& fams = w.session().family_catalog().families();
    for (std::size_t i = 0; i < fams.size() && i < 40; i += 3)
        w.session().annotations().toggle_favorite(fams[i].name);
    w.session().filters().set_preview(
        "Sphinx of black quartz, judge my vow — and keep going past the edge 0123456789");
    for (const char* theme : {"light", "dark"}) {
        w.session().settings().set_theme(theme);
        for (int size : {14, 28, 64}) {
            w.session().filters().set_size(size);
            if (fams.size() > 2) w.session().selection().select(fams[2].name);
            QTest::qWait(50);
            const QString path = QStringLiteral("%1/list-%2-%3.png").arg(out, theme).arg(size);
            w.list().canvas()->grab().save(path);
            std::printf("%s\n", qPrintable(path));
        }
    }
    w.session().filters().set_size(28);
    for (const char* sort : {"Script", "Category"}) {
        w.session().filters().set_sort(sort);
        QTest::qWait(50);
        const QString path =
            QStringLiteral("%1/window-%2-sort.png").arg(out, QString(sort).toLower());
        w.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    }
    // Each category's own list, to judge what landed where.
    w.session().filters().set_sort("Category");
    for (const char* category : {"display", "script", "mono", "other"}) {
        w.session().filters().set_category(category);
        QTest::qWait(50);
        const QString path = QStringLiteral("%1/window-%2.png").arg(out, category);
        w.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
