#pragma once
// The one main window. It holds every piece of window state; its methods live in one source
// file per concern (named in each section below). Rules that need no widget live in view/.
//
// Adding to it: put members in the section of your concern, keep the initial values here,
// and keep the method bodies in that concern's .cpp.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/chart.h"
#include "catalog/records.h"
#include "observable.h"
#include "store.h"
#include "theme.h"
#include "uninstall.h"
#include "view/filtering.h"
#include "view/list_layout.h"

class QCloseEvent;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QDialog;
class QEvent;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QSlider;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace quirelle::app {

class ListCanvas;
class ScanController;

// ---- Module constants (those of other concerns live with their pure logic in view/) ----
inline constexpr int RIGHT_MIN = 340;
inline constexpr int RIGHT_DEFAULT = 400;
inline constexpr int LIST_MIN = 220;
inline constexpr const char* WINDOW_TITLE = "Quirelle Pro — Tamsrel";
inline constexpr int BOOT_DELAY_MS = 80;
inline constexpr const char* FOX = "The quick brown fox jumps over the lazy dog";

class QuirelleApp : public QWidget {
    Q_OBJECT

public:
    QuirelleApp();
    ~QuirelleApp() override;

    // =========================== startup (startup.cpp) ===========================
    // Construction, boot, the background scan, applying a catalog, closing.

    store::Store& db() { return *store; }
    void _boot();
    void rescan();
    void _apply_catalog(catalog::CatalogDocument data, const std::string& how);
    std::vector<catalog::FamilyRecord> _merge_tk_families(
        std::vector<catalog::FamilyRecord>& families) const;
    static catalog::FamilyRecord _blank_family(const std::string& name);
    void _on_close();
    bool catalog_applied_once() const { return _applied_count > 0; }
    // The background scan (tests reach its running state and seam through it).
    ScanController& scanner() { return *scanner_; }
    // Writes the status line (every concern writes it through here).
    void _set_status(const QString& text);

    std::unique_ptr<store::Store> store;
    const theme::Theme* t = nullptr;  // one of the two theme records
    std::vector<catalog::FamilyRecord> families;  // ascending by lower-cased name
    catalog::CatalogDocument _catalog;
    std::map<std::string, std::string> tk_names;  // lower-cased toolkit name -> toolkit's form
    std::map<std::string, double> line_ratio;
    // Copies of the store's annotation tables, in the store's own types.
    decltype(std::declval<store::Store&>().favorites()) _favs;       // family names
    decltype(std::declval<store::Store&>().all_notes()) _notes;      // name -> tags, body
    std::set<std::string> _noted;                                    // has notes or projects
    decltype(std::declval<store::Store&>().usage_map()) _usage;      // name -> projects
    decltype(std::declval<store::Store&>().last_used_map()) _last_used;  // name -> timestamp
    decltype(std::declval<store::Store&>().all_licenses()) _licenses;  // name -> licence record
    bool _loading = true;
    double _tk_scaling = 1.0;

    // Interface fonts, all in _ui_family().
    QFont ui, ui_bold, ui_small, ui_title, ui_section, ui_mark, phrase_font;

    // Observable values (initial values as the window starts).
    TextVar var_search;
    TextVar var_glyph;
    TextVar var_preview;  // FOX, set in the constructor
    IntVar var_size{28};
    TextVar var_category{"all"};
    TextVar var_script{"all"};
    TextVar var_script_label{"All"};
    TextVar var_project_filter{"all"};
    TextVar var_license_filter{"all"};
    TextVar var_license_source;
    TextVar var_license_note;
    TextVar var_sort{"Category"};
    BoolVar var_fav_only{false};
    BoolVar var_extras_only{false};
    BoolVar var_notes_only{false};
    TextVar var_project;
    TextVar var_active_project;
    TextVar var_tags;
    TextVar var_weight{"Regular"};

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filter_window_event(QObject* watched, QEvent* event);
    void _bind_keys();
    void show_loading();  // "Reading installed fonts…" until a catalog or a failure comes

    ScanController* scanner_ = nullptr;  // a child of the window
    bool _closed = false;
    int _applied_count = 0;

public:
    // =========================== layout (layout.cpp) ===========================
    // Header, phrase row, the three cards with the grip, status line; shared builders.

    void _build();
    std::pair<QFrame*, QFrame*> _card(QWidget* parent, std::optional<int> width = std::nullopt);
    QWidget* _scrollable(QWidget* parent);
    void _placeholder(QLineEdit* entry, TextVar& var, const std::string& hint);
    bool _focus_search();
    static QString _ui_family();
    std::optional<QPixmap> _header_logo();
    void _apply_branding();
    int _right_max() const;
    void _set_right_width(int width);
    void _clamp_right_width();
    void _grip_press(int global_x);
    void _grip_drag(int global_x);
    void _grip_release();
    bool _grip_reset();
    int _detail_wrap() const;
    void _sync_detail_widths();
    void _restore_right_width();
    std::optional<int> _list_width() const;  // the list card's width, once laid out
    // A flat, borderless button with the hand cursor and inner space pad_x by pad_y.
    QPushButton* _flat_button(QWidget* parent, const QString& text, const QFont& font, int pad_x,
                              int pad_y);

    int _right_width = RIGHT_DEFAULT;
    std::optional<int> _grip_x;  // absent until the first press on the grip
    int _grip_w = 0;
    // Entries showing a hint: entry -> (its observable text, the hint).
    std::map<QObject*, std::pair<TextVar*, std::string>> _hints;
    std::optional<QPixmap> _logo_photo;
    std::optional<QPixmap> _icon_photo;

    QFrame* top = nullptr;
    QLabel* logo_label = nullptr;
    QLineEdit* search_entry = nullptr;
    QComboBox* active_combo = nullptr;
    QFrame* theme_wrap = nullptr;
    QFrame* theme_inner = nullptr;
    QPushButton* theme_light_btn = nullptr;
    QPushButton* theme_dark_btn = nullptr;
    QFrame* phrase_row = nullptr;
    QLineEdit* preview_entry = nullptr;
    QPushButton* preset_btn = nullptr;
    QPushButton* phrase_btn = nullptr;
    QSlider* size_scale = nullptr;
    QLabel* size_value = nullptr;
    QFrame* body = nullptr;
    QFrame* left = nullptr;
    QFrame* mid = nullptr;
    QFrame* mid_shell = nullptr;  // the middle card's shell (the list card)
    QFrame* list_header = nullptr;
    QFrame* sort_row = nullptr;
    QFrame* grip = nullptr;
    QFrame* right_shell = nullptr;
    QFrame* right = nullptr;
    QLabel* status = nullptr;

    // =========================== list (font_list.cpp) ===========================
    // Laying out and drawing the virtual font list; preview phrase and size.

    void refresh_list();
    void _redraw();
    void _on_size(int size);
    void _on_preview_text(const std::string& text);
    void _cycle_preset();
    // Paints the list; called by the canvas's paint event.
    void _paint_list(QPainter& p, const QRect& area);

    QString _tk_name(const std::string& family) const;
    // A cached toolkit font: family name as the toolkit knows it, size in points.
    QFont _font(const QString& family, int size, bool bold = false, bool italic = false);
    int _preview_size() const;
    std::vector<std::string> _presets() const;
    // Drops the per-catalog index of families; refresh_list rebuilds it.
    void _invalidate_list_index() { _family_index = {}; }

    view::ListLayout layout;  // `rows` and `total_h` of the laid-out list
    std::optional<std::string> selected;
    // (toolkit family, size in points, bold, italic) -> font made for drawing
    std::map<std::tuple<QString, int, bool, bool>, QFont> _font_cache;
    view::FamilyIndex _family_index;  // built from families and line_ratio once per catalog

    ListCanvas* canvas = nullptr;
    QScrollBar* scroll = nullptr;

    // =========================== navigation (list_nav.cpp) ===========================
    // Scrolling, selection and list keys. Handlers return true when they "report stop".

    bool _move_selection(int delta);
    bool _move_to(int delta);  // _move_selection's work, once the key is the list's
    bool _page(int direction);
    bool _jump_edge(int end);
    bool _toggle_selected_favorite();
    void _on_wheel(QWheelEvent* event);
    void _on_click(QMouseEvent* event);
    void _on_double(QMouseEvent* event);
    void _on_canvas_configure();
    void _yview(int value);
    bool _canvas_key(QKeyEvent* event);  // the list canvas's own keys; true = stop
    int _view_h() const;
    int _max_scroll() const;
    void _clamp_scroll();
    void _sync_scrollbar();
    bool _typing_focus() const;
    const view::ListRow* _row_at(int y) const;
    void _select(const std::string& name);
    void _ensure_visible(int y, int h);
    void _toggle_favorite(const std::string& name);

    int scroll_y = 0;
    bool _syncing_scrollbar = false;  // our own scrollbar updates are not commands
    int _wheel_rest = 0;              // part of a wheel notch not yet scrolled

    // =========================== filtering (filtering.cpp) ===========================
    std::vector<const catalog::FamilyRecord*> filtered();
    view::LicenseStatus _license_status(const catalog::FamilyRecord& family) const;
    void _sync_glyph_hint(std::size_t shown);

    std::vector<uint32_t> _glyph_cps;

    // =========================== sidebar (sidebar.cpp) ===========================
    void _build_filters(QWidget* parent);
    void _rebuild_filter_chips();
    void _sort_btn(QWidget* parent, const std::string& label);
    QCheckBox* _check(QWidget* parent, const char* label, BoolVar& var);
    // Replaces parent's content with one chip per (key, label); the chip of var's value is
    // selected, in its category colour when category_accents, else in blue.
    void _chip_row(QWidget* parent, const std::vector<view::KeyLabel>& items, TextVar& var,
                   bool category_accents);
    void _set_var(TextVar& var, const std::string& value);
    void _on_script_pick();

    QLineEdit* glyph_entry = nullptr;
    QLabel* glyph_hint = nullptr;
    QFrame* cat_box = nullptr;
    QComboBox* script_combo = nullptr;
    QFrame* license_box = nullptr;
    QFrame* project_box = nullptr;
    QPushButton* rescan_btn = nullptr;

    // =========================== theming (theming.cpp) ===========================
    // Every themed widget records its token names (properties "bg", "fg", "abg", "afg",
    // "ring", "trough"); the window's style sheet, built from `t`, colours them all. A switch
    // is a new sheet, a walk that settles per-kind tokens, and rebuilt state-coloured parts.

    QWidget* _tag(QWidget* w, const char* bg, const char* fg = nullptr);
    void _tag_active(QWidget* w, const char* abg, const char* afg);
    void _ring(QWidget* w);  // 1-pixel focus ring: line, blue with focus
    void _retheme_widget(QWidget* w);  // re-applies the tagged colours after a property change
    void _apply_window_style();
    QColor color(const char* token) const;
    void set_theme(const std::string& name);
    void _sync_theme_toggle();
    void _paint_widget(QWidget* w);
    void apply_theme();
    void _recolor_detail();
    void _style_combobox();

    // =========================== detail (detail.cpp) ===========================
    // Adds a section caption at the end of the detail panel's content frame.
    using FieldLabel = std::function<QLabel*(const QString&)>;

    void _build_detail(QWidget* parent);
    void _load_detail();
    std::vector<std::string> _weight_values(const catalog::FamilyRecord& family) const;
    const catalog::FamilyRecord* _current_family() const;
    const catalog::FaceRef* _current_face() const;
    // ("normal" or "bold", "roman" or "italic")
    std::pair<std::string, std::string> _style_parts(const std::string& subfamily) const;
    QFont _styled_font(const std::string& family, const std::string& subfamily, int size,
                       const std::string& full_name = {});
    QFont _preview_font(int size);
    void _apply_preview_fonts();
    void _fill_glyph_chart();
    void _on_weight();
    bool _on_glyph_wheel(QWheelEvent* event);
    void _pill(QWidget* parent, const QString& text, const std::string& fill);
    void _render_pills();  // the selected family's pills, in the current theme
    void _set_editors_enabled(bool on);  // no family, no typing that could not be saved

    std::map<std::string, std::string> _weight_choice;
    bool _loading_detail = false;
    std::map<std::pair<std::string, int>, std::vector<catalog::ChartSection>> _chart_cache;
    int _glyph_line_step = 20;  // pixels of one glyph-box line at the current chart size
    int _glyph_wheel_rest = 0;  // part of a wheel notch over the glyph box not yet scrolled

    QLabel* detail_name = nullptr;
    QPushButton* fav_btn = nullptr;
    QLabel* detail_meta = nullptr;
    QComboBox* weight_combo = nullptr;
    QLabel* specimen = nullptr;
    QTextEdit* glyphs = nullptr;
    QFrame* chip_host = nullptr;
    QLabel* extras_label = nullptr;
    QPushButton* save_btn = nullptr;
    QLabel* save_status = nullptr;

    // =========================== notes (notes.cpp) ===========================
    void _build_notes(QWidget* inner, const FieldLabel& field_label);
    void _mark_notes_dirty();
    void _sync_save_label();
    void _schedule_save();
    void _save_note();
    bool _on_save_click();

    QTimer* _note_job = nullptr;  // pending autosave, or null
    QTimer* _note_timer = nullptr;  // the one autosave timer; _note_job points at it while armed
    bool _notes_dirty = false;

    QLineEdit* tags_entry = nullptr;
    QPlainTextEdit* notes = nullptr;
    QPushButton* remove_btn = nullptr;
    QLabel* project_hint = nullptr;

    // =========================== tracking (tracking.cpp) ===========================
    void _build_tracking_detail(QWidget* inner, const FieldLabel& field_label);
    void _render_license();
    void _set_license_status(const std::string& key);
    void _refresh_license_sources();
    void _refresh_project_lists();
    void _on_active_project();
    void _render_project_chips();
    bool _add_project_to_selected();
    void _remove_project_from_selected(const std::string& project);
    void _apply_usage(const std::string& family, const std::string& project);
    bool _stamp_active_project();

    QFrame* project_chips = nullptr;
    QComboBox* project_combo = nullptr;
    QPushButton* add_project_btn = nullptr;
    QLabel* license_declared = nullptr;
    QFrame* license_chips = nullptr;
    QComboBox* license_source = nullptr;
    QLineEdit* license_note = nullptr;

    // =========================== removal (removal_dialog.cpp) ===========================
    // The review dialog for removing the selected family, applying it, and pruning the
    // catalog so that no rescan is needed.
    void _confirm_remove();
    void _do_remove(const uninstall::RemovalPlan& plan, QDialog* dialog);
    void _prune_catalog(const std::string& family, const std::set<std::string>& removed);
    // Makes the toolkit read the system's font list again, without the removed files;
    // `remaining` is the pruned signature (files that are still installed).
    void _forget_removed_fonts(const catalog::FileSignature& remaining);

    // =========================== setup (setup_dialog.cpp) ===========================
    // The first-run phrase dialog. Returns after the dialog has closed.
    void _show_setup(bool force = false);
    void _apply_saved_phrase();

    // Test hook: called with the dialog once it is shown, before it waits.
    std::function<void(QDialog*)> on_setup_shown;
};

}  // namespace quirelle::app
