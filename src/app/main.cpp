// Entry point: the last-chance handler, the application, the window, the event loop.

#include <QApplication>
#include <QElapsedTimer>

#include "platform/crash.h"
#include "support/guard.h"
#include "window/main_window.h"
#include "support/screenshot_mode.h"

namespace {

// Handlers guard themselves; this catches what a handler of Qt's own or one not yet guarded
// lets through, at the same boundary. Only failures outside any handler (start-up) reach
// the error log.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        return quirelle::app::guarded("event handler",
                                      [&] { return QApplication::notify(receiver, event); });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    // Qt 6 is DPI-aware by itself; quirelle::enable_dpi is the Windows build's concern.
    quirelle::app::install_last_chance_handler();

    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quirelle"));
    QApplication::setDesktopFileName(QStringLiteral("quirelle"));

    quirelle::app::MainWindow window;
    if (const QByteArray shot = qgetenv("QUIRELLE_SCREENSHOT"); !shot.isEmpty())
        quirelle::app::arm_screenshot(window, QString::fromLocal8Bit(shot), started,
                                      qEnvironmentVariable("QUIRELLE_SCREENSHOT_FAMILY"));
    window.show();
    return QApplication::exec();
}
