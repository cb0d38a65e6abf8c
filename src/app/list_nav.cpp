// Scrolling, selection and the list's keys. Scrolling and selecting redraw; they never lay
// the list out again.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include "guard.h"
#include "list_canvas.h"
#include "quirelle_app.h"
#include "view/scroll.h"

namespace quirelle::app {

int QuirelleApp::_view_h() const {
    return canvas ? std::max(canvas->height(), 1) : 1;
}

int QuirelleApp::_max_scroll() const {
    return view::_max_scroll(layout.total_h, _view_h());
}

void QuirelleApp::_clamp_scroll() {
    scroll_y = view::clamp_scroll(scroll_y, layout.total_h, _view_h());
}

void QuirelleApp::_sync_scrollbar() {
    if (!scroll) return;
    // The bar works in list pixels: its thumb spans [scroll_y, scroll_y + V) of total_h.
    _syncing_scrollbar = true;
    scroll->setRange(0, _max_scroll());
    scroll->setPageStep(_view_h());
    scroll->setSingleStep(view::WHEEL_STEP);
    scroll->setValue(scroll_y);
    _syncing_scrollbar = false;
}

// The scrollbar's commands (arrows, track, drag) arrive as its new value.
void QuirelleApp::_yview(int value) {
    if (_syncing_scrollbar) return;
    scroll_y = value;
    _clamp_scroll();
    _sync_scrollbar();
    if (canvas) canvas->update();
}

void QuirelleApp::_on_canvas_configure() {
    _clamp_scroll();
    _redraw();
}

bool QuirelleApp::_typing_focus() const {
    const QWidget* w = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w);
}

bool QuirelleApp::_page(int direction) {
    if (_typing_focus()) return false;
    scroll_y += direction * _view_h();
    _clamp_scroll();
    _redraw();
    return true;
}

bool QuirelleApp::_jump_edge(int end) {
    if (_typing_focus()) return false;
    scroll_y = end == 1 ? _max_scroll() : 0;
    _redraw();
    return true;
}

void QuirelleApp::_on_wheel(QWheelEvent* event) {
    guarded("wheel", [&] {
        // Whole notches of 120 scroll 72 pixels each.
        scroll_y += view::wheel_scroll(view::whole_notches(event->angleDelta().y(), _wheel_rest));
        _clamp_scroll();
        _redraw();
    });
}

const view::ListRow* QuirelleApp::_row_at(int y) const {
    if (!_family_index.built_for(families)) return nullptr;  // the layout is of a replaced list
    const int i = view::row_at(layout.rows, y);
    return i < 0 ? nullptr : &layout.rows[static_cast<std::size_t>(i)];
}

void QuirelleApp::_on_click(QMouseEvent* event) {
    guarded("click", [&] {
        const QPointF pos = event->position();
        const view::ListRow* row = _row_at(scroll_y + static_cast<int>(pos.y()));
        if (!row || row->kind != view::RowKind::family) return;
        const std::string name(row->label);
        canvas->setFocus(Qt::MouseFocusReason);
        if (pos.x() <= view::STAR_ZONE) {
            _toggle_favorite(name);
        } else {
            _select(name);
        }
    });
}

// A widget gets a double click as press, release, double click, release: the second press
// arrives only as this event. The first press has already toggled in the star zone (so this
// second toggle leaves the mark as it was) or selected the family (which this then toggles).
void QuirelleApp::_on_double(QMouseEvent* event) {
    guarded("double click", [&] {
        const view::ListRow* row = _row_at(scroll_y + static_cast<int>(event->position().y()));
        if (row && row->kind == view::RowKind::family) _toggle_favorite(std::string(row->label));
    });
}

bool QuirelleApp::_move_selection(int delta) {
    if (_typing_focus() || !_family_index.built_for(families)) return false;
    return guarded("move selection", [&] { return _move_to(delta); });
}

bool QuirelleApp::_move_to(int delta) {
    const auto target = view::move_target(
        layout.rows, selected ? std::optional<std::string_view>(*selected) : std::nullopt, delta);
    if (!target) return false;
    _select(std::string(*target));
    for (const auto& r : layout.rows) {
        if (r.kind == view::RowKind::family && selected && r.label == *selected) {
            _ensure_visible(r.y, r.height);
            break;
        }
    }
    return true;
}

void QuirelleApp::_select(const std::string& name) {
    if (!selected || *selected != name) {
        _save_note();  // the family selected until now
        selected = name;
        _load_detail();
    }
    _redraw();
}

void QuirelleApp::_ensure_visible(int y, int h) {
    scroll_y = view::ensure_visible(y, h, scroll_y, _view_h());
    _clamp_scroll();
    _redraw();
}

bool QuirelleApp::_toggle_selected_favorite() {
    guarded("favorite", [&] {
        if (selected) _toggle_favorite(*selected);
    });
    return true;
}

void QuirelleApp::_toggle_favorite(const std::string& name) {
    if (store->toggle_favorite(name)) {
        _favs.insert(name);
    } else {
        _favs.erase(name);
    }
    if (selected && fav_btn)
        fav_btn->setText(_favs.contains(*selected) ? QStringLiteral("★") : QStringLiteral("☆"));
    refresh_list();
}

bool QuirelleApp::_canvas_key(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
        case Qt::Key_F:
            return _toggle_selected_favorite();
        case Qt::Key_U:
            return _stamp_active_project();
        case Qt::Key_Down:
            return _move_selection(1);
        case Qt::Key_Up:
            return _move_selection(-1);
        default:
            return false;
    }
}

}  // namespace quirelle::app
