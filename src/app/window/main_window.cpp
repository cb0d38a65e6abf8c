#include "window/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "controllers/activation_controller.h"
#include "controllers/catalog_controller.h"
#include "controllers/font_operations.h"
#include "controllers/library_controller.h"
#include "controllers/scan_controller.h"
#include "controllers/team_store_controller.h"
#include "detail/detail_panel.h"
#include "detail/facts_section.h"
#include "detail/notes_editor.h"
#include "dialogs/problems_dialog.h"
#include "dialogs/setup_dialog.h"
#include "dialogs/team_store_dialog.h"
#include "face_cache.h"
#include "model/session.h"
#include "rules/facts_text.h"
#include "rules/panel.h"
#include "rules/stylesheet.h"
#include "store.h"
#include "support/event_hook.h"
#include "support/paths.h"
#include "window/compare_view.h"
#include "window/font_list.h"
#include "window/header_bar.h"
#include "window/sidebar.h"

namespace quirelle::app {

namespace {

// The splitter's handle: the grip's line between a gap on either side, as the cards are
// spaced elsewhere.
class GripHandle : public QSplitterHandle {
public:
    GripHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) {
        auto* row = hbox(this, 10, 0, 4, 0);
        line_ = new QFrame(this);
        line_->setFixedWidth(6);
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
        tag(line_, "line");
        row->addWidget(line_);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {}  // the line is a child; the gaps show the body

private:
    QFrame* line_ = nullptr;
};

class GripSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new GripHandle(orientation(), this); }
};

}  // namespace

MainWindow::MainWindow(std::unique_ptr<store::Store> store)
    : QWidget(nullptr) {
    // The store and theme exist before any widget. The cached catalog is read on another
    // core from here on: the toolkit's font list, which the interface fonts need first, takes
    // as long again with tens of thousands of fonts.
    session_ = new Session(std::move(store), this);
    catalog_ = new CatalogController(*session_, this);

    fonts_ = UiFonts::make();
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    resize(1360, 880);
    setMinimumSize(1000, 680);
    setAttribute(Qt::WA_StyledBackground);

    // Widgets lay their text out once in the toolkit's default font before they are given
    // theirs; a default that is a generic alias ("Sans Serif") sends that first lookup
    // through every family and their fallbacks, seconds with tens of thousands of fonts.
    QApplication::setFont(fonts_.ui);

    library_ = new LibraryController(*session_, this);
    tag(this, "bg");
    apply_window_style();

    // One face cache for the list's rows, the detail card's specimen and chart, the compare
    // rows; the font operations drop the faces of files that change.
    auto faces = std::make_shared<render::FaceCache>();
    build(faces);
    operations_ = new FontOperations(*session_, *catalog_, faces, fonts_, this);
    activation_ = new ActivationController(*session_, this);
    activation_->load();
    team_ = new TeamStoreController(*session_, this);
    team_->resume();
    apply_branding();
    // The list holds the first focus: an entry that took it would clear its hint at once.
    list_->canvas()->setFocus(Qt::OtherFocusReason);

    listen(session_, &Session::statusChanged, this, "status", [this](const QString& text) {
        status_->setText(text);
        emit statusChanged(text);
    });
    connect(&session_->settings(), &Settings::themeChanged, this,
            [this] { guarded("theme", [this] { apply_theme(); }); });
    listen(&session_->family_catalog(), &FamilyCatalog::catalogChanged, this, "problems",
           [this] { sync_problems(); });
    connect(catalog_, &CatalogController::catalogApplied, this, [this] {
        // The library joins once the installed fonts are known: a family in both shows as
        // installed.
        guarded("library", [this] {
            library_->join_installed();
            library_->report_missing();
        });
        emit catalogApplied();
    });
    connect(catalog_, &CatalogController::scanFailed, this, &MainWindow::scanFailed);
    connect(list_, &FontList::refreshed, sidebar_, &Sidebar::show_glyph_hint);
    connect(sidebar_, &Sidebar::rescanRequested, this,
            [this] { guarded("rescan", [this] { rescan(); }); });
    connect(sidebar_, &Sidebar::addLibraryRequested, this,
            [this] { guarded("library folder", [this] { add_library_folder(); }); });
    connect(header_, &HeaderBar::phraseRequested, this,
            [this] { guarded("phrase", [this] { show_setup(true); }); });
    connect(header_, &HeaderBar::addFontsRequested, this, [this](bool folder) {
        guarded("add fonts", [this, folder] { operations_->add_fonts(folder); });
    });
    connect(header_, &HeaderBar::teamStoreRequested, this,
            [this] { guarded("team store", [this] { open_team_store_dialog(); }); });
    connect(&detail_->notes(), &NotesEditor::removeRequested, this,
            [this] { guarded("remove", [this] { operations_->confirm_remove(); }); });
    connect(detail_->facts(), &FactsSection::removeFile, this, [this](const QString& path) {
        guarded("remove copy", [&] { operations_->confirm_remove_file(ss(path)); });
    });
    connect(&detail_->notes(), &NotesEditor::installRequested, this,
            [this] { guarded("install", [this] { operations_->install_selected(); }); });
    connect(detail_, &DetailPanel::activeToggled, this, [this](bool on) {
        guarded("activation", [this, on] {
            if (const auto& family = session_->selection().selected())
                activation_->set_family_active(*family, on);
        });
    });
    connect(sidebar_, &Sidebar::folderActivationRequested, this,
            [this](const QString& folder, bool on) {
                guarded("activation", [&] { activation_->set_folder_active(ss(folder), on); });
            });
    connect(sidebar_, &Sidebar::projectActivationRequested, this,
            [this](const QString& project, bool on) {
                guarded("activation", [&] { activation_->set_project_active(ss(project), on); });
            });
    setAcceptDrops(true);

    QTimer::singleShot(BOOT_DELAY_MS, this, [this] { guarded("start", [this] { boot(); }); });
    bind_keys();
}

MainWindow::~MainWindow() {
    on_close();
    // The widgets go before the session they show, with their signals silenced so that
    // nothing they emit while dying reaches a handler.
    const auto kids = findChildren<QWidget*>();
    for (QWidget* w : kids) w->blockSignals(true);
    const auto direct = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(direct);
}

ScanController& MainWindow::scanner() const {
    return catalog_->scanner();
}

ScanController& MainWindow::library_scanner() const {
    return library_->scanner();
}

bool MainWindow::catalog_applied_once() const {
    return catalog_->applied_once();
}

void MainWindow::build(const std::shared_ptr<render::FaceCache>& faces) {
    auto* root = vbox(this, 0, 0, 0, 0);
    header_ = new HeaderBar(session_->settings(), session_->family_catalog(),
                            session_->annotations(), session_->filters(), fonts_, this);
    root->addWidget(header_);

    // ---- Body: left card | list card, grip, right card (a splitter) ----
    body_ = new QFrame(this);
    tag(body_, "bg");
    auto* cols = hbox(body_, 16, 0, 16, 8);

    auto [left_shell, left_face] = card(body_, rules::LEFT_CARD_W);
    left_shell_ = left_shell;
    cols->addWidget(left_shell);
    cols->addSpacing(10);

    split_ = new GripSplitter(Qt::Horizontal, body_);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(20);  // gap 10, grip 6, gap 4
    cols->addWidget(split_, 1);

    auto [list_shell, list_face] = card(split_);
    mid_shell_ = list_shell;
    // The list card's content never holds the card wider than the width rules allow.
    mid_shell_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mid_shell_->setMinimumWidth(LIST_MIN);
    split_->addWidget(mid_shell_);

    auto [r_shell, r_face] = card(split_);
    right_shell_ = r_shell;
    right_shell_->setMinimumWidth(RIGHT_MIN);
    right_shell_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    split_->addWidget(right_shell_);
    // A window made wider or narrower gives to or takes from the list first.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setSizes({LIST_MIN, RIGHT_DEFAULT});
    tag(grip(), "bg");
    hook(grip(), [this](QEvent* e) { return grip_event(e); });
    // The right card keeps its width when the window grows and narrows only as far as the
    // list needs; a drag sets it.
    hook(split_, [this](QEvent* e) {
        if (e->type() == QEvent::Resize) apply_right_width();
        return false;
    });
    connect(split_, &QSplitter::splitterMoved, this, [this] {
        right_width_ = split_->sizes().value(1, right_width_);
        sync_detail_widths();
    });
    root->addWidget(body_, 1);

    // The list card holds the list, or in its place the pinned families side by side.
    list_stack_ = new QStackedWidget(list_face);
    tag(list_stack_, "panel");
    vbox(list_face, 0, 0, 0, 0)->addWidget(list_stack_);
    list_ = new FontList(*session_, fonts_, faces, list_stack_);
    list_stack_->addWidget(list_);
    compare_ =
        new CompareView(session_->settings(), session_->family_catalog(), session_->filters(),
                        session_->pin_board(), fonts_, faces, list_stack_);
    list_stack_->addWidget(compare_);
    connect(list_, &FontList::compareRequested, this,
            [this] { list_stack_->setCurrentWidget(compare_); });
    connect(compare_, &CompareView::closeRequested, this, [this] {
        if (comparing()) toggle_compare();
    });
    sidebar_ = new Sidebar(session_->settings(), session_->family_catalog(),
                           session_->annotations(), session_->filters(), fonts_, left_face);
    vbox(left_face, 0, 0, 0, 0)->addWidget(sidebar_);
    detail_ =
        new DetailPanel(session_->settings(), session_->family_catalog(), session_->annotations(),
                        session_->selection(), session_->filters(), session_->pin_board(),
                        session_->active_fonts(), fonts_, faces, r_face);
    vbox(r_face, 0, 0, 0, 0)->addWidget(detail_);
    guard_panel_combos(sidebar_->glyph_box());
    guard_panel_combos(detail_->weight_picker());

    // ---- Status line ----
    auto* status_row = new QWidget(this);
    tag(status_row, "bg");
    auto* status_lay = hbox(status_row, 0, 0, 18, 0);
    status_ = new QLabel(QStringLiteral("Starting…"), status_row);
    status_->setFont(fonts_.small);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setContentsMargins(18, 0, 18, 10);
    tag(status_, "bg", "muted");
    status_lay->addWidget(status_, 1);
    // The files the scans left out, when there are any: a button that lists them.
    problems_ = flat_button(status_row, QString(), fonts_.small, 0, 0);
    problems_->setObjectName(QStringLiteral("problems_link"));
    tag(problems_, "bg", "blue");
    tag_active(problems_, "bg", "ink");
    problems_->setContentsMargins(0, 0, 0, 10);
    problems_->hide();
    status_lay->addWidget(problems_, 0, Qt::AlignTop);
    connect(problems_, &QPushButton::clicked, this,
            [this] { guarded("problems", [this] { show_problems(); }); });
    root->addWidget(status_row);
}

void MainWindow::sync_problems() {
    const std::size_t n = session_->family_catalog().problems().size();
    problems_->setText(qs(rules::problems_summary(n)));
    problems_->setVisible(n > 0);
}

void MainWindow::show_problems() {
    ProblemsDialog::open(session_->family_catalog().problems(), session_->settings().theme(),
                         fonts_, this);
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
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { operations_->add_fonts(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
             [this] { operations_->add_fonts(true); });
    // Everything the pointer reaches in painted or unfocusable places has a key too: the
    // compare view (C pins in the list), the waterfall, installing a library family, and
    // adding a library folder.
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { toggle_compare(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
             [this] { detail_->waterfall_toggle()->toggle(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
        const auto& selected = session_->selection().selected();
        if (selected && session_->family_catalog().is_library_only(*selected))
            operations_->install_selected();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { add_library_folder(); });
}

void MainWindow::toggle_compare() {
    if (comparing()) {
        list_stack_->setCurrentWidget(list_);
        list_->canvas()->setFocus(Qt::OtherFocusReason);
    } else {
        list_stack_->setCurrentWidget(compare_);
    }
}

// Keys that no focused widget took: the window's list bindings.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (guarded("list key", [&] { return list_->window_key(event); })) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Start, rescan, closing ----

void MainWindow::boot() {
    if (closed_) return;
    restore_right_width();
    show_setup(false);
    if (closed_) return;
    apply_saved_phrase(session_->settings(), session_->filters());
    catalog_->boot();
    // A first start reads the library beside the installed fonts, not after them.
    if (!catalog_->applied_once()) library_->rescan();
}

void MainWindow::show_setup(bool force) {
    SetupDialog::ask(session_->settings(), session_->filters(), fonts_, this, force,
                     on_setup_shown);
}

void MainWindow::rescan() {
    if (closed_) return;
    catalog_->rescan();
    library_->rescan();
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
    const std::string path = QDir::toNativeSeparators(QDir::cleanPath(folder)).toStdString();
    if (const auto refusal = session_->settings().add_library_folder(path))
        session_->set_status(QString::fromStdString(*refusal));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    on_close();
    event->accept();
}

void MainWindow::on_close() {
    if (closed_) return;
    closed_ = true;
    operations_->close();
    catalog_->stop();
    library_->stop();
    if (team_dialog_) team_dialog_->close();
    session_->close();
    // After the session's last save: what it gave the team server is sent or kept.
    team_->stop();
}

TeamStoreDialog* MainWindow::open_team_store_dialog() {
    if (!team_dialog_) {
        team_dialog_ = new TeamStoreDialog(*team_, session_->store().path(), this);
        team_dialog_->setAttribute(Qt::WA_DeleteOnClose);
    }
    team_dialog_->show();
    team_dialog_->raise();
    return team_dialog_;
}

// ---- Dropped files ----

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
        operations_->install_paths(paths);
    });
}

// ---- Theme ----

void MainWindow::apply_window_style() {
    const theme::Theme& th = session_->settings().theme();
    QString sheet = QString::fromStdString(rules::window_style_sheet(
        [&th](std::string_view token) { return std::string(th.color(token)); }));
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

QWidget* MainWindow::grip() const {
    return split_->handle(1);
}

bool MainWindow::grip_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            // The width stays as dragged even when it cannot be stored.
            guarded("grip release", [this] { store_right_width(); });
            return false;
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
    session_->settings().set_right_width(right_width_);
}

void MainWindow::set_right_width(int width) {
    if (!split_->isVisible() || split_->width() <= 1) {
        // Not laid out yet: the width the list will have is unknown, so the card may narrow
        // but not widen.
        right_width_ = std::clamp(width, RIGHT_MIN, std::max(RIGHT_MIN, right_width_));
        sync_detail_widths();
        return;
    }
    right_width_ = width;
    apply_right_width();
}

void MainWindow::apply_right_width() {
    if (!split_->isVisible() || split_->width() <= 1) return;
    const int total = split_->width() - split_->handleWidth();
    right_width_ = std::clamp(right_width_, RIGHT_MIN, std::max(RIGHT_MIN, total - LIST_MIN));
    split_->setSizes({total - right_width_, right_width_});
    sync_detail_widths();
}

void MainWindow::sync_detail_widths() {
    detail_->set_wrap(rules::detail_wrap(right_width_));
}

void MainWindow::restore_right_width() {
    if (auto width = session_->settings().right_width()) set_right_width(*width);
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
