// Construction, boot, the background scan and its queue, applying a catalog, closing.

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "catalog/cache.h"
#include "catalog/scan.h"
#include "gdi.h"
#include "guard.h"
#include "list_canvas.h"
#include "quirelle_app.h"
#include "scan_controller.h"
#include "view/catalog_apply.h"

namespace quirelle::app {

namespace {

std::vector<std::string> toolkit_families() {
    std::vector<std::string> out;
    const QStringList names = QFontDatabase::families();
    out.reserve(names.size());
    for (const QString& n : names) out.push_back(n.toStdString());
    return view::toolkit_family_names(out);
}

// The toolkit's families that a font file carries or the catalog holds: the rows to add.
std::vector<std::string> carried_tk_families(const std::vector<std::string>& tk,
                                             const std::vector<catalog::FamilyRecord>& catalog) {
    return view::carried_tk_families(tk, catalog, gdi::file_family_names());
}

}  // namespace

QuirelleApp::QuirelleApp() : QWidget(nullptr) {
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    resize(1360, 880);
    setMinimumSize(1000, 680);
    setAttribute(Qt::WA_StyledBackground);

    // The store and theme exist before any widget.
    store = std::make_unique<store::Store>();
    t = &theme::resolve_theme(store->get_setting("theme", "light"));

    const QString family = _ui_family();
    auto font = [&family](int points, bool bold) {
        QFont f(family, points, bold ? QFont::Bold : QFont::Normal);
        return f;
    };
    ui = font(10, false);
    ui_bold = font(11, true);
    ui_small = font(8, true);
    ui_title = font(18, true);
    ui_section = font(8, true);
    ui_mark = font(11, true);
    phrase_font = font(28, false);
    var_preview.set(FOX);

    _tag(this, "bg");
    _apply_window_style();
    // Display pixels per typographic point (1/72 inch).
    if (const QScreen* screen = this->screen(); screen && screen->logicalDotsPerInchY() > 0)
        _tk_scaling = screen->logicalDotsPerInchY() / 72.0;

    _build();
    _apply_branding();
    // The list holds the first focus: an entry that took it would clear its hint at once.
    if (canvas) canvas->setFocus(Qt::OtherFocusReason);
    var_active_project.set(store->get_setting("active_project", ""));

    // Listeners come after the build, so the hints written into the search boxes there
    // refresh nothing.
    var_search.listen([this](const std::string&) { refresh_list(); });
    var_glyph.listen([this](const std::string&) { refresh_list(); });
    var_preview.listen([this](const std::string& text) { _on_preview_text(text); });
    var_size.listen([this](int size) { _on_size(size); });

    scanner_ = new ScanController(this);
    connect(scanner_, &ScanController::progress, this, [this](int i, int n, const QString& name) {
        _set_status(qs(view::progress_text(i, n, name.toStdString())));
    });
    connect(scanner_, &ScanController::finished, this, [this](const catalog::CatalogDocument& doc) {
        guarded("apply catalog", [&] { _apply_catalog(doc, "Scanned"); });
    });
    connect(scanner_, &ScanController::failed, this, [this](const QString& message) {
        _loading = false;
        _set_status(QStringLiteral("Scan failed: ") + message);
        emit scanFailed();
    });
    connect(scanner_, &ScanController::followUpStarted, this, [this] { show_loading(); });

    QTimer::singleShot(BOOT_DELAY_MS, this, [this] { guarded("start", [this] { _boot(); }); });
    _bind_keys();
}

QuirelleApp::~QuirelleApp() {
    scanner_->stop();
    // The widgets go before the observable values they are bound to, with their signals
    // silenced so that nothing they emit while dying reaches a handler.
    const auto kids = findChildren<QWidget*>();
    for (QWidget* w : kids) w->blockSignals(true);
    const auto direct = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(direct);
}

void QuirelleApp::_bind_keys() {
    auto shortcut = [this](QKeySequence seq, auto fn) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [fn] { guarded("shortcut", fn); });
    };
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        shortcut(QKeySequence(mods | Qt::Key_F), [this] { _focus_search(); });
        shortcut(QKeySequence(mods | Qt::Key_S), [this] { _on_save_click(); });
        shortcut(QKeySequence(mods | Qt::Key_R), [this] { rescan(); });
    }
    shortcut(QKeySequence(Qt::Key_F5), [this] { rescan(); });
}

// Keys that no focused widget took: the window's list bindings.
void QuirelleApp::keyPressEvent(QKeyEvent* event) {
    bool stop = false;
    switch (event->key()) {
        case Qt::Key_Down:
            stop = _move_selection(1);
            break;
        case Qt::Key_Up:
            stop = _move_selection(-1);
            break;
        case Qt::Key_PageUp:
            stop = _page(-1);
            break;
        case Qt::Key_PageDown:
            stop = _page(1);
            break;
        case Qt::Key_Home:
            stop = _jump_edge(0);
            break;
        case Qt::Key_End:
            stop = _jump_edge(1);
            break;
        default:
            break;
    }
    if (stop) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuirelleApp::_set_status(const QString& text) {
    if (status) status->setText(text);
    emit statusChanged(text);
}

void QuirelleApp::_boot() {
    if (_closed) return;
    _restore_right_width();
    _show_setup();
    if (_closed) return;
    _apply_saved_phrase();
    if (auto doc = catalog::load_cached_catalog()) {
        guarded("apply catalog", [&] { _apply_catalog(std::move(*doc), "Cached catalog"); });
        return;
    }
    rescan();
}

void QuirelleApp::rescan() {
    if (_closed) return;
    show_loading();
    scanner_->rescan();
}

void QuirelleApp::show_loading() {
    _loading = true;
    _set_status(QStringLiteral("Reading installed fonts…"));
    _redraw();
}

catalog::FamilyRecord QuirelleApp::_blank_family(const std::string& name) {
    return view::blank_family(name);
}

std::vector<catalog::FamilyRecord> QuirelleApp::_merge_tk_families(
    std::vector<catalog::FamilyRecord>& catalog_families) const {
    return view::merge_tk_families(catalog_families,
                                   carried_tk_families(toolkit_families(), catalog_families));
}

void QuirelleApp::_apply_catalog(catalog::CatalogDocument data, const std::string& how) {
    // Five whole-table reads per applied catalog, never per family; read before anything
    // changes, so that a store that fails leaves the previous catalog in place.
    auto favs = store->favorites();
    auto notes = store->all_notes();
    auto usage = store->usage_map();
    auto last_used = store->last_used_map();
    auto licenses = store->all_licenses();
    _favs = std::move(favs);
    _notes = std::move(notes);
    _usage = std::move(usage);
    _last_used = std::move(last_used);
    _licenses = std::move(licenses);

    _catalog = std::move(data);
    const std::vector<std::string> tk = toolkit_families();
    families =
        view::merge_tk_families(_catalog.families, carried_tk_families(tk, _catalog.families));

    line_ratio.clear();
    for (auto& [name, ratio] : view::line_ratios(
             families, [](const std::string& n) { return catalog::strip_style_suffix(n); }))
        line_ratio.emplace(std::move(name), ratio);

    _noted.clear();
    for (const auto& [name, note] : _notes)
        if (!view::is_blank(note.tags) || !view::is_blank(note.body)) _noted.insert(name);
    for (const auto& [name, projects] : _usage) _noted.insert(name);

    tk_names = view::tk_name_map(tk);
    _loading = false;

    _refresh_project_lists();
    _rebuild_filter_chips();
    refresh_list();
    _set_status(qs(view::catalog_summary(how, families, _favs.size())));
    ++_applied_count;
    emit catalogApplied();
}

void QuirelleApp::closeEvent(QCloseEvent* event) {
    _on_close();
    event->accept();
}

void QuirelleApp::_on_close() {
    if (_closed) return;
    if (_note_job) {
        _note_job->stop();
        _note_job = nullptr;
    }
    try {
        _save_note();
    } catch (const std::exception& e) {
        // Closing goes on: the window must not become impossible to close.
        std::fprintf(stderr, "quirelle: saving notes on close failed: %s\n", e.what());
    }
    _closed = true;
    // A running scan stops before its next file; waiting for it keeps its thread from
    // outliving the window.
    scanner_->stop();
    try {
        store->close();
    } catch (...) {
    }
}

}  // namespace quirelle::app
