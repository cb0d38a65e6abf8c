#pragma once
// QUIRELLE_SCREENSHOT=<file.png>: once the first catalog is applied, save a picture of the
// window there and quit. A first-run dialog is pictured beside it (<file>-setup.png) and
// closed with its close control, which stores nothing.

#include <QElapsedTimer>
#include <QString>

namespace quirelle::app {

class MainWindow;

void arm_screenshot(MainWindow& w, const QString& path, QElapsedTimer started);

}  // namespace quirelle::app
