// Screenshots of the list card showing the compare view with the machine's own fonts, light
// and dark (not a test: run it and look): the families named on the command line after the
// output folder (default: a few common ones) and one that is not installed. Written as
// compare-<theme>.png (and the window with its list as compare-window.png) into the folder given
// (default /tmp).

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "window/compare_view.h"
#include "window/font_list.h"
#include "window/main_window.h"
#include "model/session.h"
#include "store.h"

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    std::vector<std::string> families;
    for (int i = 2; i < argc; ++i) families.emplace_back(argv[i]);
    if (families.empty())
        families = {"DejaVu Sans", "DejaVu Serif", "Noto Serif", "DejaVu Sans Mono"};
    {
        quirelle::store::Store s;
        s.set_setting("setup_complete", "1");
        s.close();
    }
    quirelle::app::MainWindow w;
    w.resize(1360, 880);
    w.show();
    if (!QTest::qWaitFor([&] { return w.catalog_applied_once(); }, 900000)) {
        std::fprintf(stderr, "no catalog\n");
        return 1;
    }
    for (const auto& f : families) {
        if (!w.session().family_catalog().family(f)) {
            std::fprintf(stderr, "no family %s\n", f.c_str());
            continue;
        }
        w.session().selection().select(f);
        w.session().pin_board().toggle_pin(f);
    }
    w.session().pin_board().toggle_pin("Not Installed Anywhere");
    // The whole window first, with the list: its "Compare (N)" and the detail card's "Pinned".
    QTest::qWait(120);
    w.grab().save(QStringLiteral("%1/compare-window.png").arg(out));
    QTest::mouseClick(w.list().compare_button(), Qt::LeftButton);
    for (const char* theme : {"light", "dark"}) {
        w.session().settings().set_theme(theme);
        QTest::qWait(120);
        const QString path = QStringLiteral("%1/compare-%2.png").arg(out, theme);
        w.list_card()->grab().save(path);
        std::printf("%s\n", qPrintable(path));
    }
    w.close();
    return 0;
}
