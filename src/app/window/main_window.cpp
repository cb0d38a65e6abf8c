#include "window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "catalog/cache.h"
#include "catalog/library.h"
#include "window/compare_view.h"
#include "detail/detail_panel.h"
#include "support/event_hook.h"
#include "window/font_list.h"
#include "gdi.h"
#include "window/header_bar.h"
#include "dialogs/install_dialog.h"
#include "model/session.h"
#include "detail/notes_editor.h"
#include "support/paths.h"
#include "dialogs/removal_dialog.h"
#include "controllers/scan_controller.h"
#include "dialogs/setup_dialog.h"
#include "window/sidebar.h"
#include "store.h"
#include "uninstall.h"
#include "rules/catalog_apply.h"
#include "rules/install_review.h"
#include "rules/panel.h"
#include "rules/removal.h"
#include "rules/stylesheet.h"

namespace quirelle::app {

// The library scan's folder list: written on the event loop, read by the scan thread.
struct LibraryFolders {
    std::mutex m;
    std::vector<std::string> list;
    std::vector<std::string> get() {
        std::lock_guard lock(m);
        return list;
    }
    void set(std::vector<std::string> folders) {
        std::lock_guard lock(m);
        list = std::move(folders);
    }
};

namespace {

std::vector<std::string> toolkit_families(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const QString& n : names) out.push_back(n.toStdString());
    return rules::toolkit_family_names(out);
}

// The drop-down arrow in a colour: style sheets take arrows only as image files, so each
// colour is drawn once into a folder that lives as long as the program.
QString arrow_image(const QColor& ink) {
    static QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString path = dir.filePath(QStringLiteral("arrow-%1.png").arg(ink.name().mid(1)));
    if (QFileInfo::exists(path)) return path;
    QImage img(10, 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(5, 6)}));
    p.end();
    return img.save(path) ? path : QString();
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<store::Store> store)
    : QWidget(nullptr),
      preload_(std::async(std::launch::async,
                          [] {
                              Preloaded out;
                              out.cached =
                                  catalog::load_cached_catalog();  // never throws: "no cache"
                              if (out.cached) out.file_families = gdi::file_family_names();
                              return out;
                          })),
      fonts_(UiFonts::make()) {
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    resize(1360, 880);
    setMinimumSize(1000, 680);
    setAttribute(Qt::WA_StyledBackground);

    // Widgets lay their text out once in the toolkit's default font before they are given
    // theirs; a default that is a generic alias ("Sans Serif") sends that first lookup
    // through every family and their fallbacks, seconds with tens of thousands of fonts.
    QApplication::setFont(fonts_.ui);

    // The store and theme exist before any widget.
    session_ = new Session(std::move(store), this);
    tag(this, "bg");
    apply_window_style();

    build();
    apply_branding();
    // The list holds the first focus: an entry that took it would clear its hint at once.
    list_->canvas()->setFocus(Qt::OtherFocusReason);

    listen(session_, &Session::statusChanged, this, "status", [this](const QString& text) {
        status_->setText(text);
        emit statusChanged(text);
    });
    connect(session_, &Session::themeChanged, this,
            [this] { guarded("theme", [this] { apply_theme(); }); });
    connect(list_, &FontList::refreshed, sidebar_, &Sidebar::show_glyph_hint);
    connect(sidebar_, &Sidebar::rescanRequested, this,
            [this] { guarded("rescan", [this] { rescan(); }); });
    connect(header_, &HeaderBar::phraseRequested, this,
            [this] { guarded("phrase", [this] { show_setup(true); }); });
    connect(&detail_->notes(), &NotesEditor::removeRequested, this,
            [this] { guarded("remove", [this] { confirm_remove(); }); });
    connect(header_, &HeaderBar::addFontsRequested, this,
            [this](bool folder) { guarded("add fonts", [this, folder] { add_fonts(folder); }); });
    setAcceptDrops(true);

    scanner_ = new ScanController(this);
    connect(scanner_, &ScanController::progress, this, [this](int i, int n, const QString& name) {
        session_->set_status(qs(rules::progress_text(i, n, name.toStdString())));
    });
    connect(scanner_, &ScanController::finished, this, [this](catalog::CatalogDocument& doc) {
        guarded("apply catalog", [&] { apply_catalog(std::move(doc), "Scanned"); });
    });
    connect(scanner_, &ScanController::failed, this, [this](const QString& message) {
        session_->set_loading(false);
        session_->set_status(QStringLiteral("Scan failed: ") + message);
        emit scanFailed();
    });
    connect(scanner_, &ScanController::followUpStarted, this, [this] { show_loading(); });

    library_folders_ = std::make_shared<LibraryFolders>();
    library_scanner_ = new ScanController(
        this, [folders = library_folders_](const catalog::ScanProgress& progress) {
            return catalog::scan_library(folders->get(), progress);
        });
    connect(library_scanner_, &ScanController::progress, this,
            [this](int i, int n, const QString& name) {
                session_->set_status(
                    QStringLiteral("Reading library fonts… %1 of %2: %3").arg(i).arg(n).arg(name));
            });
    connect(library_scanner_, &ScanController::finished, this,
            [this](catalog::CatalogDocument& doc) {
                guarded("apply library", [&] { apply_library(std::move(doc), true); });
            });
    connect(library_scanner_, &ScanController::failed, this, [this](const QString& message) {
        session_->set_status(QStringLiteral("Reading the library failed: ") + message);
    });
    listen(session_, &Session::libraryFoldersChanged, this, "library",
           [this] { rescan_library(); });
    library_watch_ = new QFileSystemWatcher(this);
    library_settle_ = new QTimer(this);
    library_settle_->setSingleShot(true);
    library_settle_->setInterval(LIBRARY_SETTLE_MS);
    connect(library_watch_, &QFileSystemWatcher::directoryChanged, library_settle_,
            qOverload<>(&QTimer::start));
    connect(library_settle_, &QTimer::timeout, this,
            [this] { guarded("library folder changed", [this] { rescan_library(); }); });
    connect(sidebar_, &Sidebar::addLibraryRequested, this,
            [this] { guarded("library folder", [this] { add_library_folder(); }); });
    connect(&detail_->notes(), &NotesEditor::installRequested, this, [this] {
        guarded("install", [this] {
            const catalog::FamilyRecord* family = session_->selected_family();
            if (!family) return;
            std::vector<std::string> paths;
            for (const auto& face : family->faces) paths.push_back(face.path);
            install_paths(paths);
        });
    });

    QTimer::singleShot(BOOT_DELAY_MS, this, [this] { guarded("start", [this] { boot(); }); });
    bind_keys();
}

MainWindow::~MainWindow() {
    scanner_->stop();
    library_scanner_->stop();
    // The widgets go before the session they show, with their signals silenced so that
    // nothing they emit while dying reaches a handler.
    const auto kids = findChildren<QWidget*>();
    for (QWidget* w : kids) w->blockSignals(true);
    const auto direct = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(direct);
}

void MainWindow::build() {
    auto* root = vbox(this, 0, 0, 0, 0);
    header_ = new HeaderBar(*session_, fonts_, this);
    root->addWidget(header_);

    // ---- Body: left card | list card | grip | right card ----
    body_ = new QFrame(this);
    tag(body_, "bg");
    auto* cols = hbox(body_, 16, 0, 16, 8);

    auto [left_shell, left_face] = card(body_, rules::LEFT_CARD_W);
    left_shell_ = left_shell;
    cols->addWidget(left_shell);
    cols->addSpacing(10);

    auto [list_shell, list_face] = card(body_);
    mid_shell_ = list_shell;
    // The list card's content never holds the card wider than the width rules allow.
    mid_shell_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cols->addWidget(mid_shell_, 1);
    cols->addSpacing(10);

    grip_ = new QFrame(body_);
    grip_->setFixedWidth(6);
    grip_->setCursor(Qt::SizeHorCursor);
    tag(grip_, "line");
    hook(grip_, [this](QEvent* e) { return grip_event(e); });
    cols->addWidget(grip_);
    cols->addSpacing(4);

    auto [r_shell, r_face] = card(body_, RIGHT_DEFAULT);
    right_shell_ = r_shell;
    cols->addWidget(right_shell_);
    root->addWidget(body_, 1);

    // One face cache for the list's rows and the detail card's specimen and chart.
    auto faces = std::make_shared<render::FaceCache>();
    // The list card holds the list, or in its place the pinned families side by side.
    list_stack_ = new QStackedWidget(list_face);
    tag(list_stack_, "panel");
    vbox(list_face, 0, 0, 0, 0)->addWidget(list_stack_);
    list_ = new FontList(*session_, fonts_, faces, list_stack_);
    list_stack_->addWidget(list_);
    compare_ = new CompareView(*session_, fonts_, faces, list_stack_);
    list_stack_->addWidget(compare_);
    connect(list_, &FontList::compareRequested, this,
            [this] { list_stack_->setCurrentWidget(compare_); });
    connect(compare_, &CompareView::closeRequested, this, [this] {
        list_stack_->setCurrentWidget(list_);
        list_->canvas()->setFocus(Qt::OtherFocusReason);
    });
    sidebar_ = new Sidebar(*session_, fonts_, left_face);
    vbox(left_face, 0, 0, 0, 0)->addWidget(sidebar_);
    detail_ = new DetailPanel(*session_, fonts_, faces, r_face);
    vbox(r_face, 0, 0, 0, 0)->addWidget(detail_);
    guard_panel_combos(sidebar_->glyph_box());
    guard_panel_combos(detail_->weight_picker());
    hook(body_, [this](QEvent* e) {
        if (e->type() == QEvent::Resize) clamp_right_width();
        return false;
    });

    // ---- Status line ----
    status_ = new QLabel(QStringLiteral("Starting…"), this);
    status_->setFont(fonts_.small);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setContentsMargins(18, 0, 18, 10);
    tag(status_, "bg", "muted");
    root->addWidget(status_);
}

void MainWindow::bind_keys() {
    auto shortcut = [this](QKeySequence seq, auto fn) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [fn] { guarded("shortcut", fn); });
    };
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        shortcut(QKeySequence(mods | Qt::Key_F), [this] { header_->focus_search(); });
        shortcut(QKeySequence(mods | Qt::Key_S), [this] { detail_->notes().save(); });
        shortcut(QKeySequence(mods | Qt::Key_R), [this] { rescan(); });
    }
    shortcut(QKeySequence(Qt::Key_F5), [this] { rescan(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { add_fonts(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { add_fonts(true); });
}

// Keys that no focused widget took: the window's list bindings.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (guarded("list key", [&] { return list_->window_key(event); })) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Start, scan, catalog ----

void MainWindow::boot() {
    if (closed_) return;
    restore_right_width();
    show_setup(false);
    if (closed_) return;
    apply_saved_phrase(*session_);
    Preloaded preloaded;
    try {
        preloaded = preload_.get();
    } catch (...) {
        // A failed preload is read again below, where its failure means "no cache".
    }
    if (!preloaded.cached) preloaded.cached = catalog::load_cached_catalog();
    if (preloaded.cached) {
        guarded("apply catalog", [&] {
            apply_catalog(std::move(*preloaded.cached), "Cached catalog",
                          std::move(preloaded.file_families));
        });
        return;
    }
    rescan();
}

void MainWindow::show_setup(bool force) {
    SetupDialog::ask(*session_, fonts_, this, force, on_setup_shown);
}

void MainWindow::rescan() {
    if (closed_) return;
    show_loading();
    scanner_->rescan();
    if (!session_->library_folders().empty()) rescan_library();
}

// ---- Library folders ----

void MainWindow::rescan_library() {
    if (closed_) return;
    std::vector<std::string> folders = session_->library_folders();
    if (folders.empty() && session_->library().families.empty() && !library_scanner_->running())
        return;
    library_folders_->set(std::move(folders));
    library_scanner_->rescan();
}

void MainWindow::add_library_folder() {
    if (closed_) return;
    QString folder;
    if (choose_library_folder)
        folder = choose_library_folder();
    else
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add a library folder"),
                                                   QDir::homePath());
    if (folder.isEmpty()) return;
    session_->add_library_folder(QDir::toNativeSeparators(QDir::cleanPath(folder)).toStdString());
}

void MainWindow::watch_library() {
    QStringList folders;
    for (const std::string& folder : session_->library_folders())
        folders << QDir::cleanPath(QString::fromStdString(folder));
    const auto inside = [&folders](const QString& dir) {
        for (const QString& folder : folders)
            if (dir == folder || dir.startsWith(folder + QLatin1Char('/'))) return true;
        return false;
    };
    QStringList dirs = folders;
    QSet<QString> seen(folders.begin(), folders.end());
    for (const auto& [path, mtime] : session_->library().files) {
        // The font's folder and each one above it, up to its library folder: a font copied
        // anywhere in between is noticed.
        for (QString dir = QFileInfo(QString::fromStdString(path)).absolutePath();
             inside(dir) && !seen.contains(dir); dir = QFileInfo(dir).absolutePath()) {
            seen.insert(dir);
            dirs << dir;
        }
    }
    if (!library_watch_->directories().isEmpty())
        library_watch_->removePaths(library_watch_->directories());
    // A folder that is gone cannot be watched; it is looked for again on F5 and at start.
    QStringList present;
    for (const QString& dir : dirs)
        if (QFileInfo(dir).isDir()) present << dir;
    if (!present.isEmpty()) library_watch_->addPaths(present);
}

void MainWindow::apply_library(catalog::CatalogDocument doc, bool scanned) {
    if (scanned) {
        try {
            catalog::save_library_cache(doc);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quirelle: saving the library cache failed: %s\n", e.what());
        }
    }
    const std::size_t families = doc.families.size();
    session_->apply_library(std::move(doc));
    watch_library();
    const QString missing = missing_library_note();
    const std::size_t folders = session_->library_folders().size();
    if (!missing.isEmpty())
        session_->set_status(missing);
    else if (scanned && folders > 0)
        session_->set_status(QStringLiteral("Library: %1 %2 from %3 %4")
                                 .arg(families)
                                 .arg(families == 1 ? "family" : "families")
                                 .arg(folders)
                                 .arg(folders == 1 ? "folder" : "folders"));
}

QString MainWindow::missing_library_note() const {
    QStringList missing;
    for (const std::string& folder : session_->library_folders()) {
        const QFileInfo info(QString::fromStdString(folder));
        if (!info.isDir() || !info.isReadable() || !QDir(info.filePath()).isReadable())
            missing << QString::fromStdString(folder);
    }
    if (missing.isEmpty()) return {};
    return QStringLiteral("Library folder not found or unreadable: %1 — its fonts are not listed")
        .arg(missing.join(QStringLiteral(", ")));
}

void MainWindow::show_loading() {
    session_->set_loading(true);
    session_->set_status(QStringLiteral("Reading installed fonts…"));
    list_->redraw();
}

void MainWindow::apply_catalog(catalog::CatalogDocument doc, const std::string& how,
                               std::optional<std::vector<std::string>> file_families) {
    QStringList qt_families = QFontDatabase::families();
    const std::vector<std::string> tk = toolkit_families(qt_families);
    session_->set_qt_families(std::move(qt_families));
    if (!file_families) file_families = gdi::file_family_names();
    const std::vector<std::string> carried =
        rules::carried_toolkit_families(tk, doc.families, file_families);
    session_->apply_catalog(std::move(doc), tk, carried);
    session_->set_status(
        qs(rules::catalog_summary(how, session_->families(), session_->favorites().size())));
    ++applied_count_;
    // The library joins once the installed fonts are known: a family in both shows as installed.
    // A first start is already reading it (rescan() reads both): no second reading.
    if (applied_count_ == 1 && !session_->library_folders().empty() &&
        library_scanner_->started() == 0) {
        const std::vector<std::string> folders = session_->library_folders();
        if (auto library = catalog::load_library_cache(folders))
            apply_library(std::move(*library), false);
        else
            rescan_library();
    }
    emit catalogApplied();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    on_close();
    event->accept();
}

void MainWindow::on_close() {
    if (closed_) return;
    closed_ = true;
    // A running scan stops before its next file; waiting for it keeps its thread from
    // outliving the window.
    scanner_->stop();
    library_scanner_->stop();
    session_->close();
}

// ---- Removal ----

void MainWindow::confirm_remove() {
    const catalog::FamilyRecord* family = session_->selected_family();
    if (!family) return;
    auto* dlg = RemovalDialog::open(*family, session_->theme(), fonts_, this);
    connect(
        dlg, &RemovalDialog::removed, this,
        [this](const QString& name, const std::set<std::string>& removed, const QString& report) {
            guarded("remove", [&] { after_removal(ss(name), removed, report); });
        });
}

void MainWindow::after_removal(const std::string& family, const std::set<std::string>& removed,
                               const QString& report) {
    if (!removed.empty()) {
        catalog::CatalogDocument doc = session_->catalog();
        rules::prune_catalog(doc, family, removed);
        take_updated_catalog(std::move(doc));
    }
    session_->set_status(report);
}

void MainWindow::take_updated_catalog(catalog::CatalogDocument doc) {
    try {
        catalog::save_catalog(doc);
    } catch (const std::exception& e) {
        // The old cache stays; it no longer matches the font folders, so the next start
        // rescans. The window goes on with the updated catalog.
        std::fprintf(stderr, "quirelle: saving the updated catalog failed: %s\n", e.what());
    }
    reload_toolkit_fonts(doc.files);
    apply_catalog(std::move(doc), "Updated");
    // A scan that was already reading the folders would bring removed files back, or miss
    // installed ones, when it ends; have a fresh one follow it.
    if (scanner_->running()) rescan();
}

void MainWindow::reload_toolkit_fonts(const catalog::FileSignature& files) {
    // The toolkit reads the system's font list once and keeps it; the one public way to make
    // it read the list again is to drop an application font. So add one of the catalog's
    // fonts and drop it at once: the toolkit then lists what the system lists now (removing
    // and installing have already made the system read its folders again).
    int tries = 0;
    for (const auto& [path, mtime] : files) {
        if (++tries > 8) break;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        if (id < 0) continue;
        QFontDatabase::removeApplicationFont(id);
        break;
    }
}

// ---- Installing ----

void MainWindow::add_fonts(bool folder) {
    if (closed_) return;
    QStringList chosen;
    if (choose_font_paths) {
        chosen = choose_font_paths(folder);
    } else if (folder) {
        const QString dir = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Add a folder of fonts"), QDir::homePath());
        if (!dir.isEmpty()) chosen << dir;
    } else {
        // Upper-case patterns too: the toolkit's own dialog matches patterns by case.
        chosen = QFileDialog::getOpenFileNames(
            this, QStringLiteral("Add fonts"), QDir::homePath(),
            QStringLiteral("Fonts and zip archives (*.ttf *.otf *.ttc *.otc *.zip *.TTF *.OTF "
                           "*.TTC *.OTC *.ZIP);;All files (*)"));
    }
    std::vector<std::string> paths;
    for (const QString& p : chosen) paths.push_back(QDir::toNativeSeparators(p).toStdString());
    install_paths(paths);
}

void MainWindow::install_paths(const std::vector<std::string>& chosen) {
    const std::vector<std::string> paths = rules::unique_paths(chosen);
    if (closed_ || paths.empty()) return;
    if (auto* open = findChild<InstallDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The plan compares against the installed fonts: without them it would take a system
    // font for a new one.
    if (!catalog_applied_once()) {
        session_->set_status(
            QStringLiteral("Still reading the installed fonts — add fonts once they are listed."));
        return;
    }
    auto* dlg = InstallDialog::open(paths, session_->catalog(), session_->generation(),
                                    session_->theme(), fonts_, this);
    connect(dlg, &InstallDialog::installed, this, [this](const InstallOutcome& outcome) {
        guarded("install", [this, &outcome] { after_install(outcome); });
    });
}

void MainWindow::after_install(const InstallOutcome& outcome) {
    const QString report = qs(install::status_text(outcome.plan, outcome.result));
    if (!outcome.result.installed.empty()) {
        // Here, not on the install's thread: the toolkit reads the system's list as it draws.
        uninstall::broadcast_font_change();
        if (!outcome.catalog || outcome.generation != session_->generation()) {
            // Another catalog came in while installing (or the update failed): read the
            // folders again rather than add to a catalog the update was not made from.
            rescan();
            session_->set_status(report);
            return;
        }
        take_updated_catalog(*outcome.catalog);
        if (!outcome.result.faces.empty()) session_->select(outcome.result.faces.front().family);
    }
    session_->set_status(report);
}

namespace {

std::vector<std::string> local_paths(const QMimeData* mime) {
    std::vector<std::string> out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            out.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    return out;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (guarded("drag", [&] { return !local_paths(event->mimeData()).empty(); }))
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (guarded("drag", [&] { return !local_paths(event->mimeData()).empty(); }))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    guarded("drop", [&] {
        const std::vector<std::string> paths = local_paths(event->mimeData());
        if (paths.empty()) return;
        event->acceptProposedAction();
        install_paths(paths);
    });
}

// ---- Theme ----

void MainWindow::apply_window_style() {
    const theme::Theme& th = session_->theme();
    QString sheet = QString::fromStdString(rules::window_style_sheet(
        [&th](std::string_view token) { return std::string(th.color(token)); }));
    if (const QString arrow = arrow_image(theme_color(th, "ink")); !arrow.isEmpty())
        sheet += QStringLiteral(
                     "QComboBox::down-arrow { image: url(%1); width: 10px; height: "
                     "6px; }\n")
                     .arg(arrow);
    setStyleSheet(sheet);
}

void MainWindow::apply_theme() {
    // One new sheet recolours every tagged widget and the window's own `bg`.
    apply_window_style();
    // Depth first, each widget before its children, children in the order they were made.
    std::vector<QWidget*> stack{this};
    while (!stack.empty()) {
        QWidget* w = stack.back();
        stack.pop_back();
        if (w != this) settle_theme_tags(w);
        const QObjectList& kids = w->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->isWidgetType() && !(*it)->property("dying").toBool())
                stack.push_back(static_cast<QWidget*>(*it));
    }
    header_->apply_theme();
    // Every drop-down takes its colours by kind from the window's sheet; this only makes the
    // ones already polished pick up the current sheet.
    for (QComboBox* combo : findChildren<QComboBox*>()) retheme(combo);
    sidebar_->rebuild_chips();
    list_->rebuild_sort_row();
    detail_->apply_theme();
    compare_->apply_theme();
    list_->redraw();
}

bool MainWindow::comparing() const {
    return list_stack_->currentWidget() == compare_;
}

// ---- The right card's width ----

bool MainWindow::grip_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) return false;
            grip_x_ = qRound(m->globalPosition().x());
            grip_w_ = right_width_ ? right_width_ : right_shell_->width();
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (!(m->buttons() & Qt::LeftButton)) return false;
            if (grip_x_) set_right_width(grip_w_ + (*grip_x_ - qRound(m->globalPosition().x())));
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            // The width stays as dragged even when it cannot be stored.
            guarded("grip release", [this] { store_right_width(); });
            return true;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            set_right_width(RIGHT_DEFAULT);
            guarded("grip reset", [this] { store_right_width(); });
            return true;
        default:
            return false;
    }
}

void MainWindow::store_right_width() {
    const int width = right_width_ ? right_width_ : right_shell_->width();
    session_->set_setting("right_width", std::to_string(width));
}

std::optional<int> MainWindow::list_width() const {
    if (!body_->isVisible() || body_->width() <= 1) return std::nullopt;
    return rules::list_card_width(body_->width(), right_shell_->width());
}

int MainWindow::right_max() const {
    return rules::right_max(list_width(), right_width_, RIGHT_MIN, LIST_MIN);
}

void MainWindow::set_right_width(int width) {
    right_width_ = rules::clamp_right_width(width, right_max(), RIGHT_MIN);
    right_shell_->setFixedWidth(right_width_);
    sync_detail_widths();
}

void MainWindow::clamp_right_width() {
    const int max = right_max();
    if (right_width_ <= max) return;
    right_width_ = max;
    right_shell_->setFixedWidth(right_width_);
    sync_detail_widths();
}

void MainWindow::sync_detail_widths() {
    detail_->set_wrap(rules::detail_wrap(right_shell_->width()));
}

void MainWindow::restore_right_width() {
    if (auto width = rules::parse_width_setting(session_->setting("right_width", "")))
        set_right_width(*width);
}

// ---- Icons ----

void MainWindow::apply_branding() {
    std::error_code ec;
    const auto ico = paths::asset_path("tamsrel.ico");
    if (std::filesystem::is_regular_file(ico, ec)) {
        const QIcon icon(QString::fromStdString(ico.string()));
        if (!icon.isNull()) {
            QApplication::setWindowIcon(icon);  // also every window opened later
            setWindowIcon(icon);
        }
    }
    const auto png = paths::asset_path("tamsrel-icon.png");
    if (std::filesystem::is_regular_file(png, ec)) {
        QPixmap pix;
        if (pix.load(QString::fromStdString(png.string()))) {
            QApplication::setWindowIcon(QIcon(pix));
            setWindowIcon(QIcon(pix));
        }
    }
}

}  // namespace quirelle::app
