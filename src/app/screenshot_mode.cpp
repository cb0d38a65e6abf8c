// The screenshot mode: pictures of the window and of the first-run dialog, then quit.

#include "screenshot_mode.h"

#include <QDialog>
#include <QTimer>

#include <cstdio>

#include "main_window.h"

namespace quirelle::app {

// Hangs two delayed grabs on the window's own milestones. The setup dialog is pictured and
// rejected 400 ms after on_setup_shown hands it over, which ends its blocking exec(); the window
// is pictured and closed 500 ms after catalogApplied.
void arm_screenshot(MainWindow& w, const QString& path, QElapsedTimer started) {
    QString base = path;
    // shots/a.PNG gives the base shots/a, so the dialog's picture becomes shots/a-setup.png.
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    w.on_setup_shown = [base](QDialog* dlg) {
        QTimer::singleShot(400, dlg, [dlg, base] {
            dlg->grab().save(base + QStringLiteral("-setup.png"));
            dlg->reject();
        });
    };
    QObject::connect(&w, &MainWindow::catalogApplied, &w, [&w, path, started] {
        std::fprintf(stderr, "quirelle: catalog applied %lld ms after start\n",
                     static_cast<long long>(started.elapsed()));
        QTimer::singleShot(500, &w, [&w, path] {
            w.grab().save(path);
            w.close();
        });
    });
}

}  // namespace quirelle::app
