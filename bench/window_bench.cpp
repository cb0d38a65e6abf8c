// The real window, started offscreen as the program starts, on whatever fonts fontconfig is
// configured with (bench/window-start sets a hermetic configuration and the data folder).
// Prints one line of figures, in milliseconds from the start of main():
//
//   applied=… painted=… idle=… cpu=… key=… page=… rss_mb=… families=…
//
// applied: the catalog is applied; painted: the first list paint after that; idle: the
// process has used under 5 % of a core for 300 ms (busy until idle); cpu: CPU time until
// idle; key: one keystroke in the search box until the repainted list; page: one Page Down
// until the repaint; rss_mb: peak resident memory (and resident once idle).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "window/font_list.h"
#include "window/header_bar.h"
#include "window/main_window.h"
#include "model/session.h"
#include "store.h"

namespace {

double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// "VmHWM" (peak) or "VmRSS" (now), in kB.
long rss_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return 0;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until the canvas has painted once more; the elapsed milliseconds.
double until_painted(PaintCounter& counter, const QElapsedTimer& clock, qint64 from_ns) {
    const int before = counter.paints;
    while (counter.paints == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return (clock.nsecsElapsed() - from_ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quirelle"));
    // --library DIR: DIR is the one library folder (fonts not installed).
    if (argc > 2 && std::string(argv[1]) == "--library") {
        quirelle::store::Store store;
        store.set_setting("library_folders", argv[2]);
        store.close();
    }

    quirelle::app::MainWindow window;
    window.resize(1360, 880);
    window.on_setup_shown = [](QDialog* dialog) {
        QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    };
    PaintCounter counter;
    QWidget* canvas = window.list().canvas();
    canvas->installEventFilter(&counter);

    double applied = -1, painted = -1, idle = -1, idle_cpu = -1, idle_rss_mb = 0;
    std::size_t families = 0;
    int paints_before = 0;
    auto measure = [&] {
        // The first paint that follows the catalog.
        while (counter.paints == paints_before)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        painted = clock.nsecsElapsed() / 1e6;

        // Busy until idle: the first 300 ms after the paint with under 15 ms of CPU.
        double window_start = clock.nsecsElapsed() / 1e6, cpu_start = cpu_ms();
        while (true) {
            QEventLoop wait;  // sleeps between events, unlike processEvents in a loop
            QTimer::singleShot(300, &wait, &QEventLoop::quit);
            wait.exec();
            const double now = clock.nsecsElapsed() / 1e6;
            const double cpu = cpu_ms();
            if (cpu - cpu_start < 15) {
                idle = window_start;
                idle_cpu = cpu_start;
                idle_rss_mb = rss_kb("VmRSS") / 1024.0;
                break;
            }
            window_start = now;
            cpu_start = cpu;
        }

        QLineEdit* search = window.header().search_box();
        search->setFocus();
        qint64 t = clock.nsecsElapsed();
        QTest::keyClick(search, Qt::Key_E);
        const double key_handled = (clock.nsecsElapsed() - t) / 1e6;
        const double key = until_painted(counter, clock, t);
        QTest::keyClick(search, Qt::Key_Backspace);
        until_painted(counter, clock, clock.nsecsElapsed());

        canvas->setFocus();
        t = clock.nsecsElapsed();
        QTest::keyClick(canvas, Qt::Key_PageDown);
        const double page = until_painted(counter, clock, t);

        std::printf("applied=%.0f painted=%.0f idle=%.0f cpu=%.0f key=%.1f (handled %.1f) page=%.1f rss_mb=%.0f (idle %.0f) "
                    "families=%zu\n",
                    applied, painted, idle, idle_cpu, key, key_handled, page, rss_kb("VmHWM") / 1024.0, idle_rss_mb, families);
        std::fflush(stdout);
        window.close();
        QCoreApplication::quit();
    };
    const bool library = argc > 2 && std::string(argv[1]) == "--library";
    // QUIRELLE_BENCH_LIST_FEATURES=1: the list draws with features set (kern and liga off,
    // ss01 and onum on), as "use in list" does.
    if (!qEnvironmentVariableIsEmpty("QUIRELLE_BENCH_LIST_FEATURES"))
        window.session().filters().set_list_features({{"kern", 0}, {"liga", 0}, {"ss01", 1}, {"onum", 1}});
    auto on_catalog = [&] {
        if (applied >= 0) return;
        // With a library, the catalog counts once the library's families have joined it.
        if (library && window.session().family_catalog().library().families.empty()) return;
        applied = clock.nsecsElapsed() / 1e6;
        families = window.session().family_catalog().families().size();
        paints_before = counter.paints;
        QTimer::singleShot(0, &window, measure);
    };
    QObject::connect(&window, &quirelle::app::MainWindow::catalogApplied, &window, on_catalog);
    QObject::connect(&window.session().family_catalog(), &quirelle::app::FamilyCatalog::catalogChanged, &window,
                     on_catalog);
    window.show();
    return QApplication::exec();
}
