#pragma once
// QUIRELLE_SCREENSHOT=<file.png>: once the first catalog is applied, save a picture of the
// window there and quit. A first-run dialog is pictured beside it (<file>-setup.png) and
// closed with its close control, which stores nothing.
// QUIRELLE_SCREENSHOT_FAMILY=<family>: that family is selected first, and the removal review
// it offers is pictured too (<file>-removal.png), then cancelled.

#include <QElapsedTimer>
#include <QString>

namespace quirelle::app {

class MainWindow;

void arm_screenshot(MainWindow& w, const QString& path, QElapsedTimer started,
                    const QString& family = {});

}  // namespace quirelle::app
