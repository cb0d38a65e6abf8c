#pragma once
// Shared helpers for window tests: hermetic folders, a window that has applied its catalog,
// and answering the first-run dialog.
//
//   class MyTest : public QObject { Q_OBJECT
//   private slots:
//       void init() { env().fresh_data_dir(); env().mark_setup_complete(); }
//       void something() {
//           auto w = make_window();
//           QVERIFY(wait_for_catalog(*w));
//           ...
//       }
//   };
//   QUIRELLE_APP_TEST_MAIN(MyTest)
//   #include "my_test.moc"
//
// Fonts: the process sees only the fixture fonts (a few DejaVu files copied into a
// temporary system font folder), through XDG_DATA_DIRS, an empty XDG_DATA_HOME and a
// FONTCONFIG_FILE that lists that folder alone. APPDATA is a fresh folder per test.
// Under Wine, the registry lists Wine's own fonts and the same fixture files (scripts/test-windows).

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "appdir.h"
#include "detail/detail_panel.h"
#include "window/font_list.h"
#include "detail/glyph_chart.h"
#include "window/header_bar.h"
#include "window/main_window.h"
#include "model/session.h"
#include "detail/notes_editor.h"
#include "controllers/scan_controller.h"
#include "window/sidebar.h"
#include "detail/specimen_view.h"
#include "store.h"
#include "detail/tracking_editor.h"

namespace quirelle::testing {

inline const char* const FIXTURE_FONT_FILES[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                                 "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};

class HermeticEnv {
public:
    HermeticEnv() {
        const QString r = root_.path();
        fonts_dir_ = r + "/system/fonts";
        QDir().mkpath(fonts_dir_);
        QDir().mkpath(r + "/home/fonts");
        QDir().mkpath(r + "/fc-cache");
        for (const char* name : FIXTURE_FONT_FILES)
            QFile::copy(QStringLiteral(QUIRELLE_DEJAVU_DIR "/") + name, fonts_dir_ + "/" + name);
        const QString conf = r + "/fonts.conf";
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                   "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>%1</dir>\n"
                                   "  <cachedir>%2</cachedir>\n</fontconfig>\n")
                        .arg(fonts_dir_, r + "/fc-cache")
                        .toUtf8());
        }
        set("FONTCONFIG_FILE", conf);
#ifdef _WIN32
        // The offscreen platform's font database reads this folder alone (the catalog reads
        // the registry, where the test command lists the same fixture fonts).
        set("QT_QPA_FONTDIR", fonts_dir_);
#endif
        set("XDG_DATA_DIRS", r + "/system");
        set("XDG_DATA_HOME", r + "/home");
        set("QT_QPA_PLATFORM", "offscreen");
        fresh_data_dir();
    }

    static void set(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }

    QString root() const { return root_.path(); }
    QString fonts_dir() const { return fonts_dir_; }
    int font_file_count() const { return int(std::size(FIXTURE_FONT_FILES)); }

    // A new, empty APPDATA for the next window; returns the data folder (APPDATA/Quirelle).
    QString fresh_data_dir() {
        data_ = std::make_unique<QTemporaryDir>(root_.path() + "/appdata-XXXXXX");
        set("APPDATA", data_->path());
        return data_dir();
    }
    QString data_dir() const { return QString::fromStdString(store::APP_DIR().string()); }

    // Settings written before a window opens, through a store of their own.
    void set_setting(const std::string& key, const std::string& value) {
        store::Store s;
        s.set_setting(key, value);
        s.close();
    }
    std::string get_setting(const std::string& key, const std::string& fallback = "") {
        store::Store s;
        return s.get_setting(key, fallback);
    }
    void mark_setup_complete() { set_setting("setup_complete", "1"); }

private:
    QTemporaryDir root_;
    QString fonts_dir_;
    std::unique_ptr<QTemporaryDir> data_;
};

inline HermeticEnv*& env_slot() {
    static HermeticEnv* e = nullptr;
    return e;
}
inline HermeticEnv& env() {
    return *env_slot();
}

// A window at its default size. `prepare` runs before the window is shown, so before its
// boot (80 ms later) can open the first-run dialog: arm answer_setup_dialog or connect
// signal spies there.
inline std::unique_ptr<app::MainWindow> make_window(
    const std::function<void(app::MainWindow&)>& prepare = {}, bool show = true) {
    auto w = std::make_unique<app::MainWindow>();
    if (prepare) prepare(*w);
    if (show) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) qWarning("window not exposed");
    }
    return w;
}

// Waits until the window has applied a catalog (at boot or after a scan).
inline bool wait_for_catalog(app::MainWindow& w, int timeout_ms = 60000) {
    return QTest::qWaitFor([&w] { return w.catalog_applied_once(); }, timeout_ms);
}

// Runs `action` on the first-run dialog once it is open. The dialog waits in its own event
// loop, so the action has to be armed before the boot opens it.
inline void answer_setup_dialog(app::MainWindow& w, std::function<void(QDialog*)> action) {
    w.on_setup_shown = [action](QDialog* dlg) {
        QTimer::singleShot(0, dlg, [dlg, action] {
            if (!QTest::qWaitForWindowExposed(dlg)) qWarning("setup dialog not exposed");
            action(dlg);
            // A failed check inside the action returns early: never leave the boot waiting.
            if (dlg->isVisible()) dlg->reject();
        });
    };
}

// Scan seams for ScanController::set_progress_hook_for_test, which runs on the scan thread
// after each progress message is queued. They hold the scan without sleeping and let go as
// soon as the window asks it to stop.

// Counts the files the scan has reached and what the test has allowed.
struct ScanGate {
    std::mutex m;
    std::condition_variable_any cv;
    int reached = 0;  // progress messages queued
    int allowed = 0;  // files the scan may go past

    void reach(const std::stop_token& stop) {
        std::unique_lock lock(m);
        const int mine = ++reached;
        cv.notify_all();
        cv.wait(lock, stop, [&] { return allowed >= mine; });
    }
    void allow(int files) {
        {
            std::lock_guard lock(m);
            allowed = files;
        }
        cv.notify_all();
    }
    void allow_one_more() {
        {
            std::lock_guard lock(m);
            ++allowed;
        }
        cv.notify_all();
    }
    bool has_reached(int files) {
        std::lock_guard lock(m);
        return reached >= files;
    }
};

// Fulfils its promise when the last copy of the hook that holds it goes, which is when the
// scan thread that ran the hook has ended.
struct ThreadEnd {
    std::promise<void> ended;
    ~ThreadEnd() { ended.set_value(); }
};

// Standard error of this process, from construction on, read back as text. What it took in
// goes on to the real standard error when it ends, so failing runs still show it.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        if (file_) dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        const std::string taken = text();
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
        if (file_) std::fclose(file_);
        std::fputs(taken.c_str(), stderr);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        if (!file_) return {};
        struct stat st {};
        if (fstat(fileno(file_), &st) != 0) return {};
        std::string out(static_cast<std::size_t>(st.st_size), '\0');
#ifdef _WIN32
        // No pread: read from the start, then put the shared offset back for later writes.
        const int fd = fileno(file_);
        const auto at = lseek(fd, 0, SEEK_CUR);
        lseek(fd, 0, SEEK_SET);
        const auto n = read(fd, out.data(), static_cast<unsigned>(out.size()));
        lseek(fd, at, SEEK_SET);
#else
        const ssize_t n = pread(fileno(file_), out.data(), out.size(), 0);
#endif
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// A widget as drawn, in one pixel format for comparing.
inline QImage shot(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ from the top-left one (the background).
inline int ink(const QImage& image) {
    const QRgb bg = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != bg;
    return n;
}

}  // namespace quirelle::testing

#define QUIRELLE_APP_TEST_MAIN(TestObject)         \
    int main(int argc, char** argv) {              \
        quirelle::testing::HermeticEnv hermetic;   \
        quirelle::testing::env_slot() = &hermetic; \
        QApplication app(argc, argv);              \
        TestObject tc;                             \
        return QTest::qExec(&tc, argc, argv);      \
    }
