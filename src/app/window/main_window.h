#pragma once
// The main window: builds the parts and the controllers, lays them out (header, the left
// card, the list card and the right card in a splitter, the status line) and wires them. It
// owns the right card's width, the window's theme style sheet, the window-wide keys, the
// start and closing.
//
//   Session's parts (model/)  -- signals -->  HeaderBar, Sidebar, FontList, CompareView,
//                                             DetailPanel (NotesEditor, TrackingEditor)
//   CatalogController  -- catalogApplied -->  LibraryController::join_installed
//   FontOperations (install, removal)  --> CatalogController::apply_catalog

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store.h"
#include "support/widgets.h"

class QCloseEvent;
class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace quirelle::render {
class FaceCache;
}

namespace quirelle::app {

class CatalogController;
class CompareView;
class DetailPanel;
class FontList;
class ActivationController;
class TeamStoreController;
class TeamStoreDialog;
class FontOperations;
class HeaderBar;
class LibraryController;
class ScanController;
class Session;
class Sidebar;

inline constexpr int RIGHT_MIN = 340;
inline constexpr int RIGHT_DEFAULT = 400;
inline constexpr int LIST_MIN = 220;
inline constexpr const char* WINDOW_TITLE = "Quirelle Pro — Tamsrel";
inline constexpr int BOOT_DELAY_MS = 80;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // `store`: the annotation store to use (tests); the default store when null.
    explicit MainWindow(std::unique_ptr<store::Store> store = nullptr);
    ~MainWindow() override;

    Session& session() const { return *session_; }
    CatalogController& catalog() const { return *catalog_; }
    LibraryController& library() const { return *library_; }
    FontOperations& operations() const { return *operations_; }
    ActivationController& activation() const { return *activation_; }
    TeamStoreController& team_store() const { return *team_; }
    // "Team store…": the dialog, one at a time (null while none is open).
    TeamStoreDialog* open_team_store_dialog();
    ScanController& scanner() const;
    ScanController& library_scanner() const;
    HeaderBar& header() const { return *header_; }
    Sidebar& sidebar() const { return *sidebar_; }
    FontList& list() const { return *list_; }
    CompareView& compare() const { return *compare_; }
    // Whether the list card shows the compare view in place of the list.
    bool comparing() const;
    DetailPanel& detail() const { return *detail_; }
    const UiFonts& fonts() const { return fonts_; }

    // F5: reads the installed fonts and the library folders again in the background.
    void rescan();
    bool catalog_applied_once() const;
    // "Add a library folder…": asks for a folder and lists its fonts.
    void add_library_folder();
    // Ctrl+Shift+C: the compare view in place of the list, or the list again.
    void toggle_compare();

    // The right card's width, as dragged with the splitter's handle (stored on release).
    int right_width() const { return right_width_; }
    void set_right_width(int width);
    QWidget* grip() const;
    QFrame* right_card() const { return right_shell_; }
    QFrame* left_card() const { return left_shell_; }
    QFrame* list_card() const { return mid_shell_; }
    QLabel* status_line() const { return status_; }
    // "3 files could not be read", shown while the scans left files out; opens the list.
    QPushButton* problems_link() const { return problems_; }
    QFrame* body() const { return body_; }

    // Test hook: called with the first-run dialog once it is shown, before it waits.
    std::function<void(QDialog*)> on_setup_shown;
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
    void build(const std::shared_ptr<render::FaceCache>& faces);
    void bind_keys();
    void sync_problems();
    void show_problems();
    void boot();
    void on_close();
    void apply_window_style();
    void apply_theme();
    void apply_branding();
    void show_setup(bool force);

    // The right card's width rules.
    bool grip_event(QEvent* event);
    void store_right_width();
    void restore_right_width();
    // Lays the splitter out for right_width_, narrowed as far as the list needs.
    void apply_right_width();
    void sync_detail_widths();

    UiFonts fonts_;
    Session* session_ = nullptr;  // a child of the window
    CatalogController* catalog_ = nullptr;
    LibraryController* library_ = nullptr;
    FontOperations* operations_ = nullptr;
    ActivationController* activation_ = nullptr;
    TeamStoreController* team_ = nullptr;
    QPointer<TeamStoreDialog> team_dialog_;
    HeaderBar* header_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    FontList* list_ = nullptr;
    CompareView* compare_ = nullptr;
    QStackedWidget* list_stack_ = nullptr;
    DetailPanel* detail_ = nullptr;

    QFrame* body_ = nullptr;
    QFrame* left_shell_ = nullptr;
    QSplitter* split_ = nullptr;
    QFrame* mid_shell_ = nullptr;
    QFrame* right_shell_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* problems_ = nullptr;

    int right_width_ = RIGHT_DEFAULT;
    bool closed_ = false;
};

}  // namespace quirelle::app
