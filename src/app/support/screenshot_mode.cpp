// The screenshot mode: pictures of the window and of the first-run dialog, then quit.

#include "support/screenshot_mode.h"

#include <QDialog>
#include <QTimer>

#include <cstdio>

#include "window/main_window.h"
#include "model/session.h"
#include "controllers/font_operations.h"
#include "dialogs/removal_dialog.h"

namespace quirelle::app {

void arm_screenshot(MainWindow& w, const QString& path, QElapsedTimer started,
                    const QString& family) {
    // shot.PNG gives shot-setup.png and shot-removal.png; a path without that ending is kept whole
    // as the base.
    QString base = path;
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    w.on_setup_shown = [base](QDialog* dlg) {
        // With dlg as the timer's context, a dialog destroyed within the 400 ms cancels the
        // picture.
        QTimer::singleShot(400, dlg, [dlg, base] {
            dlg->grab().save(base + QStringLiteral("-setup.png"));
            dlg->reject();
        });
    };
    QObject::connect(&w, &MainWindow::catalogApplied, &w, [&w, path, base, started, family] {
        std::fprintf(stderr, "quirelle: catalog applied %lld ms after start\n",
                     static_cast<long long>(started.elapsed()));
        // Selected before the 500 ms wait, so the window has time to show the choice before it is
        // grabbed.
        if (!family.isEmpty()) w.session().selection().select(family.toStdString());
        QTimer::singleShot(500, &w, [&w, path, base, family] {
            w.grab().save(path);
            // Without a selection there is no removal to picture, so the run ends after the
            // window's own picture.
            if (family.isEmpty() || !w.session().selection().selected_family()) {
                if (!family.isEmpty())
                    std::fprintf(stderr, "quirelle: no family %s\n", qPrintable(family));
                w.close();
                return;
            }
            w.operations().confirm_remove();
            // This timer starts only once confirm_remove() returns, so the dialog must open
            // without blocking and descend from w for findChild to reach it.
            QTimer::singleShot(400, &w, [&w, base] {
                if (auto* dlg = w.findChild<RemovalDialog*>()) {
                    dlg->grab().save(base + QStringLiteral("-removal.png"));
                    dlg->reject();
                }
                // Reached with or without a dialog, so a missing one cannot keep the window open.
                w.close();
            });
        });
    });
}

}  // namespace quirelle::app
