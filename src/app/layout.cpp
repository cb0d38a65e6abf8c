// The window's fixed arrangement: header, phrase row, the three cards with the grip, the
// status line; the shared card, scrolling and hint builders; the right card's width rules;
// the interface family, the logo and the window icons.

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <system_error>

#include "guard.h"
#include "list_canvas.h"
#include "paths.h"
#include "quirelle_app.h"
#include "view/catalog_apply.h"
#include "view/filtering.h"
#include "view/panel.h"
#include "view/scroll.h"

namespace quirelle::app {

namespace {

// A side panel's scrolling area: one wheel notch moves one step, and the wheel never
// reaches the widgets behind it.
class SideScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // A drop-down in the panel changes its value under the wheel only once the user has
    // focused it; until then the wheel scrolls the panel past it, as it does past a label.
    void guard_combos() {
        // Finds only the drop-downs that exist at this moment, so it must be called after the
        // panel has been filled.
        if (!widget()) return;
        for (QComboBox* combo : widget()->findChildren<QComboBox*>()) {
            combo->setFocusPolicy(Qt::StrongFocus);  // not focused by the wheel either
            // Installing a filter that is already there only moves it to the front, so a second
            // call would not handle events twice.
            combo->installEventFilter(this);
        }
    }

protected:
    // Takes the wheel from an unfocused drop-down and scrolls the panel instead. Returning true
    // keeps the event from the drop-down; a focused one gets it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* combo = qobject_cast<QComboBox*>(watched);
            if (combo && !combo->hasFocus()) {
                // The event's position is relative to the drop-down, which does not matter:
                // wheelEvent uses only the angle.
                wheelEvent(static_cast<QWheelEvent*>(event));
                return true;
            }
        }
        return QScrollArea::eventFilter(watched, event);
    }

    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* bar = verticalScrollBar();
        // Small deltas, as from a touchpad, gather in rest_ until they make a whole notch. Turning
        // the wheel down gives a negative count, so with a step of 24 one notch moves the bar from
        // 100 to 124.
        const int notches = view::whole_notches(e->angleDelta().y(), rest_) / view::WHEEL_NOTCH;
        if (bar->maximum() > 0 && notches != 0)
            bar->setValue(bar->value() - notches * bar->singleStep());
        // Accepted even at the end of the range or with nothing to scroll, because Qt passes an
        // ignored wheel event on to the parent widget.
        e->accept();
    }

private:
    int rest_ = 0;  // part of a wheel notch not yet scrolled
};

// Creating the layout with `w` also installs it there, so `w` must not have one yet. Spacing is
// zero: the gaps in the window are explicit addSpacing calls.
QHBoxLayout* hbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

QVBoxLayout* vbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

// Widest text of `chars` average characters in `font`, as an entry "N characters wide".
int chars_wide(const QFont& font, int chars) {
    // With an average of 7 pixels, 22 characters make 154. Callers add their own allowance for
    // padding or the drop-down arrow.
    return QFontMetrics(font).averageCharWidth() * chars;
}

}  // namespace

QPushButton* QuirelleApp::_flat_button(QWidget* parent, const QString& text, const QFont& font,
                                       int pad_x, int pad_y) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, for example in the search entry.
    b->setFocusPolicy(Qt::NoFocus);
    // The style sheet takes the vertical padding first, so pad_x 12 and pad_y 5 become "5px 12px".
    b->setStyleSheet(QStringLiteral("padding: %1px %2px;").arg(pad_y).arg(pad_x));
    return b;
}

// Creates the widgets from top to bottom and stores those that other methods need in members.
// Several of these methods test the members for null, because they can run before this has
// finished.
void QuirelleApp::_build() {
    auto* root = vbox(this, 0, 0, 0, 0);

    // ---- Header row ----
    top = new QFrame(this);
    _tag(top, "bg");
    auto* header = hbox(top, 16, 14, 16, 10);

    auto* brand = new QFrame(top);
    _tag(brand, "bg");
    auto* brand_lay = vbox(brand, 0, 0, 16, 0);
    // Without a readable logo file the name is set as text, so the header has a mark either way.
    if (auto logo = _header_logo()) {
        logo_label = new QLabel(brand);
        logo_label->setPixmap(*logo);
        _tag(logo_label, "bg");
        brand_lay->addWidget(logo_label, 0, Qt::AlignLeft);
    } else {
        auto* mark = new QLabel(QStringLiteral("TAMSREL"), brand);
        mark->setFont(ui_mark);
        _tag(mark, "bg", "pink");
        brand_lay->addWidget(mark, 0, Qt::AlignLeft);
    }
    auto* title = new QLabel(QStringLiteral("Quirelle"), brand);
    title->setFont(ui_title);
    _tag(title, "bg", "ink");
    brand_lay->addWidget(title, 0, Qt::AlignLeft);
    header->addWidget(brand, 0, Qt::AlignVCenter);

    search_entry = new QLineEdit(top);
    search_entry->setFont(ui);
    search_entry->setFixedWidth(chars_wide(ui, 22) + 14);
    search_entry->setStyleSheet(QStringLiteral("padding: 7px 6px;"));
    _tag(search_entry, "panel", "ink");
    _ring(search_entry);
    bind_line_edit(search_entry, var_search);
    // The hint is written into var_search itself, so whoever reads the variable can meet the
    // hint's text while the entry is idle.
    _placeholder(search_entry, var_search, std::string(view::SEARCH_HINT));
    header->addWidget(search_entry, 0, Qt::AlignVCenter);
    header->addSpacing(10);

    auto* project_label = new QLabel(QStringLiteral("Project"), top);
    project_label->setFont(ui_small);
    _tag(project_label, "bg", "muted");
    header->addWidget(project_label, 0, Qt::AlignVCenter);
    header->addSpacing(4);

    active_combo = new QComboBox(top);
    active_combo->setEditable(true);
    // Without this, Return in an editable combo box would add the typed text to its list.
    active_combo->setInsertPolicy(QComboBox::NoInsert);
    active_combo->setFont(ui_small);
    active_combo->setFixedWidth(chars_wide(ui_small, 16) + 30);
    bind_combo_text(active_combo, var_active_project);
    connect(active_combo, &QComboBox::activated, this,
            [this](int) { guarded("active project", [this] { _on_active_project(); }); });
    // Picking from the list and finishing typed text lead to the same handler. One choice can
    // trigger both signals, so the handler must bear being called again with the same project.
    connect(active_combo->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { guarded("active project", [this] { _on_active_project(); }); });
    header->addWidget(active_combo, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    header->addStretch(1);

    theme_wrap = new QFrame(top);
    _tag(theme_wrap, "line");
    // The one-pixel margin lets the outer frame show around the inner one, as the toggle's border.
    auto* wrap_lay = hbox(theme_wrap, 1, 1, 1, 1);
    theme_inner = new QFrame(theme_wrap);
    _tag(theme_inner, "panel");
    wrap_lay->addWidget(theme_inner);
    auto* toggle = hbox(theme_inner, 0, 0, 0, 0);
    theme_light_btn = _flat_button(theme_inner, QStringLiteral("Light"), ui_small, 12, 5);
    theme_dark_btn = _flat_button(theme_inner, QStringLiteral("Dark"), ui_small, 12, 5);
    connect(theme_light_btn, &QPushButton::clicked, this,
            [this] { guarded("theme", [this] { set_theme("light"); }); });
    connect(theme_dark_btn, &QPushButton::clicked, this,
            [this] { guarded("theme", [this] { set_theme("dark"); }); });
    toggle->addWidget(theme_light_btn);
    toggle->addWidget(theme_dark_btn);
    // Needs both buttons, so it follows their creation.
    _sync_theme_toggle();
    header->addWidget(theme_wrap, 0, Qt::AlignVCenter);
    root->addWidget(top);

    // ---- Phrase row: preview entry, "Pangrams", "Phrase", "Size", slider, figure ----
    phrase_row = new QFrame(this);
    _tag(phrase_row, "bg");
    auto* phrase = hbox(phrase_row, 16, 0, 16, 10);

    preview_entry = new QLineEdit(phrase_row);
    // _on_size later changes phrase_font and sets it here again, so the entry shows the phrase at
    // the chosen size.
    preview_entry->setFont(phrase_font);
    preview_entry->setStyleSheet(QStringLiteral("padding: 8px 8px;"));
    _tag(preview_entry, "panel", "ink");
    _ring(preview_entry);
    bind_line_edit(preview_entry, var_preview);
    phrase->addWidget(preview_entry, 1);
    phrase->addSpacing(10);

    preset_btn = _flat_button(phrase_row, QStringLiteral("Pangrams"), ui_small, 14, 6);
    _tag(preset_btn, "orange", "on_primary");
    _tag_active(preset_btn, "yellow", "on_primary");
    connect(preset_btn, &QPushButton::clicked, this,
            [this] { guarded("pangrams", [this] { _cycle_preset(); }); });
    phrase->addWidget(preset_btn, 0, Qt::AlignVCenter);
    phrase->addSpacing(6);

    phrase_btn = _flat_button(phrase_row, QStringLiteral("Phrase"), ui_small, 12, 6);
    _tag(phrase_btn, "panel", "ink");
    _tag_active(phrase_btn, "pink", "ink");
    connect(phrase_btn, &QPushButton::clicked, this,
            [this] { guarded("phrase", [this] { _show_setup(true); }); });
    phrase->addWidget(phrase_btn, 0, Qt::AlignVCenter);
    phrase->addSpacing(12);

    auto* size_label = new QLabel(QStringLiteral("Size"), phrase_row);
    size_label->setFont(ui_small);
    _tag(size_label, "bg", "muted");
    phrase->addWidget(size_label, 0, Qt::AlignVCenter);
    phrase->addSpacing(6);

    size_scale = new QSlider(Qt::Horizontal, phrase_row);
    // Raises the slider from its initial 0 to 14 before it is bound, so that jump is not reported
    // as a choice of size.
    size_scale->setRange(14, 64);
    size_scale->setFixedWidth(140);
    size_scale->setFocusPolicy(Qt::NoFocus);
    _tag(size_scale, "bg", "ink");
    bind_slider(size_scale, var_size);
    phrase->addWidget(size_scale, 0, Qt::AlignVCenter);
    phrase->addSpacing(4);

    size_value = new QLabel(QString::number(var_size.get()), phrase_row);
    size_value->setFont(ui_small);
    // A fixed width keeps the row from shifting as the figure changes.
    size_value->setFixedWidth(chars_wide(ui_small, 3) + 4);
    _tag(size_value, "bg", "ink");
    phrase->addWidget(size_value, 0, Qt::AlignVCenter);
    root->addWidget(phrase_row);

    // ---- Body: left card | list card | grip | right card ----
    body = new QFrame(this);
    _tag(body, "bg");
    auto* cols = hbox(body, 16, 0, 16, 8);

    auto [left_shell, left_face] = _card(body, view::LEFT_CARD_W);
    left = left_face;
    cols->addWidget(left_shell);
    cols->addSpacing(10);

    auto [list_shell, list_face] = _card(body);
    mid_shell = list_shell;
    mid = list_face;
    // The list card's content never holds the card wider than the width rules allow.
    mid_shell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The only column with a stretch factor: it takes whatever width the fixed cards, the grip and
    // the gaps leave.
    cols->addWidget(mid_shell, 1);
    cols->addSpacing(10);

    grip = new QFrame(body);
    grip->setFixedWidth(6);
    grip->setCursor(Qt::SizeHorCursor);
    _tag(grip, "line");
    // A plain frame has no mouse signals; filter_window_event turns its mouse events into the
    // drag.
    grip->installEventFilter(this);
    cols->addWidget(grip);
    cols->addSpacing(4);

    // Starts at the default width; _restore_right_width applies a saved one.
    auto [r_shell, r_face] = _card(body, RIGHT_DEFAULT);
    right_shell = r_shell;
    right = r_face;
    cols->addWidget(right_shell);
    root->addWidget(body, 1);

    auto* grid = new QGridLayout(mid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    list_header = new QFrame(mid);
    _tag(list_header, "panel");
    // Its size hint is ignored too, or the row of sort buttons would set a minimum width for the
    // list card.
    list_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* lh = hbox(list_header, 14, 12, 14, 8);
    auto* sort_label = new QLabel(QStringLiteral("SORT"), list_header);
    sort_label->setFont(ui_section);
    _tag(sort_label, "panel", "muted");
    lh->addWidget(sort_label, 0, Qt::AlignVCenter);
    lh->addSpacing(8);
    sort_row = new QFrame(list_header);
    _tag(sort_row, "panel");
    // The row gets its layout before the sort buttons are made for it.
    hbox(sort_row, 0, 0, 0, 0);
    for (std::string_view name : view::SORTS) _sort_btn(sort_row, std::string(name));
    lh->addWidget(sort_row, 0, Qt::AlignVCenter);
    lh->addStretch(1);
    // Spans both columns, over the canvas and the scroll bar.
    grid->addWidget(list_header, 0, 0, 1, 2);

    canvas = new ListCanvas(*this, mid);
    _tag(canvas, "panel");
    grid->addWidget(canvas, 1, 0);
    scroll = new QScrollBar(Qt::Vertical, mid);
    scroll->setFocusPolicy(Qt::NoFocus);
    _tag(scroll, "panel");
    connect(scroll, &QScrollBar::valueChanged, this,
            [this](int v) { guarded("scroll", [this, v] { _yview(v); }); });
    scroll->installEventFilter(this);  // its wheel goes to the list's wheel handler
    grid->addWidget(scroll, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    _build_filters(left);
    _build_detail(right);
    // Runs after both panels are built, so their drop-downs exist. SideScrollArea has no Q_OBJECT
    // of its own, so the search goes by QScrollArea and the cast picks out the right ones.
    for (auto* area : body->findChildren<QScrollArea*>())
        if (auto* side = dynamic_cast<SideScrollArea*>(area)) side->guard_combos();
    // Reports resizes of the body, after which the right card may have to shrink.
    body->installEventFilter(this);

    // ---- Status line ----
    status = new QLabel(QStringLiteral("Starting…"), this);
    status->setFont(ui_small);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setContentsMargins(18, 0, 18, 10);
    _tag(status, "bg", "muted");
    root->addWidget(status);
}

// The border is the outer frame showing through a one-pixel margin, so `width` includes it: a card
// of 300 has a face of 298. Without a width the layout decides. Callers put content in the face
// and size or move the shell.
std::pair<QFrame*, QFrame*> QuirelleApp::_card(QWidget* parent, std::optional<int> width) {
    auto* shell = new QFrame(parent);
    _tag(shell, "line");
    if (width) shell->setFixedWidth(*width);
    auto* lay = vbox(shell, 1, 1, 1, 1);
    auto* face = new QFrame(shell);
    _tag(face, "panel");
    lay->addWidget(face);
    return {shell, face};
}

// Adds a vertically scrolling area to `parent` and returns the widget inside it, which is where
// the caller puts its content.
QWidget* QuirelleApp::_scrollable(QWidget* parent) {
    auto* holder = new QFrame(parent);
    _tag(holder, "panel");
    // A widget can hold only one layout, so an existing one is reused.
    if (!parent->layout()) vbox(parent, 0, 0, 0, 0);
    parent->layout()->addWidget(holder);
    auto* lay = vbox(holder, 0, 0, 0, 0);

    auto* area = new SideScrollArea(holder);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With no horizontal bar, anything wider would be
    // cut off, so the content has to wrap.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFocusPolicy(Qt::NoFocus);
    // The distance SideScrollArea moves for one wheel notch, in pixels.
    area->verticalScrollBar()->setSingleStep(24);
    _tag(area, "panel");
    _tag(area->viewport(), "panel");
    _tag(area->verticalScrollBar(), "panel");
    lay->addWidget(area);

    auto* content = new QFrame();
    _tag(content, "panel");
    // `content` was created without a parent; the scroll area takes ownership here.
    area->setWidget(content);
    return content;
}

void QuirelleApp::_placeholder(QLineEdit* entry, TextVar& var, const std::string& hint) {
    // Keeps the variable's address, so the variable must outlive the entry's use of the hint.
    _hints[entry] = {&var, hint};
    // The hint is real text, not QLineEdit's own placeholder. filter_window_event swaps it on
    // focus changes, and the muted colour sets it apart from typed text.
    var.set(hint);
    entry->setProperty("fg", "muted");
    _retheme_widget(entry);
    entry->installEventFilter(this);
}

bool QuirelleApp::_focus_search() {
    search_entry->setFocus(Qt::ShortcutFocusReason);
    // Comes after the focus change, which removes a hint, so only the user's own text is selected
    // and typing replaces it.
    search_entry->selectAll();
    return true;
}

bool QuirelleApp::eventFilter(QObject* watched, QEvent* event) {
    // Qt does not support exceptions leaving an event handler, so every branch runs inside
    // guarded.
    return guarded("window event", [&] { return filter_window_event(watched, event); });
}

// Handles events for the hinted entries, the grip, the body and the list's scroll bar. True ends
// the event here; false lets the widget handle it as well.
bool QuirelleApp::filter_window_event(QObject* watched, QEvent* event) {
    if (auto it = _hints.find(watched); it != _hints.end()) {
        // An entry being destroyed is no longer a line edit: its focus-out then restores nothing.
        auto* entry = qobject_cast<QLineEdit*>(watched);
        if (!entry) return false;
        auto& [var, hint] = it->second;
        // Focusing an entry that shows its hint empties it; leaving it with nothing but spaces
        // brings the hint back. Other text is left alone.
        if (event->type() == QEvent::FocusIn && var->get() == hint) {
            var->set("");
            entry->setProperty("fg", "ink");
            _retheme_widget(entry);
        } else if (event->type() == QEvent::FocusOut && view::is_blank(var->get())) {
            var->set(hint);
            entry->setProperty("fg", "muted");
            _retheme_widget(entry);
        }
        // The entry still needs its own focus handling, such as showing the cursor.
        return false;
    }
    if (watched == grip) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() != Qt::LeftButton) return false;
                // Global coordinates, because the grip itself moves during the drag and positions
                // relative to it would shift.
                _grip_press(qRound(m->globalPosition().x()));
                return true;
            }
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(event);
                // A move event names no single button, so the set of held buttons is tested.
                if (!(m->buttons() & Qt::LeftButton)) return false;
                _grip_drag(qRound(m->globalPosition().x()));
                return true;
            }
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
                // The width stays as dragged even when it cannot be stored.
                guarded("grip release", [this] { _grip_release(); });
                return true;
            case QEvent::MouseButtonDblClick:
                // Qt sends a press and a release before the double click and another release after
                // it, so _grip_release also runs around the reset.
                if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
                return _grip_reset();
            default:
                return false;
        }
    }
    if (watched == body && event->type() == QEvent::Resize) {
        // The body already has its new width when the resize event arrives. Returning false lets
        // the event go on to it.
        _clamp_right_width();
        return false;
    }
    if (watched == scroll && event->type() == QEvent::Wheel) {
        _on_wheel(static_cast<QWheelEvent*>(event));
        // Consumed, or the scroll bar would move a second time by its own step.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The right card's width ----

std::optional<int> QuirelleApp::_list_width() const {
    // No answer until the body is on screen with a real width; before that, its size says nothing
    // about the final layout.
    if (!body || !right_shell || !body->isVisible() || body->width() <= 1) return std::nullopt;
    return view::list_card_width(body->width(), right_shell->width());
}

int QuirelleApp::_right_max() const {
    return view::right_max(_list_width(), _right_width, RIGHT_MIN, LIST_MIN);
}

// The common path for dragging, resetting and restoring: limits the width, applies it and fits the
// detail texts. It does not save, which is left to _grip_release.
void QuirelleApp::_set_right_width(int width) {
    _right_width = view::clamp_right_width(width, _right_max(), RIGHT_MIN);
    if (right_shell) right_shell->setFixedWidth(_right_width);
    _sync_detail_widths();
}

// Only ever narrows. With a width of 420 and a limit of 380 the card goes to 380, and it stays
// there when the window grows again. The saved setting is not touched.
void QuirelleApp::_clamp_right_width() {
    if (!right_shell) return;
    const int max = _right_max();
    if (_right_width <= max) return;
    _right_width = max;
    right_shell->setFixedWidth(_right_width);
    _sync_detail_widths();
}

void QuirelleApp::_grip_press(int global_x) {
    _grip_x = global_x;
    // Zero means no width has been set yet, so the card's actual width is taken.
    _grip_w = _right_width ? _right_width : right_shell->width();
}

void QuirelleApp::_grip_drag(int global_x) {
    if (!_grip_x) return;
    // Measured from the press, not from the last move, so nothing drifts while the width is held
    // at a limit. Pressed at 900 with a width of 400, the pointer at 860 gives 440: the card lies
    // to the right, so moving left widens it.
    _set_right_width(_grip_w + (*_grip_x - global_x));
}

void QuirelleApp::_grip_release() {
    const int width = _right_width ? _right_width : right_shell->width();
    // The write can fail; both callers run it inside guarded, so the new width stays in effect.
    store->set_setting("right_width", std::to_string(width));
}

bool QuirelleApp::_grip_reset() {
    // Limited like any other width, so in a narrow window the result, and the value saved, can be
    // below the default.
    _set_right_width(RIGHT_DEFAULT);
    guarded("grip reset", [this] { _grip_release(); });
    return true;
}

int QuirelleApp::_detail_wrap() const {
    return view::detail_wrap(right_shell ? right_shell->width() : RIGHT_DEFAULT);
}

void QuirelleApp::_sync_detail_widths() {
    const int wrap = _detail_wrap();
    // Labels that have not been built yet are skipped.
    for (QLabel* label : {project_hint, extras_label, detail_meta, license_declared})
        if (label) label->setMaximumWidth(wrap);
    // Drawn again with each width change, as the room for the chips has changed.
    _render_project_chips();
}

void QuirelleApp::_restore_right_width() {
    // Text that does not parse as a width leaves the default in place. A saved width still passes
    // through the limits.
    if (auto width = view::parse_width_setting(store->get_setting("right_width", "")))
        _set_right_width(*width);
}

// ---- Interface family, logo and icons ----

QString QuirelleApp::_ui_family() {
    const QStringList known = QFontDatabase::families();
    // The outer loop is the order of preference, so Inter wins wherever it stands in the system's
    // list. The installed spelling is returned, not the one written here.
    for (const char* wanted : {"Inter", "Nunito Sans", "Segoe UI"}) {
        const QString w = QString::fromLatin1(wanted);
        for (const QString& name : known)
            if (name.compare(w, Qt::CaseInsensitive) == 0) return name;
    }
    return QStringLiteral("Segoe UI");
}

std::optional<QPixmap> QuirelleApp::_header_logo() {
    const auto path = paths::asset_path("tamsrel-logo-header.png");
    std::error_code ec;
    // With `ec` the check reports a failure as false instead of throwing, so an unreachable path
    // counts as a missing logo.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    QPixmap pix;
    if (!pix.load(QString::fromStdString(path.string()))) return std::nullopt;
    _logo_photo = pix;
    return pix;
}

// The PNG comes second and replaces the ICO when it loads. If it is missing or unreadable, the
// icon set before it stays, and with neither file the window keeps the icon it had.
void QuirelleApp::_apply_branding() {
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
            _icon_photo = pix;
            QApplication::setWindowIcon(QIcon(pix));
            setWindowIcon(QIcon(pix));
        }
    }
}

}  // namespace quirelle::app
