#pragma once
// The main window: builds the parts, lays them out (header, the three cards with the grip,
// the status line), and wires them. It owns the session, the scan, the right card's width,
// the window's theme style sheet, the window-wide keys and what follows a removal.
//
//   Session (model/session.h)  -- signals -->  HeaderBar, Sidebar, FontList, DetailPanel
//                                              (NotesEditor, TrackingEditor)
//   ScanController  -- finished -->  MainWindow::apply_catalog --> Session::apply_catalog

#include <QStringList>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "catalog/records.h"
#include "store.h"
#include "support/widgets.h"

class QCloseEvent;
class QFileSystemWatcher;
class QTimer;
class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QStackedWidget;

namespace quirelle::app {

class CompareView;
class DetailPanel;
class FontList;
class HeaderBar;
struct InstallOutcome;
struct LibraryFolders;
class ScanController;
class Session;
class Sidebar;

inline constexpr int RIGHT_MIN = 340;
inline constexpr int RIGHT_DEFAULT = 400;
inline constexpr int LIST_MIN = 220;
inline constexpr const char* WINDOW_TITLE = "Quirelle Pro — Tamsrel";
inline constexpr int BOOT_DELAY_MS = 80;
// How long a library folder's changes settle before it is read again.
inline constexpr int LIBRARY_SETTLE_MS = 1500;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // `store`: the annotation store to use (tests); the default store when null.
    explicit MainWindow(std::unique_ptr<store::Store> store = nullptr);
    ~MainWindow() override;

    Session& session() const { return *session_; }
    ScanController& scanner() const { return *scanner_; }
    HeaderBar& header() const { return *header_; }
    Sidebar& sidebar() const { return *sidebar_; }
    FontList& list() const { return *list_; }
    CompareView& compare() const { return *compare_; }
    // Whether the list card shows the compare view in place of the list.
    bool comparing() const;
    DetailPanel& detail() const { return *detail_; }
    const UiFonts& fonts() const { return fonts_; }

    // Reads the fonts again in the background; "Reading installed fonts…" until it ends.
    void rescan();
    // Makes a catalog the session's: `how` begins the status summary ("Scanned", "Cached
    // catalog", "Updated").
    // `file_families`: fontconfig's file family names when already read (else read here).
    void apply_catalog(catalog::CatalogDocument doc, const std::string& how,
                       std::optional<std::vector<std::string>> file_families = std::nullopt);
    bool catalog_applied_once() const { return applied_count_ > 0; }
    // Reads the library folders again in the background.
    void rescan_library();
    // "Add a library folder…": asks for a folder and lists its fonts.
    void add_library_folder();
    ScanController& library_scanner() const { return *library_scanner_; }
    // The review dialog for removing the selected family.
    void confirm_remove();
    // "Add fonts…": asks for files and zip archives (or a folder) and installs them.
    void add_fonts(bool folder);
    // The install review for files, folders and zip archives.
    void install_paths(const std::vector<std::string>& paths);

    // The right card's width, as dragged with the grip (stored on release).
    int right_width() const { return right_width_; }
    void set_right_width(int width);
    QFrame* grip() const { return grip_; }
    QFrame* right_card() const { return right_shell_; }
    QFrame* left_card() const { return left_shell_; }
    QFrame* list_card() const { return mid_shell_; }
    QLabel* status_line() const { return status_; }
    QFrame* body() const { return body_; }

    // Test hook: called with the first-run dialog once it is shown, before it waits.
    std::function<void(QDialog*)> on_setup_shown;
    // Test seam: stands in for the file dialog of "Add fonts…" (folder: the folder dialog).
    std::function<QStringList(bool folder)> choose_font_paths;
    // Test seam: stands in for the folder dialog of "Add a library folder…".
    std::function<QString()> choose_library_folder;

signals:
    // Emitted after every applied catalog (tests and the screenshot mode wait for it).
    void catalogApplied();
    // Emitted when a scan ends in failure.
    void scanFailed();
    // Emitted with every status text.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void bind_keys();
    void boot();
    void show_loading();
    void on_close();
    void apply_window_style();
    void apply_theme();
    void apply_branding();
    void show_setup(bool force);
    void after_removal(const std::string& family, const std::set<std::string>& removed,
                       const QString& report);
    void after_install(const InstallOutcome& outcome);
    // Watches each library folder and every folder between it and its fonts.
    void watch_library();
    void apply_library(catalog::CatalogDocument doc, bool scanned);
    // The status line's note on library folders that could not be read.
    QString missing_library_note() const;
    // After fonts were removed or installed: saves the catalog as the cache, has the toolkit
    // read the system's list again and applies it ("Updated").
    void take_updated_catalog(catalog::CatalogDocument doc);
    // Makes the toolkit read the system's font list again, after files were removed or
    // installed.
    void reload_toolkit_fonts(const catalog::FileSignature& files);

    // The right card's width rules.
    std::optional<int> list_width() const;
    int right_max() const;
    void clamp_right_width();
    void sync_detail_widths();
    void restore_right_width();
    bool grip_event(QEvent* event);
    void store_right_width();

    // What a start reads from disk and fontconfig, read on another core while the toolkit
    // fills its own font list and the window is built. Declared first: it starts first.
    struct Preloaded {
        std::optional<catalog::CatalogDocument> cached;
        std::optional<std::vector<std::string>> file_families;
    };
    std::future<Preloaded> preload_;
    UiFonts fonts_;
    Session* session_ = nullptr;         // a child of the window
    ScanController* scanner_ = nullptr;  // a child of the window
    ScanController* library_scanner_ = nullptr;
    // The library's folders, watched so that fonts added, removed or a folder gone are read
    // again without F5; changes settle for a moment first (a copy writes many files).
    QFileSystemWatcher* library_watch_ = nullptr;
    QTimer* library_settle_ = nullptr;
    // The folders the library scan reads; set on the event loop, copied by the scan.
    std::shared_ptr<LibraryFolders> library_folders_;
    HeaderBar* header_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    FontList* list_ = nullptr;
    CompareView* compare_ = nullptr;
    QStackedWidget* list_stack_ = nullptr;
    DetailPanel* detail_ = nullptr;

    QFrame* body_ = nullptr;
    QFrame* left_shell_ = nullptr;
    QFrame* mid_shell_ = nullptr;
    QFrame* grip_ = nullptr;
    QFrame* right_shell_ = nullptr;
    QLabel* status_ = nullptr;

    int right_width_ = RIGHT_DEFAULT;
    std::optional<int> grip_x_;  // absent until the first press on the grip
    int grip_w_ = 0;
    bool closed_ = false;
    int applied_count_ = 0;
};

}  // namespace quirelle::app
